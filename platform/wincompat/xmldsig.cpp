#include "platform/wincompat/xmldsig.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace fiscorra::platform {

namespace {

const xmlChar* X(std::string_view s) { return reinterpret_cast<const xmlChar*>(s.data()); }

std::string_view Texto(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

struct LiberarParserCtxt {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
struct LiberarSaida {
  void operator()(xmlOutputBuffer* b) const { xmlOutputBufferClose(b); }
};
struct LiberarBuffer {
  void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};

bool Dentro(xmlNodePtr no, xmlNodePtr ancestral) {
  for (; no; no = no->parent)
    if (no == ancestral) return true;
  return false;
}

struct Visibilidade {
  const std::vector<xmlNodePtr>* raizes;  // null: the whole document
  xmlNodePtr excluir;
};

// A namespace node comes with the element it is in scope on; attributes with their element.
int NoVisivel(void* dados, xmlNodePtr no, xmlNodePtr pai) {
  const auto* v = static_cast<const Visibilidade*>(dados);
  xmlNodePtr base = (no && no->type == XML_NAMESPACE_DECL) ? pai : no;
  if (!base) return 0;
  if (v->raizes) {
    bool dentro = false;
    for (xmlNodePtr r : *v->raizes)
      if (Dentro(base, r)) {
        dentro = true;
        break;
      }
    if (!dentro) return 0;
  }
  if (v->excluir && Dentro(base, v->excluir)) return 0;
  return 1;
}

const EVP_MD* Md(AlgoritmoDigest alg) {
  switch (alg) {
    case AlgoritmoDigest::Sha1: return EVP_sha1();
    case AlgoritmoDigest::Sha256: return EVP_sha256();
    case AlgoritmoDigest::Sha512: return EVP_sha512();
    case AlgoritmoDigest::Desconhecido: break;
  }
  return nullptr;
}

}  // namespace

SilencioLibXml2::SilencioLibXml2()
    : anterior_(xmlStructuredError), contextoAnterior_(xmlStructuredErrorContext) {
  xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
}

SilencioLibXml2::~SilencioLibXml2() { xmlSetStructuredErrorFunc(contextoAnterior_, anterior_); }

void IniciarLibXml2() {
  static std::once_flag uma;
  std::call_once(uma, [] { xmlInitParser(); });
}

namespace {
void ErroDoContexto(xmlParserCtxt* ctxt, ErroDeLeituraXml* erro) {
  if (!erro) return;
  const xmlError* e = xmlCtxtGetLastError(ctxt);
  if (e && e->code != 0) {
    erro->codigo = e->code;
    erro->linha = e->line;
    erro->coluna = e->int2;
    erro->mensagem = e->message ? e->message : "";
    while (!erro->mensagem.empty() &&
           (erro->mensagem.back() == '\n' || erro->mensagem.back() == '\r'))
      erro->mensagem.pop_back();
  } else {
    erro->codigo = XML_ERR_DOCUMENT_EMPTY;
    erro->mensagem = "Document is empty";
  }
}

// Starts a reading of outside text: libxml2 ready, the error cleared, and a text libxml2 can
// take at all (its sizes are int).
bool PodeLer(std::string_view texto, ErroDeLeituraXml* erro) {
  IniciarLibXml2();
  if (erro) *erro = {};
  if (texto.size() <= static_cast<std::size_t>(INT_MAX)) return true;
  if (erro) {
    erro->codigo = XML_ERR_DOCUMENT_END;
    erro->mensagem = "XML grande demais";
  }
  return false;
}

// The readings a thread repeats for every document loaded. Each has a parser context of its own,
// reset between readings: making a context (its dictionary of names, its stacks) cost as much
// as a tenth of reading a small document, and the same options stay set on it (libxml2 keeps
// some of them across resets, so contexts are never shared between kinds).
enum class Leitura { BemFormado, Consulta, Outra };

using ContextoXml = std::unique_ptr<xmlParserCtxt, LiberarParserCtxt>;

// A context for a reading of `texto`: the thread's own for that kind, reset, or a new one.
// The dictionary of a kept context holds the names of the documents read with it (and blank
// runs between elements; short texts stay in their nodes under XML_PARSE_COMPACT, and the
// well-formedness check keeps no text): a context whose dictionary passed a few thousand
// names, which only unusual documents reach, gives way to a new one.
ContextoXml ContextoPara(Leitura tipo, std::string_view texto, ContextoXml*& guardado) {
  thread_local ContextoXml guardados[2];
  guardado = nullptr;
  if (tipo == Leitura::Outra) {
    ContextoXml novo(xmlCreateMemoryParserCtxt(texto.data(), static_cast<int>(texto.size())));
    if (!novo) throw std::bad_alloc();
    return novo;
  }
  constexpr std::size_t kNomesNoDicionario = 4096;
  guardado = &guardados[tipo == Leitura::BemFormado ? 0 : 1];
  if (*guardado && static_cast<std::size_t>(xmlDictSize((*guardado)->dict)) > kNomesNoDicionario)
    guardado->reset();
  ContextoXml ctxt = guardado->get() ? std::move(*guardado) : ContextoXml(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  xmlCtxtReset(ctxt.get());
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateMem(
      texto.data(), static_cast<int>(texto.size()), XML_CHAR_ENCODING_NONE);
  if (!buf) throw std::bad_alloc();
  xmlParserInputPtr entrada = xmlNewIOInputStream(ctxt.get(), buf, XML_CHAR_ENCODING_NONE);
  if (!entrada) {
    xmlFreeParserInputBuffer(buf);
    throw std::bad_alloc();
  }
  inputPush(ctxt.get(), entrada);
  return ctxt;
}

// One reading of outside text, as UTF-8 whatever its declaration names (it was converted on
// reading). The parser is told UTF-8 as the input's own encoding: naming it as a converter
// instead would copy every byte through libxml2's UTF-8 to UTF-8 conversion. The well-formedness
// check builds nothing: only the parser's own checks run. Errors go to the context alone, never
// to stderr.
DocXml Analisar(std::string_view texto, Leitura tipo, int opcoes, ErroDeLeituraXml* erro,
                bool& bem, xmlSAXHandler* sax = nullptr, void* privado = nullptr) {
  bem = false;
  if (!PodeLer(texto, erro)) return nullptr;
  if (texto.empty()) {  // libxml2 makes no context for an empty text
    if (erro) {
      erro->codigo = XML_ERR_DOCUMENT_EMPTY;
      erro->linha = 1;
      erro->mensagem = "Document is empty";
    }
    return nullptr;
  }
  ContextoXml* guardado = nullptr;
  ContextoXml ctxt = ContextoPara(tipo, texto, guardado);
  xmlSAXHandler vazio{};
  vazio.initialized = XML_SAX2_MAGIC;
  vazio.serror = [](void*, xmlErrorPtr) {};
  xmlSAXHandler* original = ctxt->sax;
  if (tipo == Leitura::BemFormado) {
    ctxt->sax = &vazio;
    ctxt->userData = ctxt.get();
  } else if (sax) {
    ctxt->sax = sax;  // a tree builder of the caller's, which finds its state in _private
  }
  ctxt->_private = privado;
  xmlCtxtUseOptions(ctxt.get(), opcoes | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                    XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
  xmlSwitchEncoding(ctxt.get(), XML_CHAR_ENCODING_UTF8);
  xmlParseDocument(ctxt.get());
  ctxt->sax = original;
  ctxt->_private = nullptr;
  DocXml doc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  bem = ctxt->wellFormed != 0;
  if (!bem) {
    doc.reset();
    ErroDoContexto(ctxt.get(), erro);
  }
  if (guardado) *guardado = std::move(ctxt);
  return doc;
}
}  // namespace

bool XmlBemFormado(std::string_view texto, ErroDeLeituraXml* erro) {
  bool bem;
  Analisar(texto, Leitura::BemFormado, 0, erro, bem);
  return bem;
}

DocXml LerXmlSeguro(std::string_view texto, ErroDeLeituraXml* erro, bool manterBrancos) {
  bool bem;
  return Analisar(texto, Leitura::Outra, manterBrancos ? 0 : XML_PARSE_NOBLANKS, erro, bem);
}

DocXml LerXmlParaConsulta(std::string_view texto, ErroDeLeituraXml* erro) {
  // Short texts are held inside their nodes instead of in blocks of their own: far fewer
  // allocations for a document of short fields, at the price of a tree nobody may change.
  bool bem;
  return Analisar(texto, Leitura::Consulta, XML_PARSE_COMPACT, erro, bem);
}

namespace detalhe {
DocXml LerXmlParaConsultaComSax(std::string_view texto, ErroDeLeituraXml* erro,
                                xmlSAXHandler* sax, void* privado) {
  bool bem;
  return Analisar(texto, Leitura::Consulta, XML_PARSE_COMPACT, erro, bem, sax, privado);
}
}  // namespace detalhe

std::string SerializarDocumento(xmlDocPtr doc, bool comDeclaracao) {
  std::unique_ptr<xmlBuffer, LiberarBuffer> buf(xmlBufferCreate());
  if (!buf) throw std::bad_alloc();
  int opcoes = XML_SAVE_NO_EMPTY | (comDeclaracao ? 0 : XML_SAVE_NO_DECL);
  xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buf.get(), "UTF-8", opcoes);
  if (!ctxt) throw std::bad_alloc();
  xmlSaveDoc(ctxt, doc);
  xmlSaveClose(ctxt);
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                     static_cast<std::size_t>(xmlBufferLength(buf.get())));
}

std::string SerializarNo(xmlDocPtr doc, xmlNodePtr no) {
  std::unique_ptr<xmlBuffer, LiberarBuffer> buf(xmlBufferCreate());
  if (!buf) throw std::bad_alloc();
  xmlNodeDump(buf.get(), doc, no, 0, 0);
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                     static_cast<std::size_t>(xmlBufferLength(buf.get())));
}

namespace {

bool Canonizar(xmlDocPtr doc, const std::vector<xmlNodePtr>* raizes, xmlNodePtr excluir,
               std::string& saida) {
  saida.clear();
  std::unique_ptr<xmlOutputBuffer, LiberarSaida> buf(xmlAllocOutputBuffer(nullptr));
  if (!buf) return false;
  Visibilidade v{raizes, excluir};
  SilencioLibXml2 silencio;
  int r = xmlC14NExecute(doc, NoVisivel, &v, XML_C14N_1_0, nullptr, 0, buf.get());
  if (r < 0) return false;
  saida.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buf.get())),
               xmlOutputBufferGetSize(buf.get()));
  return true;
}

}  // namespace

