// The program in a real window on an X server (Xvfb), not the offscreen platform: the built
// `fiscorra` starts and draws its window; then the program's own entry runs with the real Qt
// dialogs, loads a folder of two series through the folder picker, voids one gap at a SEFAZ
// stand-in (confirmed in the real question box) and shows it in the lists, opens the settings
// dialog and the certificate picker, and closes. Screenshots of the screen are taken and checked.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/Programa.h"
#include "app/SeletorCertificado.h"
#include "app/cadConfiguracoes.h"
#include "app/dmNFE.h"
#include "app/frmNFE.h"
#include "tests/app/AppTeste.h"
#include "tests/app/SefazTeste.h"
#include "tests/app/ServidorX.h"

namespace fiscorra::test {
namespace {

namespace fs = std::filesystem;

// The whole screen as the X server holds it.
QImage Tela() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// An image with something drawn on it: not empty and not one flat colour.
int Cores(const QImage& imagem) {
  QSet<QRgb> cores;
  for (int y = 0; y < imagem.height(); y += 4)
    for (int x = 0; x < imagem.width(); x += 4) cores.insert(imagem.pixel(x, y));
  return static_cast<int>(cores.size());
}

bool Salvar(const QImage& imagem, const fs::path& arquivo) {
  return imagem.save(QString::fromStdString(arquivo.string()), "PNG") && fs::file_size(arquivo) > 0;
}

// Steps run one after the other from the event loop (also inside modal dialogs' loops), each
// retried until it reports done; the whole run has a deadline after which every dialog and
// window is closed so the test ends instead of hanging. The deadline only guards against a hang:
// far beyond what the run takes even on a crowded machine, within the run's per-test time-out.
class Roteiro : public QObject {
 public:
  using Passo = std::function<bool()>;
  explicit Roteiro(std::vector<std::pair<std::string, Passo>> passos) : passos_(std::move(passos)) {
    inicio_ = std::chrono::steady_clock::now();
    connect(&relogio_, &QTimer::timeout, this, [this] { Avancar(); });
    relogio_.start(50);
  }
  std::string falha;
  bool Concluido() const { return atual_ >= passos_.size(); }

 private:
  void Avancar() {
    if (Concluido()) return relogio_.stop();
    if (std::chrono::steady_clock::now() - inicio_ > std::chrono::seconds(240)) {
      falha = "prazo esgotado no passo: " + passos_[atual_].first;
      relogio_.stop();
      Desmontar();
      return;
    }
    if (emAndamento_) return;  // a step that opened a modal dialog is still inside it
    emAndamento_ = true;
    const bool feito = passos_[atual_].second();
    emAndamento_ = false;
    if (feito) ++atual_;
  }
  static void Desmontar() {
    for (int i = 0; i < 20; ++i) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) break;
      modal->close();
    }
    QApplication::closeAllWindows();
    QApplication::exit(1);
  }

  std::vector<std::pair<std::string, Passo>> passos_;
  std::size_t atual_ = 0;
  bool emAndamento_ = false;
  QTimer relogio_;
  std::chrono::steady_clock::time_point inicio_;
};

QMainWindow* JanelaPrincipal() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* j = qobject_cast<QMainWindow*>(w); j && j->isVisible()) return j;
  return nullptr;
}

QAction* Acao(QMainWindow* janela, const QString& texto) {
  for (QAction* menu : janela->menuBar()->actions())
    if (menu->menu())
      for (QAction* a : menu->menu()->actions())
        if (a->text() == texto) return a;
  return nullptr;
}

