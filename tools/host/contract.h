// The FFGL host contract, checked: after every plugMain call the context must be back in the
// state the host handed over (no program, texture unit 0, no texture or buffer bound, vertex
// array 0, blend/cull/depth as before, the scissor test, logic op and program point size as the
// host left them (off by default), the host framebuffer and viewport), and the call must
// leave no GL error and raise no KHR_debug error message.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/plugin_library.h"

namespace zulhost {

// What the host has set up around a call.
struct HostState {
  GLuint framebuffer = 0;  // bound for draw and read
  GLint viewport[4] = {0, 0, 0, 0};
  bool blend = false, cullFace = false, depthTest = false;
  bool scissorTest = false, logicOp = false, programPointSize = false;
};

// Compares the current GL state with `expected`; one line per difference, empty when clean.
// Leaves the state as it found it and consumes no GL error.
std::string DescribeStateDifferences(const HostState& expected);

// Drains glGetError; the names of the errors found, empty when none.
std::vector<std::string> DrainGlErrors();
std::string GlErrorName(GLenum error);

class ContractChecker : public CallObserver {
 public:
  ContractChecker() = default;
  ContractChecker(const ContractChecker&) = delete;
  ContractChecker& operator=(const ContractChecker&) = delete;

  // Hooks the KHR_debug output when the current context has it (a debug context). Call with the
  // context current; Uninstall before the context goes.
  void Install();
  void Uninstall();
  bool hasDebugOutput() const { return installed_; }

  void SetExpected(const HostState& expected) { expected_ = expected; }
  const HostState& expected() const { return expected_; }

  void BeforeCall(uint32_t code) override;
  void AfterCall(uint32_t code) override;

  // Every violation seen so far, one per line ("after PROCESS_OPENGL: ..."); empty when clean.
  const std::string& failures() const { return failures_; }
  bool failed() const { return !failures_.empty(); }
  void Clear() { failures_.clear(); }
  uint64_t calls() const { return calls_; }

 private:
  static void GLAPIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity,
                                        GLsizei length, const GLchar* message, const void* user);
  void Add(const std::string& when, const std::string& what);

  HostState expected_;
  std::vector<std::string> debugErrors_;
  std::string failures_;
  uint64_t calls_ = 0;
  bool installed_ = false;
};

}  // namespace zulhost