bool CanonizarSubarvore(xmlDocPtr doc, xmlNodePtr raiz, xmlNodePtr excluir, std::string& saida) {
  if (!raiz) return Canonizar(doc, nullptr, excluir, saida);
  const std::vector<xmlNodePtr> raizes{raiz};
  return Canonizar(doc, &raizes, excluir, saida);
}

bool CanonizarSubarvores(xmlDocPtr doc, const std::vector<xmlNodePtr>& raizes, xmlNodePtr excluir,
                         std::string& saida) {
  return Canonizar(doc, &raizes, excluir, saida);
}

bool ElementoChamado(xmlNodePtr no, std::string_view nomeLocal, std::string_view ns) {
  if (!no || no->type != XML_ELEMENT_NODE || Texto(no->name) != nomeLocal) return false;
  if (ns.empty()) return true;
  return no->ns && Texto(no->ns->href) == ns;
}

xmlNodePtr FilhoChamado(xmlNodePtr pai, std::string_view nomeLocal, std::string_view ns) {
  for (xmlNodePtr c = pai ? pai->children : nullptr; c; c = c->next)
    if (ElementoChamado(c, nomeLocal, ns)) return c;
  return nullptr;
}

xmlNodePtr DescendenteChamado(xmlNodePtr inicio, std::string_view nomeLocal,
                              std::string_view ns) {
  // Iterative pre-order walk of the subtree of `inicio`.
  for (xmlNodePtr no = inicio; no;) {
    if (ElementoChamado(no, nomeLocal, ns)) return no;
    if (no->type == XML_ELEMENT_NODE && no->children) {
      no = no->children;
      continue;
    }
    while (no && no != inicio && !no->next) no = no->parent;
    if (!no || no == inicio) return nullptr;
    no = no->next;
  }
  return nullptr;
}

