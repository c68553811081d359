/*
 * Builds GL programs in two steps so that compiling need not stall the caller. Begin submits both
 * stages and the link without asking for results, Completed polls, and Finish reads the outcome
 * and moves the program from pending_ to program_. Compile does both steps at once. Uniform then
 * looks up locations in the finished program and remembers them.
 */
#include "kit/shader.h"

#include <cstring>
#include <vector>

#include "kit/log.h"

namespace kit {

const char* const kQuadVertexShader =
    "#version 410 core\n"
    "layout(location = 0) in vec4 vPosition;\n"
    "layout(location = 1) in vec2 vUV;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  gl_Position = vPosition;\n"
    "  uv = vUV;\n"
    "}\n";

// Scales the quad's uv by maxUV: with maxUV (0.5, 1) the top-right corner samples at (0.5, 1).
const char* const kEffectVertexShader =
    "#version 410 core\n"
    "layout(location = 0) in vec4 vPosition;\n"
    "layout(location = 1) in vec2 vUV;\n"
    "uniform vec2 maxUV;\n"
    "out vec2 i_uv;\n"
    "void main() {\n"
    "  gl_Position = vPosition;\n"
    "  i_uv = vUV * maxUV;\n"
    "}\n";

namespace {

std::string InfoLog(GLuint object, bool isProgram) {
  GLint length = 0;
  if (isProgram) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  // The reported length counts the closing NUL, so 1 means an empty log.
  if (length <= 1) return std::string();
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  if (isProgram) {
    glGetProgramInfoLog(object, length, nullptr, text.data());
  } else {
    glGetShaderInfoLog(object, length, nullptr, text.data());
  }
  return std::string(text.data());
}

GLuint CreateStage(GLenum stage, const std::string& text) {
  GLuint shader = glCreateShader(stage);
  if (shader == 0) return 0;
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  // The compile status is not read here, as asking for it can make the driver wait for the result.
  glCompileShader(shader);
  return shader;
}

bool StageCompiled(GLuint shader, const char* errorPrefix) {
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) Log(std::string(errorPrefix) + InfoLog(shader, false));
  return ok == GL_TRUE;
}

bool HasExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (e != nullptr && std::strcmp(e, name) == 0) return true;
  }
  return false;
}

}  // namespace

bool ParallelCompiling() {
  // Asked once and kept for the process, so the first call needs a current GL context.
  static const bool parallel = HasExtension("GL_KHR_parallel_shader_compile") ||
                               HasExtension("GL_ARB_parallel_shader_compile");
  return parallel;
}

void Shader::Delete(Objects& o) {
  if (o.program != 0) glDeleteProgram(o.program);
  if (o.vertex != 0) glDeleteShader(o.vertex);
  if (o.fragment != 0) glDeleteShader(o.fragment);
  o = Objects{};
}

bool Shader::Begin(const std::string& vertexText, const std::string& fragmentText) {
  // The old program goes first, so after a failed Begin the shader is empty.
  Release();
  Objects& o = pending_;
  o.vertex = CreateStage(GL_VERTEX_SHADER, vertexText);
  // Each creation is tried only if the one before it worked, so testing the program alone covers
  // all three.
  o.fragment = o.vertex != 0 ? CreateStage(GL_FRAGMENT_SHADER, fragmentText) : 0;
  o.program = o.fragment != 0 ? glCreateProgram() : 0;
  if (o.program == 0) {
    Log(std::string(o.vertex == 0 ? "Vertex" : "Fragment") +
        " Shader error: could not create a shader or program object");
    Delete(o);
    return false;
  }
  glAttachShader(o.program, o.vertex);
  glAttachShader(o.program, o.fragment);
  // Attribute locations take effect only at linking, so they are bound before it; they match the
  // quad's attributes.
  glBindAttribLocation(o.program, 0, "vPosition");
  glBindAttribLocation(o.program, 1, "vUV");
  glLinkProgram(o.program);
  return true;
}

bool Shader::Completed() const {
  // Without the extension there is nothing to poll, so the answer is true and Finish may wait.
  if (!Pending() || !ParallelCompiling()) return true;
  GLint done = GL_FALSE;
  glGetProgramiv(pending_.program, GL_COMPLETION_STATUS_KHR, &done);
  return done == GL_TRUE;
}

bool Shader::Finish() {
  if (!Pending()) return Exists();
  Objects o = pending_;
  // Emptied before the checks, so nothing is left pending whether the build succeeds or fails.
  pending_ = Objects{};
  bool ok = StageCompiled(o.vertex, "Vertex Shader error: ") &&
            StageCompiled(o.fragment, "Fragment Shader error: ");
  if (ok) {
    GLint linked = GL_FALSE;
    glGetProgramiv(o.program, GL_LINK_STATUS, &linked);
    // Linking joins the two stages; its complaints are about the fragment side in practice.
    if (linked != GL_TRUE) Log("Fragment Shader error: " + InfoLog(o.program, true));
    ok = linked == GL_TRUE;
  }
  // A shader still attached to a program outlives its deletion, so both are detached to let Delete
  // free them.
  glDetachShader(o.program, o.vertex);
  glDetachShader(o.program, o.fragment);
  if (ok) {
    program_ = o.program;
    // Ownership has moved to program_; the zero keeps Delete from destroying it.
    o.program = 0;
  }
  Delete(o);
  return ok;
}

bool Shader::Compile(const std::string& vertexText, const std::string& fragmentText) {
  return Begin(vertexText, fragmentText) && Finish();
}

void Shader::Release() {
  if (program_ != 0) glDeleteProgram(program_);
  program_ = 0;
  Delete(pending_);
  // Locations belong to one program and may differ in the next.
  locations_.clear();
}

GLint Shader::Uniform(const char* name) const {
  if (program_ == 0) return -1;
  auto it = locations_.find(name);
  if (it != locations_.end()) return it->second;
  const GLint location = glGetUniformLocation(program_, name);
  // A location of -1 is remembered too, so a uniform the program lacks is looked up only once.
  locations_.emplace(name, location);
  return location;
}

}  // namespace kit
