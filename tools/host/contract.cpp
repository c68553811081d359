/*
 * Checks a plug-in call from both sides and collects violations as text. BeforeCall empties the
 * pending GL errors and debug messages so that AfterCall sees only what the call itself caused;
 * AfterCall then compares the live GL state with expected_. Debug messages arrive through a
 * callback that Install registers, and wait in debugErrors_ until the next BeforeCall or AfterCall
 * moves them to failures_. Without a debug context the glGetError and state checks still work.
 */
#include "tools/host/contract.h"

#include <cstdio>
#include <iterator>

namespace zulhost {
namespace {

struct Named {
  GLenum value;
  const char* name;
};

// Texture targets a plug-in could leave a texture on, with the query of their binding.
constexpr Named kTextureBindings[] = {
    {GL_TEXTURE_BINDING_1D, "GL_TEXTURE_1D"},
    {GL_TEXTURE_BINDING_2D, "GL_TEXTURE_2D"},
    {GL_TEXTURE_BINDING_3D, "GL_TEXTURE_3D"},
    {GL_TEXTURE_BINDING_CUBE_MAP, "GL_TEXTURE_CUBE_MAP"},
    {GL_TEXTURE_BINDING_RECTANGLE, "GL_TEXTURE_RECTANGLE"},
    {GL_TEXTURE_BINDING_1D_ARRAY, "GL_TEXTURE_1D_ARRAY"},
    {GL_TEXTURE_BINDING_2D_ARRAY, "GL_TEXTURE_2D_ARRAY"},
    {GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, "GL_TEXTURE_CUBE_MAP_ARRAY"},
    {GL_TEXTURE_BINDING_2D_MULTISAMPLE, "GL_TEXTURE_2D_MULTISAMPLE"},
    {GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY, "GL_TEXTURE_2D_MULTISAMPLE_ARRAY"},
    {GL_TEXTURE_BINDING_BUFFER, "GL_TEXTURE_BUFFER"},
};

// Buffer binding points that must be empty (the element array one is checked through VAO 0).
constexpr Named kBufferBindings[] = {
    {GL_ARRAY_BUFFER_BINDING, "GL_ARRAY_BUFFER"},
    {GL_PIXEL_PACK_BUFFER_BINDING, "GL_PIXEL_PACK_BUFFER"},
    {GL_PIXEL_UNPACK_BUFFER_BINDING, "GL_PIXEL_UNPACK_BUFFER"},
    {GL_UNIFORM_BUFFER_BINDING, "GL_UNIFORM_BUFFER"},
    {GL_DRAW_INDIRECT_BUFFER_BINDING, "GL_DRAW_INDIRECT_BUFFER"},
    {GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, "GL_TRANSFORM_FEEDBACK_BUFFER"},
};

// The order must match the want array in DescribeStateDifferences, which pairs the two by index;
// the static_assert there compares only their sizes, so swapped entries would compile and report
// the wrong capability.
constexpr Named kCapabilities[] = {
    {GL_BLEND, "GL_BLEND"},
    {GL_CULL_FACE, "GL_CULL_FACE"},
    {GL_DEPTH_TEST, "GL_DEPTH_TEST"},
    {GL_SCISSOR_TEST, "GL_SCISSOR_TEST"},
    {GL_COLOR_LOGIC_OP, "GL_COLOR_LOGIC_OP"},
    {GL_PROGRAM_POINT_SIZE, "GL_PROGRAM_POINT_SIZE"}};

GLint GetInt(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

// Ends each entry with a newline, the last one included; AfterCall relies on this when it splits
// the text.
void Line(std::string* out, const std::string& text) {
  *out += text;
  *out += '\n';
}

}  // namespace

std::string GlErrorName(GLenum error) {
  switch (error) {
    case GL_INVALID_ENUM:
      return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
      return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
      return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
      return "GL_OUT_OF_MEMORY";
    case GL_STACK_UNDERFLOW:
      return "GL_STACK_UNDERFLOW";
    case GL_STACK_OVERFLOW:
      return "GL_STACK_OVERFLOW";
    default: {
      char buf[24];
      std::snprintf(buf, sizeof buf, "0x%04x", error);
      return buf;
    }
  }
}

// Loops because GL can hold several error flags at once and each glGetError returns and clears
// just one. At most 64 names are returned.
std::vector<std::string> DrainGlErrors() {
  std::vector<std::string> errors;
  // A lost context reports errors forever; a bounded loop cannot hang.
  for (int i = 0; i < 64; ++i) {
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR) break;
    errors.push_back(GlErrorName(e));
  }
  return errors;
}

std::string DescribeStateDifferences(const HostState& expected) {
  std::string out;
  if (const GLint program = GetInt(GL_CURRENT_PROGRAM); program != 0) {
    Line(&out, "program " + std::to_string(program) + " is in use, want 0");
  }
  // Saved before the scan below moves the active unit, and put back after it. The enum values are
  // consecutive, so GL_TEXTURE3 is reported as unit 3.
  const GLint active = GetInt(GL_ACTIVE_TEXTURE);
  if (active != GL_TEXTURE0) {
    Line(&out, "active texture unit is " + std::to_string(active - GL_TEXTURE0) + ", want 0");
  }
  const GLint units = GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  for (GLint unit = 0; unit < units; ++unit) {
    // Binding queries answer for the active unit only, so each unit has to be selected in turn.
    // With 80 units and the 11 targets in the table this makes 880 queries per check.
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    for (const Named& t : kTextureBindings) {
      if (const GLint tex = GetInt(t.value); tex != 0) {
        Line(&out, "texture " + std::to_string(tex) + " is bound to " + t.name + " on unit " +
                       std::to_string(unit));
      }
    }
  }
  glActiveTexture(static_cast<GLenum>(active));
  for (const Named& b : kBufferBindings) {
    if (const GLint buf = GetInt(b.value); buf != 0) {
      Line(&out, std::string("buffer ") + std::to_string(buf) + " is bound to " + b.name);
    }
  }
  // The element array binding is part of the vertex array's own state, so it is queried only when
  // vertex array 0 is bound; otherwise it would describe the bound object, which is already
  // reported.
  if (const GLint vao = GetInt(GL_VERTEX_ARRAY_BINDING); vao != 0) {
    Line(&out, "vertex array " + std::to_string(vao) + " is bound, want 0");
  } else if (const GLint ebo = GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING); ebo != 0) {
    Line(&out, "buffer " + std::to_string(ebo) + " is bound to GL_ELEMENT_ARRAY_BUFFER");
  }
  const bool want[] = {expected.blend,       expected.cullFace, expected.depthTest,
                       expected.scissorTest, expected.logicOp,  expected.programPointSize};
  static_assert(std::size(want) == std::size(kCapabilities));
  for (size_t i = 0; i < std::size(want); ++i) {
    const bool on = glIsEnabled(kCapabilities[i].value) == GL_TRUE;
    if (on != want[i]) {
      Line(&out, std::string(kCapabilities[i].name) + " is " + (on ? "on" : "off") + ", want " +
                     (want[i] ? "on" : "off"));
    }
  }
  // Draw and read bindings are separate state, and code that binds just one of them, as for a
  // blit, can leave them different, so each gets its own line.
  const GLint draw = GetInt(GL_DRAW_FRAMEBUFFER_BINDING);
  const GLint read = GetInt(GL_READ_FRAMEBUFFER_BINDING);
  const GLint host = static_cast<GLint>(expected.framebuffer);
  if (draw != host) {
    Line(&out,
         "draw framebuffer is " + std::to_string(draw) + ", want host FBO " + std::to_string(host));
  }
  if (read != host) {
    Line(&out,
         "read framebuffer is " + std::to_string(read) + ", want host FBO " + std::to_string(host));
  }
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  const GLint* e = expected.viewport;
  // Any one differing component reports the whole rectangle as origin and size, for example "0,0
  // 640x360".
  if (vp[0] != e[0] || vp[1] != e[1] || vp[2] != e[2] || vp[3] != e[3]) {
    auto text = [](const GLint* v) {
      return std::to_string(v[0]) + "," + std::to_string(v[1]) + " " + std::to_string(v[2]) + "x" +
             std::to_string(v[3]);
    };
    Line(&out, "viewport is " + text(vp) + ", want " + text(e));
  }
  return out;
}

