// The video codecs zulhost writes: what each stores (alpha or not, lossless or not), the
// containers it goes in, and the ffmpeg encoder and arguments that make it. No GL, no files.
#pragma once

#include <string>
#include <vector>

namespace zulhost {

enum class AlphaStore {
  kNone,      // opaque: the picture over black (premultiplied colour, alpha dropped)
  kStraight,  // straight (unpremultiplied) colour with its alpha
};

struct Codec {
  const char* name;        // as --codec takes it
  const char* encoder;     // ffmpeg's encoder
  const char* arguments;   // ffmpeg's output arguments for it (after -c:v ENCODER)
  const char* containers;  // extensions it may go in, space-separated, the first preferred
  AlphaStore alpha;
  bool lossless;      // decodes back to exactly the bytes written
  int sideMultiple;   // sides are padded (transparent) to a multiple of this
  const char* about;  // one line for --list-codecs
};

// Every codec, in the order --list-codecs prints them.
const std::vector<Codec>& Codecs();
// By name; nullptr when there is none.
const Codec* FindCodec(const std::string& name);
// The lower-case extension of a file name without its dot ("" when it has none).
std::string Extension(const std::string& path);
// The codec an output gets without --codec: h264 for .mp4, prores4444 for .mov, ffv1 for .mkv,
// vp9 for .webm; nullptr for other extensions (ffmpeg's own choice for that container).
const Codec* DefaultCodec(const std::string& extension);
// The codec for `output` with --codec `requested` (empty: the default); false with the reason
// when the codec is unknown or does not go in that container. *codec may be null (the default
// of an extension with none).
bool ChooseCodec(const std::string& output, const std::string& requested, const Codec** codec,
                 std::string* error);

// Whether a container takes an audio stream of `audioCodec` as it is (copied), and the
// encoder to use otherwise ("aac", or "libopus" for WebM, which takes no AAC).
bool ContainerTakesAudio(const std::string& extension, const std::string& audioCodec);
std::string AudioEncoderFor(const std::string& extension);

// The encoder names in `ffmpeg -encoders` output.
std::vector<std::string> ParseEncoderList(const std::string& text);
// The --list-codecs table for the encoders this ffmpeg has.
std::string CodecTable(const std::vector<std::string>& encoders);

}  // namespace zulhost
