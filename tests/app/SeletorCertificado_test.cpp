// The certificate button of the settings dialog with the program's picker: the real Qt dialogs
// (picker and PIN) driven by a timer while they run modally, over the folder store and a
// SoftHSM token.

#include "app/SeletorCertificado.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "app/cadConfiguracoes.h"
#include "app/dmNFE.h"
#include "app/frmNFE.h"
#include "core/DataHora.h"
#include "security/FscDFeSSL.h"
#include "platform/wincompat/certstore.h"
#include "tests/app/AppTeste.h"
#include "tests/platform/CertstoreTeste.h"

namespace fiscorra::test {
namespace {

using app::TDialogoPin;
using app::TSeletorCertificado;

// Records like the other tests' dialogs, but shows the real picker and PIN prompt.
struct DialogosComSeletorReal : DialogosFalsos {
  bool EscolherCertificado(std::vector<std::shared_ptr<platform::Certificado>>& c,
                           const platform::PedidoSelecaoCertificado& p, std::size_t& i) override {
    return app::TDialogosQt().EscolherCertificado(c, p, i);
  }
  bool PedirPin(const std::string& t, const std::string& a, std::string& pin) override {
    return app::TDialogosQt().PedirPin(t, a, pin);
  }
};

// The program's settings dialog adding a configuration, in the program's environment with the
// real picker and PIN prompt.
struct ConfiguracaoNova {
  ConfiguracaoNova() { dlg.Incluir(); }

  AmbienteDoPrograma amb;
  DialogosComSeletorReal* dialogos = ComSeletorReal();
  app::TdtmNFE dm;
  app::TcadConfiguracoes dlg{dm, nullptr};

 private:
  static DialogosComSeletorReal* ComSeletorReal() {
    auto d = std::make_unique<DialogosComSeletorReal>();
    DialogosComSeletorReal* p = d.get();
    app::DefinirDialogos(std::move(d));
    return p;
  }
};

// Acts on each modal dialog as it opens (every 20 ms it looks at the active modal widget).
class Operador {
 public:
  std::function<void(TSeletorCertificado&)> noSeletor;
  std::function<void(TDialogoPin&)> noPin;
  int seletores = 0, pins = 0;

  Operador() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      // A dialog is handled once (the next one may reuse the address of the last).
      if (w == nullptr || w->property("visto").toBool()) return;
      w->setProperty("visto", true);
      if (auto* s = dynamic_cast<TSeletorCertificado*>(w)) {
        ++seletores;
        if (noSeletor) noSeletor(*s);
      } else if (auto* p = dynamic_cast<TDialogoPin*>(w)) {
        ++pins;
        if (noPin) noPin(*p);
      }
    });
    timer_.start(20);
  }

 private:
  QTimer timer_;
};

class SeletorNoPrograma : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto& m = MaterialCertificados::Instancia();  // before any store or token is opened
    auto minha = platform::StoreCertificados::AbrirSistema(platform::LocalStore::UsuarioAtual, "My", false);
    for (const char* nome : {"auto", "sancpf"}) {
      auto pfx = platform::ImportarPfx(LerArquivo(m / (std::string(nome) + ".pfx")), kSenhaTeste, true);
      ASSERT_TRUE(pfx != nullptr && minha->Adicionar(pfx->Certificados().front(), true));
    }
  }

  QPushButton* BotaoCertificado(app::TcadConfiguracoes& dlg) {
    for (auto* b : dlg.findChildren<QPushButton*>())
      if (b->text() == "...") return b;
    return nullptr;
  }

  static int LinhaDaSerie(const QTableWidget& t, const std::string& serie) {
    for (int i = 0; i < t.rowCount(); ++i)
      if (t.item(i, 4)->text().toStdString() == serie) return i;
    return -1;
  }
};

