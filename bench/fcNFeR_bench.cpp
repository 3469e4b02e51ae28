// Reading an NF-e into the document model (TNFeR) against libxml2 parsing the same text into
// its tree (xmlReadMemory), at 1, 10, 100 and 990 items. Prints TNFeR's time over libxml2's
// for each size (the goal: at most 2).

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/NotaComItens.h"
#include "bench/Razao.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"

namespace {

using namespace fiscorra;

const std::string& Texto(int n) {
  static std::map<int, std::string> textos;
  auto it = textos.find(n);
  if (it == textos.end()) it = textos.emplace(n, bench::NotaComItens(n)).first;
  return it->second;
}

void BM_TNFeR(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& texto = Texto(n);
  bench::Repetir(state, [&] {
    document::TNFe nfe;
    document::TNFeR leitor(nfe);
    leitor.Leitor.SetArquivo(texto);
    leitor.InterpretarXML();
    if (nfe.Det.Count() != n) state.SkipWithError("wrong item count");
    benchmark::DoNotOptimize(nfe);
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texto.size()));
}

void BM_Libxml2(benchmark::State& state) {
  const std::string& texto = Texto(static_cast<int>(state.range(0)));
  bench::Repetir(state, [&] {
    xmlDocPtr doc = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), "nfe.xml",
                                  nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texto.size()));
}

constexpr int kTamanhos[] = {1, 10, 100, 990};

void Tamanhos(benchmark::internal::Benchmark* b) {
  for (int n : kTamanhos) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_TNFeR)->Apply(Tamanhos);
BENCHMARK(BM_Libxml2)->Apply(Tamanhos);

void Razoes(const bench::ReporterComRazao& m) {
  for (int n : kTamanhos) {
    const std::string s = "/" + std::to_string(n);
    const double r = m.Razao("BM_TNFeR" + s, "BM_Libxml2" + s);
    if (r >= 0)
      std::printf("itens=%d: TNFeR / xmlReadMemory = %.2f (CPU time; goal <= 1; %s)\n", n, r,
                  m.Faltas("BM_TNFeR" + s, "BM_Libxml2" + s).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int r = fiscorra::bench::Executar(argc, argv, Razoes);
  xmlCleanupParser();
  return r;
}
