/*
 * Lets GPU tests compare what a shader draws with what the CPU computes. Image models texture
 * sampling and storage precision, while Texture, Target and Program own the GL objects. A test
 * typically draws with RunPass, reads the Target back into an Image and hands it to ImagesNear
 * with a tolerance from ToleranceFor. One context and one quad, made on first use, serve the whole
 * process, and MakeContextCurrent is the way to them. GpuTest compares the live GL objects before
 * and after each test to find leaks.
 */
#include "support/gl_test.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>

#include "kit/screen_quad.h"
#include "kit/shader.h"
#include "tools/host/gl_context.h"
#include "tools/host/gl_program.h"

namespace zultest {

// ---------------------------------------------------------------------------------------------
// CPU side

Image::Image(int width, int height, Vec4 fill)
    : width_(width), height_(height), data_(static_cast<size_t>(width * height) * 4) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) Set(x, y, fill);
  }
}

Vec4 Image::At(int x, int y) const {
  // Four floats per texel, row after row: in an image 4 wide, texel (1, 2) starts at (2 * 4 + 1) *
  // 4 = 36. The coordinates are not checked, so they must lie inside the image.
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + x) * 4;
  return {data_[i], data_[i + 1], data_[i + 2], data_[i + 3]};
}

void Image::Set(int x, int y, Vec4 v) {
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + x) * 4;
  data_[i] = v.r;
  data_[i + 1] = v.g;
  data_[i + 2] = v.b;
  data_[i + 3] = v.a;
}

// Bilinear sampling with clamped edges, the CPU counterpart of the filter and wrap modes set in
// Texture::Allocate. With a width of 4, u = 0.5 gives x = 1.5, so texels 1 and 2 weigh half each.
Vec4 Image::Sample(float u, float v) const {
  // Texel centres sit at (i + 0.5) / size; outside the outermost centres the edge texel holds.
  const float x = u * static_cast<float>(width_) - 0.5f;
  const float y = v * static_cast<float>(height_) - 0.5f;
  // Floor, not a plain cast, keeps the weights in 0..1 left of the first centre: u = 0 gives x =
  // -0.5, hence index -1 and tx = 0.5. A cast would give index 0 and tx = -0.5.
  const float fx0 = std::floor(x);
  const float fy0 = std::floor(y);
  const float tx = x - fx0;
  const float ty = y - fy0;
  auto clampX = [this](int i) { return std::min(std::max(i, 0), width_ - 1); };
  auto clampY = [this](int i) { return std::min(std::max(i, 0), height_ - 1); };
  // Each neighbour is clamped by itself, so past an edge both become the edge texel and the
  // weights no longer matter.
  const int x0 = clampX(static_cast<int>(fx0));
  const int x1 = clampX(static_cast<int>(fx0) + 1);
  const int y0 = clampY(static_cast<int>(fy0));
  const int y1 = clampY(static_cast<int>(fy0) + 1);
  const Vec4 bottom = At(x0, y0) * (1 - tx) + At(x1, y0) * tx;
  const Vec4 top = At(x0, y1) * (1 - tx) + At(x1, y1) * tx;
  return bottom * (1 - ty) + top * ty;
}

// Rounds to the nearest value a 16-bit float can hold, with ties to even in the default rounding
// mode. Zeros, infinities and NaN come back as they are.
float ToHalfPrecision(float v) {
  if (v == 0.0f || !std::isfinite(v)) return v;
  const float magnitude = std::fabs(v);
  // The largest half is 65504 and the next step would be 65536; from their midpoint, 65520,
  // rounding goes to infinity, with the sign kept.
  if (magnitude >= 65520.0f) return std::copysign(INFINITY, v);
  // Below 2^-14 halves are subnormal with a fixed step of 2^-24; above, 11 significant bits.
  if (magnitude < std::ldexp(1.0f, -14)) {
    const float step = std::ldexp(1.0f, -24);
    return std::nearbyint(v / step) * step;
  }
  int exponent = 0;
  const float mantissa = std::frexp(v, &exponent);  // 0.5 <= |mantissa| < 1
  // A mantissa in 0.5..1 times 2048 keeps 11 bits. For 1.0006 it is 0.5003, which scales to about
  // 1024.6, rounds to 1025 and comes back as about 1.00098.
  return std::ldexp(std::nearbyint(mantissa * 2048.0f) / 2048.0f, exponent);
}

