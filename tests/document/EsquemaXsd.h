#pragma once
// What the official schema says of the elements of one NF-e layout, read from the XSD files
// themselves: the children of a group in order, and of each simple element its occurrence, its
// sizes (characters or digits) and its decimal places. Tests hold the field tables to it.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fiscorra::test {

struct ElementoXsd {
  std::string nome;
  int minOccurs = 1;
  bool simples = false;  // a value, not a group
  bool atributo = false;  // an attribute of the group (minOccurs 1 when required)
  // The value's sizes: characters of a text, digits of an integer or of a decimal (integer
  // part and places, without the point); -1 when the schema sets none.
  int min = -1, max = -1;
  int casasMin = -1, casasMax = -1;  // decimal places; -1 for no decimal
  std::vector<std::string> padroes;  // the patterns of the type and of its bases
  std::vector<std::string> valores;  // the values an enumeration lists
  std::string tipo;                  // the named type, empty for an inline one
};

class EsquemaXsd {
public:
  // `leiaute` is leiauteNFe_vX.xsd; the types file it includes is read beside it.
  explicit EsquemaXsd(const std::filesystem::path& leiaute) {
    Carregar(leiaute);
    for (xmlNode* n = Raiz(0)->children; n; n = n->next)
      if (Eh(n, "include")) Carregar(leiaute.parent_path() / Atributo(n, "schemaLocation"));
  }

