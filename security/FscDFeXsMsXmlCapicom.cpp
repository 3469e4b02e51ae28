/*
 * Signs XML the same way as its base class, but only when the facade's crypto back-end is the
 * CAPICOM one. It passes the loaded certificate as the store written into KeyInfo, and
 * AjustarAssinatura then keeps only the last certificate written there.
 */
#include "security/FscDFeXsMsXmlCapicom.h"

#include "core/Base64.h"
#include "core/FscDFeException.h"

namespace fiscorra::security {

std::string TDFeSSLXmlSignMsXmlCapicom::Assinar(const std::string& ConteudoXML,
                                                const std::string& docElement, const std::string&,
                                                const std::string& SignatureNode,
                                                const std::string& SelectionNamespaces,
                                                const std::string& IdSignature,
                                                const std::string& NomeAtributoId) {
  if (DFeSSL->SSLCryptClass().NomeDaClasse() != "TDFeCapicom")
    throw core::EFscDFeException("Erro de configuração. SSLCryptClass não é TDFeCapicom");
  // The memory store of the CAPICOM back-end holds the loaded certificate.
  DFeSSL->GarantirCertificadoCarregado();
  std::string der;
  core::DecodificarBase64(DFeSSL->DadosCertificado().DERBase64, der);
  std::vector<std::string> store;
  // When the decoded DER is empty the store stays empty, and the signature object falls back to
  // the key's certificate.
  if (!der.empty()) store.push_back(der);
  std::string assinado =
      AssinarComObjetos(ConteudoXML, docElement, SignatureNode, SelectionNamespaces, IdSignature,
                        NomeAtributoId, "É preciso carregar o template antes de assinar.",
                        "Erro ao criar a chave do CSP.", store);
  // When several certificates were written, only the last remains.
  return AjustarAssinatura(assinado, "");
}

}  // namespace fiscorra::security
