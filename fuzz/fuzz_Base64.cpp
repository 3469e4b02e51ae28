// Base64 decoding of outside text (certificates, digests, compressed documents): any input is
// either refused with an empty result or decoded to bytes that encode back to the same
// characters once blanks are left out (the character before the padding may differ in the
// bits that padding drops: such input is accepted, as most decoders do).
#include "core/Base64.h"
#include "fuzz/Apoio.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string texto = fuzz::Texto(dados, tamanho);
  std::string bytes = "lixo";
  const bool ok = core::DecodificarBase64(texto, bytes);
  if (!ok) {
    FSC_EXIGIR(bytes.empty(), texto);
  } else {
    std::string semBrancos;
    for (const char c : texto)
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') semBrancos += c;
    std::string volta = core::CodificarBase64(bytes);
    FSC_EXIGIR(volta.size() == semBrancos.size(), texto);
    const std::size_t pad = semBrancos.find('=');
    if (pad != std::string::npos && pad > 0) volta[pad - 1] = semBrancos[pad - 1];
    FSC_EXIGIR(volta == semBrancos, texto);
  }
  // Whatever bytes the input is, encoding then decoding gives them back.
  std::string bytesDeVolta;
  FSC_EXIGIR(core::DecodificarBase64(core::CodificarBase64(texto), bytesDeVolta) &&
             bytesDeVolta == texto);
  return 0;
}
