// The canonical form a signature check digests, written straight from the tree, against
// libxml2's canonicaliser: for every element of any text libxml2 reads (as the check reads
// it), the direct form is either libxml2's, byte for byte, or left to libxml2 with nothing
// written. The same for the forms written while the text is read (the elements of the second
// level chosen, as an NF-e's infNFe is): each is libxml2's form of that element of the whole
// tree, or the reading gave the whole tree. And the forms made from the element index without
// a tree, for a text the index takes as plain XML: libxml2 reads it as well-formed, the
// canonical form of each element is libxml2's, and the text written of it is the one libxml2
// writes. A difference would make a valid signature read as invalid, or the reverse.
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "core/fcLeitor.h"
#include "fuzz/Apoio.h"
#include "platform/wincompat/xmldsig.h"

using namespace fiscorra;

namespace {

// The forms made from the element index of a text that is one element of plain XML.
void ConferirIndice(const std::string& texto, xmlDocPtr doc) {
  const core::TIndiceXml x(texto, true);
  if (x.Quantidade() == 0 || x[0].inicio != 0 || !x.Fechado(0) || x[0].fim != texto.size() ||
      !x.Simples(0, texto.size()))
    return;
  FSC_EXIGIR(doc != nullptr, texto);
  std::string escrito, libxml2 = platform::SerializarDocumento(doc, false);
  while (!libxml2.empty() && libxml2.back() == '\n') libxml2.pop_back();
  if (core::SerializarNoIndice(x, 0, {}, escrito)) FSC_EXIGIR(escrito == libxml2, texto);
  for (const std::string& uri : x.Namespaces())
    if (!platform::UriDeNamespaceCanonizavel(reinterpret_cast<const xmlChar*>(uri.c_str()))) return;
  // The index's elements are the tree's, in the same order.
  std::size_t i = 0;
  platform::PercorrerElementos(xmlDocGetRootElement(doc), [&](xmlNodePtr no, bool& parar) {
    FSC_EXIGIR(i < x.Quantidade() && x.NomeLocal(i) == reinterpret_cast<const char*>(no->name), texto);
    if (i >= 64) {
      parar = true;
      return false;
    }
    std::string doIndice, daArvore;
    FSC_EXIGIR(core::CanonizarNoIndice(x, i++, doIndice), texto);
    FSC_EXIGIR(platform::CanonizarSubarvore(doc, no, nullptr, daArvore), texto);
    FSC_EXIGIR(doIndice == daArvore, texto);
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string texto = fuzz::Texto(dados, tamanho);
  const platform::DocXml doc = platform::LerXmlSeguro(texto);
  ConferirIndice(texto, doc.get());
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
