/*
 * Signs XML, checks XML signatures and validates XML against a schema, using the platform's DOM,
 * schema-cache and digital-signature objects. To sign, the input is converted with DeUTF8 and its
 * line breaks are removed. The signature node and namespace selection are then adjusted, and a
 * template is inserted when one is needed. The signature object fills in the template and calls
 * back into the facade's crypto back-end with the loaded certificate. Validar and
 * ValidarAssinatura load the document the same way and report problems in MsgErro. Only runtime
 * errors from the library objects become EFscDFeException. AjustarParametrosAssinatura is shared
 * by signing and checking, so both select the same node with the same ds declaration.
 */
#include "security/FscDFeXsMsXml.h"

#include <stdexcept>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/fcSignature.h"
#include "platform/wincompat/xmldom.h"

namespace fiscorra::security {

using core::EFscDFeException;
using platform::AlgoritmoDigest;
using platform::DOMDocument50;
using platform::MXDigitalSignature50;

namespace {

// SHA-256 and SHA-512 map one to one; every other value of the enum becomes dgstSHA1.
TSSLDgst DigestDoAlgoritmo(AlgoritmoDigest alg) {
  switch (alg) {
    case AlgoritmoDigest::Sha256: return TSSLDgst::dgstSHA256;
    case AlgoritmoDigest::Sha512: return TSSLDgst::dgstSHA512;
    default: return TSSLDgst::dgstSHA1;
  }
}

// The signed text must be the delivered text: line breaks, which the delivered document may
// not carry, go before the digest is made, not after.
std::string SemQuebrasDeLinha(const std::string& xml) {
  std::string r;
  r.reserve(xml.size());
  // CR and LF are dropped, not replaced, so "a\r\n  b" becomes "a  b" and the spaces that followed
  // the break stay.
  for (char c : xml)
    if (c != '\r' && c != '\n') r.push_back(c);
  return r;
}

}  // namespace

void TDFeSSLXmlSignMsXml::AjustarParametrosAssinatura(std::string& SignatureNode,
                                                       std::string& SelectionNamespaces) {
  if (SignatureNode.empty()) SignatureNode = kSignatureNodePadrao;
  const std::string ds = kDeclaracaoDs;
  // The test is a plain prefix comparison: a selection that declares ds later in the string still
  // gets the declaration put in front, joined by one space.
  if (SelectionNamespaces.empty())
    SelectionNamespaces = ds;
  else if (SelectionNamespaces.compare(0, ds.size(), ds) != 0)
    SelectionNamespaces = ds + " " + SelectionNamespaces;
}

std::string TDFeSSLXmlSignMsXml::AssinarComObjetos(
    const std::string& ConteudoXML, const std::string& docElement, std::string SignatureNode,
    std::string SelectionNamespaces, const std::string& IdSignature,
    const std::string& NomeAtributoId, const std::string& semNo, const std::string& semChave,
    const std::vector<std::string>& certificados) {
  // This comes first because both the key callback and the DER certificate read below depend on
  // the loaded certificate.
  DFeSSL->GarantirCertificadoCarregado();
  // The text goes through DeUTF8 here and is turned back with ParaUTF8 on return, so callers pass
  // and receive UTF-8.
  std::string xml = SemQuebrasDeLinha(core::DeUTF8(ConteudoXML));
  AjustarParametrosAssinatura(SignatureNode, SelectionNamespaces);
  // With the default node and a signature already present, that signature is filled in place; a
  // custom SignatureNode always gets a new template inserted.
  if (!core::DocumentoTemAssinatura(xml) || SignatureNode != kSignatureNodePadrao)
    xml = InserirModeloAssinatura(xml, false, docElement, IdSignature, NomeAtributoId);

  try {
    DOMDocument50 doc;
    doc.async = false;
    doc.validateOnParse = false;
    // Keeping whitespace means the digests cover the same characters that doc.xml() later
    // serialises.
    doc.preserveWhiteSpace = true;
    // The whole XML is appended so the caller sees the text that failed to load.
    if (!doc.loadXML(xml)) throw EFscDFeException("Não foi possível carregar XML\r\n" + xml);
    // This must be set before selectSingleNode, since the ds prefix in SignatureNode resolves only
    // through this declaration.
    doc.setProperty("SelectionNamespaces", SelectionNamespaces);

    MXDigitalSignature50 dsig;
    dsig.setSignature(&doc, doc.selectSingleNode(SignatureNode));
    if (!dsig.signature()) throw EFscDFeException(semNo);
    dsig.setStore(certificados);

    std::string der;
    core::DecodificarBase64(DFeSSL->DadosCertificado().DERBase64, der);
    // Only the facade pointer is captured, so the callback does not reach this object while the
    // signature object runs it.
    TDFeSSL* ssl = DFeSSL;
    auto chave = dsig.createKeyFromSigner(
        [ssl](std::string_view dados, AlgoritmoDigest alg) {
          // The signature object passes the bytes and its digest choice; the back-end returns the
          // result in binary form (tsBinary), not as text.
          return ssl->CalcHashTexto(std::string(dados), DigestDoAlgoritmo(alg),
                                    TTipoSaidaHash::tsBinary, true);
        },
        der);
    if (!chave) throw EFscDFeException(semChave);
    // CERTIFICATES has certificates written into KeyInfo; which ones depends on the store set
    // above.
    if (!dsig.sign(chave, MXDigitalSignature50::CERTIFICATES))
      throw EFscDFeException("Assinatura Falhou.");
    return core::ParaUTF8(doc.xml());
  } catch (const std::runtime_error& e) {
    // Failures of the DOM and signature objects reach callers as the library's own kind.
    throw EFscDFeException(e.what());
  }
}

std::string TDFeSSLXmlSignMsXml::Assinar(const std::string& ConteudoXML,
                                         const std::string& docElement, const std::string&,
                                         const std::string& SignatureNode,
                                         const std::string& SelectionNamespaces,
                                         const std::string& IdSignature,
                                         const std::string& NomeAtributoId) {
  // The empty certificate list leaves KeyInfo to the key's certificate, and the two texts become
  // the exceptions raised for a missing node and a missing key.
  std::string assinado =
      AssinarComObjetos(ConteudoXML, docElement, SignatureNode, SelectionNamespaces, IdSignature,
                        NomeAtributoId, "Erro ao encontrar nó para Assinatura",
                        "Falha ao obter a Chave Privada do Certificado para Assinatura.", {});
  // The certificate element carries exactly the loaded certificate.
  return AjustarAssinatura(assinado, DFeSSL->DadosCertificado().DERBase64);
}

bool TDFeSSLXmlSignMsXml::Validar(const std::string& ConteudoXML,
                                  const std::string& ArquivoSchema, std::string& MsgErro) {
  // Both a load failure and a finished validation overwrite MsgErro, so it never keeps text from
  // an earlier call.
  MsgErro.clear();
  try {
    DOMDocument50 doc;
    auto cache = std::make_shared<platform::XMLSchemaCache50>();
    doc.async = false;
    doc.resolveExternals = false;
    doc.validateOnParse = true;
    if (!doc.loadXML(core::DeUTF8(ConteudoXML))) {
      const auto& e = doc.parseError();
      // The message has the form "Err: 5, Lin: 3, Pos: 12 - <reason>", built from the parser's
      // error record.
      MsgErro = "Não foi possível carregar o arquivo.\r\nErr: " + std::to_string(e.errorCode) +
                ", Lin: " + std::to_string(e.line) + ", Pos: " + std::to_string(e.linepos) +
                " - " + e.reason;
      return false;
    }
    // The schema is registered under the facade's NameSpaceURI before validate() checks the loaded
    // document against the cache.
    cache->add(DFeSSL->NameSpaceURI, ArquivoSchema);
    doc.schemas = cache;
    platform::XmlParseError e = doc.validate();
    MsgErro = e.reason;
    // Success means an error code of 0; MsgErro still receives whatever reason validate() gave,
    // which may be empty.
    return e.errorCode == 0;
  } catch (const std::runtime_error& e) {
    throw EFscDFeException(e.what());
  }
}

bool TDFeSSLXmlSignMsXml::ValidarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                                            const std::string&, const std::string& SignatureNode,
                                            const std::string& SelectionNamespaces,
                                            const std::string&, const std::string&) {
  MsgErro.clear();
  // Copies are adjusted so the caller's strings stay as given, and an empty node selects
  // .//ds:Signature just as signing does.
  std::string no = SignatureNode, selecao = SelectionNamespaces;
  AjustarParametrosAssinatura(no, selecao);
  try {
    DOMDocument50 doc;
    doc.async = false;
    doc.validateOnParse = false;
    doc.preserveWhiteSpace = true;
    MXDigitalSignature50 dsig;
    if (!doc.loadXML(core::DeUTF8(ConteudoXML))) {
      // Unlike Validar, the parser's code, line and position are not added here.
      MsgErro = "Não foi possível carregar o arquivo.";
      return false;
    }
    doc.setProperty("SelectionNamespaces", selecao);
    dsig.setSignature(&doc, doc.selectSingleNode(no));
    if (!dsig.signature()) {
      MsgErro = "Não foi possível ler o nó de Assinatura (" + no + ")";
      return false;
    }
    // The path is searched relative to the selected signature node, so a certificate inside any
    // other signature in the document is not used.
    xmlNodePtr certificado = doc.selectSingleNode(kCaminhoCertificado, dsig.signature());
    if (!certificado) {
      MsgErro = "Erro ao ler <X509Data> da Assinatura";
      return false;
    }
    // The key is built from the certificate embedded in the signature itself, not from a
    // certificate store.
    auto chave = dsig.createKeyFromNode(certificado);
    if (!chave) {
      MsgErro = "Erro obter a Chave Publica de <X509Certificate>";
      return false;
    }
    try {
      // A null result from verify counts as invalid and leaves MsgErro empty; a runtime error
      // during verification is reported in MsgErro instead of being thrown.
      return dsig.verify(chave) != nullptr;
    } catch (const std::runtime_error& e) {
      MsgErro = std::string("Erro ao verificar assinatura do arquivo: ") + e.what();
      return false;
    }
  } catch (const std::runtime_error& e) {
    // Errors outside the verification step, such as loading or selecting nodes, are rethrown as
    // EFscDFeException.
    throw EFscDFeException(e.what());
  }
}

}  // namespace fiscorra::security
