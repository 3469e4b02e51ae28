#pragma once
// A throw-away RSA key and self-signed certificate made once per test program by the openssl
// command, for the XML-signature tests (platform stand-ins and signing back-ends).

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/TestSupport.h"

namespace fiscorra::test {

class ParDeChavesTeste {
public:
  // Raises when the openssl command fails; tests check FSC_REQUIRE_TOOL("openssl") first.
  static const ParDeChavesTeste& Obter() { return Obter("78393592000146"); }
  // A pair whose certificate names `titular` (a CNPJ, or a person's CPF) as ICP-Brasil
  // certificates do, in the common name "NAME:number"; one per holder for the program.
  static const ParDeChavesTeste& Obter(const std::string& titular) {
    static std::map<std::string, std::unique_ptr<ParDeChavesTeste>> pares;
    static std::mutex trava;
    std::lock_guard<std::mutex> guarda(trava);
    auto& par = pares[titular];
    if (!par) par.reset(new ParDeChavesTeste(titular));
    return *par;
  }
  std::string ChavePem() const { return (dir_ / "chave.pem").string(); }
  std::string CertPem() const { return (dir_ / "cert.pem").string(); }
  const std::string& DER() const { return der_; }

  // RSA PKCS#1 v1.5 signature of the data with the digest `md`.
  std::string Assinar(std::string_view dados, const EVP_MD* md) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t n = 0;
    const auto* d = reinterpret_cast<const unsigned char*>(dados.data());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, chave_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &n, d, dados.size()) != 1)
      throw std::runtime_error("falha ao assinar");
    std::string sig(n, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &n, d,
                       dados.size()) != 1)
      throw std::runtime_error("falha ao assinar");
    sig.resize(n);
    return sig;
  }

private:
  explicit ParDeChavesTeste(const std::string& titular) {
    std::string saida;
    if (RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj " +
                       Aspas("/CN=EMPRESA DE TESTE LTDA:" + titular) + " -keyout " +
                       Aspas(ChavePem()) + " -out " + Aspas(CertPem()) + " 2>&1",
                   &saida) != 0)
      throw std::runtime_error("openssl: " + saida);
    std::unique_ptr<FILE, decltype(&fclose)> f(fopen(ChavePem().c_str(), "r"), fclose);
    std::unique_ptr<FILE, decltype(&fclose)> c(fopen(CertPem().c_str(), "r"), fclose);
    if (!f || !c) throw std::runtime_error("openssl: arquivos não criados");
    chave_.reset(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
    std::unique_ptr<X509, decltype(&X509_free)> x(PEM_read_X509(c.get(), nullptr, nullptr, nullptr),
                                                  X509_free);
    unsigned char* der = nullptr;
    const int n = x ? i2d_X509(x.get(), &der) : -1;
    if (!chave_ || n <= 0) throw std::runtime_error("openssl: chave ou certificado ilegível");
    der_.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
  }

  TempDir dir_;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave_{nullptr, EVP_PKEY_free};
  std::string der_;
};

}  // namespace fiscorra::test