  // The children of the group at `caminho` under infNFe ("total/ICMSTot"), in the schema's
  // order (the branches of a choice one after the other), after the group's attributes; empty
  // when the path is not there.
  std::vector<ElementoXsd> Filhos(const std::string& caminho) const {
    xmlNode* tipo = ConteudoDe(TipoComplexo("TNFe"));
    xmlNode* no = Procurar(tipo, "infNFe");
    std::size_t de = 0;
    while (no && de <= caminho.size()) {
      const std::size_t ate = std::min(caminho.find('/', de), caminho.size());
      no = Procurar(ConteudoDe(no), caminho.substr(de, ate - de));
      de = ate + 1;
    }
    std::vector<ElementoXsd> r;
    if (!no) return r;
    if (xmlNode* tipoDoGrupo = ConteudoDe(no))
      for (xmlNode* n = tipoDoGrupo->children; n; n = n->next)
        if (Eh(n, "attribute")) {
          ElementoXsd a = Descrever(n);
          a.atributo = true;
          a.minOccurs = Atributo(n, "use") == "required" ? 1 : 0;
          r.push_back(a);
        }
    Colher(ConteudoDe(no), r);
    return r;
  }

private:
  struct LiberarDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
  };
  std::vector<std::unique_ptr<xmlDoc, LiberarDoc>> docs_;

  static std::string Atributo(xmlNode* n, const char* nome) {
    xmlChar* v = xmlGetProp(n, BAD_CAST nome);
    std::string r = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return r;
  }
  static bool Eh(const xmlNode* n, const char* nome) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST nome);
  }
  static std::string SemPrefixo(const std::string& s) {
    const auto p = s.find(':');
    return p == std::string::npos ? s : s.substr(p + 1);
  }

  void Carregar(const std::filesystem::path& arquivo) {
    docs_.emplace_back(xmlReadFile(arquivo.string().c_str(), nullptr, XML_PARSE_NONET));
  }
  xmlNode* Raiz(std::size_t i) const {
    return docs_[i] ? xmlDocGetRootElement(docs_[i].get()) : nullptr;
  }

  xmlNode* Nomeado(const char* tipo, const std::string& nome) const {
    for (std::size_t i = 0; i < docs_.size(); ++i)
      for (xmlNode* n = Raiz(i) ? Raiz(i)->children : nullptr; n; n = n->next)
        if (Eh(n, tipo) && Atributo(n, "name") == nome) return n;
    return nullptr;
  }
  xmlNode* TipoComplexo(const std::string& nome) const { return Nomeado("complexType", nome); }

  // The complex type that gives an element (or a complex type) its children.
  xmlNode* ConteudoDe(xmlNode* no) const {
    if (!no) return nullptr;
    if (Eh(no, "complexType")) return no;
    const std::string tipo = Atributo(no, "type");
    if (!tipo.empty()) return TipoComplexo(SemPrefixo(tipo));
    for (xmlNode* n = no->children; n; n = n->next)
      if (Eh(n, "complexType")) return n;
    return nullptr;
  }

  // The element named `nome` among the children a complex type declares (through sequences and
  // choices, not inside other elements).
  static xmlNode* Procurar(xmlNode* no, const std::string& nome) {
    if (!no) return nullptr;
    for (xmlNode* n = no->children; n; n = n->next) {
      if (Eh(n, "element")) {
        if (Atributo(n, "name") == nome) return n;
      } else if (Eh(n, "sequence") || Eh(n, "choice") || Eh(n, "complexType")) {
        if (xmlNode* r = Procurar(n, nome)) return r;
      }
    }
    return nullptr;
  }

  void Colher(xmlNode* no, std::vector<ElementoXsd>& r) const {
    if (!no) return;
    for (xmlNode* n = no->children; n; n = n->next) {
      if (Eh(n, "element")) {
        r.push_back(Descrever(n));
      } else if (Eh(n, "sequence") || Eh(n, "choice")) {
        Colher(n, r);
      }
    }
  }

  ElementoXsd Descrever(xmlNode* el) const {
    ElementoXsd e;
    e.nome = Atributo(el, "name");
    const std::string mo = Atributo(el, "minOccurs");
    e.minOccurs = mo.empty() ? 1 : std::stoi(mo);
    xmlNode* simples = nullptr;
    const std::string tipo = SemPrefixo(Atributo(el, "type"));
    if (!tipo.empty()) {
      e.tipo = tipo;
      simples = Nomeado("simpleType", tipo);
      if (!simples && tipo == "string") {
        e.simples = true;
        return e;
      }
    } else {
      for (xmlNode* n = el->children; n; n = n->next)
        if (Eh(n, "simpleType")) simples = n;
    }
    if (!simples) return e;
    e.simples = true;
    Facetas(simples, e);
    if (std::smatch m; std::regex_match(e.tipo, m, std::regex("TDec_(\\d\\d)(\\d\\d)(a(\\d\\d))?.*"))) {
      const int inteiros = std::stoi(m[1]);
      e.casasMin = std::stoi(m[2]);
      e.casasMax = m[4].matched ? std::stoi(m[4]) : e.casasMin;
      e.min = 1;
      e.max = inteiros + e.casasMax;
    } else if (e.min < 0 && !e.padroes.empty()) {
      TamanhoDoPadrao(e.padroes.front(), e.min, e.max);
    }
    return e;
  }

  // The sizes a pattern of fixed runs takes ("[0-9]{6,14}", "[1,2,3,5,6,7]{1}[0-9]{3}"): the sum
  // of the runs' counts. A pattern with alternatives or open repetition is left alone.
  static void TamanhoDoPadrao(const std::string& p, int& min, int& max) {
    if (p.find_first_of("|()*+?") != std::string::npos) return;
    static const std::regex passo("(\\[[^\\]]*\\]|\\\\.|[^\\[\\\\{])(\\{(\\d+)(,(\\d+))?\\})?");
    int a = 0, b = 0;
    std::size_t lido = 0;
    for (auto it = std::sregex_iterator(p.begin(), p.end(), passo); it != std::sregex_iterator();
         ++it) {
      const auto& m = *it;
      if (static_cast<std::size_t>(m.position()) != lido) return;
      lido += static_cast<std::size_t>(m.length());
      const int n = m[3].matched ? std::stoi(m[3]) : 1;
      a += n;
      b += m[5].matched ? std::stoi(m[5]) : n;
    }
    if (lido != p.size()) return;
    min = a;
    max = b;
  }

  // The facets of a simple type and of the named types it restricts.
  void Facetas(xmlNode* simples, ElementoXsd& e) const {
    for (xmlNode* r = simples->children; r; r = r->next) {
      if (!Eh(r, "restriction")) continue;
      for (xmlNode* f = r->children; f; f = f->next) {
        const std::string v = Atributo(f, "value");
        // A derived type's facets stand over those of its base, read after them.
        if (Eh(f, "minLength") && e.min < 0) e.min = std::stoi(v);
        if (Eh(f, "maxLength") && e.max < 0) e.max = std::stoi(v);
        if (Eh(f, "length") && e.min < 0) e.min = e.max = std::stoi(v);
        if (Eh(f, "pattern")) e.padroes.push_back(v);
        if (Eh(f, "enumeration")) e.valores.push_back(v);
      }
      if (e.tipo.empty()) e.tipo = SemPrefixo(Atributo(r, "base"));
      if (xmlNode* base = Nomeado("simpleType", SemPrefixo(Atributo(r, "base"))))
        Facetas(base, e);
    }
  }
};

}  // namespace fiscorra::test
