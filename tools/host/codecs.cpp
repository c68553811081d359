/*
 * Keeps the table of video codecs and decides which codec and which sound fit an output file,
 * going by its extension. ChooseCodec gets the extension from the path, then takes the default for
 * it or checks the requested codec against the containers in its row. For the listing, the names
 * that ParseEncoderList draws from ffmpeg's output are what CodecTable expects. Extensions are
 * compared in lower case and without the dot, the form in which Extension returns them.
 */
#include "tools/host/codecs.h"

#include <algorithm>
#include <sstream>

namespace zulhost {

// Built on the first call and kept until the process ends, so the pointers that FindCodec and
// DefaultCodec hand out stay valid. The order of the rows is the order in which CodecTable and the
// "no such codec" message list them.
const std::vector<Codec>& Codecs() {
  // ProRes 4444 and HAP Alpha store straight alpha, as VJ software and editors expect it.
  // VP9's alpha (WebM's BlockAdditional) is straight too. FFV1 and PNG keep every byte.
  static const std::vector<Codec> codecs = {
      {"h264", "libx264", "-pix_fmt yuv420p -crf 18", "mp4 mov mkv", AlphaStore::kNone, false, 2,
       "H.264, opaque (over black), plays everywhere"},
      {"prores4444", "prores_ks",
       "-profile:v 4444 -pix_fmt yuva444p10le -alpha_bits 16 -vendor apl0", "mov",
       AlphaStore::kStraight, false, 2,
       "Apple ProRes 4444 with alpha, for editors and VJ software"},
      {"hap", "hap", "-format hap", "mov", AlphaStore::kNone, false, 4,
       "HAP, opaque, GPU-decoded by VJ software"},
      {"hap-alpha", "hap", "-format hap_alpha", "mov", AlphaStore::kStraight, false, 4,
       "HAP Alpha, GPU-decoded by VJ software, with alpha"},
      {"hap-q", "hap", "-format hap_q", "mov", AlphaStore::kNone, false, 4,
       "HAP Q, opaque, higher quality than HAP"},
      {"png", "png", "-pix_fmt rgba", "mov mkv", AlphaStore::kStraight, true, 1,
       "PNG frames in a movie, lossless with alpha"},
      {"ffv1", "ffv1", "-pix_fmt bgra -level 3", "mkv avi", AlphaStore::kStraight, true, 1,
       "FFV1, lossless with alpha, for archives"},
      {"vp9", "libvpx-vp9", "-pix_fmt yuva420p -crf 20 -b:v 0 -row-mt 1 -deadline good -cpu-used 4",
       "webm mkv", AlphaStore::kStraight, false, 2, "VP9 with alpha, for browsers"},
  };
  return codecs;
}

const Codec* FindCodec(const std::string& name) {
  for (const Codec& c : Codecs()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// A dot before the last slash belongs to a directory: "out.d/clip" gives an empty string, and
// "a/Clip.MOV" gives "mov". Both kinds of slash count on every platform.
std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& ch : ext) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return ext;
}

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool GoesIn(const Codec& codec, const std::string& extension) {
  const std::vector<std::string> exts = Words(codec.containers);
  return std::find(exts.begin(), exts.end(), extension) != exts.end();
}

}  // namespace

// The names must match rows of the table, since a misspelt one would return null just as an
// unknown extension does.
const Codec* DefaultCodec(const std::string& extension) {
  if (extension == "mp4" || extension == "m4v") return FindCodec("h264");
  if (extension == "mov") return FindCodec("prores4444");
  if (extension == "mkv") return FindCodec("ffv1");
  if (extension == "webm") return FindCodec("vp9");
  return nullptr;
}

