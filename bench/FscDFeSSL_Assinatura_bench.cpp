// Signing one NF-e through the security facade (OpenSSL back-end, libxml2 signing) against
// libxmlsec1 in the same process doing the whole job: parse, signature template, sign, dump.
// Both sign the same text with the same 2048-bit key (RSA-SHA1, enveloped, inclusive C14N, the
// certificate in KeyInfo). Prints the facade's time over libxmlsec1's.

#include <benchmark/benchmark.h>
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
#include <stdexcept>
#include <string>

#include "bench/NotaComItens.h"
#include "bench/Razao.h"
#include "core/FscSSLTipos.h"
#include "security/FscDFeSSL.h"

namespace {

using namespace fiscorra;

constexpr const char* kSenha = "senha do bench";

// A self-signed 2048-bit certificate for the issuer, as PFX (for the facade) and PEM.
struct Certificado {
  std::string pfx, chavePem, certificadoPem;

  Certificado() {
    EVP_PKEY* chave = EVP_RSA_gen(2048);
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24 * 365);
    X509_set_pubkey(x, chave);
    X509_NAME* nome = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("BR"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("EMPRESA TESTE:11222333000181"),
                               -1, -1, 0);
    X509_set_issuer_name(x, nome);
    X509_sign(x, chave, EVP_sha256());
    PKCS12* p12 = PKCS12_create(kSenha, "bench", chave, x, nullptr, 0, 0, 0, 0, 0);
    if (!p12) throw std::runtime_error("PKCS12_create failed");
    pfx = Memoria([&](BIO* b) { return i2d_PKCS12_bio(b, p12); });
    chavePem = Memoria([&](BIO* b) {
      return PEM_write_bio_PrivateKey(b, chave, nullptr, nullptr, 0, nullptr, nullptr);
    });
    certificadoPem = Memoria([&](BIO* b) { return PEM_write_bio_X509(b, x); });
    PKCS12_free(p12);
    X509_free(x);
    EVP_PKEY_free(chave);
  }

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
  static const Certificado c;
  return c;
}

// The bare NFe of the fixture (one item), without its signature and line breaks.
const std::string& NFeSemAssinatura() {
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

void BM_Fachada(benchmark::State& state) {
  security::TDFeSSL ssl;
  ssl.SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
  ssl.SetSSLXmlSignLib(core::TSSLXmlSignLib::xsLibXml2);
  ssl.SetDadosPFX(Cert().pfx);
  ssl.SetSenha(kSenha);
  const std::string& xml = NFeSemAssinatura();
  bench::Repetir(state, [&] {
    const std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
    if (assinado.find("<SignatureValue>") == std::string::npos)
      state.SkipWithError("no signature");
    benchmark::DoNotOptimize(assinado.data());
  });
}

void BM_Libxmlsec1(benchmark::State& state) {
  const std::string& pem = Cert().chavePem;
  xmlSecKeyPtr chave = xmlSecCryptoAppKeyLoadMemory(
      reinterpret_cast<const xmlSecByte*>(pem.data()), static_cast<xmlSecSize>(pem.size()),
      xmlSecKeyDataFormatPem, nullptr, nullptr, nullptr);
  const std::string& cpem = Cert().certificadoPem;
  if (!chave || xmlSecCryptoAppKeyCertLoadMemory(
                    chave, reinterpret_cast<const xmlSecByte*>(cpem.data()),
                    static_cast<xmlSecSize>(cpem.size()), xmlSecKeyDataFormatPem) < 0) {
    state.SkipWithError("libxmlsec1 could not load the key");
    return;
  }
  const std::string& xml = NFeSemAssinatura();
  bench::Repetir(state, [&] {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nfe.xml", nullptr,
                                  XML_PARSE_NONET);
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    xmlNodePtr inf = raiz->children;
    while (inf && inf->type != XML_ELEMENT_NODE) inf = inf->next;
    xmlAttrPtr id = xmlHasProp(inf, BAD_CAST "Id");
    xmlChar* valorId = xmlNodeListGetString(doc, id->children, 1);
    xmlAddID(nullptr, doc, valorId, id);
    const std::string uri = "#" + std::string(reinterpret_cast<const char*>(valorId));
    xmlFree(valorId);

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
    ctx->signKey = xmlSecKeyDuplicate(chave);
    if (xmlSecDSigCtxSign(ctx, assinatura) < 0) state.SkipWithError("libxmlsec1 did not sign");
    xmlSecDSigCtxDestroy(ctx);
    xmlChar* texto = nullptr;
    int tamanho = 0;
    xmlDocDumpMemoryEnc(doc, &texto, &tamanho, "UTF-8");
    benchmark::DoNotOptimize(texto);
    xmlFree(texto);
    xmlFreeDoc(doc);
  });
  xmlSecKeyDestroy(chave);
}

BENCHMARK(BM_Fachada)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libxmlsec1)->Unit(benchmark::kMicrosecond);

void Razoes(const bench::ReporterComRazao& m) {
  const double r = m.Razao("BM_Fachada", "BM_Libxmlsec1");
  if (r >= 0)
    std::printf("facade / libxmlsec1 = %.2f (CPU time, one NF-e; %s)\n", r,
                m.Faltas("BM_Fachada", "BM_Libxmlsec1").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0) {
    std::fprintf(stderr, "libxmlsec1 could not start\n");
    return 1;
  }
  const int r = fiscorra::bench::Executar(argc, argv, Razoes);
  xmlSecCryptoShutdown();
  xmlSecCryptoAppShutdown();
  xmlSecShutdown();
  xmlCleanupParser();
  return r;
}
