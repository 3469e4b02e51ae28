#pragma once
// A stand-in for the fiscal-document component that owns a configuration: it has a real
// security facade, whose back-end choices are served by small fakes (the crypto fake "loads"
// a certificate of a fixed CNPJ), and a model name. Environment variables point the program
// folder and the user's data folder at a temporary folder.

#include <cstdlib>
#include <memory>
#include <string>

#include "core/FscBase.h"
#include "security/FscDFeSSL.h"
#include "tests/support/TestSupport.h"
#include "webservices/configuracao/FscDFeConfiguracoes.h"

namespace fiscorra::test {

class CryptFalso : public security::TDFeSSLCryptClass {
public:
  using TDFeSSLCryptClass::TDFeSSLCryptClass;
  std::string NomeDaClasse() const override { return "CryptFalso"; }
  void AbrirCertificado() override {
    DadosCertificado.NumeroSerie = "0A1B";
    DadosCertificado.CNPJ = "11.222.333/0001-81";
    Carregado = true;
  }
};

inline void RegistrarBackEndsFalsos() {
  using namespace security;
  for (auto lib : {core::TSSLCryptLib::cryOpenSSL, core::TSSLCryptLib::cryCapicom,
                   core::TSSLCryptLib::cryWinCrypt})
    RegistrarCryptClass(lib, [](TDFeSSL& s) { return std::make_unique<CryptFalso>(s); });
  for (auto lib : {core::TSSLHttpLib::httpOpenSSL, core::TSSLHttpLib::httpWinINet,
                   core::TSSLHttpLib::httpIndy, core::TSSLHttpLib::httpWinHttp})
    RegistrarHttpClass(lib, [](TDFeSSL& s) { return std::make_unique<TDFeSSLHttpClass>(s); });
  for (auto lib : {core::TSSLXmlSignLib::xsLibXml2, core::TSSLXmlSignLib::xsMsXmlCapicom,
                   core::TSSLXmlSignLib::xsMsXml})
    RegistrarXmlSignClass(lib, [](TDFeSSL& s) { return std::make_unique<TDFeSSLXmlSignClass>(s); });
}

class DonoFalso : public core::TFscComponent, public webservices::IDonoConfiguracoes {
public:
  DonoFalso() : ssl_(std::make_unique<security::TDFeSSL>()) {}
  security::TDFeSSL* SSL() override { return ssl_.get(); }
  std::string NomeModeloDFe() override { return Modelo; }
  security::TDFeSSL& Facade() { return *ssl_; }
  std::string Modelo = "NFe";

private:
  std::unique_ptr<security::TDFeSSL> ssl_;
};

// Sets an environment variable for the life of the object.
class VariavelAmbiente {
public:
  VariavelAmbiente(std::string nome, const std::string& valor) : nome_(std::move(nome)) {
    if (const char* v = std::getenv(nome_.c_str())) {
      tinha_ = true;
      anterior_ = v;
    }
    ::setenv(nome_.c_str(), valor.c_str(), 1);
  }
  ~VariavelAmbiente() {
    if (tinha_)
      ::setenv(nome_.c_str(), anterior_.c_str(), 1);
    else
      ::unsetenv(nome_.c_str());
  }
  VariavelAmbiente(const VariavelAmbiente&) = delete;
  VariavelAmbiente& operator=(const VariavelAmbiente&) = delete;

private:
  std::string nome_;
  bool tinha_ = false;
  std::string anterior_;
};

// Program folder and user data folder in a fresh temporary folder.
class AmbienteConfiguracoes : public ::testing::Test {
protected:
  void SetUp() override { RegistrarBackEndsFalsos(); }

  TempDir dir_;
  VariavelAmbiente casa_{"FISCORRA_HOME", (dir_.path() / "programa").string()};
  VariavelAmbiente dados_{"XDG_DATA_HOME", (dir_.path() / "dados").string()};
  FixedClock relogio_{core::CodificarDataHora(2025, 1, 21, 12, 0, 0)};
};

}  // namespace fiscorra::test