std::string AtributoDoNo(xmlNodePtr no, std::string_view nome) {
  std::string n(nome);
  xmlChar* v = xmlGetProp(no, X(n));
  std::string r(Texto(v));
  xmlFree(v);
  return r;
}

void PercorrerElementos(xmlNodePtr raiz,
                        const std::function<bool(xmlNodePtr, bool& parar)>& visitar) {
  bool parar = false;
  for (xmlNodePtr no = raiz; no;) {
    if (no->type == XML_ELEMENT_NODE) {
      const bool desce = visitar(no, parar);
      if (parar) return;
      if (desce && no->children) {
        no = no->children;
        continue;
      }
    }
    while (no && no != raiz && !no->next) no = no->parent;
    if (!no || no == raiz) return;
    no = no->next;
  }
}

xmlNodePtr ElementoComAtributo(xmlDocPtr doc, std::string_view atributo, std::string_view valor) {
  xmlNodePtr achado = nullptr;
  PercorrerElementos(xmlDocGetRootElement(doc), [&](xmlNodePtr no, bool& parar) {
    for (xmlAttrPtr a = no->properties; a && !parar; a = a->next) {
      if (Texto(a->name) != atributo) continue;
      xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
      if (Texto(v) == valor) {
        achado = no;
        parar = true;
      }
      xmlFree(v);
    }
    return true;
  });
  return achado;
}

std::string TextoDoNo(xmlNodePtr no) {
  xmlChar* c = xmlNodeGetContent(no);
  std::string r(Texto(c));
  xmlFree(c);
  return r;
}

void DefinirTextoDoNo(xmlNodePtr no, std::string_view texto) {
  // xmlNodeSetContent would read entity references out of the text; Base64 has none, but the
  // escaped form keeps any text literal.
  std::string t(texto);
  xmlChar* esc = xmlEncodeSpecialChars(no->doc, X(t));
  xmlNodeSetContent(no, esc);
  xmlFree(esc);
}

