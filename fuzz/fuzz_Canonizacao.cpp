// The canonical form a signature check digests, written straight from the tree, against
// libxml2's canonicaliser: for every element of any text libxml2 reads (as the check reads
// it), the direct form is either libxml2's, byte for byte, or left to libxml2 with nothing
// written. The same for the forms written while the text is read (the elements of the second
// level chosen, as an NF-e's infNFe is): each is libxml2's form of that element of the whole
// tree, or the reading gave the whole tree. A difference would make a valid signature read as
// invalid, or the reverse.
#include <libxml/tree.h>

#include <string>
#include <vector>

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

  const auto segundoNivel = [](xmlNodePtr no) {
    return no->parent && no->parent->type == XML_ELEMENT_NODE &&
           (!no->parent->parent || no->parent->parent->type != XML_ELEMENT_NODE);
  };
  std::vector<xmlNodePtr> alvos;
  for (xmlNodePtr c = xmlDocGetRootElement(doc.get())->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) alvos.push_back(c);
  platform::FormasCanonicas formas;
  const platform::DocXml lido = platform::LerXmlCanonizando(texto, nullptr, segundoNivel, formas);
  FSC_EXIGIR(lido != nullptr, texto);
  if (formas.formas.empty()) {
    FSC_EXIGIR(platform::SerializarDocumento(lido.get(), false) ==
                   platform::SerializarDocumento(doc.get(), false),
               texto);
    return 0;
  }
  FSC_EXIGIR(formas.formas.size() == alvos.size(), texto);
  for (std::size_t i = 0; i < alvos.size() && i < 16; ++i) {
    std::string libxml2;
    FSC_EXIGIR(platform::CanonizarSubarvore(doc.get(), alvos[i], nullptr, libxml2), texto);
    FSC_EXIGIR(formas.formas[i].second == libxml2, texto);
  }
  return 0;
}
