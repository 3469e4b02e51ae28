// The canonical form a signature check digests, written straight from the tree, against
// libxml2's canonicaliser: for every element of any text libxml2 reads (as the check reads
// it), the direct form is either libxml2's, byte for byte, or left to libxml2 with nothing
// written. A difference would make a valid signature read as invalid, or the reverse.
#include <libxml/tree.h>

#include <string>

#include "fuzz/Apoio.h"
#include "platform/wincompat/xmldsig.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string texto = fuzz::Texto(dados, tamanho);
  const platform::DocXml doc = platform::LerXmlSeguro(texto);
  if (!doc) return 0;
  // libxml2's canonicaliser walks the whole document for each element: a few elements of a
  // large text are enough.
  int elementos = 0;
  platform::PercorrerElementos(xmlDocGetRootElement(doc.get()), [&](xmlNodePtr no, bool& parar) {
    if (++elementos > 64) {
      parar = true;
      return false;
    }
    std::string direto = "x";
    if (!platform::CanonizarElemento(no, direto)) {
      FSC_EXIGIR(direto == "x", texto);
      return true;
    }
    std::string libxml2;
    FSC_EXIGIR(platform::CanonizarSubarvore(doc.get(), no, nullptr, libxml2), texto);
    FSC_EXIGIR(direto == "x" + libxml2, texto);
    return true;
  });
  return 0;
}
