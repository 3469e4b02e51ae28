// Checking the signature of the documents an invoice holds: every text that becomes an
// invoice's (loaded, assigned, signed) has its signature checked, and the status of the
// invoice takes the digest that check computed, never the one the file writes.
#include <libxml/tree.h>

#include "document/fcProcNFe.h"
#include "platform/wincompat/xmldsig.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {

namespace {

std::string_view Nome(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// An element of the NF-e: its local name, in the NF-e namespace or in none (as the element
// index finds documents).
bool ElementoDaNFe(xmlNodePtr no, std::string_view nome) {
  return no && no->type == XML_ELEMENT_NODE && Nome(no->name) == nome &&
         (!no->ns || Nome(no->ns->href).empty() ||
          Nome(no->ns->href) == document::kUriNamespaceNFe);
}

xmlNodePtr FilhoDaNFe(xmlNodePtr pai, std::string_view nome) {
  for (xmlNodePtr c = pai->children; c; c = c->next)
    if (ElementoDaNFe(c, nome)) return c;
  return nullptr;
}

// The NFe elements that are documents, in document order, as document::DocumentosNFe finds
// them on the element index: with an infNFe, and not inside another document.
std::vector<xmlNodePtr> DocumentosDaArvore(xmlDocPtr doc) {
  std::vector<xmlNodePtr> r;
  platform::PercorrerElementos(xmlDocGetRootElement(doc), [&](xmlNodePtr no, bool&) {
    if (!(ElementoDaNFe(no, "NFe") && FilhoDaNFe(no, "infNFe"))) return true;
    r.push_back(no);
    return false;
  });
  return r;
}

document::TAssinaturaNFe Verificar(platform::VerificadorDeAssinaturas& verificador,
                                   xmlNodePtr nfe) {
  // The document's own signature: the Signature child of its NFe, over the infNFe it shows.
  const platform::ResultadoVerificacao v = verificador.Verificar(
      FilhoDaNFe(nfe, "infNFe"), platform::FilhoChamado(nfe, "Signature", platform::kNamespaceDSig));
  return {v.valida, v.digest, v.motivo};
}

}  // namespace

std::vector<document::TAssinaturaNFe> VerificarAssinaturasNFe(
    _xmlDoc* doc, const platform::FormasCanonicas* formas) {
  std::vector<document::TAssinaturaNFe> r;
  if (!doc) return r;
  platform::VerificadorDeAssinaturas verificador(doc, formas);
  for (xmlNodePtr nfe : DocumentosDaArvore(doc)) r.push_back(Verificar(verificador, nfe));
  return r;
}

bool VerificarAssinaturasDoTexto(std::string_view texto,
                                 std::vector<document::TAssinaturaNFe>& assinaturas,
                                 platform::ErroDeLeituraXml* erro) {
  // The infNFe of each NFe is what a document's signature covers and the bulk of its text: its
  // canonical form is written as it is read, and only the rest becomes a tree.
  static const std::function<bool(xmlNodePtr)> kInfNFeDeUmaNFe = [](xmlNodePtr no) {
    return ElementoDaNFe(no, "infNFe") && ElementoDaNFe(no->parent, "NFe");
  };
  platform::FormasCanonicas formas;
  const platform::DocXml doc = platform::LerXmlCanonizando(texto, erro, kInfNFeDeUmaNFe, formas);
  assinaturas.clear();
  if (!doc) return false;
  assinaturas = VerificarAssinaturasNFe(doc.get(), &formas);
  return true;
}

document::TAssinaturaNFe VerificarAssinaturaNFe(std::string_view xml) {
  platform::ErroDeLeituraXml erro;
  std::vector<document::TAssinaturaNFe> r;
  if (!VerificarAssinaturasDoTexto(xml, r, &erro))
    return {false, {}, "assinatura não verificada: o texto não é XML bem formado (linha " +
                           std::to_string(erro.linha) + ": " + erro.mensagem + ")"};
  if (r.empty()) return {false, {}, "documento sem assinatura"};
  return r.front();
}

}  // namespace fiscorra::webservices
