// The web-service engine, driven through the service-status call: the SOAP envelope by layout,
// the saved exchange files, the transmission routes (event, HTTPS through the security facade,
// integrator), retries, the error route and the certificate-expiry check.

#include "webservices/motor/FscDFeWebService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "integrador/FscIntegrador.h"
#include "tests/security/PfxTeste.h"
#include "tests/security/ServidorHttps.h"
#include "tests/webservices/ServicosTeste.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcVersaoDF;

// Tests the web-service engine through the status-service call. MotorTeste builds on
// ServicosTeste, whose recorded sends (envios_) and queued answer and error (resposta_,
// erroInterno_) stand in for the network, and Status() reaches the component's own StatusServico.
// Processar builds the envelope, sends it through the chosen route, extracts the answer and then
// puts the component's status and header element back. Failures go through the error routine,
// which logs "ERRO: ..." and raises unless tratarLog_ lets the log handler take them. The
// subclasses replace the send hook with a loopback HTTPS server or an integrator folder pair, and
// the last one checks requests signed with another company's certificate.
constexpr const char* kAtributos =
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";
// Prefix that every failure message of the status call starts with; each case below appends its
// own cause after it.
constexpr const char* kFalhaStatus =
    "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.\r\n";

// A status answer in the service-running state (Serviço em Operação). RespostaSoap wraps it into a
// SOAP answer before use.
std::string Ret107() {
  return "<retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat>"
         "<xMotivo>Serviço em Operação</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2025-01-21T11:59:58-03:00</dhRecbto><tMed>1</tMed></retConsStatServ>";
}

class MotorTeste : public test::ServicosTeste {
protected:
  void SetUp() override {
    ServicosTeste::SetUp();
    // Nothing more is set up once the base SetUp has skipped the test.
    if (IsSkipped()) return;
    // Each test starts with this 107 answer queued; tests that need another answer overwrite
    // resposta_.
    resposta_ = RespostaSoap(Ret107());
  }
  // Returns the component's own service object, so EnvelopeMontado, ElementoCabecalho and the
  // extracted answer left by one Processar can still be read after the call.
  TNFeStatusServico& Status() { return *nfe_.WebServices().StatusServico; }
};

// Layout 4.00: the envelope has a Body only, and nfeDadosMsg carries the service's WSDL namespace.
// Exactly one send is made, to the table's URL, with the SOAP action built as namespace plus
// /nfeStatusServicoNF and an empty tipo.
TEST_F(MotorTeste, Layout400SemCabecalhoSoap) {
  ASSERT_TRUE(Status().Processar());
  ASSERT_EQ(envios_.size(), 1u);
  const std::string ns = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4";
  EXPECT_EQ(envios_[0].dados,
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope ") +
                kAtributos + "><soap12:Body><nfeDadosMsg xmlns=\"" + ns +
                "\"><consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                "<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>"
                "</nfeDadosMsg></soap12:Body></soap12:Envelope>");
  EXPECT_EQ(envios_[0].url, "https://sp.teste/ws/nfestatusservico4.asmx");
  EXPECT_EQ(envios_[0].acao, ns + "/nfeStatusServicoNF");
  EXPECT_EQ(envios_[0].tipo, "");
  // The envelope field keeps the text before the declaration was added for sending.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Status().EnvelopeMontado,
            envios_[0].dados);
  // The status was reported while the call ran; header and status are restored afterwards.
  EXPECT_EQ(statusDuranteEnvio_, status::stNFeStatusServico);
  EXPECT_EQ(nfe_.CodigoStatus(), status::stIdle);
  EXPECT_EQ(Status().ElementoCabecalho, "nfeCabecMsg");
  // The start line is logged on a successful call too, not only on failure.
  EXPECT_TRUE(NoLog("Inicio TNFeStatusServico"));
}

