/*
 * Tests the emitter configuration dialog together with the data module it edits. Each test creates
 * an AmbienteDoPrograma and a TdtmNFE, drives the dialog through Incluir, field setters and
 * Gravar, and checks the configuration table and the NFe component's web service settings.
 * Persistence is checked by building a second TdtmNFE, which reads back what the first one wrote.
 * Tests that touch certificates point FSC_CERTSTORE at their own folder and restore the caller's
 * value afterwards. DialogosQueEscolhem stands in for the certificate picker, so Button1Click
 * chooses by serial number.
 */
#include "app/cadConfiguracoes.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "app/dmNFE.h"
#include "app/frmNFE.h"
#include "platform/wincompat/certstore.h"
#include "platform/wincompat/crypt.h"
#include "tests/app/AppTeste.h"
#include "tests/security/PfxTeste.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"

namespace fiscorra::test {
namespace {

using app::TcadConfiguracoes;
using app::TdtmNFE;

TEST(cadConfiguracoes, NovoPerfilGravadoVaiParaODadosXmlEParaOComponente) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  {
    // The dialog lives only in this inner block, so every later check reads the data module and
    // the file, not the widgets.
    TcadConfiguracoes dlg(dm, nullptr);
    dlg.Incluir();
    EXPECT_EQ(dlg.cbAmbiente->currentIndex(), -1);  // environment 0 names no row
    dlg.edtEmitente->setText("Mercearia Boa Vista");
    dlg.edtCNPJ->setText("78393592000146");
    dlg.cbUF->setCurrentText("RJ");
    // Index 0 of cbAmbiente is Produção, as the checks on the component and on
    // AmbienteDaConfiguracao below show.
    dlg.cbAmbiente->setCurrentIndex(0);
    dlg.Gravar();
    EXPECT_EQ(dlg.lstEmitentes->count(), 1);
  }
  EXPECT_EQ(dm.FscNFe.Configuracoes().WebServices().UF(), "RJ");
  EXPECT_EQ(dm.FscNFe.Configuracoes().WebServices().Ambiente, core::TfcTipoAmbiente::taProducao);
  // A fresh module reads the profile back from the file; the CNPJ typed as 14 bare digits comes
  // back formatted.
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
  // The profile is written straight into the table, without the dialog; TP_AMBIENTE 2 appears as
  // Homologação in the status bar.
  dm.tblConfiguracoes.Incluir();
  dm.tblConfiguracoes.DefinirValor("TX_EMITENTE", "Loja");
  dm.tblConfiguracoes.DefinirValor("TP_AMBIENTE", 2);
  dm.tblConfiguracoes.Gravar();
  // Opening the menu item shows the dialog modally once, and the status bar is rebuilt from the
  // current profile.
  Menu(f, "Configurações");
  EXPECT_EQ(amb.dialogos->modais, 1);
  EXPECT_EQ(f.StatusPainel0->text().toStdString(), "Emitente: Loja - Ambiente: Homologação");
}

TEST(cadConfiguracoes, CertificadoNaoEncontradoAbreODialogoEMostraOProblemaNele) {
  // The saved certificate was renewed or removed: the operator must still reach the dialog to
  // choose another one.
  AmbienteDoPrograma amb;
  TempDir loja;  // an empty certificate store
  // The caller's value is kept so it can be put back after the dialog has run.
  const char* antigo = std::getenv("FSC_CERTSTORE");
  const std::string guardado = antigo ? antigo : "";
  setenv("FSC_CERTSTORE", loja.path().c_str(), 1);
  {
    // This module writes the profile and is destroyed, so the module below starts from the file.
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
  // Runs while the dialog is shown, so the widgets are read before the dialog closes.
  amb.dialogos->aoMostrar = [&](QWidget* janela) {
    auto* dlg = dynamic_cast<TcadConfiguracoes*>(janela);
    ASSERT_NE(dlg, nullptr);
    problema = dlg->lblProblemaCertificado->text().toStdString();
    visivel = !dlg->lblProblemaCertificado->isHidden();
    serie = dlg->edtCertificado->text().toStdString();
    EXPECT_TRUE(dlg->edtValidade->text().isEmpty());
  };
  Menu(f, "Configurações");
  // Restored before the checks, so a failing check does not leave the variable pointing at the
  // temporary store.
  if (antigo) setenv("FSC_CERTSTORE", guardado.c_str(), 1);
  else unsetenv("FSC_CERTSTORE");
  EXPECT_EQ(amb.dialogos->modais, 1);
  // The missing certificate is reported inside the dialog, not as an error box.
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
    // Two profiles are saved in turn; the ampersand checks that the name survives in the list and
    // in the file.
    for (const char* nome : {"LOJA A&B", "Outra Empresa"}) {
      dlg.Incluir();
      dlg.edtEmitente->setText(nome);
      dlg.cbUF->setCurrentText("SP");
      dlg.cbAmbiente->setCurrentIndex(1);
      dlg.Gravar();
    }
    // Selecting a row makes that profile the table's current record at once.
    dlg.lstEmitentes->setCurrentRow(0);  // "Selecionar": the operator picks LOJA A&B
    EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), "LOJA A&B");
  }
  TdtmNFE dm;
  EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), "LOJA A&B");  // after a restart too
  TcadConfiguracoes dlg(dm, nullptr);
  // First answer no: the question is asked and both profiles stay; then yes deletes the current
  // one.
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
  // Fourteen characters are grouped 2.3.3/4-2, letters as they stand; an empty text stays empty.
  EXPECT_EQ(app::FormatarCNPJ("78393592000146"), "78.393.592/0001-46");
  EXPECT_EQ(app::FormatarCNPJ("12ABC34501DE35"), "12.ABC.345/01DE-35");
  EXPECT_EQ(app::FormatarCNPJ(""), "");
}

