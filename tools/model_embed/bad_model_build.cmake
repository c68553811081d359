# A build of the engine from a truncated model and from a file that is not a model must fail, and
# say why: configures the project in a scratch folder with ZUL_MODEL_DIR pointing at such files
# and builds zul_net.
#
#   cmake -DSOURCE=<repository> -DMODELS=<folder of the real models> -DWORK=<scratch folder>
#         -P bad_model_build.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/models)
# The general model cut to its first 100000 bytes; the landscape one replaced by text.
execute_process(COMMAND head -c 100000 ${MODELS}/selfie_segmentation.tflite
                OUTPUT_FILE ${WORK}/models/selfie_segmentation.tflite)
file(WRITE ${WORK}/models/selfie_segmentation_landscape.tflite "not a model at all\n")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G Ninja
                        -DZUL_BUILD_TESTS=OFF -DZUL_MODEL_DIR=${WORK}/models
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring failed before the build step ran:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target zul_net -- -k 0
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the build from bad model files succeeded:\n${out}")
endif()
foreach(want "selfie_segmentation.tflite: corrupt or truncated file"
             "selfie_segmentation_landscape.tflite: not a TFLite model")
  string(FIND "${out}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the failed build does not say \"${want}\":\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
message(STATUS "the build failed with both messages")