// Up to 3.10 the envelope also carries a soap12:Header with nfeCabecMsg, cUF and versaoDados. The
// namespace and the action come from the state's table, and SP and BA differ in both.
TEST_F(MotorTeste, CabecalhoAte310ComUFEVersaoDosDados) {
  struct Caso {
    const char* uf;
    const char* cUF;
    const char* ns;
    const char* acao;
  } casos[] = {
      {"SP", "35", "NfeStatusServico2", "NfeStatusServico2"},
      {"BA", "29", "NfeStatusServico", "NfeStatusServico/NfeStatusServicoNF"},
  };
  // The layout change applies to both cases. envios_ is cleared for each case, so index 0 is
  // always that case's send.
  Layout(TfcVersaoDF::ve310);
  for (const auto& c : casos) {
    envios_.clear();
    nfe_.Configuracoes().WebServices().SetUF(c.uf);
    ASSERT_TRUE(Status().Processar()) << c.uf;
    ASSERT_EQ(envios_.size(), 1u);
    const std::string ns = std::string("http://www.portalfiscal.inf.br/nfe/wsdl/") + c.ns;
    const std::string& e = envios_[0].dados;
    EXPECT_NE(e.find(std::string("<soap12:Envelope ") + kAtributos + "><soap12:Header>"
                     "<nfeCabecMsg xmlns=\"" + ns + "\"><cUF>" + c.cUF +
                     "</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg></soap12:Header>"
                     "<soap12:Body><nfeDadosMsg xmlns=\"" + ns + "\"><consStatServ "),
              std::string::npos)
        << e;
    EXPECT_NE(e.find("versao=\"3.10\""), std::string::npos) << e;
    // For SP the action is the bare namespace, and for BA it is namespace/method, as listed in the
    // cases.
    EXPECT_EQ(envios_[0].acao, std::string("http://www.portalfiscal.inf.br/nfe/wsdl/") + c.acao);
  }
}

// For MG the expected action is empty: no SOAP action text is sent at all.
TEST_F(MotorTeste, AcaoAsteriscoDaTabelaNaoEnviaAcao) {
  nfe_.Configuracoes().WebServices().SetUF("MG");
  ASSERT_TRUE(Status().Processar());
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_EQ(envios_[0].acao, "");
}

// Saving follows two flags. Geral().Salvar writes the request data (-ped-sta) and the extracted
// answer (-sta), and WebServices().Salvar adds both SOAP envelopes (-ped-sta-soap, -sta-soap). p
// is the timestamp prefix from the fixture's fixed clock, so every call reuses the same names.
TEST_F(MotorTeste, ArquivosDaTrocaSalvosConformeAsOpcoes) {
  const std::string p = "20250121120000";
  nfe_.Configuracoes().Geral().Salvar = false;
  ASSERT_TRUE(Status().Processar());
  // With saving off, the request file must not exist.
  EXPECT_FALSE(fs::exists(Salvos() / (p + "-ped-sta.xml")));

  nfe_.Configuracoes().Geral().Salvar = true;
  ASSERT_TRUE(Status().Processar());
  EXPECT_NE(test::LerArquivo(Salvos() / (p + "-ped-sta.xml")).find(Status().MensagemDados),
            std::string::npos);
  EXPECT_NE(test::LerArquivo(Salvos() / (p + "-sta.xml")).find(Status().RespostaExtraida),
            std::string::npos);
  // The envelope files need the web-service flag, which is not set yet.
  EXPECT_FALSE(fs::exists(Salvos() / (p + "-ped-sta-soap.xml")));

  nfe_.Configuracoes().WebServices().Salvar = true;
  ASSERT_TRUE(Status().Processar());
  EXPECT_NE(test::LerArquivo(Salvos() / (p + "-ped-sta-soap.xml")).find(Status().EnvelopeMontado),
            std::string::npos);
  // The saved answer envelope must hold a soap:Envelope element, the received answer as it came.
  EXPECT_NE(test::LerArquivo(Salvos() / (p + "-sta-soap.xml")).find("<soap:Envelope"),
            std::string::npos);
}

