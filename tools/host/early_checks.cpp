/*
 * Decides, before work starts, whether an output name, a picture size or a plug-in file can be
 * used, and words the reason when it cannot. The checks share no state and may run in any order,
 * but CheckGlSize asks the driver and so needs a current context. CheckOutputPath goes from the
 * cheap question to the real one: first the extension against the use, then the folders, then a
 * trial open of the file. ForeignLibrary reads a file's first bytes and reports through its text,
 * where empty means no objection.
 */
#include "tools/host/early_checks.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/host/files.h"
#include "tools/host/image.h"
#include "tools/host/media.h"

namespace zulhost {
namespace {

// One list both decides what counts as a video and fills the messages, so the two cannot disagree.
// Entries must be lower case with their dot, since they are compared with what Extension returns.
const std::vector<std::string>& VideoExtensions() {
  static const std::vector<std::string> list = {".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi"};
  return list;
}

// The extension with its dot, lower case; empty when the name has none.
std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "out.d/frame" has no extension, while
  // "a/b.PNG" gives ".png".
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  // The cast to unsigned char matters for UTF-8 names: their bytes can be negative as char, which
  // tolower does not accept.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool RemoveFile(const std::string& path) {
#if defined(_WIN32)
  return _wremove(Widen(path).c_str()) == 0;
#else
  return std::remove(path.c_str()) == 0;
#endif
}

}  // namespace

std::string VideoExtensionList() {
  std::string out;
  for (const std::string& e : VideoExtensions()) out += (out.empty() ? "" : ", ") + e;
  return out;
}

bool CheckOutputPath(const std::string& option, const std::string& path, OutputUse use,
                     std::string* error) {
  const std::string ext = Extension(path);
  const bool png = ext == ".png";
  const bool video =
      std::find(VideoExtensions().begin(), VideoExtensions().end(), ext) != VideoExtensions().end();
  const std::string where = option + " " + path + ": ";
  if (use == OutputUse::kFrames && !png && !video) {
    *error = where + "zulhost does not write " +
             (ext.empty() ? std::string("files without an extension") : ext + " files") +
             "; it writes .png (one picture, or a sequence named like frame_%04d.png) and "
             "video as " +
             VideoExtensionList();
    return false;
  }
  if (use == OutputUse::kPicture && !png) {
    *error = where + "the contact sheet is a picture: name it .png";
    return false;
  }
  if (use == OutputUse::kReport && ext != ".json") {
    *error = where + "the report is JSON: name it .json";
    return false;
  }
  // A sequence's first file stands for the others.
  const std::string file =
      png && ClassifyMedia(path) == MediaKind::PngSequence ? ExpandFramePattern(path, 0) : path;
  // Comes after the extension checks, so a refused name leaves no new folders behind. Folders made
  // here stay, even when the open below fails.
  if (!MakeParentFolders(file, error)) {
    *error = where + *error;
    return false;
  }
  // Must be asked before the open, because "ab" creates a missing file and the answer would then
  // be yes every time.
  const bool existed = FileExists(file);
  // Append mode leaves an existing file's contents alone; "wb" would empty it before anything was
  // rendered.
  FILE* f = OpenFile(file, "ab");
  if (f == nullptr) {
    *error = where + "cannot be written: " + std::strerror(errno);
    return false;
  }
  std::fclose(f);
  if (!existed) RemoveFile(file);
  return true;
}

bool CheckVideoSize(int width, int height, std::string* error) {
  const unsigned long long cells =
      static_cast<unsigned long long>(width + 128) * static_cast<unsigned long long>(height + 128);
  // 16000x16000 gives 16128 x 16128 = 260112384 and passes; 16256x16256 gives exactly 2^28 and is
  // refused.
  if (cells < (1ull << 28)) return true;
  *error = std::to_string(width) + "x" + std::to_string(height) +
           " is larger than ffmpeg takes for a video: (width + 128) x (height + 128) must stay "
           "below 2^28 = 268435456 (16000x16000 fits); use PNG frames for larger pictures";
  return false;
}

bool CheckGlSize(int width, int height, std::string* error) {
  // The zeros stay when a query fails, and the loop below skips a limit of 0. The viewport query
  // writes two values, hence the array.
  GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  struct Limit {
    GLint value;
    const char* name;
  } limits[] = {{texture, "GL_MAX_TEXTURE_SIZE"},
                {renderbuffer, "GL_MAX_RENDERBUFFER_SIZE"},
                {std::min(viewport[0], viewport[1]), "GL_MAX_VIEWPORT_DIMS"}};
  // The first limit exceeded in array order is the one named, which need not be the smallest. Both
  // sides are held against one number, so the viewport entry is the lesser of its two dimensions.
  for (const Limit& l : limits) {
    if (l.value > 0 && (width > l.value || height > l.value)) {
      *error = std::to_string(width) + "x" + std::to_string(height) +
               " is larger than this OpenGL draws: at most " + std::to_string(l.value) +
               " pixels a side (" + l.name + ")";
      return false;
    }
  }
  return true;
}

std::string ForeignLibrary(const std::string& path) {
  FILE* f = OpenFile(path, "rb");
  if (f == nullptr) return "";
  unsigned char head[4] = {0, 0, 0, 0};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // Too short to hold a signature, so treated like a file of unknown kind.
  if (n < 4) return "";
  const bool pe = head[0] == 'M' && head[1] == 'Z';
  const bool elf = head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
  // The 64-bit and 32-bit Mach-O magic numbers as they lie in a little-endian file.
  const bool macho =
      (head[0] == 0xcf || head[0] == 0xce) && head[1] == 0xfa && head[2] == 0xed && head[3] == 0xfe;
#if defined(_WIN32)
  if (elf) {
    return path +
           " is a Linux shared library; this zulhost is the Windows one and loads "
           "Windows DLLs: run the Linux zulhost for it";
  }
#else
  if (pe) {
    return path +
           " is a Windows DLL; this zulhost is the Linux one and loads .so plug-ins: "
           "run the Windows zulhost.exe for it (under wine on Linux)";
  }
#endif
  // Foreign to both builds, so it stands outside the conditional; a library in the build's own
  // format falls through to the empty result.
  if (macho) return path + " is a macOS library; zulhost runs Linux and Windows plug-ins only";
  (void)elf;
  (void)pe;
  return "";
}

}  // namespace zulhost
