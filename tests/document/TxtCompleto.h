#pragma once
// Whether a document's TXT rendition holds exactly the fields of its XML: every element with
// text and every attribute inside infNFe in a record of its group, nothing else, records in
// layout order. Shared by the TXT layout's tests and the tests that write outside documents
// again.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/FscUtil.h"
#include "core/ListaTexto.h"
#include "core/Texto.h"
#include "document/fcLayoutTXT.h"

namespace fiscorra::test {

inline const std::string kMarca = "\xC2\xA8";  // "¨"

// The layout's lines (LF CR after each, so they are cut at "\n\r").
inline std::vector<std::string> Linhas(const std::string& layout) {
  std::vector<std::string> r;
  std::size_t inicio = 0;
  for (std::size_t p; (p = layout.find("\n\r", inicio)) != std::string::npos; inicio = p + 2)
    r.push_back(layout.substr(inicio, p - inicio));
  EXPECT_EQ(inicio, layout.size()) << "text after the last line break";
  return r;
}

struct Folha {
  std::string grupo, campo, valor;  // XML group, element or attribute name, text
};

// Every element with text and every attribute of a group inside infNFe, in document order.
// infRespTec has no record in the published layout, so it is left out.
inline void ColherFolhas(xmlNode* no, std::vector<Folha>& r) {
  for (xmlNode* f = no->children; f; f = f->next) {
    if (f->type != XML_ELEMENT_NODE) continue;
    const std::string nome = reinterpret_cast<const char*>(f->name);
    if (nome == "infRespTec") continue;
    for (xmlAttr* a = f->properties; a; a = a->next) {
      xmlChar* v = xmlNodeListGetString(f->doc, a->children, 1);
      r.push_back({nome, reinterpret_cast<const char*>(a->name),
                   v ? reinterpret_cast<const char*>(v) : ""});
      xmlFree(v);
    }
    bool temFilhos = false;
    for (xmlNode* n = f->children; n; n = n->next) temFilhos |= n->type == XML_ELEMENT_NODE;
    if (temFilhos) {
      ColherFolhas(f, r);
    } else {
      xmlChar* v = xmlNodeGetContent(f);
      const std::string texto = v ? reinterpret_cast<const char*>(v) : "";
      xmlFree(v);
      if (!texto.empty())
        r.push_back({reinterpret_cast<const char*>(no->name), nome, texto});
    }
  }
}

inline std::vector<Folha> FolhasDoInfNFe(const std::string& xml) {
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET),
      xmlFreeDoc);
  std::vector<Folha> r;
  if (!doc) return r;
  std::function<xmlNode*(xmlNode*)> achar = [&](xmlNode* n) -> xmlNode* {
    for (; n; n = n->next) {
      if (n->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(n->name)) == "infNFe")
        return n;
      if (xmlNode* d = achar(n->children)) return d;
    }
    return nullptr;
  };
  if (xmlNode* inf = achar(xmlDocGetRootElement(doc.get()))) ColherFolhas(inf, r);
  return r;
}

// The records each XML group's fields go to (record names as the TXT writes them).
inline const std::map<std::string, std::vector<std::string>>& RegistrosDoGrupo() {
  static const std::map<std::string, std::vector<std::string>> m = {
      {"ide", {"B"}}, {"NFref", {"BA02", "B13", "B20i"}}, {"refNF", {"BA03", "B14"}},
      {"refNFP", {"BA10", "BA13", "BA14", "B20a", "B20d", "B20e"}},
      {"refECF", {"BA20", "B20j"}}, {"emit", {"C", "C02", "C02a"}}, {"enderEmit", {"C05"}},
      {"avulsa", {"D"}}, {"dest", {"E", "E02", "E03", "E03a"}}, {"enderDest", {"E05"}},
      {"retirada", {"F", "F02", "F02a"}}, {"entrega", {"G", "G02", "G02a"}},
      {"autXML", {"GA02", "GA03"}}, {"det", {"H"}}, {"prod", {"I", "I05a", "I05c", "LB"}},
      {"DI", {"I18"}}, {"adi", {"I25"}}, {"detExport", {"I50"}}, {"exportInd", {"I52"}},
      {"rastro", {"I80"}}, {"veicProd", {"JA", "J"}}, {"med", {"K"}}, {"arma", {"L"}},
      {"comb", {"LA", "L01"}}, {"CIDE", {"LA07", "L105"}}, {"encerrante", {"LA11"}},
      {"imposto", {"M"}}, {"ICMS00", {"N02"}}, {"ICMS10", {"N03"}}, {"ICMS20", {"N04"}},
      {"ICMS30", {"N05"}}, {"ICMS40", {"N06"}}, {"ICMS51", {"N07"}}, {"ICMS60", {"N08"}},
      {"ICMS70", {"N09"}}, {"ICMS90", {"N10"}}, {"ICMSPart", {"N10a"}}, {"ICMSST", {"N10b"}},
      {"ICMSSN101", {"N10c"}}, {"ICMSSN102", {"N10d"}}, {"ICMSSN201", {"N10e"}},
      {"ICMSSN202", {"N10f"}}, {"ICMSSN500", {"N10g"}}, {"ICMSSN900", {"N10h"}},
      {"ICMSUFDest", {"NA"}}, {"IPI", {"O", "UA"}}, {"IPITrib", {"O07", "O10", "O11"}},
      {"IPINT", {"O08"}}, {"II", {"P"}}, {"PISAliq", {"Q02"}}, {"PISQtde", {"Q03"}},
      {"PISNT", {"Q04"}}, {"PISOutr", {"Q05", "Q07", "Q10"}}, {"PISST", {"R", "R02", "R04"}},
      {"COFINSAliq", {"S02"}}, {"COFINSQtde", {"S03"}}, {"COFINSNT", {"S04"}},
      {"COFINSOutr", {"S05", "S07", "S09"}}, {"COFINSST", {"T", "T02", "T04"}},
      {"ISSQN", {"U"}}, {"impostoDevol", {"UA"}},
      {"ICMSTot", {"W02", "W04c", "W04e", "W04g"}}, {"ISSQNtot", {"W17"}}, {"retTrib", {"W23"}},
      {"transp", {"X"}}, {"transporta", {"X03", "X04", "X05"}}, {"retTransp", {"X11"}},
      {"veicTransp", {"X18"}}, {"reboque", {"X22"}}, {"vol", {"X26"}}, {"lacres", {"X33"}},
      {"fat", {"Y02"}}, {"dup", {"Y07"}}, {"pag", {"YA", "YA09"}}, {"detPag", {"YA"}},
      {"card", {"YA"}}, {"infAdic", {"Z"}}, {"obsCont", {"Z04"}}, {"obsFisco", {"Z07"}},
      {"procRef", {"Z10"}}, {"exporta", {"ZA"}}, {"compra", {"ZB"}}, {"cana", {"ZC"}},
      {"forDia", {"ZC04"}}, {"deduc", {"ZC10"}},
  };
  return m;
}