// Each case ends in the error route with one message. The causes are an internal transport error
// (5) despite a good answer, an empty answer, an answer without the result element, and a SOAP
// answer whose result element is empty.
TEST_F(MotorTeste, FalhasDeTransmissaoPelaRotaDeErro) {
  struct Caso {
    std::string resposta;
    std::int32_t interno;
    std::string mensagem;
  } casos[] = {
      {RespostaSoap(Ret107()), 5, "Erro ao Transmitir"},
      {"", 0, "Erro ao obter resposta do webservice."},
      // An answer without the answer element says which element it lacks and what it brings.
      {"<html>x</html>", 0,
       "Erro ao obter resposta do webservice: a resposta não traz retConsStatServ; traz html."
       "\r\n<html>x</html>"},
      {RespostaSoap(""), 0,
       "Erro ao obter resposta do webservice: a resposta não traz retConsStatServ; traz "
       "nfeResultMsg vazio.\r\n" +
           RespostaSoap("")},
  };
  for (const auto& c : casos) {
    resposta_ = c.resposta;
    erroInterno_ = c.interno;
    log_.clear();
    // Falha returns the raised message. The same text must also be logged after ERRO:, and status
    // and header element must be back to idle and nfeCabecMsg even though the call raised.
    EXPECT_EQ(Falha([&] { Status().Processar(); }), kFalhaStatus + c.mensagem);
    EXPECT_TRUE(NoLog("ERRO: " + (kFalhaStatus + c.mensagem)));
    EXPECT_EQ(nfe_.CodigoStatus(), status::stIdle);
    EXPECT_EQ(Status().ElementoCabecalho, "nfeCabecMsg");
  }
}

// When the log handler takes the error, Processar returns false instead of raising, and both the
// start line and the error line are still logged.
TEST_F(MotorTeste, LogTratadoFazProcessarDevolverFalso) {
  tratarLog_ = true;
  resposta_.clear();
  EXPECT_FALSE(Status().Processar());
  EXPECT_TRUE(NoLog("Inicio TNFeStatusServico"));
  EXPECT_TRUE(NoLog(std::string("ERRO: ") + kFalhaStatus +
                    "Erro ao obter resposta do webservice."));
}

// Of the three calls only the second shows the summary: the first lacks Visualizar, and in the
// third the log handler takes the message.
TEST_F(MotorTeste, ResumoExibidoSoComVisualizarELogNaoTratado) {
  std::vector<std::string> exibidos;
  TDFeWebService::ExibirMensagem = [&](const std::string& t) { exibidos.push_back(t); };
  ASSERT_TRUE(Status().Processar());
  EXPECT_TRUE(exibidos.empty());
  nfe_.Configuracoes().WebServices().Visualizar = true;
  ASSERT_TRUE(Status().Processar());
  tratarLog_ = true;
  ASSERT_TRUE(Status().Processar());
  // ExibirMensagem is reached through the class, so it is reset before the ASSERTs. A failing
  // ASSERT returns at once and would otherwise leave it pointing at the local vector.
  TDFeWebService::ExibirMensagem = nullptr;
  // Only the summary carries the show flag; the start line never shows.
  ASSERT_EQ(exibidos.size(), 1u);
  EXPECT_EQ(exibidos[0], Status().TextoDeRetorno());
}

// The transmit-error handler sees HTTP 200, internal error 7, the URL and the exact envelope. It
// asks for one retry and clears erroInterno_, so the second send succeeds with an identical
// envelope.
TEST_F(MotorTeste, ErroDeTransmissaoRetentadoReenviaOMesmoEnvelope) {
  int chamadas = 0;
  std::int32_t httpVisto = -1, internoVisto = -1;
  nfe_.OnTransmitError = [&](std::int32_t http, std::int32_t interno, const std::string& url,
                             const std::string& dados, const std::string&, bool& retentar,
                             bool&) {
    ++chamadas;
    httpVisto = http;
    internoVisto = interno;
    EXPECT_EQ(url, "https://sp.teste/ws/nfestatusservico4.asmx");
    EXPECT_EQ(dados, envios_.back().dados);
    // A retry is asked only on the first call, so a second error would end in the error route
    // instead of looping.
    retentar = chamadas == 1;
    erroInterno_ = 0;
  };
  erroInterno_ = 7;
  EXPECT_TRUE(Status().Processar());
  EXPECT_EQ(chamadas, 1);
  EXPECT_EQ(httpVisto, 200);
  EXPECT_EQ(internoVisto, 7);
  ASSERT_EQ(envios_.size(), 2u);
  EXPECT_EQ(envios_[0].dados, envios_[1].dados);
}

