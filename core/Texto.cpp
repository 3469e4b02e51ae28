/*
 * Decodes, validates and re-encodes UTF-8, and converts between UTF-8, windows-1252 and UTF-16,
 * with a few ASCII case helpers. DecodificarSequencia is the single decoder: Utf8Valido and
 * Utf8Proximo call it, and length, offset, slicing and TextoParaUtf8 all go through Utf8Proximo.
 * Utf8Acrescentar is the single encoder used by every conversion that produces UTF-8. No state is
 * shared beyond the constant tables.
 */
#include "core/Texto.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/FscDFeException.h"

namespace fiscorra::core {

namespace {

// Returned for each malformed byte while decoding, and written in place of any code point that
// UTF-8 cannot carry.
constexpr char32_t kSubstituto = 0xFFFD;

// 0x80..0x9F of windows-1252; undefined bytes keep their C1 value.
constexpr std::array<char32_t, 32> kCp1252Alto = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the well-formed sequence at s[pos], 0 when malformed; cp receives the value.
std::size_t DecodificarSequencia(std::string_view s, std::size_t pos, char32_t& cp) {
  // Precondition: pos < s.size(); every caller checks this before calling.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t n;
  char32_t minimo;
  // Lead bytes 0xC0 and 0xC1 can only start overlong two-byte forms, and 0xF5 and above would
  // exceed U+10FFFF, so both groups fall through to return 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1F;
    minimo = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0F;
    minimo = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07;
    minimo = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed, not as partial.
  if (pos + n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms: E0 80 80 decodes to 0, below the 0x800 minimum, so it returns 0.
  // Rejects surrogates and values past U+10FFFF as well.
  if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

bool Utf8Valido(std::string_view s) {
  std::size_t pos = 0;
  char32_t cp;
  while (pos < s.size()) {
    // Most of a text is ASCII: eight bytes at a time are seen to have no high bit.
    while (pos + 8 <= s.size()) {
      std::uint64_t oito;
      std::memcpy(&oito, s.data() + pos, 8);
      // Any high bit in the eight bytes stops the fast path; memcpy reads them without needing
      // aligned memory.
      if (oito & 0x8080808080808080ull) break;
      pos += 8;
    }
    if (pos >= s.size()) break;
    // Reached for the tail of fewer than eight bytes, or inside a block that held a high byte
    // somewhere after pos.
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const auto n = DecodificarSequencia(s, pos, cp);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

char32_t Utf8Proximo(std::string_view s, std::size_t& pos) {
  char32_t cp;
  const auto n = DecodificarSequencia(s, pos, cp);
  // Advancing only one byte lets the next byte be examined again as a possible lead byte.
  if (n == 0) {
    ++pos;
    return kSubstituto;
  }
  pos += n;
  return cp;
}

std::size_t Utf8Tamanho(std::string_view s) {
  std::size_t pos = 0, n = 0;
  while (pos < s.size()) {
    // Each malformed byte is counted as its own character.
    Utf8Proximo(s, pos);
    ++n;
  }
  return n;
}

void Utf8Acrescentar(std::string& d, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kSubstituto;
  if (cp < 0x80) {
    d += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Example U+00E9: 0xE9>>6 is 3, giving 0xC3; 0xE9&0x3F is 0x29, giving 0xA9; the output is C3
    // A9.
    d += static_cast<char>(0xC0 | (cp >> 6));
    d += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    d += static_cast<char>(0xE0 | (cp >> 12));
    d += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    d += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    d += static_cast<char>(0xF0 | (cp >> 18));
    d += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    d += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    d += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf8DeCodigo(char32_t cp) {
  std::string s;
  Utf8Acrescentar(s, cp);
  return s;
}

std::size_t Utf8Deslocamento(std::string_view s, std::size_t indice) {
  std::size_t pos = 0;
  // Stops at the end of the text, so an index past the end yields s.size().
  while (indice > 0 && pos < s.size()) {
    Utf8Proximo(s, pos);
    --indice;
  }
  return pos;
}

std::string Utf8Trecho(std::string_view s, std::size_t inicio, std::size_t quantidade) {
  const std::size_t de = Utf8Deslocamento(s, inicio);
  if (quantidade == std::string_view::npos) return std::string(s.substr(de));
  // The count starts inside the substring at de, so de is added back to make it an offset into s.
  const std::size_t ate = de + Utf8Deslocamento(s.substr(de), quantidade);
  return std::string(s.substr(de, ate - de));
}

std::string Cp1252ParaUtf8(std::string_view s) {
  std::string r;
  r.reserve(s.size() + s.size() / 8);
  for (const char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      r += ch;
    } else if (b < 0xA0) {
      Utf8Acrescentar(r, kCp1252Alto[b - 0x80]);
    } else {
      // Bytes 0xA0..0xFF have the same value as their code point.
      Utf8Acrescentar(r, b);
    }
  }
  return r;
}

std::string Utf8ParaCp1252(std::string_view s, char substituto) {
  std::string r;
  r.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char32_t cp = Utf8Proximo(s, pos);
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      r += static_cast<char>(cp);
      continue;
    }
    char saida = substituto;
    // Linear search over the 32 entries; the C1 values stored in the table map back to their own
    // byte.
    for (std::size_t i = 0; i < kCp1252Alto.size(); ++i) {
      if (kCp1252Alto[i] == cp) {
        saida = static_cast<char>(0x80 + i);
        break;
      }
    }
    r += saida;
  }
  return r;
}

std::string TextoParaUtf8(std::string_view s) {
  // Valid input is copied whole; the byte-by-byte repair below runs only when something is
  // malformed.
  if (Utf8Valido(s)) return std::string(s);
  // Every well-formed UTF-8 sequence stays as it is; only the bytes that belong to none are
  // read as windows-1252. One stray byte must not double-encode every accent of the text.
  std::string r;
  r.reserve(s.size() + s.size() / 8);
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      r += s[pos++];
      continue;
    }
    const std::size_t antes = pos;
    Utf8Proximo(s, pos);
    // Any byte here is 0x80 or above, so a well-formed sequence is at least two bytes long. An
    // advance of exactly one therefore means a malformed byte.
    if (pos == antes + 1)  // a byte that begins no well-formed sequence
      r += Cp1252ParaUtf8(s.substr(antes, 1));
    else
      r.append(s, antes, pos - antes);
  }
  return r;
}

std::string MaiusculasAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = MaiusculaAscii(c);
  return r;
}

std::string MinusculasAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = MinusculaAscii(c);
  return r;
}

bool IgualSemCaixa(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (MaiusculaAscii(a[i]) != MaiusculaAscii(b[i])) return false;
  return true;
}

int CompararSemCaixa(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(MaiusculaAscii(a[i]));
    const auto y = static_cast<unsigned char>(MaiusculaAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal prefixes, the shorter text sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::size_t BuscarSemCaixa(std::string_view texto, std::string_view agulha, std::size_t de) {
  // An empty needle is found at de itself, as long as de is within the text.
  if (agulha.empty()) return de <= texto.size() ? de : std::string_view::npos;
  if (agulha.size() > texto.size()) return std::string_view::npos;
  const char p0 = MaiusculaAscii(agulha[0]);
  // Raw bytes are compared against both cases of the first needle character, so most positions are
  // skipped without a case conversion.
  const char p0min = MinusculaAscii(agulha[0]);
  const std::size_t ultimo = texto.size() - agulha.size();
  // When de is past ultimo, the loop never runs and npos is returned.
  for (std::size_t i = de; i <= ultimo; ++i) {
    if (texto[i] != p0 && texto[i] != p0min) continue;
    std::size_t k = 1;
    while (k < agulha.size() && MaiusculaAscii(texto[i + k]) == MaiusculaAscii(agulha[k])) ++k;
    if (k == agulha.size()) return i;
  }
  return std::string_view::npos;
}

std::string_view CodificacaoUtf16(std::string_view b) {
  if (b.size() < 2) return {};
  if (b[0] == '\xFF' && b[1] == '\xFE') return "UTF-16LE";
  if (b[0] == '\xFE' && b[1] == '\xFF') return "UTF-16BE";
  // Without a byte-order mark, an XML text's leading '<' next to a NUL byte shows the byte order.
  if (b[0] == '<' && b[1] == '\0') return "UTF-16LE";
  if (b[0] == '\0' && b[1] == '<') return "UTF-16BE";
  return {};
}

std::string Utf16ParaUtf8(std::string_view b, bool bigEndian) {
  const char* nome = bigEndian ? "UTF-16BE" : "UTF-16LE";
  if (b.size() % 2 != 0)
    throw Exception(std::string("Texto em ") + nome + " com um número ímpar de bytes");
  auto unidade = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(b[i]), z = static_cast<unsigned char>(b[i + 1]);
    return bigEndian ? (char32_t(a) << 8 | z) : (char32_t(z) << 8 | a);
  };
  std::string r;
  r.reserve(b.size() / 2 + b.size() / 8);
  std::size_t i = 0;
  // A leading 0xFEFF unit, in either byte order, is the byte-order mark and is skipped.
  if (b.size() >= 2 && unidade(0) == 0xFEFF) i = 2;
  for (; i < b.size(); i += 2) {
    char32_t u = unidade(i);
    // The check i + 3 < b.size() ensures a whole second unit exists. Example: D83D DE00 gives
    // 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < b.size()) {
      const char32_t baixa = unidade(i + 2);
      if (baixa >= 0xDC00 && baixa <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (baixa - 0xDC00);
        i += 2;
      }
    }
    // A high surrogate with no low one, or a lone low surrogate, raises an exception; i is the
    // byte offset.
    if (u >= 0xD800 && u <= 0xDFFF)
      throw Exception(std::string("Texto em ") + nome + " com um caractere incompleto na posição " +
                      std::to_string(i));
    Utf8Acrescentar(r, u);
  }
  return r;
}

}  // namespace fiscorra::core
