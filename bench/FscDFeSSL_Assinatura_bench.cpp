// Signing one NF-e through the security facade (OpenSSL back-end, libxml2 signing), round by
// round against:
//  - one RSA-2048 signature (PKCS#1 v1.5 with SHA-1, as the documents' SignatureMethod names)
//    of as many bytes as the NF-e's text, with the same key: the floor of signing it, one
//    digest over the document and one private-key operation (goal: at most 1.5x);
//  - libxmlsec1 in the same process doing the whole job: parse, signature template, sign,
//    dump (no goal: shown beside).
// All sign with the same 2048-bit key; the facade and libxmlsec1 the same text (RSA-SHA1,
// enveloped, inclusive C14N, the certificate in KeyInfo).
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/Bancada.h"
#include "bench/NotaComItens.h"
#include "core/FscSSLTipos.h"
#include "security/FscDFeSSL.h"

namespace {

using namespace fiscorra;

// The same password seals the PFX in Certificado and is handed to the facade in Assinatura, so the
// facade can open the PFX with it.
constexpr const char* kSenha = "senha do bench";

// A self-signed 2048-bit certificate for the issuer, as PFX (for the facade) and PEM.
struct Certificado {
  // One key and one certificate in three encodings: pfx (DER PKCS#12) goes to the facade, chavePem
  // to the raw RSA run and to libxmlsec1, and certificadoPem into libxmlsec1's key so that its
  // KeyInfo carries the certificate.
  std::string pfx, chavePem, certificadoPem;

  Certificado() {
    EVP_PKEY* chave = EVP_RSA_gen(2048);
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // The validity window runs from one hour before now to 3600 × 24 × 365 seconds, that is 365
    // days, after now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24 * 365);
    X509_set_pubkey(x, chave);
    X509_NAME* nome = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("BR"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("EMPRESA TESTE:11222333000181"),
                               -1, -1, 0);
    // Setting the issuer to the subject name, then signing with the certificate's own key, makes
    // the certificate self-signed.
    X509_set_issuer_name(x, nome);
    X509_sign(x, chave, EVP_sha256());
    // The zero arguments leave the key and certificate algorithms, iteration counts and key type
    // to OpenSSL's defaults, and "bench" is the friendly name.
    PKCS12* p12 = PKCS12_create(kSenha, "bench", chave, x, nullptr, 0, 0, 0, 0, 0);
    if (!p12) throw std::runtime_error("PKCS12_create failed");
    // The lambdas capture p12, chave and x by reference, so all three serialisations must run
    // before the frees below.
    pfx = Memoria([&](BIO* b) { return i2d_PKCS12_bio(b, p12); });
    chavePem = Memoria([&](BIO* b) {
      return PEM_write_bio_PrivateKey(b, chave, nullptr, nullptr, 0, nullptr, nullptr);
    });
    certificadoPem = Memoria([&](BIO* b) { return PEM_write_bio_X509(b, x); });
    PKCS12_free(p12);
    X509_free(x);
    EVP_PKEY_free(chave);
  }

  // The writer must return 1, which is OpenSSL's success value, or Memoria throws.
  // BIO_get_mem_data only points into the BIO's own buffer, so its bytes are copied into r before
  // BIO_free releases them.
  template <class F>
  static std::string Memoria(F escrever) {
    BIO* b = BIO_new(BIO_s_mem());
    if (escrever(b) != 1) throw std::runtime_error("OpenSSL could not write");
    char* dados = nullptr;
    const long n = BIO_get_mem_data(b, &dados);
    std::string r(dados, static_cast<std::size_t>(n));
    BIO_free(b);
    return r;
  }
};

const Certificado& Cert() {
  // The 2048-bit key is generated once, on the first call, and every contender signs with it. C++
  // makes this local static's initialisation thread-safe.
  static const Certificado c;
  return c;
}

// The bare NFe of the fixture (one item), without its signature and line breaks.
const std::string& NFeSemAssinatura() {
  // Cuts the text from "<NFe" to the end of "</NFe>" (6 characters), erases any Signature element
  // ("</Signature>" is 12 characters), drops CR and LF, and prefixes an XML declaration.
  static const std::string xml = [] {
    const std::string nota = bench::NotaComItens(1);
    const std::size_t inicio = nota.find("<NFe");
    const std::size_t fim = nota.find("</NFe>") + 6;
    std::string nfe = nota.substr(inicio, fim - inicio);
    const std::size_t s = nfe.find("<Signature");
    if (s != std::string::npos) nfe.erase(s, nfe.find("</Signature>") + 12 - s);
    std::string r = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    for (char c : nfe)
      if (c != '\n' && c != '\r') r += c;
    return r;
  }();
  return xml;
}

// Key loading and facade setup run here, outside the timed lambdas, so only signing is measured.
// Each lambda returns an empty string on success and an error text otherwise.
void Assinatura(bench::Confronto& c) {
  const std::string& xml = NFeSemAssinatura();
  // The lambdas capture shared pointers by value so the objects outlive this function. Capturing
  // xml by reference is fine because it names the static in NFeSemAssinatura.
  auto ssl = std::make_shared<security::TDFeSSL>();
  ssl->SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
  ssl->SetSSLXmlSignLib(core::TSSLXmlSignLib::xsLibXml2);
  ssl->SetDadosPFX(Cert().pfx);
  ssl->SetSenha(kSenha);
  c.Trabalho("facade", [ssl, &xml] {
    // The output is checked only for a <SignatureValue> element.
    const std::string assinado = ssl->Assinar(xml, "NFe", "infNFe");
    benchmark::DoNotOptimize(assinado.data());
    return assinado.find("<SignatureValue>") != std::string::npos ? std::string() : "no signature";
  });

  // The same key, for one signature of the text's size.
  struct Chave {
    EVP_PKEY* chave = nullptr;
    ~Chave() { EVP_PKEY_free(chave); }
  };
  auto rsa = std::make_shared<Chave>();
  {
    BIO* b = BIO_new_mem_buf(Cert().chavePem.data(), static_cast<int>(Cert().chavePem.size()));
    rsa->chave = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
    BIO_free(b);
  }
  if (!rsa->chave) throw std::runtime_error("the key could not be read");
  c.Trabalho("RSA-2048", [rsa, &xml] {
    // A fresh context each round means the digest and key setup are counted along with the
    // signing.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char assinatura[512];
    // n starts at the buffer size and EVP_DigestSign replaces it with the signature length, which
    // is 256 bytes for a 2048-bit key.
    std::size_t n = sizeof assinatura;
    const bool ok =
        EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, rsa->chave) == 1 &&
        EVP_DigestSign(ctx.get(), assinatura, &n, reinterpret_cast<const unsigned char*>(xml.data()),
                       xml.size()) == 1;
    benchmark::DoNotOptimize(assinatura);
    return ok && n == 256 ? std::string() : "OpenSSL did not sign";
  });

