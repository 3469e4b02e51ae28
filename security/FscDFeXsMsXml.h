#pragma once
// XML signing, signature check and schema validation through the DOM, schema-cache and
// digital-signature objects (platform/wincompat/xmldom.h). The private key is the one of the
// facade's crypto back-end: the signature object has it sign the canonical SignedInfo.

#include <string>
#include <vector>

#include "security/FscDFeSSL.h"

namespace fiscorra::security {

class TDFeSSLXmlSignMsXml : public TDFeSSLXmlSignClass {
public:
  using TDFeSSLXmlSignClass::TDFeSSLXmlSignClass;

  std::string NomeDaClasse() const override { return "TDFeSSLXmlSignMsXml"; }

  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                      const std::string& infElement, const std::string& SignatureNode,
                      const std::string& SelectionNamespaces, const std::string& IdSignature,
                      const std::string& NomeAtributoId) override;
  bool Validar(const std::string& ConteudoXML, const std::string& ArquivoSchema,
               std::string& MsgErro) override;
  bool ValidarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                         const std::string& infElement, const std::string& SignatureNode,
                         const std::string& SelectionNamespaces, const std::string& IdSignature,
                         const std::string& NomeAtributoId) override;

  // An empty SignatureNode becomes ".//ds:Signature"; SelectionNamespaces gets the ds
  // declaration in front unless it starts with it.
  static void AjustarParametrosAssinatura(std::string& SignatureNode,
                                          std::string& SelectionNamespaces);

  static constexpr const char* kSignatureNodePadrao = ".//ds:Signature";
  static constexpr const char* kDeclaracaoDs = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";
  static constexpr const char* kCaminhoCertificado =
      ".//ds:KeyInfo/ds:X509Data/ds:X509Certificate";

protected:
  // Signs with the digital-signature object: the template selected by SignatureNode (inserted
  // first when needed) gets its digest, its signature value made by the crypto back-end and,
  // in KeyInfo, `certificados` (the key's certificate when empty). `semNo` and `semChave`
  // are the messages when SignatureNode selects no signature and when there is no key. Returns the serialised document.
  std::string AssinarComObjetos(const std::string& ConteudoXML, const std::string& docElement,
                                std::string SignatureNode, std::string SelectionNamespaces,
                                const std::string& IdSignature, const std::string& NomeAtributoId,
                                const std::string& semNo, const std::string& semChave,
                                const std::vector<std::string>& certificados);
};

}  // namespace fiscorra::security
