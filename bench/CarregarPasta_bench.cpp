// Loading a folder of NFC-e files: the program's "Carregar Notas Fiscais" (main window, data
// module, grid, footer, missing numbers), against the component's invoice set loading the same
// files; and the program's load of the same invoices beside their cancellations, copies and
// voidings. Prints the program's time over the component's at 10,000 and 40,000 files (goal: at
// most 1.5), each one's 40000 / 10000 ratio (a linear load grows 4 times), and, measured in a
// fresh run of this program, what stays resident with 40,000 files loaded in the window, over
// the files' size (goal: at most 2), beside the component's alone.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Dialogos.h"
#include "bench/AssinaturaDeTeste.h"
#include "bench/Memoria.h"
#include "bench/PastaTemporaria.h"
#include "bench/Razao.h"
#include "app/dmNFE.h"
#include "app/frmNFE.h"
#include "core/FscUtil.h"
#include "tests/document/EscritaTeste.h"
#include "tests/document/NotasExemplo.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace {

namespace fs = std::filesystem;
using namespace fiscorra;

// Folders "<base>/N" with N authorised NFC-e files each (signed for the run), made once per run (the smaller one
// holds links to the first files of the larger).
class Pastas {
 public:
  static Pastas& Instancia() {
    static Pastas p;
    return p;
  }
  // With `evidencias`, the folder holds as well what a shop's folder holds beside its invoices:
  // every 10th invoice's cancellation (a processed event file of its own), a copy of every 20th
  // invoice under another name, and a processed voiding every 1,000 numbers.
  // With `soCancelamentos`, the folder holds the invoices and every 10th one's cancellation only.
  std::string Pasta(int n, bool evidencias = false, bool soCancelamentos = false) {
    const fs::path pasta = base_ / (std::to_string(n) + (soCancelamentos ? "-cancelamentos"
                                                         : evidencias    ? "-evidencias"
                                                                         : ""));
    if (fs::exists(pasta)) return pasta.string();
    fs::create_directories(pasta);
    const auto ligar = [&](const std::string& nome, int i) {
      const fs::path maior = base_ / "modelos" / nome;
      if (!fs::exists(maior)) Gravar(base_ / "modelos", i);
      fs::create_hard_link(maior, pasta / nome);
    };
    for (int i = 1; i <= n; ++i) {
      ligar(std::to_string(i) + "-nfe.xml", i);
      if (!evidencias && !soCancelamentos) continue;
      if (i % 10 == 0) ligar(std::to_string(i) + "-procEventoNFe.xml", i);
      if (soCancelamentos) continue;
      if (i % 20 == 0) fs::create_hard_link(pasta / (std::to_string(i) + "-nfe.xml"), pasta / (std::to_string(i) + "-copia.xml"));
      if (i % 1000 == 0) ligar(std::to_string(i) + "-procInutNFe.xml", i);
    }
    return pasta.string();
  }
 private:
  Pastas() {
    fs::create_directories(base_ / "modelos");
  }
  // The invoice of `numero` and what may go beside it: its cancellation, and the voiding of
  // the number after it.
  static void Gravar(const fs::path& modelos, int numero) {
    document::TNFe nfe;
    test::NFCe400(nfe);
    nfe.Ide.nNF = numero;
    nfe.Total.ICMSTot.vNF = core::Currency::DeUnidades(1000000LL + numero);
    test::Protocolo(nfe);
    nfe.procNFe.nProt = "13519" + std::to_string(1000000000LL + numero);
    // Signed by the run's key, as a shop's files are: a document whose signature does not
    // verify does not read authorised, and the window lists the authorised ones.
    std::string xml = bench::AssinarNFe(test::Escrever(nfe).xml);
    const auto p = xml.find("<infProt>");
    if (p != std::string::npos) xml.replace(p, 9, "<infProt Id=\"ID" + nfe.procNFe.nProt + "\">");
    const std::string n = std::to_string(numero);
    core::GravarArquivo((modelos / (n + "-nfe.xml")).string(), xml);
    const std::string chave = core::ApenasDigitos(nfe.infNFe.ID);
    const std::string ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
    const std::string assinatura =
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#ID" + n +
        "\"/></SignedInfo></Signature>";
    // The cancellation as SEFAZ returns it: the issuer's request signed by the issuer's key.
    const std::string id = "ID110111" + chave + "01";
    core::GravarArquivo(
        (modelos / (n + "-procEventoNFe.xml")).string(),
        bench::AssinarNFe(
            "<procEventoNFe versao=\"1.00\" " + ns + "><evento versao=\"1.00\"><infEvento Id=\"" + id +
                "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>" + core::ApenasDigitos(nfe.Emit.CNPJCPF) +
                "</CNPJ><chNFe>" + chave + "</chNFe><dhEvento>2019-05-20T10:00:00-03:00</dhEvento>"
                "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
                "<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>" + nfe.procNFe.nProt +
                "</nProt><xJust>Cancelada por erro de digitacao</xJust></detEvento></infEvento>" +
                bench::ModeloDeAssinatura(id) +
                "</evento><retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><cOrgao>35</cOrgao><cStat>135"
                "</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" + chave +
                "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>"
                "2019-05-20T10:00:05-03:00</dhRegEvento><nProt>135" + n +
                "</nProt></infEvento></retEvento></procEventoNFe>",
            bench::ChaveDeTeste::DaExecucao(), "infEvento"));
    const std::string faixa = "<cUF>35</cUF><CNPJ>" + core::ApenasDigitos(nfe.Emit.CNPJCPF) + "</CNPJ><mod>65</mod><serie>" +
                              std::to_string(nfe.Ide.serie) + "</serie><nNFIni>" + std::to_string(numero + 1) +
                              "</nNFIni><nNFFin>" + std::to_string(numero + 1) + "</nNFFin>";
    core::GravarArquivo((modelos / (n + "-procInutNFe.xml")).string(),
                        "<procInutNFe versao=\"4.00\" " + ns + "><inutNFe versao=\"4.00\"><infInut Id=\"ID" + n +
                            "\"><tpAmb>2</tpAmb>" + faixa + "</infInut>" + assinatura +
                            "</inutNFe><retInutNFe versao=\"4.00\"><infInut><cStat>102</cStat><nProt>135" + n +
                            "</nProt></infInut></retInutNFe></procInutNFe>");
  }
  bench::PastaTemporaria pasta_{""};
  const fs::path& base_ = pasta_.Caminho();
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

// The component's invoice set loading every ".xml" file of the folder, as the program does.
void CarregarComponente(webservices::TFscNFe& componente, const std::string& pasta) {
  componente.NotasFiscais().Clear();
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.path().extension() == ".xml")
      componente.NotasFiscais().CarregarArquivo(e.path().string(), false);
}

