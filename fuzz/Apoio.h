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

// The local name of the tag that begins at p of `t` (after "<" and any "prefix:").
inline std::string_view NomeLocalDaTag(std::string_view t, std::size_t p) {
  const std::size_t f = t.find_first_of(" \t\r\n/>", p);
  std::string_view nome = t.substr(p + 1, f == std::string_view::npos ? 0 : f - p - 1);
  if (const std::size_t dois = nome.find(':'); dois != std::string_view::npos)
    nome.remove_prefix(dois + 1);
  return nome;
}

// `elemento` is a piece of `fonte` as written there, apart from namespace declarations added
// to its start tag just after its name (what an element taken out of its place carries of the
// namespaces it inherited there).
inline bool ElementoDaFonte(std::string_view elemento, std::string_view fonte) {
  std::size_t nome = 1;
  while (nome < elemento.size() &&
         std::string_view(" \t\r\n/>").find(elemento[nome]) == std::string_view::npos)
    ++nome;
  const std::string inicio(elemento.substr(0, nome));
  std::size_t resto = nome;
  for (;;) {
    if (fonte.find(inicio + std::string(elemento.substr(resto))) != std::string_view::npos)
      return true;
    // One more declaration taken as added: ` xmlns[:p]="..."` or with apostrophes.
    if (elemento.compare(resto, 6, " xmlns") != 0) return false;
    const std::size_t igual = elemento.find('=', resto);
    if (igual == std::string_view::npos || igual + 1 >= elemento.size()) return false;
    const char aspa = elemento[igual + 1];
    const std::size_t fecha =
        aspa == '"' || aspa == '\'' ? elemento.find(aspa, igual + 2) : std::string_view::npos;
    if (fecha == std::string_view::npos) return false;
    resto = fecha + 1;
  }
}

// `corpo` is an NFe element of `fonteNFe` followed by a protNFe element of `fonteProtocolo`,
// each as ElementoDaFonte says, and nothing else.
inline bool NFeEProtocoloDasFontes(std::string_view corpo, std::string_view fonteNFe,
                                   std::string_view fonteProtocolo) {
  if (!corpo.starts_with('<') || NomeLocalDaTag(corpo, 0) != "NFe") return false;
  for (std::size_t p = corpo.find('<', 1); p != std::string_view::npos; p = corpo.find('<', p + 1))
    if (NomeLocalDaTag(corpo, p) == "protNFe" && ElementoDaFonte(corpo.substr(0, p), fonteNFe) &&
        ElementoDaFonte(corpo.substr(p), fonteProtocolo))
      return true;
  return false;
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
