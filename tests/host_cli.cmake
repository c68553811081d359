# zulhost's command line end to end: chains of plug-ins (the host fixtures and Zul Ripple), and
# the answers to mistakes and to a machine that lacks something, with their exit codes.
if(NOT TARGET fixture_tint)
  return()
endif()
add_test(NAME zulhost.chains
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/host_cli/chains.sh $<TARGET_FILE:zulhost>
                 ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/host_chains)
set_tests_properties(zulhost.chains PROPERTIES LABELS gpu TIMEOUT 300)
add_test(NAME zulhost.early_checks_and_exit_codes
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/host_cli/checks.sh $<TARGET_FILE:zulhost>
                 ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/host_checks)
set_tests_properties(zulhost.early_checks_and_exit_codes PROPERTIES LABELS gpu TIMEOUT 300)
