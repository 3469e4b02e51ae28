/*
 * Signs, checks and schema-validates documents on libxml2, taking every digest and RSA signature
 * from the facade (DFeSSL). Assinar first tries AssinarSemArvore, which signs the text through its
 * element index. When the document is not of that kind, AssinarPelaArvore parses it, removes an
 * old signature found by LocalizarAssinatura, appends the template through InserirModelo and lets
 * the platform fill DigestValue and SignatureValue through hashing callbacks. ValidarAssinatura
 * first checks that the Reference names the document's own infElement with a unique Id. It then
 * checks the digest, and finally checks the signature against the certificate carried in the
 * document. The document's certificate stays loaded only for that call.
 */
#include "security/FscDFeXsLibXml2.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/fcLeitor.h"
#include "core/fcSignature.h"
#include "platform/wincompat/xmldsig.h"

namespace fiscorra::security {

using core::EFscDFeException;
using platform::ErroAssinaturaXml;
using platform::kNamespaceDSig;

namespace {

const std::string kErroParse = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
const std::string kErroC14N = "Erro ao aplicar transformação C14N";

// Local part after the first ':': "ds:Signature" gives "Signature", "a:b:c" gives "b:c", and a
// name without ':' comes back unchanged.
std::string SemPrefixo(const std::string& nome) {
  std::size_t p = nome.find(':');
  return p == std::string::npos ? nome : nome.substr(p + 1);
}

// Canonicalisation failures raise; a missing part of the template gives its own message.
[[noreturn]] void Relancar(const ErroAssinaturaXml& e) {
  switch (e.Tipo()) {
    case ErroAssinaturaXml::Falha::Canonizacao: throw EFscDFeException(kErroC14N);
    case ErroAssinaturaXml::Falha::ElementoAusente:
      throw EFscDFeException("Node " + e.Elemento() + " não encontrado");
    // Any other failure kind keeps the platform exception's own text.
    default: throw EFscDFeException(e.what());
  }
}

// Schema compilation and validation report into the library's last error, never to stderr.
void IgnorarErro(void*, xmlErrorPtr) {}

// Owns the three schema objects and frees them in reverse order of creation; the libxml2 free
// functions return at once on null, so an early return after a partial build frees only what was
// made.
struct Schema {
  xmlSchemaParserCtxtPtr parser = nullptr;
  xmlSchemaPtr schema = nullptr;
  xmlSchemaValidCtxtPtr valid = nullptr;
  ~Schema() {
    xmlSchemaFreeValidCtxt(valid);
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(parser);
  }
};

}  // namespace

TDFeSSLXmlSignLibXml2::TDFeSSLXmlSignLibXml2(TDFeSSL& dfeSSL) : TDFeSSLXmlSignClass(dfeSSL) {
  platform::IniciarLibXml2();
}

// The caller's values are overwritten, so the SignatureNode and SelectionNamespaces passed to
// LocalizarAssinatura have no effect unless a subclass overrides this.
void TDFeSSLXmlSignLibXml2::AjustarNomesAssinatura(std::string& nome, std::string& nameSpace) {
  nome = "Signature";
  nameSpace = kNamespaceDSig;
}

std::vector<xmlNodePtr> TDFeSSLXmlSignLibXml2::SelecionarElementos(xmlDocPtr doc,
                                                                   const std::string& nome) {
  const std::string local = SemPrefixo(nome);
  std::vector<xmlNodePtr> r;
  // Pre-order walk; a match's subtree is covered by the match itself.
  platform::PercorrerElementos(xmlDocGetRootElement(doc), [&](xmlNodePtr no, bool&) {
    if (!(platform::ElementoChamado(no, local))) return true;
    r.push_back(no);
    return false;
  });
  // An empty result raises instead of returning empty, so CanonizarXML never canonicalises nothing
  // for a given name.
  if (r.empty()) throw EFscDFeException("Nenhum elemento encontrado");
  return r;
}

std::string TDFeSSLXmlSignLibXml2::CanonizarXML(xmlDocPtr doc, const std::string& nome) {
  std::string canonico;
  // An empty name canonicalises the whole document; otherwise the selected subtrees are
  // concatenated into one text in document order.
  bool ok = nome.empty()
                ? platform::CanonizarSubarvore(doc, nullptr, nullptr, canonico)
                : platform::CanonizarSubarvores(doc, SelecionarElementos(doc, nome), nullptr,
                                                canonico);
  // An empty canonical text is treated as a failure, like a false result.
  if (!ok || canonico.empty()) throw EFscDFeException(kErroC14N);
  return canonico;
}

xmlNodePtr TDFeSSLXmlSignLibXml2::LocalizarNo(xmlNodePtr inicio, const std::string& nome,
                                              const std::string& nameSpace) {
  // A blank or whitespace-only name returns `inicio` itself.
  if (core::Trim(nome).empty()) return inicio;
  // Searches the subtree of `inicio`, then the subtree of each following sibling; it never climbs
  // to the parent.
  for (xmlNodePtr no = inicio; no; no = no->next)
    if (xmlNodePtr achado = platform::DescendenteChamado(no, nome, nameSpace)) return achado;
  return nullptr;
}

xmlNodePtr TDFeSSLXmlSignLibXml2::LocalizarAssinatura(xmlDocPtr doc,
                                                      const std::string& SignatureNode,
                                                      const std::string& infElement,
                                                      const std::string& SelectionNamespaces) {
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (!raiz) return nullptr;
  std::string nome = SignatureNode, ns = SelectionNamespaces;
  AjustarNomesAssinatura(nome, ns);
  const std::string inf = SemPrefixo(infElement);
  xmlNodePtr busca = raiz;
  if (!inf.empty()) {
    xmlNodePtr no = LocalizarNo(raiz, inf);
    // When infElement is given but absent, the search fails without falling back to the root.
    if (!no) return nullptr;
    // Example: in <NFe><infNFe/><Signature/></NFe>, infNFe's parent NFe is searched. An infElement
    // that is the root itself has the document node as its parent, so the search stays at the
    // root.
    if (no->parent && no->parent->type == XML_ELEMENT_NODE && no->parent->name) busca = no->parent;
  }
  // Only direct children are tried, first of `busca` and then of the root.
  if (xmlNodePtr s = platform::FilhoChamado(busca, nome, ns)) return s;
  return platform::FilhoChamado(raiz, nome, ns);
}

xmlNodePtr TDFeSSLXmlSignLibXml2::InserirModelo(xmlDocPtr doc, const std::string& modelo) {
  // Wrapping the template in <a> lets a template of several top-level elements parse as one
  // document.
  platform::DocXml envelope = platform::LerXmlSeguro("<a>" + modelo + "</a>");
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (!envelope || !raiz) throw EFscDFeException(kErroParse);
  // A deep copy into `doc` makes the nodes belong to the target document before they are moved.
  xmlNodePtr copia = xmlDocCopyNode(xmlDocGetRootElement(envelope.get()), doc, 1);
  // A failed copy is taken as out of memory.
  if (!copia) throw std::bad_alloc();
  xmlNodePtr primeiro = nullptr;
  // Each pass takes the copy's current first child, because unlinking it moves the next one up.
  while (xmlNodePtr filho = copia->children) {
    xmlUnlinkNode(filho);
    xmlNodePtr posto = xmlAddChild(raiz, filho);
    if (!primeiro) primeiro = posto;
  }
  xmlFreeNode(copia);
  // The template declares its namespace on its own element, so nothing refers to the copy.
  return primeiro;
}

namespace {

// The starts_with test is byte for byte, so any other spelling of the declaration sends the
// document to the tree route.
constexpr std::string_view kDeclaracaoUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Checks only the alphabet (empty passes), which is enough to put the value into the template as
// raw text with no XML escaping.
bool SoBase64(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  });
}

