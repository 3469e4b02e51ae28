#pragma once
// The component talking to a SEFAZ stand-in over HTTPS on loopback: the HTTPS server of the
// transport tests (Python's ssl, own test CA, client certificate required) serving canned
// answers from a folder, the OpenSSL transport with a client certificate of the test CA that
// also signs (an RSA key, as the NF-e signature needs), and the official schemas.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "security/FscDFeSSL.h"
#include "tests/document/AssinaturaDeTeste.h"
#include "tests/security/ServidorHttps.h"
#include "tests/webservices/EventosTeste.h"
#include "webservices/notas/FscNFeNotasFiscais.h"
#include "webservices/mensagens/fcEnviNFe.h"

namespace fiscorra::test {

// The stand-in's "batch processed" (104) answers holding the protocols given: the synchronous
// authorisation's and the receipt query's of receipt `nRec`.
inline std::string RetEnviNFeSincrono(const std::string& protocolos) {
  return "<retEnviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2"
         "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>104</cStat>"
         "<xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto>" + protocolos + "</retEnviNFe>";
}

inline std::string RetConsReci104(const std::string& nRec, const std::string& protocolos) {
  return "<retConsReciNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2"
         "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><nRec>" + nRec +
         "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto>" + protocolos + "</retConsReciNFe>";
}

class SefazHttpsTeste : public EventosTeste {
protected:
  void SetUp() override {
    EventosTeste::SetUp();
    if (IsSkipped()) return;
    FSC_REQUIRE_CERTIFICADOS();
    FSC_REQUIRE_TOOL("openssl");
    const auto& c = CertificadosTeste::Obter();
    const fs::path d = dir_.path();
    // cert.pem / chave.pem / cert.pfx: the names the signature checks of EventosTeste use.
    std::string saida;
    ASSERT_EQ(RunCommand("(cd " + Aspas(d.string()) +
                             " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                             "'/CN=EMPRESA TESTE:11222333000181' -keyout chave.pem -out cert.pem "
                             "-CA " + Aspas(c.Arquivo("ca.pem").string()) + " -CAkey " +
                             Aspas(c.Arquivo("ca.key").string()) +
                             " -addext extendedKeyUsage=clientAuth 2>&1"
                             " && openssl pkcs12 -export -in cert.pem -inkey chave.pem -out "
                             "cert.pfx -passout pass:1234)",
                         &saida),
              0)
        << saida;
    respostas_ = d / "sefaz";
    fs::create_directories(respostas_);
    servidor_ = std::make_unique<ServidorHttps>("servidor", true, respostas_.string());
    ASSERT_TRUE(servidor_->Pronto()) << "the loopback HTTPS server did not start";
    SemProxyDoAmbiente();

    nfe_.OnTransmit = nullptr;
    auto& conf = nfe_.Configuracoes();
    conf.Geral().SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
    conf.Geral().SetSSLHttpLib(core::TSSLHttpLib::httpOpenSSL);
    conf.Geral().SetSSLXmlSignLib(core::TSSLXmlSignLib::xsLibXml2);
    conf.Certificados().SetDadosPFX(LerArquivo(d / "cert.pfx"));
    conf.Certificados().SetSenha("1234");
    nfe_.SSL()->ArquivoCA = c.Arquivo("ca.pem").string();
  }

  // The address of a canned answer.
  std::string Url(const std::string& nome) const { return servidor_->Url("/sefaz/" + nome); }

  // The service table: every service of the tests at its own canned answer.
  void Tabela(const std::string& secoes) {
    nfe_.Configuracoes().WebServices().Params.SetText(secoes);
    nfe_.CarregarTabelaServicos(false);
  }

  // The service table with every service at the canned answer of its own name.
  void TabelaDoStandIn() {
    Tabela("[NFe_SP_H]\n"
           "NfeStatusServico_4.00=" + Url("status") + "\n"
           "NfeConsultaProtocolo_4.00=" + Url("consulta") + "\n"
           "NfeInutilizacao_4.00=" + Url("inutilizacao") + "\n"
           "NfeConsultaCadastro_4.00=" + Url("cadastro") + "\n"
           "NfeAutorizacao_4.00=" + Url("autorizacao") + "\n"
           "NfeRetAutorizacao_4.00=" + Url("retautorizacao") + "\n"
           "RecepcaoEvento_1.00=" + Url("evento") + "\n"
           "[NFCe_SP_H]\n"
           "AdministrarCSCNFCe_1.00=" + Url("csc") + "\n"
           "[NFe_AN_H]\n"
           "RecepcaoEvento_1.00=" + Url("evento") + "\n"
           "NFeDistribuicaoDFe_1.01=" + Url("distribuicao") + "\n");
  }

