// Decompression of documents that arrive gzip- or zlib-packed: any input inflates within the
// limit or raises one of the two documented exceptions; what the harness packs comes back
// byte for byte.
#include <zlib.h>

#include "core/FscUtil.h"
#include "fuzz/Apoio.h"

using namespace fiscorra;

namespace {
constexpr std::size_t kLimite = 1u << 20;

std::string Compactar(std::string_view bytes, bool gzip) {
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const unsigned modo = entrada.Escolha(3);
  const std::string_view bytes = entrada.Resto();
  if (modo == 0) {
    try {
      const std::string texto = core::DescompactarTexto(bytes, kLimite);
      FSC_EXIGIR(texto.size() <= kLimite);
    } catch (const core::ELimiteDescompactado&) {
    } catch (const core::Exception&) {
    }
    return 0;
  }
  const std::string pacote = Compactar(bytes, modo == 1);
  FSC_EXIGIR(core::DescompactarTexto(pacote, kLimite) == bytes);
  return 0;
}