// Example: "NFe3519" passes; "a b" or "" fails. This keeps the Id safe to compare and to place in
// the template unescaped.
bool SoNomeDeId(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

// The signature's template filled, as a text of its own (the Signature element declares its
// namespace itself).
std::string Preencher(std::string modelo, std::string_view elemento, std::string_view valor) {
  // Only the first empty pair <X></X> is filled; a self-closing <X/> or an element already holding
  // text is left as is.
  const std::string vazio = "<" + std::string(elemento) + "></" + std::string(elemento) + ">";
  const std::size_t p = modelo.find(vazio);
  // The offset skips '<', the name and '>': for "DigestValue" (11 characters) the value goes at p
  // + 13, right after "<DigestValue>".
  if (p != std::string::npos) modelo.insert(p + elemento.size() + 2, valor);
  return modelo;
}

}  // namespace

std::optional<std::string> TDFeSSLXmlSignLibXml2::AssinarSemArvore(const std::string& ConteudoXML,
                                                                 const std::string& NomeAtributoId) {
  // Taken from the input's header before conversion; it decides whether the declaration is written
  // back at the output.
  const bool eraUTF8 = core::CabecalhoIndicaUTF8(ConteudoXML);
  // As the tree's road takes it: UTF-8 with its declaration, line breaks out.
  const std::string xml = core::TrocarQuebraLinha(core::GarantirXmlUTF8(ConteudoXML), "");
  const std::string id = core::UriDoAtributoId(xml, NomeAtributoId);
  // What libxml2 would read of it is what the index reads: a declaration it drops, blanks it
  // drops, one root of plain XML whose namespaces canonical XML takes.
  if (!xml.starts_with(kDeclaracaoUtf8) || !SoNomeDeId(id)) return std::nullopt;
  // Line breaks are already gone, so only spaces and tabs can lie between the declaration and the
  // root.
  const std::size_t raiz = xml.find_first_not_of(" \t", kDeclaracaoUtf8.size());
  const core::TIndiceXml x(xml, true);
  // Any doubt about the shape hands the document to the tree route: an empty index, a first
  // element not at the root's position or not closed, or anything but blanks after it.
  if (x.Quantidade() == 0 || x[0].inicio != raiz || !x.Fechado(0) || x[0].depois != x.Quantidade() ||
      xml.find_first_not_of(" \t", x[0].fim) != std::string::npos || !x.Simples(x[0].inicio, x[0].fim))
    return std::nullopt;
  // A namespace URI that canonical XML would not accept also sends the document to the tree route.
  for (const std::string& uri : x.Namespaces())
    if (!platform::UriDeNamespaceCanonizavel(reinterpret_cast<const xmlChar*>(uri.c_str())))
      return std::nullopt;
  // No old signature to take out; no prefixed namespace for SignedInfo to render (its canonical
  // form is then its own text's); exactly one element bearing the Id.
  const std::uint16_t dsig = x.IdNamespace(kNamespaceDSig);
  std::size_t referenciado = core::TIndiceXml::npos;
  int comId = 0;
  std::vector<core::TIndiceXml::AtributoEscrito> atributos;
  for (std::size_t e = 0; e < x.Quantidade(); ++e) {
    // An existing DSig Signature would have to be replaced, which only the tree route does.
    if (x.Chamado(e, dsig, "Signature")) return std::nullopt;
    if (!x[e].atributos) continue;
    x.Atributos(e, atributos);
    for (const auto& a : atributos) {
      if (a.nome.starts_with("xmlns:")) return std::nullopt;
      // Id, ID and id are all counted when their decoded value equals the Id taken from the
      // document.
      if ((a.nome == "Id" || a.nome == "ID" || a.nome == "id") && core::ValorXmlDoAtributo(a.valor) == id) {
        ++comId;
        referenciado = e;
      }
    }
  }
  // Example: two elements with Id="NFe1" give comId 2, so the tree route decides.
  if (comId != 1) return std::nullopt;

  std::string referencia;
  // Past the shape checks, a canonicalisation failure raises instead of falling back.
  if (!core::CanonizarNoIndice(x, referenciado, referencia) || referencia.empty())
    throw EFscDFeException(kErroC14N);
  const TSSLDgst dgst = DFeSSL->SSLDgst;
  const std::string modelo = core::ModeloElementoAssinatura(id, true, "", dgst);
  // With false the text is only digested; at 319 true makes the crypto back-end sign it.
  const std::string digest = DFeSSL->CalcHashTexto(referencia, dgst, TTipoSaidaHash::tsBase64, false);
  // The template and its parts as libxml2 writes them: from its own index, as the document's.
  const auto escrito = [](const std::string& assinatura, std::string& saida) {
    const core::TIndiceXml t(assinatura, true);
    return t.Quantidade() > 0 && core::SerializarNoIndice(t, 0, {}, saida);
  };
  std::string comDigest;
  if (!SoBase64(digest) || !escrito(modelo, comDigest)) return std::nullopt;
  // The digest goes into the already serialised template, so SignedInfo is canonicalised with its
  // DigestValue in place.
  comDigest = Preencher(comDigest, "DigestValue", digest);
  const core::TIndiceXml t(comDigest, true);
  const std::size_t signedInfo = t.Buscar(0, t.Quantidade(), t.IdNamespace(kNamespaceDSig), "SignedInfo");
  std::string signedInfoCanonico;
  if (signedInfo == core::TIndiceXml::npos || !core::CanonizarNoIndice(t, signedInfo, signedInfoCanonico))
    return std::nullopt;
  const std::string valor = DFeSSL->CalcHashTexto(signedInfoCanonico, dgst, TTipoSaidaHash::tsBase64, true);
  // The certificate that signed (loaded by the signing, when it was not yet).
  const std::string certificado = DFeSSL->DadosCertificado().DERBase64;
  if (!SoBase64(valor) || !SoBase64(certificado)) return std::nullopt;
  const std::string assinatura =
      Preencher(Preencher(comDigest, "SignatureValue", valor), "X509Certificate", certificado);

  // The root is written after the optional declaration, with the filled signature text passed to
  // the serialiser.
  std::string r = eraUTF8 ? std::string(kDeclaracaoUtf8) : std::string();
  if (!core::SerializarNoIndice(x, 0, assinatura, r)) return std::nullopt;
  return r;
}