  // A document gzip-compressed by Python and Base64-encoded, as docZip carries it.
  std::string CompactadoPorPython(const std::string& documento) const {
    const fs::path arquivo = dir_.path() / "documento.xml";
    GravarArquivo(arquivo, documento);
    std::string saida;
    EXPECT_EQ(RunCommand("/usr/bin/python3 -c " +
                             Aspas("import sys,gzip,base64; sys.stdout.write(base64."
                                   "b64encode(gzip.compress(open(sys.argv[1],'rb')."
                                   "read())).decode())") +
                             " " + Aspas(arquivo.string()),
                         &saida, false),
              0);
    return saida;
  }

  // A new event of the component's request: homologation, the test CNPJ as author, at 10:30 of
  // the test day; its detail is the caller's.
  webservices::TInfEvento& NovoEvento(core::TfcTpEvento tipo, const std::string& chave, int seq = 1) {
    webservices::TInfEvento& ev = nfe_.EventoNFe().Evento.NovoItem().InfEvento;
    ev.tpAmb = core::TfcTipoAmbiente::taHomologacao;
    ev.CNPJ = kCNPJ;
    ev.chNFe = chave;
    ev.dhEvento = core::CodificarDataHora(2025, 1, 21, 10, 30, 0);
    ev.tpEvento = tipo;
    ev.nSeqEvento = seq;
    return ev;
  }

  // The answer the server gives at `nome`, with its HTTP status.
  void Responder(const std::string& nome, const std::string& corpo, int status = 200) {
    GravarArquivo(respostas_ / nome, corpo);
    if (status != 200) GravarArquivo(respostas_ / (nome + ".status"), std::to_string(status));
  }

  // The body of the last request the server received at `nome`, and how many it received.
  std::string Pedido(const std::string& nome) const {
    const fs::path p = respostas_ / (nome + ".pedido");
    return fs::exists(p) ? LerArquivo(p) : std::string();
  }
  int Pedidos(const std::string& nome) const {
    const fs::path p = respostas_ / (nome + ".pedidos");
    return fs::exists(p) ? std::stoi(LerArquivo(p)) : 0;
  }

  // A SOAP envelope with a prefix of the server's choosing around a result element.
  static std::string Envelope(const std::string& corpo, const std::string& prefixo = "soap",
                              const std::string& resultado = "nfeResultMsg",
                              const std::string& ns = "http://www.w3.org/2003/05/soap-envelope") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + prefixo + ":Envelope xmlns:" +
           prefixo + "=\"" + ns + "\"><" + prefixo + ":Body><" + resultado +
           " xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/X\">" + corpo + "</" + resultado +
           "></" + prefixo + ":Body></" + prefixo + ":Envelope>";
  }

  // The data message of a SOAP request (the content of its body element), for the schemas.
  static std::string DadosDoPedido(const std::string& envelope, const std::string& elemento) {
    const auto abre = envelope.find("<" + elemento + " ");
    const auto inicio = envelope.find('>', abre);
    const auto fim = envelope.rfind("</" + elemento + ">");
    if (abre == std::string::npos || fim == std::string::npos) return {};
    return envelope.substr(inicio + 1, fim - inicio - 1);
  }

  // The signed NF-e without protocol, loaded from a file of its own.
  webservices::NotaFiscal& CarregarNota() {
    const std::string proc = LerArquivo(DataDir("document") / "leitor-nfe-400-proc.xml");
    nota_ = dir_.path() / "nota.xml";
    // Signed again with the test key: the sample's content no longer matches its signature.
    GravarArquivo(nota_, AssinarComChaveDeTeste("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                                                webservices::ElementoNFeDoXml(proc)));
    EXPECT_TRUE(nfe_.NotasFiscais().CarregarArquivo(nota_.string()));
    return nfe_.NotasFiscais().ObterNota(0);
  }

  // Another signed invoice without protocol (`nNF`, `chave`), loaded from a file of its own.
  webservices::NotaFiscal& CarregarOutraNota(int nNF, const std::string& chave) {
    const fs::path arquivo = dir_.path() / ("nota-" + std::to_string(nNF) + ".xml");
    GravarArquivo(arquivo, TextoComOutraChave(LerArquivo(nota_), nNF, chave));
    EXPECT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
    return nfe_.NotasFiscais().ObterNota(nfe_.NotasFiscais().Count() - 1);
  }

  fs::path respostas_;
  fs::path nota_;
  std::unique_ptr<ServidorHttps> servidor_;
};

}  // namespace fiscorra::test
