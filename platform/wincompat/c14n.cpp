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

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wincompat/c14n.h"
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

using c14n::Atributo;
using c14n::Escritor;
using c14n::EscopoDoFilho;
using c14n::Ns;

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

namespace c14n {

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

// What canonical XML writes for a character that needs it: text escapes &, < and > and CR;
// an attribute value &, < and " and the blanks a reading would otherwise normalise.
const char* Troca(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#x9;";
    case '\n': return "&#xA;";
    default: return "&#xD;";
  }
}

}  // namespace

void Escritor::Inicio(std::string_view prefixo, std::string_view nome, std::vector<Ns>& render,
                      std::vector<Atributo>& atributos) {
  s_ += '<';
  Nome(prefixo, nome);
  if (render.size() > 1)
    std::sort(render.begin(), render.end(),
              [](const Ns& a, const Ns& b) { return a.prefixo < b.prefixo; });
  for (const Ns& n : render) {
    s_ += n.prefixo.empty() ? std::string_view(" xmlns=\"") : std::string_view(" xmlns:");
    if (!n.prefixo.empty()) {
      s_ += n.prefixo;
      s_ += "=\"";
    }
    Escapado(n.uri, true);
    s_ += '"';
  }
  if (atributos.size() > 1)
    std::sort(atributos.begin(), atributos.end(), [](const Atributo& a, const Atributo& b) {
      return a.uri != b.uri ? a.uri < b.uri : a.nome < b.nome;
    });
  for (const Atributo& a : atributos) {
    s_ += ' ';
    Nome(a.prefixo, a.nome);
    s_ += "=\"";
    Escapado(a.valor, true);
    s_ += '"';
  }
  s_ += '>';
}

void Escritor::Fim(std::string_view prefixo, std::string_view nome) {
  s_ += "</";
  Nome(prefixo, nome);
  s_ += '>';
}

void Escritor::Instrucao(std::string_view alvo, std::string_view dados) {
  s_ += "<?";
  s_ += alvo;
  if (!dados.empty()) {
    s_ += ' ';
    s_ += dados;
  }
  s_ += "?>";
}

void Escritor::Nome(std::string_view prefixo, std::string_view nome) {
  if (!prefixo.empty()) {
    s_ += prefixo;
    s_ += ':';
  }
  s_ += nome;
}

void Escritor::Escapado(std::string_view t, bool atributo) {
  // Most texts need no escape at all: runs of plain bytes are copied whole.
  const unsigned char bit = atributo ? 2 : 1;
  std::size_t de = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!(kEspeciais.bits[static_cast<unsigned char>(t[i])] & bit)) continue;
    s_.append(t, de, i - de);
    s_ += Troca(t[i]);
    de = i + 1;
  }
  s_.append(t, de, t.size() - de);
}

void RenderDoApice(const std::vector<Ns>& escopo, std::vector<Ns>& render) {
  render.clear();
  for (const Ns& n : escopo)
    if (n.prefixo != "xml" && !(n.prefixo.empty() && n.uri.empty())) render.push_back(n);
}

bool EscopoDoFilho(const std::vector<Ns>& escopoDoPai, const std::vector<Ns>& declaracoes,
                   std::vector<Ns>& escopo, std::vector<Ns>& render) {
  escopo = escopoDoPai;
  render.clear();
  for (const Ns& ns : declaracoes) {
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
  return true;
}

}  // namespace c14n

namespace {

// What the apex of a canonical subtree has in scope (nearest declaration first) and renders:
// every namespace in scope but xml and an empty default. False where the apex would inherit
// xml: attributes of its ancestors or a prefixed empty namespace is declared (libxml2's cases).
bool EscopoDoApice(xmlNodePtr raiz, std::vector<Ns>& escopo, std::vector<Ns>& render) {
  escopo.clear();
  render.clear();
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
  c14n::RenderDoApice(escopo, render);
  return true;
}

// The attributes of a tree element, their values read from their text. False for a value that
// holds an entity reference (libxml2's case).
bool AtributosDoNo(xmlNodePtr e, std::vector<Atributo>& atributos,
                   std::deque<std::string>& valoresMontados) {
  atributos.clear();
  for (xmlAttrPtr a = e->properties; a; a = a->next) {
    std::string_view valor;
    if (a->children && !a->children->next) {
      if (a->children->type != XML_TEXT_NODE) return false;
      valor = Texto(a->children->content);
    } else if (a->children) {
      std::string& montado = valoresMontados.emplace_back();
      for (xmlNodePtr v = a->children; v; v = v->next) {
        if (v->type != XML_TEXT_NODE) return false;
        montado += Texto(v->content);
      }
      valor = montado;
    }
    atributos.push_back({a->ns ? Texto(a->ns->href) : std::string_view(),
                         a->ns ? Texto(a->ns->prefix) : std::string_view(), Texto(a->name), valor});
  }
  return true;
}

std::string_view PrefixoDoNo(xmlNodePtr e) {
  return e->ns ? Texto(e->ns->prefix) : std::string_view();
}

// The canonical form of a subtree of the tree.
class Canonizador {
 public:
  explicit Canonizador(std::string& saida) : e_(saida) {}