std::string TDFeSSLXmlSignLibXml2::Assinar(const std::string& ConteudoXML, const std::string&,
                                           const std::string& infElement,
                                           const std::string& SignatureNode,
                                           const std::string& SelectionNamespaces,
                                           const std::string& IdSignature,
                                           const std::string& NomeAtributoId) {
  // A nullopt falls through to the tree route, but an exception from AssinarSemArvore propagates
  // without a second attempt.
  if (IdSignature.empty())
    if (std::optional<std::string> r = AssinarSemArvore(ConteudoXML, NomeAtributoId)) return *r;
  return AssinarPelaArvore(ConteudoXML, infElement, SignatureNode, SelectionNamespaces, IdSignature,
                           NomeAtributoId);
}

std::string TDFeSSLXmlSignLibXml2::AssinarPelaArvore(const std::string& ConteudoXML,
                                                    const std::string& infElement,
                                                    const std::string& SignatureNode,
                                                    const std::string& SelectionNamespaces,
                                                    const std::string& IdSignature,
                                                    const std::string& NomeAtributoId) {
  const bool eraUTF8 = core::CabecalhoIndicaUTF8(ConteudoXML);
  // The delivered document may not carry line breaks, and the signature must hold for the
  // delivered text: they go before the digest is made.
  std::string xml = core::TrocarQuebraLinha(core::GarantirXmlUTF8(ConteudoXML), "");
  const std::string id = core::UriDoAtributoId(xml, NomeAtributoId);

  platform::DocXml doc = platform::LerXmlSeguro(xml);
  // A parse that gives no root element is reported like a parse failure.
  if (!doc || !xmlDocGetRootElement(doc.get())) throw EFscDFeException(kErroParse);

  // Removing the old signature first leaves only the new one, so it does not enter the canonical
  // form of the reference.
  if (xmlNodePtr velha =
          LocalizarAssinatura(doc.get(), SignatureNode, infElement, SelectionNamespaces)) {
    xmlUnlinkNode(velha);
    xmlFreeNode(velha);
  }

  const std::string modelo =
      core::ModeloElementoAssinatura(id, true, IdSignature, DFeSSL->SSLDgst);
  xmlNodePtr assinatura = InserirModelo(doc.get(), modelo);
  try {
    // What the Reference names, without the signature: the element of that Id, or the whole
    // document for a document without Id.
    const std::string referencia = platform::CanonizarReferencia(doc.get(), assinatura);
    TDFeSSL* ssl = DFeSSL;
    const TSSLDgst dgst = ssl->SSLDgst;
    // The first callback makes DigestValue (plain digest) and the second makes SignatureValue
    // (signature); `ssl` and `dgst` are locals captured by reference, and they live through the
    // call.
    platform::CompletarAssinatura(
        doc.get(), assinatura, referencia,
        [&](std::string_view c) {
          return ssl->CalcHashTexto(std::string(c), dgst, TTipoSaidaHash::tsBase64, false);
        },
        [&](std::string_view c) {
          return ssl->CalcHashTexto(std::string(c), dgst, TTipoSaidaHash::tsBase64, true);
        });
  } catch (const ErroAssinaturaXml& e) {
    // Relancar never returns; non-platform exceptions pass through untouched.
    Relancar(e);
  }
  // Searched from the inserted signature onward, so a certificate element earlier in the document
  // is never taken.
  xmlNodePtr certificado = LocalizarNo(assinatura, "X509Certificate");
  if (!certificado) throw EFscDFeException("X509Certificate não encontrado");
  // Read after the signing callbacks, so the certificate that signed is loaded by then.
  platform::DefinirTextoDoNo(certificado, DFeSSL->DadosCertificado().DERBase64);

  // Line breaks left now come from character references in the content, which are signed as
  // they are; only the declaration is written without one after it.
  std::string r = platform::SerializarDocumento(doc.get(), false);
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
  return eraUTF8 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + r : r;
}