TEST_F(SeletorNoPrograma, CertificadoDoTokenPedePinEOErradoMostraOAviso) {
  if (!MaterialCertificados::Instancia().TemToken()) GTEST_SKIP() << "SoftHSM not installed (scripts/setup installs softhsm2)";
  ConfiguracaoNova nova;
  app::TcadConfiguracoes& dlg = nova.dlg;
  DialogosComSeletorReal* dialogos = nova.dialogos;

  std::map<std::string, std::vector<std::string>> linhas;  // serial -> the row's texts
  std::string titulo, cabecalho;
  std::vector<std::string> avisos;
  Operador op;
  op.noSeletor = [&](TSeletorCertificado& s) {
    titulo = s.windowTitle().toStdString();
    for (int c = 0; c < s.tblCertificados->columnCount(); ++c)
      cabecalho += s.tblCertificados->horizontalHeaderItem(c)->text().toStdString() + "|";
    for (int i = 0; i < s.tblCertificados->rowCount(); ++i) {
      std::vector<std::string> l;
      for (int c = 0; c < s.tblCertificados->columnCount(); ++c) l.push_back(s.tblCertificados->item(i, c)->text().toStdString());
      linhas[l[4]] = l;
    }
    s.tblCertificados->selectRow(LinhaDaSerie(*s.tblCertificados, MaterialCertificados::kSerieToken));
    s.btnOk->click();
  };
  op.noPin = [&](TDialogoPin& p) {
    avisos.push_back(p.lblAviso->isVisibleTo(&p) ? p.lblAviso->text().toStdString() : "");
    p.edtPin->setText(op.pins == 1 ? "0000" : kPinTeste);  // wrong first, then right
    p.btnOk->click();
  };
  BotaoCertificado(dlg)->click();

  EXPECT_TRUE(dialogos->erros.empty()) << dialogos->erros.front();
  EXPECT_EQ(op.seletores, 1);
  EXPECT_EQ(titulo, "Certificado(s) Digital(is) disponível(is)");
  EXPECT_EQ(cabecalho, "Titular|CNPJ/CPF|Emissor|Validade|Número de série|");
  // The folder store's entries and the token's certificate, each with its holder and number.
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas["0A1B2C"][0], "EMPRESA TESTE LTDA");
  EXPECT_EQ(linhas["0A1B2C"][1], "11.222.333/0001-81");
  EXPECT_EQ(linhas["0B13"][0], "PESSOA FISICA");
  EXPECT_EQ(linhas["0B13"][1], "123.456.789-09");
  EXPECT_EQ(linhas["0D01"][0], "EMPRESA DO CARTAO LTDA");
  for (const auto& [serie, l] : linhas) {
    EXPECT_FALSE(l[2].empty()) << serie;
    EXPECT_EQ(l[3].size(), 10u) << serie << " " << l[3];  // DD/MM/YYYY
  }

  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_EQ(avisos[0], "");
  EXPECT_EQ(avisos[1], "O cartão não pode ser acessado porque o PIN errado foi apresentado.");
  EXPECT_EQ(dlg.edtCertificado->text().toStdString(), MaterialCertificados::kSerieToken);
  EXPECT_EQ(dlg.edtEmitente->text().toStdString(), "EMPRESA DO CARTAO LTDA");
  EXPECT_EQ(dlg.edtCNPJ->text().toStdString(), "11.222.333/0001-81");

  // Logged in: the key signs without asking again. Logged out, it asks at the next use.
  auto cert = platform::StoreCertificados::AbrirSistema(platform::LocalStore::UsuarioAtual, "My", true)
                  ->ProcurarPorSerie(MaterialCertificados::kSerieToken);
  ASSERT_NE(cert, nullptr);
  auto chave = cert->Chave();
  EXPECT_NE(chave->Evp(), nullptr);
  EXPECT_EQ(op.pins, 2);
  EXPECT_EQ(chave->DefinirPin(""), 0u);
  EXPECT_NE(chave->Evp(), nullptr);
  EXPECT_EQ(op.pins, 3);
  EXPECT_EQ(chave->DefinirPin(""), 0u);

  // A cancelled PIN leaves the key unreachable and nothing raised.
  op.noPin = [](TDialogoPin& p) { p.btnCancelar->click(); };
  EXPECT_EQ(chave->Evp(), nullptr);
  EXPECT_EQ(op.pins, 4);
}

