// Loading a folder of signed NFC-e files, at 10,000 and 40,000 files in one comparison, round by
// round:
//  - the component's invoice set loading every file of the folder, against reading the same
//    files' bytes warm (goal: at most 8x);
//  - the program's "Carregar Notas Fiscais" (main window, data module, grid, footer, missing
//    numbers) against the component loading the same files (goal: at most 1.2x);
//  - the program loading the same invoices beside their cancellations, copies and voidings, and
//    beside their cancellations only (each event file's signature and issuer checked; goal: at
//    most 1.3x the invoices alone);
//  - each load's 40000 / 10000 ratio (a linear load grows 4 times).
// And, measured in a fresh run of this program, what stays resident with 40,000 files loaded in
// the window, over the files' size (goal: at most 1.3), beside the component's alone
// (--arquivos_memoria=N measures N files instead, e.g. a year of a busy shop, 300,000; making
// the files takes a few minutes). Quick mode: 20 and 80 files.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Dialogos.h"
#include "bench/Arquivos.h"
#include "bench/AssinaturaDeTeste.h"
#include "bench/Bancada.h"
#include "bench/Memoria.h"
#include "bench/PastaTemporaria.h"
#include "app/dmNFE.h"
#include "app/frmNFE.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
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
    const std::string chave = core::CaracteresDaChave(nfe.infNFe.ID);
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
                "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>" + core::CNPJCPFSemMascara(nfe.Emit.CNPJCPF) +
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
    const std::string faixa = "<cUF>35</cUF><CNPJ>" + core::CNPJCPFSemMascara(nfe.Emit.CNPJCPF) + "</CNPJ><mod>65</mod><serie>" +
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

// Every ".xml" file of the folder, in the folder's order, as the program takes them.
std::vector<std::string> ArquivosXml(const std::string& pasta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.path().extension() == ".xml") r.push_back(e.path().string());
  return r;
}

// The component's invoice set loading every ".xml" file of the folder, as the program does; an
// error unless it holds `n` invoices.
std::string CarregarComponente(webservices::TFscNFe& componente, const std::string& pasta, int n) {
  componente.NotasFiscais().Clear();
  for (const std::string& a : ArquivosXml(pasta)) componente.NotasFiscais().CarregarArquivo(a, false);
  const int lidas = componente.NotasFiscais().Count();
  return lidas == n ? std::string() : std::to_string(lidas) + " of " + std::to_string(n) + " invoices loaded";
}

