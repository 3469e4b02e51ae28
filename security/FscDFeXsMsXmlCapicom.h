#pragma once
// XML signing with the certificate of the CAPICOM crypto back-end: its certificate store
// supplies the certificates written into KeyInfo, and only the last of them is kept.

#include <string>

#include "security/FscDFeXsMsXml.h"

namespace fiscorra::security {

class TDFeSSLXmlSignMsXmlCapicom : public TDFeSSLXmlSignMsXml {
public:
  using TDFeSSLXmlSignMsXml::TDFeSSLXmlSignMsXml;

  std::string NomeDaClasse() const override { return "TDFeSSLXmlSignMsXmlCapicom"; }

  // Raises "Erro de configuração. SSLCryptClass não é TDFeCapicom" unless the facade's crypto
  // back-end is the CAPICOM one.
  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                      const std::string& infElement, const std::string& SignatureNode,
                      const std::string& SelectionNamespaces, const std::string& IdSignature,
                      const std::string& NomeAtributoId) override;
};

}  // namespace fiscorra::security