bool TDFeSSLXmlSignLibXml2::Validar(const std::string& ConteudoXML,
                                    const std::string& ArquivoSchema, std::string& MsgErro) {
  MsgErro.clear();
  // The document is parsed before the schema is loaded, so bad XML reports the parse error without
  // touching the schema file.
  platform::DocXml doc = platform::LerXmlSeguro(ConteudoXML);
  if (!doc || !xmlDocGetRootElement(doc.get())) {
    MsgErro = kErroParse;
    return false;
  }
  platform::SilencioLibXml2 silencio;
  Schema s;
  // The schema is read from the file path in ArquivoSchema.
  s.parser = xmlSchemaNewParserCtxt(ArquivoSchema.c_str());
  if (!s.parser) {
    MsgErro = "Error: não foi possivel criar um contexto de validação para o Schema";
    return false;
  }
  xmlSchemaSetParserStructuredErrors(s.parser, IgnorarErro, nullptr);
  s.schema = xmlSchemaParse(s.parser);
  if (!s.schema) {
    MsgErro = "Erro: Schema inválido";
    return false;
  }
  s.valid = xmlSchemaNewValidCtxt(s.schema);
  if (!s.valid) {
    MsgErro = "Erro: Não foi possivel criar um contexto para o Schema";
    return false;
  }
  xmlSchemaSetValidStructuredErrors(s.valid, IgnorarErro, nullptr);
  // Clearing the last error first keeps a stale error from an earlier call out of MsgErro.
  xmlResetLastError();
  // libxml2 returns 0 for valid, a positive code for invalid and -1 for an internal error; every
  // nonzero result ends here.
  if (xmlSchemaValidateDoc(s.valid, doc.get()) == 0) return true;
  const xmlError* e = xmlGetLastError();
  if (e && e->code != 0) {
    std::string msg = e->message ? e->message : "";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
    // Example: code 5 with message "x\n" gives "5 - x".
    MsgErro = std::to_string(e->code) + " - " + msg;
  } else {
    MsgErro = "Erro indefinido, ao validar o Documento com o Schema";
  }
  return false;
}

