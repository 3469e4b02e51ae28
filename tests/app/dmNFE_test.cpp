#include "app/dmNFE.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/FscDFeException.h"
#include "tests/app/AppTeste.h"
#include "webservices/FscNFeConfiguracoes.h"

namespace fiscorra::test {
namespace {

namespace fs = std::filesystem;
using app::TdtmNFE;
using core::TfcTipoAmbiente;

void NovoPerfil(TdtmNFE& dm, const std::string& emitente, const std::string& uf, int ambiente) {
  auto& t = dm.tblConfiguracoes;
  t.Incluir();
  t.DefinirValor("TX_EMITENTE", QString::fromStdString(emitente));
  t.DefinirValor("TX_CNPJ", "78.393.592/0001-46");
  t.DefinirValor("CD_CERTIFICADO", "");
  t.DefinirValor("TX_UF", QString::fromStdString(uf));
  t.DefinirValor("TP_AMBIENTE", ambiente);
  t.Gravar();
}

TEST(dmNFE, PrimeiraPartidaSemDadosDeixaOComponenteComoOFormulario) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  EXPECT_TRUE(dm.tblConfiguracoes.Aberta());
  EXPECT_TRUE(dm.tblConfiguracoes.Vazia());
  EXPECT_FALSE(fs::exists(amb.Dados()));
  EXPECT_EQ(dm.FscNFe.Configuracoes().WebServices().UF(), "SP");
  EXPECT_EQ(dm.TextoAmbiente(1), "Produção");
  EXPECT_EQ(dm.TextoAmbiente(2), "Homologação");
  EXPECT_EQ(dm.TextoAmbiente(0), "");
  EXPECT_EQ(dm.FscNFe.Configuracoes().Arquivos().PathSchemas(), amb.pasta.path().string() + "/Schemas/");
  EXPECT_FALSE(dm.tblNotasFiscais.Aberta());
  const auto& conf = dm.FscNFe.Configuracoes();
  EXPECT_EQ(conf.Geral().SSLLib(), core::TSSLLib::libCapicom);
  EXPECT_EQ(conf.Geral().SSLHttpLib(), core::TSSLHttpLib::httpWinINet);
  EXPECT_EQ(conf.Geral().ModeloDF(), core::TfcModeloDF::moNFCe);
  EXPECT_FALSE(conf.Geral().ValidarDigest);
  EXPECT_FALSE(conf.Geral().Salvar);
  EXPECT_EQ(conf.WebServices().Tentativas(), 20);
  EXPECT_TRUE(conf.Arquivos().SepararPorCNPJ && conf.Arquivos().SepararPorMes() && conf.Arquivos().SalvarEvento);
  EXPECT_EQ(dm.FscNFe.DANFE(), &dm.FscNFeDANFCeBanded);
  EXPECT_EQ(dm.FscNFeDANFCeBanded.TipoDANFE(), core::TfcTipoImpressao::tiNFCe);
}

TEST(dmNFE, PerfisVoltamDeDadosXmlComOsMesmosValores) {
  AmbienteDoPrograma amb;
  {
    TdtmNFE dm;
    dm.tblConfiguracoes.Incluir();
    EXPECT_EQ(dm.tblConfiguracoes.Inteiro("TP_AMBIENTE"), 0);  // a new profile names no environment
    dm.tblConfiguracoes.Cancelar();
    NovoPerfil(dm, "Açougue & \"Cia\" <Ltda>", "RJ", 1);
    NovoPerfil(dm, "Padaria", "sp", 2);
    ASSERT_TRUE(fs::exists(amb.Dados()));
  }
  TdtmNFE dm;
  auto& t = dm.tblConfiguracoes;
  ASSERT_EQ(t.Contagem(), 2);
  EXPECT_EQ(t.ValorNaVisao(0, "TX_EMITENTE").toString().toStdString(), "Açougue & \"Cia\" <Ltda>");
  EXPECT_EQ(t.ValorNaVisao(0, "TX_CNPJ").toString().toStdString(), "78.393.592/0001-46");
  EXPECT_EQ(t.ValorNaVisao(0, "TX_UF").toString().toStdString(), "RJ");
  EXPECT_EQ(t.ValorNaVisao(0, "TP_AMBIENTE").toLongLong(), 1);
  EXPECT_EQ(t.ValorNaVisao(1, "TX_EMITENTE").toString().toStdString(), "Padaria");
  EXPECT_EQ(t.ValorNaVisao(1, "TP_AMBIENTE").toLongLong(), 2);
}

TEST(dmNFE, PerfilAtualVaiParaOComponente) {
  struct Caso {
    std::string uf;
    int ambiente;
    std::string ufEsperada;
    TfcTipoAmbiente ambienteEsperado;
  };
  const Caso casos[] = {
      {"RJ", 1, "RJ", TfcTipoAmbiente::taProducao},
      {"sp", 2, "SP", TfcTipoAmbiente::taHomologacao},
      {"XX", 1, "MG", TfcTipoAmbiente::taProducao},  // an unknown state leaves the previous one
      {"BA", 0, "BA", TfcTipoAmbiente::taProducao},  // environment 0 leaves the previous one
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.uf + " " + std::to_string(c.ambiente));
    AmbienteDoPrograma amb;
    TdtmNFE dm;
    auto& ws = dm.FscNFe.Configuracoes().WebServices();
    ws.SetUF("MG");
    ws.Ambiente = TfcTipoAmbiente::taProducao;
    NovoPerfil(dm, "Emitente", c.uf, c.ambiente);
    EXPECT_EQ(ws.UF(), c.ufEsperada);
    EXPECT_EQ(ws.Ambiente, c.ambienteEsperado);
  }
}