// The W3C identifiers, compared whole: an identifier that merely ends like one names some other
// algorithm (or none), and a signature method is never taken for a digest method or the reverse.
AlgoritmoDigest AlgoritmoDeAssinatura(std::string_view id) {
  if (id == "http://www.w3.org/2000/09/xmldsig#rsa-sha1") return AlgoritmoDigest::Sha1;
  if (id == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256") return AlgoritmoDigest::Sha256;
  if (id == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512") return AlgoritmoDigest::Sha512;
  return AlgoritmoDigest::Desconhecido;
}

AlgoritmoDigest AlgoritmoDeDigest(std::string_view id) {
  if (id == "http://www.w3.org/2000/09/xmldsig#sha1") return AlgoritmoDigest::Sha1;
  if (id == "http://www.w3.org/2001/04/xmlenc#sha256") return AlgoritmoDigest::Sha256;
  if (id == "http://www.w3.org/2001/04/xmlenc#sha512") return AlgoritmoDigest::Sha512;
  return AlgoritmoDigest::Desconhecido;
}

std::string UriDaReferencia(xmlNodePtr assinatura) {
  xmlNodePtr ref = DescendenteChamado(FilhoChamado(assinatura, "SignedInfo", kNamespaceDSig),
                                      "Reference", kNamespaceDSig);
  return ref ? AtributoDoNo(ref, "URI") : std::string();
}

int ElementosComId(xmlDocPtr doc, std::string_view id) {
  int n = 0;
  PercorrerElementos(xmlDocGetRootElement(doc), [&](xmlNodePtr no, bool&) {
    for (xmlAttrPtr a = no->properties; a; a = a->next) {
      const std::string_view nome = Texto(a->name);
      if (nome != "Id" && nome != "ID" && nome != "id") continue;
      xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
      if (Texto(v) == id) ++n;
      xmlFree(v);
    }
    return true;
  });
  return n;
}

xmlNodePtr ElementoReferenciado(xmlDocPtr doc, xmlNodePtr assinatura) {
  const std::string uri = UriDaReferencia(assinatura);
  if (uri.empty()) return xmlDocGetRootElement(doc);
  if (uri.front() != '#') return nullptr;  // only same-document references are signed here
  const std::string_view id = std::string_view(uri).substr(1);
  // Two elements with the signed Id: a digest that matches one of them says nothing about
  // the one a reader takes.
  if (ElementosComId(doc, id) > 1) return nullptr;
  for (std::string_view nome : {"Id", "ID", "id"})
    if (xmlNodePtr no = ElementoComAtributo(doc, nome, id)) return no;
  return nullptr;
}

std::string CanonizarReferencia(xmlDocPtr doc, xmlNodePtr assinatura) {
  xmlNodePtr alvo = ElementoReferenciado(doc, assinatura);
  if (!alvo)
    throw ErroAssinaturaXml(ErroAssinaturaXml::Falha::ReferenciaAusente, "Reference",
                            "Elemento referenciado pela assinatura não encontrado");
  // An empty URI stands for the whole document (comments left out by the canonical form).
  const bool documentoInteiro = UriDaReferencia(assinatura).empty();
  std::string canonico;
  if (!CanonizarSubarvore(doc, documentoInteiro ? nullptr : alvo, assinatura, canonico) ||
      canonico.empty())
    throw ErroAssinaturaXml(ErroAssinaturaXml::Falha::Canonizacao, "", "Falha na canonização");
  return canonico;
}

std::string CanonizarSignedInfo(xmlDocPtr doc, xmlNodePtr assinatura) {
  xmlNodePtr si = FilhoChamado(assinatura, "SignedInfo", kNamespaceDSig);
  if (!si)
    throw ErroAssinaturaXml(ErroAssinaturaXml::Falha::ElementoAusente, "SignedInfo",
                            "SignedInfo não encontrado");
  std::string canonico;
  if (!CanonizarSubarvore(doc, si, nullptr, canonico) || canonico.empty())
    throw ErroAssinaturaXml(ErroAssinaturaXml::Falha::Canonizacao, "", "Falha na canonização");
  return canonico;
}

void CompletarAssinatura(xmlDocPtr doc, xmlNodePtr assinatura, std::string_view referenciaCanonica,
                         const FuncaoDigest& digest, const FuncaoAssinar& assinar) {
  xmlNodePtr dv = DescendenteChamado(assinatura, "DigestValue", kNamespaceDSig);
  if (!dv)
    throw ErroAssinaturaXml(ErroAssinaturaXml::Falha::ElementoAusente, "DigestValue",
                            "DigestValue não encontrado");
  DefinirTextoDoNo(dv, digest(referenciaCanonica));
  xmlNodePtr sv = DescendenteChamado(assinatura, "SignatureValue", kNamespaceDSig);
  if (!sv)
    throw ErroAssinaturaXml(ErroAssinaturaXml::Falha::ElementoAusente, "SignatureValue",
                            "SignatureValue não encontrado");
  DefinirTextoDoNo(sv, assinar(CanonizarSignedInfo(doc, assinatura)));
}

namespace {

struct LiberarMdCtx {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, LiberarMdCtx>;
struct LiberarChave {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// Visible: the nodes of one subtree (a namespace node with the element it is in scope on).
int NoDaSubarvore(void* dados, xmlNodePtr no, xmlNodePtr pai) {
  const auto raiz = static_cast<xmlNodePtr>(dados);
  for (xmlNodePtr n = (no && no->type == XML_NAMESPACE_DECL) ? pai : no; n; n = n->parent)
    if (n == raiz) return 1;
  return 0;
}

int EscreverNoDigest(void* contexto, const char* bytes, int tamanho) {
  if (tamanho < 0 ||
      EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(contexto), bytes, static_cast<std::size_t>(tamanho)) != 1)
    return -1;
  return tamanho;
}

// The digest algorithms, fetched once from the provider (an implicit fetch at every use costs
// more than digesting a document).
const EVP_MD* MdBuscado(AlgoritmoDigest alg) {
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  static EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  switch (alg) {
    case AlgoritmoDigest::Sha1: return sha1;
    case AlgoritmoDigest::Sha256: return sha256;
    case AlgoritmoDigest::Sha512: return sha512;
    case AlgoritmoDigest::Desconhecido: break;
  }
  return nullptr;
}

// One digest context per thread, made once and started again for each digest.
EVP_MD_CTX* ContextoDeDigest() {
  thread_local MdCtx ctx(EVP_MD_CTX_new());
  return ctx.get();
}

struct LiberarPKeyCtx {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// The public key of a DER certificate, ready to verify PKCS#1 v1.5 signatures with one digest.
struct ChavePublica {
  std::string der;
  AlgoritmoDigest alg = AlgoritmoDigest::Desconhecido;
  std::unique_ptr<EVP_PKEY, LiberarChave> chave;
  std::unique_ptr<EVP_PKEY_CTX, LiberarPKeyCtx> verificacao;
  TitularCertificado titular;  // who the certificate names, read while it is decoded
};

// The characters of an otherName value as ICP-Brasil writes them (an OCTET STRING of ASCII
// text, or one of the string types), trimmed.
std::string TextoDoOtherName(const ASN1_TYPE* valor) {
  if (!valor) return {};
  const ASN1_STRING* s = nullptr;
  switch (valor->type) {
    case V_ASN1_OCTET_STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_VISIBLESTRING: s = valor->value.asn1_string; break;
    default: return {};
  }
  std::string_view t(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                     static_cast<std::size_t>(std::max(ASN1_STRING_length(s), 0)));
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  return std::string(t);
}

bool SoAlfanumericos(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
  });
}

bool SoDigitos(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TitularCertificado TitularDe(X509* cert) {
  TitularCertificado r;
  using Nomes = std::unique_ptr<GENERAL_NAMES, decltype(&GENERAL_NAMES_free)>;
  Nomes nomes(static_cast<GENERAL_NAMES*>(
                  X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)),
              GENERAL_NAMES_free);
  for (int i = 0; nomes && i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
    const GENERAL_NAME* n = sk_GENERAL_NAME_value(nomes.get(), i);
    if (n->type != GEN_OTHERNAME) continue;
    char oid[64] = {};
    if (OBJ_obj2txt(oid, sizeof oid, n->d.otherName->type_id, 1) <= 0) continue;
    const std::string valor = TextoDoOtherName(n->d.otherName->value);
    const std::string_view o(oid);
    if (o == "2.16.76.1.3.3" && r.cnpj.empty() && valor.size() >= 14 &&
        SoAlfanumericos(std::string_view(valor).substr(0, 14)))
      r.cnpj = valor.substr(0, 14);
    else if (o == "2.16.76.1.3.1" && r.cpf.empty() && valor.size() >= 19 &&
             SoDigitos(std::string_view(valor).substr(8, 11)))
      r.cpf = valor.substr(8, 11);
  }
  if (!r.cnpj.empty() || !r.cpf.empty()) return r;
  // The common name "NAME:number" of the holder.
  X509_NAME* sujeito = X509_get_subject_name(cert);
  const int i = sujeito ? X509_NAME_get_index_by_NID(sujeito, NID_commonName, -1) : -1;
  if (i < 0) return r;
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(sujeito, i)));
  if (n <= 0) return r;
  const std::string cn(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n));
  OPENSSL_free(utf8);
  const std::size_t dois = cn.rfind(':');
  if (dois == std::string::npos) return r;
  const std::string_view numero = std::string_view(cn).substr(dois + 1);
  if (numero.size() == 14 && SoAlfanumericos(numero)) r.cnpj = numero;
  else if (numero.size() == 11 && SoDigitos(numero)) r.cpf = numero;
  return r;
}

