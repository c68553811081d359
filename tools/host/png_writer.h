// A PNG sequence written off the render thread: the render thread hands over each frame it read
// back and goes on; writer threads convert to straight alpha, encode and write the files. A
// short queue bounds the frames held in memory. No GL.
#pragma once

#include <memory>
#include <string>

#include "tools/host/media.h"

namespace zulhost {

// `pattern` holds one %d conversion, or is a single file name (one frame). Each file records
// `rate` (image.h's kPngRateKey; none when empty), so that a render of the sequence keeps it.
// `workers` 0: as many as the machine has cores to spare, from 2 to 4.
std::unique_ptr<FrameSink> OpenPngWriter(const std::string& pattern, const std::string& rate,
                                         int workers = 0);

}  // namespace zulhost