  bool Apice(xmlNodePtr raiz) {
    std::vector<Ns> escopo, render;
    return EscopoDoApice(raiz, escopo, render) && Elemento(raiz, escopo, render, 0);
  }

 private:
  // Element e, whose own scope is `escopo` and whose rendered namespaces are `render`.
  bool Elemento(xmlNodePtr e, const std::vector<Ns>& escopo, std::vector<Ns>& render,
                int profundidade) {
    if (profundidade > kProfundidadeMaxima) return false;
    valoresMontados_.clear();
    if (!AtributosDoNo(e, atributos_, valoresMontados_)) return false;
    e_.Inicio(PrefixoDoNo(e), Texto(e->name), render, atributos_);
    for (xmlNodePtr c = e->children; c; c = c->next) {
      switch (c->type) {
        case XML_ELEMENT_NODE:
          if (!Filho(c, escopo, profundidade + 1)) return false;
          break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          e_.Texto(Texto(c->content));
          break;
        case XML_COMMENT_NODE:
          break;
        case XML_PI_NODE:
          e_.Instrucao(Texto(c->name), Texto(c->content));
          break;
        default:
          return false;  // entity references and the like: libxml2's case
      }
    }
    e_.Fim(PrefixoDoNo(e), Texto(e->name));
    return true;
  }

  bool Filho(xmlNodePtr e, const std::vector<Ns>& escopoDoPai, int profundidade) {
    std::vector<Ns> render;
    if (!e->nsDef) return Elemento(e, escopoDoPai, render, profundidade);
    std::vector<Ns> declaracoes, escopo;
    for (xmlNsPtr d = e->nsDef; d; d = d->next)
      declaracoes.push_back({Texto(d->prefix), Texto(d->href)});
    return EscopoDoFilho(escopoDoPai, declaracoes, escopo, render) &&
           Elemento(e, escopo, render, profundidade);
  }

  Escritor e_;
  std::vector<Atributo> atributos_;
  std::deque<std::string> valoresMontados_;  // stable while the attributes point at them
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

namespace fiscorra::platform {

const std::string* FormasCanonicas::De(xmlNodePtr no) const {
  for (const auto& [elemento, forma] : formas)
    if (elemento == no) return &forma;
  return nullptr;
}

bool FormasCanonicas::Dentro(xmlNodePtr no) const {
  for (const auto& f : formas)
    for (xmlNodePtr p = f.first->parent; p; p = p->parent)
      if (p == no) return true;
  return false;
}

namespace {

// libxml2's tree builder, with the subtrees of the chosen elements written in canonical form as
// they are read. The parser hands over text already decoded (references to the predefined
// entities and characters, CDATA sections, line ends and attribute blanks as XML reads them),
// so what is written is what the tree would have held. Whatever else turns up in such a
// subtree, or a DTD anywhere, stops the reading: the caller then reads the whole tree.
class LeituraCanonica {
 public:
  LeituraCanonica(const std::function<bool(xmlNodePtr)>& escolher, FormasCanonicas& formas)
      : escolher_(escolher), formas_(formas) {
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = Inicio;
    sax.endElementNs = Fim;
    sax.characters = TextoLido<xmlSAX2Characters>;
    sax.ignorableWhitespace = TextoLido<xmlSAX2Characters>;
    sax.cdataBlock = TextoLido<xmlSAX2CDataBlock>;
    sax.comment = Comentario;
    sax.processingInstruction = Instrucao;
    sax.reference = Referencia;
    sax.internalSubset = Dtd;
  }

