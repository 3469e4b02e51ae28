#pragma once
// Test material for the certificate store and the crypto back-ends on it, made with the
// openssl tool once per process: one RSA key, certificates on it (self-signed, ICP-Brasil-like
// subjects "NAME:CNPJ", subject alternative names with the ICP-Brasil otherNames, a test CA
// and a certificate it issued), their PFX files, a private certificate-store folder
// (FSC_CERTSTORE) and, when SoftHSM is installed, a token holding one certificate with its key
// (FSC_PKCS11_MODULE, SOFTHSM2_CONF). Everything is set up before the first store is opened,
// since the token module is loaded once per process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/TestSupport.h"

namespace fiscorra::test {

inline constexpr const char* kSenhaTeste = "Senha de Teste 123";
inline constexpr const char* kPinTeste = "1234";
inline constexpr const char* kModuloSoftHsm = "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so";

class MaterialCertificados {
public:
  // The one material of the process.
  static MaterialCertificados& Instancia() {
    static MaterialCertificados m;
    return m;
  }

  const fs::path& Pasta() const { return dir_.path(); }
  fs::path operator/(const std::string& nome) const { return dir_ / nome; }
  fs::path Store() const { return dir_ / "certstore"; }
  bool TemToken() const { return temToken_; }

  // Runs a command in the material's folder; a failure stops the test with the tool's output.
  std::string Tool(const std::string& comando) const {
    std::string saida;
    if (RunCommand("cd " + Aspas(dir_.path().string()) + " && " + comando, &saida) != 0)
      throw std::runtime_error(comando + "\n" + saida);
    return saida;
  }

  // Serial numbers (hexadecimal as the stores show them) of the certificates made here.
  static constexpr const char* kSerieAuto = "0A1B2C";        // self-signed "NAME:CNPJ"
  static constexpr const char* kSerieAlta = "00F1E2D3";      // serial with the high bit set
  static constexpr const char* kSerieSanCnpj = "0B12";       // CNPJ only in otherName 2.16.76.1.3.3
  static constexpr const char* kSerieSanCpf = "0B13";        // CPF only in otherName 2.16.76.1.3.1
  static constexpr const char* kSerieEmitido = "0C01";       // issued by the test CA
  static constexpr const char* kSerieToken = "0D01";         // on the SoftHSM token
  static constexpr const char* kCnpj = "11222333000181";
  static constexpr const char* kCpf = "12345678909";

  // <nome>.pem of each certificate; <nome>.pfx protected by kSenhaTeste.
  static constexpr const char* kNomes[] = {"auto", "alta", "sancnpj", "sancpf", "emitido", "token"};

private:
  MaterialCertificados() {
    ::setenv("FSC_CERTSTORE", Store().c_str(), 1);
    Tool("openssl genrsa -out chave.pem 2048 2>/dev/null");
    const std::string req = "openssl req -x509 -new -key chave.pem -days 400 ";
    Tool(req + "-subj '/C=BR/O=ICP-Brasil/OU=Teste/CN=EMPRESA TESTE LTDA:" + std::string(kCnpj) +
         "' -set_serial 0x0A1B2C -out auto.pem");
    Tool(req + "-subj '/C=BR/O=Teste/CN=SERIE ALTA' -set_serial 0xF1E2D3 -out alta.pem");
    Tool(req + "-subj '/C=BR/O=ICP-Brasil/CN=EMPRESA SEM CNPJ NO NOME' -set_serial 0x0B12 "
               "-addext 'subjectAltName=otherName:2.16.76.1.3.4;OCT:01011980123456789090000000000,"
               "otherName:2.16.76.1.3.3;OCT:" + std::string(kCnpj) + "' -out sancnpj.pem");
    Tool(req + "-subj '/C=BR/O=ICP-Brasil/CN=PESSOA FISICA' -set_serial 0x0B13 "
               "-addext 'subjectAltName=otherName:2.16.76.1.3.1;OCT:01011980" + std::string(kCpf) +
         "00000000000000000000000000SSPSP' -out sancpf.pem");
    Tool(req + "-subj '/C=BR/O=ICP-Brasil/CN=AC TESTE RFB v5' -set_serial 0x01 "
               "-addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=keyCertSign' "
               "-out ca.pem");
    Tool("openssl req -new -key chave.pem -subj '/C=BR/O=ICP-Brasil/CN=EMPRESA EMITIDA LTDA:" +
         std::string(kCnpj) + "' -out emitido.csr && openssl x509 -req -in emitido.csr -CA ca.pem "
         "-CAkey chave.pem -set_serial 0x0C01 -days 400 -out emitido.pem 2>/dev/null");
    Tool(req + "-subj '/C=BR/O=ICP-Brasil/CN=EMPRESA DO CARTAO LTDA:" + std::string(kCnpj) +
         "' -set_serial 0x0D01 -out token.pem");
    for (const char* nome : kNomes)
      Tool("openssl pkcs12 -export -in " + std::string(nome) + ".pem -inkey chave.pem -passout " +
           Aspas(std::string("pass:") + kSenhaTeste) + " -out " + nome + ".pfx");
    PrepararToken();
  }

  void PrepararToken() {
    if (!std::filesystem::exists(kModuloSoftHsm) || !TemPrograma("softhsm2-util") ||
        !TemPrograma("pkcs11-tool")) {
      ::setenv("FSC_PKCS11_MODULE", (dir_ / "sem-modulo.so").c_str(), 1);
      return;
    }
    std::filesystem::create_directories(dir_ / "tokens");
    GravarArquivo(dir_ / "softhsm2.conf", "directories.tokendir = " + (dir_ / "tokens").string() +
                                              "\nobjectstore.backend = file\nlog.level = ERROR\n");
    ::setenv("SOFTHSM2_CONF", (dir_ / "softhsm2.conf").c_str(), 1);
    ::setenv("FSC_PKCS11_MODULE", kModuloSoftHsm, 1);
    const std::string m = std::string("--module ") + kModuloSoftHsm;
    Tool("softhsm2-util --init-token --free --label fiscorra --pin " + std::string(kPinTeste) +
         " --so-pin 87654321 >/dev/null");
    Tool("openssl pkcs8 -topk8 -nocrypt -in chave.pem -outform DER -out chave.p8 && "
         "openssl x509 -in token.pem -outform DER -out token.der");
    Tool("pkcs11-tool " + m + " --login --pin " + kPinTeste +
         " --write-object chave.p8 --type privkey --id 01 --label chave >/dev/null 2>&1");
    Tool("pkcs11-tool " + m + " --login --pin " + kPinTeste +
         " --write-object token.der --type cert --id 01 --label certificado >/dev/null 2>&1");
    temToken_ = true;
  }

  TempDir dir_;
  bool temToken_ = false;
};

// Fixture of the tests that use the material: it is made (and FSC_CERTSTORE pointed at its
// folder) before the test body opens any store.
class ComMaterialCertificados : public ::testing::Test {
protected:
  void SetUp() override { MaterialCertificados::Instancia(); }
  MaterialCertificados& M() { return MaterialCertificados::Instancia(); }
};

}  // namespace fiscorra::test
