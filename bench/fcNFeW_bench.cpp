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
// building the same tree through its API and dumping it to text. The goal (at most 8x the
// appending at 990 items) is the writer proper's; the schema check is libxml2's own work and
// is shown beside it, with what the whole of MontarXML costs. The model is the reader's
// richest fixture with its items repeated. Each size is one comparison of the five jobs, round
// by round.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Bancada.h"
#include "bench/NotaComItens.h"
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

void Escrita(bench::Confronto& c, int n) {
  Caso& caso = CasoDe(n);
  c.Trabalho("EscreverXML", [&caso] {
    document::TNFeW w(*caso.nfe);
    w.EscreverXML();
    benchmark::DoNotOptimize(w.Gerador.ArquivoFormatoXML.data());
    return w.Gerador.ArquivoFormatoXML.size() == caso.xml.size() ? std::string()
                                                                : "another text written";
  });
  auto conferir = std::make_shared<document::TNFeW>(*caso.nfe);
  c.Trabalho("ConferirEsquema", [&caso, conferir] {
    conferir->Gerador.ArquivoFormatoXML = caso.xml;
    return conferir->ConferirEsquema() ? std::string() : "the model is not valid by its schema";
  });
  // The fixture's referenced CT-e key is alerted by the field checks (MontarXML says false): the
  // work is the same, and the text is what is checked.
  c.Trabalho("MontarXML", [&caso] {
    document::TNFeW w(*caso.nfe);
    w.MontarXML();
    benchmark::DoNotOptimize(w.Gerador.ArquivoFormatoXML.data());
    return w.Gerador.ArquivoFormatoXML.size() == caso.xml.size() ? std::string()
                                                                : "another text written";
  });
  c.Trabalho("libxml2", [&caso] {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    Copiar(doc, nullptr, xmlDocGetRootElement(caso.modelo));
    xmlChar* texto = nullptr;
    int tamanho = 0;
    xmlDocDumpMemoryEnc(doc, &texto, &tamanho, "UTF-8");
    benchmark::DoNotOptimize(texto);
    xmlFree(texto);
    xmlFreeDoc(doc);
    return tamanho > 0 ? std::string() : "libxml2 wrote nothing";
  });
  // The same bytes appended to a new string in the pieces a writer emits them.
  c.Trabalho("appending", [&caso] {
    std::string s;
    for (const std::string_view p : caso.pecas) s.append(p);
    benchmark::DoNotOptimize(s.data());
    return s.size() == caso.xml.size() ? std::string() : "pieces do not add up";
  });
  const std::string itens = "itens=" + std::to_string(n) + ": ";
  // The goal holds for the full document; small ones are shown for the trend.
  c.Razao(itens + "EscreverXML (writer proper) / appending its bytes", "EscreverXML", "appending",
          n == 990 ? 8 : bench::kSemMeta);
  c.Razao(itens + "MontarXML (writer + schema check) / libxml2 build+dump", "MontarXML", "libxml2");
  c.Razao(itens + "ConferirEsquema (libxml2 parse + schema validation) / appending",
          "ConferirEsquema", "appending", bench::kSemMeta, "no goal: libxml2's work");
  c.Razao(itens + "MontarXML (both) / appending", "MontarXML", "appending");
  c.Razao(itens + "the schema check's share of MontarXML", "ConferirEsquema", "MontarXML");
}

}  // namespace

int main(int argc, char** argv) {
  namespace bench = fiscorra::bench;
  const int r = bench::Executar(argc, argv, [] {
    for (int n : {1, 10, 100, 990})
      bench::Comparar("escrita/itens:" + std::to_string(n), [n](bench::Confronto& c) { Escrita(c, n); });
  });
  Casos().clear();
  xmlCleanupParser();
  return r;
}