  xmlSAXHandler sax{};
  bool recusou = false;

 private:
  static LeituraCanonica& De(void* ctx) {
    return *static_cast<LeituraCanonica*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
  }
  static void Recusar(void* ctx) {
    De(ctx).recusou = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
  }

  std::string& Saida() { return formas_.formas.back().second; }

  static void Inicio(void* ctx, const xmlChar* nome, const xmlChar* prefixo, const xmlChar* uri,
                     int nNamespaces, const xmlChar** namespaces, int nAtributos, int nPadrao,
                     const xmlChar** atributos) {
    LeituraCanonica& l = De(ctx);
    if (l.recusou) return;
    if (l.profundidade_ > 0) {
      Protegido(ctx, [&] {
        l.Descendente(ctx, nome, prefixo, nNamespaces, namespaces, nAtributos, nPadrao, atributos);
      });
      return;
    }
    xmlNodePtr pai = static_cast<xmlParserCtxtPtr>(ctx)->node;
    xmlSAX2StartElementNs(ctx, nome, prefixo, uri, nNamespaces, namespaces, nAtributos, nPadrao,
                          atributos);
    xmlNodePtr no = static_cast<xmlParserCtxtPtr>(ctx)->node;
    if (no && no != pai && no->type == XML_ELEMENT_NODE)
      Protegido(ctx, [&] {
        if (l.escolher_(no)) l.Apice(ctx, no);
      });
  }

  // Nothing may leave a callback through libxml2's frames: a failure (memory) stops the
  // reading, and the caller reads the whole tree instead.
  template <typename F>
  static void Protegido(void* ctx, F&& f) {
    try {
      f();
    } catch (...) {
      Recusar(ctx);
    }
  }

  void Apice(void* ctx, xmlNodePtr no) {
    std::vector<Ns> escopo, render;
    valores_.clear();
    if (!EscopoDoApice(no, escopo, render) || !AtributosDoNo(no, atributos_, valores_))
      return Recusar(ctx);
    formas_.formas.emplace_back(no, std::string());
    Escritor(Saida()).Inicio(PrefixoDoNo(no), Texto(no->name), render, atributos_);
    escopos_.clear();
    escopos_.push_back(std::move(escopo));
    abertos_.assign(1, {PrefixoDoNo(no), Texto(no->name), 0});
    profundidade_ = 1;
  }

  void Descendente(void* ctx, const xmlChar* nome, const xmlChar* prefixo, int nNamespaces,
                   const xmlChar** namespaces, int nAtributos, int nPadrao,
                   const xmlChar** atributos) {
    if (nPadrao > 0 || profundidade_ > kProfundidadeMaxima) return Recusar(ctx);
    std::size_t escopo = abertos_.back().escopo;
    render_.clear();
    if (nNamespaces > 0) {
      declaracoes_.clear();
      for (int i = 0; i < nNamespaces; ++i) {
        if (!UriDeNamespaceCanonizavel(namespaces[2 * i + 1])) return Recusar(ctx);
        declaracoes_.push_back({Texto(namespaces[2 * i]), Texto(namespaces[2 * i + 1])});
      }
      std::vector<Ns> novo;
      if (!EscopoDoFilho(escopos_[escopo], declaracoes_, novo, render_)) return Recusar(ctx);
      escopos_.push_back(std::move(novo));
      escopo = escopos_.size() - 1;
    }
    atributos_.clear();
    valores_.clear();
    for (int i = 0; i < nAtributos; ++i) {
      const xmlChar** a = atributos + 5 * i;
      std::string_view valor(reinterpret_cast<const char*>(a[3]),
                             static_cast<std::size_t>(a[4] - a[3]));
      // Without a DTD the only reference the parser leaves in a value is "&#38;", an escaped
      // ampersand that the tree builder would decode.
      if (valor.find('&') != std::string_view::npos) {
        std::string& decodificado = valores_.emplace_back();
        for (std::size_t k = 0; k < valor.size(); ++k) {
          if (valor[k] != '&') {
            decodificado += valor[k];
          } else if (valor.substr(k, 5) == "&#38;") {
            decodificado += '&';
            k += 4;
          } else {
            return Recusar(ctx);
          }
        }
        valor = decodificado;
      }
      const std::string_view n = Texto(a[0]);
      if (n == "Id" || n == "ID" || n == "id") formas_.ids.emplace_back(valor);
      atributos_.push_back({Texto(a[2]), Texto(a[1]), n, valor});
    }
    Escritor(Saida()).Inicio(Texto(prefixo), Texto(nome), render_, atributos_);
    abertos_.push_back({Texto(prefixo), Texto(nome), escopo});
    ++profundidade_;
  }

