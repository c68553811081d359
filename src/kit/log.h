// Log lines of the plug-in (shader compile errors) go to the host's log callback once the host
// has handed one over, and to the platform's debug output before that.
#pragma once

#include <string>

#include "kit/ffgl.h"

namespace kit {

void SetLogCallback(ff::LogFn fn);
void Log(const std::string& line);

}  // namespace kit
