// The component's invoice set loading documents, against libxml2 parsing the same texts:
//  - 10,000 NFC-e files loaded one by one (CarregarArquivo) against reading each file and
//    building its libxml2 tree; goal: at most 3x;
//  - one text holding 2,500 / 5,000 documents (CarregarTexto): the time must grow linearly
//    (5000 / 2500 about 2), also shown against libxml2 parsing each document of the text;
//  - one file of about 200 MB (one NF-e with about 133,000 items) loaded through the set: the
//    peak resident memory the load adds, over the file's size; goal: at most 3x;
//  - the resident memory each loaded NFC-e keeps, over the size of its XML text (the text is
//    kept once; the rest is the document model).
// Memory rows run in a fresh process of their own (this program again), so each measures its
// own peak.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/Razao.h"
#include "webservices/FscNFe.h"
#include "webservices/FscNFeNotasFiscais.h"

namespace {

namespace fs = std::filesystem;
using namespace fiscorra;

#ifndef FSC_TESTS_DIR
#define FSC_TESTS_DIR "tests"
#endif

std::string Ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void Gravar(const fs::path& p, const std::string& t) {
  std::ofstream f(p, std::ios::binary);
  f << t;
}

// The NFC-e fixture (another system's layout) with its number i, so every file differs.
std::string NFCe(int i) {
  static const std::string modelo = Ler(fs::path(FSC_TESTS_DIR) / "document/data/leitor-nfce-400.xml");
  std::string t = modelo;
  const std::string n = "<nNF>777</nNF>";
  t.replace(t.find(n), n.size(), "<nNF>" + std::to_string(i) + "</nNF>");
  return t;
}

std::string SemDeclaracao(const std::string& t) {
  const auto p = t.find("?>");
  return t.substr(t.find('<', p == std::string::npos ? 0 : p + 2));
}

// Scratch folder of the run, removed at the end.
class Pasta {
 public:
  static Pasta& Instancia() {
    static Pasta p;
    return p;
  }
  const fs::path& Caminho() const { return base_; }
  // The folder of n NFC-e files, made once.
  std::vector<std::string> Arquivos(int n) {
    auto& lista = arquivos_[n];
    if (!lista.empty()) return lista;
    const fs::path pasta = base_ / ("nfce" + std::to_string(n));
    fs::create_directories(pasta);
    for (int i = 1; i <= n; ++i) {
      const fs::path a = pasta / (std::to_string(i) + "-nfe.xml");
      Gravar(a, NFCe(i));
      lista.push_back(a.string());
    }
    return lista;
  }
  // One NF-e of about `megas` MB: the 4.00 fixture with its six items repeated in turn
  // (about 1.5 KB of text an item, like the 133,000 items of a 200 MB file).
  std::string ArquivoGrande(int megas, int& itens) {
    const fs::path a = base_ / ("grande" + std::to_string(megas) + ".xml");
    const std::string proc = Ler(fs::path(FSC_TESTS_DIR) / "document/data/leitor-nfe-400-proc.xml");
    const auto inicioDets = proc.find("<det nItem=\"1\">");
    const auto fimDets = proc.rfind("</det>") + 6;
    std::vector<std::string> dets;
    for (auto i = inicioDets; i < fimDets; ) {
      const auto f = proc.find("</det>", i) + 6;
      const std::string d = proc.substr(i, f - i);
      dets.push_back(d.substr(d.find('>') + 1));  // without its opening tag
      i = proc.find("<det ", f);
      if (i == std::string::npos) break;
    }
    std::string t = proc.substr(0, inicioDets);
    const std::size_t alvo = static_cast<std::size_t>(megas) << 20;
    itens = 0;
    while (t.size() < alvo) {
      t += "<det nItem=\"" + std::to_string(itens + 1) + "\">";
      t += dets[static_cast<std::size_t>(itens) % dets.size()];
      ++itens;
    }
    t += proc.substr(fimDets);
    Gravar(a, t);
    return a.string();
  }
  ~Pasta() {
    std::error_code e;
    fs::remove_all(base_, e);
  }

