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
  // The same in two steps, so that a driver with parallel compiling (ParallelCompiling) can
  // work in the background in between: Begin hands both texts to the driver and links without
  // asking how it went (false only when no GL object could be made); Completed says whether
  // the driver has finished; Finish waits for it if needed, then checks and logs as Compile
  // does. The program exists only after Finish succeeded.
  bool Begin(const std::string& vertexText, const std::string& fragmentText);
  bool Pending() const { return pending_.program != 0; }
  bool Completed() const;
  bool Finish();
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
  struct Objects {
    GLuint vertex = 0, fragment = 0, program = 0;
  };
  static void Delete(Objects& o);

  GLuint program_ = 0;
  Objects pending_;  // between Begin and Finish
  mutable std::unordered_map<std::string, GLint> locations_;
};

// True when the current context's driver compiles in the background
// (GL_KHR_parallel_shader_compile or GL_ARB_parallel_shader_compile). Asked once per process.
bool ParallelCompiling();

// The vertex shader shared by the framework's passes: clip-space quad, `uv` = `vUV`.
extern const char* const kQuadVertexShader;
// The effect's vertex shader: `i_uv` = `vUV` × `maxUV`.
extern const char* const kEffectVertexShader;

}  // namespace kit