// Picks, in the certificate picker, the certificate of one serial number.
struct DialogosQueEscolhem : DialogosFalsos {
  std::string serie;
  bool EscolherCertificado(std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
                           const platform::PedidoSelecaoCertificado&, std::size_t& escolhido) override {
    // The loop leaves escolhido at the first candidate with the wanted serial; with no match it
    // returns false with escolhido equal to the count.
    for (escolhido = 0; escolhido < candidatos.size(); ++escolhido)
      if (candidatos[escolhido]->NumeroSerie() == serie) return true;
    return false;
  }
};

// A company whose CNPJ has letters: its certificate fills the profile with that CNPJ as it
// stands, and a CNPJ typed with letters is kept (upper case, as a CNPJ holds them). A profile
// whose CNPJ is of another company than its certificate's is kept as typed, but the dialog
// says so when it is kept and while it shows it.
TEST(cadConfiguracoes, CNPJComLetrasECertificadoDeOutraEmpresa) {
  FSC_REQUIRE_TOOL("openssl");
  AmbienteDoPrograma amb;
  TempDir material;
  const std::string pfxAlfa =
      PfxDeTeste(material.path(), "alfa", "/C=BR/O=ICP-Brasil/CN=EMPRESA ALFA LTDA:12ABC34501DE35", "", "0A1F");
  const char* antigo = std::getenv("FSC_CERTSTORE");
  const std::string guardado = antigo ? antigo : "";
  setenv("FSC_CERTSTORE", (amb.pasta / "certstore").c_str(), 1);
  // Volta puts FSC_CERTSTORE back when the test ends, also when an ASSERT leaves it early.
  struct Volta {
    const char* antigo;
    std::string guardado;
    ~Volta() {
      if (antigo) setenv("FSC_CERTSTORE", guardado.c_str(), 1);
      else unsetenv("FSC_CERTSTORE");
    }
  } volta{antigo, guardado};
  // The certificate is imported and added to the current user's "My" store, where the picker finds
  // it.
  auto pfx = platform::ImportarPfx(pfxAlfa, kSenhaPfxTeste, true);
  ASSERT_TRUE(pfx != nullptr);
  ASSERT_TRUE(platform::StoreCertificados::AbrirSistema(platform::LocalStore::UsuarioAtual, "My", false)
                  ->Adicionar(pfx->Certificados().front(), true));
  auto d = std::make_unique<DialogosQueEscolhem>();
  DialogosQueEscolhem* dialogos = d.get();
  dialogos->serie = "0A1F";
  // DefinirDialogos takes ownership; the raw pointer is kept to set the wanted serial and read the
  // errors.
  app::DefinirDialogos(std::move(d));

  TdtmNFE dm;
  TcadConfiguracoes dlg(dm, nullptr);
  dlg.Incluir();
  dlg.cbUF->setCurrentText("SP");
  dlg.cbAmbiente->setCurrentIndex(1);
  // The picker chooses serial 0A1F, and the dialog fills certificate, emitter name and CNPJ from
  // it.
  dlg.Button1Click();
  EXPECT_EQ(dlg.edtCertificado->text().toStdString(), "0A1F");
  EXPECT_EQ(dlg.edtEmitente->text().toStdString(), "EMPRESA ALFA LTDA");
  EXPECT_EQ(dlg.edtCNPJ->text().toStdString(), "12.ABC.345/01DE-35");
  dlg.Gravar();
  EXPECT_TRUE(dialogos->erros.empty()) << dialogos->erros.front();
  EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_CNPJ"), "12.ABC.345/01DE-35");
  EXPECT_TRUE(dlg.lblProblemaCertificado->isHidden());
  // After Gravar nothing is left unsaved.
  EXPECT_FALSE(dlg.EdicaoPendente());

  // Typed in lower case, another branch of the company: upper-cased, the same company.
  dlg.edtCNPJ->setText("12abc345000269");
  // The field upper-cases and formats as the text is set; the root 12ABC345 matches the
  // certificate, so no warning follows.
  EXPECT_EQ(dlg.edtCNPJ->text().toStdString(), "12.ABC.345/0002-69");
  EXPECT_TRUE(dlg.EdicaoPendente());
  dlg.Gravar();
  EXPECT_TRUE(dialogos->erros.empty()) << dialogos->erros.front();
  EXPECT_TRUE(dlg.lblProblemaCertificado->isHidden());

  // Another company, whatever its characters: kept as typed, and said.
  struct Caso {
    const char* digitado;
    const char* gravado;
  } casos[] = {{"11222333000181", "11.222.333/0001-81"}, {"1X2M3V450LY135", "1X.2M3.V45/0LY1-35"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.digitado);
    // Errors are cleared so each case shows exactly one warning.
    dialogos->erros.clear();
    dlg.edtCNPJ->setText(c.digitado);
    dlg.Gravar();
    EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_CNPJ"), c.gravado);
    const std::string aviso = "O certificado não é da empresa deste emitente (CNPJ " + std::string(c.gravado) +
                              "): ele é do CNPJ 12.ABC.345/01DE-35. A SEFAZ recusa o que ele assinar por este "
                              "emitente, e o programa não envia.";
    ASSERT_EQ(dialogos->erros.size(), 1u);
    EXPECT_EQ(dialogos->erros[0], aviso);
    EXPECT_FALSE(dlg.lblProblemaCertificado->isHidden());
    EXPECT_EQ(dlg.lblProblemaCertificado->text().toStdString(), aviso);
  }
  // Shown again with the profile, as long as it stays so.
  TcadConfiguracoes outro(dm, nullptr);
  EXPECT_FALSE(outro.lblProblemaCertificado->isHidden());

  // A certificate whose number is no valid CNPJ (its letters in lower case) names none: the
  // profile's CNPJ stays, asked about by no question.
  auto minusculas = platform::ImportarPfx(PfxDeTeste(material.path(), "minusculas", "/C=BR/O=ICP-Brasil/CN=EMPRESA ALFA LTDA",
                                                     "otherName:2.16.76.1.3.3;UTF8:12abc34501de35", "0A2F"),
                                          kSenhaPfxTeste, true);
  ASSERT_TRUE(minusculas != nullptr);
  ASSERT_TRUE(platform::StoreCertificados::AbrirSistema(platform::LocalStore::UsuarioAtual, "My", false)
                  ->Adicionar(minusculas->Certificados().front(), true));
  dialogos->serie = "0A2F";
  // The CNPJ is set back to the company's own; picking the new certificate asks nothing and leaves
  // it unchanged.
  dlg.edtCNPJ->setText("12ABC34501DE35");
  dlg.Button1Click();
  EXPECT_TRUE(dialogos->confirmacoes.empty()) << dialogos->confirmacoes.front();
  EXPECT_EQ(dlg.edtCertificado->text().toStdString(), "0A2F");
  EXPECT_EQ(dlg.edtCNPJ->text().toStdString(), "12.ABC.345/01DE-35");
}

}  // namespace
}  // namespace fiscorra::test
