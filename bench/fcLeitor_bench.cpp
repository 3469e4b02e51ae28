// Reading a document with thousands of vol groups (each with its lacres) through TLeitor,
// against libxml2 building a tree of the same text, at 5,000 and 10,000 groups in one
// comparison, round by round. Prints the time ratio of the two at each size and how TLeitor's
// time grows. Quick mode: 50 and 100 groups.

#include <libxml/parser.h>

#include <memory>
#include <string>

#include "bench/Bancada.h"
#include "core/fcLeitor.h"
#include "tests/core/DocumentoComVolumes.h"

namespace {

using namespace fiscorra::core;
namespace bench = fiscorra::bench;

using fiscorra::test::DocumentoComVolumes;

void Leitor(bench::Confronto& c) {
  const int tamanhos[] = {bench::Rapido() ? 50 : 5000, bench::Rapido() ? 100 : 10000};
  for (const int n : tamanhos) {
    const std::string N = std::to_string(n);
    auto texto = std::make_shared<const std::string>(DocumentoComVolumes(n));
    auto l = std::make_shared<TLeitor>();
    l->SetArquivo(*texto);
    c.Trabalho("TLeitor/" + N, [l, n] {
      long long soma = 0;
      int volumes = 0;
      l->ExtrairGrupo(1, "transp");
      for (int i = 1; !l->ExtrairGrupo(2, "vol", "", i).empty(); ++i, ++volumes) {
        soma += l->LerCampo(ctInteiro, "qVol", "lacres").Inteiro();
        benchmark::DoNotOptimize(l->LerCampo(ctTexto, "esp"));
        benchmark::DoNotOptimize(l->LerCampo(ctDecimal3, "pesoL"));
        for (int k = 1; !l->ExtrairGrupo(3, "lacres", "", k).empty(); ++k)
          benchmark::DoNotOptimize(l->LerCampo(ctTexto, "nLacre"));
      }
      benchmark::DoNotOptimize(soma);
      return volumes == n ? std::string() : "read " + std::to_string(volumes) + " vol groups";
    });
    c.Trabalho("libxml2/" + N, [texto] {
      xmlDocPtr doc = xmlReadMemory(texto->data(), static_cast<int>(texto->size()), "vol.xml",
                                    nullptr, XML_PARSE_NONET);
      const bool lido = doc != nullptr;
      xmlFreeDoc(doc);
      return lido ? std::string() : "libxml2 did not parse the text";
    });
    c.Razao("vol=" + N + ": TLeitor / libxml2", "TLeitor/" + N, "libxml2/" + N);
  }
  const std::string a = std::to_string(tamanhos[0]), b = std::to_string(tamanhos[1]);
  c.Razao("TLeitor " + b + " / " + a, "TLeitor/" + b, "TLeitor/" + a, bench::kSemMeta,
          "linear: about 2");
}

}  // namespace

int main(int argc, char** argv) {
  const int r = bench::Executar(argc, argv, [] { bench::Comparar("leitor/vol", Leitor); });
  xmlCleanupParser();
  return r;
}
