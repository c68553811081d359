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
         COMMAND $<TARGET_FILE:zulhost> validate $<TARGET_FILE:Zul_Ripple> --strict-robustness
                 --report ${CMAKE_CURRENT_BINARY_DIR}/validate_zul_ripple.json)
set_tests_properties(validate.zul_ripple_default_level PROPERTIES LABELS "gpu;validate"
                     TIMEOUT 900)


# Zul Alpha: the same default level on llvmpipe (zink.cmake: on zink, and the DLL under wine at
# level 1 in tests/wine/run_windows_tests.sh), the instances group at the top level (1000
# instantiate/render/release cycles, no GL object or resident memory left behind), and strict
# renders at odd sizes, padded, with a region and every output mode.
add_test(NAME validate.zul_alpha_default_level
         COMMAND $<TARGET_FILE:zulhost> validate $<TARGET_FILE:Zul_Alpha> --strict-robustness
                 --report ${CMAKE_CURRENT_BINARY_DIR}/validate_zul_alpha.json)
set(zul_alpha_cycles_report ${CMAKE_CURRENT_BINARY_DIR}/validate_zul_alpha_cycles.json)
add_test(NAME validate.zul_alpha_thousand_cycles
         COMMAND bash -c "\"$1\" validate \"$2\" --level 10 --group 3 --report \"$3\" && grep -q '1000 instantiate/render/release cycles' \"$3\""
                 -- $<TARGET_FILE:zulhost> $<TARGET_FILE:Zul_Alpha> ${zul_alpha_cycles_report})
set_tests_properties(validate.zul_alpha_default_level validate.zul_alpha_thousand_cycles
                     PROPERTIES LABELS "gpu;validate" TIMEOUT 600)
file(READ ${CMAKE_CURRENT_LIST_DIR}/validate/fixtures.json zul_validate_table)
string(JSON zul_validate_group_count GET ${zul_validate_table} groups)
set_tests_properties(
  validate.zul_alpha_default_level PROPERTIES
  PASS_REGULAR_EXPRESSION "PASSED: 0 of ${zul_validate_group_count} groups failed")
foreach(run "odd;--size;33x7;--padded" "wide;--size;4096x16;--param;Output=Overlay"
            "region;--size;319x181;--param;Zoom=3;--param;Center_X=0.1;--param;Output=Matte"
            "moving;--size;160x90;--param-at;0..1:Zoom=1..4;--param-at;0.5:Model=#1")
  list(POP_FRONT run name)
  add_test(NAME zulhost.zul_alpha_strict_${name}
           COMMAND $<TARGET_FILE:zulhost> render $<TARGET_FILE:Zul_Alpha> --strict --no-progress
                   --frames 30 ${run})
  set_tests_properties(zulhost.zul_alpha_strict_${name} PROPERTIES LABELS gpu TIMEOUT 300
                       PASS_REGULAR_EXPRESSION "host contract kept")
endforeach()
