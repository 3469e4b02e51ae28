// The canonical form of one element's subtree, written straight from the tree.
//
// Checking a signature canonicalises the signed element and SignedInfo of every document
// loaded; libxml2's general canonicaliser (any node set, through a visibility callback, with a
// list per element for its namespaces and attributes) cost more than reading the document.
// A whole subtree is the one case a signature on a document needs, and its rules are short:
// the apex renders every namespace in scope, a descendant only the declarations that change
// what its parent has in scope; attributes sorted by namespace URI and local name; text and
// attribute values escaped; comments left out. What those rules do not cover here (an entity
// reference left in the tree, xml: attributes the apex would inherit, a namespace URI that is
// relative or unreadable, which canonical XML refuses) is left to libxml2, so the result is
// always libxml2's.

#include <libxml/tree.h>
#include <libxml/uri.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wincompat/xmldsig.h"

namespace fiscorra::platform {

namespace {

std::string_view Texto(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

constexpr std::string_view kNamespaceXml = "http://www.w3.org/XML/1998/namespace";
// Deeper than any parser of outside text builds (libxml2 stops at 256 without XML_PARSE_HUGE);
// a tree built in code that goes deeper is left to libxml2.
constexpr int kProfundidadeMaxima = 1024;

// A namespace in scope: its prefix ("" for the default) and its URI.
struct Ns {
  std::string_view prefixo;
  std::string_view uri;
};

}  // namespace

// Canonical XML 1.0 takes only absolute namespace URIs: libxml2 refuses the canonical form of
// any part of a document that declares, anywhere, a relative or unreadable one (it reads each
// with its URI parser), and so must we, by leaving such a document to it.
bool UriDeNamespaceCanonizavel(const xmlChar* href) {
  const std::string_view u = Texto(href);
  if (u.empty()) return true;  // undeclares the default namespace
  // The few URIs of fiscal documents (the document's own, the signature's) are parsed once per
  // thread; the last ones accepted are kept, the oldest giving way.
  constexpr std::size_t kLembradas = 8;
  thread_local std::string aceitas[kLembradas];
  thread_local std::size_t proxima = 0;
  for (const std::string& a : aceitas)
    if (!a.empty() && u == a) return true;
  xmlURIPtr uri = xmlParseURI(std::string(u).c_str());
  const bool aceita = uri && uri->scheme && *uri->scheme;
  xmlFreeURI(uri);
  if (aceita) aceitas[proxima++ % kLembradas].assign(u);
  return aceita;
}

bool NamespacesCanonizaveis(xmlDocPtr doc) {
  xmlNodePtr no = xmlDocGetRootElement(doc);
  while (no) {
    if (no->type == XML_ELEMENT_NODE)
      for (xmlNsPtr d = no->nsDef; d; d = d->next)
        if (!UriDeNamespaceCanonizavel(d->href)) return false;
    if (no->type == XML_ELEMENT_NODE && no->children) {
      no = no->children;
      continue;
    }
    while (no && !no->next) no = no->parent;
    if (no) no = no->next;
  }
  return true;
}

namespace {

// Which bytes may need an escape in canonical XML: bit 1 in text, bit 2 in an attribute value.
struct Especiais {
  unsigned char bits[256] = {};
  constexpr Especiais() {
    for (unsigned char c : {'&', '<', '\r'}) bits[c] = 3;
    bits[static_cast<unsigned char>('>')] = 1;
    for (unsigned char c : {'"', '\t', '\n'}) bits[c] = 2;
  }
};
constexpr Especiais kEspeciais{};

class Canonizador {
 public:
  explicit Canonizador(std::string& saida) : s_(saida) {}

  bool Apice(xmlNodePtr raiz) {
    // Everything in scope on the apex, nearest declaration first; xml: attributes of the
    // ancestors would be inherited onto it.
    std::vector<Ns> escopo;
    for (xmlNodePtr e = raiz; e && e->type == XML_ELEMENT_NODE; e = e->parent) {
      if (e != raiz)
        for (xmlAttrPtr a = e->properties; a; a = a->next)
          if (a->ns && Texto(a->ns->href) == kNamespaceXml) return false;
      for (xmlNsPtr d = e->nsDef; d; d = d->next) {
        const Ns ns{Texto(d->prefix), Texto(d->href)};
        if (!ns.prefixo.empty() && ns.uri.empty()) return false;
        if (std::none_of(escopo.begin(), escopo.end(),
                         [&](const Ns& n) { return n.prefixo == ns.prefixo; }))
          escopo.push_back(ns);
      }
    }
    std::vector<Ns> render;
    for (const Ns& n : escopo)
      if (n.prefixo != "xml" && !(n.prefixo.empty() && n.uri.empty())) render.push_back(n);
    return Elemento(raiz, escopo, render, 0);
  }

