# zulhost with a user's own video, through ffmpeg pipes in and out.
find_program(ZUL_FFMPEG ffmpeg REQUIRED)
add_test(NAME media.video_round_trip
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/media/video_round_trip.sh
                 $<TARGET_FILE:zulhost> $<TARGET_FILE:Zul_Ripple>
                 ${CMAKE_CURRENT_BINARY_DIR}/video_round_trip)
set_tests_properties(media.video_round_trip PROPERTIES TIMEOUT 600 LABELS gpu)
# What zulhost says around a clip: nothing when it stops early, a message when the clip or the
# output fails.
add_test(NAME media.video_messages
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/media/video_messages.sh
                 $<TARGET_FILE:zulhost> $<TARGET_FILE:passthrough>
                 ${CMAKE_CURRENT_BINARY_DIR}/video_messages)
set_tests_properties(media.video_messages PROPERTIES TIMEOUT 300 LABELS gpu)
# A table of media cases against ffprobe: the input's own rate, its sound in step, every codec
# decoded back to the rendered frames, --fit, and renders stopped by a signal or a failure.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME media.media_table
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/media/media_table.py
                 $<TARGET_FILE:zulhost> $<TARGET_FILE:passthrough>
                 ${CMAKE_BINARY_DIR}/faulty/faulty_program_bound.so
                 ${CMAKE_CURRENT_BINARY_DIR}/media_table)
set_tests_properties(media.media_table PROPERTIES TIMEOUT 300 LABELS gpu)
