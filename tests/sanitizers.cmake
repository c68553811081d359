# Tests of the sanitizer tree (preset "asan", ZUL_SANITIZE): the whole unit-test binary and a
# short GPU run through the ABI and the pipeline, with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer reports failing the test. Nothing is suppressed. The plugMain fuzz
# target has its own sanitized build (fuzz.cmake).
set(zul_sanitizer_env
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:check_initialization_order=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

add_test(NAME asan.unit_tests COMMAND zul_unit_tests)
# Whole-plug-in and pipeline tests plus the edge cases, without the long runs (the thousand
# cycles and the ten-second reveal trail) and without the resident-memory checks, which
# AddressSanitizer's quarantine of freed memory makes meaningless; all run in the normal tree.
add_test(NAME asan.gpu_short
         COMMAND zul_gpu_tests
                 "--gtest_filter=RippleGpuTest.*:PipelineGpuTest.*:Edges*:-*Thousand*:*RevealTrail*:EdgesSessions.*")
set_tests_properties(asan.unit_tests asan.gpu_short PROPERTIES
                     ENVIRONMENT "${zul_sanitizer_env}" LABELS asan TIMEOUT 1200)
# Leak detection is off for the GPU run: with a GL context LeakSanitizer reports two 56-byte
# blocks per process whose allocating frame lies outside every named module (driver-generated
# code, or a library already unloaded) and so carries no name a suppression could match. Leaks
# of ours are caught by the unit tests here and by the GL object and resident-memory checks of
# the GPU tests (thousand cycles, load/unload sessions); ASan's other checks and UBSan stay on.
set_property(TEST asan.gpu_short APPEND PROPERTY ENVIRONMENT
             "ASAN_OPTIONS=detect_leaks=0:strict_string_checks=1:check_initialization_order=1")