 private:
  Pasta() {
    char modelo[] = "/tmp/fiscorra-bench-notas-XXXXXX";
    base_ = ::mkdtemp(modelo);
  }
  fs::path base_;
  std::map<int, std::vector<std::string>> arquivos_;
};

// --- time ------------------------------------------------------------------------------------

void BM_ConjuntoArquivos(benchmark::State& state) {
  const auto arquivos = Pasta::Instancia().Arquivos(static_cast<int>(state.range(0)));
  webservices::TFscNFe componente;
  for (auto _ : state) {
    componente.NotasFiscais().Clear();
    for (const auto& a : arquivos) componente.NotasFiscais().CarregarArquivo(a, false);
    if (componente.NotasFiscais().Count() != state.range(0)) state.SkipWithError("faltaram notas");
  }
}

void BM_Libxml2Arquivos(benchmark::State& state) {
  const auto arquivos = Pasta::Instancia().Arquivos(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<xmlDocPtr> docs;
    docs.reserve(arquivos.size());
    for (const auto& a : arquivos) {
      const std::string t = Ler(a);
      docs.push_back(xmlReadMemory(t.data(), static_cast<int>(t.size()), "nfce.xml", nullptr,
                                   XML_PARSE_NONET));
    }
    for (xmlDocPtr d : docs) xmlFreeDoc(d);
  }
}

std::string TextoDeDocumentos(int n) {
  std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  for (int i = 1; i <= n; ++i) t += SemDeclaracao(NFCe(i)) + "\n";
  return t;
}

void BM_CarregarTexto(benchmark::State& state) {
  const std::string texto = TextoDeDocumentos(static_cast<int>(state.range(0)));
  webservices::TFscNFe componente;
  for (auto _ : state) {
    componente.NotasFiscais().Clear();
    componente.NotasFiscais().CarregarTexto(texto, false);
    if (componente.NotasFiscais().Count() != state.range(0)) state.SkipWithError("faltaram notas");
  }
}

void BM_Libxml2Texto(benchmark::State& state) {
  const std::string texto = TextoDeDocumentos(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<xmlDocPtr> docs;
    for (std::size_t p = texto.find("<NFe"); p != std::string::npos; p = texto.find("<NFe", p)) {
      const std::size_t f = texto.find("</NFe>", p) + 6;
      docs.push_back(xmlReadMemory(texto.data() + p, static_cast<int>(f - p), "nfce.xml",
                                   nullptr, XML_PARSE_NONET));
      p = f;
    }
    for (xmlDocPtr d : docs) xmlFreeDoc(d);
  }
}

// --- memory ----------------------------------------------------------------------------------

long PicoKB() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_maxrss;
}

long AtualKB() {
  std::ifstream f("/proc/self/statm");
  long total = 0, residente = 0;
  f >> total >> residente;
  return residente * (sysconf(_SC_PAGESIZE) / 1024);
}

// Memory is measured in a fresh run of this program (a fork would inherit the heap the
// earlier benchmarks left resident, and reuse it unseen). The run prints two numbers.
bool EmProcessoNovo(const std::string& argumentos, double& a, double& b) {
  FILE* f = popen(("/proc/" + std::to_string(getpid()) + "/exe " + argumentos).c_str(), "r");
  if (!f) return false;
  const int lidos = std::fscanf(f, "%lf %lf", &a, &b);
  return pclose(f) == 0 && lidos == 2;
}

// --medir-grande FILE: peak bytes the load adds, and the items read.
int MedirArquivoGrande(const char* arquivo) {
  webservices::TFscNFe componente;
  const long antes = AtualKB();
  componente.NotasFiscais().CarregarArquivo(arquivo, false);
  const double pico = static_cast<double>(PicoKB() - antes) * 1024.0;
  std::fprintf(stderr, "resident after the load: %.0f MB\n",
               static_cast<double>(AtualKB() - antes) / 1024.0);
  const double itens = componente.NotasFiscais().Count() == 1
                           ? static_cast<double>(componente.NotasFiscais().ObterNota(0).NFe.Det.Count())
                           : 0;
  std::printf("%.0f %.0f\n", pico, itens);
  return 0;
}

// --medir-notas FILE...: resident bytes each loaded invoice adds, and the copies of its text
// it keeps (its own XML and whatever its reader holds).
int MedirPorNota(int n, char** arquivos) {
  webservices::TFscNFe componente;
  const long antes = AtualKB();
  for (int i = 0; i < n; ++i) componente.NotasFiscais().CarregarArquivo(arquivos[i], false);
  const double porNota = static_cast<double>(AtualKB() - antes) * 1024.0 / n;
  double guardado = 0;
  for (auto& nota : componente.NotasFiscais())
    guardado += static_cast<double>(nota->XmlDaNota.size() + nota->NFeR.Leitor.Arquivo().size());
  std::printf("%.1f %.1f\n", porNota, guardado / componente.NotasFiscais().Count());
  return 0;
}

