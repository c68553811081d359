// GPU tests run on llvmpipe through one EGL context per process (see support/gl_test.h), and
// once more on zink (tests/zink.cmake), which sets ZUL_EXPECT_RENDERER so that a machine whose
// Mesa quietly falls back to another driver fails instead of testing the wrong one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/gl_test.h"

int main(int argc, char** argv) {
  // Shader time follows the host clock the tests send, so every frame is reproducible.
  setenv("FX_DEMO_CLOCK", "1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* expected = std::getenv("ZUL_EXPECT_RENDERER")) {
    std::string error;
    if (!zultest::MakeContextCurrent(&error)) {
      std::fprintf(stderr, "no OpenGL context: %s\n", error.c_str());
      return 1;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr || std::strstr(renderer, expected) == nullptr) {
      std::fprintf(stderr, "the renderer is %s, not %s\n", renderer ? renderer : "unknown",
                   expected);
      return 1;
    }
    std::printf("renderer: %s\n", renderer);
  }
  const int result = RUN_ALL_TESTS();
  zultest::ReleaseSharedContext();
  return result;
}