// A second call does nothing while the hook is in place. Without the debug flag on the context, or
// without the entry point loaded, installed_ stays false and hasDebugOutput tells the caller so.
void ContractChecker::Install() {
  if (installed_) return;
  const GLint flags = GetInt(GL_CONTEXT_FLAGS);
  if (!(flags & GL_CONTEXT_FLAG_DEBUG_BIT) || !glDebugMessageCallback) return;
  glEnable(GL_DEBUG_OUTPUT);
  // Synchronous, so that a message is delivered inside the call that caused it.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  // Enables messages of every source, type and severity, since GL starts with low-severity ones
  // off; OnDebugMessage then filters by type.
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  // GL keeps this raw pointer, so the checker must stay alive at the same address until Uninstall
  // clears the callback.
  glDebugMessageCallback(&ContractChecker::OnDebugMessage, this);
  installed_ = true;
}

void ContractChecker::Uninstall() {
  if (!installed_) return;
  glDebugMessageCallback(nullptr, nullptr);
  glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDisable(GL_DEBUG_OUTPUT);
  installed_ = false;
}

// Runs inside the GL call that raised the message, so it only stores the text and makes no GL call
// itself. A negative length means that the message is null-terminated. Trailing newlines are
// dropped because Add ends each entry with its own.
void GLAPIENTRY ContractChecker::OnDebugMessage(GLenum /*source*/, GLenum type, GLuint /*id*/,
                                                GLenum /*severity*/, GLsizei length,
                                                const GLchar* message, const void* user) {
  if (type != GL_DEBUG_TYPE_ERROR || !user) return;
  auto* self = static_cast<ContractChecker*>(const_cast<void*>(user));
  std::string text =
      length >= 0 ? std::string(message, static_cast<size_t>(length)) : std::string(message);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  self->debugErrors_.push_back(std::move(text));
}

