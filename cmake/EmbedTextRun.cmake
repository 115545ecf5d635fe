# Script half of EmbedText.cmake: writes one raw-string constant.
file(READ "${IN}" text)
string(FIND "${text}" ")glsl\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${IN} contains the raw-string delimiter )glsl\"")
endif()
file(WRITE "${OUT}.tmp" "// generated from ${IN}\nnamespace ${NS} {\nextern const char* const ${SYM};\nconst char* const ${SYM} = R\"glsl(${text})glsl\";\n}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
