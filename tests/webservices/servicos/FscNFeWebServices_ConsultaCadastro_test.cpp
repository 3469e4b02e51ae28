// Taxpayer-register query: the ConsCad request (checked by xmllint against the official schema),
// the state and body element of the envelope (MT at 4.00), the answer's register entries and the
// summary text.

#include <gtest/gtest.h>

#include <string>

#include "core/DataHora.h"
#include "tests/webservices/RespostaTeste.h"
#include "tests/webservices/ServicosTeste.h"
#include "webservices/mensagens/fcConsCad.h"
#include "webservices/mensagens/fcRetConsCad.h"

namespace fiscorra::webservices {
namespace {

using core::TfcVersaoDF;

// Homologation entries for three states. The SP and PR URLs are checked against what is sent; MT
// is used by the body-element test.
constexpr const char* kTabela =
    "[NFe_SP_H]\n"
    "NfeConsultaCadastro_2.00=https://sp.teste/ws/cadconsultacadastro4.asmx\n"
    "[NFe_PR_H]\n"
    "NfeConsultaCadastro_2.00=https://pr.teste/ws/cad\n"
    "[NFe_MT_H]\n"
    "NfeConsultaCadastro_2.00=https://mt.teste/ws/cad\n";

// One register entry with a fixed IE, the given document element and name. &#211; decodes to "Ó",
// and the seven-digit CEP is read back as an integer.
std::string InfCad(const std::string& doc, const std::string& nome) {
  return "<infCad><IE>110042490114</IE>" + doc + "<UF>SP</UF><cSit>1</cSit>"
         "<indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe><xNome>" + nome +
         "</xNome><xRegApur>NORMAL - REGIME PERI&#211;DICO</xRegApur><CNAE>4711302</CNAE>"
         "<dIniAtiv>2001-05-02</dIniAtiv><dUltSit>2010-03-01</dUltSit>"
         "<ender><xLgr>RUA A</xLgr><nro>10</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun>"
         "<xMun>SAO PAULO</xMun><CEP>1001000</CEP></ender></infCad>";
}

// The header CNPJ has only 13 digits and is read back left-padded to 14. dhCons carries a -03:00
// offset, and the return text shows it as the written wall-clock time, 12:00:01.
std::string RetConsCad(int cStat, const std::string& cadastros) {
  return "<retConsCad versao=\"2.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infCons>"
         "<verAplic>SP-CAD_V2</verAplic><cStat>" + std::to_string(cStat) +
         "</cStat><xMotivo>Consulta cadastro com uma ocorr&#234;ncia</xMotivo><UF>SP</UF>"
         "<CNPJ>1222333000181</CNPJ><dhCons>2025-01-21T12:00:01-03:00</dhCons><cUF>35</cUF>" +
         cadastros + "</infCons></retConsCad>";
}

// Starts each test on the 3.10 layout, with a default answer of cStat 111 and one entry inside
// consultaCadastro2Result.
class CadastroTeste : public test::ServicosTeste {
protected:
  void SetUp() override {
    ServicosTeste::SetUp();
    if (IsSkipped()) return;
    nfe_.Configuracoes().WebServices().Params.SetText(kTabela);
    nfe_.CarregarTabelaServicos(false);
    Layout(TfcVersaoDF::ve310);
    resposta_ = RespostaSoap(RetConsCad(111, InfCad("<CNPJ>11222333000181</CNPJ>", "A")),
                             "consultaCadastro2Result");
  }
  TNFeConsultaCadastro& Cad() { return *nfe_.WebServices().ConsultaCadastro; }
};

// IE wins over CNPJ, and CNPJ wins over CPF: only the first non-empty one is written. An 11-digit
// value given as CNPJ goes out as CPF.
TEST(ConsCad, SoOPrimeiroDocumentoInformadoEhEscrito) {
  struct Caso {
    const char *ie, *cnpj, *cpf, *esperado;
  } casos[] = {
      {"110042490114", "11222333000181", "12345678909", "<IE>110042490114</IE>"},
      {"", "11222333000181", "12345678909", "<CNPJ>11222333000181</CNPJ>"},
      {"", "", "12345678909", "<CPF>12345678909</CPF>"},
      // A CPF given as CNPJ goes out as CPF.
      {"", "12345678909", "", "<CPF>12345678909</CPF>"},
  };
  for (const auto& c : casos) {
    TConsCad cons;
    cons.UF = "SP";
    cons.IE = c.ie;
    cons.CNPJ = c.cnpj;
    cons.CPF = c.cpf;
    cons.Versao = "2.00";
    EXPECT_TRUE(cons.MontarXML()) << cons.Gerador.ListaDeAlertas.Text();
    EXPECT_EQ(cons.Gerador.ArquivoFormatoXML,
              "<ConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><infCons>"
              "<xServ>CONS-CAD</xServ><UF>SP</UF>" + std::string(c.esperado) +
                  "</infCons></ConsCad>");
  }
  // With no UF, building the request fails.
  TConsCad vazio;
  vazio.Versao = "2.00";
  EXPECT_FALSE(vazio.MontarXML());  // UF missing
}

// This test needs the shared consCad 2.00 schema and the xmllint tool.
TEST_F(CadastroTeste, RequisicaoValidaNoEsquemaOficialEUFConfiguradaQuandoVazia) {
  FSC_REQUIRE_SHARED("schemas/PL_008i2/consCad_v2.00.xsd");
  FSC_REQUIRE_TOOL("xmllint");
  // UF is left empty. After Processar it holds SP, the state whose URL received the request.
  Cad().CNPJ = "11.222.333/0001-81";
  ASSERT_TRUE(Cad().Processar());
  EXPECT_EQ(Cad().UF, "SP");
  const auto arquivo = dir_.path() / "consCad.xml";
  // The sent message is written to a temporary file so xmllint can read it.
  test::GravarArquivo(arquivo, Cad().MensagemDados);
  std::string saida;
  EXPECT_EQ(test::RunCommand(
                "xmllint --noout --nonet --schema " +
                    test::Aspas((test::SharedDir() / "schemas/PL_008i2/consCad_v2.00.xsd").string()) +
                    " " + test::Aspas(arquivo.string()),
                &saida),
            0)
      << saida << Cad().MensagemDados;
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_EQ(envios_[0].url, "https://sp.teste/ws/cadconsultacadastro4.asmx");
  EXPECT_EQ(envios_[0].acao, "http://www.portalfiscal.inf.br/nfe/wsdl/CadConsultaCadastro2");
  // On the 3.10 layout the SOAP header carries the state code (35 for SP) and the data version
  // 2.00.
  EXPECT_NE(envios_[0].dados.find("<cUF>35</cUF><versaoDados>2.00</versaoDados>"),
            std::string::npos);
}

// The queried state, not the SP default, picks both the URL (the PR entry) and the header's cUF
// (41).
TEST_F(CadastroTeste, CabecalhoComOCodigoDaUFConsultada) {
  Cad().UF = "PR";
  Cad().IE = "1234567890";
  ASSERT_TRUE(Cad().Processar());
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_EQ(envios_[0].url, "https://pr.teste/ws/cad");
  EXPECT_NE(envios_[0].dados.find("<cUF>41</cUF>"), std::string::npos) << envios_[0].dados;
  EXPECT_NE(envios_[0].dados.find("<UF>PR</UF><IE>1234567890</IE>"), std::string::npos);
}

// MT at 4.00 answers under its own body element with the message wrapped once more.
TEST_F(CadastroTeste, CorpoConsultaCadastroSoParaMTEm400) {
  // Lower-case "mt" counts as MT. MT on 3.10 and PR on 4.00 both get the plain nfeDadosMsg body.
  struct Caso {
    TfcVersaoDF versao;
    const char* uf;
    bool mt;
  } casos[] = {
      {TfcVersaoDF::ve400, "mt", true},
      {TfcVersaoDF::ve400, "MT", true},
      {TfcVersaoDF::ve310, "MT", false},
      {TfcVersaoDF::ve400, "PR", false},
  };
  for (const auto& c : casos) {
    // Cases share one service object. envios_ is cleared so index 0 is always the current case's
    // request.
    Layout(c.versao);
    envios_.clear();
    Cad().UF = c.uf;
    Cad().IE = "1234567890";
    ASSERT_TRUE(Cad().Processar()) << c.uf;
    ASSERT_EQ(envios_.size(), 1u);
    const std::string& env = envios_[0].dados;
    const std::string ns = c.versao == TfcVersaoDF::ve400
                               ? "http://www.portalfiscal.inf.br/nfe/wsdl/CadConsultaCadastro4"
                               : "http://www.portalfiscal.inf.br/nfe/wsdl/CadConsultaCadastro2";
    // For MT on 4.00, the namespace sits on the consultaCadastro wrapper and the inner nfeDadosMsg
    // has none. Otherwise nfeDadosMsg carries the namespace itself.
    const std::string corpo =
        c.mt ? "<soap12:Body><consultaCadastro xmlns=\"" + ns + "\"><nfeDadosMsg><ConsCad "
             : "<soap12:Body><nfeDadosMsg xmlns=\"" + ns + "\"><ConsCad ";
    EXPECT_NE(env.find(corpo), std::string::npos) << c.uf << "\n" << env;
    // On 4.00 no element named Header is sent, for any state; on 3.10 one is.
    EXPECT_EQ(env.find("Header") == std::string::npos, c.versao == TfcVersaoDF::ve400);
    if (c.versao == TfcVersaoDF::ve400) {
      EXPECT_EQ(envios_[0].acao, ns + "/consultaCadastro");
    }
    // ElementoCorpo stays nfeDadosMsg even when the MT wrapper is added. The status reads
    // stNFeCadastro during the send and is idle again afterwards.
    EXPECT_EQ(Cad().ElementoCorpo, "nfeDadosMsg");
    EXPECT_EQ(nfe_.CodigoStatus(), status::stIdle);
    EXPECT_EQ(statusDuranteEnvio_, status::stNFeCadastro);
  }
}

// Two entries. The first entry's 13-digit CNPJ becomes 14 digits, the second's 9-digit CPF becomes
// 11 ("00345678909"), "&amp;" decodes to "&", and the absent dBaixa reads as 0.
TEST_F(CadastroTeste, RespostaComDuasOcorrenciasETextos) {
  resposta_ = RespostaSoap(
      RetConsCad(112, InfCad("<CNPJ>1222333000181</CNPJ>", "PRIMEIRA &amp; CIA") +
                          InfCad("<CPF>345678909</CPF>", "SEGUNDA")));
  Cad().CNPJ = "01222333000181";
  ASSERT_TRUE(Cad().Processar());
  TRetConsCad& r = Cad().RespostaCadastro;
  ASSERT_EQ(r.InfCad.Count(), 2);
  const TInfCadCollectionItem& a = r.InfCad.ItemNaPosicao(0);
  EXPECT_EQ(a.CNPJ, "01222333000181");
  EXPECT_EQ(a.CPF, "");
  EXPECT_EQ(a.xNome, "PRIMEIRA & CIA");
  EXPECT_EQ(a.xRegApur, "NORMAL - REGIME PERIÓDICO");
  EXPECT_EQ(a.IE, "110042490114");
  EXPECT_EQ(a.cSit, 1);
  EXPECT_EQ(a.indCredCTe, 4);
  EXPECT_EQ(a.CNAE, 4711302);
  EXPECT_EQ(a.dIniAtiv, core::CodificarData(2001, 5, 2));
  EXPECT_EQ(a.dBaixa, 0);
  EXPECT_EQ(a.xLgr, "RUA A");
  EXPECT_EQ(a.cMun, 3550308);
  EXPECT_EQ(a.CEP, 1001000);
  EXPECT_EQ(r.InfCad.ItemNaPosicao(1).CPF, "00345678909");
  // The answer's own fields are its header's (the query's), whatever its entries name.
  EXPECT_EQ(r.CNPJ, "01222333000181");
  EXPECT_EQ(r.CPF, "");
  // cStat and cUF of the answer header are copied onto the service object itself.
  EXPECT_EQ(Cad().cStat, 112);
  EXPECT_EQ(Cad().cUF, 35);
  EXPECT_EQ(Cad().TextoResumo, "Consulta cadastro com uma ocorrência");
  EXPECT_EQ(Cad().TextoDeRetorno(),
            "Versão Layout: 2.00 \r\nVersão Aplicativo: SP-CAD_V2 \r\nStatus Código: 112 \r\n"
            "Status Descrição: Consulta cadastro com uma ocorrência \r\nUF: SP \r\n"
            "Consulta: 21/01/2025 12:00:01 \r\n");
}

// A status with no entries makes Processar return false, yet RespostaCadastro still holds one
// blank entry.
TEST_F(CadastroTeste, OutroStatusSemCadastroDaUmItemVazioEFalso) {
  resposta_ = RespostaSoap(RetConsCad(259, ""));
  Cad().CNPJ = "11222333000181";
  EXPECT_FALSE(Cad().Processar());
  ASSERT_EQ(Cad().RespostaCadastro.InfCad.Count(), 1);
  EXPECT_EQ(Cad().RespostaCadastro.InfCad.ItemNaPosicao(0).xNome, "");
  EXPECT_EQ(Cad().cStat, 259);
}

// Both an answer without infCons and an entry date that is not a date raise core::Exception.
TEST(RetConsCad, SemInfConsOuComDataInvalidaEhRecusada) {
  for (const char* texto :
       {"<retConsCad versao=\"2.00\"><outro/></retConsCad>",
        "<retConsCad><infCons><cStat>111</cStat><infCad><dIniAtiv>ontem</dIniAtiv></infCad>"
        "</infCons></retConsCad>"})
    EXPECT_THROW(test::LerResposta(texto, {"retConsCad"}, LerRetConsCad), core::Exception)
        << texto;
}

// Found by fuzzing: an element inside a text field (mixed content). The field's value is its
// text as XML gives it, the inner element's text in its place and its tags left out.
TEST(RetConsCad, TextoComElementoDentroLidoComoOTextoDoCampo) {
  // xFant contains only an empty element, so its text is empty. The number after it is still read.
  TRetConsCad r = test::LerResposta(
      "<retConsCad versao=\"2.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infCons>"
      "<cStat>111</cStat><xMotivo>Consulta <i>cadastro</i> com uma ocorrencia</xMotivo>"
      "<infCad><IE>110042490114</IE><xNome>EMPRESA <b>CENTRAL</b> LTDA</xNome><xFant><x/>"
      "</xFant><cMun>3550308</cMun></infCad></infCons></retConsCad>",
      {"retConsCad"}, LerRetConsCad);
  EXPECT_EQ(r.cStat, 111);
  EXPECT_EQ(r.xMotivo, "Consulta cadastro com uma ocorrencia");
  ASSERT_EQ(r.InfCad.Count(), 1);
  EXPECT_EQ(r.InfCad.ItemNaPosicao(0).xNome, "EMPRESA CENTRAL LTDA");
  EXPECT_EQ(r.InfCad.ItemNaPosicao(0).xFant, "");
  EXPECT_EQ(r.InfCad.ItemNaPosicao(0).cMun, 3550308);
}

// Found by fuzzing: broken tags around and inside the fields. A field's value is the character
// data of its own content, read from just past its start tag: a tag left open before it does not
// change it, markup inside it (a quoted ">", a tag cut short by the next "<", a stray end tag)
// is no part of it, and a quote left open inside it ends it there, never reading the fields
// after it.
TEST(RetConsCad, MarcacaoQuebradaLidaDesdeOInicioDoCampo) {
  // The cases in order: a ">" inside a quoted attribute; a tag cut short by the next "<"; a
  // mangled cStat start tag with quotes in the text content kept; an open quote that ends xMotivo
  // at "Consulta"; and a stray end tag plus an unclosed tag inside xNome.
  struct Caso {
    const char* conteudo;  // of infCons
    const char* xMotivo;
    const char* xNome;
  };
  const Caso casos[] = {
      {"<cStat>111</cStat><xMotivo>Consulta <x a=\"1>2\">cadastro</x> ativo</xMotivo>"
       "<infCad><xNome>EMPRESA</xNome></infCad>",
       "Consulta cadastro ativo", "EMPRESA"},
      {"<cStat>111</cStat><xMotivo>Consulta <l://www.<b>cadastro</b> ativo</xMotivo>"
       "<infCad><xNome>EMPRESA</xNome></infCad>",
       "Consulta cadastro ativo", "EMPRESA"},
      {"<cSt\" a=\"4.00\">111</cStat><xMotivo>Consulta \"cadastro\"</xMotivo>"
       "<infCad><xNome>EMPRESA \"X\"</xNome></infCad>",
       "Consulta \"cadastro\"", "EMPRESA \"X\""},
      {"<cStat>111</cStat><xMotivo>Consulta <i a=\"x>cadastro</i> ok</xMotivo>"
       "<infCad><xNome>EMPRESA</xNome></infCad>",
       "Consulta", "EMPRESA"},
      {"<cStat>111</cStat><xMotivo>Consulta</x> cadastro</xMotivo>"
       "<infCad><xNome>EMPRESA <b>A</xNome></infCad>",
       "Consulta cadastro", "EMPRESA A"},
  };
  for (const Caso& c : casos) {
    TRetConsCad r = test::LerResposta(
        std::string("<retConsCad versao=\"2.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                    "<infCons>") + c.conteudo + "</infCons></retConsCad>",
        {"retConsCad"}, LerRetConsCad);
    EXPECT_EQ(r.xMotivo, c.xMotivo) << c.conteudo;
    ASSERT_EQ(r.InfCad.Count(), 1) << c.conteudo;
    EXPECT_EQ(r.InfCad.ItemNaPosicao(0).xNome, c.xNome) << c.conteudo;
  }
}

}  // namespace
}  // namespace fiscorra::webservices