TEST(JanelaReal, ProgramaCarregaPastaAbreConfiguracoesESeletorEFecha) {
  FSC_REQUIRE_TOOL("Xvfb");
  ServidorX x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", x.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  TempDir casa;
  setenv("FISCORRA_HOME", casa.path().c_str(), 1);
  // The picker and the protected settings look in the user's folders: a temporary one here.
  setenv("FSC_CERTSTORE", (casa / "certstore").c_str(), 1);
  setenv("XDG_DATA_HOME", (casa / "usuario").c_str(), 1);
  // The company's certificate in the program's store and a SEFAZ stand-in for the voiding.
  SefazDeTeste sefaz;
  if (!CertificadosTeste::Obter().Pronto()) GTEST_SKIP() << CertificadosTeste::Obter().Falha();
  ASSERT_TRUE(sefaz.falha.empty()) << sefaz.falha;
  // Two series of NFC-e: 10, 11, 14 and 100, 103.
  const fs::path notas = casa / "notas";
  fs::create_directories(notas);
  GravarNota((notas / "a.xml").string(), {.numero = 10, .horasAteRecibo = 2});
  GravarNota((notas / "b.xml").string(), {.numero = 11, .horasAteRecibo = 30});
  GravarNota((notas / "c.xml").string(), {.numero = 14});
  GravarNota((notas / "d.xml").string(), {.numero = 100, .serie = 2});
  GravarNota((notas / "e.xml").string(), {.numero = 103, .serie = 2});
  // The company's profile, so "..." goes on to the certificate picker and the voiding is its.
  core::GravarArquivo((casa / "dados.xml").string(),
                      "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><ROWDATA>"
                      "<ROW TX_EMITENTE=\"LOJA A&amp;B\" TX_CNPJ=\"78.393.592/0001-46\" CD_CERTIFICADO=\"" +
                          sefaz.serieCertificado + "\" TX_UF=\"SP\" TP_AMBIENTE=\"2\"/></ROWDATA></DATAPACKET>");

  static int argc = 1;
  static char nome[] = "fiscorra-janela";
  static char* argv[] = {nome, nullptr};
  QApplication aplicacao(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  // Qt's own dialogs, whatever desktop the machine has.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

  // 1. The built program itself starts and draws its window.
  const std::string programa = std::string(FSC_PASTA_PROGRAMA) + "/fiscorra";
  ASSERT_TRUE(fs::exists(programa));
  ASSERT_EQ(Cores(Tela()), 1);  // nothing on the screen yet
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(programa.c_str(), programa.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  QImage tela;
  for (int i = 0; i < 200 && Cores(tela) < 3; ++i) {  // up to 20 s
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tela = Tela();
  }
  int estado = 0;
  const bool rodando = ::waitpid(pid, &estado, WNOHANG) == 0;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &estado, 0);
  EXPECT_TRUE(rodando) << "fiscorra ended on its own";
  EXPECT_GE(Cores(tela), 3);
  EXPECT_TRUE(Salvar(tela, casa / "fiscorra.png"));
  // The screen is empty again before the second run.
  for (int i = 0; i < 100 && Cores(Tela()) > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // 2. The program's entry with the real dialogs, driven as an operator would.
  app::DefinirDialogos(nullptr);
  int linhas = -1, coresConfiguracoes = 0, coresSeletor = 0, coresInutilizada = 0;
  bool viuConfiguracoes = false, viuSeletor = false;
  QWidget* configuracoes = nullptr;
  app::TfrmNFE* janela = nullptr;
  std::string faltantes, confirmacao, sucesso;
  Roteiro roteiro({
      {"janela",
       [&] {
         janela = qobject_cast<app::TfrmNFE*>(JanelaPrincipal());
         if (!janela || !janela->isVisible()) return false;
         sefaz.Apontar(janela->Dm());
         return true;
       }},
      {"carregar",
       [&] {
         // Triggered from the event loop: the folder picker's own loop runs the next steps.
         QTimer::singleShot(0, Acao(JanelaPrincipal(), "Carregar Notas Fiscais"), &QAction::trigger);
         return true;
       }},
      {"pasta",
       [&] {
         auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
         if (!dlg) return false;
         dlg->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(notas.string()));
         QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
         return true;
       }},
      {"linhas",
       [&] {
         // Rows show while the folder is still loading (the load lets the event loop run, so
         // this step may run in the middle of it); the list is whole once the load action is
         // on again.
         auto* grade = JanelaPrincipal()->findChild<QTableView*>();
         QAction* carregar = Acao(JanelaPrincipal(), "Carregar Notas Fiscais");
         if (!grade || grade->model()->rowCount() == 0 || !carregar || !carregar->isEnabled())
           return false;
         linhas = grade->model()->rowCount();
         faltantes = janela->memInutilizar->toPlainText().toStdString();
         QApplication::processEvents();
         Salvar(Tela(), casa / "carregada.png");
         return true;
       }},
      {"inutilizar",
       [&] {
         // The operator opens the voiding page, keeps one gap of the list and presses "Inutilizar".
         janela->findChild<QTabWidget*>()->setCurrentIndex(1);
         janela->memInutilizar->setPlainText(QString::fromUtf8("NFC-e série 2 nº 101\n"));
         QTimer::singleShot(0, janela->btnInutilizar, &QPushButton::click);
         return true;
       }},
      {"confirmar",
       [&] {
         auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
         if (!caixa || !caixa->isVisible()) return false;
         confirmacao = caixa->text().toStdString();
         QApplication::processEvents();
         Salvar(Tela(), casa / "confirmacao.png");
         caixa->button(QMessageBox::Yes)->click();
         return true;
       }},
      {"resultado",
       [&] {
         if (janela->Dm().Chamada.EmAndamento() || janela->memSucesso->toPlainText().isEmpty()) return false;
         sucesso = janela->memSucesso->toPlainText().toStdString();
         QApplication::processEvents();
         const QImage t = Tela();
         coresInutilizada = Cores(t);
         Salvar(t, casa / "inutilizada.png");
         return true;
       }},
      {"configuracoes",
       [&] {
         QTimer::singleShot(0, Acao(JanelaPrincipal(), QString::fromUtf8("Configurações")), &QAction::trigger);
         return true;
       }},
      {"dialogo",
       [&] {
         configuracoes = dynamic_cast<app::TcadConfiguracoes*>(QApplication::activeModalWidget());
         if (!configuracoes || !configuracoes->isVisible()) return false;
         viuConfiguracoes = true;
         QApplication::processEvents();
         const QImage t = Tela();
         coresConfiguracoes = Cores(t);
         Salvar(t, casa / "configuracoes.png");
         for (auto* b : configuracoes->findChildren<QPushButton*>())
           if (b->text() == "...") {
             QTimer::singleShot(0, b, &QPushButton::click);  // the certificate picker
             return true;
           }
         return false;
       }},
      {"seletor",
       [&] {
         QWidget* modal = QApplication::activeModalWidget();
         if (!modal || modal == configuracoes || !modal->isVisible()) return false;
         // The program's picker, not an error box standing in its place.
         viuSeletor = dynamic_cast<app::TSeletorCertificado*>(modal) != nullptr;
         QApplication::processEvents();
         const QImage t = Tela();
         coresSeletor = Cores(t);
         Salvar(t, casa / "seletor.png");
         modal->close();
         return true;
       }},
      {"fechar configuracoes",
       [&] {
         QWidget* modal = QApplication::activeModalWidget();
         if (modal && modal != configuracoes) {
           modal->close();  // whatever the picker left open (an error box)
           return false;
         }
         if (modal == configuracoes) static_cast<QDialog*>(configuracoes)->reject();
         return true;
       }},
      {"sair",
       [&] {
         if (QApplication::activeModalWidget()) return false;
         QTimer::singleShot(0, Acao(JanelaPrincipal(), "Sair"), &QAction::trigger);
         return true;
       }},
  });
  EXPECT_EQ(app::ExecutarPrograma(aplicacao), 0);
  EXPECT_TRUE(roteiro.falha.empty()) << roteiro.falha;
  EXPECT_TRUE(roteiro.Concluido());
  EXPECT_EQ(linhas, 5);
  EXPECT_EQ(faltantes, "NFC-e série 1 nº 12\nNFC-e série 1 nº 13\nNFC-e série 2 nº 101\nNFC-e série 2 nº 102\n");
  EXPECT_NE(confirmacao.find("LOJA A&B (CNPJ 78.393.592/0001-46)"), std::string::npos) << confirmacao;
  EXPECT_NE(confirmacao.find("- NFC-e (modelo 65) série 2: o número 101"), std::string::npos) << confirmacao;
  EXPECT_EQ(sucesso, "NFC-e série 2 nº 101 - inutilizado, protocolo 135250000012345\n");
  EXPECT_EQ(sefaz.Pedidos(), (std::vector<PedidoDeInutilizacao>{{65, 2, 101, 101, kCnpjLoja}}));
  EXPECT_GE(coresInutilizada, 3);
  EXPECT_TRUE(viuConfiguracoes);
  EXPECT_TRUE(viuSeletor);
  EXPECT_GE(coresConfiguracoes, 3);
  EXPECT_GE(coresSeletor, 3);
  EXPECT_TRUE(fs::exists(casa / "configuracoes.png"));
  EXPECT_TRUE(fs::exists(casa / "seletor.png"));
  if (const char* guardar = std::getenv("FSC_GUARDAR_TELAS"))
    for (const char* f :
         {"fiscorra.png", "carregada.png", "confirmacao.png", "inutilizada.png", "configuracoes.png", "seletor.png"})
      fs::copy_file(casa / f, fs::path(guardar) / f, fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace fiscorra::test
