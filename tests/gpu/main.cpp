// GPU tests run on llvmpipe through one EGL context per process (see support/gl_test.h).
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Shader time follows the host clock the tests send, so every frame is reproducible.
  setenv("FX_DEMO_CLOCK", "1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
