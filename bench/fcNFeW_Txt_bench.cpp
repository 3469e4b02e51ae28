// Writing a 990-item NF-e 4.00 with the TXT rendition on, against the same write without it.
// Prints the time ratio of the two (the TXT is built once from its records: a small factor).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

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
  for (auto _ : state) {
    document::TNFeW w(nfe);
    w.Opcoes.GerarTXTSimultaneamente = txt;
    benchmark::DoNotOptimize(w.MontarXML());
    benchmark::DoNotOptimize(w.Gerador.ArquivoFormatoTXT.size());
  }
}

void BM_XmlSemTxt(benchmark::State& state) { Escrever(state, false); }
void BM_XmlComTxt(benchmark::State& state) { Escrever(state, true); }

BENCHMARK(BM_XmlSemTxt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlComTxt)->Unit(benchmark::kMillisecond);

class ReporterComRazao : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) tempos_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto sem = tempos_.find("BM_XmlSemTxt"), com = tempos_.find("BM_XmlComTxt");
    if (sem != tempos_.end() && com != tempos_.end() && sem->second > 0)
      std::printf("990 items: with TXT / without TXT = %.2f (expected below 10)\n",
                  com->second / sem->second);
  }

private:
  std::map<std::string, double> tempos_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ReporterComRazao reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
