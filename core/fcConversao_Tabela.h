#pragma once
// Private to the converter units: shorthand for writing code tables and converter pairs.

#include <array>

#include "core/fcConversao.h"

// A code table of enumeration E: {value, code} pairs in the order the format fixes; where a
// value or a code occurs twice, the lookup rules of fcConversao.h decide which entry counts.
#define FSC_TABELA(E, ...)                             \
  [] {                                                 \
    using enum E;                                      \
    return std::to_array<ParCodigo<E>>({__VA_ARGS__}); \
  }()

// The converter pair <Stem>ParaStr / StrPara<Stem> of E over its writing and reading tables.
#define FSC_CONVERSORES(Stem, E, paraStr, paraEnum)                                 \
  std::string Stem##ParaStr(E v) { return BuscarCodigoDoEnumerado<E>(v, paraStr); } \
  E StrPara##Stem(bool& ok, std::string_view s) {                                   \
    return BuscarEnumeradoPorCodigo<E>(ok, s, paraEnum);                            \
  }
