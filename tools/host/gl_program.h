// Compiling the small GL programs a host or a test makes for itself (the compositor's, a test's
// pass under test): one vertex and one fragment text, compiled and linked, the stages let go
// once linked. The context must be current; the caller owns the program it gets.
#pragma once

#include <GL/glew.h>

#include <initializer_list>
#include <string>

namespace zulhost {

// Compiles one stage; 0 with the driver's log in `log` on failure. With success `log` holds
// the driver's warnings, if any.
GLuint CompileStage(GLenum stage, const std::string& text, std::string* log);

// Compiles both stages and links them, with `attributes` bound to locations 0, 1, ... first.
// 0 on failure, with `error` saying which part failed ("vertex shader: ", "fragment shader: "
// or "link: ") and the driver's log.
GLuint LinkProgram(const std::string& vertexText, const std::string& fragmentText,
                   std::string* error, std::initializer_list<const char*> attributes = {});

}  // namespace zulhost
