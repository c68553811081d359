# zulhost validate: the planted-fault plug-ins (validate/CMakeLists.txt) each get the verdict
# validate/fixtures.json gives them, a run without a GL context ends with 3, and the
# pass-through and Zul Ripple pass at the default level on llvmpipe (Zul Ripple on zink too:
# zink.cmake). Under wine, tests/wine/run_windows_tests.sh (windows.wine_end_to_end) validates
# the Windows DLL at level 1, gives the fixtures marked for wine their verdicts and sees a run
# without a display end with 3.
add_test(NAME validate.planted_faults
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/validate/planted_faults.py
                 $<TARGET_FILE:zulhost> ${CMAKE_BINARY_DIR}/faulty
                 ${CMAKE_CURRENT_BINARY_DIR}/validate_faults)
set_tests_properties(validate.planted_faults PROPERTIES LABELS "gpu;validate" TIMEOUT 300)
add_dependencies(zul_gpu_tests faulty_plugins)

add_test(NAME validate.passthrough_default_level
         COMMAND $<TARGET_FILE:zulhost> validate $<TARGET_FILE:passthrough>)
set_tests_properties(validate.passthrough_default_level PROPERTIES LABELS "gpu;validate"
                     TIMEOUT 300)

add_test(NAME validate.zul_ripple_default_level
         COMMAND $<TARGET_FILE:zulhost> validate $<TARGET_FILE:Zul_Ripple>
                 --report ${CMAKE_CURRENT_BINARY_DIR}/validate_zul_ripple.json)
set_tests_properties(validate.zul_ripple_default_level PROPERTIES LABELS "gpu;validate"
                     TIMEOUT 900)

