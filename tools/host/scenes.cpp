/*
 * Turns a scene name into a Scene and back, and passes a render call on to the chosen scene's own
 * renderer.
 */
#include "tools/host/scenes.h"

#include "tools/host/busy_scene.h"
#include "tools/host/demo_scene.h"
#include "tools/host/swing_scene.h"

namespace zulhost {

bool SceneNamed(const std::string& name, Scene* scene) {
  // The match is exact and uses SceneName's own spelling; a scene left out of this list cannot be
  // found by name.
  for (Scene s : {Scene::kDemo, Scene::kBusy, Scene::kSwing}) {
    if (name == SceneName(s)) {
      *scene = s;
      return true;
    }
  }
  // The caller's scene is left as it was.
  return false;
}

const char* SceneName(Scene scene) {
  switch (scene) {
    case Scene::kBusy:
      return "busy";
    case Scene::kSwing:
      return "swing";
    case Scene::kDemo:
      break;
  }
  return "demo";
}

void RenderScene(Scene scene, double t, int width, int height, bool backdrop, Image* out) {
  switch (scene) {
    case Scene::kBusy:
      RenderBusyFrame(t, width, height, out);
      return;
    case Scene::kSwing:
      RenderSwingFrame(t, width, height, out);
      return;
    case Scene::kDemo:
      break;
  }
  RenderDemoFrame(t, width, height, backdrop, out);
}

}  // namespace zulhost