// Gives the values as a texture of this format would store them. In RGBA8, 0.5 becomes 127.5,
// rounds to 128 and returns as 128 / 255, about 0.502. Formats other than the two handled here
// leave the values unchanged.
Image Image::QuantizedTo(GLenum internalFormat) const {
  Image out = *this;
  for (float& v : out.data_) {
    if (internalFormat == GL_RGBA8) {
      v = std::nearbyint(Clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
    } else if (internalFormat == GL_RGBA16F) {
      v = ToHalfPrecision(v);
    }
  }
  return out;
}

float Clamp(float x, float lo, float hi) {
  return std::min(std::max(x, lo), hi);
}

float Smoothstep(float edge0, float edge1, float x) {
  const float t = Clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

float Mix(float x, float y, float a) {
  return x * (1.0f - a) + y * a;
}

::testing::AssertionResult ImagesNear(const Image& got, const Image& want, float absTol,
                                      float relTol, const std::string& channels) {
  // Sizes come first, because the loops below read both images at the coordinates of the expected
  // one.
  if (got.Width() != want.Width() || got.Height() != want.Height()) {
    return ::testing::AssertionFailure() << "size " << got.Width() << "x" << got.Height()
                                         << ", expected " << want.Width() << "x" << want.Height();
  }
  static const char kNames[] = "rgba";
  std::ostringstream report;
  int mismatches = 0;
  for (int y = 0; y < want.Height(); ++y) {
    for (int x = 0; x < want.Width(); ++x) {
      for (int c = 0; c < 4; ++c) {
        // Channels are chosen by letter: "rgb" leaves alpha out of the comparison.
        if (channels.find(kNames[c]) == std::string::npos) continue;
        const float g = Channel(got.At(x, y), c);
        const float w = Channel(want.At(x, y), c);
        // The allowance grows with the expected value: 0.01 absolute and 0.1 relative allow 0.21
        // around 2. A NaN on either side makes the comparison false and so counts as a mismatch.
        if (std::fabs(g - w) <= absTol + relTol * std::fabs(w)) continue;
        // The first eight mismatches are written out; the rest are just counted, to keep the
        // message readable.
        if (++mismatches <= 8) {
          report << "\n  (" << x << ", " << y << ")." << kNames[c] << ": got " << g << ", expected "
                 << w;
        }
      }
    }
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << mismatches << " values differ (tolerance " << absTol
                                       << " + " << relTol << " x |expected|):" << report.str();
}

// Rounding costs at most half a step, so RGBA8 gets 0.6 of one. For RGBA16F the relative part is
// twice the 1/2048 that rounding to 11 bits can cost, and the absolute part covers values near
// zero, where the relative one vanishes.
Tolerance ToleranceFor(GLenum internalFormat) {
  switch (internalFormat) {
    case GL_RGBA8:
      return {0.6f / 255.0f + 1e-5f, 0.0f};  // one rounding step, half each way
    case GL_RGBA16F:
      return {1e-4f, 1.0f / 1024.0f};  // 11 significant bits
    default:
      return {1e-5f, 1e-5f};
  }
}

// ---------------------------------------------------------------------------------------------
// Context

namespace {

struct SharedGl {
  std::unique_ptr<zulhost::GlContext> context;
  kit::ScreenQuad quad;
  std::string error;
};

SharedGl& Shared() {
  // Made on first use and kept for the whole process: the context must outlive every test
  // object that holds GL names.
  static SharedGl shared;
  // The initialiser of a local static runs once, so a failed creation is not tried again: later
  // callers get the same stored error.
  static const bool made = [] {
    shared.context = zulhost::GlContext::Create(false, &shared.error);
    if (shared.context && !shared.quad.Initialise()) {
      shared.error = "the full-screen quad could not be made";
    }
    return true;
  }();
  (void)made;
  return shared;
}

}  // namespace

// Also false after ReleaseSharedContext, because Shared() does not make a second context once the
// first is gone.
bool MakeContextCurrent(std::string* error) {
  SharedGl& gl = Shared();
  if (!gl.context || !gl.quad.Exists()) {
    if (error) *error = gl.error;
    return false;
  }
  // Other tests in the process may have made a context of their own current.
  if (!gl.context->MakeCurrent()) {
    if (error) *error = "could not make the test context current";
    return false;
  }
  return true;
}

void ReleaseSharedContext() {
  SharedGl& gl = Shared();
  if (!gl.context) return;
  // The quad's GL names can be deleted only with their context current. When that fails, the GL
  // calls are skipped and the context is dropped all the same.
  if (gl.context->MakeCurrent()) {
    gl.quad.Release();
    glFinish();
  }
  gl.context.reset();
}

// Counts before the members of a derived fixture exist. The destructor counts again after they are
// destroyed, so GL objects held by such members are not taken for leaks.
GpuTest::GpuTest() {
  haveContext_ = MakeContextCurrent(&contextError_);
  if (haveContext_) objectsAtStart_ = GlObjectCount::Now();
}

GpuTest::~GpuTest() {
  std::string error;
  // Without a context at the start there is no first count to compare with.
  if (!haveContext_ || !MakeContextCurrent(&error)) return;
  EXPECT_EQ(GlObjectCount::Now(), objectsAtStart_) << "GL objects left behind in the shared context";
}

void GpuTest::SetUp() {
  // The constructor can only record that there is no context; the test is failed here, where a
  // fatal assertion stops it.
  ASSERT_TRUE(haveContext_) << "no OpenGL context: " << contextError_;
  // GL may hold several error flags and each call clears one, so the loop runs until none is left.
  // Errors from earlier code are then not blamed on this test.
  while (glGetError() != GL_NO_ERROR) {
  }
}

void GpuTest::TearDown() {
  std::string error;
  if (!MakeContextCurrent(&error)) return;
  const GLenum code = glGetError();
  EXPECT_EQ(code, static_cast<GLenum>(GL_NO_ERROR))
      << "GL error left behind: 0x" << std::hex << code;
}

// ---------------------------------------------------------------------------------------------
// Textures and targets

Texture::Texture(const Image& image, GLenum internalFormat) {
  Allocate(image.Width(), image.Height(), internalFormat, image.Data().data());
}

Texture::Texture(int width, int height, GLenum internalFormat) {
  Allocate(width, height, internalFormat, nullptr);
}

// Makes the one level of the texture and puts the caller's binding on the active unit back. With
// null data the texels stay undefined until something is drawn or uploaded.
void Texture::Allocate(int width, int height, GLenum internalFormat, const float* data) {
  width_ = width;
  height_ = height;
  format_ = internalFormat;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &id_);
  glBindTexture(GL_TEXTURE_2D, id_);
  // A texel is four floats, 16 bytes, so rows aligned to 4 have no padding and match Image's
  // packed data.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA,
               GL_FLOAT, data);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

void Texture::Upload(const Image& image) {
  EXPECT_TRUE(image.Width() == width_ && image.Height() == height_) << "upload of another size";
  // GL would read width_ * height_ texels from the image's data, past its end if the image were
  // smaller. The expectation above does not stop the function, so this return must.
  if (image.Width() != width_ || image.Height() != height_) return;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, id_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_FLOAT, image.Data().data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

Texture::~Texture() {
  if (id_ != 0) glDeleteTextures(1, &id_);
}

// The source keeps id 0, so its destructor deletes nothing and the name has a single owner.
Texture::Texture(Texture&& other) noexcept
    : id_(std::exchange(other.id_, 0u)),
      width_(other.width_),
      height_(other.height_),
      format_(other.format_) {}

Texture& Texture::operator=(Texture&& other) noexcept {
  // Assigning to itself would delete the very texture it is meant to keep.
  if (this != &other) {
    if (id_ != 0) glDeleteTextures(1, &id_);
    id_ = std::exchange(other.id_, 0u);
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
  }
  return *this;
}

Target::Target(int width, int height, GLenum internalFormat)
    : texture_(width, height, internalFormat) {
  Attach();
}

Target::Target(const Image& initial, GLenum internalFormat) : texture_(initial, internalFormat) {
  Attach();
}

// The draw and read bindings are saved separately, because binding GL_FRAMEBUFFER replaces both.
// Completeness is not checked here; RunPass asks Complete() before drawing.
void Target::Attach() {
  GLint draw = 0, read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_.Id(), 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
}

bool Target::Complete() const {
  // A moved-from target has id 0, which would ask about the default framebuffer instead.
  if (fbo_ == 0) return false;
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  const GLenum status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  return status == GL_FRAMEBUFFER_COMPLETE;
}

Target::~Target() {
  // The body runs before texture_ is destroyed, so the framebuffer goes before the texture
  // attached to it; move assignment keeps the same order.
  if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
}

Target::Target(Target&& other) noexcept
    : texture_(std::move(other.texture_)), fbo_(std::exchange(other.fbo_, 0u)) {}

Target& Target::operator=(Target&& other) noexcept {
  if (this != &other) {
    if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
    texture_ = std::move(other.texture_);
    fbo_ = std::exchange(other.fbo_, 0u);
  }
  return *this;
}

// For a bare texture name. The size must be that of level 0, since GL writes the whole level into
// the image whatever its size. The 2D binding of the active unit is left at 0, not restored.
Image ReadTexture(GLuint texture, int w, int h) {
  Image image(w, h);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, image.Data().data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return image;
}

// Looks at red alone, and a value equal to the threshold does not count.
int CountAbove(const Image& image, float threshold) {
  int n = 0;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) n += image.At(x, y).r > threshold ? 1 : 0;
  }
  return n;
}

// GL returns the bottom row first, so y = 0 is the bottom row, the same order in which Texture
// uploads an Image.
Image Target::Read() const {
  Image image(Width(), Height());
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, Width(), Height(), GL_RGBA, GL_FLOAT, image.Data().data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  return image;
}

// ---------------------------------------------------------------------------------------------
// Programs

CompileResult CompileShader(GLenum stage, const std::string& text) {
  CompileResult result;
  if (!MakeContextCurrent(&result.log)) return result;
  GLuint shader = zulhost::CompileStage(stage, text, &result.log);
  // The shader name serves only as the verdict and is deleted at once; the log stays in the
  // result.
  result.ok = shader != 0;
  if (shader != 0) glDeleteShader(shader);
  return result;
}

Program::Program(const std::string& fragmentText) {
  Build(kit::kQuadVertexShader, fragmentText);
}

Program::Program(const std::string& vertexText, const std::string& fragmentText) {
  Build(vertexText, fragmentText);
}

// Makes the context current itself, so a Program may be the first GL object a test creates. A
// failure ends up in log_, and RunPass reports it when the program is used.
void Program::Build(const std::string& vertexText, const std::string& fragmentText) {
  std::string contextError;
  if (!MakeContextCurrent(&contextError)) {
    log_ = "no OpenGL context: " + contextError;
    return;
  }
  id_ = zulhost::LinkProgram(vertexText, fragmentText, &log_, {"vPosition", "vUV"});
}

Program::~Program() {
  if (id_ != 0) glDeleteProgram(id_);
}

Program::Program(Program&& other) noexcept
    : id_(std::exchange(other.id_, 0u)), log_(std::move(other.log_)) {}

Program& Program::operator=(Program&& other) noexcept {
  if (this != &other) {
    if (id_ != 0) glDeleteProgram(id_);
    id_ = std::exchange(other.id_, 0u);
    log_ = std::move(other.log_);
  }
  return *this;
}

Uniform Uniform::Int(const char* n, int v) {
  Uniform u(n, 0.0f);
  // Emptied so that the integer is the one value held; SetUniform looks at isInt first.
  u.floats.clear();
  u.isInt = true;
  u.intValue = v;
  return u;
}

// The number of values should be a multiple of components, as SetUniform divides one by the other:
// 6 values with 2 components are sent as 3 vec2.
Uniform Uniform::Array(const char* n, int components, std::vector<float> values) {
  Uniform u(n, 0.0f);
  u.components = components;
  u.floats = std::move(values);
  return u;
}

Uniform Uniform::Uvec4Array(const char* n, std::vector<uint32_t> values) {
  Uniform u(n, 0.0f);
  u.floats.clear();
  u.components = 4;
  u.uints = std::move(values);
  return u;
}

// ---------------------------------------------------------------------------------------------
// Passes

namespace {

// Acts on the program in use. GL ignores location -1, so a name the program lacks has no effect
// when RunPass lets it through.
void SetUniform(GLint location, const Uniform& u) {
  if (u.isInt) {
    glUniform1i(location, u.intValue);
    return;
  }
  if (!u.uints.empty()) {
    // Four values make one uvec4, so 8 values are sent as 2 elements.
    glUniform4uiv(location, static_cast<GLsizei>(u.uints.size() / 4), u.uints.data());
    return;
  }
  const GLsizei count = static_cast<GLsizei>(u.floats.size()) / u.components;
  const float* v = u.floats.data();
  switch (u.components) {
    case 1:
      glUniform1fv(location, count, v);
      break;
    case 2:
      glUniform2fv(location, count, v);
      break;
    case 3:
      glUniform3fv(location, count, v);
      break;
    default:
      glUniform4fv(location, count, v);
      break;
  }
}

}  // namespace

::testing::AssertionResult RunPass(const Program& program, const Target& target,
                                   const std::vector<Binding>& bindings,
                                   const std::vector<Uniform>& uniforms, Names names) {
  if (!program.Ok()) return ::testing::AssertionFailure() << "program: " << program.Log();
  if (target.Fbo() == 0 || !target.Complete()) {
    return ::testing::AssertionFailure() << "target framebuffer is not complete";
  }
  // Missing names are gathered first, so that one message lists them all. A uniform that is
  // declared but unused may be missing too, since the linker can drop it.
  std::string missing;
  for (const Binding& b : bindings) {
    if (glGetUniformLocation(program.Id(), b.sampler.c_str()) < 0) missing += " " + b.sampler;
  }
  for (const Uniform& u : uniforms) {
    if (glGetUniformLocation(program.Id(), u.name.c_str()) < 0) missing += " " + u.name;
  }
  if (names == Names::kMustExist && !missing.empty()) {
    return ::testing::AssertionFailure() << "the program has no active uniform named" << missing;
  }
  // Clears older errors, so that the check at the end speaks for this pass alone.
  while (glGetError() != GL_NO_ERROR) {
  }

  GLint draw = 0, read = 0, viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGetIntegerv(GL_VIEWPORT, viewport);

  glBindFramebuffer(GL_FRAMEBUFFER, target.Fbo());
  glViewport(0, 0, target.Width(), target.Height());
  glUseProgram(program.Id());
  for (size_t unit = 0; unit < bindings.size(); ++unit) {
    // The place in the list decides the unit: the first binding goes to unit 0, and its sampler is
    // set to match.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, bindings[unit].texture);
    glUniform1i(glGetUniformLocation(program.Id(), bindings[unit].sampler.c_str()),
                static_cast<GLint>(unit));
  }
  for (const Uniform& u : uniforms) {
    SetUniform(glGetUniformLocation(program.Id(), u.name.c_str()), u);
  }
  Shared().quad.Draw();

  // Unbinding the inputs keeps them from staying bound when a later pass draws into one of them.
  // The units are left empty, not put back to what they held before.
  for (size_t unit = 0; unit < bindings.size(); ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

  // Read after the state is restored, so an error in the restoring calls fails the pass as well.
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    return ::testing::AssertionFailure() << "GL error 0x" << std::hex << error << " in the pass";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zultest
