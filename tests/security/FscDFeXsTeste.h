/*
 * A test crypto back-end and helpers for the XML-signing tests. TCryptoTeste works in one of two
 * modes. AbrirCertificado takes the test pair's DER and can sign. CarregarCertificadoPublico keeps
 * any DER that parses and can only verify. CalcHash and ValidarHash share the stored DER and that
 * mode flag. The free functions build sample NF-e and voiding texts, write them to temporary
 * folders and return the exit codes of xmlsec1 and xmllint, with their output in `saida`.
 */
#pragma once
// A small crypto back-end for the XML-signing tests: it signs with an RSA key and a self-signed
// certificate made by the openssl command, and checks digests and signatures with OpenSSL. The
// signing back-ends only need what any crypto back-end offers through the facade.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Base64.h"
#include "security/FscDFeSSL.h"
#include "tests/platform/xmlChaveTeste.h"
#include "tests/support/TestSupport.h"

namespace fiscorra::test {

class TCryptoTeste : public security::TDFeSSLCryptClass {
public:
  explicit TCryptoTeste(security::TDFeSSL& ssl, std::string nome = "TCryptoTeste")
      : TDFeSSLCryptClass(ssl), nome_(std::move(nome)) {}
  // Qualified, so the call binds to this class's override, which clears the DER and the signing
  // flag before resetting the base state.
  ~TCryptoTeste() override { TCryptoTeste::LiberarCertificado(); }

  std::string NomeDaClasse() const override { return nome_; }