void BM_MemoriaArquivoGrande(benchmark::State& state) {
  int itens = 0;
  const std::string arquivo =
      Pasta::Instancia().ArquivoGrande(static_cast<int>(state.range(0)), itens);
  const double tamanho = static_cast<double>(fs::file_size(arquivo));
  for (auto _ : state) {
    double pico = 0, lidos = 0;
    const bool ok = EmProcessoNovo("--medir-grande '" + arquivo + "'", pico, lidos);
    if (!ok || lidos != itens) state.SkipWithError("o arquivo não foi carregado inteiro");
    state.counters["arquivo_MB"] = tamanho / 1048576.0;
    state.counters["itens"] = lidos;
    state.counters["pico_MB"] = pico / 1048576.0;
    state.counters["pico_sobre_arquivo"] = pico / tamanho;
  }
}

void BM_MemoriaPorNota(benchmark::State& state) {
  const auto arquivos = Pasta::Instancia().Arquivos(static_cast<int>(state.range(0)));
  double texto = 0;
  for (const auto& a : arquivos) texto += static_cast<double>(fs::file_size(a));
  texto /= static_cast<double>(arquivos.size());
  // The files by folder and name pattern, so the command line stays short.
  const fs::path pasta = fs::path(arquivos.front()).parent_path();
  for (auto _ : state) {
    double porNota = 0, copias = 0;
    const bool ok = EmProcessoNovo("--medir-notas '" + pasta.string() + "' " +
                                       std::to_string(arquivos.size()),
                                   porNota, copias);
    if (!ok) state.SkipWithError("falhou");
    state.counters["texto_KB"] = texto / 1024.0;
    state.counters["residente_por_nota_KB"] = porNota / 1024.0;
    state.counters["copias_do_texto"] = copias / texto;
  }
}

BENCHMARK(BM_ConjuntoArquivos)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Libxml2Arquivos)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CarregarTexto)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Libxml2Texto)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemoriaArquivoGrande)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoriaPorNota)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The ratios each row is judged by. CPU time: the loads run on one thread, and a busy machine
// then affects both sides alike.
void Razoes(const bench::ReporterComRazao& m) {
  std::printf("10000 NFC-e files: invoice set / libxml2 = %.2f (CPU time; goal <= 3)\n",
              m.Razao("BM_ConjuntoArquivos/10000/iterations:3",
                      "BM_Libxml2Arquivos/10000/iterations:3"));
  for (const char* n : {"2500", "5000"})
    std::printf("text of %s documents: CarregarTexto / libxml2 = %.2f (CPU time)\n", n,
                m.Razao(std::string("BM_CarregarTexto/") + n + "/iterations:3",
                        std::string("BM_Libxml2Texto/") + n + "/iterations:3"));
  std::printf("CarregarTexto 5000 / 2500 = %.2f (CPU time; linear: about 2)\n",
              m.Razao("BM_CarregarTexto/5000/iterations:3", "BM_CarregarTexto/2500/iterations:3"));
  const std::string grande = "BM_MemoriaArquivoGrande/200/iterations:1";
  std::printf("200 MB file (%.0f items): peak memory of the load / file size = %.3f (goal <= 3)\n",
              m.Contador(grande, "itens"), m.Contador(grande, "pico_sobre_arquivo"));
  const std::string porNota = "BM_MemoriaPorNota/10000/iterations:1";
  std::printf("per loaded NFC-e: %.1f KB resident for a %.1f KB text; "
              "copies of the text kept: %.2f (goal 1)\n",
              m.Contador(porNota, "residente_por_nota_KB"), m.Contador(porNota, "texto_KB"),
              m.Contador(porNota, "copias_do_texto"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--medir-grande") return MedirArquivoGrande(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--medir-notas") {
    std::vector<std::string> nomes;
    for (int i = 1; i <= std::atoi(argv[3]); ++i)
      nomes.push_back((fs::path(argv[2]) / (std::to_string(i) + "-nfe.xml")).string());
    std::vector<char*> ponteiros;
    for (auto& n : nomes) ponteiros.push_back(n.data());
    return MedirPorNota(static_cast<int>(ponteiros.size()), ponteiros.data());
  }
  const int r = fiscorra::bench::Executar(argc, argv, Razoes);
  xmlCleanupParser();
  return r;
}
