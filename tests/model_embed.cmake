# The model build step (tools/model_embed): its reader on the real, truncated, corrupt and wrong
# files, and a whole build from bad model files failing with the reader's message.
add_test(NAME model_embed.reader
         COMMAND ${ZUL_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/model_embed/model_embed_test.py)
set_tests_properties(model_embed.reader PROPERTIES ENVIRONMENT "ZUL_MODEL_DIR=${ZUL_MODEL_DIR}")
add_test(NAME model_embed.bad_model_fails_the_build
         COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DMODELS=${ZUL_MODEL_DIR}
                 -DWORK=${CMAKE_BINARY_DIR}/model_embed_bad_build
                 -P ${CMAKE_SOURCE_DIR}/tools/model_embed/bad_model_build.cmake)
