#include "app/cadConfiguracoes.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "app/dmNFE.h"
#include "app/frmNFE.h"
#include "tests/app/AppTeste.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"

namespace fiscorra::test {
namespace {

using app::TcadConfiguracoes;
using app::TdtmNFE;

TEST(cadConfiguracoes, NovoPerfilGravadoVaiParaODadosXmlEParaOComponente) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  {
    TcadConfiguracoes dlg(dm, nullptr);
    dlg.Incluir();
    EXPECT_EQ(dlg.cbAmbiente->currentIndex(), -1);  // environment 0 names no row
    dlg.edtEmitente->setText("Mercearia Boa Vista");
    dlg.edtCNPJ->setText("78393592000146");
    dlg.cbUF->setCurrentText("RJ");
    dlg.cbAmbiente->setCurrentIndex(0);
    dlg.Gravar();
    EXPECT_EQ(dlg.lstEmitentes->count(), 1);
  }
  EXPECT_EQ(dm.FscNFe.Configuracoes().WebServices().UF(), "RJ");
  EXPECT_EQ(dm.FscNFe.Configuracoes().WebServices().Ambiente, core::TfcTipoAmbiente::taProducao);
  TdtmNFE outro;
  ASSERT_EQ(outro.tblConfiguracoes.Contagem(), 1);
  EXPECT_EQ(outro.tblConfiguracoes.Texto("TX_CNPJ"), "78.393.592/0001-46");
  EXPECT_EQ(outro.tblConfiguracoes.Texto("TX_EMITENTE"), "Mercearia Boa Vista");
  EXPECT_EQ(outro.AmbienteDaConfiguracao(), "Produção");
}

TEST(cadConfiguracoes, MenuConfiguracoesAtualizaABarraDeStatus) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  app::TfrmNFE f(dm);
  dm.tblConfiguracoes.Incluir();
  dm.tblConfiguracoes.DefinirValor("TX_EMITENTE", "Loja");
  dm.tblConfiguracoes.DefinirValor("TP_AMBIENTE", 2);
  dm.tblConfiguracoes.Gravar();
  Menu(f, "Configurações");
  EXPECT_EQ(amb.dialogos->modais, 1);
  EXPECT_EQ(f.StatusPainel0->text().toStdString(), "Emitente: Loja - Ambiente: Homologação");
}

TEST(cadConfiguracoes, CertificadoNaoEncontradoAbreODialogoEMostraOProblemaNele) {
  // The saved certificate was renewed or removed: the operator must still reach the dialog to
  // choose another one.
  AmbienteDoPrograma amb;
  TempDir loja;  // an empty certificate store
  const char* antigo = std::getenv("FSC_CERTSTORE");
  const std::string guardado = antigo ? antigo : "";
  setenv("FSC_CERTSTORE", loja.path().c_str(), 1);
  {
    TdtmNFE dm;
    dm.tblConfiguracoes.Incluir();
    dm.tblConfiguracoes.DefinirValor("TX_EMITENTE", "Loja");
    dm.tblConfiguracoes.DefinirValor("CD_CERTIFICADO", "0A1B2C3D4E5F");
    dm.tblConfiguracoes.DefinirValor("TP_AMBIENTE", 2);
    dm.tblConfiguracoes.Gravar();
  }
  TdtmNFE dm;
  app::TfrmNFE f(dm);
  std::string problema, serie;
  bool visivel = false;
  amb.dialogos->aoMostrar = [&](QWidget* janela) {
    auto* dlg = dynamic_cast<TcadConfiguracoes*>(janela);
    ASSERT_NE(dlg, nullptr);
    problema = dlg->lblProblemaCertificado->text().toStdString();
    visivel = !dlg->lblProblemaCertificado->isHidden();
    serie = dlg->edtCertificado->text().toStdString();
    EXPECT_TRUE(dlg->edtValidade->text().isEmpty());
  };
  Menu(f, "Configurações");
  if (antigo) setenv("FSC_CERTSTORE", guardado.c_str(), 1);
  else unsetenv("FSC_CERTSTORE");
  EXPECT_EQ(amb.dialogos->modais, 1);
  EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  EXPECT_TRUE(visivel);
  EXPECT_NE(problema.find("0A1B2C3D4E5F"), std::string::npos) << problema;
  EXPECT_NE(problema.find("encontrado"), std::string::npos) << problema;
  EXPECT_EQ(serie, "0A1B2C3D4E5F");  // there to be replaced
  EXPECT_EQ(f.StatusPainel0->text().toStdString(), "Emitente: Loja - Ambiente: Homologação");
}

TEST(cadConfiguracoes, EscolhaDoEmitenteFicaEApagarPerguntaAntes) {
  AmbienteDoPrograma amb;
  {
    TdtmNFE dm;
    TcadConfiguracoes dlg(dm, nullptr);
    for (const char* nome : {"LOJA A&B", "Outra Empresa"}) {
      dlg.Incluir();
      dlg.edtEmitente->setText(nome);
      dlg.cbUF->setCurrentText("SP");
      dlg.cbAmbiente->setCurrentIndex(1);
      dlg.Gravar();
    }
    dlg.lstEmitentes->setCurrentRow(0);  // "Selecionar": the operator picks LOJA A&B
    EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), "LOJA A&B");
  }
  TdtmNFE dm;
  EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), "LOJA A&B");  // after a restart too
  TcadConfiguracoes dlg(dm, nullptr);
  amb.dialogos->respostaConfirmar = false;
  dlg.Apagar();
  ASSERT_EQ(amb.dialogos->confirmacoes.size(), 1u);
  EXPECT_EQ(amb.dialogos->confirmacoes[0], "Apagar emitente|Apagar o emitente \"LOJA A&B\"? Esta ação não pode ser desfeita.");
  EXPECT_EQ(dm.tblConfiguracoes.Contagem(), 2);
  amb.dialogos->respostaConfirmar = true;
  dlg.Apagar();
  EXPECT_EQ(dm.tblConfiguracoes.Contagem(), 1);
  EXPECT_EQ(dlg.lstEmitentes->count(), 1);
  TdtmNFE depois;  // gone from dados.xml at once
  ASSERT_EQ(depois.tblConfiguracoes.Contagem(), 1);
  EXPECT_EQ(depois.tblConfiguracoes.Texto("TX_EMITENTE"), "Outra Empresa");
}

TEST(cadConfiguracoes, FormatarCNPJ) {
  EXPECT_EQ(app::FormatarCNPJ("78393592000146"), "78.393.592/0001-46");
  EXPECT_EQ(app::FormatarCNPJ(""), "");
}

}  // namespace
}  // namespace fiscorra::test