struct CampoTxt {
  std::string registro, campo, valor;
  bool usado = false;
};

inline bool IgualSemCaixa(const std::string& a, const std::string& b) {
  return core::MaiusculasAscii(a) == core::MaiusculasAscii(b);
}

// Checks that every field with a value in the XML is in the TXT exactly once, in a record of its
// group (unless the layout's records of that group have no place for it), that the TXT holds
// nothing else, that it begins with the file header and the A record,
// and that its records follow the layout order (each item starting again at H).
inline void ConferirTxtCompleto(const std::string& versao, const std::string& xml,
                         const std::string& txt, const std::string& id) {
  SCOPED_TRACE(versao);
  // Field names and layout position of each record, from the layout itself.
  std::map<std::string, std::vector<std::string>> campos;
  std::map<std::string, int> posicao;
  int n = 0;
  for (const std::string& l : Linhas(document::MontarLayoutTXT(versao))) {
    std::string resto = core::Trim(l.substr(l.find('>') + 1));
    const std::size_t barra = resto.find('|');
    const std::string nome = core::MaiusculasAscii(resto.substr(0, barra));
    std::vector<std::string> nomes;
    for (std::size_t p = barra; p != std::string::npos;) {
      const std::size_t q = resto.find('|', p + 1);
      std::string s = resto.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
      if (s.ends_with(kMarca)) s.resize(s.size() - kMarca.size());
      nomes.push_back(s);
      p = q;
    }
    campos[nome] = nomes;
    if (!posicao.count(nome)) posicao[nome] = n++;
  }

  core::TStringList linhas;
  linhas.SetText(txt);
  ASSERT_GE(linhas.Count(), 3);
  EXPECT_EQ(linhas[0], "NOTA FISCAL|1");
  EXPECT_EQ(linhas[1], "A|" + versao + "|" + id);
  EXPECT_EQ(txt.find('\n'), txt.find("\r\n") + 1) << "a line break inside a record";
  std::vector<CampoTxt> todos;
  std::set<std::string> vistos;
  int anterior = -1;
  for (int i = 2; i < linhas.Count(); ++i) {
    const std::string& l = linhas[i];
    const std::string nome = l.substr(0, l.find('|'));
    const std::string chave = core::MaiusculasAscii(nome);
    ASSERT_TRUE(campos.count(chave)) << "unknown record " << l;
    const std::vector<std::string>& nomes = campos[chave];
    std::vector<std::string> valores;
    for (std::size_t p = l.find('|'); p != std::string::npos;) {
      const std::size_t q = l.find('|', p + 1);
      valores.push_back(l.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1));
      p = q;
    }
    EXPECT_EQ(valores.size(), nomes.size()) << l;
    for (std::size_t v = 0; v < valores.size() && v < nomes.size(); ++v)
      if (!valores[v].empty()) todos.push_back({nome, nomes[v], valores[v]});
    // Only a repeated group (a new item, a second reference) starts again further up.
    const int pos = posicao[chave];
    if (!vistos.count(chave)) {
      EXPECT_GE(pos, anterior) << "out of layout order: " << l;
    }
    vistos.insert(chave);
    anterior = pos;
  }

  for (Folha f : FolhasDoInfNFe(xml)) {
    for (char& ch : f.valor)
      if (ch == '|') ch = ' ';  // the field separator is never a value's
    const auto g = RegistrosDoGrupo().find(f.grupo);
    ASSERT_NE(g, RegistrosDoGrupo().end()) << "group without records: " << f.grupo;
    // A field the XML layout gained after the TXT file was fixed has no place in it.
    bool temLugar = false;
    for (const std::string& r : g->second)
      for (const std::string& nome : campos[core::MaiusculasAscii(r)])
        temLugar |= IgualSemCaixa(nome, f.campo);
    if (!temLugar) continue;
    bool achou = false;
    for (CampoTxt& c : todos) {
      if (c.usado || !IgualSemCaixa(c.campo, f.campo) || c.valor != f.valor) continue;
      bool doGrupo = false;
      for (const std::string& r : g->second) doGrupo |= IgualSemCaixa(r, c.registro);
      if (!doGrupo) continue;
      c.usado = achou = true;
      break;
    }
    EXPECT_TRUE(achou) << f.grupo << "/" << f.campo << " = " << f.valor << " is not in the TXT";
  }
  for (const CampoTxt& c : todos)
    EXPECT_TRUE(c.usado) << c.registro << "|" << c.campo << " = " << c.valor
                         << " has no field in the XML";
}

}  // namespace fiscorra::test
