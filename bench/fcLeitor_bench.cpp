// Reading a document with thousands of vol groups (each with its lacres) through TLeitor,
// against libxml2 building a tree of the same text. Prints the time ratio of the two.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <string>

#include "bench/Razao.h"
#include "core/fcLeitor.h"
#include "tests/core/DocumentoComVolumes.h"

namespace {

using namespace fiscorra::core;
namespace bench = fiscorra::bench;

using fiscorra::test::DocumentoComVolumes;

void BM_TLeitor(benchmark::State& state) {
  TLeitor l;
  l.SetArquivo(DocumentoComVolumes(static_cast<int>(state.range(0))));
  bench::Repetir(state, [&] {
    long long soma = 0;
    l.ExtrairGrupo(1, "transp");
    for (int i = 1; !l.ExtrairGrupo(2, "vol", "", i).empty(); ++i) {
      soma += l.LerCampo(ctInteiro, "qVol", "lacres").Inteiro();
      benchmark::DoNotOptimize(l.LerCampo(ctTexto, "esp"));
      benchmark::DoNotOptimize(l.LerCampo(ctDecimal3, "pesoL"));
      for (int k = 1; !l.ExtrairGrupo(3, "lacres", "", k).empty(); ++k)
        benchmark::DoNotOptimize(l.LerCampo(ctTexto, "nLacre"));
    }
    benchmark::DoNotOptimize(soma);
  });
}

void BM_Libxml2(benchmark::State& state) {
  const std::string texto = DocumentoComVolumes(static_cast<int>(state.range(0)));
  bench::Repetir(state, [&] {
    xmlDocPtr doc = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), "vol.xml",
                                  nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  });
}

BENCHMARK(BM_TLeitor)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// TLeitor's time over libxml2's for each size, and how TLeitor's time grows with the size.
void Razoes(const fiscorra::bench::ReporterComRazao& m) {
  for (const char* n : {"5000", "10000"}) {
    const double r = m.Razao(std::string("BM_TLeitor/") + n, std::string("BM_Libxml2/") + n);
    if (r >= 0)
      std::printf("vol=%s: TLeitor / libxml2 = %.2f (%s)\n", n, r,
                  m.Faltas(std::string("BM_TLeitor/") + n, std::string("BM_Libxml2/") + n).c_str());
  }
  const double r = m.Razao("BM_TLeitor/10000", "BM_TLeitor/5000");
  if (r >= 0) std::printf("TLeitor 10000 / 5000 = %.2f (linear: about 2)\n", r);
}

}  // namespace

int main(int argc, char** argv) {
  const int r = fiscorra::bench::Executar(argc, argv, Razoes, fiscorra::bench::Relogio::Real);
  xmlCleanupParser();
  return r;
}
