# The layers below the plug-in know nothing of the layers above: the kit includes only the kit
# and the platform, the platform only itself.
add_test(NAME house.layering
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/layering.sh ${CMAKE_SOURCE_DIR}/src)
set_tests_properties(house.layering PROPERTIES LABELS unit TIMEOUT 30)