  struct ChaveXmlsec {
    xmlSecKeyPtr chave = nullptr;
    ~ChaveXmlsec() { xmlSecKeyDestroy(chave); }
  };
  auto sec = std::make_shared<ChaveXmlsec>();
  const std::string& pem = Cert().chavePem;
  sec->chave = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(pem.data()),
                                            static_cast<xmlSecSize>(pem.size()),
                                            xmlSecKeyDataFormatPem, nullptr, nullptr, nullptr);
  const std::string& cpem = Cert().certificadoPem;
  // The certificate is attached to the key so that the X509Data template below is filled with it.
  if (!sec->chave || xmlSecCryptoAppKeyCertLoadMemory(
                         sec->chave, reinterpret_cast<const xmlSecByte*>(cpem.data()),
                         static_cast<xmlSecSize>(cpem.size()), xmlSecKeyDataFormatPem) < 0)
    throw std::runtime_error("libxmlsec1 could not load the key");
  c.Trabalho("libxmlsec1", [sec, &xml] {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nfe.xml", nullptr,
                                  XML_PARSE_NONET);
    if (!doc) return std::string("libxml2 did not parse the text");
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    // Skips whitespace and other non-element nodes to reach the root's first element, infNFe.
    xmlNodePtr inf = raiz->children;
    while (inf && inf->type != XML_ELEMENT_NODE) inf = inf->next;
    xmlAttrPtr id = xmlHasProp(inf, BAD_CAST "Id");
    xmlChar* valorId = xmlNodeListGetString(doc, id->children, 1);
    // No DTD declares Id, so it is registered as an ID here. Without that, libxmlsec1 cannot
    // resolve the "#Id" reference URI.
    xmlAddID(nullptr, doc, valorId, id);
    const std::string uri = "#" + std::string(reinterpret_cast<const char*>(valorId));
    xmlFree(valorId);

    // This mirrors the facade's output: inclusive C14N, RSA-SHA1, a SHA-1 reference with the
    // enveloped and C14N transforms, and the certificate in KeyInfo. The Signature is appended as
    // the root's last child.
    xmlNodePtr assinatura = xmlSecTmplSignatureCreate(doc, xmlSecTransformInclC14NId,
                                                      xmlSecTransformRsaSha1Id, nullptr);
    xmlAddChild(raiz, assinatura);
    xmlNodePtr ref = xmlSecTmplSignatureAddReference(assinatura, xmlSecTransformSha1Id, nullptr,
                                                     BAD_CAST uri.c_str(), nullptr);
    xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId);
    xmlSecTmplReferenceAddTransform(ref, xmlSecTransformInclC14NId);
    xmlNodePtr keyInfo = xmlSecTmplSignatureEnsureKeyInfo(assinatura, nullptr);
    xmlSecTmplX509DataAddCertificate(xmlSecTmplKeyInfoAddX509Data(keyInfo));

    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
    // The key is duplicated because destroying the context also destroys its signKey. The shared
    // key must survive for later rounds.
    ctx->signKey = xmlSecKeyDuplicate(sec->chave);
    const bool assinou = xmlSecDSigCtxSign(ctx, assinatura) >= 0;
    xmlSecDSigCtxDestroy(ctx);
    xmlChar* texto = nullptr;
    int tamanho = 0;
    // The dump is timed so that libxmlsec1, like the facade, ends with the signed text.
    xmlDocDumpMemoryEnc(doc, &texto, &tamanho, "UTF-8");
    benchmark::DoNotOptimize(texto);
    xmlFree(texto);
    xmlFreeDoc(doc);
    return assinou ? std::string() : "libxmlsec1 did not sign";
  });
  // 1.5 is the goal for the facade against one bare RSA signature. The libxmlsec1 ratio below has
  // no goal.
  c.Razao("signing one NF-e: facade / one RSA-2048 signature of as many bytes", "facade",
          "RSA-2048", 1.5);
  c.Razao("signing one NF-e: facade / libxmlsec1 (parse, template, sign, dump)", "facade",
          "libxmlsec1");
}

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  // Libraries start in this order (libxml2, xmlsec, the crypto app, crypto) and shut down in
  // reverse after every benchmark has run. Exit code 2 means initialisation failed.
  if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0) {
    std::fprintf(stderr, "libxmlsec1 could not start\n");
    return 2;
  }
  namespace bench = fiscorra::bench;
  const int r = bench::Executar(argc, argv, [] { bench::Comparar("assinatura/nfe", Assinatura); });
  xmlSecCryptoShutdown();
  xmlSecCryptoAppShutdown();
  xmlSecShutdown();
  xmlCleanupParser();
  return r;
}