// The error is handled but not retried: there is no second send, and with no answer queued the
// call still fails with the no-answer message.
TEST_F(MotorTeste, ErroDeTransmissaoTratadoSemRetentarFicaSemResposta) {
  nfe_.OnTransmitError = [](std::int32_t, std::int32_t, const std::string&, const std::string&,
                            const std::string&, bool& retentar, bool& tratado) {
    retentar = false;
    tratado = true;
  };
  erroInterno_ = 3;
  resposta_.clear();
  EXPECT_EQ(Falha([&] { Status().Processar(); }),
            std::string(kFalhaStatus) + "Erro ao obter resposta do webservice.");
  EXPECT_EQ(envios_.size(), 1u);
}

// A crypto back-end whose certificate expired the day before the fixed clock.
class CryptVencido : public security::TDFeSSLCryptClass {
public:
  using TDFeSSLCryptClass::TDFeSSLCryptClass;
  // Fills the certificate data without reading any file: the serial number 0A1B set in the test
  // and a validity ending 20/01/2025 23:59:59. Carregado marks the certificate as opened.
  void AbrirCertificado() override {
    DadosCertificado.NumeroSerie = "0A1B";
    DadosCertificado.Validade = core::CodificarDataHora(2025, 1, 20, 23, 59, 59);
    Carregado = true;
  }
};

// Registers the fake back-end under cryCapicom and selects it. With validity checking on, the
// expired certificate stops the call before any send, and with VerificarValidade off the same call
// goes out once.
TEST_F(MotorTeste, CertificadoVencidoNaoEnviaNada) {
  security::RegistrarCryptClass(core::TSSLCryptLib::cryCapicom, [](security::TDFeSSL& s) {
    return std::make_unique<CryptVencido>(s);
  });
  nfe_.Configuracoes().Geral().SetSSLCryptLib(core::TSSLCryptLib::cryCapicom);
  nfe_.Configuracoes().Certificados().SetNumeroSerie("0A1B");
  const std::string esperado =
      std::string(kFalhaStatus) + "Data de Validade do Certificado já expirou: 20/01/2025";
  // The message gives the expiry date as dd/mm/yyyy, taken from the back-end's Validade.
  EXPECT_EQ(Falha([&] { Status().Processar(); }), esperado);
  EXPECT_TRUE(NoLog("ERRO: " + esperado));
  EXPECT_TRUE(envios_.empty());
  EXPECT_EQ(nfe_.CodigoStatus(), status::stIdle);

  nfe_.Configuracoes().Certificados().VerificarValidade = false;
  EXPECT_TRUE(Status().Processar());
  EXPECT_EQ(envios_.size(), 1u);
}

// --- Through the security facade's HTTPS transport, on loopback ---------------------------------

class MotorHttpsTeste : public MotorTeste {
protected:
  // Clears OnTransmit and selects the OpenSSL crypto and HTTP back-ends with a client PFX and the
  // test CA. The call then really goes over TLS to the loopback server, which checks the client
  // certificate.
  void SetUp() override {
    MotorTeste::SetUp();
    if (IsSkipped()) return;
    FSC_REQUIRE_CERTIFICADOS();
    servidor_ = std::make_unique<test::ServidorHttps>("servidor", true);
    ASSERT_TRUE(servidor_->Pronto()) << "the loopback HTTPS server did not start";
    test::SemProxyDoAmbiente();
    const auto& c = test::CertificadosTeste::Obter();
    nfe_.OnTransmit = nullptr;
    TConfiguracoesNFe& conf = nfe_.Configuracoes();
    conf.Geral().SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
    conf.Geral().SetSSLHttpLib(core::TSSLHttpLib::httpOpenSSL);
    conf.Certificados().SetDadosPFX(c.Ler("cliente.pfx"));
    conf.Certificados().SetSenha("1234");
    nfe_.SSL()->ArquivoCA = c.Arquivo("ca.pem").string();
  }
  // Points the SP homologação 4.00 status entry at the given server path. The table has to be
  // reloaded because a loaded table is not read from Params again.
  void Endereco(const std::string& caminho) {
    url_ = servidor_->Url(caminho);
    nfe_.Configuracoes().WebServices().Params.SetText("[NFe_SP_H]\nNfeStatusServico_4.00=" +
                                                      url_ + "\n");
    nfe_.CarregarTabelaServicos(false);
  }
  std::unique_ptr<test::ServidorHttps> servidor_;
  std::string url_;
};

