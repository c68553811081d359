// Support for GPU tests of single passes: one GL context per process, textures made from CPU
// float arrays, float render targets, a pass runner that follows the framework's pass-state
// convention, read-back, and CPU images with GL-style linear sampling for reference
// computations.
//
// Test objects own their GL names and delete them in their destructors. That is fine here and
// only here: the test context is made once, stays current for every test, and outlives them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "support/gl_object_count.h"

namespace zultest {

// ---------------------------------------------------------------------------------------------
// CPU side

struct Vec4 {
  float r = 0, g = 0, b = 0, a = 0;
};
inline Vec4 operator+(Vec4 x, Vec4 y) {
  return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
inline Vec4 operator-(Vec4 x, Vec4 y) {
  return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
}
inline Vec4 operator*(Vec4 x, float s) {
  return {x.r * s, x.g * s, x.b * s, x.a * s};
}
inline float Channel(const Vec4& v, int c) {
  return c == 0 ? v.r : c == 1 ? v.g : c == 2 ? v.b : v.a;
}

// An RGBA float image; row 0 is the bottom row, as GL stores textures.
class Image {
 public:
  Image() = default;
  Image(int width, int height, Vec4 fill = {});

  int Width() const { return width_; }
  int Height() const { return height_; }
  Vec4 At(int x, int y) const;
  void Set(int x, int y, Vec4 v);
  const std::vector<float>& Data() const { return data_; }
  std::vector<float>& Data() { return data_; }

  // What GL_LINEAR with GL_CLAMP_TO_EDGE returns at (u, v) in 0..1 texture coordinates.
  Vec4 Sample(float u, float v) const;
  // Texture coordinate of the centre of texel (x, y).
  float U(int x) const { return (static_cast<float>(x) + 0.5f) / static_cast<float>(width_); }
  float V(int y) const { return (static_cast<float>(y) + 0.5f) / static_cast<float>(height_); }

  // The values a texture of that format would hold (round to 1/255 with clamping, or to the
  // nearest half float), so that CPU references start from what the GPU sees.
  Image QuantizedTo(GLenum internalFormat) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<float> data_;
};

float ToHalfPrecision(float v);
float Smoothstep(float edge0, float edge1, float x);
float Mix(float x, float y, float a);
float Clamp(float x, float lo, float hi);

// Compares two images channel by channel: |got - want| <= absTol + relTol * |want| on the
// channels named in `channels` (a subset of "rgba"). Names the first mismatches.
::testing::AssertionResult ImagesNear(const Image& got, const Image& want, float absTol,
                                      float relTol, const std::string& channels = "rgba");

// Tolerances for a target of the given internal format.
struct Tolerance {
  float absTol;
  float relTol;
};
Tolerance ToleranceFor(GLenum internalFormat);

// ---------------------------------------------------------------------------------------------
// GL side

// Makes the process's context current, creating it on first use. False (with a reason) when
// no context can be had.
bool MakeContextCurrent(std::string* error);
// Waits for the driver's queue and destroys the shared context, before the process exits: a
// queueing driver's threads may still be at work, and static destructors (the driver's own
// compiler among them) must not run under them.
void ReleaseSharedContext();

// Fixture for GPU tests: makes the shared context current already in its constructor, so that
// members of derived fixtures may hold GL objects; SetUp fails the test when there is none.
// Every test shares the one context of the process, so each must leave it as it found it:
// TearDown fails the test on a GL error left behind, and the destructor (which runs after a
// derived fixture's members are gone) on a GL object left behind.
class GpuTest : public ::testing::Test {
 protected:
  GpuTest();
  ~GpuTest() override;
  void SetUp() override;
  void TearDown() override;

 private:
  bool haveContext_ = false;
  std::string contextError_;
  GlObjectCount objectsAtStart_;
};

// A 2D texture: linear filtering, clamp to edge, one level.
class Texture {
 public:
  Texture() = default;
  Texture(const Image& image, GLenum internalFormat);
  Texture(int width, int height, GLenum internalFormat);  // contents undefined
  ~Texture();
  Texture(Texture&& other) noexcept;
  Texture& operator=(Texture&& other) noexcept;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  void Upload(const Image& image);  // same size as the texture
  GLuint Id() const { return id_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  GLenum Format() const { return format_; }

 private:
  void Allocate(int width, int height, GLenum internalFormat, const float* data);
  GLuint id_ = 0;
  int width_ = 0;
  int height_ = 0;
  GLenum format_ = 0;
};

// A framebuffer with one colour texture.
class Target {
 public:
  Target() = default;
  Target(int width, int height, GLenum internalFormat);
  Target(const Image& initial, GLenum internalFormat);
  ~Target();
  Target(Target&& other) noexcept;
  Target& operator=(Target&& other) noexcept;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  bool Complete() const;
  GLuint Fbo() const { return fbo_; }
  const Texture& Colour() const { return texture_; }
  GLuint TextureId() const { return texture_.Id(); }
  int Width() const { return texture_.Width(); }
  int Height() const { return texture_.Height(); }
  Image Read() const;  // the whole target as floats

 private:
  void Attach();
  Texture texture_;
  GLuint fbo_ = 0;
};

struct CompileResult {
  bool ok = false;
  std::string log;  // the compiler's (or linker's) message; may be non-empty on success
};

// Compiles one shader stage of any text and deletes it again.
CompileResult CompileShader(GLenum stage, const std::string& text);

// A linked program: a fragment text joined with a vertex text (by default the framework's
// quad vertex shader, attributes vPosition = 0 and vUV = 1, output `uv`). Without a GL context
// it stays empty and says so in its log.
class Program {
 public:
  Program() = default;
  explicit Program(const std::string& fragmentText);
  Program(const std::string& vertexText, const std::string& fragmentText);
  ~Program();
  Program(Program&& other) noexcept;
  Program& operator=(Program&& other) noexcept;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Ok() const { return id_ != 0; }
  GLuint Id() const { return id_; }
  // Why compiling or linking failed; empty when it worked.
  const std::string& Log() const { return log_; }

 private:
  void Build(const std::string& vertexText, const std::string& fragmentText);
  GLuint id_ = 0;
  std::string log_;
};

// A texture bound for a pass; the n-th binding goes to texture unit n.
struct Binding {
  std::string sampler;
  GLuint texture;
};

// A uniform value: one to four floats, an int, or an array of vectors.
struct Uniform {
  Uniform(const char* n, float x) : name(n), floats{x}, components(1) {}
  Uniform(const char* n, float x, float y) : name(n), floats{x, y}, components(2) {}
  Uniform(const char* n, float x, float y, float z) : name(n), floats{x, y, z}, components(3) {}
  Uniform(const char* n, float x, float y, float z, float w)
      : name(n), floats{x, y, z, w}, components(4) {}
  static Uniform Int(const char* n, int v);
  // `values` holds count × components floats; set with glUniform{components}fv.
  static Uniform Array(const char* n, int components, std::vector<float> values);
  // `values` holds count × 4 words; set with glUniform4uiv.
  static Uniform Uvec4Array(const char* n, std::vector<uint32_t> values);

  std::string name;
  std::vector<float> floats;
  int components = 1;
  bool isInt = false;
  int intValue = 0;
  std::vector<uint32_t> uints;  // Uvec4Array's words
};

// The whole of a w × h RGBA texture made elsewhere (a product's target), as floats; leaves no
// texture bound on the active unit.
Image ReadTexture(GLuint texture, int w, int h);
// Pixels whose red channel is above `threshold` (flags, masks).
int CountAbove(const Image& image, float threshold);

enum class Names {
  kMustExist,  // every sampler and uniform given must be an active name of the program
  kMayBeMissing,
};

// Runs one pass: binds the target (saving and restoring the framebuffer bindings), sets the
// viewport to the whole target, uses the program, binds the textures on units 0..n-1 with
// their samplers, sets the uniforms, draws the full-screen quad, then unbinds every unit used,
// makes unit 0 active, uses program 0 and restores the viewport. Fails on a missing name (with
// kMustExist) or a GL error.
::testing::AssertionResult RunPass(const Program& program, const Target& target,
                                   const std::vector<Binding>& bindings,
                                   const std::vector<Uniform>& uniforms,
                                   Names names = Names::kMustExist);

}  // namespace zultest
