#pragma once
// Text primitives shared by every subsystem. Text is UTF-8 in std::string; the 8-bit
// windows-1252 code page exists only at the edges (files or answers that declare it).
// Lengths and positions of field values count characters (code points), never bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace fiscorra::core {

// --- UTF-8 -----------------------------------------------------------------------------------

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool Utf8Valido(std::string_view s);

// Number of characters. Each byte of a malformed sequence counts as one character, so the
// result is never smaller than the number of well-formed characters.
std::size_t Utf8Tamanho(std::string_view s);

// Decodes the character starting at byte `pos` and advances `pos` past it. A malformed byte
// yields U+FFFD and advances by one byte.
char32_t Utf8Proximo(std::string_view s, std::size_t& pos);

// Appends the UTF-8 form of a code point (invalid code points become U+FFFD).
void Utf8Acrescentar(std::string& destino, char32_t cp);
std::string Utf8DeCodigo(char32_t cp);

// Byte offset of character `indice` (0-based); s.size() when past the end.
std::size_t Utf8Deslocamento(std::string_view s, std::size_t indice);

// `quantidade` characters starting at character `inicio` (0-based); clipped to the text.
std::string Utf8Trecho(std::string_view s, std::size_t inicio,
                       std::size_t quantidade = std::string_view::npos);

// --- UTF-16 ----------------------------------------------------------------------------------

// The UTF-16 byte order of a text, judged by its byte-order mark or, without one, by an XML
// text's first character ("<" beside a NUL byte): "UTF-16LE", "UTF-16BE", or empty when the
// text is not UTF-16.
std::string_view CodificacaoUtf16(std::string_view bytes);

// UTF-16 bytes in the given order to UTF-8, a leading byte-order mark dropped. An odd number of
// bytes or a surrogate without its pair raises Exception naming the encoding.
std::string Utf16ParaUtf8(std::string_view bytes, bool bigEndian);

// --- windows-1252 ----------------------------------------------------------------------------

// Each byte as its windows-1252 character. The five bytes that code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so
// every byte survives a round trip.
std::string Cp1252ParaUtf8(std::string_view s);

// UTF-8 to windows-1252; a character the code page cannot hold becomes `substituto`.
std::string Utf8ParaCp1252(std::string_view s, char substituto = '?');

// Text of unknown encoding (a file without a declaration): every well-formed UTF-8 sequence is
// kept and each byte that is part of none is read as windows-1252, so an 8-bit file becomes
// UTF-8 and a UTF-8 file with one stray byte keeps all its other characters.
std::string TextoParaUtf8(std::string_view s);

// --- ASCII case --------------------------------------------------------------------------------

constexpr char MaiusculaAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
constexpr char MinusculaAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
std::string MaiusculasAscii(std::string_view s);
std::string MinusculasAscii(std::string_view s);

// Case-insensitive (ASCII) equality and three-way comparison.
bool IgualSemCaixa(std::string_view a, std::string_view b);
int CompararSemCaixa(std::string_view a, std::string_view b);

// Byte position of the first case-insensitive (ASCII) occurrence of `agulha` at or after `de`;
// npos when none. No upper-cased copy of the text is made.
std::size_t BuscarSemCaixa(std::string_view texto, std::string_view agulha, std::size_t de = 0);

}  // namespace fiscorra::core
