// NFC-e CSC administration: the admCscNFCe request by operation, the retAdmCscNFCe answer, the
// summary texts, and the saved exchange files, which keep the codes masked.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/webservices/ServicosTeste.h"
#include "webservices/mensagens/fcAdmCscNFCe.h"
#include "webservices/mensagens/fcRetAdmCscNFCe.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcIndOperacao;

// The CSC sent in the revocation request. It is 16 characters long, so in the saved files it shows
// up masked as exactly 16 asterisks, which the file check below looks for.
constexpr const char* kCodigo = "A1B2C3D4E5F6G7H8";
// The CSC returned in the answer. The saved files must not contain it, but the extracted answer
// still does.
constexpr const char* kNovoCodigo = "Z9Y8X7W6V5U4T3S2";

// Builds a retAdmCscNFCe with the chosen cStat, and indOp is always 2 whatever was requested.
// xMotivo carries the character reference &#243;, which reading turns into "ó". The dados text
// goes after xMotivo; passing an empty string gives an answer with no dadosCsc group.
std::string RetAdm(int cStat, const std::string& dados) {
  return "<retAdmCscNFCe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<tpAmb>2</tpAmb><indOp>2</indOp><cStat>" + std::to_string(cStat) +
         "</cStat><xMotivo>CSC gerado com sucesso, c&#243;digo novo</xMotivo>" + dados +
         "</retAdmCscNFCe>";
}

class CscTeste : public test::ServicosTeste {
protected:
  void SetUp() override {
    ServicosTeste::SetUp();
    // The base setup can skip the test. When it does, the configuration below is left undone.
    if (IsSkipped()) return;
    nfe_.Configuracoes().Geral().SetModeloDF(core::TfcModeloDF::moNFCe);
    nfe_.Configuracoes().WebServices().Params.SetText(
        "[NFCe_SP_H]\nAdministrarCSCNFCe_1.00=https://sp.teste/nfce/cscnfce\n");
    // The table is loaded only after Params holds the test entry, so the loaded table contains
    // that entry.
    nfe_.CarregarTabelaServicos(false);
    Csc().raizCNPJ = "11222333";
  }
  // Returns the engine's own service object, so its fields and RespostaCSC carry over between
  // Processar calls made in one test.
  TAdministrarCSCNFCe& Csc() { return *nfe_.WebServices().AdministrarCSCNFCe; }
};

// All three cases set the same idCsc and code. Leaving out dadosCsc for consult and new therefore
// depends on indOP alone, and the revocation writes idCsc zero-padded to six digits (2 becomes
// 000002).
TEST(AdmCSCNFCe, DadosDoCscSoNaRevogacao) {
  struct Caso {
    TfcIndOperacao op;
    const char* resto;
  } casos[] = {
      {TfcIndOperacao::ioConsultaCSC, "<indOp>1</indOp><raizCNPJ>11222333</raizCNPJ>"},
      {TfcIndOperacao::ioNovoCSC, "<indOp>2</indOp><raizCNPJ>11222333</raizCNPJ>"},
      {TfcIndOperacao::ioRevogaCSC,
       "<indOp>3</indOp><raizCNPJ>11222333</raizCNPJ><dadosCsc><idCsc>000002</idCsc>"
       "<codigoCsc>A1B2C3D4E5F6G7H8</codigoCsc></dadosCsc>"},
  };
  for (const auto& c : casos) {
    TAdmCSCNFCe adm;
    adm.Versao = "1.00";
    adm.indOP = c.op;
    adm.raizCNPJ = "11222333";
    adm.idCsc = 2;
    adm.codigoCsc = kCodigo;
    EXPECT_TRUE(adm.MontarXML()) << adm.Gerador.ListaDeAlertas.Text();
    EXPECT_EQ(adm.Gerador.ArquivoFormatoXML,
              "<admCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
              "<tpAmb>2</tpAmb>" + std::string(c.resto) + "</admCscNFCe>");
  }
  // A four-digit raizCNPJ and a three-character code: building fails and leaves exactly two
  // alerts.
  TAdmCSCNFCe curto;
  curto.indOP = TfcIndOperacao::ioRevogaCSC;
  curto.raizCNPJ = "1122";
  curto.codigoCsc = "123";
  EXPECT_FALSE(curto.MontarXML());
  EXPECT_EQ(curto.Gerador.ListaDeAlertas.Count(), 2);
}