void ContractChecker::Add(const std::string& when, const std::string& what) {
  failures_ += when + ": " + what + "\n";
}

// Leftovers are recorded as failures too, but under a "(host)" label, so that they are not blamed
// on the plug-in.
void ContractChecker::BeforeCall(uint32_t code) {
  // Anything pending now was left by the host itself, not by the plug-in.
  const std::string when = "before " + CodeName(code) + " (host)";
  for (const std::string& e : DrainGlErrors()) Add(when, "GL error " + e);
  for (const std::string& m : debugErrors_) Add(when, "debug output: " + m);
  debugErrors_.clear();
}

// The order matters: the call's own GL errors are drained before the state comparison, whose
// queries could raise errors of their own. Those are picked up by the last drain and labelled
// separately.
void ContractChecker::AfterCall(uint32_t code) {
  ++calls_;
  const std::string when = "after " + CodeName(code);
  for (const std::string& e : DrainGlErrors()) Add(when, "GL error " + e);
  const std::string diff = DescribeStateDifferences(expected_);
  size_t start = 0;
  // Each line ends in a newline, so find always succeeds. For "a\nb\n" start goes 0, 2, 4 and
  // stops at the size; an empty text adds nothing.
  while (start < diff.size()) {
    const size_t end = diff.find('\n', start);
    Add(when, diff.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& m : debugErrors_) Add(when, "debug output: " + m);
  debugErrors_.clear();
  for (const std::string& e : DrainGlErrors()) Add(when, "GL error in the contract check " + e);
}

}  // namespace zulhost
