# Offline check of the assembled program texts with glslang, which applies the GLSL 4.10 core
# rules more strictly than Mesa (and closer to the Windows drivers).
add_executable(zul_dump_programs ${CMAKE_CURRENT_LIST_DIR}/support_tools/dump_programs.cpp)
target_compile_options(zul_dump_programs PRIVATE ${ZUL_WARNINGS})
target_link_libraries(zul_dump_programs PRIVATE zul_fx zul_net zul_kit)

# Required: a machine without it must not pass the check silently (scripts/setup.sh installs it).
find_program(ZUL_GLSLANG_VALIDATOR glslangValidator REQUIRED)
add_test(NAME glslang.assembled_programs
         COMMAND ${CMAKE_COMMAND} -DDUMP=$<TARGET_FILE:zul_dump_programs>
                 -DVALIDATOR=${ZUL_GLSLANG_VALIDATOR}
                 -DOUT_DIR=${CMAKE_CURRENT_BINARY_DIR}/assembled_programs
                 -P ${CMAKE_CURRENT_LIST_DIR}/support_tools/validate_programs.cmake)
