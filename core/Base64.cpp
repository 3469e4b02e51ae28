/*
 * Encodes bytes as padded Base64 text and decodes it back. The encoder packs each three bytes into
 * a 24-bit value and writes four 6-bit characters. The decoder shifts in six bits per character
 * and releases a byte whenever eight are held, counting characters and padding to reject malformed
 * input.
 */
#include "core/Base64.h"

namespace fiscorra::core {

namespace {
constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValorDoCaractere(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string CodificarBase64(std::string_view bytes) {
  std::string r;
  // Every started group of three bytes becomes four characters, so 4 bytes reserve (4+2)/3*4 = 8.
  r.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    r += kAlfabeto[(v >> 18) & 63];
    r += kAlfabeto[(v >> 12) & 63];
    r += kAlfabeto[(v >> 6) & 63];
    r += kAlfabeto[v & 63];
  }
  const std::size_t resto = bytes.size() - i;
  // One leftover byte gives two characters and "==", two leftover bytes give three characters and
  // "=".
  if (resto > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (resto == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    r += kAlfabeto[(v >> 18) & 63];
    r += kAlfabeto[(v >> 12) & 63];
    r += resto == 2 ? kAlfabeto[(v >> 6) & 63] : '=';
    r += '=';
  }
  return r;
}

bool DecodificarBase64(std::string_view texto, std::string& bytes) {
  bytes.clear();
  bytes.reserve(texto.size() / 4 * 3);
  unsigned acumulado = 0;
  int bits = 0, grupo = 0, preenchimento = 0;
  for (const char c : texto) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++preenchimento;
      ++grupo;
      // Once counted, "=" may only be a group's third or fourth character, and at most two may
      // appear.
      if (preenchimento > 2 || (grupo % 4 != 3 && grupo % 4 != 0)) {
        bytes.clear();
        return false;
      }
      continue;
    }
    const int v = ValorDoCaractere(c);
    if (v < 0 || preenchimento > 0) {
      bytes.clear();
      return false;
    }
    acumulado = (acumulado << 6) | static_cast<unsigned>(v);
    bits += 6;
    ++grupo;
    // Only the eight bits above the pending ones are read, so bits shifted out of the top of
    // acumulado do no harm.
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acumulado >> bits) & 0xFF);
    }
  }
  // Padding counts toward the groups, so two data characters without "==" fail.
  if (grupo % 4 != 0) {
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace fiscorra::core
