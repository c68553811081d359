# The demo as scripts/demo.sh renders it (scripts/demo_render.sh, with this build's plug-in and
# zulhost), once for the tests below: that the video does not flash, and that the pictures the
# docs and the release archives carry are what the plug-in draws now.
set(zul_demo_out ${CMAKE_CURRENT_BINARY_DIR}/demo_render)
add_test(NAME demo.render
         COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/demo_render.sh $<TARGET_FILE:zulhost>
                 $<TARGET_FILE:Zul_Ripple> ${zul_demo_out})
set_tests_properties(demo.render PROPERTIES FIXTURES_SETUP zul_demo LABELS "gpu;demo"
                     TIMEOUT 900)
# With Zul Alpha in the build, the video ends with its take (scripts/demo_render.sh).
if(TARGET Zul_Alpha)
  set_tests_properties(demo.render PROPERTIES ENVIRONMENT "ZUL_DEMO_ALPHA=$<TARGET_FILE:Zul_Alpha>")
endif()

add_test(NAME demo.no_flash
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo/no_flash.sh
                 ${zul_demo_out}/zul_ripple_demo.mp4 ${zul_demo_out}/zul_ripple_demo_takes.txt)
set_tests_properties(demo.no_flash PROPERTIES FIXTURES_REQUIRED zul_demo LABELS demo)

add_test(NAME demo.pictures_current
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo/pictures_current.sh $<TARGET_FILE:zulhost>
                 ${CMAKE_SOURCE_DIR} ${zul_demo_out})
set_tests_properties(demo.pictures_current PROPERTIES FIXTURES_REQUIRED zul_demo LABELS demo)
