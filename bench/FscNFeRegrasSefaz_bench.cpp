// The SEFAZ business rules (ConferirRegrasSefaz, every rule in order) on 10,000 documents,
// against libxml2 parsing the XML of the same documents. The documents are 100 NF-e and NFC-e
// of layout 4.00 (varied number, items and payment), each checked 100 times. Prints the time
// per document and the ratio of the rules to the parse.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/Razao.h"
#include "core/FscDFeUtil.h"
#include "core/fcConversao.h"
#include "document/fcNFeW.h"
#include "tests/document/NotasExemplo.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/regras/FscNFeRegrasSefaz.h"

namespace {

using namespace fiscorra;
using document::TNFe;

constexpr int kDocumentos = 10000;
constexpr int kModelos = 100;

struct Documentos {
  std::vector<std::unique_ptr<TNFe>> notas;
  std::vector<std::string> xml;
  webservices::TConfiguracoesNFe conf;

  Documentos() {
    for (int i = 0; i < kModelos; ++i) {
      auto nfe = std::make_unique<TNFe>();
      if (i % 2 == 0)
        test::NFe400(*nfe);
      else
        test::NFCe400(*nfe);
      nfe->Ide.nNF = 1000 + i;
      for (int k = 0; k < i % 5; ++k) test::ItemProduto(*nfe);
      const std::string tpEmis = core::TipoEmissaoParaStr(nfe->Ide.tpEmis);
      int codigo = 0;
      std::from_chars(tpEmis.data(), tpEmis.data() + tpEmis.size(), codigo);
      nfe->infNFe.ID = "NFe" + core::MontarChaveAcesso(nfe->Ide.cUF, nfe->Emit.CNPJCPF,
                                                       nfe->Ide.serie, nfe->Ide.dEmi,
                                                       nfe->Ide.nNF, codigo, nfe->Ide.cNF,
                                                       nfe->Ide.modelo);
      document::TNFeW w(*nfe);
      w.MontarXML();
      xml.push_back(w.Gerador.ArquivoFormatoXML);
      notas.push_back(std::move(nfe));
    }
    // The examples are emitted 2019-05-10 14:30; the rules run two minutes later.
    core::DefinirRelogio([] { return core::CodificarDataHora(2019, 5, 10, 14, 32, 0); });
  }
};

Documentos& Docs() {
  static Documentos d;
  return d;
}

void BM_Regras(benchmark::State& state) {
  Documentos& d = Docs();
  std::string erros;
  bench::Repetir(state, [&] {
    int falhas = 0;
    for (int i = 0; i < kDocumentos; ++i)
      falhas += webservices::ConferirRegrasSefaz(*d.notas[i % kModelos], d.conf, erros) ? 0 : 1;
    benchmark::DoNotOptimize(falhas);
  });
  state.counters["us_por_documento"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kDocumentos,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Libxml2(benchmark::State& state) {
  Documentos& d = Docs();
  bench::Repetir(state, [&] {
    for (int i = 0; i < kDocumentos; ++i) {
      const std::string& t = d.xml[i % kModelos];
      xmlDocPtr doc = xmlReadMemory(t.data(), static_cast<int>(t.size()), "nfe.xml", nullptr,
                                    XML_PARSE_NONET);
      benchmark::DoNotOptimize(doc);
      xmlFreeDoc(doc);
    }
  });
}

BENCHMARK(BM_Regras)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2)->Unit(benchmark::kMillisecond);

void Razoes(const bench::ReporterComRazao& m) {
  const double r = m.Razao("BM_Regras", "BM_Libxml2");
  if (r < 0) return;
  // Times are in milliseconds for 10,000 documents.
  std::printf("rules: %.2f us per document; libxml2 parse: %.2f us per document; "
              "rules / parse = %.2f (CPU time; %s)\n",
              m.Tempo("BM_Regras") * 1000 / kDocumentos, m.Tempo("BM_Libxml2") * 1000 / kDocumentos,
              r, m.Faltas("BM_Regras", "BM_Libxml2").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int r = fiscorra::bench::Executar(argc, argv, Razoes);
  xmlCleanupParser();
  return r;
}