// A call to SEFAZ runs on a thread of its own; a token key it signs with asks for its PIN in a
// dialog on the GUI thread, and the call waits for the answer.
TEST_F(SeletorNoPrograma, PinDoTokenPedidoNaTelaDuranteUmaChamadaASefaz) {
  if (!MaterialCertificados::Instancia().TemToken()) GTEST_SKIP() << "SoftHSM not installed (scripts/setup installs softhsm2)";
  ConfiguracaoNova nova;
  auto cert = platform::StoreCertificados::AbrirSistema(platform::LocalStore::UsuarioAtual, "My", true)
                  ->ProcurarPorSerie(MaterialCertificados::kSerieToken);
  ASSERT_NE(cert, nullptr);
  auto chave = cert->Chave();
  EXPECT_EQ(chave->DefinirPin(""), 0u);  // logged out
  Operador op;
  std::thread::id threadDoPin;
  op.noPin = [&](TDialogoPin& p) {
    threadDoPin = std::this_thread::get_id();
    p.edtPin->setText(kPinTeste);
    p.btnOk->click();
  };
  bool comChave = false;
  std::thread::id threadDaChamada;
  nova.dm.Chamada.Executar("Assinando", [&] {
    threadDaChamada = std::this_thread::get_id();
    comChave = chave->Evp() != nullptr;
  });
  EXPECT_TRUE(comChave);
  EXPECT_EQ(op.pins, 1);
  EXPECT_NE(threadDaChamada, std::this_thread::get_id());
  EXPECT_EQ(threadDoPin, std::this_thread::get_id());
  EXPECT_TRUE(nova.dialogos->erros.empty()) << nova.dialogos->erros.front();
  EXPECT_EQ(chave->DefinirPin(""), 0u);
}

TEST_F(SeletorNoPrograma, CancelarMantemOCertificadoDigitado) {
  ConfiguracaoNova nova;
  app::TcadConfiguracoes& dlg = nova.dlg;
  DialogosComSeletorReal* dialogos = nova.dialogos;
  dlg.edtCertificado->setText("ABC123");
  dlg.edtEmitente->setText("Minha Empresa");
  Operador op;
  op.noSeletor = [](TSeletorCertificado& s) { s.btnCancelar->click(); };
  BotaoCertificado(dlg)->click();
  EXPECT_EQ(op.seletores, 1);
  EXPECT_EQ(op.pins, 0);
  EXPECT_TRUE(dialogos->erros.empty()) << dialogos->erros.front();
  EXPECT_EQ(dlg.edtCertificado->text().toStdString(), "ABC123");
  EXPECT_EQ(dlg.edtEmitente->text().toStdString(), "Minha Empresa");

  // The other tests' dialogs cancel the picker without showing anything.
  app::DefinirDialogos(std::make_unique<DialogosFalsos>());
  BotaoCertificado(dlg)->click();
  EXPECT_EQ(op.seletores, 1);
  EXPECT_EQ(dlg.edtCertificado->text().toStdString(), "ABC123");
}

