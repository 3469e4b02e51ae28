#pragma once
// What the fuzz targets share: the input as text, a way to split it into a few choices and a
// text, and a check that stops the run with the offending values when a promise is broken
// (libFuzzer then keeps the input as the reproducer).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <zlib.h>

namespace fiscorra::fuzz {

inline std::string Texto(const std::uint8_t* dados, std::size_t tamanho) {
  return std::string(reinterpret_cast<const char*>(dados), tamanho);
}

// Takes leading bytes as small choices; what is left is the text to read.
class Entrada {
 public:
  Entrada(const std::uint8_t* dados, std::size_t tamanho)
      : resto_(reinterpret_cast<const char*>(dados), tamanho) {}
  // A value from 0 to n - 1 taken from the next byte (0 when the input is used up).
  unsigned Escolha(unsigned n) {
    if (resto_.empty() || n == 0) return 0;
    const auto b = static_cast<unsigned char>(resto_.front());
    resto_.remove_prefix(1);
    return b % n;
  }
  std::string_view Resto() const { return resto_; }

 private:
  std::string_view resto_;
};

// The bytes packed as a gzip or a zlib stream, as SEFAZ packs documents.
inline std::string Compactar(std::string_view bytes, bool gzip) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
  std::string saida(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  deflate(&z, Z_FINISH);
  saida.resize(z.total_out);
  deflateEnd(&z);
  return saida;
}

[[noreturn]] inline void Falhar(const char* promessa, std::string_view detalhe = {}) {
  std::fprintf(stderr, "broken promise: %s\n", promessa);
  if (!detalhe.empty())
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detalhe.size() > 2000 ? 2000 : detalhe.size()),
                 detalhe.data());
  std::abort();
}

}  // namespace fiscorra::fuzz

// Stops the run when `cond` does not hold, naming the promise.
#define FSC_EXIGIR(cond, ...)                                         \
  do {                                                                 \
    if (!(cond)) ::fiscorra::fuzz::Falhar(#cond __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)
