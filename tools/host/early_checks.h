// Checks a command makes before its first frame, so that a mistake costs no rendering: every
// output can be written and has an extension zulhost writes, the size fits what ffmpeg and the
// GL driver take, and a plug-in built for the other system is named as such.
#pragma once

#include <string>

namespace zulhost {

enum class OutputUse {
  kFrames,   // --output: a PNG, a PNG sequence (a %d pattern) or a video
  kPicture,  // --contact-sheet: a PNG
  kReport,   // validate --report: a JSON file
};

// The extensions of the videos zulhost writes, for messages: ".mp4, .mov, ...".
std::string VideoExtensionList();

// False with the reason when `path` (given with `option`) has an extension `use` does not
// take, or cannot be written: its folders are made as the render would make them, and the file
// is opened for appending (and removed again when it was not there before), which asks the
// system itself rather than guessing from permissions.
bool CheckOutputPath(const std::string& option, const std::string& path, OutputUse use,
                     std::string* error);

// ffmpeg refuses pictures of (width + 128) × (height + 128) from 2^28 pixels on: false with the
// limit named when a video is read or written at such a size.
bool CheckVideoSize(int width, int height, std::string* error);

// With the context current: false with the driver's limit when width × height exceeds the
// largest texture, renderbuffer or viewport it makes.
bool CheckGlSize(int width, int height, std::string* error);

// The sentence for a plug-in file built for another system than this zulhost's (a Windows DLL
// on Linux, an ELF library on Windows, a macOS bundle binary); empty when it is not one of
// those or cannot be read.
std::string ForeignLibrary(const std::string& path);

}  // namespace zulhost