// What the operator typed is kept: the picker fills only the empty fields and asks before
// replacing what "Descrição" or "CNPJ" hold; a certificate without a CNPJ (a person's, with a
// CPF) never touches "CNPJ". Enter then keeps the profile as the fields show it.
TEST_F(SeletorNoPrograma, EscolhaPreencheSoOVazioEPerguntaAntesDeTrocarODigitado) {
  struct Caso {
    const char* nome;
    const char* serie;      // chosen in the picker
    const char* emitente;   // typed before
    const char* cnpj;       // typed before (digits)
    bool responde;          // to the question, when one is asked
    const char* pergunta;   // the question's text after its title; empty: none asked
    const char* ficaEmitente;
    const char* ficaCnpj;
  } casos[] = {
      {"vazios", MaterialCertificados::kSerieAuto, "", "", true, "", "EMPRESA TESTE LTDA", "11.222.333/0001-81"},
      {"iguais", MaterialCertificados::kSerieAuto, "EMPRESA TESTE LTDA", "11222333000181", true, "",
       "EMPRESA TESTE LTDA", "11.222.333/0001-81"},
      {"digitados, mantidos", MaterialCertificados::kSerieAuto, "Minha Loja", "78393592000146", false,
       "O certificado escolhido é de EMPRESA TESTE LTDA. Substituir o que está nos campos?\n"
       "- Descrição: \"Minha Loja\" por \"EMPRESA TESTE LTDA\"\n"
       "- CNPJ: 78.393.592/0001-46 por 11.222.333/0001-81",
       "Minha Loja", "78.393.592/0001-46"},
      {"digitados, trocados", MaterialCertificados::kSerieAuto, "Minha Loja", "", true,
       "O certificado escolhido é de EMPRESA TESTE LTDA. Substituir o que está nos campos?\n"
       "- Descrição: \"Minha Loja\" por \"EMPRESA TESTE LTDA\"",
       "EMPRESA TESTE LTDA", "11.222.333/0001-81"},
      {"CPF com CNPJ digitado", MaterialCertificados::kSerieSanCpf, "", "78393592000146", true, "", "PESSOA FISICA",
       "78.393.592/0001-46"},
      {"CPF sem CNPJ", MaterialCertificados::kSerieSanCpf, "Loja", "", false,
       "O certificado escolhido é de PESSOA FISICA. Substituir o que está nos campos?\n"
       "- Descrição: \"Loja\" por \"PESSOA FISICA\"",
       "Loja", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ConfiguracaoNova nova;
    app::TcadConfiguracoes& dlg = nova.dlg;
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTest::mouseClick(dlg.edtEmitente, Qt::LeftButton);
    QTest::keyClicks(dlg.edtEmitente, c.emitente);
    QTest::mouseClick(dlg.edtCNPJ, Qt::LeftButton);
    dlg.edtCNPJ->setCursorPosition(0);
    QTest::keyClicks(dlg.edtCNPJ, c.cnpj);
    dlg.cbUF->setCurrentText("SP");
    dlg.cbAmbiente->setCurrentIndex(1);
    nova.dialogos->respostaConfirmar = c.responde;
    Operador op;
    op.noSeletor = [&](TSeletorCertificado& s) {
      s.tblCertificados->selectRow(LinhaDaSerie(*s.tblCertificados, c.serie));
      QTest::keyClick(s.tblCertificados, Qt::Key_Return);  // Enter in the list chooses the row
    };
    QTest::mouseClick(BotaoCertificado(dlg), Qt::LeftButton);
    EXPECT_EQ(op.seletores, 1);
    EXPECT_TRUE(nova.dialogos->erros.empty()) << nova.dialogos->erros.front();
    if (*c.pergunta) {
      ASSERT_EQ(nova.dialogos->confirmacoes.size(), 1u);
      EXPECT_EQ(nova.dialogos->confirmacoes[0], std::string("Certificado escolhido|") + c.pergunta);
    } else {
      EXPECT_TRUE(nova.dialogos->confirmacoes.empty()) << nova.dialogos->confirmacoes.front();
    }
    EXPECT_EQ(dlg.edtCertificado->text().toStdString(), c.serie);
    EXPECT_EQ(dlg.edtValidade->text().size(), 10) << dlg.edtValidade->text().toStdString();  // DD/MM/YYYY
    EXPECT_TRUE(dlg.lblProblemaCertificado->isHidden()) << dlg.lblProblemaCertificado->text().toStdString();
    // Until it is saved, the component goes on with the profile's certificate (none here).
    EXPECT_EQ(nova.dm.FscNFe.SSL()->NumeroSerie(), "");
    QTest::mouseClick(dlg.edtEmitente, Qt::LeftButton);
    QTest::keyClick(dlg.edtEmitente, Qt::Key_Return);
    ASSERT_EQ(nova.dm.tblConfiguracoes.Contagem(), 1);
    EXPECT_EQ(nova.dm.tblConfiguracoes.Texto("TX_EMITENTE"), c.ficaEmitente);
    EXPECT_EQ(nova.dm.tblConfiguracoes.Texto("TX_CNPJ"), c.ficaCnpj);
    EXPECT_EQ(nova.dm.tblConfiguracoes.Texto("CD_CERTIFICADO"), c.serie);
    EXPECT_EQ(nova.dm.FscNFe.SSL()->NumeroSerie(), c.serie);
  }
}

// A certificate chosen and then given up (the changes discarded) is never the one the program
// uses: the saved profile's stays.
TEST_F(SeletorNoPrograma, CertificadoEscolhidoEDescartadoNaoFicaEmUso) {
  ConfiguracaoNova nova;
  app::TcadConfiguracoes& dlg = nova.dlg;
  dlg.edtEmitente->setText("Loja");
  dlg.Gravar();
  ASSERT_EQ(nova.dm.tblConfiguracoes.Contagem(), 1);
  Operador op;
  op.noSeletor = [](TSeletorCertificado& s) {
    s.tblCertificados->selectRow(LinhaDaSerie(*s.tblCertificados, MaterialCertificados::kSerieAuto));
    s.btnOk->click();
  };
  BotaoCertificado(dlg)->click();
  EXPECT_EQ(dlg.edtCertificado->text().toStdString(), MaterialCertificados::kSerieAuto);
  EXPECT_TRUE(dlg.EdicaoPendente());
  nova.dialogos->respostaDecisao = app::TDecisaoAlteracoes::Descartar;
  dlg.reject();
  EXPECT_EQ(nova.dialogos->decisoes.size(), 1u);
  EXPECT_EQ(nova.dm.tblConfiguracoes.Texto("CD_CERTIFICADO"), "");
  EXPECT_EQ(nova.dm.FscNFe.SSL()->NumeroSerie(), "");
  EXPECT_EQ(nova.dm.FaltaDeCertificado(true), "Nenhum certificado escolhido (Cadastro > Configurações)");
}

// A certificate out of its validity is named as such in the picker's list, when chosen, in the
// settings, and before any request: "Verificar Conexão" sends nothing and blames no SEFAZ.
TEST_F(SeletorNoPrograma, CertificadoVencidoOuAindaNaoValidoDitoAntesDeQualquerRequisicao) {
  // The test certificates are valid for 400 days from today.
  struct Caso {
    const char* nome;
    double dias;           // the clock moved by
    const char* naLista;   // in the picker's "Validade" column, after the date
    const char* problema;  // how it is named
  } casos[] = {
      {"vencido", 800, " (vencido)", "venceu em "},
      {"ainda não válido", -30, " (válido a partir de ", "só é válido a partir de "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ConfiguracaoNova nova;
    FixedClock relogio(core::Agora() + c.dias);
    app::TcadConfiguracoes& dlg = nova.dlg;
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    std::string naLista;
    Operador op;
    op.noSeletor = [&](TSeletorCertificado& s) {
      const int linha = LinhaDaSerie(*s.tblCertificados, MaterialCertificados::kSerieAuto);
      naLista = s.tblCertificados->item(linha, 3)->text().toStdString();
      s.tblCertificados->selectRow(linha);
      s.btnOk->click();
    };
    QTest::mouseClick(BotaoCertificado(dlg), Qt::LeftButton);
    EXPECT_EQ(naLista.substr(10, std::string(c.naLista).size()), c.naLista) << naLista;
    ASSERT_EQ(nova.dialogos->erros.size(), 1u);
    EXPECT_EQ(nova.dialogos->erros[0].rfind("O certificado escolhido (EMPRESA TESTE LTDA, série 0A1B2C) " +
                                                std::string(c.problema), 0),
              0u)
        << nova.dialogos->erros[0];
    EXPECT_NE(nova.dialogos->erros[0].find(": com ele nenhuma requisição é enviada à SEFAZ."), std::string::npos);
    EXPECT_EQ(dlg.edtValidade->text().toStdString().substr(10).rfind(c.naLista, 0), 0u)
        << dlg.edtValidade->text().toStdString();
    EXPECT_FALSE(dlg.lblProblemaCertificado->isHidden());
    EXPECT_NE(dlg.lblProblemaCertificado->text().toStdString().find(c.problema), std::string::npos);
    // Kept (the operator may have no other yet), and named again at every opening.
    dlg.cbUF->setCurrentText("SP");
    dlg.cbAmbiente->setCurrentIndex(1);
    QTest::mouseClick(dlg.edtEmitente, Qt::LeftButton);
    QTest::keyClick(dlg.edtEmitente, Qt::Key_Return);
    ASSERT_EQ(nova.dm.tblConfiguracoes.Texto("CD_CERTIFICADO"), MaterialCertificados::kSerieAuto);
    EXPECT_NE(dlg.lblProblemaCertificado->text().toStdString().find(c.problema), std::string::npos);

    app::TfrmNFE janela(nova.dm);
    nova.dialogos->erros.clear();
    Menu(janela, "Verificar Conexão");
    ASSERT_EQ(nova.dialogos->erros.size(), 1u);
    const std::string& erro = nova.dialogos->erros[0];
    EXPECT_EQ(erro.rfind("O certificado do emitente (série 0A1B2C) " + std::string(c.problema), 0), 0u) << erro;
    EXPECT_NE(erro.find(": nenhuma requisição foi enviada à SEFAZ. Escolha um certificado válido em Cadastro > "
                        "Configurações."),
              std::string::npos)
        << erro;
    EXPECT_EQ(erro.find("Inativo"), std::string::npos) << erro;
    EXPECT_TRUE(nova.dialogos->informacoes.empty());
  }
}

// An operator whose certificate is a PFX file: the picker adds it to the program's store (a
// wrong password changes nothing and says why), and the certificate then signs an NFC-e that
// xmlsec1 verifies.
TEST_F(SeletorNoPrograma, PfxAdicionadoPeloSeletorAssinaUmaNotaQueOXmlsec1Verifica) {
  FSC_REQUIRE_TOOL("xmlsec1");
  auto& m = MaterialCertificados::Instancia();
  TempDir loja;  // the program's store, empty: only the token's certificate (if any) is offered
  const std::string antes = std::getenv("FSC_CERTSTORE");
  setenv("FSC_CERTSTORE", loja.path().c_str(), 1);
  struct Volta {
    std::string v;
    ~Volta() { setenv("FSC_CERTSTORE", v.c_str(), 1); }
  } volta{antes};
  ConfiguracaoNova nova;
  app::TcadConfiguracoes& dlg = nova.dlg;
  DialogosComSeletorReal* dialogos = nova.dialogos;
  dialogos->arquivoAbrir = (m / "emitido.pfx").string();

  int linhasAntes = -1, linhasDepois = -1;
  bool dica = false, dicaDepois = true, okAntes = true;
  Operador op;
  op.noSeletor = [&](TSeletorCertificado& s) {
    linhasAntes = s.tblCertificados->rowCount();
    dica = !s.lblDica->isHidden();
    okAntes = s.btnOk->isEnabled();
    dialogos->senha = "senha errada";
    s.btnAdicionarPfx->click();
    dialogos->senha = kSenhaTeste;
    s.btnAdicionarPfx->click();
    linhasDepois = s.tblCertificados->rowCount();
    dicaDepois = !s.lblDica->isHidden();
    s.btnOk->click();
  };
  BotaoCertificado(dlg)->click();
  EXPECT_EQ(op.seletores, 1);
  ASSERT_EQ(dialogos->arquivosPedidos.size(), 2u);
  EXPECT_EQ(dialogos->arquivosPedidos[0], "Certificado A1 (arquivo PFX)|Certificado PFX|*.pfx *.p12");
  const int tokens = m.TemToken() ? 1 : 0;
  EXPECT_EQ(linhasAntes, tokens);
  EXPECT_EQ(dica, tokens == 0);  // an empty list says where certificates come from
  EXPECT_EQ(okAntes, tokens > 0);
  EXPECT_EQ(linhasDepois, tokens + 1);
  EXPECT_FALSE(dicaDepois);
  ASSERT_EQ(dialogos->erros.size(), 1u);
  EXPECT_EQ(dialogos->erros[0], "Certificado de " + (m / "emitido.pfx").string() +
                                    " não adicionado: a senha não abre o arquivo.");
  EXPECT_EQ(dlg.edtCertificado->text().toStdString(), MaterialCertificados::kSerieEmitido);
  EXPECT_EQ(dlg.edtEmitente->text().toStdString(), "EMPRESA EMITIDA LTDA");
  EXPECT_EQ(dlg.edtCNPJ->text().toStdString(), "11.222.333/0001-81");
  EXPECT_TRUE(fs::exists(loja / "CurrentUser" / "My" / "0C01.pem"));
  dlg.Gravar();

  // The profile's certificate signs through the program's own configuration.
  const fs::path nota = nova.amb.pasta / "nota.xml";
  GravarNota(nota.string(), {.numero = 10, .protocolo = false});
  const std::string assinado = nova.dm.FscNFe.SSL()->Assinar(LerArquivo(nota), "NFe", "infNFe");
  const fs::path arquivo = nova.amb.pasta / "assinada.xml";
  GravarArquivo(arquivo, assinado);
  std::string saida;
  EXPECT_EQ(RunCommand("xmlsec1 --verify --pubkey-cert-pem " + Aspas((m / "emitido.pem").string()) +
                           " --id-attr:Id infNFe " + Aspas(arquivo.string()),
                       &saida),
            0)
      << saida;
}

}  // namespace
}  // namespace fiscorra::test
