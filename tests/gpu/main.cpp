// GPU tests run on llvmpipe through one EGL context per process (see support/gl_test.h).
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