bool ChooseCodec(const std::string& output, const std::string& requested, const Codec** codec,
                 std::string* error) {
  const std::string ext = Extension(output);
  if (requested.empty()) {
    *codec = DefaultCodec(ext);
    // Succeeds even when the extension has no default, with *codec null, so a caller has to check
    // the pointer as well as the result.
    return true;
  }
  *codec = FindCodec(requested);
  if (!*codec) {
    std::string names;
    for (const Codec& c : Codecs()) names += std::string(names.empty() ? "" : ", ") + c.name;
    *error = "--codec " + requested + ": no such codec (" + names + ")";
    return false;
  }
  // From here on *codec is set even when the result is false, so it counts only after a true
  // result.
  if (!GoesIn(**codec, ext)) {
    // "hap" for an .mp4 file reads "--codec hap goes in .mov, not in .mp4". An output without an
    // extension is named by its whole path.
    std::string exts;
    for (const std::string& e : Words((*codec)->containers)) {
      exts += (exts.empty() ? "." : " or .") + e;
    }
    *error = "--codec " + requested + " goes in " + exts + ", not in " +
             (ext.empty() ? output : "." + ext);
    return false;
  }
  return true;
}

bool ContainerTakesAudio(const std::string& extension, const std::string& audioCodec) {
  static const char* const mp4[] = {"aac", "mp3", "ac3", "eac3", "alac", "opus", "flac"};
  static const char* const mov[] = {"aac",       "mp3",       "ac3",       "alac",     "pcm_s16le",
                                    "pcm_s16be", "pcm_s24le", "pcm_s24be", "pcm_f32le"};
  static const char* const webm[] = {"opus", "vorbis"};
  // Takes each list as an array by reference, so that std::end knows its length, which differs
  // from list to list.
  const auto in = [&audioCodec](const auto& list) {
    return std::find(std::begin(list), std::end(list), audioCodec) != std::end(list);
  };
  // Any named codec is accepted here, and only an empty name, meaning no codec to copy, is
  // refused.
  if (extension == "mkv") return !audioCodec.empty();
  if (extension == "mp4" || extension == "m4v") return in(mp4);
  if (extension == "mov") return in(mov);
  if (extension == "webm") return in(webm);
  return false;
}

// Gives an encoder's name, not a codec's: "libopus" writes the "opus" that ContainerTakesAudio
// lists for webm, and "aac" is accepted by the other containers there.
std::string AudioEncoderFor(const std::string& extension) {
  return extension == "webm" ? "libopus" : "aac";
}

std::vector<std::string> ParseEncoderList(const std::string& text) {
  // Lines such as " V....D libx264   libx264 H.264 / AVC ...", after a legend ending in "------".
  std::vector<std::string> names;
  std::istringstream in(text);
  bool table = false;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = Words(line);
    // Everything up to and including the dashes is skipped, as the legend's lines have words too
    // and would add false names.
    if (!table) {
      table = !w.empty() && w[0].find("------") != std::string::npos;
      continue;
    }
    // The flags come first and the name second, so the line above yields "libx264". Blank and
    // one-word lines carry no name.
    if (w.size() < 2) continue;
    names.push_back(w[1]);
  }
  return names;
}

std::string CodecTable(const std::vector<std::string>& encoders) {
  std::string out = "codec        in              alpha     loss      this ffmpeg\n";
  for (const Codec& c : Codecs()) {
    // Looked up by encoder, not by the codec's own name: "prores4444" needs "prores_ks", and the
    // three HAP rows share "hap".
    const bool have = std::find(encoders.begin(), encoders.end(), c.encoder) != encoders.end();
    std::string exts;
    for (const std::string& e : Words(c.containers)) exts += (exts.empty() ? "." : " .") + e;
    // snprintf cuts a row that would not fit. The description is appended outside this buffer, so
    // its length does not matter. The column widths below have to agree with the heading above.
    char line[256];
    std::snprintf(line, sizeof line, "%-12s %-15s %-9s %-9s %s\n", c.name, exts.c_str(),
                  c.alpha == AlphaStore::kStraight ? "yes" : "no",
                  c.lossless ? "lossless" : "lossy",
                  have ? "yes" : (std::string("no (no ") + c.encoder + " encoder)").c_str());
    out += line;
    out += std::string("             ") + c.about + "\n";
  }
  // Written out by hand, so a change in DefaultCodec has to be made here too.
  out += "Defaults: .mp4 h264, .mov prores4444, .mkv ffv1, .webm vp9.\n";
  return out;
}

}  // namespace zulhost
