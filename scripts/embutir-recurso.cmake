# Writes a C++ source holding a file's bytes as an array, for a built-in resource.
# cmake -DENTRADA=<file> -DSAIDA=<source.cpp> -DSIMBOLO=<name> -P embutir-recurso.cmake
# The source defines, in namespace fiscorra::recursos, `const unsigned char <name>[]` and
# `const std::size_t <name>Tamanho`.
file(READ "${ENTRADA}" _hex HEX)
string(LENGTH "${_hex}" _n)
math(EXPR _tamanho "${_n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" _bytes "${_bytes}")
file(WRITE "${SAIDA}.tmp"
"// Generated from ${ENTRADA}; do not edit.\n#include <cstddef>\nnamespace fiscorra::recursos {\nextern const unsigned char ${SIMBOLO}[];\nextern const std::size_t ${SIMBOLO}Tamanho;\nconst unsigned char ${SIMBOLO}[] = {\n${_bytes}0};\nconst std::size_t ${SIMBOLO}Tamanho = ${_tamanho};\n}  // namespace fiscorra::recursos\n")
file(RENAME "${SAIDA}.tmp" "${SAIDA}")
