#pragma once
// An NF-e component ready for service calls: the official schema folder of the layout, a small
// address table, a save folder in a temporary folder, a fixed clock, and the component's
// transmission event answering with a canned SEFAZ answer while recording what was sent.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/DataHora.h"
#include "core/fcConversaoNFe.h"
#include "tests/document/AssinaturaDeTeste.h"
#include "tests/support/TestSupport.h"
#include "tests/webservices/ConfiguracoesTeste.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/servicos/FscNFeWebServices.h"

namespace fiscorra::test {

// The NF-e 4.00 of the document tests (document/data/leitor-nfe-400-proc.xml: SP,
// CNPJ 11.222.333/0001-81, number 1234, issued 2019-05-10): its key and the digest of its
// content. The sample's own DigestValue (zCCDf8hkF/Mp5cLrjmDB8+aFfdQ=) is of the content before
// it was edited; the tests sign it again (AssinarComChaveDeTeste), which gives this digest.
inline constexpr const char* kChaveNota = "35190511222333000181550010000012341123456780";
inline constexpr const char* kDigestNota = "92Or1fhwKCv9ZKFIcnbmauTnFH4=";

inline constexpr const char* kTabelaServicos =
    "[NFe_SP_H]\n"
    "NfeStatusServico_3.10=https://sp.teste/ws/nfestatusservico2.asmx\n"
    "NfeStatusServico_4.00=https://sp.teste/ws/nfestatusservico4.asmx\n"
    "NfeInutilizacao_3.10=https://sp.teste/ws/nfeinutilizacao2.asmx\n"
    "NfeInutilizacao_4.00=https://sp.teste/ws/nfeinutilizacao4.asmx\n"
    "[NFCe_SP_H]\n"
    "NfeStatusServico_4.00=https://sp.teste/nfce/nfestatusservico4.asmx\n"
    "NfeInutilizacao_4.00=https://sp.teste/nfce/nfeinutilizacao4.asmx\n"
    "[NFe_BA_H]\n"
    "NfeStatusServico_3.10=https://ba.teste/ws/NfeStatusServico.asmx\n"
    "NfeInutilizacao_3.10=https://ba.teste/ws/NfeInutilizacao.asmx\n"
    "[NFe_RS_H]\n"
    "Usar=NFe_SVRS_H\n"
    "[NFe_SVRS_H]\n"
    "NfeStatusServico_4.00=https://nfe-homologacao.svrs.rs.gov.br/ws/NfeStatusServico/"
    "NfeStatusServico4.asmx\n"
    "[NFe_MG_H]\n"
    "NfeStatusServico_4.00=https://mg.teste/ws/status4\n"
    "SoapAction=ACOES_MG\n"
    "[ACOES_MG]\n"
    "NfeStatusServico_4.00=*\n";

// A signed invoice's text made another invoice: another number and access key (in its Id, in
// the signature's reference and in nNF), signed again for its new content with the test key.
inline std::string TextoComOutraChave(std::string texto, int nNF, const std::string& chave) {
  const std::string id = "Id=\"NFe";
  texto.replace(texto.find(id) + id.size(), 44, chave);
  const std::string ref = "URI=\"#NFe";
  texto.replace(texto.find(ref) + ref.size(), 44, chave);
  const std::size_t n = texto.find("<nNF>1234</nNF>");
  texto.replace(n, 15, "<nNF>" + std::to_string(nNF) + "</nNF>");
  return AssinarComChaveDeTeste(texto);
}

// One call of the transmission event.
struct Envio {
  std::string dados, url, acao, tipo;
};

class ServicosTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FSC_REQUIRE_SHARED("schemas/PL_009_V4/consStatServ_v4.00.xsd");
    FSC_REQUIRE_SHARED("schemas/PL_008i2/consStatServ_v3.10.xsd");
    Layout(core::TfcVersaoDF::ve400);
    nfe_.Configuracoes().Arquivos().SetPathSalvar((dir_.path() / "salvar").string());
    nfe_.Configuracoes().WebServices().Params.SetText(kTabelaServicos);
    nfe_.CarregarTabelaServicos(false);
    nfe_.OnTransmit = [this](const std::string& dados, const std::string& url,
                             const std::string& acao, const std::string& tipo,
                             std::string& resposta, std::int32_t& http, std::int32_t& interno) {
      envios_.push_back({dados, url, acao, tipo});
      statusDuranteEnvio_ = nfe_.CodigoStatus();
      resposta = resposta_;
      http = 200;
      interno = erroInterno_;
    };
    nfe_.OnGerarLog = [this](const std::string& linha, bool& tratado) {
      log_.push_back(linha);
      tratado = tratarLog_;
    };
  }

  // Layout version and the official schema folder of that layout.
  void Layout(core::TfcVersaoDF versao) {
    nfe_.Configuracoes().Geral().VersaoDF = versao;
    const char* pasta = versao == core::TfcVersaoDF::ve400 ? "PL_009_V4" : "PL_008i2";
    nfe_.Configuracoes().Arquivos().SetPathSchemas((SharedDir() / "schemas" / pasta).string());
  }

  // The component's voiding of number 123, series 1, model 55, 2025, under `cnpj` (no
  // justification given yet).
  webservices::TNFeInutilizacao& InutilizacaoDo123(const std::string& cnpj) {
    webservices::TNFeInutilizacao& s = *nfe_.WebServices().Inutilizacao;
    s.modelo = 55;
    s.serie = 1;
    s.CNPJ = cnpj;
    s.ano = 2025;
    s.nNFIni = 123;
    s.nNFFin = 123;
    return s;
  }

  // A SOAP answer whose result element holds `corpo`.
  static std::string RespostaSoap(const std::string& corpo,
                                  const std::string& resultado = "nfeResultMsg") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><" +
           resultado + " xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/X\">" + corpo + "</" +
           resultado + "></soap:Body></soap:Envelope>";
  }

  // The message of the EFscDFeException a call raises, or "(no failure)".
  template <class F>
  static std::string Falha(F&& chamada) {
    try {
      chamada();
    } catch (const core::Exception& e) {
      return e.Message();
    }
    return "(no failure)";
  }

  bool NoLog(const std::string& linha) const {
    for (const auto& l : log_)
      if (l == linha) return true;
    return false;
  }

  fs::path Salvos() const { return dir_.path() / "salvar"; }

  TempDir dir_;
  VariavelAmbiente casa_{"FISCORRA_HOME", (dir_.path() / "programa").string()};
  VariavelAmbiente dados_{"XDG_DATA_HOME", (dir_.path() / "dados").string()};
  FixedClock relogio_{core::CodificarDataHora(2025, 1, 21, 12, 0, 0)};
  webservices::TFscNFe nfe_;
  std::vector<Envio> envios_;
  std::vector<std::string> log_;
  std::string resposta_;
  std::int32_t erroInterno_ = 0;
  bool tratarLog_ = false;
  std::uint8_t statusDuranteEnvio_ = 255;
};

}  // namespace fiscorra::test
