# The Windows build (the windows preset, build/windows), tested from the Linux tree: its DLLs'
# import and export tables, and zulhost.exe under wine rendering through both DLLs, compared
# with the Linux build. The Windows build must exist (scripts/test.sh builds it first); when it
# does not, or wine cannot start, these tests fail rather than pass unseen.
set(ZUL_WINDOWS_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/windows CACHE PATH
    "Windows (mingw-w64) build tree tested under wine")
set(zul_wine_script ${CMAKE_CURRENT_LIST_DIR}/wine/run_windows_tests.sh)

add_test(NAME windows.dll_imports_exports
         COMMAND bash ${zul_wine_script} imports ${CMAKE_BINARY_DIR} ${ZUL_WINDOWS_BUILD_DIR})
add_test(NAME windows.wine_end_to_end
         COMMAND bash ${zul_wine_script} wine ${CMAKE_BINARY_DIR} ${ZUL_WINDOWS_BUILD_DIR})
set_tests_properties(windows.dll_imports_exports PROPERTIES LABELS windows TIMEOUT 60)
# RESOURCE_LOCK: one Xvfb and one wine prefix at a time, even under ctest -j.
set_tests_properties(windows.wine_end_to_end PROPERTIES LABELS "windows;wine" TIMEOUT 1200
                     RESOURCE_LOCK wine_prefix)
