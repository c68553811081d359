# The plug-in calls only what OpenGL 4.1 core has, outside a checked extension: an entry point
# the host's context lacks is a null pointer through the loader. Checked against the Khronos
# registry (Debian's khronos-api; scripts/setup.sh installs it), and the check itself against a
# file of calls it must refuse.
find_file(ZUL_GL_REGISTRY gl.xml PATHS /usr/share/khronos-api NO_DEFAULT_PATH REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME gl_core41.entry_points
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/gl_core/check_entry_points.py
                 ${ZUL_GL_REGISTRY} ${CMAKE_SOURCE_DIR}/src)
add_test(NAME gl_core41.check_refuses_later_calls
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/gl_core/fixture_test.sh ${ZUL_GL_REGISTRY})
set_tests_properties(gl_core41.entry_points gl_core41.check_refuses_later_calls
                     PROPERTIES LABELS unit TIMEOUT 60)