 private:
  // Element e, whose own scope is `escopo` and whose rendered namespaces are `render`.
  bool Elemento(xmlNodePtr e, const std::vector<Ns>& escopo, std::vector<Ns>& render,
                int profundidade) {
    if (profundidade > kProfundidadeMaxima) return false;
    const std::size_t inicioDoNome = s_.size();
    s_ += '<';
    if (e->ns && e->ns->prefix) {
      s_ += Texto(e->ns->prefix);
      s_ += ':';
    }
    s_ += Texto(e->name);
    const std::size_t fimDoNome = s_.size();
    std::sort(render.begin(), render.end(),
              [](const Ns& a, const Ns& b) { return a.prefixo < b.prefixo; });
    for (const Ns& n : render) {
      s_ += n.prefixo.empty() ? std::string_view(" xmlns=\"") : std::string_view(" xmlns:");
      if (!n.prefixo.empty()) {
        s_ += n.prefixo;
        s_ += "=\"";
      }
      ValorDeAtributo(n.uri);
      s_ += '"';
    }
    if (e->properties && !Atributos(e)) return false;
    s_ += '>';
    for (xmlNodePtr c = e->children; c; c = c->next) {
      switch (c->type) {
        case XML_ELEMENT_NODE:
          if (!Filho(c, escopo, profundidade + 1)) return false;
          break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          TextoEscapado(Texto(c->content));
          break;
        case XML_COMMENT_NODE:
          break;
        case XML_PI_NODE:
          s_ += "<?";
          s_ += Texto(c->name);
          if (c->content && *c->content) {
            s_ += ' ';
            s_ += Texto(c->content);
          }
          s_ += "?>";
          break;
        default:
          return false;  // entity references and the like: libxml2's case
      }
    }
    s_ += "</";
    s_.append(s_, inicioDoNome + 1, fimDoNome - inicioDoNome - 1);
    s_ += '>';
    return true;
  }

  // A descendant: its scope is its parent's changed by its own declarations; it renders those
  // declarations that change what is in scope (xmlns="" only where a default was in scope).
  bool Filho(xmlNodePtr e, const std::vector<Ns>& escopoDoPai, int profundidade) {
    std::vector<Ns> render;
    if (!e->nsDef) return Elemento(e, escopoDoPai, render, profundidade);
    std::vector<Ns> escopo = escopoDoPai;
    for (xmlNsPtr d = e->nsDef; d; d = d->next) {
      const Ns ns{Texto(d->prefix), Texto(d->href)};
      if (!ns.prefixo.empty() && ns.uri.empty()) return false;
      if (ns.prefixo == "xml") continue;
      auto existente = std::find_if(escopo.begin(), escopo.end(),
                                    [&](const Ns& n) { return n.prefixo == ns.prefixo; });
      const std::string_view antes = existente == escopo.end() ? std::string_view() : existente->uri;
      if (antes != ns.uri) render.push_back(ns);
      if (existente == escopo.end())
        escopo.push_back(ns);
      else
        existente->uri = ns.uri;
    }
    return Elemento(e, escopo, render, profundidade);
  }

  struct Atributo {
    std::string_view uri, prefixo, nome;
    xmlAttrPtr no;
  };

  bool Atributos(xmlNodePtr e) {
    atributos_.clear();
    for (xmlAttrPtr a = e->properties; a; a = a->next)
      atributos_.push_back({a->ns ? Texto(a->ns->href) : std::string_view(),
                            a->ns ? Texto(a->ns->prefix) : std::string_view(), Texto(a->name), a});
    if (atributos_.size() > 1)
      std::sort(atributos_.begin(), atributos_.end(), [](const Atributo& a, const Atributo& b) {
        return a.uri != b.uri ? a.uri < b.uri : a.nome < b.nome;
      });
    for (const Atributo& a : atributos_) {
      s_ += ' ';
      if (!a.prefixo.empty()) {
        s_ += a.prefixo;
        s_ += ':';
      }
      s_ += a.nome;
      s_ += "=\"";
      for (xmlNodePtr v = a.no->children; v; v = v->next) {
        if (v->type != XML_TEXT_NODE) return false;
        ValorDeAtributo(Texto(v->content));
      }
      s_ += '"';
    }
    return true;
  }

  // What canonical XML writes for a character: text escapes &, < and > and CR; an attribute
  // value &, < and " and the blanks a reading would otherwise normalise. Null: as it is.
  static const char* Troca(char c, bool atributo) {
    switch (c) {
      case '&': return "&amp;";
      case '<': return "&lt;";
      case '>': return atributo ? nullptr : "&gt;";
      case '"': return atributo ? "&quot;" : nullptr;
      case '\t': return atributo ? "&#x9;" : nullptr;
      case '\n': return atributo ? "&#xA;" : nullptr;
      case '\r': return "&#xD;";
      default: return nullptr;
    }
  }


  void Escapado(std::string_view t, bool atributo) {
    // Most texts need no escape at all: runs of plain bytes are copied whole.
    const unsigned char bit = atributo ? 2 : 1;
    std::size_t de = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (!(kEspeciais.bits[static_cast<unsigned char>(t[i])] & bit)) continue;
      s_.append(t, de, i - de);
      s_ += Troca(t[i], atributo);
      de = i + 1;
    }
    s_.append(t, de, t.size() - de);
  }
  void TextoEscapado(std::string_view t) { Escapado(t, false); }
  void ValorDeAtributo(std::string_view t) { Escapado(t, true); }

  std::string& s_;
  std::vector<Atributo> atributos_;
};

}  // namespace

bool CanonizarElemento(xmlNodePtr raiz, std::string& saida) {
  return raiz && CanonizarElemento(raiz, saida, NamespacesCanonizaveis(raiz->doc));
}

bool CanonizarElemento(xmlNodePtr raiz, std::string& saida, bool namespacesCanonizaveis) {
  if (!raiz || raiz->type != XML_ELEMENT_NODE || !namespacesCanonizaveis) return false;
  const std::size_t antes = saida.size();
  if (Canonizador(saida).Apice(raiz)) return true;
  saida.resize(antes);
  return false;
}

}  // namespace fiscorra::platform