bool TDFeSSLXmlSignLibXml2::ValidarAssinatura(const std::string& ConteudoXML,
                                              std::string& MsgErro, const std::string& infElement,
                                              const std::string& SignatureNode,
                                              const std::string& SelectionNamespaces,
                                              const std::string&, const std::string&) {
  MsgErro.clear();
  // The document's certificate replaces the configured one only for this check.
  struct Liberar {
    TDFeSSL* ssl;
    // The destructor swallows errors, because throwing during unwinding would terminate; the
    // certificate is released on every exit, including early returns and exceptions.
    ~Liberar() {
      try {
        ssl->LiberarCertificado();
      } catch (...) {
      }
    }
  } liberar{DFeSSL};

  platform::DocXml doc = platform::LerXmlSeguro(ConteudoXML);
  if (!doc) {
    MsgErro = kErroParse;
    return false;
  }
  if (!xmlDocGetRootElement(doc.get())) {
    MsgErro = "Erro: Falha ao localizar o nó Raiz";
    return false;
  }
  xmlNodePtr assinatura =
      LocalizarAssinatura(doc.get(), SignatureNode, infElement, SelectionNamespaces);
  if (!assinatura) {
    MsgErro = "Erro: Falha ao localizar o nó de Assinatura";
    return false;
  }
  // The signature must cover the element a reader of this document takes: the document's own
  // first infElement, carrying an Id no other element carries. A forged element placed before
  // the signed one, or a reference to anything else, is not a valid signature of the document.
  const std::string uri = platform::UriDaReferencia(assinatura);
  // A blank infElement turns the reference check off.
  const std::string inf = core::Trim(infElement).empty() ? std::string() : infElement;
  if (!uri.empty() && !inf.empty()) {
    // "#NFe123" gives "NFe123"; a URI without '#' is taken whole.
    const std::string id = uri.front() == '#' ? uri.substr(1) : uri;
    if (platform::ElementosComId(doc.get(), id) > 1) {
      MsgErro = "Assinatura inválida: o Id \"" + id + "\" aparece em mais de um elemento do documento";
      return false;
    }
    // The first element of that local name in document order, in any namespace, must be the one
    // the reference resolves to.
    xmlNodePtr doDocumento = LocalizarNo(xmlDocGetRootElement(doc.get()), SemPrefixo(inf));
    if (!doDocumento || platform::ElementoReferenciado(doc.get(), assinatura) != doDocumento) {
      MsgErro = "Assinatura inválida: a referência \"" + uri + "\" não é o elemento " +
                SemPrefixo(inf) + " do documento";
      return false;
    }
  }
  // The digest algorithm comes from the signature itself, not from the configured SSLDgst.
  const TSSLDgst dgst = LerDigestAssinatura(platform::SerializarNo(doc.get(), assinatura));
  std::string digest, valor;
  // An empty decoded value is rejected below as a mismatch.
  core::DecodificarBase64(platform::TextoDoNo(LocalizarNo(assinatura, "DigestValue")), digest);
  core::DecodificarBase64(platform::TextoDoNo(LocalizarNo(assinatura, "SignatureValue")), valor);

  std::string referencia, signedInfo;
  try {
    referencia = platform::CanonizarReferencia(doc.get(), assinatura);
    signedInfo = platform::CanonizarSignedInfo(doc.get(), assinatura);
  } catch (const ErroAssinaturaXml& e) {
    // A reference that resolves to nothing is reported as altered content; other failures raise
    // through Relancar.
    if (e.Tipo() == ErroAssinaturaXml::Falha::ReferenciaAusente) {
      MsgErro = "DigestValue não confere. Conteúdo de \"" + infElement + "\" foi alterado";
      return false;
    }
    Relancar(e);
  }
  // The digest is checked before the document's certificate is loaded.
  if (digest.empty() || !DFeSSL->ValidarHashTexto(referencia, dgst, digest, false)) {
    MsgErro = "DigestValue não confere. Conteúdo de \"" + infElement + "\" foi alterado";
    return false;
  }
  xmlNodePtr certificado = LocalizarNo(assinatura, "X509Certificate");
  // A certificate that fails to load is reported like a missing one.
  if (!certificado || !DFeSSL->CarregarCertificadoPublico(platform::TextoDoNo(certificado))) {
    MsgErro = "X509Certificate não encontrado";
    return false;
  }
  // The canonical SignedInfo is verified against the certificate just loaded from the document.
  if (valor.empty() || !DFeSSL->ValidarHashTexto(signedInfo, dgst, valor, true)) {
    MsgErro = "SignatureValue não confere com o certificado da assinatura";
    return false;
  }
  return true;
}

}  // namespace fiscorra::security
