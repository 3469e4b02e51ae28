// Text of outside origin (files, answers) into the program's UTF-8 and out to windows-1252:
// every result is valid UTF-8, valid UTF-8 is kept as it is, and every byte survives the
// windows-1252 round trip.
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "fuzz/Apoio.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string texto = fuzz::Texto(dados, tamanho);
  const bool valido = core::Utf8Valido(texto);

  const std::string utf8 = core::TextoParaUtf8(texto);
  FSC_EXIGIR(core::Utf8Valido(utf8), texto);
  if (valido) FSC_EXIGIR(utf8 == texto, texto);

  const std::string deCp1252 = core::Cp1252ParaUtf8(texto);
  FSC_EXIGIR(core::Utf8Valido(deCp1252), texto);
  FSC_EXIGIR(core::Utf8ParaCp1252(deCp1252) == texto, texto);

  const std::string paraUtf8 = core::ParaUTF8(texto);
  FSC_EXIGIR(core::Utf8Valido(paraUtf8), texto);
  if (valido) FSC_EXIGIR(paraUtf8 == texto, texto);

  // Valid text taken to windows-1252 and back keeps every character that code page holds; the
  // others become the stand-in, one per character.
  if (valido) {
    const std::string cp = core::Utf8ParaCp1252(texto, '?');
    FSC_EXIGIR(cp.size() == core::Utf8Tamanho(texto), texto);
  }

  // A document's text as the program keeps it: always valid UTF-8.
  const std::string nativo = core::XmlParaTextoNativo(texto);
  FSC_EXIGIR(core::Utf8Valido(nativo), texto);
  return 0;
}
