# One static library per layer of the plug-in. Each layer sees only its own headers and
# those of the layers it links: its headers are linked into build/layers/<target>/, and
# that directory (not the source root) is its include path, so including a header of a
# layer above fails to compile.
#   blazonet_layer(<target> HEADERS <glob>... [SOURCES <glob>...] [EXCLUDE <file>...]
#                  [LINKS <target>...] [GENERATED <file>...])
# Globs and EXCLUDE are relative to the source root; GENERATED are extra sources.
function(blazonet_layer target)
    cmake_parse_arguments(arg "" "" "HEADERS;SOURCES;EXCLUDE;LINKS;GENERATED" ${ARGN})
    set(root ${PROJECT_BINARY_DIR}/layers/${target})
    file(REMOVE_RECURSE ${root})
    list(TRANSFORM arg_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/)
    list(TRANSFORM arg_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
    list(TRANSFORM arg_EXCLUDE PREPEND ${PROJECT_SOURCE_DIR}/)
    file(GLOB headers CONFIGURE_DEPENDS ${arg_HEADERS})
    set(sources)
    if(arg_SOURCES)
        file(GLOB sources CONFIGURE_DEPENDS ${arg_SOURCES})
    endif()
    if(arg_EXCLUDE)
        list(REMOVE_ITEM headers ${arg_EXCLUDE})
        list(REMOVE_ITEM sources ${arg_EXCLUDE})
    endif()
    foreach(header IN LISTS headers)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
        get_filename_component(dir ${root}/${relative} DIRECTORY)
        file(MAKE_DIRECTORY ${dir})
        file(CREATE_LINK ${header} ${root}/${relative} SYMBOLIC)
    endforeach()
    add_library(${target} STATIC ${sources} ${arg_GENERATED})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${arg_LINKS} PRIVATE blazonet_warnings)
endfunction()
