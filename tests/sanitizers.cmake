# Tests of the sanitizer tree (preset "asan", ZUL_SANITIZE): the whole unit-test binary and a
# short GPU run through the ABI and the pipeline, with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer reports failing the test. Reports that come from inside the GL
# driver (Mesa's EGL, llvmpipe and LLVM) are suppressed by name in sanitizers/lsan.supp; nothing
# of ours is. The plugMain fuzz target has its own sanitized build (fuzz.cmake).
set(zul_sanitizer_env
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:check_initialization_order=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/sanitizers/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

add_test(NAME asan.unit_tests COMMAND zul_unit_tests)
# Whole-plug-in and pipeline tests plus the edge cases, without the long runs (the thousand
# cycles and the ten-second reveal trail run in the normal tree).
add_test(NAME asan.gpu_short
         COMMAND zul_gpu_tests
                 "--gtest_filter=RippleGpuTest.*:PipelineGpuTest.*:Edges*:-*Thousand*:*RevealTrail*")
set_tests_properties(asan.unit_tests asan.gpu_short PROPERTIES
                     ENVIRONMENT "${zul_sanitizer_env}" LABELS asan TIMEOUT 1200)
# The GPU run loads and unloads the plug-in library (dlclose) many times. After an unload,
# LeakSanitizer reports two 56-byte blocks per process whose allocating frame lies in the
# unmapped library's address range and cannot be attributed; with the library kept mapped
# (LD_PRELOAD) nothing leaks. Until that report is attributed, leaks are checked in the unit
# tests and the fuzz target here, and in the GPU tree by the thousand-cycle and load/unload
# tests' resident-memory checks; AddressSanitizer's other checks and UBSan stay on.
set_property(TEST asan.gpu_short APPEND PROPERTY ENVIRONMENT
             "ASAN_OPTIONS=detect_leaks=0:strict_string_checks=1:check_initialization_order=1")