// The DER bytes of a certificate's base64 text, null when unreadable or empty. The last text
// is kept, as the documents of one issuer carry the same certificate one after another.
const std::string* CertificadoDecodificado(std::string_view base64) {
  thread_local std::string texto, der;
  if (!der.empty() && base64 == texto) return &der;
  texto.clear();
  if (!DeBase64(base64, der) || der.empty()) {
    der.clear();
    return nullptr;
  }
  texto.assign(base64);
  return &der;
}

// Decoding a certificate and preparing its key cost more than the verification itself, so the
// keys of the last certificates met are kept, found by the certificate's exact bytes: a folder
// of one shop spans a certificate renewal, or holds several issuers, with their files in any
// order. Bounded, the least recently used going first; each thread keeps its own.
constexpr std::size_t kChavesGuardadas = 16;

const ChavePublica* VerificacaoDoCertificado(std::string_view der, AlgoritmoDigest alg) {
  thread_local std::vector<ChavePublica> guardadas;  // the most recently used first
  for (std::size_t i = 0; i < guardadas.size(); ++i) {
    if (guardadas[i].alg != alg || guardadas[i].der != der) continue;
    std::rotate(guardadas.begin(), guardadas.begin() + static_cast<std::ptrdiff_t>(i),
                guardadas.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return &guardadas.front();
  }
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  // Bytes after the certificate make it another text than the one decoded.
  if (!cert || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) return nullptr;
  std::unique_ptr<EVP_PKEY, LiberarChave> chave(X509_get_pubkey(cert.get()));
  const EVP_MD* md = MdBuscado(alg);
  if (!chave || !md) return nullptr;
  std::unique_ptr<EVP_PKEY_CTX, LiberarPKeyCtx> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, chave.get(), nullptr));
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1)
    return nullptr;
  if (guardadas.size() == kChavesGuardadas) guardadas.pop_back();
  ChavePublica nova;
  nova.der.assign(der);
  nova.alg = alg;
  nova.chave = std::move(chave);
  nova.verificacao = std::move(ctx);
  nova.titular = TitularDe(cert.get());
  guardadas.insert(guardadas.begin(), std::move(nova));
  return &guardadas.front();
}