TEST_F(MotorHttpsTeste, EnvelopeChegaAoServidorComCertificadoDoCliente) {
  Endereco("/eco");
  // The echo is no SEFAZ answer: the call fails with the raw response, which holds the request
  // as the server received it.
  const std::string msg = Falha([&] { Status().Processar(); });
  EXPECT_EQ(msg.rfind(std::string(kFalhaStatus) + "Erro ao obter resposta do webservice", 0), 0u)
      << msg;
  // The echoed request line shows that the request reached the server with the expected method and
  // path.
  EXPECT_NE(msg.find("\r\nPOST /eco HTTP/1.1\r\n"), std::string::npos) << msg;
  EXPECT_NE(msg.find("\r\n\r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                     Status().EnvelopeMontado),
            std::string::npos)
      << msg;
  // The echo itself answered 200, so the failure came from the engine's answer check and not from
  // HTTP.
  EXPECT_EQ(nfe_.SSL()->CodigoHTTP(), 200);
}

// A 500 from the server goes through the error route with internal code 0, the HTTP code and the
// URL, each on its own CRLF-ended line.
TEST_F(MotorHttpsTeste, ErroHttpComOTextoDoTransporte) {
  Endereco("/status/500");
  EXPECT_EQ(Falha([&] { Status().Processar(); }),
            std::string(kFalhaStatus) + "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + url_ +
                "\r\n");
}

// --- Integrator -----------------------------------------------------------------------------------

class MotorIntegradorTeste : public MotorTeste {
protected:
  // Creates the integrator's input and output folders, fixes the session number at 4242 and links
  // the integrator. OnTransmit is cleared so the engine's own choice of route is what gets tested.
  void SetUp() override {
    MotorTeste::SetUp();
    if (IsSkipped()) return;
    fs::create_directories(dir_.path() / "in");
    fs::create_directories(dir_.path() / "out");
    integrador_.SetPastaInput((dir_.path() / "in").string());
    integrador_.SetPastaOutput((dir_.path() / "out").string());
    integrador_.OnGetNumeroSessao = [](std::int32_t& n) { n = 4242; };
    nfe_.VincularIntegrador(&integrador_);
    nfe_.OnTransmit = nullptr;
  }
  // The integrator's answer to session 4242, left in its output folder beforehand.
  void RespostaDoIntegrador(const std::string& linhas) {
    // Valor must match the session number from OnGetNumeroSessao; retorno holds the pipe-separated
    // fields that the engine splits.
    test::GravarArquivo(dir_.path() / "out" / "resposta.xml",
                        "<Integrador><Identificador><Valor>4242</Valor></Identificador>"
                        "<Resposta><retorno>" + linhas + "</retorno></Resposta></Integrador>");
  }
  integrador::TFscIntegrador integrador_;
};

// An NFC-e goes through the integrator, whose answer carries the base64 SOAP answer in its last
// pipe field. The call parameters must name the component and method and carry the version, cUF,
// session number and the base64 of the declared envelope.
TEST_F(MotorIntegradorTeste, NFCeVaiPeloIntegrador) {
  nfe_.Configuracoes().Geral().SetModeloDF(core::TfcModeloDF::moNFCe);
  // Fields are session, code, four other fields and then the answer; the cStat below comes from
  // the last one.
  RespostaDoIntegrador("4242|0|a|b|c|d|" + core::CodificarBase64(RespostaSoap(Ret107())));
  ASSERT_TRUE(Status().Processar());
  EXPECT_EQ(Status().cStat, 107);
  EXPECT_EQ(integrador_.NomeComponente, "NFCE");
  EXPECT_EQ(integrador_.NomeMetodo, "HNfeStatusServico2Soap12");
  EXPECT_EQ(integrador_.Parametros.Values("versaoDados"), "4.00");
  EXPECT_EQ(integrador_.Parametros.Values("cUF"), "35");
  EXPECT_EQ(integrador_.Parametros.Values("numeroSessao"), "4242");
  EXPECT_EQ(integrador_.Parametros.Values("dados"),
            core::CodificarBase64("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                                  Status().EnvelopeMontado));
}

// Short answers are errors. With the session only, a fixed message is used; with two fields, the
// second field is the message; with three or more, the third field is the message whatever follows
// it.
TEST_F(MotorIntegradorTeste, RespostasCurtasDoIntegradorSaoErros) {
  nfe_.Configuracoes().Geral().SetModeloDF(core::TfcModeloDF::moNFCe);
  struct Caso {
    const char* linhas;
    const char* mensagem;
  } casos[] = {
      {"4242", "Resposta do Integrador inválida"},
      {"4242|9", "9"},
      {"4242|9|Falha na comunicação|x", "Falha na comunicação"},
      {"4242|9|Sem rede|x|y|z", "Sem rede"},
  };
  for (const auto& c : casos) {
    RespostaDoIntegrador(c.linhas);
    EXPECT_EQ(Falha([&] { Status().Processar(); }), std::string(kFalhaStatus) + c.mensagem)
        << c.linhas;
  }
}

// The integrator is told the invoice's key as the key reads: the letters of a CNPJ with letters
// are part of it, and only the "NFe" of the Id is left out.
TEST_F(MotorIntegradorTeste, NumeroDaNFCeEAChaveComSuasLetras) {
  // Loads a processed NF-e and gives it each key in turn as Id (NFe plus key). A digits-only key
  // and a key with letters must both reach NumeroNFCe unchanged, for the authorisation and for a
  // cancellation event.
  ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(
      (test::DataDir("document") / "leitor-nfe-400-proc.xml").string()));
  for (const std::string& chave : {std::string(test::kChaveNota),
                                   std::string("35250112ABC34501DE35650010000000011000000015")}) {
    nfe_.NotasFiscais().ObterNota(0).NFe().infNFe.ID = "NFe" + chave;
    nfe_.WebServices().Recepcao->PrepararIntegrador();
    EXPECT_EQ(integrador_.Parametros.Values("NumeroNFCe"), chave);

    // Parameters and events are cleared between the two preparations, so the second check cannot
    // see the first one's value.
    integrador_.Parametros.Clear();
    nfe_.EventoNFe().Evento.Clear();
    TInfEvento& ev = nfe_.EventoNFe().Evento.NovoItem().InfEvento;
    ev.chNFe = chave;
    ev.tpEvento = core::TfcTpEvento::teCancelamento;
    nfe_.WebServices().EnvEvento->PrepararIntegrador();
    EXPECT_EQ(integrador_.Parametros.Values("NumeroNFCe"), chave);
  }
}

// With the default model NF-e the integrator is skipped. The link stays in place and nothing is
// written to its input folder.
TEST_F(MotorIntegradorTeste, NFeNaoPassaPeloIntegradorEOVinculoVolta) {
  // No transport back-end is chosen, so the facade's own refusal shows the send went there.
  const std::string msg = Falha([&] { Status().Processar(); });
  EXPECT_EQ(msg, std::string(kFalhaStatus) +
                     "Método \"Enviar\" não implementado em: TDFeSSLHttpClass")
      << msg;
  EXPECT_EQ(nfe_.Integrador(), &integrador_);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "in"));
}