void BM_Componente(benchmark::State& state) {
  const std::string pasta = Pastas::Instancia().Pasta(static_cast<int>(state.range(0)));
  webservices::TFscNFe componente;
  bench::Repetir(state, [&] {
    CarregarComponente(componente, pasta);
    if (componente.NotasFiscais().Count() != state.range(0)) state.SkipWithError("arquivos não carregados");
  });
}

// The program with its data module, its window and a data folder of its own, the folder
// picker answering with `pasta`.
class Programa {
 public:
  explicit Programa(const std::string& pasta) {
    Aplicacao();
    char modelo[] = "/tmp/fiscorra-bench-home-XXXXXX";
    casa_ = ::mkdtemp(modelo);
    setenv("FISCORRA_HOME", casa_.c_str(), 1);
    auto dialogos = std::make_unique<Dialogos>();
    dialogos_ = dialogos.get();
    dialogos_->pasta = pasta;
    app::DefinirDialogos(std::move(dialogos));
    dm_ = std::make_unique<app::TdtmNFE>();
    janela_ = std::make_unique<app::TfrmNFE>(*dm_);
    janela_->show();
    QCoreApplication::processEvents();
  }
  ~Programa() {
    janela_.reset();
    dm_.reset();
    app::DefinirDialogos(nullptr);
    std::error_code e;
    fs::remove_all(casa_, e);
  }
  // "Carregar Notas Fiscais"; false when a row is missing or an error was shown.
  bool Carregar(int arquivos) {
    janela_->CarregarNotasFiscais1Click();
    return dm_->tblNotasFiscais.Contagem() == arquivos && dialogos_->erros == 0;
  }

 private:
  std::string casa_;
  Dialogos* dialogos_ = nullptr;
  std::unique_ptr<app::TdtmNFE> dm_;
  std::unique_ptr<app::TfrmNFE> janela_;
};

void BM_Programa(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Programa programa(Pastas::Instancia().Pasta(n));
  bench::Repetir(state, [&] {
    if (!programa.Carregar(n)) state.SkipWithError("linhas faltando");
  });
}

// The same invoices with their cancellations, copies and voidings: one row per key, the
// cancelled ones hidden by "Somente Emitidas".
void BM_ProgramaComEvidencias(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Programa programa(Pastas::Instancia().Pasta(n, true));
  bench::Repetir(state, [&] {
    if (!programa.Carregar(n - n / 10)) state.SkipWithError("linhas faltando ou a mais");
  });
}

// The same invoices with every 10th one's cancellation as a file of its own (each event's
// signature and issuer checked): the cancelled ones hidden by "Somente Emitidas".
void BM_ProgramaComCancelamentos(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Programa programa(Pastas::Instancia().Pasta(n, false, true));
  bench::Repetir(state, [&] {
    if (!programa.Carregar(n - n / 10)) state.SkipWithError("linhas faltando ou a mais");
  });
}