  static void Fim(void* ctx, const xmlChar* nome, const xmlChar* prefixo, const xmlChar* uri) {
    LeituraCanonica& l = De(ctx);
    if (l.recusou) return;
    if (l.profundidade_ == 0) {
      xmlSAX2EndElementNs(ctx, nome, prefixo, uri);
      return;
    }
    const Aberto a = l.abertos_.back();
    l.abertos_.pop_back();
    Protegido(ctx, [&] { Escritor(l.Saida()).Fim(a.prefixo, a.nome); });
    if (!l.abertos_.empty() && a.escopo != l.abertos_.back().escopo) l.escopos_.pop_back();
    // The chosen element's own end: its node leaves the builder's stack.
    if (--l.profundidade_ == 0) xmlSAX2EndElementNs(ctx, nome, prefixo, uri);
  }

  // Text and CDATA sections alike: built by libxml2's `Construir` outside the chosen
  // subtrees, written as canonical text inside them.
  template <void (*Construir)(void*, const xmlChar*, int)>
  static void TextoLido(void* ctx, const xmlChar* texto, int n) {
    LeituraCanonica& l = De(ctx);
    if (l.profundidade_ == 0) {
      Construir(ctx, texto, n);
    } else if (!l.recusou) {
      const std::string_view t(reinterpret_cast<const char*>(texto), static_cast<std::size_t>(n));
      Protegido(ctx, [&] { Escritor(l.Saida()).Texto(t); });
    }
  }

  static void Comentario(void* ctx, const xmlChar* texto) {
    if (De(ctx).profundidade_ == 0) xmlSAX2Comment(ctx, texto);
  }

  static void Instrucao(void* ctx, const xmlChar* alvo, const xmlChar* dados) {
    LeituraCanonica& l = De(ctx);
    if (l.profundidade_ == 0)
      xmlSAX2ProcessingInstruction(ctx, alvo, dados);
    else if (!l.recusou)
      Protegido(ctx, [&] { Escritor(l.Saida()).Instrucao(Texto(alvo), Texto(dados)); });
  }

  static void Referencia(void* ctx, const xmlChar* nome) {
    if (De(ctx).profundidade_ == 0)
      xmlSAX2Reference(ctx, nome);
    else
      Recusar(ctx);
  }

  static void Dtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { Recusar(ctx); }

  struct Aberto {
    std::string_view prefixo, nome;
    std::size_t escopo;  // its scope in escopos_
  };

  const std::function<bool(xmlNodePtr)>& escolher_;
  FormasCanonicas& formas_;
  int profundidade_ = 0;  // of the element being written; 0 while building the tree
  // The apex's scope and those of the descendants that change it.
  std::vector<std::vector<Ns>> escopos_;
  std::vector<Aberto> abertos_;
  std::vector<Ns> declaracoes_, render_;
  std::vector<Atributo> atributos_;
  std::deque<std::string> valores_;  // decoded values, stable while the attributes point at them
};

}  // namespace

DocXml LerXmlCanonizando(std::string_view texto, ErroDeLeituraXml* erro,
                         const std::function<bool(xmlNodePtr)>& escolher, FormasCanonicas& formas) {
  formas = {};
  {
    LeituraCanonica leitura(escolher, formas);
    DocXml doc = detalhe::LerXmlParaConsultaComSax(texto, erro, &leitura.sax, &leitura);
    // The forms stand only where canonical XML takes the document as a whole (the tree's own
    // namespace URIs, the chosen subtrees' were checked as they were read).
    if (!leitura.recusou && !doc) formas = {};
    if (!leitura.recusou && (!doc || NamespacesCanonizaveis(doc.get()))) {
      formas.namespacesCanonizaveis = doc != nullptr;
      return doc;
    }
  }
  formas = {};
  return LerXmlParaConsulta(texto, erro);
}

}  // namespace fiscorra::platform
