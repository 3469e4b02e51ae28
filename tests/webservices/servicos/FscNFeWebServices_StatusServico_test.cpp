// Service status: the consStatServ request checked by xmllint against the official schemas, the
// retConsStatServ answer, the summary texts, the wait adjustment and the SVRS clock correction.

#include <gtest/gtest.h>

#include <string>

#include "core/DataHora.h"
#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "tests/webservices/RespostaTeste.h"
#include "tests/webservices/ServicosTeste.h"
#include "webservices/mensagens/fcConsStatServ.h"
#include "webservices/mensagens/fcRetConsStatServ.h"

namespace fiscorra::webservices {
namespace {

using core::CodificarDataHora;
using core::TfcVersaoDF;

// Builds a retConsStatServ answer with tpAmb 2, cUF 35 and the given cStat; an empty dhRecbto
// leaves that element out, and extra goes in just before the closing tag (for example tMed,
// dhRetorno and xObs).
std::string Ret(int cStat, const std::string& dhRecbto, const std::string& extra = {}) {
  return "<retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>" +
         std::to_string(cStat) +
         "</cStat><xMotivo>Servi&#231;o em Opera&#231;&#227;o</xMotivo><cUF>35</cUF>" +
         (dhRecbto.empty() ? std::string() : "<dhRecbto>" + dhRecbto + "</dhRecbto>") + extra +
         "</retConsStatServ>";
}

class StatusTeste : public test::ServicosTeste {
protected:
  // Each test sets resposta_, the canned answer, before calling Processar on this service.
  TNFeStatusServico& Status() { return *nfe_.WebServices().StatusServico; }
};

TEST_F(StatusTeste, RequisicaoValidaNosEsquemasOficiais) {
  FSC_REQUIRE_TOOL("xmllint");
  struct Caso {
    TfcVersaoDF versao;
    const char* esquema;
  } casos[] = {
      {TfcVersaoDF::ve400, "schemas/PL_009_V4/consStatServ_v4.00.xsd"},
      {TfcVersaoDF::ve310, "schemas/PL_008i2/consStatServ_v3.10.xsd"},
  };
  // A 107 answer makes Processar succeed for each layout, so MensagemDados holds the request to
  // validate.
  resposta_ = test::ServicosTeste::RespostaSoap(Ret(107, ""));
  for (const auto& c : casos) {
    Layout(c.versao);
    ASSERT_TRUE(Status().Processar());
    // The request is written into the test's folder and checked against the schema for that
    // layout; a nonzero xmllint exit fails the test and prints the tool's output with the message.
    const auto arquivo = dir_.path() / "consStatServ.xml";
    test::GravarArquivo(arquivo, Status().MensagemDados);
    std::string saida;
    EXPECT_EQ(test::RunCommand("xmllint --noout --schema " +
                                   test::Aspas((test::SharedDir() / c.esquema).string()) + " " +
                                   test::Aspas(arquivo.string()),
                               &saida),
              0)
        << saida << Status().MensagemDados;
  }
}

TEST_F(StatusTeste, RespostaLidaComTextosDeResumoEDeRetorno) {
  // With this on, the answer's tMed of 3 seconds becomes an AguardarConsultaRet of 3000.
  nfe_.Configuracoes().WebServices().AjustaAguardaConsultaRet = true;
  resposta_ = RespostaSoap(Ret(107, "2025-01-21T11:59:58-03:00",
                               "<tMed>3</tMed><dhRetorno>2025-01-21T13:00:00-03:00</dhRetorno>"
                               "<xObs>Observa&#231;&#227;o &amp; nota</xObs>"),
                           "nfeStatusServicoNF2Result");
  ASSERT_TRUE(Status().Processar());
  TNFeStatusServico& s = Status();
  EXPECT_EQ(s.cStat, 107);
  EXPECT_EQ(s.versao, "4.00");
  EXPECT_EQ(s.tpAmb, core::TfcTipoAmbiente::taHomologacao);
  EXPECT_EQ(s.TMed, 3);
  EXPECT_EQ(s.dhRecbto, CodificarDataHora(2025, 1, 21, 11, 59, 58));
  // xMotivo and xObs are joined with CRLF, with their entities decoded: "&#231;" becomes "ç" and
  // "&amp;" becomes "&".
  EXPECT_EQ(s.TextoResumo, "Serviço em Operação\r\nObservação & nota");
  EXPECT_EQ(nfe_.Configuracoes().WebServices().AguardarConsultaRet, 3000u);
  EXPECT_EQ(s.RespostaExtraida.rfind("<retConsStatServ versao=\"4.00\"", 0), 0u);
  // Each field gets its own label; cUF 35 is shown as SP, and dates are written as dd/mm/yyyy
  // hh:mm:ss.
  const std::string retorno =
      "Versão Layout: 4.00 \r\nAmbiente: 2\r\nVersão Aplicativo: SP_NFE_PL009_V4 \r\n"
      "Status Código: 107\r\nStatus Descrição: Serviço em Operação\r\nUF: SP\r\n"
      "Recebimento: 21/01/2025 11:59:58\r\nTempo Médio: 3\r\n"
      "Retorno: 21/01/2025 13:00:00\r\nObservação: Observação & nota\r\n";
  EXPECT_EQ(s.TextoDeRetorno(), retorno);
  // The same text is expected in the log.
  EXPECT_TRUE(NoLog(retorno));
}

// Processar returns false for 108, but the fields are still filled in. Without xObs the summary is
// xMotivo plus CRLF, missing dates print empty, and TMed prints 0.
TEST_F(StatusTeste, OutroStatusNaoEhErroESemDatasOTextoFicaVazio) {
  resposta_ = RespostaSoap(Ret(108, ""));
  EXPECT_FALSE(Status().Processar());
  EXPECT_EQ(Status().cStat, 108);
  EXPECT_EQ(Status().TextoResumo, "Serviço em Operação\r\n");
  const std::string t = Status().TextoDeRetorno();
  EXPECT_NE(t.find("\r\nRecebimento: \r\nTempo Médio: 0\r\nRetorno: \r\n"), std::string::npos)
      << t;
  // The wait is left alone unless asked for.
  EXPECT_EQ(nfe_.Configuracoes().WebServices().AguardarConsultaRet, 0u);
}

// The shared authoriser's answers may carry a clock one hour off; only those are corrected.
TEST_F(StatusTeste, CorrecaoDeUmaHoraSoNoSVRSForaDoHorarioDeVerao) {
  // Each case gives the configured state, the fixed clock, a dhRecbto without an offset, and the
  // value expected after reading.
  struct Caso {
    const char* uf;
    core::TDateTime agora;
    const char* dhRecbto;
    core::TDateTime esperado;
  } casos[] = {
      {"RS", CodificarDataHora(2025, 1, 21, 12, 0, 0), "2025-01-21T12:51:00",
       CodificarDataHora(2025, 1, 21, 11, 51, 0)},
      {"RS", CodificarDataHora(2025, 1, 21, 12, 0, 0), "2025-01-21T11:09:00",
       CodificarDataHora(2025, 1, 21, 10, 9, 0)},
      {"RS", CodificarDataHora(2025, 1, 21, 12, 0, 0), "2025-01-21T12:50:00",
       CodificarDataHora(2025, 1, 21, 12, 50, 0)},
      {"RS", CodificarDataHora(2025, 1, 21, 12, 0, 0), "2025-01-21T12:50:59",
       CodificarDataHora(2025, 1, 21, 12, 50, 59)},
      {"SP", CodificarDataHora(2025, 1, 21, 12, 0, 0), "2025-01-21T13:30:00",
       CodificarDataHora(2025, 1, 21, 13, 30, 0)},
      // Summer time of SP (the answer's state) in 2017: no correction.
      {"RS", CodificarDataHora(2017, 11, 15, 12, 0, 0), "2017-11-15T13:30:00",
       CodificarDataHora(2017, 11, 15, 13, 30, 0)},
  };
  // For RS at 12:00, a receipt at 12:51 becomes 11:51 and one at 11:09 becomes 10:09, so a gap of
  // 51 minutes either way is corrected. Receipts at 12:50:00 and 12:50:59 are kept. SP at 13:30
  // and the 2017 summer-time case are also kept.
  for (const auto& c : casos) {
    // The correction is measured against this clock, so each case fixes it first.
    relogio_.Set(c.agora);
    nfe_.Configuracoes().WebServices().SetUF(c.uf);
    resposta_ = RespostaSoap(Ret(107, c.dhRecbto));
    ASSERT_TRUE(Status().Processar()) << c.uf << " " << c.dhRecbto;
    EXPECT_EQ(core::FormatarDataHoraBr(Status().dhRecbto), core::FormatarDataHoraBr(c.esperado))
        << c.uf << " " << c.dhRecbto;
  }
}

// Reading throws core::Exception in two cases: when the retConsStatServ group is missing, and when
// dhRecbto is not a date.
TEST(RetConsStatServ, SemOGrupoOuComDataInvalidaEhRecusada) {
  for (const char* texto : {"<outro/>", "<retConsStatServ><dhRecbto>ontem</dhRecbto>"
                                        "</retConsStatServ>"})
    EXPECT_THROW(test::LerResposta(texto, {"retConsStatServ"}, LerRetConsStatServ),
                 core::Exception)
        << texto;
}

TEST(ConsStatServ, SufixoENamespaceDoChamadorSemCUF) {
  // As the expected text shows, the suffix is appended to the root name and the caller's namespace
  // attribute comes before versao. With the last argument false, no cUF is written.
  TConsStatServ c("1.00", "xmlns=\"urn:x\"", "NFe", false);
  c.tpAmb = core::TfcTipoAmbiente::taProducao;
  EXPECT_TRUE(c.MontarXML());
  EXPECT_EQ(c.Gerador.ArquivoFormatoXML,
            "<consStatServNFe xmlns=\"urn:x\" versao=\"1.00\"><tpAmb>1</tpAmb>"
            "<xServ>STATUS</xServ></consStatServNFe>");
}

}  // namespace
}  // namespace fiscorra::webservices