// The element children of `pai` in the XML-DSig namespace, in order.
std::vector<xmlNodePtr> FilhosDSig(xmlNodePtr pai) {
  std::vector<xmlNodePtr> r;
  for (xmlNodePtr c = pai ? pai->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) r.push_back(c);
  return r;
}

bool E(xmlNodePtr no, std::string_view nome) { return ElementoChamado(no, nome, kNamespaceDSig); }

}  // namespace

std::string DigestCanonico(xmlDocPtr doc, xmlNodePtr raiz, AlgoritmoDigest alg) {
  return DigestCanonico(doc, raiz, alg, NamespacesCanonizaveis(doc));
}

std::string DigestCanonico(xmlDocPtr doc, xmlNodePtr raiz, AlgoritmoDigest alg,
                           bool namespacesCanonizaveis) {
  const EVP_MD* md = MdBuscado(alg);
  if (!md)
    throw ErroAssinaturaXml(ErroAssinaturaXml::Falha::AlgoritmoDesconhecido, "",
                            "Algoritmo de digest não suportado");
  EVP_MD_CTX* ctx = ContextoDeDigest();
  if (!ctx || EVP_DigestInit_ex2(ctx, md, nullptr) != 1) throw std::bad_alloc();
  int r = -1;
  // The subtree's canonical form written straight from the tree, in a buffer kept for the
  // thread; libxml2's canonicaliser for what that writer leaves to it.
  thread_local std::string canonico;
  canonico.clear();
  if (CanonizarElemento(raiz, canonico, namespacesCanonizaveis)) {
    r = EVP_DigestUpdate(ctx, canonico.data(), canonico.size()) == 1 && !canonico.empty() ? 1 : -1;
    if (canonico.capacity() > (std::size_t{1} << 20)) canonico = std::string();
  } else {
    std::unique_ptr<xmlOutputBuffer, LiberarSaida> buf(
        xmlOutputBufferCreateIO(EscreverNoDigest, nullptr, ctx, nullptr));
    if (!buf) throw std::bad_alloc();
    SilencioLibXml2 silencio;
    r = xmlC14NExecute(doc, NoDaSubarvore, raiz, XML_C14N_1_0, nullptr, 0, buf.get());
    if (r >= 0 && xmlOutputBufferFlush(buf.get()) < 0) r = -1;
  }
  unsigned char saida[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (r <= 0 || EVP_DigestFinal_ex(ctx, saida, &n) != 1)
    throw ErroAssinaturaXml(ErroAssinaturaXml::Falha::Canonizacao, "", "Falha na canonização");
  return std::string(reinterpret_cast<const char*>(saida), n);
}

namespace {
// Whether attribute a (named Id, ID or id) holds exactly `id`, read without copying it.
bool AtributoIdIgual(xmlDocPtr doc, xmlAttrPtr a, std::string_view id) {
  if (a->children && !a->children->next && a->children->type == XML_TEXT_NODE)
    return Texto(a->children->content) == id;
  xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
  const bool igual = Texto(v) == id;
  xmlFree(v);
  return igual;
}

bool NomeDeId(const xmlChar* nome) {
  const std::string_view n = Texto(nome);
  return n == "Id" || n == "ID" || n == "id";
}
}  // namespace

int VerificadorDeAssinaturas::Ocorrencias(std::string_view id) {
  // The first question walks the document counting that one Id; a document asked about again
  // (a container of several documents) is indexed once, so the work stays linear.
  // That walk also sees whether the document's namespace URIs can be canonicalised, which
  // the digests asked next need to know.
  if (!indexado_ && consultas_++ == 0) {
    int n = 0;
    const bool conferir = namespacesCanonizaveis_ < 0;  // the reading may have looked already
    bool canonizaveis = true;
    PercorrerElementos(xmlDocGetRootElement(doc_), [&](xmlNodePtr no, bool&) {
      for (xmlNsPtr d = no->nsDef; conferir && d && canonizaveis; d = d->next)
        canonizaveis = UriDeNamespaceCanonizavel(d->href);
      for (xmlAttrPtr a = no->properties; a; a = a->next)
        if (NomeDeId(a->name) && AtributoIdIgual(doc_, a, id)) ++n;
      return true;
    });
    if (namespacesCanonizaveis_ < 0) namespacesCanonizaveis_ = canonizaveis;
    if (formas_) n += static_cast<int>(std::count(formas_->ids.begin(), formas_->ids.end(), id));
    return n;
  }
  if (!indexado_) {
    indexado_ = true;
    PercorrerElementos(xmlDocGetRootElement(doc_), [&](xmlNodePtr no, bool&) {
      for (xmlAttrPtr a = no->properties; a; a = a->next) {
        if (!NomeDeId(a->name)) continue;
        xmlChar* v = xmlNodeListGetString(doc_, a->children, 1);
        ids_.emplace_back(Texto(v));
        xmlFree(v);
      }
      return true;
    });
    if (formas_) ids_.insert(ids_.end(), formas_->ids.begin(), formas_->ids.end());
    std::sort(ids_.begin(), ids_.end());
  }
  const auto faixa = std::equal_range(ids_.begin(), ids_.end(), id,
                                      [](std::string_view a, std::string_view b) { return a < b; });
  return static_cast<int>(faixa.second - faixa.first);
}

bool VerificadorDeAssinaturas::NamespacesCanonizaveis() {
  if (namespacesCanonizaveis_ < 0) namespacesCanonizaveis_ = platform::NamespacesCanonizaveis(doc_);
  return namespacesCanonizaveis_ != 0;
}

std::string VerificadorDeAssinaturas::Digest(xmlNodePtr no, AlgoritmoDigest alg) {
  if (formas_) {
    if (const std::string* forma = formas_->De(no)) {
      if (!NamespacesCanonizaveis() || forma->empty())
        throw ErroAssinaturaXml(ErroAssinaturaXml::Falha::Canonizacao, "",
                                "Falha na canonização");
      return CalcularDigest(alg, *forma);
    }
    // An element whose subtree holds one written apart is not whole in the tree.
    if (formas_->Dentro(no))
      throw ErroAssinaturaXml(ErroAssinaturaXml::Falha::Canonizacao, "",
                              "a forma canônica de " + std::string(Texto(no->name)) +
                                  " não foi lida");
  }
  return DigestCanonico(doc_, no, alg, NamespacesCanonizaveis());
}

namespace {

// A libxml2 tree as VerificarAssinaturaEm reads a document.
struct ArvoreVerificada {
  using No = xmlNodePtr;
  static constexpr xmlNodePtr Nulo = nullptr;
  VerificadorDeAssinaturas& verificador;
  int (VerificadorDeAssinaturas::*ocorrencias)(std::string_view);
  std::string (VerificadorDeAssinaturas::*digest)(xmlNodePtr, AlgoritmoDigest);

  static std::vector<xmlNodePtr> Filhos(xmlNodePtr no) { return FilhosDSig(no); }
  static bool E(xmlNodePtr no, std::string_view nome) { return platform::E(no, nome); }
  static std::string Nome(xmlNodePtr no) { return std::string(platform::Texto(no->name)); }
  static std::string Atributo(xmlNodePtr no, std::string_view nome) { return AtributoDoNo(no, nome); }
  static bool SemFilhos(xmlNodePtr no) { return no->children == nullptr; }
  static std::string Texto(xmlNodePtr no) { return TextoDoNo(no); }
  static bool Certificado(xmlNodePtr keyInfo, std::string& texto) {
    xmlNodePtr c = DescendenteChamado(keyInfo, "X509Certificate", kNamespaceDSig);
    if (c) texto = TextoDoNo(c);
    return c != nullptr;
  }
  static bool Dentro(xmlNodePtr no, xmlNodePtr ancestral) { return platform::Dentro(no, ancestral); }
  int Ocorrencias(std::string_view id) { return (verificador.*ocorrencias)(id); }
  std::string Digest(xmlNodePtr no, AlgoritmoDigest alg) { return (verificador.*digest)(no, alg); }
};

}  // namespace

ResultadoVerificacao VerificadorDeAssinaturas::Verificar(xmlNodePtr assinado,
                                                         xmlNodePtr assinatura) {
  ArvoreVerificada arvore{*this, &VerificadorDeAssinaturas::Ocorrencias,
                          &VerificadorDeAssinaturas::Digest};
  return VerificarAssinaturaEm(arvore, assinado, assinatura);
}

std::string ConferirValorDaAssinatura(const std::string* certificado, AlgoritmoDigest alg,
                                      std::string_view valor,
                                      const std::function<std::string()>& digestDoSignedInfo,
                                      TitularCertificado& titular) {
  const std::string* der = certificado ? CertificadoDecodificado(*certificado) : nullptr;
  if (!der) return "X509Certificate ausente ou ilegível";
  const ChavePublica* chave = VerificacaoDoCertificado(*der, alg);
  if (!chave) return "X509Certificate ilegível ou sem chave RSA";
  EVP_PKEY_CTX* verificacao = chave->verificacao.get();
  std::string bytes;
  if (!DeBase64(valor, bytes) || bytes.empty()) return "SignatureValue ilegível";
  const std::string digestSignedInfo = digestDoSignedInfo();
  if (digestSignedInfo.empty() ||
      EVP_PKEY_verify(verificacao, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      reinterpret_cast<const unsigned char*>(digestSignedInfo.data()),
                      digestSignedInfo.size()) != 1)
    return "SignatureValue não confere com o certificado da assinatura";
  titular = chave->titular;
  return {};
}

TitularCertificado TitularDoCertificado(std::string_view certificadoDER) {
  const auto* p = reinterpret_cast<const unsigned char*>(certificadoDER.data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      d2i_X509(nullptr, &p, static_cast<long>(certificadoDER.size())), X509_free);
  return cert ? TitularDe(cert.get()) : TitularCertificado{};
}

std::string CalcularDigest(AlgoritmoDigest alg, std::string_view dados) {
  const EVP_MD* md = Md(alg);
  if (!md)
    throw ErroAssinaturaXml(ErroAssinaturaXml::Falha::AlgoritmoDesconhecido, "",
                            "Algoritmo de digest não suportado");
  unsigned char saida[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(dados.data(), dados.size(), saida, &n, md, nullptr) != 1)
    throw std::runtime_error("Falha ao calcular o digest");
  return std::string(reinterpret_cast<const char*>(saida), n);
}

std::string ParaBase64(std::string_view bytes) {
  std::string r(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  std::size_t feito = 0;
  // EVP_EncodeBlock takes an int length; encode in slices that keep it in range.
  constexpr std::size_t kFatia = 3u << 24;
  for (std::size_t i = 0; i < bytes.size(); i += kFatia) {
    std::size_t n = std::min(kFatia, bytes.size() - i);
    feito += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(r.data() + feito),
                        reinterpret_cast<const unsigned char*>(bytes.data() + i),
                        static_cast<int>(n)));
  }
  r.resize(feito);
  return r;
}

