// A linked GL program from one vertex and one fragment text, with its uniform locations cached
// by name. Compile failures go to the log with the stage's prefix.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/gl.h"

namespace kit {

class Shader {
 public:
  Shader() = default;
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;
  ~Shader() = default;  // GL objects go in Release(), with the context current

  // Compiles and links; on failure logs "Vertex Shader error: " or "Fragment Shader error: "
  // with the compiler's message, releases what was made and returns false.
  bool Compile(const std::string& vertexText, const std::string& fragmentText);
  void Release();
  bool Exists() const { return program_ != 0; }
  GLuint Id() const { return program_; }
  void Use() const { glUseProgram(program_); }

  // Location of a uniform, -1 when the program does not declare it (GL ignores -1).
  GLint Uniform(const char* name) const;
  void Set(const char* name, float v) const { glUniform1f(Uniform(name), v); }
  void Set(const char* name, float x, float y) const { glUniform2f(Uniform(name), x, y); }
  void SetInt(const char* name, int v) const { glUniform1i(Uniform(name), v); }

 private:
  GLuint program_ = 0;
  mutable std::unordered_map<std::string, GLint> locations_;
};

// The vertex shader shared by the framework's passes: clip-space quad, `uv` = `vUV`.
extern const char* const kQuadVertexShader;
// The effect's vertex shader: `i_uv` = `vUV` × `maxUV`.
extern const char* const kEffectVertexShader;

}  // namespace kit
