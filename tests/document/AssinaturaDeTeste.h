#pragma once
// Gives a document written by the tests a real signature: the example documents carry a
// made-up one (AssinaturaFicticia), which no longer passes for evidence once a loaded document's
// signature is checked. The Signature block the writer wrote is completed with the throw-away
// test key (its digest, its SignatureValue, the test certificate), and every protocol digest
// that named the made-up digest is given the real one, so the protocol stays the document's.

#include <libxml/tree.h>

#include <openssl/evp.h>

#include <string>

#include "platform/wincompat/xmldsig.h"
#include "tests/platform/xmlChaveTeste.h"

namespace fiscorra::test {

inline std::string AssinarComChaveDeTeste(const std::string& xml) {
  namespace p = fiscorra::platform;
  const bool declaracao = xml.rfind("<?xml", 0) == 0;
  p::DocXml doc = p::LerXmlSeguro(xml);
  if (!doc) return xml;
  xmlNodePtr inf = p::DescendenteChamado(xmlDocGetRootElement(doc.get()), "infNFe");
  xmlNodePtr assinatura = p::DescendenteChamado(xmlDocGetRootElement(doc.get()), "Signature",
                                                p::kNamespaceDSig);
  if (!inf || !assinatura) return xml;
  xmlNodePtr dv = p::DescendenteChamado(assinatura, "DigestValue", p::kNamespaceDSig);
  const std::string ficticio = p::TextoDoNo(dv);
  const std::string digest = p::ParaBase64(p::DigestCanonico(doc.get(), inf, p::AlgoritmoDigest::Sha1));
  p::DefinirTextoDoNo(dv, digest);
  // Signed, as SEFAZ requires, with a certificate of the document's issuer.
  std::string emitente;
  if (xmlNodePtr emitente_ = p::DescendenteChamado(inf, "emit")) {
    emitente = p::TextoDoNo(p::FilhoChamado(emitente_, "CNPJ"));
    if (emitente.empty()) emitente = p::TextoDoNo(p::FilhoChamado(emitente_, "CPF"));
  }
  const ParDeChavesTeste& par =
      emitente.empty() ? ParDeChavesTeste::Obter() : ParDeChavesTeste::Obter(emitente);
  p::DefinirTextoDoNo(p::DescendenteChamado(assinatura, "X509Certificate", p::kNamespaceDSig),
                      p::ParaBase64(par.DER()));
  std::string signedInfo;
  p::CanonizarSubarvore(doc.get(), p::FilhoChamado(assinatura, "SignedInfo", p::kNamespaceDSig),
                        nullptr, signedInfo);
  p::DefinirTextoDoNo(p::DescendenteChamado(assinatura, "SignatureValue", p::kNamespaceDSig),
                      p::ParaBase64(par.Assinar(signedInfo, EVP_sha1())));
  if (xmlNodePtr digVal = p::DescendenteChamado(xmlDocGetRootElement(doc.get()), "digVal"))
    if (p::TextoDoNo(digVal) == ficticio) p::DefinirTextoDoNo(digVal, digest);
  return p::SerializarDocumento(doc.get(), declaracao);
}

}  // namespace fiscorra::test