bool DeBase64(std::string_view texto, std::string& bytes) {
  std::string limpo;
  limpo.reserve(texto.size());
  for (char c : texto)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') limpo.push_back(c);
  bytes.clear();
  if (limpo.size() % 4 != 0 || limpo.size() > static_cast<std::size_t>(INT_MAX)) return false;
  if (limpo.empty()) return true;
  bytes.resize(limpo.size() / 4 * 3);
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                          reinterpret_cast<const unsigned char*>(limpo.data()),
                          static_cast<int>(limpo.size()));
  if (n < 0) return false;
  std::size_t pad = 0;
  if (limpo.back() == '=') ++pad;
  if (limpo.size() >= 2 && limpo[limpo.size() - 2] == '=') ++pad;
  bytes.resize(static_cast<std::size_t>(n) - pad);
  return true;
}

bool VerificarAssinaturaRSA(std::string_view certificadoDER, AlgoritmoDigest alg,
                            std::string_view dados, std::string_view assinatura) {
  const EVP_MD* md = Md(alg);
  if (!md) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(certificadoDER.data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      d2i_X509(nullptr, &p, static_cast<long>(certificadoDER.size())), X509_free);
  if (!cert) return false;
  EVP_PKEY* chave = X509_get0_pubkey(cert.get());
  if (!chave) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, chave) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(assinatura.data()),
                          assinatura.size(), reinterpret_cast<const unsigned char*>(dados.data()),
                          dados.size()) == 1;
}

}  // namespace fiscorra::platform
