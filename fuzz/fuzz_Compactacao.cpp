// Decompression of documents that arrive gzip- or zlib-packed: any input inflates within the
// limit or raises one of the two documented exceptions; what the harness packs comes back
// byte for byte.
#include "core/FscUtil.h"
#include "fuzz/Apoio.h"

using namespace fiscorra;

namespace {
constexpr std::size_t kLimite = 1u << 20;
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
  const std::string pacote = fuzz::Compactar(bytes, modo == 1);
  FSC_EXIGIR(core::DescompactarTexto(pacote, kLimite) == bytes);
  return 0;
}
