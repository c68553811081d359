#include "kit/shader.h"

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
  if (length <= 1) return std::string();
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  if (isProgram) {
    glGetProgramInfoLog(object, length, nullptr, text.data());
  } else {
    glGetShaderInfoLog(object, length, nullptr, text.data());
  }
  return std::string(text.data());
}

GLuint CompileStage(GLenum stage, const std::string& text, const char* errorPrefix) {
  GLuint shader = glCreateShader(stage);
  if (shader == 0) {
    Log(std::string(errorPrefix) + "could not create a shader object");
    return 0;
  }
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    Log(std::string(errorPrefix) + InfoLog(shader, false));
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

bool Shader::Compile(const std::string& vertexText, const std::string& fragmentText) {
  Release();
  GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexText, "Vertex Shader error: ");
  if (vs == 0) return false;
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragmentText, "Fragment Shader error: ");
  if (fs == 0) {
    glDeleteShader(vs);
    return false;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glBindAttribLocation(program, 0, "vPosition");
  glBindAttribLocation(program, 1, "vUV");
  glLinkProgram(program);
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    // Linking joins the two stages; its complaints are about the fragment side in practice.
    Log("Fragment Shader error: " + InfoLog(program, true));
    glDeleteProgram(program);
    return false;
  }
  program_ = program;
  return true;
}

void Shader::Release() {
  if (program_ != 0) glDeleteProgram(program_);
  program_ = 0;
  locations_.clear();
}

GLint Shader::Uniform(const char* name) const {
  if (program_ == 0) return -1;
  auto it = locations_.find(name);
  if (it != locations_.end()) return it->second;
  const GLint location = glGetUniformLocation(program_, name);
  locations_.emplace(name, location);
  return location;
}

}  // namespace kit
