/*
 * Backs the DOM document, schema cache and XML-DSig objects with libxml2 and OpenSSL. loadXML
 * parses through LerXmlSeguro and records whether the text began with an XML declaration, which
 * xml() writes back. setProperty fills the prefix list that each selectSingleNode registers on a
 * fresh XPath context, and validate picks the cached schema by the root element's namespace URI.
 * setSignature must point the signature object at a Signature element before sign or verify. Both
 * read their algorithms from SignedInfo; sign fills DigestValue and SignatureValue, and verify
 * recomputes and compares them.
 */
#include "platform/wincompat/xmldom.h"

#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace fiscorra::platform {

namespace {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

std::string Texto(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

std::string SemQuebraFinal(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Keeps the first error a libxml2 context reports, without printing anything.
void GuardarPrimeiroErro(void* dados, xmlErrorPtr erro) {
  auto* destino = static_cast<XmlParseError*>(dados);
  // Only the first error of level error or fatal is kept; warnings and any later errors are
  // ignored. A code of 0 is stored as -1 so that errorCode still reads as a failure.
  if (!erro || destino->errorCode != 0 || erro->level < XML_ERR_ERROR) return;
  destino->errorCode = erro->code ? erro->code : -1;
  destino->reason = SemQuebraFinal(erro->message ? erro->message : "");
  destino->line = erro->line;
  destino->linepos = erro->int2;
}

bool EspacoEmBranco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// xmlns:a="u" xmlns:b='v' ... into (prefix, uri) pairs; anything else raises.
std::vector<std::pair<std::string, std::string>> LerDeclaracoes(std::string_view v) {
  std::vector<std::pair<std::string, std::string>> r;
  std::size_t i = 0;
  while (true) {
    while (i < v.size() && EspacoEmBranco(v[i])) ++i;
    if (i >= v.size()) break;
    // Each declaration must begin exactly with 'xmlns:', so a default 'xmlns=' or any other text
    // throws. An empty or all-blank value yields no pairs.
    if (v.substr(i, 6) != "xmlns:") throw std::runtime_error("SelectionNamespaces inválido");
    i += 6;
    std::size_t igual = v.find('=', i);
    if (igual == std::string_view::npos || igual + 1 >= v.size() ||
        (v[igual + 1] != '"' && v[igual + 1] != '\''))
      throw std::runtime_error("SelectionNamespaces inválido");
    // The closing quote must match the opening one, so xmlns:a="u'v" gives the URI u'v.
    std::size_t fim = v.find(v[igual + 1], igual + 2);
    if (fim == std::string_view::npos) throw std::runtime_error("SelectionNamespaces inválido");
    r.emplace_back(std::string(v.substr(i, igual - i)),
                   std::string(v.substr(igual + 2, fim - igual - 2)));
    i = fim + 1;
  }
  return r;
}

}  // namespace

struct XMLSchemaCache50::Entrada {
  std::string ns;
  xmlSchemaPtr schema = nullptr;
  ~Entrada() { xmlSchemaFree(schema); }
};

XMLSchemaCache50::XMLSchemaCache50() = default;
XMLSchemaCache50::~XMLSchemaCache50() = default;

void XMLSchemaCache50::add(std::string_view namespaceURI, const std::string& arquivoSchema) {
  IniciarLibXml2();
  // Silences libxml2's global error output while the schema compiles; errors still reach erro
  // through the context's own handler.
  SilencioLibXml2 silencio;
  xmlSchemaParserCtxtPtr p = xmlSchemaNewParserCtxt(arquivoSchema.c_str());
  if (!p) throw std::runtime_error("Não foi possível abrir o schema " + arquivoSchema);
  XmlParseError erro;
  xmlSchemaSetParserStructuredErrors(p, GuardarPrimeiroErro, &erro);
  xmlSchemaPtr schema = xmlSchemaParse(p);
  xmlSchemaFreeParserCtxt(p);
  if (!schema)
    throw std::runtime_error("Schema inválido " + arquivoSchema +
                             (erro.reason.empty() ? "" : ": " + erro.reason));
  auto e = std::make_unique<Entrada>();
  e->schema = schema;
  e->ns = std::string(namespaceURI);
  // Adding a second schema for the same namespace replaces the earlier entry, and the old
  // xmlSchema is freed with it.
  for (auto& atual : entradas_)
    if (atual->ns == e->ns) {
      atual = std::move(e);
      return;
    }
  entradas_.push_back(std::move(e));
}

bool DOMDocument50::loadXML(std::string_view texto) {
  // The previous document's state is dropped, including the SelectionNamespaces prefixes, so
  // setProperty has to be called again after each load.
  parseError_ = {};
  prefixos_.clear();
  ErroDeLeituraXml erro;
  doc_ = LerXmlSeguro(texto, &erro, preserveWhiteSpace);
  std::size_t i = 0;
  while (i < texto.size() && EspacoEmBranco(texto[i])) ++i;
  tinhaDeclaracao_ = texto.substr(i, 5) == "<?xml";
  // Text that parses but yields no root element also fails. A zero error code becomes -1 so that
  // parseError reports the failure.
  if (doc_ && xmlDocGetRootElement(doc_.get())) return true;
  doc_.reset();
  parseError_.errorCode = erro.codigo ? erro.codigo : -1;
  parseError_.reason = erro.mensagem;
  parseError_.line = erro.linha;
  parseError_.linepos = erro.coluna;
  return false;
}

void DOMDocument50::setProperty(std::string_view nome, std::string_view valor) {
  if (nome != "SelectionNamespaces") throw std::runtime_error("Propriedade desconhecida");
  prefixos_ = LerDeclaracoes(valor);
}

// A new XPath context is made on every call, and the unique_ptrs free the context and the result
// on every exit, including the throws.
xmlNodePtr DOMDocument50::selectSingleNode(std::string_view xpath, xmlNodePtr contexto) const {
  if (!doc_) return nullptr;
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(
      xmlXPathNewContext(doc_.get()), xmlXPathFreeContext);
  if (!ctx) throw std::bad_alloc();
  for (const auto& [prefixo, uri] : prefixos_) xmlXPathRegisterNs(ctx.get(), X(prefixo), X(uri));
  ctx->node = contexto ? contexto : reinterpret_cast<xmlNodePtr>(doc_.get());
  std::string expr(xpath);
  SilencioLibXml2 silencio;
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> r(
      xmlXPathEvalExpression(X(expr), ctx.get()), xmlXPathFreeObject);
  if (!r) throw std::runtime_error("Expressão XPath inválida: " + expr);
  // Results that are not node-sets, and empty node-sets, both give null. The returned node belongs
  // to doc_, so freeing r does not invalidate it.
  if (r->type != XPATH_NODESET || !r->nodesetval || r->nodesetval->nodeNr == 0) return nullptr;
  return r->nodesetval->nodeTab[0];
}

std::string DOMDocument50::xml() const {
  if (!doc_) return {};
  std::string r = tinhaDeclaracao_ ? "<?xml version=\"1.0\"?>\r\n" : "";
  for (xmlNodePtr no = doc_->children; no; no = no->next) {
    // DTD nodes are skipped, so an internal subset of the loaded text does not reappear in the
    // output.
    if (no->type == XML_DTD_NODE) continue;
    r += SerializarNo(doc_.get(), no);
    r += "\r\n";
  }
  return r;
}

XmlParseError DOMDocument50::validate() const {
  XmlParseError erro;
  xmlNodePtr raiz = doc_ ? xmlDocGetRootElement(doc_.get()) : nullptr;
  if (!raiz) {
    erro.errorCode = -1;
    erro.reason = "Documento não carregado";
    return erro;
  }
  // A root element without a namespace is looked up under the empty string, which matches only a
  // schema added with an empty namespaceURI.
  std::string ns = raiz->ns ? Texto(raiz->ns->href) : "";
  const XMLSchemaCache50::Entrada* entrada = nullptr;
  if (schemas)
    for (const auto& e : schemas->Entradas())
      if (e->ns == ns) entrada = e.get();
  if (!entrada) {
    erro.errorCode = -1;
    erro.reason = "Nenhum schema associado ao namespace '" + ns + "' do elemento raiz";
    return erro;
  }
  SilencioLibXml2 silencio;
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(entrada->schema);
  if (!v) throw std::bad_alloc();
  xmlSchemaSetValidStructuredErrors(v, GuardarPrimeiroErro, &erro);
  int r = xmlSchemaValidateDoc(v, doc_.get());
  xmlSchemaFreeValidCtxt(v);
  // If validation fails but no error reached the handler, the return value of xmlSchemaValidateDoc
  // becomes errorCode.
  if (r != 0 && erro.errorCode == 0) {
    erro.errorCode = r;
    erro.reason = "Documento inválido";
  }
  return erro;
}

void MXDigitalSignature50::setSignature(const DOMDocument50* doc, xmlNodePtr no) {
  // Accepts only a dsig Signature element that belongs to this very document. Otherwise both
  // fields are cleared, so signature() reads null and sign returns null.
  bool assinatura = doc && doc->Documento() && ElementoChamado(no, "Signature", kNamespaceDSig) &&
                    no->doc == doc->Documento();
  doc_ = assinatura ? doc : nullptr;
  assinatura_ = assinatura ? no : nullptr;
}

XMLDSigKey MXDigitalSignature50::createKeyFromSigner(IXMLDSigKey::Assinador assinador,
                                                     std::string certificadoDER) {
  if (!assinador) return nullptr;
  return std::make_shared<IXMLDSigKey>(std::move(assinador), std::move(certificadoDER));
}

XMLDSigKey MXDigitalSignature50::createKeyFromNode(xmlNodePtr noCertificado) {
  std::string der;
  // The certificate is parsed only to reject bytes that are not one. The key keeps the DER bytes
  // and has no signer, so it can verify but cannot sign.
  if (!noCertificado || !DeBase64(TextoDoNo(noCertificado), der) || der.empty()) return nullptr;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!cert) return nullptr;
  X509_free(cert);
  return std::make_shared<IXMLDSigKey>(nullptr, std::move(der));
}

namespace {

AlgoritmoDigest AlgoritmoDe(xmlNodePtr assinatura, const char* elemento) {
  xmlNodePtr no = DescendenteChamado(FilhoChamado(assinatura, "SignedInfo", kNamespaceDSig),
                                     elemento, kNamespaceDSig);
  const std::string id = no ? AtributoDoNo(no, "Algorithm") : std::string();
  // A missing Algorithm attribute, or one that is not an exact known identifier, throws. A missing
  // SignedInfo leaves the id empty and throws in the same way.
  AlgoritmoDigest alg = std::string_view(elemento) == "SignatureMethod" ? AlgoritmoDeAssinatura(id)
                                                                          : AlgoritmoDeDigest(id);
  if (alg == AlgoritmoDigest::Desconhecido)
    throw std::runtime_error(std::string("Algoritmo de ") + elemento + " não suportado");
  return alg;
}

// Replaces the X509Data of KeyInfo by one holding these certificates.
void EscreverCertificados(xmlNodePtr assinatura, const std::vector<std::string>& certificados) {
  xmlNsPtr ns = assinatura->ns;
  xmlNodePtr keyInfo = FilhoChamado(assinatura, "KeyInfo", kNamespaceDSig);
  if (!keyInfo) keyInfo = xmlNewChild(assinatura, ns, BAD_CAST "KeyInfo", nullptr);
  // Every earlier X509Data is removed so that repeated signing leaves exactly one. With an empty
  // certificate list, an empty X509Data is still written.
  while (xmlNodePtr velho = FilhoChamado(keyInfo, "X509Data", kNamespaceDSig)) {
    xmlUnlinkNode(velho);
    xmlFreeNode(velho);
  }
  xmlNodePtr dados = xmlNewChild(keyInfo, ns, BAD_CAST "X509Data", nullptr);
  for (const std::string& der : certificados)
    xmlNewTextChild(dados, ns, BAD_CAST "X509Certificate", X(ParaBase64(der)));
}

}  // namespace

XMLDSigKey MXDigitalSignature50::sign(const XMLDSigKey& chave, int keyInfo) {
  if (!assinatura_ || !chave || !chave->PodeAssinar()) return nullptr;
  xmlDocPtr doc = doc_->Documento();
  // Both algorithms are read before anything is written, so an unsupported one throws with KeyInfo
  // unchanged.
  AlgoritmoDigest algDigest = AlgoritmoDe(assinatura_, "DigestMethod");
  AlgoritmoDigest algAssinatura = AlgoritmoDe(assinatura_, "SignatureMethod");
  if (keyInfo == CERTIFICATES) {
    std::vector<std::string> certificados = store_;
    if (certificados.empty() && !chave->CertificadoDER().empty())
      certificados.push_back(chave->CertificadoDER());
    EscreverCertificados(assinatura_, certificados);
  }
  // Writing KeyInfo first does not affect the digest, because CanonizarReferencia leaves the whole
  // Signature element out. DigestValue is filled before SignedInfo is canonicalised and signed, so
  // the signature covers the new digest.
  CompletarAssinatura(
      doc, assinatura_, CanonizarReferencia(doc, assinatura_),
      [&](std::string_view c) { return ParaBase64(CalcularDigest(algDigest, c)); },
      [&](std::string_view c) { return ParaBase64(chave->Assinar(c, algAssinatura)); });
  return chave;
}

XMLDSigKey MXDigitalSignature50::verify(const XMLDSigKey& chave) {
  if (!assinatura_) throw std::runtime_error("Nenhuma assinatura selecionada");
  if (!chave || chave->CertificadoDER().empty()) throw std::runtime_error("Chave inválida");
  xmlDocPtr doc = doc_->Documento();
  AlgoritmoDigest algDigest = AlgoritmoDe(assinatura_, "DigestMethod");
  AlgoritmoDigest algAssinatura = AlgoritmoDe(assinatura_, "SignatureMethod");
  std::string esperado, valor;
  // The digest is checked first, so altered content is reported as such even when the signature
  // value would fail too. The comparison is on raw bytes after Base64 decoding.
  if (!DeBase64(TextoDoNo(DescendenteChamado(assinatura_, "DigestValue", kNamespaceDSig)),
                esperado) ||
      esperado != CalcularDigest(algDigest, CanonizarReferencia(doc, assinatura_)))
    throw std::runtime_error("O digest da referência não confere: o conteúdo foi alterado");
  if (!DeBase64(TextoDoNo(DescendenteChamado(assinatura_, "SignatureValue", kNamespaceDSig)),
                valor) ||
      !VerificarAssinaturaRSA(chave->CertificadoDER(), algAssinatura,
                              CanonizarSignedInfo(doc, assinatura_), valor))
    throw std::runtime_error("O valor da assinatura não confere com o certificado");
  return chave;
}

}  // namespace fiscorra::platform
