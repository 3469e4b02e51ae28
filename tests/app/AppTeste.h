#pragma once
// Shared tools of the program's tests: one offscreen QApplication, dialogs that record what
// they were asked and answer as told, and invoice files written by our own writer.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Dialogos.h"
#include "core/DataHora.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/fcConversao.h"
#include "tests/document/AssinaturaDeTeste.h"
#include "tests/document/EscritaTeste.h"
#include "tests/document/NotasExemplo.h"
#include "tests/support/TestSupport.h"

// Fontconfig keeps its caches until the process ends; LeakSanitizer would report them on
// every test that draws text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace fiscorra::test {

inline QApplication& Aplicacao() {
  static int argc = 1;
  static char nome[] = "fiscorra-teste";
  static char* argv[] = {nome, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Picks a command of a window's menu bar as the operator does: through its action, so the
// window's own handling of errors (an error box) applies as in the program.
inline void Menu(QMainWindow& janela, const std::string& texto) {
  for (QAction* menu : janela.menuBar()->actions())
    if (menu->menu())
      for (QAction* a : menu->menu()->actions())
        if (a->text().toStdString() == texto) {
          a->trigger();
          return;
        }
  ADD_FAILURE() << "no menu command " << texto;
}

struct DialogosFalsos : app::TDialogos {
  std::vector<std::string> mensagens, informacoes, erros, pedidosDePasta, salvamentos;
  bool respostaPasta = true;
  std::string pasta;
  bool respostaTexto = true;
  std::string texto;
  bool respostaSalvar = true;
  std::string arquivo;
  int modais = 0;
  // Runs while a modal dialog is "shown", so a test can look at it the way the operator would.
  std::function<void(QWidget*)> aoMostrar;
  std::vector<std::string> confirmacoes;  // the questions asked, answered with respostaConfirmar
  bool respostaConfirmar = true;
  std::vector<std::string> arquivosPedidos;  // file pickers opened: title|filter
  std::string arquivoAbrir;                  // chosen (empty: cancelled)
  std::string senha;                         // typed at every password prompt
  bool respostaSenha = true;
  std::vector<std::string> decisoes;  // "changes not kept" questions: title|text
  app::TDecisaoAlteracoes respostaDecisao = app::TDecisaoAlteracoes::Salvar;

  void Mensagem(const std::string& t) override { mensagens.push_back(t); }
  void Informacao(const std::string& t) override { informacoes.push_back(t); }
  void Erro(const std::string& t) override { erros.push_back(t); }
  bool EscolherPasta(const std::string& titulo, std::string& p) override {
    pedidosDePasta.push_back(titulo + "|" + p);
    if (respostaPasta) p = pasta;
    return respostaPasta;
  }
  bool PedirTexto(const std::string&, const std::string&, std::string& v) override {
    if (respostaTexto) v = texto;
    return respostaTexto;
  }
  bool SalvarComo(const std::string& filtro, std::string& a) override {
    salvamentos.push_back(filtro + "|" + a);
    if (respostaSalvar) a = arquivo;
    return respostaSalvar;
  }
  void ExecutarModal(QWidget* janela) override {
    ++modais;
    if (aoMostrar) aoMostrar(janela);
  }
  bool Confirmar(const std::string& titulo, const std::string& t) override {
    confirmacoes.push_back(titulo + "|" + t);
    return respostaConfirmar;
  }
  bool AbrirArquivo(const std::string& titulo, const std::string& filtro, std::string& a) override {
    arquivosPedidos.push_back(titulo + "|" + filtro);
    if (arquivoAbrir.empty()) return false;
    a = arquivoAbrir;
    return true;
  }
  bool PedirSenha(const std::string&, const std::string&, std::string& s) override {
    if (respostaSenha) s = senha;
    return respostaSenha;
  }
  app::TDecisaoAlteracoes DecidirAlteracoes(const std::string& titulo, const std::string& t) override {
    decisoes.push_back(titulo + "|" + t);
    return respostaDecisao;
  }
};

// Installs recording dialogs and points the program's folder at a temporary one for a test.
class AmbienteDoPrograma {
 public:
  AmbienteDoPrograma() {
    Aplicacao();
    const char* h = std::getenv("FISCORRA_HOME");
    if (h) antigo_ = h, tinha_ = true;
    setenv("FISCORRA_HOME", pasta.path().c_str(), 1);
    // The system's temporary folder holds the component's reserve folder, which the program
    // reads with its data folder: the test's own, never the machine's.
    if (const char* t = std::getenv("TMPDIR")) tmpAntigo_ = t;
    fs::create_directories(pasta.path() / "tmp");
    setenv("TMPDIR", (pasta.path() / "tmp").c_str(), 1);
    auto d = std::make_unique<DialogosFalsos>();
    dialogos = d.get();
    app::DefinirDialogos(std::move(d));
  }
  ~AmbienteDoPrograma() {
    app::DefinirDialogos(nullptr);
    if (tinha_) setenv("FISCORRA_HOME", antigo_.c_str(), 1);
    else unsetenv("FISCORRA_HOME");
    if (tmpAntigo_) setenv("TMPDIR", tmpAntigo_->c_str(), 1);
    else unsetenv("TMPDIR");
  }
  std::string Dados() const { return (pasta / "dados.xml").string(); }

  TempDir pasta;
  DialogosFalsos* dialogos = nullptr;

 private:
  std::string antigo_;
  bool tinha_ = false;
  std::optional<std::string> tmpAntigo_;
};

struct NotaDeTeste {
  int numero = 1;
  int serie = 1;
  bool protocolo = true;
  bool producao = false;
  core::TfcTipoEmissao tpEmis = core::TfcTipoEmissao::teNormal;
  double horasAteRecibo = 1;
  long long centavos = 10000;
  std::string cnpj = "";  // of the issuer; empty keeps the sample's (78.393.592/0001-46)
  int modelo = 65;
  bool emitidaAgora = false;  // issued a minute ago instead of on the sample's date
};

// Writes an NFC-e (with its nfeProc when it has a protocol) to `arquivo`.
inline void GravarNota(const std::string& arquivo, const NotaDeTeste& n) {
  document::TNFe nfe;
  NFCe400(nfe);
  nfe.Ide.nNF = n.numero;
  nfe.Ide.serie = n.serie;
  nfe.Ide.modelo = n.modelo;
  if (!n.cnpj.empty()) nfe.Emit.CNPJCPF = n.cnpj;
  nfe.Ide.tpAmb = n.producao ? core::TfcTipoAmbiente::taProducao : core::TfcTipoAmbiente::taHomologacao;
  nfe.Ide.tpEmis = n.tpEmis;
  if (n.emitidaAgora) nfe.Ide.dEmi = core::Agora() - 1.0 / (24 * 60);
  if (n.tpEmis != core::TfcTipoEmissao::teNormal) {
    nfe.Ide.dhCont = nfe.Ide.dEmi;
    nfe.Ide.xJust = "Falha de comunicação com a SEFAZ";
  }
  nfe.Total.ICMSTot.vNF = core::Currency::DeUnidades(n.centavos * 100);
  if (n.protocolo) {
    Protocolo(nfe);
    nfe.procNFe.dhRecbto = nfe.Ide.dEmi + n.horasAteRecibo / 24.0;
    nfe.procNFe.nProt = "1351900000" + std::to_string(10000 + n.numero);
  }
  // The QR code of the note's own key, at the state's address for its environment.
  std::int64_t tpEmis = 1;
  core::LerInteiro(core::TipoEmissaoParaStr(nfe.Ide.tpEmis), tpEmis);
  const std::string chave =
      core::MontarChaveAcesso(nfe.Ide.cUF, nfe.Emit.CNPJCPF, nfe.Ide.serie, nfe.Ide.dEmi,
                              nfe.Ide.nNF, static_cast<int>(tpEmis), nfe.Ide.cNF, nfe.Ide.modelo);
  nfe.infNFeSupl.qrCode = std::string(n.producao ? "https://www.nfce.fazenda.sp.gov.br"
                                                 : "https://www.homologacao.nfce.fazenda.sp.gov.br") +
                          "/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx?p=" + chave + "|2|" +
                          (n.producao ? "1" : "2") + "|1|0123456789ABCDEF0123456789ABCDEF01234567";
  if (n.producao) nfe.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica";
  std::string xml = Escrever(nfe).xml;
  const auto p = xml.find("<infProt>");
  if (p != std::string::npos) xml.replace(p, 9, "<infProt Id=\"ID" + nfe.procNFe.nProt + "\">");
  // Signed for real, as SEFAZ's authorisation requires: the protocol names that digest.
  core::GravarArquivo(arquivo, AssinarComChaveDeTeste(xml));
}

}  // namespace fiscorra::test
