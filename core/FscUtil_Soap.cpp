// SOAP envelopes read as text by namespace: servers choose their own prefixes ("soap:",
// "soapenv:", "env:", "S:", "SOAP-ENV:" ...), so the Envelope, Body and Fault elements are
// known by their SOAP 1.1 or 1.2 namespace, never by the prefix. The body comes back exactly
// as received, so callers that store or forward it see the server's own bytes.

#include <string>
#include <utility>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "core/fcLeitor_Prefixos.h"

namespace fiscorra::core {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
// A fault reason longer than this is cut: it goes into a message for the user.
constexpr std::size_t kTamanhoMaximoFalha = 1000;

bool EhNamespaceSoap(std::string_view ns) { return ns == kSoap11 || ns == kSoap12; }

bool EhBranco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text with its references decoded; false when one of them is no character.
bool DesfazerReferencias(std::string_view texto, std::string& saida) {
  try {
    saida = DesfazerEntidadesXml(texto);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// One start or end of an element, its namespace resolved.
struct Elemento {
  bool fim = false;           // an end tag (an empty element gives a start and an end)
  int nivel = 0;              // 0 for the root
  std::string_view local;     // the name without prefix
  std::string ns;             // its namespace URI
  std::size_t inicio = 0;     // where its tag starts ("<")
  std::size_t depois = 0;     // just after its tag (">")
};

// Walks the elements of `xml` in order, calling `f` for each start and end; `f` returns false
// to stop. Comments, CDATA sections and processing instructions are skipped. Returns false
// for text that is not well-formed enough to follow (an unclosed tag or quote, end tags that
// do not match, a document type declaration, which a SOAP message may not carry).
template <class F>
bool PercorrerElementos(std::string_view xml, F&& f) {
  // The declarations in force ("" is the default namespace), and the open elements with the
  // number of declarations in force before their start tag.
  TEscopoDePrefixos<std::string> declaracoes;
  std::vector<std::pair<std::string_view, std::size_t>> abertos;
  auto resolver = [&](std::string_view prefixo) -> std::string {
    if (prefixo == "xml") return "http://www.w3.org/XML/1998/namespace";
    const std::string* uri = declaracoes.Procurar(prefixo);
    return uri ? *uri : std::string();
  };
  // The start or end of the element named `nome` (qualified), its tag in [inicio, depois),
  // its prefix resolved with the declarations in force.
  auto elemento = [&](std::string_view nome, bool fim, int nivel, std::size_t inicio,
                      std::size_t depois) {
    const std::size_t dois = nome.find(':');
    Elemento e;
    e.fim = fim;
    e.nivel = nivel;
    e.local = dois == npos ? nome : nome.substr(dois + 1);
    e.ns = resolver(dois == npos ? std::string_view() : nome.substr(0, dois));
    e.inicio = inicio;
    e.depois = depois;
    return e;
  };

  std::size_t p = 0;
  while ((p = xml.find('<', p)) != npos) {
    const std::string_view resto = xml.substr(p);
    if (resto.starts_with("<!--")) {
      const std::size_t f2 = xml.find("-->", p + 4);
      if (f2 == npos) return false;
      p = f2 + 3;
      continue;
    }
    if (resto.starts_with("<![CDATA[")) {
      const std::size_t f2 = xml.find("]]>", p + 9);
      if (f2 == npos) return false;
      p = f2 + 3;
      continue;
    }
    if (resto.starts_with("<?")) {
      const std::size_t f2 = xml.find("?>", p + 2);
      if (f2 == npos) return false;
      p = f2 + 2;
      continue;
    }
    if (resto.starts_with("<!")) return false;

    if (resto.starts_with("</")) {
      const std::size_t f2 = xml.find('>', p + 2);
      if (f2 == npos || abertos.empty()) return false;
      std::string_view nome = xml.substr(p + 2, f2 - p - 2);
      while (!nome.empty() && EhBranco(nome.back())) nome.remove_suffix(1);
      if (nome != abertos.back().first) return false;
      const Elemento e = elemento(nome, true, static_cast<int>(abertos.size()) - 1, p, f2 + 1);
      if (!f(e)) return true;
      declaracoes.DesfazerAte(abertos.back().second);
      abertos.pop_back();
      p = f2 + 1;
      continue;
    }

    // A start tag: its name, then its attributes (quoted values may hold ">").
    std::size_t i = p + 1;
    while (i < xml.size() && !EhBranco(xml[i]) && xml[i] != '/' && xml[i] != '>') ++i;
    const std::string_view nome = xml.substr(p + 1, i - p - 1);
    if (nome.empty()) return false;
    const int nivel = static_cast<int>(abertos.size());
    const std::size_t declaracoesAntes = declaracoes.Tamanho();
    bool vazio = false;
    for (;;) {
      while (i < xml.size() && EhBranco(xml[i])) ++i;
      if (i >= xml.size()) return false;
      if (xml[i] == '>') break;
      if (xml[i] == '/') {
        if (i + 1 >= xml.size() || xml[i + 1] != '>') return false;
        vazio = true;
        ++i;
        break;
      }
      const std::size_t inicioNome = i;
      while (i < xml.size() && !EhBranco(xml[i]) && xml[i] != '=' && xml[i] != '>') ++i;
      const std::string_view atributo = xml.substr(inicioNome, i - inicioNome);
      while (i < xml.size() && EhBranco(xml[i])) ++i;
      if (i >= xml.size() || xml[i] != '=') return false;
      ++i;
      while (i < xml.size() && EhBranco(xml[i])) ++i;
      if (i >= xml.size() || (xml[i] != '"' && xml[i] != '\'')) return false;
      const std::size_t fecha = xml.find(xml[i], i + 1);
      if (fecha == npos) return false;
      const std::string_view valor = xml.substr(i + 1, fecha - i - 1);
      i = fecha + 1;
      if (atributo == "xmlns" || atributo.starts_with("xmlns:")) {
        // A namespace with a reference that is no character makes the text no XML at all.
        std::string ns;
        if (!DesfazerReferencias(valor, ns)) return false;
        declaracoes.Ligar(atributo == "xmlns" ? std::string_view() : atributo.substr(6),
                          std::move(ns));
      }
    }
    Elemento e = elemento(nome, false, nivel, p, i + 1);
    if (!f(e)) return true;
    if (vazio) {
      // An empty element: its (implied) end follows its tag, with nothing in between.
      e.fim = true;
      e.inicio = e.depois;
      declaracoes.DesfazerAte(declaracoesAntes);
      if (!f(e)) return true;
    } else {
      abertos.emplace_back(nome, declaracoesAntes);
    }
    p = i + 1;
  }
  return abertos.empty();
}

// Where the content of the SOAP Body lies in `xml` ([inicio, fim)) and the envelope's
// namespace; false when the text is no SOAP envelope with a Body.
struct CorpoSoap {
  std::size_t inicio = npos, fim = npos;
  std::string ns;
};

bool LocalizarCorpo(std::string_view xml, CorpoSoap& corpo) {
  bool envelope = false, achou = false, falhou = false;
  const bool bemFormado = PercorrerElementos(xml, [&](const Elemento& e) {
    if (e.nivel == 0 && !e.fim) {
      envelope = e.local == "Envelope" && EhNamespaceSoap(e.ns);
      corpo.ns = e.ns;
      falhou = !envelope;
      return envelope;
    }
    if (e.nivel == 1 && e.local == "Body" && e.ns == corpo.ns) {
      if (!e.fim) {
        corpo.inicio = e.depois;
        return true;
      }
      corpo.fim = e.inicio;
      achou = corpo.inicio != npos;
      return false;
    }
    return true;
  });
  return bemFormado && !falhou && achou;
}

// The character data of an element's content: CDATA sections as they stand, references
// decoded, any markup left out.
std::string TextoDoConteudo(std::string_view conteudo) {
  std::string r;
  std::size_t p = 0;
  while (p < conteudo.size()) {
    const std::size_t menor = conteudo.find('<', p);
    // A reference that is no character is shown as the server wrote it.
    const std::string_view trecho = conteudo.substr(p, menor == npos ? npos : menor - p);
    std::string decodificado;
    r += DesfazerReferencias(trecho, decodificado) ? decodificado : Trim(trecho);
    if (menor == npos) break;
    if (conteudo.substr(menor).starts_with("<![CDATA[")) {
      const std::size_t f = conteudo.find("]]>", menor + 9);
      r.append(conteudo.substr(menor + 9, f == npos ? npos : f - menor - 9));
      p = f == npos ? conteudo.size() : f + 3;
    } else {
      const std::size_t f = conteudo.find('>', menor);
      p = f == npos ? conteudo.size() : f + 1;
    }
  }
  return r;
}

}  // namespace

std::string ConteudoCorpoSoap(std::string_view xml) {
  CorpoSoap corpo;
  if (!LocalizarCorpo(xml, corpo)) return {};
  return std::string(xml.substr(corpo.inicio, corpo.fim - corpo.inicio));
}

std::string TextoFalhaSoap(std::string_view xml) {
  CorpoSoap corpo;
  if (!LocalizarCorpo(xml, corpo)) return {};
  const bool soap12 = corpo.ns == kSoap12;

  // The body's first element must be the Fault; its reason is Reason/Text (SOAP 1.2) or
  // faultstring (SOAP 1.1). Prefixes declared on the envelope hold inside the body, so the
  // whole text is walked again, down to the body's elements.
  bool noCorpo = false, falha = false, naRazao = false;
  std::size_t inicioTexto = npos;
  std::string texto;
  PercorrerElementos(xml, [&](const Elemento& e) {
    if (e.nivel == 1) {
      const bool corpoSoap = e.local == "Body" && e.ns == corpo.ns;
      if (corpoSoap && e.fim) return false;
      noCorpo = corpoSoap;
      return true;
    }
    if (!noCorpo) return true;
    if (e.nivel == 2) {
      if (e.fim) return false;
      falha = e.local == "Fault" && e.ns == corpo.ns;
      return falha;
    }
    if (soap12 && e.nivel == 3 && e.local == "Reason" && e.ns == corpo.ns) naRazao = !e.fim;
    const bool alvo = soap12 ? naRazao && e.nivel == 4 && e.local == "Text" && e.ns == corpo.ns
                             : e.nivel == 3 && e.local == "faultstring";
    if (!alvo) return true;
    if (!e.fim) {
      inicioTexto = e.depois;
      return true;
    }
    if (inicioTexto == npos) return true;
    texto = TextoDoConteudo(xml.substr(inicioTexto, e.inicio - inicioTexto));
    return false;
  });
  if (!falha) return {};

  // One line for the user's message, of reasonable length.
  for (char& c : texto)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  texto = Trim(texto);
  if (texto.size() > kTamanhoMaximoFalha) {
    std::size_t corte = kTamanhoMaximoFalha;
    while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
    texto.resize(corte);
  }
  return texto;
}

}  // namespace fiscorra::core
