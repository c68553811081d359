# The release archives (scripts/package.sh writes them into dist/) and zulhost's own command
# line. The archive checks need dist/ to be there: scripts/test.sh packages before it tests;
# when an archive is missing they fail rather than pass unseen.
set(zul_release_script ${CMAKE_CURRENT_LIST_DIR}/release/check_release.sh)
foreach(check contents notices reproducible dll-imports dll-wine)
  add_test(NAME release.${check}
           COMMAND bash ${zul_release_script} ${check} ${PROJECT_VERSION} ${CMAKE_BINARY_DIR})
  set_tests_properties(release.${check} PROPERTIES LABELS release TIMEOUT 120)
endforeach()
set_tests_properties(release.dll-wine PROPERTIES LABELS "release;windows;wine" TIMEOUT 1200
                     RESOURCE_LOCK wine_prefix)

# zulhost --help, <command> --help and --version on the built program: exit codes, and what
# goes to standard output.
add_test(NAME zulhost.help_and_version
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/release/cli.sh $<TARGET_FILE:zulhost>
                 ${PROJECT_VERSION})
set_tests_properties(zulhost.help_and_version PROPERTIES TIMEOUT 60)
