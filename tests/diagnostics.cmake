# Diagnostics through the built plug-in, driven by zulhost.
add_test(NAME diagnostics.pass_times_every_30_frames
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/diagnostics/pass_times.sh
                 $<TARGET_FILE:zulhost> $<TARGET_FILE:Zul_Ripple>)
set_tests_properties(diagnostics.pass_times_every_30_frames PROPERTIES TIMEOUT 600 LABELS gpu)
