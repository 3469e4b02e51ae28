// Loading a folder of NFC-e files: the program's "Carregar Notas Fiscais" (main window, data
// module, grid, footer, missing numbers), against the component's invoice set loading the same
// files. Prints the program's time over the component's, and each one's 10000 / 5000 ratio
// (a linear load doubles when the files double).

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Dialogos.h"
#include "bench/Razao.h"
#include "app/dmNFE.h"
#include "app/frmNFE.h"
#include "core/FscUtil.h"
#include "tests/document/EscritaTeste.h"
#include "tests/document/NotasExemplo.h"
#include "webservices/FscNFe.h"
#include "webservices/FscNFeNotasFiscais.h"

namespace {

namespace fs = std::filesystem;
using namespace fiscorra;

// Folders "<base>/N" with N authorised NFC-e files each, made once per run (the smaller one
// holds links to the first files of the larger).
class Pastas {
 public:
  static Pastas& Instancia() {
    static Pastas p;
    return p;
  }
  std::string Pasta(int n) {
    const fs::path pasta = base_ / std::to_string(n);
    if (fs::exists(pasta)) return pasta.string();
    fs::create_directories(pasta);
    for (int i = 1; i <= n; ++i) {
      const fs::path arquivo = pasta / (std::to_string(i) + "-nfe.xml");
      const fs::path maior = base_ / "modelos" / arquivo.filename();
      if (!fs::exists(maior)) Gravar(maior, i);
      fs::create_hard_link(maior, arquivo);
    }
    return pasta.string();
  }
  ~Pastas() {
    std::error_code e;
    fs::remove_all(base_, e);
  }

 private:
  Pastas() {
    char modelo[] = "/tmp/fiscorra-bench-XXXXXX";
    base_ = ::mkdtemp(modelo);
    fs::create_directories(base_ / "modelos");
  }
  static void Gravar(const fs::path& arquivo, int numero) {
    document::TNFe nfe;
    test::NFCe400(nfe);
    nfe.Ide.nNF = numero;
    nfe.Total.ICMSTot.vNF = core::Currency::DeUnidades(1000000LL + numero);
    test::Protocolo(nfe);
    nfe.procNFe.nProt = "13519" + std::to_string(1000000000LL + numero);
    std::string xml = test::Escrever(nfe).xml;
    const auto p = xml.find("<infProt>");
    if (p != std::string::npos) xml.replace(p, 9, "<infProt Id=\"ID" + nfe.procNFe.nProt + "\">");
    core::GravarArquivo(arquivo.string(), xml);
  }
  fs::path base_;
};

QApplication& Aplicacao() {
  static int argc = 1;
  static char nome[] = "fiscorra-bench";
  static char* argv[] = {nome, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The folder picker answers with the folder; every other box is noted and closed.
struct Dialogos : app::TDialogos {
  std::string pasta;
  int erros = 0;
  void Mensagem(const std::string&) override {}
  void Informacao(const std::string&) override {}
  void Erro(const std::string&) override { ++erros; }
  bool EscolherPasta(const std::string&, std::string& p) override {
    p = pasta;
    return true;
  }
  bool PedirTexto(const std::string&, const std::string&, std::string&) override { return false; }
  bool SalvarComo(const std::string&, std::string&) override { return false; }
  void ExecutarModal(QWidget*) override {}
};

void BM_Componente(benchmark::State& state) {
  const std::string pasta = Pastas::Instancia().Pasta(static_cast<int>(state.range(0)));
  webservices::TFscNFe componente;
  for (auto _ : state) {
    componente.NotasFiscais().Clear();
    for (const auto& e : fs::directory_iterator(pasta))
      if (e.path().extension() == ".xml") componente.NotasFiscais().CarregarArquivo(e.path().string(), false);
    if (componente.NotasFiscais().Count() != state.range(0)) state.SkipWithError("arquivos não carregados");
  }
}

void BM_Programa(benchmark::State& state) {
  const std::string pasta = Pastas::Instancia().Pasta(static_cast<int>(state.range(0)));
  Aplicacao();
  char modelo[] = "/tmp/fiscorra-bench-home-XXXXXX";
  const std::string casa = ::mkdtemp(modelo);
  setenv("FISCORRA_HOME", casa.c_str(), 1);
  auto dialogos = std::make_unique<Dialogos>();
  Dialogos* d = dialogos.get();
  d->pasta = pasta;
  app::DefinirDialogos(std::move(dialogos));
  {
    app::TdtmNFE dm;
    app::TfrmNFE janela(dm);
    janela.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
      janela.CarregarNotasFiscais1Click();
      if (dm.tblNotasFiscais.Contagem() != state.range(0) || d->erros != 0) state.SkipWithError("linhas faltando");
    }
  }
  app::DefinirDialogos(nullptr);
  std::error_code e;
  fs::remove_all(casa, e);
}

BENCHMARK(BM_Componente)->Arg(5000)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Programa)->Arg(5000)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond);

void Razoes(const bench::ReporterComRazao& m) {
  for (const char* n : {"5000", "10000"}) {
    const double r = m.Razao(std::string("BM_Programa/") + n + "/iterations:2",
                             std::string("BM_Componente/") + n + "/iterations:2");
    if (r > 0) std::printf("%s NFC-e: programa / componente = %.2f (goal: at most 3)\n", n, r);
  }
  for (const char* b : {"BM_Programa", "BM_Componente"}) {
    const double r = m.Razao(std::string(b) + "/10000/iterations:2",
                             std::string(b) + "/5000/iterations:2");
    if (r > 0) std::printf("%s 10000 / 5000 = %.2f (linear: about 2)\n", b + 3, r);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return fiscorra::bench::Executar(argc, argv, Razoes, fiscorra::bench::Relogio::Real);
}
