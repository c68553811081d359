// The host's own drawing after a layer's frame: a host mixes every layer's output into its
// canvas with a program of its own, so the last program the plug-in drew with is never the
// driver's current one when the host later releases the plug-in. zulhost uses it where it acts
// as such a host (instance cycles, paced runs). GL objects are made on first use and released
// by Release with the context current; the destructor makes no GL call.
#pragma once

#include <GL/glew.h>

#include <string>

namespace zulhost {

class Compositor {
 public:
  // Draws `texture` (premultiplied) over a small canvas of the host's with "over" blending
  // (blending is switched off again afterwards), and leaves framebuffer 0, program 0, vertex
  // array 0 and texture 0 bound on unit 0 and the viewport on the canvas. False (with a reason)
  // when the program or canvas cannot be made.
  bool Draw(GLuint texture, std::string* error);
  void Release();

 private:
  bool Make(std::string* error);

  GLuint program_ = 0, vertexArray_ = 0, canvas_ = 0, framebuffer_ = 0;
};

}  // namespace zulhost