// --- A request signed with another company's certificate --------------------------------------

// A signed request (here a voiding) acts in the name of the CNPJ it names: with a certificate of
// another company it is refused before anything is signed, saved or sent, whatever characters
// either CNPJ holds; the company's own certificate, of any of its branches, signs and sends it.
class MotorCertificadoTeste : public MotorTeste {
protected:
  // Makes a PFX in the test folder with the given subject and subjectAltName text.
  std::string Pfx(const std::string& nome, const std::string& subject, const std::string& san) {
    return test::PfxDeTeste(dir_.path(), nome, subject, san);
  }

  // OpenSSL for the certificate and libxml2 for signing, so a real signature is attempted.
  void Certificado(const std::string& pfx) {
    TConfiguracoesNFe& c = nfe_.Configuracoes();
    c.Geral().SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
    c.Geral().SetSSLXmlSignLib(core::TSSLXmlSignLib::xsLibXml2);
    c.Certificados().SetDadosPFX(pfx);
    c.Certificados().SetSenha(test::kSenhaPfxTeste);
  }

  TNFeInutilizacao& Inutilizacao() {
    // The fixture's voiding request for CNPJ 11.222.333/0001-81, given the justification text the
    // request needs.
    TNFeInutilizacao& s = InutilizacaoDo123("11.222.333/0001-81");
    s.DefinirJustificativa("NUMERO NAO UTILIZADO POR FALHA TECNICA");
    return s;
  }
};

