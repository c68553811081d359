// zul_net_reference: the person mask of a picture from the CPU reference of the network engine
// (src/net/reference.h), for comparing with MediaPipe's own runtime and with the GPU passes.
//
//   zul_net_reference --model general|landscape in.png out.png [--full] [--raw mask.f32] [--half]
//   zul_net_reference --counts
//
// The mask is written as a 16-bit grey PNG (0..65535 for 0..1) at the model's size, or with
// --full bilinearly upsampled to the picture's size; --raw also writes it as little-endian
// float32, rows top-down, its size printed. --half stores every tensor as float16 between
// layers, as the GPU engine's targets do; --dump DIR writes every tensor of the run.
#include <png.h>
#include <stb_image.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "net/models.h"
#include "net/reference.h"

namespace {

using zul::net::ModelId;

// Needs at least width × height values in map, row after row from the top. It returns false when
// the file cannot be opened or libpng reports an error; the unique_ptr closes the file on every
// return, so only the libpng structs are released by hand.
bool WriteGrey16(const std::string& path, const std::vector<float>& map, int width, int height) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // One test covers both failures, since info stays null when png could not be created;
  // png_destroy_write_struct accepts a pointer to a null png.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Two bytes for each pixel. The buffer is built before setjmp, so a jump back there does not
  // skip its construction and the return still frees it.
  std::vector<png_byte> row(static_cast<size_t>(width) * 2);
  // The first pass gets 0 and goes on. An error in a libpng call below jumps back here with a
  // nonzero value, so this must stand before the first of those calls.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float v = map[static_cast<size_t>(y) * width + x];
      // NaN and both infinities become 0, even positive infinity, so lround gets a finite number
      // between 0 and 65535.
      const float clamped = std::isfinite(v) ? std::fmin(std::fmax(v, 0.0f), 1.0f) : 0.0f;
      // For example 0.5 gives 32767.5, which lround takes away from zero to 32768, stored as the
      // bytes 0x80 and 0x00.
      const auto level = static_cast<unsigned>(std::lround(clamped * 65535.0f));
      row[static_cast<size_t>(x) * 2] = static_cast<png_byte>(level >> 8);  // big-endian
      row[static_cast<size_t>(x) * 2 + 1] = static_cast<png_byte>(level & 0xff);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The file has no header, so a reader must know the shape from elsewhere. A short write counts as
// failure, and an empty map gives an empty file and true.
bool WriteRaw(const std::string& path, const std::vector<float>& map) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  return file && std::fwrite(map.data(), sizeof(float), map.size(), file.get()) == map.size();
}

// Every tensor as float32 (tNN.f32, height × width × channels, channels innermost, rows
// top-down) and index.txt naming each: its number, shape, the layer that made it and its file.
bool DumpTensors(const std::string& dir, const zul::net::Graph& graph,
                 const zul::net::ReferenceRun& run) {
  // fopen does not create folders, so dir must exist already.
  std::unique_ptr<FILE, int (*)(FILE*)> index(std::fopen((dir + "/index.txt").c_str(), "w"),
                                              &std::fclose);
  if (!index) return false;
  // A tensor that no layer outputs keeps the name "input".
  std::vector<std::string> makers(graph.tensors.size(), "input");
  for (const zul::net::Layer& layer : graph.layers) makers[layer.output] = layer.name;
  for (size_t t = 0; t < graph.tensors.size(); ++t) {
    const zul::net::TensorShape s = graph.tensors[t];
    const std::string file = "t" + std::to_string(t) + ".f32";
    // run.tensors is indexed by the graph's own tensor numbers, so both lists must run in
    // parallel. The first failure stops the dump and leaves the files written so far.
    if (!WriteRaw(dir + "/" + file, run.tensors[t])) return false;
    // A tensor 3 of height 64, width 48 and 16 channels gives "3 64x48x16", then its maker and
    // t3.f32.
    std::fprintf(index.get(), "%zu %dx%dx%d %s %s\n", t, s.height, s.width, s.channels,
                 makers[t].c_str(), file.c_str());
  }
  return true;
}

// Reads the graphs only: it needs no picture and runs no network. The size is printed width first,
// unlike in index.txt.
void PrintCounts() {
  for (ModelId id : {ModelId::kGeneral, ModelId::kLandscape}) {
    const zul::net::Graph& graph = zul::net::ModelGraph(id);
    const zul::net::GraphCounts c = zul::net::CountGraph(graph);
    const zul::net::TensorShape in = graph.tensors[graph.input];
    std::printf("%-9s %3d x %3d: %d layers, %llu weights, %llu multiply-adds\n",
                zul::net::ModelName(id), in.width, in.height, c.layers,
                static_cast<unsigned long long>(c.weights),
                static_cast<unsigned long long>(c.multiplyAdds));
  }
}

}  // namespace

