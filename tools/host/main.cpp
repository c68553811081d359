#include <cstdio>
#include "tools/host/demo_scene.h"
int main() {
  std::string e;
  double ts[] = {0, 1.5, 4.0, 4.3, 8.5, 13};
  int k = 0;
  for (double t : ts) {
    zulhost::Image img; zulhost::RenderDemoFrame(t, 640, 360, k % 2, &img);
    zulhost::Image sheet = zulhost::OverCheckerboard(img, 8);
    char name[64]; std::snprintf(name, sizeof name, "/tmp/zh/demo%d.png", k++);
    zulhost::WritePng(name, sheet, &e);
  }
}