// Both save flags are on, so any request that got through would leave a file behind. Each foreign
// certificate must fail with the CNPJ mismatch message naming what the certificate holds, read
// from the CN after its colon or from the subjectAltName entry.
TEST_F(MotorCertificadoTeste, PedidoAssinadoPorOutraEmpresaNaoSaiDoPrograma) {
  FSC_REQUIRE_TOOL("openssl");
  nfe_.Configuracoes().Geral().Salvar = true;
  nfe_.Configuracoes().WebServices().Salvar = true;
  const std::string kOutra =
      "O CNPJ do Documento é diferente do CNPJ do Certificado Digital (documento 11222333000181, "
      "certificado ";
  struct Caso {
    const char* nome;
    const char* subject;
    const char* san;
    const char* certificado;
  } casos[] = {
      {"cn", "/CN=EMPRESA ALFA LTDA:12ABC34501DE35", "", "do CNPJ 12ABC34501DE35)"},
      {"san", "/CN=EMPRESA ALFA LTDA", "otherName:2.16.76.1.3.3;OCTETSTRING:12ABC34501DE35",
       "do CNPJ 12ABC34501DE35)"},
      // The base of the other company, digits as the voiding's, letters apart.
      {"irma", "/CN=OUTRA LTDA", "otherName:2.16.76.1.3.3;OCTETSTRING:1X2M3V450LY135",
       "do CNPJ 1X2M3V450LY135)"},
      {"pessoa", "/CN=FULANO DE TAL",
       "otherName:2.16.76.1.3.1;OCTETSTRING:0101198052998224725000000000000000000000000",
       "do CPF 52998224725)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case replaces the certificate with a new PFX before the same voiding is tried.
    Certificado(Pfx(c.nome, c.subject, c.san));
    const std::string msg = Falha([&] { Inutilizacao().Processar(); });
    EXPECT_NE(msg.find(kOutra + c.certificado), std::string::npos) << msg;
    EXPECT_TRUE(envios_.empty());
    // (The voiding folder may be made before anything is signed: no file goes into it.)
    if (fs::exists(Salvos()))
      for (const auto& e : fs::recursive_directory_iterator(Salvos()))
        EXPECT_FALSE(e.is_regular_file()) << "a request was saved: " << e.path();
  }
  // A log handler that takes the error does not let the request out either.
  tratarLog_ = true;
  // With the handler taking the error the call still stops, now as a silent abort, and the logged
  // line names the signing step.
  EXPECT_EQ(Falha([&] { Inutilizacao().Processar(); }), "Operation aborted");
  EXPECT_TRUE(NoLog("ERRO: Falha ao assinar Inutilização Nota Fiscal Eletrônica \r\n" + kOutra +
                    "do CPF 52998224725)"));
  EXPECT_TRUE(envios_.empty());
  tratarLog_ = false;

  // A certificate of the company, here of another branch, signs and sends it.
  resposta_ = RespostaSoap(
      "<retInutNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infInut>"
      "<tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>102</cStat><xMotivo>Inutilizado</xMotivo>"
      "<cUF>35</cUF></infInut></retInutNFe>");
  // The same base 11222333 as the document with another branch suffix. Falha returns (no failure)
  // when nothing is raised.
  Certificado(Pfx("filial", "/CN=EMPRESA TESTE LTDA:11222333000262", ""));
  EXPECT_EQ(Falha([&] { Inutilizacao().Processar(); }), "(no failure)");
  ASSERT_EQ(envios_.size(), 1u);
  // A SignatureValue in the sent data shows that the request was signed before it went out.
  EXPECT_NE(envios_[0].dados.find("<SignatureValue>"), std::string::npos);
}

}  // namespace
}  // namespace fiscorra::webservices