TEST_F(CscTeste, NovoCscLidoComTextosEArquivosSemOCodigo) {
  // A success answer (151) carrying new CSC number 3, inside the cscNFCeResult body element.
  resposta_ = RespostaSoap(RetAdm(151, "<dadosCsc><idCsc>000003</idCsc><codigoCsc>" +
                                           std::string(kNovoCodigo) +
                                           "</codigoCsc></dadosCsc>"),
                           "cscNFCeResult");
  // Turns on file saving, so the exchange is written under Salvos() for the masking check at the
  // end.
  nfe_.Configuracoes().WebServices().Salvar = true;
  // The request asks for a revocation, but RespostaCSC.indOP below comes out as the answer's 2.
  // The value read is the answer's, not the request's.
  Csc().indOP = TfcIndOperacao::ioRevogaCSC;
  Csc().idCsc = 2;
  Csc().codigoCsc = kCodigo;
  ASSERT_TRUE(Csc().Processar());
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_EQ(envios_[0].url, "https://sp.teste/nfce/cscnfce");
  EXPECT_EQ(envios_[0].acao, "http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe/admCscNFCe");
  // Only the saved files are masked; the data actually sent carries the real code.
  EXPECT_NE(envios_[0].dados.find(kCodigo), std::string::npos);
  EXPECT_NE(envios_[0].dados.find("<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/"
                                  "wsdl/CscNFCe\"><admCscNFCe "),
            std::string::npos);
  EXPECT_EQ(statusDuranteEnvio_, status::stAdmCSCNFCe);

  const TRetAdmCSCNFCe& r = Csc().RespostaCSC;
  ASSERT_EQ(r.dadosCsc.Count(), 1);
  EXPECT_EQ(r.dadosCsc.Items(0).idCsc, 3);
  EXPECT_EQ(r.dadosCsc.Items(0).codigoCsc, kNovoCodigo);
  EXPECT_EQ(r.indOP, TfcIndOperacao::ioNovoCSC);
  EXPECT_EQ(Csc().TextoResumo, "CSC gerado com sucesso, código novo");
  // Each line of the return text ends with a space followed by CRLF.
  const std::string retorno =
      "Versão Layout: 1.00 \r\nAmbiente: 2 \r\nStatus Código: 151 \r\n"
      "Status Descrição: CSC gerado com sucesso, código novo \r\n";
  EXPECT_EQ(Csc().TextoDeRetorno(), retorno);
  EXPECT_TRUE(NoLog(retorno));
  // The caller still sees the exchanged texts whole.
  EXPECT_NE(Csc().MensagemDados.find(kCodigo), std::string::npos);
  EXPECT_NE(Csc().RespostaExtraida.find(kNovoCodigo), std::string::npos);

  // Walks every regular file saved under Salvos(). Each one must contain neither code and must
  // contain the masked element.
  int arquivos = 0;
  for (const auto& e : fs::recursive_directory_iterator(Salvos())) {
    if (!e.is_regular_file()) continue;
    ++arquivos;
    const std::string conteudo = test::LerArquivo(e.path());
    EXPECT_EQ(conteudo.find(kCodigo), std::string::npos) << e.path();
    EXPECT_EQ(conteudo.find(kNovoCodigo), std::string::npos) << e.path();
    EXPECT_NE(conteudo.find("<codigoCsc>****************</codigoCsc>"), std::string::npos)
        << e.path();
  }
  EXPECT_EQ(arquivos, 4);  // ped-csc, csc and their -soap copies
}

// 150, 152 and 153 succeed; 149 and 154 do not. Every answer without dadosCsc still leaves one
// item with idCsc 0, and cStat is kept whatever the outcome.
TEST_F(CscTeste, StatusDeSucessoSemDadosDaUmItemVazio) {
  struct Caso {
    int cStat;
    bool ok;
  } casos[] = {{149, false}, {150, true}, {152, true}, {153, true}, {154, false}};
  for (const auto& c : casos) {
    resposta_ = RespostaSoap(RetAdm(c.cStat, ""));
    EXPECT_EQ(Csc().Processar(), c.ok) << c.cStat;
    ASSERT_EQ(Csc().RespostaCSC.dadosCsc.Count(), 1);
    EXPECT_EQ(Csc().RespostaCSC.dadosCsc.Items(0).idCsc, 0);
    EXPECT_EQ(Csc().RespostaCSC.cStat, c.cStat);
  }
}

// When the answer lacks retAdmCscNFCe, Processar raises with the service name, the "Inativo" line,
// what the answer held instead, and the raw answer appended. RespostaCSC is left with cStat 0 and
// no items, unlike the empty item of a status-only answer.
TEST_F(CscTeste, RespostaSemGrupoEFalhaDeTransmissaoLevamOTexto) {
  resposta_ = RespostaSoap("<outro/>");
  EXPECT_EQ(Falha([&] { Csc().Processar(); }),
            "WebService Administrar CSC da NFC-e:\r\n- Inativo ou Inoperante tente novamente."
            "\r\nErro ao obter resposta do webservice: a resposta não traz retAdmCscNFCe; traz "
            "nfeResultMsg/outro vazio.\r\n" +
                resposta_);
  EXPECT_EQ(Csc().RespostaCSC.cStat, 0);
  EXPECT_EQ(Csc().RespostaCSC.dadosCsc.Count(), 0);
  // A raw non-SOAP answer: the message names its root as "html" and appends the text unchanged.
  resposta_ = "<html/>";
  EXPECT_EQ(Falha([&] { Csc().Processar(); }),
            "WebService Administrar CSC da NFC-e:\r\n- Inativo ou Inoperante tente novamente."
            "\r\nErro ao obter resposta do webservice: a resposta não traz retAdmCscNFCe; traz "
            "html vazio.\r\n<html/>");
}

}  // namespace
}  // namespace fiscorra::webservices
