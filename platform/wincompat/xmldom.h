#pragma once
// Stand-ins, over libxml2 and OpenSSL, for the COM XML objects the MSXML signing back-end uses:
// the DOM document (load, XPath selection with selection namespaces, serialisation, schema
// validation), the schema cache and the XML digital-signature object with its key objects.
// Only what that back-end calls is here. Failures that the COM objects report as errors of the
// call raise std::runtime_error.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/wincompat/xmldsig.h"

namespace fiscorra::platform {

// The parse or validation error of a document (the COM parse-error object).
struct XmlParseError {
  long errorCode = 0;  // 0: no error
  std::string reason;
  long line = 0;
  long linepos = 0;
};

// Compiled XSD files by target namespace.
class XMLSchemaCache50 {
public:
  XMLSchemaCache50();
  ~XMLSchemaCache50();
  XMLSchemaCache50(const XMLSchemaCache50&) = delete;
  XMLSchemaCache50& operator=(const XMLSchemaCache50&) = delete;

  // Compiles the schema file for documents of `namespaceURI`; a schema that does not compile
  // raises with the compiler's first message.
  void add(std::string_view namespaceURI, const std::string& arquivoSchema);

  struct Entrada;
  const std::vector<std::unique_ptr<Entrada>>& Entradas() const { return entradas_; }

private:
  std::vector<std::unique_ptr<Entrada>> entradas_;
};

class DOMDocument50 {
public:
  bool async = true;
  bool validateOnParse = true;    // there is no DTD loading, so nothing to validate on parse
  bool resolveExternals = false;  // external resources are never fetched, whatever it says
  bool preserveWhiteSpace = false;
  std::shared_ptr<XMLSchemaCache50> schemas;

  // Parses the text (replacing any previous document); false with parseError filled on failure.
  bool loadXML(std::string_view texto);
  // Only "SelectionNamespaces" is known: blank-separated xmlns:prefix="uri" declarations that
  // the XPath selections resolve prefixes with.
  void setProperty(std::string_view nome, std::string_view valor);
  // First node of the XPath expression, evaluated at `contexto` (the document when null); null
  // when nothing matches. An expression that does not compile raises.
  xmlNodePtr selectSingleNode(std::string_view xpath, xmlNodePtr contexto = nullptr) const;
  // The document as text: the declaration, when the loaded text had one, without encoding
  // (the text is already decoded), then the nodes of the document.
  std::string xml() const;
  const XmlParseError& parseError() const { return parseError_; }
  // Validates against the cached schema of the root element's namespace.
  XmlParseError validate() const;

  xmlDocPtr Documento() const { return doc_.get(); }

private:
  DocXml doc_;
  bool tinhaDeclaracao_ = false;
  XmlParseError parseError_;
  std::vector<std::pair<std::string, std::string>> prefixos_;
};

// A key of the digital-signature object: a signer (private key held by whoever created it)
// and/or the certificate it belongs to (DER), whose public key verifies.
class IXMLDSigKey {
public:
  using Assinador = std::function<std::string(std::string_view dados, AlgoritmoDigest alg)>;
  IXMLDSigKey(Assinador assinador, std::string certificadoDER)
      : assinador_(std::move(assinador)), certificado_(std::move(certificadoDER)) {}
  bool PodeAssinar() const { return static_cast<bool>(assinador_); }
  // Raw RSA PKCS#1 v1.5 signature of the data.
  std::string Assinar(std::string_view dados, AlgoritmoDigest alg) const {
    return assinador_(dados, alg);
  }
  const std::string& CertificadoDER() const { return certificado_; }

private:
  Assinador assinador_;
  std::string certificado_;
};
using XMLDSigKey = std::shared_ptr<IXMLDSigKey>;

class MXDigitalSignature50 {
public:
  // Key-info options of sign: 0 leaves KeyInfo alone; 2 writes the certificates (those of the
  // store when one is set, else the key's own) into KeyInfo.
  static constexpr int CERTIFICATES = 2;

  // Points the object at a Signature element of the document; reading `signature` back gives
  // null when the node is not an XML-DSig Signature element.
  void setSignature(const DOMDocument50* doc, xmlNodePtr no);
  xmlNodePtr signature() const { return assinatura_; }
  // Certificates (DER) the key-info option writes.
  void setStore(std::vector<std::string> certificadosDER) { store_ = std::move(certificadosDER); }

  // A key that signs through the given signer; null without a signer.
  XMLDSigKey createKeyFromSigner(IXMLDSigKey::Assinador assinador, std::string certificadoDER);
  // The public key of a X509Certificate element; null when it holds no certificate.
  XMLDSigKey createKeyFromNode(xmlNodePtr noCertificado);
  // Computes the digest and the signature value of the template; returns the key, null when
  // signing was not possible. Failures of the signer pass through.
  XMLDSigKey sign(const XMLDSigKey& chave, int keyInfo);
  // Checks the reference digest and the signature value with the key's certificate; returns
  // the key, or raises with the reason when the signature does not hold.
  XMLDSigKey verify(const XMLDSigKey& chave);

private:
  const DOMDocument50* doc_ = nullptr;
  xmlNodePtr assinatura_ = nullptr;
  std::vector<std::string> store_;
};

}  // namespace fiscorra::platform