// Returns 0 on success, 1 when reading, running or writing fails, and 2 when a path is missing.
int main(int argc, char** argv) {
  CLI::App app{"The person mask of a picture from the network's CPU reference"};
  std::string model = "general", inPath, outPath, rawPath, dumpDir;
  bool full = false, counts = false, half = false;
  app.add_option("--model", model, "general or landscape")
      ->check(CLI::IsMember({"general", "landscape"}));
  app.add_option("in", inPath, "picture (PNG or JPEG)");
  app.add_option("out", outPath, "mask, 16-bit grey PNG");
  app.add_flag("--full", full, "the mask upsampled to the picture's size");
  app.add_option("--raw", rawPath, "the mask also as float32, rows top-down");
  app.add_option("--dump", dumpDir, "every tensor into this folder (index.txt, float32 files)");
  app.add_flag("--half", half, "store every tensor as float16, as the GPU does");
  app.add_flag("--counts", counts, "print each model's layers, weights and multiply-adds");
  // The macro returns from main itself on a bad option or after --help.
  CLI11_PARSE(app, argc, argv);
  if (counts) {
    PrintCounts();
    return 0;
  }
  // The two paths are not marked as required for the parser, because --counts works without them;
  // they are checked here instead.
  if (inPath.empty() || outPath.empty()) {
    std::fprintf(stderr, "%s", app.help().c_str());
    return 2;
  }

  int width = 0, height = 0, channels = 0;
  // The 4 makes stb_image deliver RGBA whatever the file holds, while channels receives the file's
  // own count.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load(inPath.c_str(), &width, &height, &channels, 4), &stbi_image_free);
  if (!pixels) {
    std::fprintf(stderr, "zul_net_reference: cannot read %s: %s\n", inPath.c_str(),
                 stbi_failure_reason());
    return 1;
  }
  // The IsMember check has let through only two names, so anything but landscape is general here.
  const ModelId id = model == "landscape" ? ModelId::kLandscape : ModelId::kGeneral;
  const zul::net::Graph& graph = zul::net::ModelGraph(id);
  const zul::net::TensorShape in = graph.tensors[graph.input];
  const zul::net::TensorShape out = graph.tensors[graph.output];

  zul::net::PictureView picture;
  // A plain pointer into the buffer that pixels owns until main ends.
  picture.rgba = pixels.get();
  picture.width = width;
  picture.height = height;
  zul::net::ReferenceRun run;
  std::string error;
  zul::net::ReferenceOptions options;
  options.halfStorage = half;
  if (!zul::net::RunReference(graph, zul::net::PrepareInput(picture, in), &run, &error, options)) {
    std::fprintf(stderr, "zul_net_reference: %s\n", error.c_str());
    return 1;
  }
  // Dumped before the mask is resized, so the files hold the tensors at the model's own sizes. A
  // failure here ends the run before the mask is written.
  if (!dumpDir.empty() && !DumpTensors(dumpDir, graph, run)) {
    std::fprintf(stderr, "zul_net_reference: cannot write the tensors into %s\n", dumpDir.c_str());
    return 1;
  }
  // A copy, so resizing leaves the run's tensor as it was.
  std::vector<float> mask = run.tensors[graph.output];
  int maskWidth = out.width, maskHeight = out.height;
  if (full) {
    mask = zul::net::ResizeMap(mask, out.width, out.height, width, height);
    maskWidth = width;
    maskHeight = height;
  }
  if (!WriteGrey16(outPath, mask, maskWidth, maskHeight)) {
    std::fprintf(stderr, "zul_net_reference: cannot write %s\n", outPath.c_str());
    return 1;
  }
  // Takes the same map as the PNG, so --full applies here too, but the values go out without the
  // clamping and rounding to 16 bits.
  if (!rawPath.empty() && !WriteRaw(rawPath, mask)) {
    std::fprintf(stderr, "zul_net_reference: cannot write %s\n", rawPath.c_str());
    return 1;
  }
  double sum = 0;
  size_t over = 0;
  for (float v : mask) {
    sum += v;
    // The comparison adds 1 or 0, and exactly 0.5 does not count: the values 0.2, 0.5, 0.9 and 1.0
    // give 2, printed as 50.00 %, with a mean of 0.6500.
    over += v > 0.5f;
  }
  std::printf("%s model on %s (%d x %d): mask %d x %d, mean %.4f, %.2f %% above 0.5\n",
              zul::net::ModelName(id), inPath.c_str(), width, height, maskWidth, maskHeight,
              sum / static_cast<double>(mask.size()),
              100.0 * static_cast<double>(over) / static_cast<double>(mask.size()));
  return 0;
}