  void AbrirCertificado() override {
    certificado_ = ParDeChavesTeste::Obter().DER();
    // Marks the pair as signing-capable; CalcHash refuses to sign without it.
    privada_ = true;
    DadosCertificado.DERBase64 = core::CodificarBase64(certificado_);
    DadosCertificado.NumeroSerie = "01";
    Carregado = true;
  }
  bool CarregarCertificadoPublico(const std::string& derBase64) override {
    // Runs before parsing, so a text that fails to decode or parse leaves no certificate loaded at
    // all, not the previous one.
    LiberarCertificado();
    std::string der;
    if (!core::DecodificarBase64(derBase64, der)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // Parsed only to prove the bytes are a certificate; the X509 is freed at once and the raw DER
    // kept for ValidarHash.
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (!x) return false;
    X509_free(x);
    certificado_ = der;
    privada_ = false;
    DadosCertificado.DERBase64 = derBase64;
    Carregado = true;
    return true;
  }
  void LiberarCertificado() override {
    certificado_.clear();
    privada_ = false;
    TDFeSSLCryptClass::LiberarCertificado();
  }

  std::string CalcHash(std::istream& dados, core::TSSLDgst digest, bool assina) override {
    // Reads the whole stream, so the caller's stream is left at its end.
    std::string texto((std::istreambuf_iterator<char>(dados)), std::istreambuf_iterator<char>());
    // Counts every call, including those ValidarHash makes to check an unsigned digest.
    ++chamadas;
    if (!assina) {
      unsigned char md[EVP_MAX_MD_SIZE];
      unsigned int n = 0;
      // Returns raw digest bytes, not hex or Base64; SHA-256 gives 32 bytes, SHA-512 gives 64.
      EVP_Digest(texto.data(), texto.size(), md, &n, Md(digest), nullptr);
      return std::string(reinterpret_cast<char*>(md), n);
    }
    GarantirCertificadoCarregado();
    // A certificate loaded from Base64 has no key here, so signing with it raises.
    if (!privada_) throw std::runtime_error("sem chave privada");
    return ParDeChavesTeste::Obter().Assinar(texto, Md(digest));
  }
  bool ValidarHash(std::istream& dados, core::TSSLDgst digest, const std::string& hash,
                   bool assinado) override {
    std::string texto((std::istreambuf_iterator<char>(dados)), std::istreambuf_iterator<char>());
    if (!assinado) {
      // The stream was already drained into `texto`, so CalcHash gets a fresh stream over the same
      // bytes.
      std::istringstream s(texto);
      return CalcHash(s, digest, false) == hash;
    }
    GarantirCertificadoCarregado();
    const auto* p = reinterpret_cast<const unsigned char*>(certificado_.data());
    std::unique_ptr<X509, decltype(&X509_free)> x(
        d2i_X509(nullptr, &p, static_cast<long>(certificado_.size())), X509_free);
    // A stored DER that does not parse counts as a failed verification rather than an error.
    if (!x) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestVerifyInit(ctx.get(), nullptr, Md(digest), nullptr, X509_get0_pubkey(x.get()));
    // Only 1 means a good signature; 0 and negative results (mismatch or error) both give false.
    return EVP_DigestVerify(ctx.get(), U(hash), hash.size(), U(texto), texto.size()) == 1;
  }

  // Public, so tests can see how many digests or signatures a code path asked for.
  int chamadas = 0;

private:
  static const unsigned char* U(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
  }
  // Any digest other than SHA-256 or SHA-512 falls back to SHA-1.
  static const EVP_MD* Md(core::TSSLDgst d) {
    switch (d) {
      case core::TSSLDgst::dgstSHA256: return EVP_sha256();
      case core::TSSLDgst::dgstSHA512: return EVP_sha512();
      default: return EVP_sha1();
    }
  }
  std::string nome_;
  std::string certificado_;
  bool privada_ = false;
};

}  // namespace fiscorra::test

namespace fiscorra::test {

inline constexpr const char* kNsNFe = "http://www.portalfiscal.inf.br/nfe";
// Schema paths are relative to SharedDir; ValidarComXmllint joins them.
inline constexpr const char* kSchemaNFe = "schemas/PL_009_V4/nfe_v4.00.xsd";
inline constexpr const char* kSchemaInut = "schemas/PL_009_V4/inutNFe_v4.00.xsd";

// An NF-e 4.00 written by our writer from the example document, without signature.
inline std::string NFeDeExemplo() { return LerArquivo(DataDir("security") / "Xs-nfe-400.xml"); }

// A voiding request as the voiding service writes it before signing.
inline std::string InutDeExemplo() {
  // The Id is "ID" followed by cUF 35, ano 19, the CNPJ, mod 55, serie padded to 3 digits and
  // nNFIni and nNFFin padded to 9, matching the fields below.
  return "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
         "<infInut Id=\"ID" "35" "19" "78393592000146" "55" "001" "000000010" "000000010\">"
         "<tpAmb>2</tpAmb>"
         "<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>19</ano><CNPJ>78393592000146</CNPJ>"
         "<mod>55</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>10</nNFFin>"
         "<xJust>Numero pulado por falha no sistema de vendas</xJust></infInut></inutNFe>";
}

// xmlsec1's verdict on the first signature of the text, with the certificate of the test key;
// `idAttr` names the element whose Id attribute references point at ("ns:element").
inline int VerificarComXmlSec(const std::string& xml, const std::string& idAttr,
                              std::string* saida) {
  // The folder, and the file in it, are removed when the function returns, after xmlsec1 has
  // exited.
  TempDir d;
  GravarArquivo(d / "assinado.xml", xml);
  // With an empty `idAttr` no --id-attr option is passed, so xmlsec1 resolves references without
  // an Id attribute declaration.
  return RunCommand("xmlsec1 --verify --pubkey-cert-pem " +
                        Aspas(ParDeChavesTeste::Obter().CertPem()) +
                        (idAttr.empty() ? "" : " --id-attr:Id " + Aspas(idAttr)) + " " +
                        Aspas((d / "assinado.xml").string()),
                    saida);
}

// xmllint's verdict on the text against an official schema.
inline int ValidarComXmllint(const std::string& xml, const std::string& schema,
                             std::string* saida) {
  TempDir d;
  GravarArquivo(d / "doc.xml", xml);
  return RunCommand("xmllint --noout --nonet --schema " + Aspas((SharedDir() / schema).string()) +
                        " " + Aspas((d / "doc.xml").string()),
                    saida);
}

// Counts overlapping matches, since each search resumes one character past the last hit: "aa"
// occurs 3 times in "aaaa". An empty `trecho` matches at every position, giving size()+1.
inline std::size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
    ++n;
  return n;
}

}  // namespace fiscorra::test
