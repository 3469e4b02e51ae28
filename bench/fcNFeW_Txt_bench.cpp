// Writing a 990-item NF-e 4.00 with the TXT rendition on, against the same write without it.
// Prints the time ratio of the two (the TXT is built once from its records: a small factor).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/Razao.h"
#include "document/fcNFeW.h"
#include "tests/document/NotasExemplo.h"

namespace {

using namespace fiscorra;

document::TNFe& Documento990() {
  static document::TNFe nfe = [] {
    document::TNFe n;
    test::NFe400(n);
    while (n.Det.Count() < 990) {
      auto& item = test::ItemProduto(n);
      item.infAdProd = "Item " + std::to_string(n.Det.Count());
    }
    return n;
  }();
  return nfe;
}

void Escrever(benchmark::State& state, bool txt) {
  document::TNFe& nfe = Documento990();
  bench::Repetir(state, [&] {
    document::TNFeW w(nfe);
    w.Opcoes.GerarTXTSimultaneamente = txt;
    benchmark::DoNotOptimize(w.MontarXML());
    benchmark::DoNotOptimize(w.Gerador.ArquivoFormatoTXT.size());
  });
}

void BM_XmlSemTxt(benchmark::State& state) { Escrever(state, false); }
void BM_XmlComTxt(benchmark::State& state) { Escrever(state, true); }

BENCHMARK(BM_XmlSemTxt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlComTxt)->Unit(benchmark::kMillisecond);

void Razoes(const bench::ReporterComRazao& m) {
  const double r = m.Razao("BM_XmlComTxt", "BM_XmlSemTxt");
  if (r >= 0)
    std::printf("990 items: with TXT / without TXT = %.2f (expected below 10; %s)\n", r,
                m.Faltas("BM_XmlComTxt", "BM_XmlSemTxt").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  return fiscorra::bench::Executar(argc, argv, Razoes, fiscorra::bench::Relogio::Real);
}
