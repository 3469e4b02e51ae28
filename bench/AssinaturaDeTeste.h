#pragma once
// Documents signed for a run: a throw-away RSA 2048 key with its self-signed certificate of an
// issuer (its CNPJ in the holder's name, as a company's certificate has it), made in memory, and an NF-e or NFC-e text whose signature template (or old signature) is filled
// again over its content, its protocol's digVal made the new digest, so that the document
// reads authorised as a shop's files do.

#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "platform/wincompat/xmldsig.h"

namespace fiscorra::bench {

struct ChaveDeTeste {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave{nullptr, EVP_PKEY_free};
  std::string der;

  // The certificate of the issuer `cnpj` (by default the one of the tests' example documents).
  explicit ChaveDeTeste(const std::string& cnpj = "78393592000146") {
    chave.reset(EVP_RSA_gen(2048));
    std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
    X509_set_pubkey(x.get(), chave.get());
    X509_NAME* nome = X509_get_subject_name(x.get());
    const std::string cn = "EMPRESA:" + cnpj;
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509_set_issuer_name(x.get(), nome);
    X509_sign(x.get(), chave.get(), EVP_sha256());
    unsigned char* d = nullptr;
    const int n = i2d_X509(x.get(), &d);
    der.assign(reinterpret_cast<char*>(d), static_cast<std::size_t>(n));
    OPENSSL_free(d);
  }

  // RSA PKCS#1 v1.5 with SHA-1, as the documents' SignatureMethod names.
  std::string Assinar(const std::string& dados) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t n = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(dados.data());
    EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, chave.get());
    EVP_DigestSign(ctx.get(), nullptr, &n, b, dados.size());
    std::string s(n, '\0');
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(s.data()), &n, b, dados.size());
    s.resize(n);
    return s;
  }

  static const ChaveDeTeste& DaExecucao() {
    static const ChaveDeTeste c;
    return c;
  }
};

// An enveloped-signature template over the element of Id `id`, for AssinarNFe to fill.
inline std::string ModeloDeAssinatura(const std::string& id) {
  return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
         "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
         "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#" +
         id +
         "\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
         "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
         "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue/></Reference>"
         "</SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo></Signature>";
}

// The text with its infNFe (or the first element named `assinado`) signed again by `chave`
// (the run's key by default) (and its protocol's digVal, when it has one, made the new digest); the text as it was
// when it holds no signature to fill.
inline std::string AssinarNFe(const std::string& texto,
                              const ChaveDeTeste& chave = ChaveDeTeste::DaExecucao(),
                              const char* assinado = "infNFe") {
  namespace p = fiscorra::platform;
  p::DocXml doc = p::LerXmlSeguro(texto);
  if (!doc) return texto;
  xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
  xmlNodePtr inf = p::DescendenteChamado(raiz, assinado);
  xmlNodePtr assinatura = p::DescendenteChamado(raiz, "Signature", p::kNamespaceDSig);
  if (!inf || !assinatura) return texto;
  const std::string digest =
      p::ParaBase64(p::DigestCanonico(doc.get(), inf, p::AlgoritmoDigest::Sha1));
  p::DefinirTextoDoNo(p::DescendenteChamado(assinatura, "DigestValue", p::kNamespaceDSig), digest);
  p::DefinirTextoDoNo(p::DescendenteChamado(assinatura, "X509Certificate", p::kNamespaceDSig),
                      p::ParaBase64(chave.der));
  std::string si;
  p::CanonizarSubarvore(doc.get(), p::FilhoChamado(assinatura, "SignedInfo", p::kNamespaceDSig),
                        nullptr, si);
  p::DefinirTextoDoNo(p::DescendenteChamado(assinatura, "SignatureValue", p::kNamespaceDSig),
                      p::ParaBase64(chave.Assinar(si)));
  if (xmlNodePtr digVal = p::DescendenteChamado(raiz, "digVal")) p::DefinirTextoDoNo(digVal, digest);
  return p::SerializarDocumento(doc.get(), true);
}

}  // namespace fiscorra::bench
