# zul_embed_glsl(<target> <header> <files...>)
# Turns GLSL files into one generated header of string constants, one per file, so that each
# shader stays a file of its own and is still compiled into the library. A file "mask.frag"
# becomes `zul::glsl::mask_frag`, its bytes unchanged.
set(ZUL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedGlslRun.cmake)

function(zul_embed_glsl target header)
  set(files ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/generated/${header})
  set(abs_files)
  foreach(f ${files})
    get_filename_component(a ${f} ABSOLUTE)
    list(APPEND abs_files ${a})
  endforeach()
  string(REPLACE ";" "|" joined "${abs_files}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DFILES=${joined} -P ${ZUL_EMBED_SCRIPT}
    DEPENDS ${abs_files} ${ZUL_EMBED_SCRIPT}
    COMMENT "Embedding GLSL into ${header}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()
