// zulhost's built-in input scenes, by name: "demo" (a figure that walks, stops and moves its
// arms, with an alpha matte), "busy" (an opaque picture that moves everywhere) and "swing" (an
// opaque disc swinging fast across a transparent frame).
#pragma once

#include <string>

#include "tools/host/image.h"

namespace zulhost {

enum class Scene { kDemo, kBusy, kSwing };

// False for a name that is no scene.
bool SceneNamed(const std::string& name, Scene* scene);
const char* SceneName(Scene scene);

// The scene's frame at time t (seconds), premultiplied RGBA8, rows top-down. `backdrop` puts
// the demo figure over an opaque dark backdrop; the other scenes ignore it.
void RenderScene(Scene scene, double t, int width, int height, bool backdrop, Image* out);

}  // namespace zulhost
