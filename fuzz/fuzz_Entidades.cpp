// Decoding the references of field texts: the result never grows past the input, a raised
// error is the documented EConvertError, and any text escaped the way XML escapes it decodes
// back to itself.
#include "core/FscDFeException.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "core/fcLeitor.h"
#include "fuzz/Apoio.h"

using namespace fiscorra;

namespace {
std::string Escapar(std::string_view s) {
  std::string r;
  for (const char c : s) switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&apos;"; break;
      default: r += c;
    }
  return r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string texto = fuzz::Texto(dados, tamanho);
  try {
    std::string decodificado;
    core::AcrescentarSemEntidadesXml(decodificado, texto);
    FSC_EXIGIR(decodificado.size() <= texto.size(), texto);
  } catch (const core::EConvertError&) {
  }

  std::string semEntidades;
  core::AcrescentarSemEntidadesXml(semEntidades, Escapar(texto));
  FSC_EXIGIR(semEntidades == texto, texto);

  // An element's content: comments and CDATA handled, never a crash nor growth.
  try {
    const std::string conteudo = core::TextoDoConteudoXml(texto);
    FSC_EXIGIR(conteudo.size() <= texto.size(), texto);
  } catch (const core::EConvertError&) {
  }
  return 0;
}
