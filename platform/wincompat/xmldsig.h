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

std::string ParaBase64(std::string_view bytes);
bool DeBase64(std::string_view texto, std::string& bytes);  // blanks and line breaks skipped

inline constexpr std::string_view kC14N10 = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr std::string_view kEnvelopada =
    "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

// The last step of checking a signature whose content matched: the certificate KeyInfo carries
// (`certificado`, its Base64 text; null when there is none) must be an RSA certificate and
// SignatureValue (`valor`, its Base64 text) must verify with its key over the digest of the
// canonical SignedInfo (`digestDoSignedInfo`, asked only then; it may raise ErroAssinaturaXml).
// Empty when it verifies, with the certificate's holder in `titular`; else the refusal.
std::string ConferirValorDaAssinatura(const std::string* certificado, AlgoritmoDigest alg,
                                      std::string_view valor,
                                      const std::function<std::string()>& digestDoSignedInfo,
                                      TitularCertificado& titular);

// The checks of VerificadorDeAssinaturas::Verificar on any reading of a document that gives,
// through `d`: `No` (an element; `Nulo` when none), `Filhos(no)` (its element children),
// `E(no, nome)` (an element of that local name in the XML-DSig namespace), `Nome(no)` (its local
// name), `Atributo(no, nome)` (the value of its attribute of that name in no namespace, as XML
// reads it; empty when absent), `SemFilhos(no)` (it holds no node at all), `Texto(no)` (the
// character data of its content and its descendants'), `Certificado(keyInfo)` (the text of the
// first X509Certificate of the XML-DSig namespace in KeyInfo; false when none), `Dentro(a, b)`
// (a is b or inside it), `Ocorrencias(id)` (the elements of the document carrying `id` in an Id,
// ID or id attribute) and `Digest(no, alg)` (the raw digest of its canonical form; it may raise
// ErroAssinaturaXml). One sequence of checks, so every reading gives the same verdict and says
// the same why.
template <class Documento>
ResultadoVerificacao VerificarAssinaturaEm(Documento& d, typename Documento::No assinado,
                                           typename Documento::No assinatura) {
  using No = typename Documento::No;
  ResultadoVerificacao r;
  const auto recusa = [&](const std::string& motivo) {
    r.motivo = "assinatura inválida: " + motivo;
    return r;
  };
  if (assinado == Documento::Nulo || assinatura == Documento::Nulo) {
    r.motivo = "assinatura ausente";
    return r;
  }
  try {
    // SignedInfo: its canonical form, its signature method and the one reference.
    const std::vector<No> partes = d.Filhos(assinatura);
    if (partes.size() < 3 || !d.E(partes[0], "SignedInfo") || !d.E(partes[1], "SignatureValue") ||
        !d.E(partes[2], "KeyInfo"))
      return recusa("o elemento Signature não tem SignedInfo, SignatureValue e KeyInfo");
    const std::vector<No> si = d.Filhos(partes[0]);
    if (si.size() != 3 || !d.E(si[0], "CanonicalizationMethod") || !d.E(si[1], "SignatureMethod") ||
        !d.E(si[2], "Reference"))
      return recusa("SignedInfo deve ter uma só referência");
    if (d.Atributo(si[0], "Algorithm") != kC14N10) return recusa("método de canonização não aceito");
    const AlgoritmoDigest algAssinatura = AlgoritmoDeAssinatura(d.Atributo(si[1], "Algorithm"));
    if (algAssinatura == AlgoritmoDigest::Desconhecido)
      return recusa("método de assinatura não aceito");

    // The reference names the element shown, by its Id exactly, and nothing else bears it.
    const No referencia = si[2];
    const std::string id = d.Atributo(assinado, "Id");
    if (id.empty() || d.Atributo(referencia, "URI") != "#" + id)
      return recusa("a referência \"" + d.Atributo(referencia, "URI") + "\" não é o elemento " +
                    d.Nome(assinado) + " do documento (Id \"" + id + "\")");
    if (d.Ocorrencias(id) != 1)
      return recusa("o Id \"" + id + "\" aparece em mais de um elemento do documento");
    const std::vector<No> ref = d.Filhos(referencia);
    if (ref.size() != 3 || !d.E(ref[0], "Transforms") || !d.E(ref[1], "DigestMethod") ||
        !d.E(ref[2], "DigestValue"))
      return recusa("a referência deve ter Transforms, DigestMethod e DigestValue");
    const std::vector<No> transformacoes = d.Filhos(ref[0]);
    if (transformacoes.size() != 2 || !d.E(transformacoes[0], "Transform") ||
        !d.E(transformacoes[1], "Transform") ||
        d.Atributo(transformacoes[0], "Algorithm") != kEnvelopada ||
        d.Atributo(transformacoes[1], "Algorithm") != kC14N10 || !d.SemFilhos(transformacoes[0]) ||
        !d.SemFilhos(transformacoes[1]))
      return recusa("transformações não aceitas (só enveloped-signature e C14N)");
    const AlgoritmoDigest algDigest = AlgoritmoDeDigest(d.Atributo(ref[1], "Algorithm"));
    if (algDigest == AlgoritmoDigest::Desconhecido) return recusa("método de digest não aceito");

    // The signature stands outside the element it signs, so the enveloped transform removes
    // nothing from it; one inside would sign a content it changes.
    if (d.Dentro(assinatura, assinado)) return recusa("a assinatura está dentro do elemento assinado");

    std::string digestEscrito;
    if (!DeBase64(d.Texto(ref[2]), digestEscrito) || digestEscrito.empty())
      return recusa("DigestValue ilegível");
    const std::string digest = d.Digest(assinado, algDigest);
    if (digest != digestEscrito)
      return recusa("o conteúdo de " + d.Nome(assinado) +
                    " foi alterado depois de assinado (o digest não confere)");

    std::string certificado;
    const bool comCertificado = d.Certificado(partes[2], certificado);
    TitularCertificado titular;
    const std::string motivo = ConferirValorDaAssinatura(
        comCertificado ? &certificado : nullptr, algAssinatura, d.Texto(partes[1]),
        [&] { return d.Digest(partes[0], algAssinatura); }, titular);
    if (!motivo.empty()) return recusa(motivo);
    r.valida = true;
    r.digest = ParaBase64(digest);
    r.cnpjTitular = titular.cnpj;
    r.cpfTitular = titular.cpf;
    return r;
  } catch (const ErroAssinaturaXml& e) {
    return recusa(e.what());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return recusa(e.what());
  }
}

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
// Checks an RSA PKCS#1 v1.5 signature with the public key of a DER certificate.
bool VerificarAssinaturaRSA(std::string_view certificadoDER, AlgoritmoDigest alg,
                            std::string_view dados, std::string_view assinatura);

}  // namespace fiscorra::platform
