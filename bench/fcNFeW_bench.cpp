// Writing an NF-e at 1, 10, 100 and 990 items. TNFeW::MontarXML is two steps, timed apart and
// together:
//  - BM_EscreverXML: the writer proper (every group, with the checks the layout makes field by
//    field: sizes, occurrences, formats, rules between fields), the text complete in memory;
//  - BM_ConferirEsquema: the written text judged by the national schema through libxml2
//    (parse into a tree, then schema validation), the step that keeps schema-invalid output
//    from being reported as written;
//  - BM_MontarXML: both, as the program runs them.
// References: the floor a writer cannot beat, appending the same output to a string piece by
// piece (each tag and each text as the writer emits them, already formatted), and libxml2
// building the same tree through its API and dumping it to text. The goal (at most 12x the
// appending at 990 items) is the writer proper's; the schema check is libxml2's own work and
// is shown beside it, with what the whole of MontarXML costs. The model is the reader's
// richest fixture with its items repeated. Prints each ratio and says when one is above its
// goal.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/NotaComItens.h"
#include "bench/Razao.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"
#include "document/fcNFeW.h"

namespace {

using namespace fiscorra;

struct Caso {
  Caso() = default;
  Caso(const Caso&) = delete;
  Caso& operator=(const Caso&) = delete;
  ~Caso() { xmlFreeDoc(modelo); }
  std::unique_ptr<document::TNFe> nfe = std::make_unique<document::TNFe>();
  xmlDocPtr modelo = nullptr;  // the tree of the writer's text, copied node by node
  std::string xml;                     // the writer's text
  std::vector<std::string_view> pecas;  // its tags and texts, in order
};

std::map<int, Caso>& Casos() {
  static std::map<int, Caso> casos;
  return casos;
}

Caso& CasoDe(int n) {
  std::map<int, Caso>& casos = Casos();
  auto it = casos.find(n);
  if (it != casos.end()) return it->second;
  Caso& c = casos[n];
  document::TNFeR leitor(*c.nfe);
  leitor.Leitor.SetArquivo(bench::NotaComItens(n));
  leitor.InterpretarXML();
  document::TNFeW w(*c.nfe);
  w.MontarXML();
  c.xml = w.Gerador.ArquivoFormatoXML;
  const std::string& xml = c.xml;
  const std::string_view v(c.xml);
  for (std::size_t p = 0; p < v.size();) {
    const std::size_t f = v[p] == '<' ? v.find('>', p) + 1 : v.find('<', p);
    const std::size_t fim = f == std::string_view::npos || f == 0 ? v.size() : f;
    c.pecas.push_back(v.substr(p, fim - p));
    p = fim;
  }
  c.modelo = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nfe.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  return c;
}

// A new element under `pai` (or the document's root) mirroring `origem`: namespace
// declarations, attributes, text and child elements, built through the tree API.
void Copiar(xmlDocPtr doc, xmlNodePtr pai, xmlNodePtr origem) {
  xmlNodePtr e = xmlNewDocNode(doc, nullptr, origem->name, nullptr);
  if (pai)
    xmlAddChild(pai, e);
  else
    xmlDocSetRootElement(doc, e);
  for (xmlNsPtr ns = origem->nsDef; ns; ns = ns->next) {
    xmlNsPtr novo = xmlNewNs(e, ns->href, ns->prefix);
    if (!ns->prefix) xmlSetNs(e, novo);
  }
  for (xmlAttrPtr a = origem->properties; a; a = a->next) {
    xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
    xmlNewProp(e, a->name, v);
    xmlFree(v);
  }
  for (xmlNodePtr f = origem->children; f; f = f->next) {
    if (f->type == XML_ELEMENT_NODE)
      Copiar(doc, e, f);
    else if (f->type == XML_TEXT_NODE)
      xmlAddChild(e, xmlNewDocText(doc, f->content));
  }
}

void BM_EscreverXML(benchmark::State& state) {
  Caso& c = CasoDe(static_cast<int>(state.range(0)));
  bench::Repetir(state, [&] {
    document::TNFeW w(*c.nfe);
    w.EscreverXML();
    benchmark::DoNotOptimize(w.Gerador.ArquivoFormatoXML.data());
  });
}

void BM_ConferirEsquema(benchmark::State& state) {
  Caso& c = CasoDe(static_cast<int>(state.range(0)));
  document::TNFeW w(*c.nfe);
  bench::Repetir(state, [&] {
    w.Gerador.ArquivoFormatoXML = c.xml;
    if (!w.ConferirEsquema()) state.SkipWithError("the model is not valid by its schema");
  });
}

void BM_MontarXML(benchmark::State& state) {
  Caso& c = CasoDe(static_cast<int>(state.range(0)));
  bench::Repetir(state, [&] {
    document::TNFeW w(*c.nfe);
    w.MontarXML();
    benchmark::DoNotOptimize(w.Gerador.ArquivoFormatoXML.data());
  });
}

void BM_Libxml2(benchmark::State& state) {
  Caso& c = CasoDe(static_cast<int>(state.range(0)));
  bench::Repetir(state, [&] {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    Copiar(doc, nullptr, xmlDocGetRootElement(c.modelo));
    xmlChar* texto = nullptr;
    int tamanho = 0;
    xmlDocDumpMemoryEnc(doc, &texto, &tamanho, "UTF-8");
    benchmark::DoNotOptimize(texto);
    xmlFree(texto);
    xmlFreeDoc(doc);
  });
}

// The same bytes appended to a new string in the pieces a writer emits them.
void BM_Anexar(benchmark::State& state) {
  Caso& c = CasoDe(static_cast<int>(state.range(0)));
  bench::Repetir(state, [&] {
    std::string s;
    for (const std::string_view p : c.pecas) s.append(p);
    if (s.size() != c.xml.size()) state.SkipWithError("pieces do not add up");
    benchmark::DoNotOptimize(s.data());
  });
}

constexpr int kTamanhos[] = {1, 10, 100, 990};

void Tamanhos(benchmark::internal::Benchmark* b) {
  for (int n : kTamanhos) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_EscreverXML)->Apply(Tamanhos);
BENCHMARK(BM_ConferirEsquema)->Apply(Tamanhos);
BENCHMARK(BM_MontarXML)->Apply(Tamanhos);
BENCHMARK(BM_Libxml2)->Apply(Tamanhos);
BENCHMARK(BM_Anexar)->Apply(Tamanhos);

void Razoes(const bench::ReporterComRazao& m) {
  for (int n : kTamanhos) {
    const std::string s = "/" + std::to_string(n);
    const double r = m.Razao("BM_MontarXML" + s, "BM_Libxml2" + s);
    if (r >= 0)
      std::printf("itens=%d: MontarXML (writer + schema check) / libxml2 build+dump = %.2f "
                  "(CPU time; %s)\n",
                  n, r, m.Faltas("BM_MontarXML" + s, "BM_Libxml2" + s).c_str());
  }
  for (int n : kTamanhos) {
    const std::string s = "/" + std::to_string(n);
    const std::string oQue =
        "itens=" + std::to_string(n) + ": EscreverXML (writer proper) / appending its bytes";
    const double r = m.Razao("BM_EscreverXML" + s, "BM_Anexar" + s);
    const std::string extra = "CPU time; " + m.Faltas("BM_EscreverXML" + s, "BM_Anexar" + s);
    // The goal holds for the full document; small ones are shown for the trend.
    if (n == 990)
      bench::Meta(oQue, r, 12, extra);
    else if (r >= 0)
      std::printf("%s = %.2f (%s)\n", oQue.c_str(), r, extra.c_str());
  }
  for (int n : kTamanhos) {
    const std::string s = "/" + std::to_string(n);
    const double esquema = m.Razao("BM_ConferirEsquema" + s, "BM_Anexar" + s);
    const double total = m.Razao("BM_MontarXML" + s, "BM_Anexar" + s);
    const double parte = m.Razao("BM_ConferirEsquema" + s, "BM_MontarXML" + s);
    if (esquema >= 0 && total >= 0 && parte >= 0)
      std::printf("itens=%d: ConferirEsquema (libxml2 parse + schema validation) / appending = "
                  "%.2f; MontarXML (both) / appending = %.2f; the schema check is %.0f%% of "
                  "MontarXML (no goal: libxml2's work)\n",
                  n, esquema, total, 100 * parte);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int r = fiscorra::bench::Executar(argc, argv, Razoes);
  Casos().clear();
  xmlCleanupParser();
  return r;
}
