// CPU time spent by the whole process (every thread, so a software rasteriser's worker
// threads count) and by the calling thread alone (the plug-in's own code and the driver's
// front end), in milliseconds. On a machine shared with other work these are steadier than
// the wall clock, which also counts the time the process waited for a core.
#pragma once

namespace zulhost {

double ProcessCpuMs();
double ThreadCpuMs();

}  // namespace zulhost