// --medir FOLDER N programa|componente: resident bytes the load adds (fresh process).
int Medir(const std::string& pasta, int n, bool programa) {
  double antes = 0, depois = 0;
  if (programa) {
    Programa p(pasta);
    antes = bench::Residente();
    if (!p.Carregar(n)) return 1;
    depois = bench::Residente();
  } else {
    webservices::TFscNFe componente;
    antes = bench::Residente();
    CarregarComponente(componente, pasta);
    if (componente.NotasFiscais().Count() != n) return 1;
    depois = bench::Residente();
  }
  std::printf("%.0f\n", depois - antes);
  return 0;
}

void BM_Memoria(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string pasta = Pastas::Instancia().Pasta(n);
  double tamanho = 0;
  for (const auto& e : fs::directory_iterator(pasta))
    tamanho += static_cast<double>(fs::file_size(e.path()));
  for (auto _ : state) {
    for (const char* quem : {"programa", "componente"}) {
      std::vector<double> v(1);
      if (!bench::EmProcessoNovo("--medir '" + pasta + "' " + std::to_string(n) + " " + quem, v))
        state.SkipWithError("falhou");
      state.counters[std::string(quem) + "_sobre_arquivos"] = v[0] / tamanho;
    }
    state.counters["arquivo_KB"] = tamanho / n / 1024.0;
  }
}

// Each load is timed five times (medians are compared, the runs of both sides in turns): a load
// of 40,000 files takes seconds, long enough for the other work of a shared machine to come
// and go within it.
void Cargas(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(40000)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Componente)->Apply(Cargas);
BENCHMARK(BM_Programa)->Apply(Cargas);
BENCHMARK(BM_ProgramaComEvidencias)->Apply(Cargas);
BENCHMARK(BM_ProgramaComCancelamentos)->Apply(Cargas);
BENCHMARK(BM_Memoria)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

void Razoes(const bench::ReporterComRazao& m) {
  const auto nome = [](const char* b, const char* n) {
    return std::string(b) + "/" + n + "/iterations:1/repeats:5";
  };
  for (const char* n : {"10000", "40000"}) {
    const std::string p = nome("BM_Programa", n);
    const std::string c = nome("BM_Componente", n);
    const double r = m.Razao(p, c);
    if (r > 0)
      std::printf("%s NFC-e: programa / componente = %.2f (CPU time, medians; goal <= 1.5; %s)\n",
                  n, r, m.Faltas(p, c).c_str());
  }
  for (const char* n : {"10000", "40000"}) {
    const double r = m.Razao(nome("BM_ProgramaComEvidencias", n), nome("BM_Programa", n));
    if (r > 0)
      std::printf("%s NFC-e with 10%% cancelled, 5%% copies and a voiding per 1,000: over the invoices "
                  "alone = %.2f\n",
                  n, r);
  }
  for (const char* n : {"10000", "40000"}) {
    const std::string c = nome("BM_ProgramaComCancelamentos", n), p = nome("BM_Programa", n);
    bench::Meta(std::string(n) + " NFC-e with 10% cancelled by event files (each event checked): over the "
                "invoices alone", m.Razao(c, p), 1.3, m.Faltas(c, p));
  }
  for (const char* b : {"BM_Programa", "BM_ProgramaComEvidencias", "BM_Componente"}) {
    const double r = m.Razao(nome(b, "40000"), nome(b, "10000"));
    if (r > 0) std::printf("%s 40000 / 10000 = %.2f (linear: about 4)\n", b + 3, r);
  }
  const std::string mem = "BM_Memoria/40000/iterations:1";
  if (m.Contador(mem, "arquivo_KB") > 0)
    std::printf("40000 NFC-e files of %.2f KB loaded: resident / files' size: programa %.2f "
                "(goal <= 2), componente %.2f\n",
                m.Contador(mem, "arquivo_KB"), m.Contador(mem, "programa_sobre_arquivos"),
                m.Contador(mem, "componente_sobre_arquivos"));
}

}  // namespace

int main(int argc, char** argv) {
  // Memory is measured with the allocator as every program has it.
  if (argc == 5 && std::string(argv[1]) == "--medir")
    return Medir(argv[2], std::atoi(argv[3]), std::string(argv[4]) == "programa");
  // CPU time: the load runs on the window's thread, and the other work of a shared machine
  // then affects both sides alike. The runs of program and component take turns, so a spell
  // of heavy work elsewhere falls on both rather than on whichever ran then.
  std::vector<char*> argumentos(argv, argv + argc);
  static char alternar[] = "--benchmark_enable_random_interleaving=true";
  argumentos.insert(argumentos.begin() + 1, alternar);
  const int n = static_cast<int>(argumentos.size());
  argumentos.push_back(nullptr);
  return fiscorra::bench::Executar(n, argumentos.data(), Razoes);
}
