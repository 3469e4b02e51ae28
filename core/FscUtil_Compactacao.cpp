// Decompression of gzip and zlib streams. The input comes from outside, so truncation is an
// error and the output is bounded.

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"

namespace fiscorra::core {

namespace {

[[noreturn]] void ErroDescompactar(const std::string& motivo) {
  throw Exception("Erro ao descompactar: " + motivo);
}

class Inflador {
public:
  explicit Inflador(bool gzip) {
    if (inflateInit2(&zs_, gzip ? MAX_WBITS + 16 : MAX_WBITS) != Z_OK)
      ErroDescompactar("falha ao iniciar o descompactador");
  }
  ~Inflador() { inflateEnd(&zs_); }
  Inflador(const Inflador&) = delete;
  Inflador& operator=(const Inflador&) = delete;
  z_stream* operator->() { return &zs_; }
  z_stream* get() { return &zs_; }

private:
  z_stream zs_{};
};

// "64 MiB" for whole mebibytes, else the bytes.
std::string TextoDoLimite(std::size_t limite) {
  constexpr std::size_t kMiB = 1024u * 1024u;
  if (limite >= kMiB && limite % kMiB == 0) return std::to_string(limite / kMiB) + " MiB";
  return std::to_string(limite) + " bytes";
}

bool CabecalhoGzip(std::string_view d) {
  if (d.size() < 4) return false;
  const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(d[0])) |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(d[1])) << 8 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(d[2])) << 16 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(d[3])) << 24;
  return (v & 0x00088B1Fu) == 0x00088B1Fu;
}

}  // namespace

std::string DescompactarTexto(std::string_view dados) {
  return DescompactarTexto(dados, kLimiteDescompactado);
}

std::string DescompactarTexto(std::string_view dados, std::size_t limite) {
  if (dados.size() < 4) ErroDescompactar("dados incompletos (menos de 4 bytes)");
  const bool gzip = CabecalhoGzip(dados);
  Inflador zs(gzip);
  std::string saida;
  char bloco[65535];
  std::size_t consumido = 0;
  for (;;) {
    // zlib counts in 32-bit units; feed very large inputs in slices.
    const std::size_t fatia = std::min<std::size_t>(dados.size() - consumido, UINT_MAX);
    zs->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data() + consumido));
    zs->avail_in = static_cast<uInt>(fatia);
    zs->next_out = reinterpret_cast<Bytef*>(bloco);
    zs->avail_out = sizeof bloco;
    const int ret = inflate(zs.get(), Z_NO_FLUSH);
    consumido += fatia - zs->avail_in;
    const std::size_t produzido = sizeof bloco - zs->avail_out;
    if (saida.size() + produzido > limite)
      throw ELimiteDescompactado("Erro ao descompactar: o resultado excede o limite de " +
                                 TextoDoLimite(limite));
    saida.append(bloco, produzido);
    if (ret == Z_STREAM_END) {
      // A gzip file may hold several members one after the other.
      if (gzip && CabecalhoGzip(dados.substr(consumido))) {
        inflateReset(zs.get());
        continue;
      }
      return saida;
    }
    if (ret == Z_NEED_DICT) ErroDescompactar("dicionário necessário");
    // With room for output, no progress means the stream stops before its end.
    if (ret == Z_BUF_ERROR) ErroDescompactar("dados truncados");
    if (ret != Z_OK)
      ErroDescompactar(zs->msg ? zs->msg : "dados inválidos");
  }
}

}  // namespace fiscorra::core
