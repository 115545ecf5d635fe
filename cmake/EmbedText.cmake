# Turns text files (GLSL sources) into C++ constants at build time, so the
# shaders stay readable .glsl files in the tree.
#   blazonet_embed_text(<out_var> <namespace> file...)
# For effect/shaders/bg.frag.glsl it defines `extern const char* const bg_frag;`
# in <namespace>, and appends the generated .cpp to <out_var>.
function(blazonet_embed_text out_var ns)
    set(generated)
    foreach(src IN LISTS ARGN)
        get_filename_component(abs "${src}" ABSOLUTE)
        get_filename_component(base "${src}" NAME)
        string(REGEX REPLACE "\\.glsl$" "" sym "${base}")
        string(MAKE_C_IDENTIFIER "${sym}" sym)
        set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${sym}.cpp")
        add_custom_command(
            OUTPUT "${out}"
            COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DSYM=${sym} -DNS=${ns}
                    -P "${PROJECT_SOURCE_DIR}/cmake/EmbedTextRun.cmake"
            DEPENDS "${abs}" "${PROJECT_SOURCE_DIR}/cmake/EmbedTextRun.cmake"
            COMMENT "Embedding ${base}" VERBATIM)
        list(APPEND generated "${out}")
    endforeach()
    set(${out_var} ${${out_var}} ${generated} PARENT_SCOPE)
endfunction()
