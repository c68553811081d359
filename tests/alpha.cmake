# Zul Alpha's person matte against MediaPipe's own runtime for the same models (the npm package's
# WebAssembly build, run in Debian's headless Chromium), on real photographs of people from
# Debian's packages (tests/alpha/pictures.py says which). alpha.mediapipe_reference makes the
# reference masks once; the comparisons need them and skip, saying why, until the tool or plug-in
# they compare is in the tree. alpha.chain_before_ripple runs the matte before Zul Ripple.
find_program(ZUL_NODE node)
# Debian's python3, where python3-numpy and python3-pil are installed (a python3 earlier on PATH
# may be another one without them).
find_program(ZUL_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZUL_NODE OR NOT ZUL_SYSTEM_PYTHON)
  message(STATUS "MediaPipe comparison tests left out: node or /usr/bin/python3 is missing "
                 "(scripts/setup.sh installs them)")
  return()
endif()

set(zul_alpha_test_dir ${CMAKE_CURRENT_LIST_DIR}/alpha)
set(zul_alpha_out ${CMAKE_CURRENT_BINARY_DIR}/alpha_mediapipe)
if(DEFINED ZUL_MEDIAPIPE_DIR)
  set(zul_mediapipe_package ${ZUL_MEDIAPIPE_DIR}/package)
else()
  set(zul_mediapipe_package ${CMAKE_SOURCE_DIR}/build/third_party/mediapipe/package)
endif()
# The lowest intersection over union with MediaPipe's mask, both cut at 0.5.
set(zul_alpha_min_iou 0.97)

add_test(NAME alpha.mediapipe_reference
         COMMAND bash ${zul_alpha_test_dir}/mediapipe_reference.sh ${ZUL_SYSTEM_PYTHON}
                 ${zul_mediapipe_package} ${CMAKE_SOURCE_DIR}/build/third_party/playwright
                 ${zul_alpha_out})
set_tests_properties(alpha.mediapipe_reference PROPERTIES
                     TIMEOUT 300 FIXTURES_SETUP alpha_mediapipe)

# Our CPU interpreter of the network (float32) and the plug-in, when they are built.
set(zul_net_reference_path "")
if(TARGET zul_net_reference)
  set(zul_net_reference_path $<TARGET_FILE:zul_net_reference>)
endif()
set(zul_alpha_plugin_path "")
if(TARGET Zul_Alpha)
  set(zul_alpha_plugin_path $<TARGET_FILE:Zul_Alpha>)
endif()

add_test(NAME alpha.mediapipe_vs_net_reference
         COMMAND bash ${zul_alpha_test_dir}/compare_with_mediapipe.sh ${ZUL_SYSTEM_PYTHON}
                 ${zul_alpha_out} ${zul_alpha_min_iou} netref "${zul_net_reference_path}")
add_test(NAME alpha.mediapipe_vs_plugin
         COMMAND bash ${zul_alpha_test_dir}/compare_with_mediapipe.sh ${ZUL_SYSTEM_PYTHON}
                 ${zul_alpha_out} ${zul_alpha_min_iou} plugin $<TARGET_FILE:zulhost>
                 "${zul_alpha_plugin_path}")
set_tests_properties(alpha.mediapipe_vs_net_reference alpha.mediapipe_vs_plugin PROPERTIES
                     TIMEOUT 600 FIXTURES_REQUIRED alpha_mediapipe)
set_tests_properties(alpha.mediapipe_vs_plugin PROPERTIES LABELS gpu)

# The matte before Zul Ripple in a chain, on a moving picture of a real person.
add_test(NAME alpha.chain_before_ripple
         COMMAND bash ${zul_alpha_test_dir}/chain_ripple.sh ${ZUL_SYSTEM_PYTHON}
                 $<TARGET_FILE:zulhost> "${zul_alpha_plugin_path}" $<TARGET_FILE:Zul_Ripple>
                 ${CMAKE_CURRENT_BINARY_DIR}/alpha_chain)
set_tests_properties(alpha.chain_before_ripple PROPERTIES
                     TIMEOUT 600 LABELS gpu)
