/*
 * Turns a vertex and a fragment text into a linked GL program. LinkProgram compiles both through
 * CompileStage, binds the attribute locations, links, and lets the shader objects go whether or
 * not the link worked. InfoLog fetches the driver's messages for either kind of object.
 */
#include "tools/host/gl_program.h"

#include <cstring>

namespace zulhost {
namespace {

// A shader's or a program's info log (glGetShaderiv with glGetShaderInfoLog, or the program
// versions), without its terminating zero.
template <class GetParameter, class GetLog>
std::string InfoLog(GLuint object, GetParameter getParameter, GetLog getLog) {
  GLint length = 0;
  getParameter(object, GL_INFO_LOG_LENGTH, &length);
  // The length counts the terminating zero, so 1 also means an empty log.
  if (length <= 1) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  getLog(object, length, nullptr, &text[0]);
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace

GLuint CompileStage(GLenum stage, const std::string& text, std::string* log) {
  GLuint shader = glCreateShader(stage);
  if (shader == 0) {
    *log = "glCreateShader failed";
    return 0;
  }
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  *log = InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
  if (ok != GL_TRUE) {
    // Callers can rely on a failure having some text.
    if (log->empty()) *log = "compile failed without a message";
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint LinkProgram(const std::string& vertexText, const std::string& fragmentText,
                   std::string* error, std::initializer_list<const char*> attributes) {
  std::string log;
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexText, &log);
  if (vs == 0) {
    *error = "vertex shader: " + log;
    return 0;
  }
  const GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragmentText, &log);
  if (fs == 0) {
    // The vertex shader already exists here and nobody else would delete it.
    glDeleteShader(vs);
    *error = "fragment shader: " + log;
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  GLuint location = 0;
  // Locations take effect only at link time, so they are bound first; {"pos", "uv"} gives pos 0
  // and uv 1.
  for (const char* name : attributes) glBindAttribLocation(program, location++, name);
  glLinkProgram(program);
  // A shader that is still attached is only marked for deletion. Detaching first frees it now, and
  // the linked program does not need it.
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    *error = "link: " + InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace zulhost
