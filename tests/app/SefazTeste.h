#pragma once
// The company's side and SEFAZ's side of a voiding, for the program's tests: the company's A1
// certificate (issued by the test CA to "LOJA A&B") in a certificate store of the test's own
// (FSC_CERTSTORE), and a loopback SEFAZ stand-in over HTTPS (tests/security/data/servidor_https.py,
// client certificate required) answering every voiding with 102, every status query with what
// the test gives it, and keeping every request.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/dmNFE.h"
#include "platform/wincompat/certstore.h"
#include "security/FscDFeSSL.h"
#include "tests/security/ServidorHttps.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"

namespace fiscorra::test {

inline constexpr const char* kCnpjLoja = "78393592000146";  // the sample documents' issuer

// One voiding request as SEFAZ receives it.
struct PedidoDeInutilizacao {
  int modelo = 0, serie = 0, inicial = 0, final = 0;
  std::string cnpj;
  auto operator<=>(const PedidoDeInutilizacao&) const = default;
};

inline void PrintTo(const PedidoDeInutilizacao& p, std::ostream* os) {
  *os << "{mod " << p.modelo << ", serie " << p.serie << ", " << p.inicial << "-" << p.final << ", CNPJ " << p.cnpj
      << "}";
}

class SefazDeTeste {
 public:
  SefazDeTeste() {
    if (const char* v = std::getenv("FSC_CERTSTORE")) storeAntes_ = v;
    setenv("FSC_CERTSTORE", (material_ / "certstore").c_str(), 1);
    const auto& c = CertificadosTeste::Obter();
    if (!c.Pronto()) {
      falha = c.Falha();
      return;
    }
    std::string saida;
    if (RunCommand("cd " + Aspas(material_.path().string()) +
                       " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=LOJA A&B:" + kCnpjLoja +
                       "' -keyout chave.pem -out cert.pem -CA " + Aspas(c.Arquivo("ca.pem").string()) + " -CAkey " +
                       Aspas(c.Arquivo("ca.key").string()) +
                       " -addext extendedKeyUsage=clientAuth 2>&1 && openssl pkcs12 -export -in cert.pem -inkey "
                       "chave.pem -out loja.pfx -passout pass:1234",
                   &saida) != 0) {
      falha = saida;
      return;
    }
    auto cert = platform::AdicionarPfxAoStore(LerArquivo(material_ / "loja.pfx"), "1234",
                                              platform::LocalStore::UsuarioAtual, "My");
    if (cert == nullptr) {
      falha = "the certificate did not go into the store";
      return;
    }
    serieCertificado = cert->NumeroSerie();
    respostas_ = material_ / "sefaz";
    fs::create_directories(respostas_);
    GravarArquivo(respostas_ / "inutilizacao",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                  "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
                  "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4\"><retInutNFe versao=\"4.00\" "
                  "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic>"
                  "<cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF>"
                  "<dhRecbto>2025-01-21T12:00:05-03:00</dhRecbto><nProt>135250000012345</nProt></infInut>"
                  "</retInutNFe></nfeResultMsg></soap:Body></soap:Envelope>");
    servidor_ = std::make_unique<ServidorHttps>("servidor", true, respostas_.string());
    if (!servidor_->Pronto()) falha = "the loopback HTTPS server did not start";
    SemProxyDoAmbiente();
  }
  ~SefazDeTeste() {
    if (storeAntes_) setenv("FSC_CERTSTORE", storeAntes_->c_str(), 1);
    else unsetenv("FSC_CERTSTORE");
  }
  SefazDeTeste(const SefazDeTeste&) = delete;
  SefazDeTeste& operator=(const SefazDeTeste&) = delete;

  // Points the program's component at the stand-in (`caminho`: the route answering) for the
  // voiding and the service status of both models in SP, and trusts the test CA.
  void Apontar(app::TdtmNFE& dm, const std::string& caminho = "/sefaz/inutilizacao") const {
    const std::string url = servidor_->Url(caminho);
    const std::string consulta = servidor_->Url("/sefaz/consulta");
    dm.FscNFe.Configuracoes().WebServices().Params.SetText(
        "[NFCe_SP_H]\nNfeInutilizacao_4.00=" + url + "\nNfeStatusServico_4.00=" + url +
        "\nNfeConsultaProtocolo_4.00=" + consulta + "\n[NFe_SP_H]\nNfeInutilizacao_4.00=" + url + "\n");
    dm.FscNFe.CarregarTabelaServicos(false);
    dm.FscNFe.SSL()->ArquivoCA = CertificadosTeste::Obter().Arquivo("ca.pem").string();
  }

  // Every voiding request the stand-in received, in order.
  std::vector<PedidoDeInutilizacao> Pedidos() const {
    const auto campo = [](const std::string& xml, const std::string& tag) {
      std::smatch m;
      return std::regex_search(xml, m, std::regex("<" + tag + ">([^<]*)</" + tag + ">")) ? m[1].str() : std::string();
    };
    std::vector<PedidoDeInutilizacao> r;
    for (int i = 1; fs::exists(respostas_ / ("inutilizacao.pedido." + std::to_string(i))); ++i) {
      const std::string xml = PedidoBruto(i);
      r.push_back({std::stoi(campo(xml, "mod")), std::stoi(campo(xml, "serie")), std::stoi(campo(xml, "nNFIni")),
                   std::stoi(campo(xml, "nNFFin")), campo(xml, "CNPJ")});
    }
    return r;
  }
  // SEFAZ's answer to every voiding request from now on: `corpo` is the SOAP envelope.
  void ResponderInutilizacao(const std::string& corpo) const { GravarArquivo(respostas_ / "inutilizacao", corpo); }
  // SEFAZ's answer to every status query ("Consultar") from now on: `corpo` is the SOAP envelope.
  void ResponderConsulta(const std::string& corpo) const { GravarArquivo(respostas_ / "consulta", corpo); }
  // How many status queries the stand-in received.
  int Consultas() const {
    int n = 0;
    while (fs::exists(respostas_ / ("consulta.pedido." + std::to_string(n + 1)))) ++n;
    return n;
  }
  std::string PedidoBruto(int n) const { return LerArquivo(respostas_ / ("inutilizacao.pedido." + std::to_string(n))); }
  const fs::path& Material() const { return material_.path(); }

  std::string falha;
  std::string serieCertificado;

 private:
  TempDir material_;
  fs::path respostas_;
  std::unique_ptr<ServidorHttps> servidor_;
  std::optional<std::string> storeAntes_;
};

}  // namespace fiscorra::test
