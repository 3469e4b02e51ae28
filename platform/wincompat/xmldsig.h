#pragma once
// The enveloped XML-DSig core shared by both XML-signing routes (the DOM/digital-signature
// objects and the direct libxml2 back-end): safe parsing of outside XML, Canonical XML 1.0 of a
// subtree, the reference of a Signature element, filling a signature template and checking a
// signature. Digests and RSA come from callers (the crypto back-end of the facade), or from
// OpenSSL directly through the small helpers at the end.

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fiscorra::platform {

inline constexpr std::string_view kNamespaceDSig = "http://www.w3.org/2000/09/xmldsig#";

// One-time libxml2 initialisation (thread safe). Changes no process-wide parser default: every
// parse here asks for its own safe options.
void IniciarLibXml2();

// While alive, libxml2 reports of this thread go nowhere instead of to stderr (the library's
// last error is still kept, and contexts with handlers of their own still get theirs).
class SilencioLibXml2 {
public:
  SilencioLibXml2();
  ~SilencioLibXml2();
  SilencioLibXml2(const SilencioLibXml2&) = delete;
  SilencioLibXml2& operator=(const SilencioLibXml2&) = delete;

private:
  xmlStructuredErrorFunc anterior_;
  void* contextoAnterior_;
};

struct LiberarDocXml {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocXml = std::unique_ptr<xmlDoc, LiberarDocXml>;

struct ErroDeLeituraXml {
  int codigo = 0;  // libxml2 error code, 0 when parsed
  int linha = 0;
  int coluna = 0;
  std::string mensagem;
};

// Parses XML that came from outside, as UTF-8 whatever its declaration names: no network, no DTD loading, no external entities and no
// entity substitution (the predefined entities and character references are always read).
// Null on failure, with the first error in `erro` when given.
DocXml LerXmlSeguro(std::string_view texto, ErroDeLeituraXml* erro = nullptr,
                    bool manterBrancos = true);

// LerXmlSeguro's reading (blanks kept) for a tree that is only read, never changed: short texts
// live inside their nodes, so changing one (its content, its neighbours) is not allowed. The
// tree shares the reading thread's dictionary of names: free it on that thread.
DocXml LerXmlParaConsulta(std::string_view texto, ErroDeLeituraXml* erro = nullptr);

// The canonical forms of chosen elements of a document, written while it was read instead of
// built into its tree (LerXmlCanonizando).
struct FormasCanonicas {
  // Each chosen element as it stands in the tree (its attributes and namespace declarations,
  // no children) with the canonical form (C14N 1.0, no comments) of its whole subtree.
  std::vector<std::pair<xmlNodePtr, std::string>> formas;
  // The values of the attributes named Id, ID or id inside those subtrees (not in the tree).
  std::vector<std::string> ids;
  // Whether the reading found every namespace URI of the document one canonical XML takes
  // (NamespacesCanonizaveis); false when it did not look.
  bool namespacesCanonizaveis = false;

  const std::string* De(xmlNodePtr no) const;
  // Whether a chosen element lies in the subtree of `no` (itself excluded): that subtree is
  // not whole in the tree.
  bool Dentro(xmlNodePtr no) const;
};

// LerXmlParaConsulta's reading, where the subtree of each element that `escolher` takes (asked
// of every element as it is built, its ancestors already in the tree) is written in canonical
// form as it is read instead of built: the tree holds that element with its attributes and
// declarations and none of its children. What the writing does not take on (a DTD, an entity
// reference, xml: attributes to inherit, a namespace URI canonical XML refuses) makes it read
// the whole tree, as LerXmlParaConsulta does, with no forms.
DocXml LerXmlCanonizando(std::string_view texto, ErroDeLeituraXml* erro,
                         const std::function<bool(xmlNodePtr)>& escolher, FormasCanonicas& formas);

namespace detalhe {
// LerXmlParaConsulta with the caller's SAX handler in place of libxml2's tree builder; the
// handler finds `privado` in the parser context's _private.
DocXml LerXmlParaConsultaComSax(std::string_view texto, ErroDeLeituraXml* erro,
                                struct _xmlSAXHandler* sax, void* privado);
}  // namespace detalhe

// Whether a text from outside is well-formed XML (namespaces aside), checked as LerXmlSeguro
// reads it but without building a tree; the first error in `erro` when not.
bool XmlBemFormado(std::string_view texto, ErroDeLeituraXml* erro = nullptr);

// Serialises the whole document as UTF-8 (empty elements with start and end tag, no added
// indentation); `comDeclaracao` false leaves the XML declaration out.
std::string SerializarDocumento(xmlDocPtr doc, bool comDeclaracao);
// Serialises one node and its subtree.
std::string SerializarNo(xmlDocPtr doc, xmlNodePtr no);

// Canonical XML 1.0 without comments of the subtree of `raiz` (the whole document when null),
// leaving out the subtree of `excluir` (when not null). False when libxml2 fails.
bool CanonizarSubarvore(xmlDocPtr doc, xmlNodePtr raiz, xmlNodePtr excluir, std::string& saida);
// The same for the union of several subtrees (none: nothing is visible).
bool CanonizarSubarvores(xmlDocPtr doc, const std::vector<xmlNodePtr>& raizes, xmlNodePtr excluir,
                         std::string& saida);

// Canonical XML 1.0 without comments of the subtree of element `raiz`, appended to `saida`
// (the same bytes as CanonizarSubarvore). False, with `saida` as it was, for a tree it leaves
// to CanonizarSubarvore: an entity reference in the tree, xml: attributes the element would
// inherit, a relative namespace URI.
bool CanonizarElemento(xmlNodePtr raiz, std::string& saida);
// The same, for a caller that already knows NamespacesCanonizaveis of the element's document (it
// canonicalises several elements of a tree it does not change, and asks once).
bool CanonizarElemento(xmlNodePtr raiz, std::string& saida, bool namespacesCanonizaveis);

// Whether every namespace URI the document declares is one canonical XML takes (absolute, and
// readable as a URI); libxml2 refuses the canonical form of any part of a document otherwise.
bool NamespacesCanonizaveis(xmlDocPtr doc);
bool UriDeNamespaceCanonizavel(const xmlChar* href);

// Local name and namespace URI comparison of an element (an empty namespace matches any).
bool ElementoChamado(xmlNodePtr no, std::string_view nomeLocal, std::string_view ns = {});
// First element child of `pai` with that local name (and namespace, when given).
xmlNodePtr FilhoChamado(xmlNodePtr pai, std::string_view nomeLocal, std::string_view ns = {});
// First element of the subtree of `inicio` (itself included) in document order with that
// local name (and namespace, when given).
xmlNodePtr DescendenteChamado(xmlNodePtr inicio, std::string_view nomeLocal,
                              std::string_view ns = {});
// First element in document order whose attribute `atributo` has the value `valor`.
xmlNodePtr ElementoComAtributo(xmlDocPtr doc, std::string_view atributo, std::string_view valor);
// Visits the elements of the subtree of `raiz` (itself included) in document order;
// `visitar` returns whether to go into the element's children. It stops early when `visitar`
// sets `parar`.
void PercorrerElementos(xmlNodePtr raiz, const std::function<bool(xmlNodePtr, bool& parar)>& visitar);
std::string TextoDoNo(xmlNodePtr no);
void DefinirTextoDoNo(xmlNodePtr no, std::string_view texto);
std::string AtributoDoNo(xmlNodePtr no, std::string_view nome);

// The algorithm of a SignatureMethod (RSA with that digest) or a DigestMethod identifier, by
// its W3C URI exactly; Desconhecido for any other text.
enum class AlgoritmoDigest { Desconhecido, Sha1, Sha256, Sha512 };
AlgoritmoDigest AlgoritmoDeAssinatura(std::string_view identificador);
AlgoritmoDigest AlgoritmoDeDigest(std::string_view identificador);

// Failures of the signing core; `falha` tells them apart so each back-end can give its own text.
class ErroAssinaturaXml : public std::runtime_error {
public:
  enum class Falha {
    Canonizacao,          // C14N failed or gave nothing
    ReferenciaAusente,    // the Reference URI names no element
    ElementoAusente,      // a part of the Signature element is missing (see Elemento())
    AlgoritmoDesconhecido
  };
  ErroAssinaturaXml(Falha falha, std::string elemento, const std::string& texto)
      : std::runtime_error(texto), falha_(falha), elemento_(std::move(elemento)) {}
  Falha Tipo() const { return falha_; }
  const std::string& Elemento() const { return elemento_; }

private:
  Falha falha_;
  std::string elemento_;
};

// The element a Signature's Reference points at: the element whose Id (or ID, id) attribute
// holds the URI after "#", or the root element for an empty URI. Null when none, and when
// more than one element carries that Id (which of them was signed cannot be told).
xmlNodePtr ElementoReferenciado(xmlDocPtr doc, xmlNodePtr assinatura);
// The URI of a Signature's Reference ("" when it has none).
std::string UriDaReferencia(xmlNodePtr assinatura);
// How many elements carry `id` in an Id, ID or id attribute.
int ElementosComId(xmlDocPtr doc, std::string_view id);

// Canonical form of what an enveloped signature signs: the referenced element (the whole
// document for an empty URI) without the Signature element. Raises ErroAssinaturaXml.
std::string CanonizarReferencia(xmlDocPtr doc, xmlNodePtr assinatura);

// Canonical form of the SignedInfo of this Signature element. Raises ErroAssinaturaXml.
std::string CanonizarSignedInfo(xmlDocPtr doc, xmlNodePtr assinatura);

// Digest and signature makers: each returns the Base64 text that goes into the element.
using FuncaoDigest = std::function<std::string(std::string_view canonico)>;
using FuncaoAssinar = std::function<std::string(std::string_view signedInfoCanonico)>;

// Fills a Signature template already in the document: DigestValue from the canonical reference
// text, then SignatureValue over the canonical SignedInfo. Raises ErroAssinaturaXml when the
// template lacks DigestValue or SignatureValue; the makers' failures pass through.
void CompletarAssinatura(xmlDocPtr doc, xmlNodePtr assinatura, std::string_view referenciaCanonica,
                         const FuncaoDigest& digest, const FuncaoAssinar& assinar);

// --- Checking an enveloped signature of one element, as a reader of a document needs it ------

// What checking found. `digest` is computed from the canonical content of the element that is
// checked, never read from the signature, and is given only when the whole signature holds.
struct ResultadoVerificacao {
  bool valida = false;
  std::string digest;  // Base64, as the signature and a protocol write it
  std::string motivo;  // why the signature does not hold, for the operator
  // The holder of the certificate that signed, as ICP-Brasil certificates name it (see
  // TitularDoCertificado); given only when the signature holds.
  std::string cnpjTitular;
  std::string cpfTitular;
};

// The holder an ICP-Brasil certificate names: a company's CNPJ (14 characters, letters kept)
// from the subject alternative name's otherName 2.16.76.1.3.3, a person's CPF (11 digits) from
// 2.16.76.1.3.1 (where it follows the birth date), else from the subject's common name
// "NAME:number". Both empty when the certificate names neither.
struct TitularCertificado {
  std::string cnpj;
  std::string cpf;
};
TitularCertificado TitularDoCertificado(std::string_view certificadoDER);

// Checks that `assinatura` (a Signature element) signs exactly the element `assinado`, the one
// the caller shows: SignedInfo names the canonical form C14N 1.0 and one Reference whose URI is
// "#" followed by the Id of `assinado` exactly, with the transforms enveloped-signature and
// C14N 1.0 only; no other element of the document carries that Id; the digest of the canonical
// content of `assinado` equals DigestValue; and SignatureValue verifies over the canonical
// SignedInfo with the public key of the first X509Certificate of KeyInfo. The certificate's
// chain and validity are not looked at: the signature proves the content, not who may sign.
// Never raises for what the document holds.
class VerificadorDeAssinaturas {
public:
  // `formas`: the canonical forms of elements whose subtrees the tree does not hold, when the
  // document was read by LerXmlCanonizando.
  explicit VerificadorDeAssinaturas(xmlDocPtr doc, const FormasCanonicas* formas = nullptr)
      : doc_(doc),
        formas_(formas),
        namespacesCanonizaveis_(formas && formas->namespacesCanonizaveis ? 1 : -1) {}
  ResultadoVerificacao Verificar(xmlNodePtr assinado, xmlNodePtr assinatura);

private:
  int Ocorrencias(std::string_view id);
  bool NamespacesCanonizaveis();
  std::string Digest(xmlNodePtr no, AlgoritmoDigest alg);

  xmlDocPtr doc_;
  const FormasCanonicas* formas_;
  int namespacesCanonizaveis_;  // -1 until known
  bool indexado_ = false;
  int consultas_ = 0;
  std::vector<std::string> ids_;  // every Id, ID or id value of the document, sorted
};

// The digest of the canonical form (C14N 1.0, no comments) of the subtree of `raiz`, made as the
// canonical text is written, without keeping it. Raw bytes; raises ErroAssinaturaXml.
std::string DigestCanonico(xmlDocPtr doc, xmlNodePtr raiz, AlgoritmoDigest alg);
// The same, with NamespacesCanonizaveis(doc) already known.
std::string DigestCanonico(xmlDocPtr doc, xmlNodePtr raiz, AlgoritmoDigest alg,
                           bool namespacesCanonizaveis);

// --- OpenSSL helpers for routes that digest and verify on their own --------------------------

std::string CalcularDigest(AlgoritmoDigest alg, std::string_view dados);  // raw bytes
std::string ParaBase64(std::string_view bytes);
bool DeBase64(std::string_view texto, std::string& bytes);  // blanks and line breaks skipped
// Checks an RSA PKCS#1 v1.5 signature with the public key of a DER certificate.
bool VerificarAssinaturaRSA(std::string_view certificadoDER, AlgoritmoDigest alg,
                            std::string_view dados, std::string_view assinatura);

}  // namespace fiscorra::platform
