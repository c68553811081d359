# zulhost render with each host fixture (tests/host_fixtures), strictly, on llvmpipe and on
# zink (zink.cmake sets the environment; this file is read after it), and the mistakes a user
# makes with them answered by a clear error. Labels "gpu" (and "zink").
if(NOT TARGET fixture_mixer)
  return()
endif()
set(zul_fixture_dir ${CMAKE_BINARY_DIR}/fixtures)
set(zul_fixture_out ${CMAKE_CURRENT_BINARY_DIR}/fixture_renders)
foreach(f ${ZUL_HOST_FIXTURES})
  set(args render ${zul_fixture_dir}/fixture_${f}.so --strict --frames 4 --size 64x36
      --no-progress --thumbnail-frames 1 --output ${zul_fixture_out}/${f}/frame_%02d.png)
  if(f STREQUAL "events")
    list(APPEND args --param-at 0.05:Flash=1 --param-at 0..0.1:Presses=0..3 --verbose)
  elseif(f STREQUAL "file")
    list(APPEND args --param Picture=a.jpg --param "Caption=some words" --param Tint_Red=1)
  endif()
  add_test(NAME zulhost.fixture_${f} COMMAND zulhost ${args})
  set_tests_properties(zulhost.fixture_${f} PROPERTIES LABELS gpu)
  add_test(NAME zink.zulhost_fixture_${f} COMMAND zulhost ${args})
  set_tests_properties(zink.zulhost_fixture_${f} PROPERTIES LABELS "gpu;zink"
                       ENVIRONMENT "${zul_zink_env}")
endforeach()

# Bad input: the reason, and no crash (a crash prints none of these).
function(zul_bad_input name fixture expect)
  add_test(NAME zulhost.bad_${name}
           COMMAND zulhost render ${zul_fixture_dir}/fixture_${fixture}.so --frames 1
                   --size 32x18 --no-progress ${ARGN})
  set_tests_properties(zulhost.bad_${name} PROPERTIES LABELS gpu
                       PASS_REGULAR_EXPRESSION "${expect}")
endfunction()
zul_bad_input(missing_second_input mixer
              "--input2: .*nowhere.png: cannot read: No such file or directory"
              --input2 ${zul_fixture_out}/nowhere.png)
zul_bad_input(file_wrong_extension file
              "Picture: \"clip.mov\" is not a file it takes \\(.png, .jpg\\)"
              --param Picture=clip.mov)
zul_bad_input(buffer_set_by_value fft "a buffer parameter is filled by the host"
              --param Spectrum=1)
zul_bad_input(automation_line file "moves.txt:2: \"Caption\" is not Name=value"
              --automation ${CMAKE_CURRENT_LIST_DIR}/host_fixtures/moves.txt)

# A PNG sequence into a folder that cannot be made: the system's reason.
zul_bad_input(output_folder file "cannot make the folder .*fixture_file.so/frames: Not a directory"
              --output ${zul_fixture_dir}/fixture_file.so/frames/f_%02d.png)

# bench prints only what applies: no blob read-back or empty textures line for a plug-in that
# reports none, and a warning when the baseline is not a one-input effect.
add_test(NAME zulhost.bench_fixture_against_a_source
         COMMAND zulhost bench ${zul_fixture_dir}/fixture_thumbnail.so
                 --baseline ${zul_fixture_dir}/fixture_source.so --size 32x18 --frames 2
                 --warmup 0)
set_tests_properties(zulhost.bench_fixture_against_a_source PROPERTIES LABELS gpu
                     PASS_REGULAR_EXPRESSION "warning: the baseline Zul Fixture Src is a source"
                     FAIL_REGULAR_EXPRESSION "blob readback|textures: *\n")

# One picture in, one picture out: one frame (no pattern needed), into a folder made for it.
add_test(NAME zulhost.one_picture_in_one_out
         COMMAND zulhost render ${zul_fixture_dir}/fixture_thumbnail.so --strict --no-progress
                 --input ${CMAKE_SOURCE_DIR}/tests/gpu/pinned/demo_11.png
                 --output ${zul_fixture_out}/one/picture.png)
set_tests_properties(zulhost.one_picture_in_one_out PROPERTIES LABELS gpu
                     PASS_REGULAR_EXPRESSION "rendered 1 frames")
