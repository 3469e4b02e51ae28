// Reading an NF-e into the document model (TNFeR) against two parsers building their trees of
// the same text, at 1, 10, 100 and 990 items: libxml2 (xmlReadMemory; goal: at most 1x) and
// pugixml (xml_document::load_buffer, a parser near the floor of what reading XML costs;
// goal: at most 4x at 990 items). Prints each ratio and says when one is above its goal.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <pugixml.hpp>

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

void BM_Pugixml(benchmark::State& state) {
  const std::string& texto = Texto(static_cast<int>(state.range(0)));
  bench::Repetir(state, [&] {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(texto.data(), texto.size());
    if (!r) state.SkipWithError("pugixml did not parse the text");
    benchmark::DoNotOptimize(doc.first_child());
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
BENCHMARK(BM_Pugixml)->Apply(Tamanhos);

void Razoes(const bench::ReporterComRazao& m) {
  for (int n : kTamanhos) {
    const std::string s = "/" + std::to_string(n);
    bench::Meta("itens=" + std::to_string(n) + ": TNFeR / xmlReadMemory",
                m.Razao("BM_TNFeR" + s, "BM_Libxml2" + s), 1,
                "CPU time; " + m.Faltas("BM_TNFeR" + s, "BM_Libxml2" + s));
  }
  for (int n : kTamanhos) {
    const std::string s = "/" + std::to_string(n);
    const std::string oQue = "itens=" + std::to_string(n) + ": TNFeR / pugixml";
    const double r = m.Razao("BM_TNFeR" + s, "BM_Pugixml" + s);
    const std::string extra = "CPU time; " + m.Faltas("BM_TNFeR" + s, "BM_Pugixml" + s);
    // The goal holds for the full document; small ones are shown for the trend.
    if (n == 990)
      bench::Meta(oQue, r, 4, extra);
    else if (r >= 0)
      std::printf("%s = %.2f (%s)\n", oQue.c_str(), r, extra.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int r = fiscorra::bench::Executar(argc, argv, Razoes);
  xmlCleanupParser();
  return r;
}