TEST(dmNFE, ApagarUmDeDoisPerfisNaoGravaApagarOUltimoRemoveOArquivo) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  NovoPerfil(dm, "Um", "SP", 1);
  NovoPerfil(dm, "Dois", "SP", 2);
  const std::string antes = app::LerArquivoInteiro(amb.Dados());
  dm.tblConfiguracoes.Apagar();
  EXPECT_EQ(app::LerArquivoInteiro(amb.Dados()), antes);
  dm.tblConfiguracoes.Apagar();
  EXPECT_TRUE(dm.tblConfiguracoes.Vazia());
  EXPECT_FALSE(fs::exists(amb.Dados()));
}

TEST(dmNFE, DadosXmlIlegivelLevantaErroNaPartida) {
  for (const std::string texto : {"<DATAPACKET><ROWDATA><ROW TP_AMBIENTE=\"x\"/></ROWDATA></DATAPACKET>",
                                   "isto não é xml", "<DATAPACKET><ROWDATA><ROW></DATAPACKET>",
                                   "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><DATAPACKET/>"}) {
    SCOPED_TRACE(texto);
    AmbienteDoPrograma amb;
    core::GravarArquivo(amb.Dados(), texto);
    EXPECT_THROW(TdtmNFE dm, core::Exception);
  }
}

TEST(dmNFE, InutilizacaoQueFalhaDevolveFalsoEMostraRespostaVazia) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  NovoPerfil(dm, "Emitente", "SP", 2);
  EXPECT_FALSE(dm.InutilizarNumero(15));
  ASSERT_EQ(amb.dialogos->mensagens.size(), 1u);
  EXPECT_EQ(amb.dialogos->mensagens[0], "");
}

TEST(dmNFE, LocalizarNotaCarregadaDevolveAUltimaDeMesmoNumero) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  EXPECT_EQ(dm.LocalizarNotaCarregada(), nullptr);  // list closed
  GravarNota((amb.pasta / "a.xml").string(), {.numero = 7});
  GravarNota((amb.pasta / "b.xml").string(), {.numero = 7, .centavos = 500});
  dm.tblNotasFiscais.CriarVazia();
  ASSERT_NE(dm.CarregarArquivo((amb.pasta / "a.xml").string()), nullptr);
  auto* segunda = dm.CarregarArquivo((amb.pasta / "b.xml").string());
  ASSERT_NE(segunda, nullptr);
  dm.tblNotasFiscais.Incluir();
  dm.tblNotasFiscais.DefinirValor("ID_NOTA", 7);
  dm.tblNotasFiscais.DefinirValor("CD_PROTOCOLO", "1");
  dm.tblNotasFiscais.Gravar();
  EXPECT_EQ(dm.LocalizarNotaCarregada(), segunda);
}

}  // namespace
}  // namespace fiscorra::test

namespace fiscorra::test {
namespace {

TEST(dmNFE, ServidorDeEmailVemDoFiscorraIniEFalhaDeEnvioApareceNaTela) {
  AmbienteDoPrograma amb;
  core::GravarArquivo((amb.pasta / "fiscorra.ini").string(),
                      "[Email]\r\nHost=smtp.exemplo.com.br\r\nUsername=nfe@exemplo.com.br\r\n"
                      "From=nfe@exemplo.com.br\r\nPassword=segredo\r\n");
  TdtmNFE dm;
  EXPECT_EQ(dm.FscNFe.MAIL(), &dm.FscMail);
  EXPECT_EQ(dm.FscMail.Host(), "smtp.exemplo.com.br");
  EXPECT_EQ(dm.FscMail.Username(), "nfe@exemplo.com.br");
  EXPECT_EQ(dm.FscMail.From, "nfe@exemplo.com.br");
  EXPECT_EQ(dm.FscMail.Password(), "segredo");
  EXPECT_EQ(dm.FscMail.Port(), "25");
  EXPECT_TRUE(dm.FscMail.UseThread);
  EXPECT_EQ(dm.FscMail.FromName, "Corvanto");

  bool relancar = true;
  dm.FscMail.OnMailException(&dm.FscMail, core::Exception("Falha no envio"), relancar);
  EXPECT_TRUE(amb.dialogos->erros.empty());  // delivered through the GUI thread's queue
  QCoreApplication::processEvents();
  ASSERT_EQ(amb.dialogos->erros.size(), 1u);
  EXPECT_EQ(amb.dialogos->erros[0], "Falha no envio");
}

}  // namespace
}  // namespace fiscorra::test