// The program with its data module, its window and a data folder of its own; the folder picker
// answers with the folder each load names.
class Programa {
 public:
  Programa() {
    Aplicacao();
    char modelo[] = "/tmp/fiscorra-bench-home-XXXXXX";
    if (!::mkdtemp(modelo)) throw std::runtime_error("no data folder for the program");
    casa_ = modelo;
    setenv("FISCORRA_HOME", casa_.c_str(), 1);
    auto dialogos = std::make_unique<Dialogos>();
    dialogos_ = dialogos.get();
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
  Programa(const Programa&) = delete;
  Programa& operator=(const Programa&) = delete;

  // "Carregar Notas Fiscais" of `pasta`; an error unless the list shows `linhas` rows and no
  // error box was shown.
  std::string Carregar(const std::string& pasta, int linhas) {
    dialogos_->pasta = pasta;
    dialogos_->erros = 0;
    janela_->CarregarNotasFiscais1Click();
    const int lidas = dm_->tblNotasFiscais.Contagem();
    if (dialogos_->erros > 0) return "the program showed an error";
    return lidas == linhas ? std::string()
                           : std::to_string(lidas) + " rows where " + std::to_string(linhas) + " were due";
  }

 private:
  std::string casa_;
  Dialogos* dialogos_ = nullptr;
  std::unique_ptr<app::TdtmNFE> dm_;
  std::unique_ptr<app::TfrmNFE> janela_;
};

void Cargas(bench::Confronto& c) {
  const int tamanhos[] = {bench::Rapido() ? 20 : 10000, bench::Rapido() ? 80 : 40000};
  auto componente = std::make_shared<webservices::TFscNFe>();
  auto programa = std::make_shared<Programa>();
  auto& pastas = Pastas::Instancia();
  for (const int n : tamanhos) {
    const std::string N = std::to_string(n);
    const std::string notas = pastas.Pasta(n);
    // Every 10th invoice cancelled: those rows are hidden by "Somente Emitidas".
    const std::string evidencias = pastas.Pasta(n, true), cancelamentos = pastas.Pasta(n, false, true);
    const long long bytes = [&] {
      long long t = 0;
      for (const std::string& a : ArquivosXml(notas)) t += static_cast<long long>(fs::file_size(a));
      return t;
    }();
    c.Trabalho("bytes/" + N, [notas, bytes] {
      return bench::LerBytes(ArquivosXml(notas)) == bytes ? std::string() : "the files could not be read";
    });
    c.Trabalho("component/" + N, [=] { return CarregarComponente(*componente, notas, n); });
    c.Trabalho("program/" + N, [=] { return programa->Carregar(notas, n); });
    c.Trabalho("program with evidence/" + N,
               [=] { return programa->Carregar(evidencias, n - n / 10); });
    c.Trabalho("program with cancellations/" + N,
               [=] { return programa->Carregar(cancelamentos, n - n / 10); });
    c.Razao(N + " NFC-e files: the component's load / reading their bytes warm", "component/" + N,
            "bytes/" + N, 8);
    c.Razao(N + " NFC-e: program / component", "program/" + N, "component/" + N, 1.2);
    c.Razao(N + " NFC-e with 10% cancelled, 5% copies and a voiding per 1,000: over the invoices alone",
            "program with evidence/" + N, "program/" + N);
    c.Razao(N + " NFC-e with 10% cancelled by event files (each event checked): over the invoices alone",
            "program with cancellations/" + N, "program/" + N, 1.3);
  }
  const std::string menor = "/" + std::to_string(tamanhos[0]), maior = "/" + std::to_string(tamanhos[1]);
  for (const char* quem : {"program", "program with evidence", "component"})
    c.Razao(std::string(quem) + maior + " / " + menor.substr(1) + " files", quem + maior, quem + menor,
            bench::kSemMeta, "linear: about 4");
  // A load of 40,000 files takes seconds, long enough for the other work of a shared machine
  // to come and go within it: five rounds, the medians compared.
  c.Rodadas(5);
}

// --medir FOLDER N programa|componente: resident bytes the load adds (fresh process).
int Medir(const std::string& pasta, int n, bool programa) {
  double antes = 0, depois = 0;
  if (programa) {
    Programa p;
    antes = bench::Residente();
    if (!p.Carregar(pasta, n).empty()) return 1;
    depois = bench::Residente();
  } else {
    webservices::TFscNFe componente;
    antes = bench::Residente();
    if (!CarregarComponente(componente, pasta, n).empty()) return 1;
    depois = bench::Residente();
  }
  std::printf("%.0f\n", depois - antes);
  return 0;
}

std::string Memoria(bench::Saida& s, int n) {
  const std::string pasta = Pastas::Instancia().Pasta(n);
  double tamanho = 0;
  for (const auto& e : fs::directory_iterator(pasta))
    tamanho += static_cast<double>(fs::file_size(e.path()));
  double residente[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const char* quem = i == 0 ? "programa" : "componente";
    std::vector<double> v(1);
    if (!bench::EmProcessoNovo("--medir '" + pasta + "' " + std::to_string(n) + " " + quem, v))
      return std::string("the ") + quem + " did not load the folder in a fresh run";
    residente[i] = v[0];
  }
  char kb[32];
  std::snprintf(kb, sizeof kb, "%.2f", tamanho / n / 1024.0);
  const std::string oQue = std::to_string(n) + " NFC-e files of " + kb + " KB loaded: resident / files' size, ";
  s.Figura(oQue + "program", residente[0] / tamanho, 1.3, "fresh run");
  s.Figura(oQue + "component", residente[1] / tamanho, 1.3, "fresh run");
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Memory is measured with the allocator as every program has it.
  if (argc == 5 && std::string(argv[1]) == "--medir")
    return Medir(argv[2], std::atoi(argv[3]), std::string(argv[4]) == "programa");
  namespace bench = fiscorra::bench;
  return bench::Executar(argc, argv, [] {
    bench::Comparar("pasta", Cargas);
    const std::string pedido = bench::Opcao("arquivos_memoria");
    const int n = !pedido.empty() ? std::atoi(pedido.c_str()) : bench::Rapido() ? 80 : 40000;
    bench::Medir("memoria/" + std::to_string(n), [n](bench::Saida& s) { return Memoria(s, n); });
  });
}
