# A bounded libFuzzer run over plugMain (clang build of its own, see scripts/fuzz.sh).
find_program(ZUL_CLANGXX clang++)
if(ZUL_CLANGXX)
  add_test(NAME fuzz.plugmain_dispatch
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh 30
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(fuzz.plugmain_dispatch PROPERTIES TIMEOUT 900 LABELS fuzz)
endif()
