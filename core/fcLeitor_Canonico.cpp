// Forms of an element of plain XML made from the element index and the text, without a tree:
// its canonical form (what a signature's digest is made of) and the text libxml2 writes of it.
//
// Plain XML (TIndiceXml::Simples) is read by any parser exactly as the index reads it: its
// elements, namespaces and attributes are the index's, its character data the text between
// the tags with the references decoded and line ends normalised, CDATA sections as they stand,
// comments apart. So both forms follow from the index by the rules alone.

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/fcLeitor.h"
#include "platform/wincompat/c14n.h"

namespace fiscorra::core {

namespace {

using platform::c14n::Atributo;
using platform::c14n::Ns;

constexpr std::size_t npos = std::string_view::npos;

// The top element of i (its outermost ancestor, or itself).
std::size_t TopoDe(const TIndiceXml& x, std::size_t i) {
  while (x[i].pai >= 0) i = static_cast<std::size_t>(x[i].pai);
  return i;
}

bool EmXmlSimples(const TIndiceXml& x, std::size_t i) {
  if (i >= x.Quantidade()) return false;
  const std::size_t topo = TopoDe(x, i);
  return x.Fechado(topo) && x.Simples(x[topo].inicio, x[topo].fim);
}

std::string_view PrefixoDe(const TIndiceXml& x, std::size_t i) {
  const std::uint16_t local = x[i].inicioLocal;
  return local == 0 ? std::string_view() : x.Nome(i).substr(0, local - 1);
}

// An attribute's value as XML reads it: the value as written when that has nothing to decode
// or normalise, else its reading, kept in `valores`.
std::string_view ValorLido(std::string_view escrito, std::deque<std::string>& valores) {
  for (const char c : escrito)
    if (c == '&' || c == '\t' || c == '\n' || c == '\r')
      return valores.emplace_back(ValorXmlDoAtributo(escrito));
  return escrito;
}

bool Declaracao(std::string_view nome) {
  return nome == "xmlns" || nome.starts_with("xmlns:");
}

// The pieces of the character data between two tags of plain XML, in order: `texto(t)` for raw
// character data (references not yet decoded), `cdata(t)` for a CDATA section's text as written;
// comments are stepped over.
template <class Texto, class Cdata, class Comentario>
void PercorrerConteudo(std::string_view bruto, Texto&& texto, Cdata&& cdata,
                       Comentario&& comentario) {
  std::size_t i = 0;
  while (i < bruto.size()) {
    const std::size_t lt = bruto.find('<', i);
    if (lt != i) texto(bruto.substr(i, lt == npos ? npos : lt - i));
    if (lt == npos) return;
    if (bruto.compare(lt, 9, "<![CDATA[") == 0) {
      const std::size_t f = bruto.find("]]>", lt + 9);
      cdata(bruto.substr(lt + 9, f - (lt + 9)));
      i = f + 3;
    } else {
      const std::size_t f = bruto.find("-->", lt + 4);
      comentario(bruto.substr(lt + 4, f - (lt + 4)));
      i = f + 3;
    }
  }
}

// Walks the subtree of element `raiz` in document order: inicio(e) at each start tag, fim(e) at
// each end tag, conteudo(raw) for the text between tags (raw, as written).
template <class Inicio, class Fim, class Conteudo>
void PercorrerSubarvore(const TIndiceXml& x, std::size_t raiz, Inicio&& inicio, Fim&& fim,
                        Conteudo&& conteudo) {
  const std::string_view t = x.Texto();
  std::vector<std::size_t> abertos{raiz};
  inicio(raiz);
  std::size_t pos = x[raiz].fimAbertura;
  const auto fechar = [&] {
    const std::size_t e = abertos.back();
    if (x[e].inicioFecho > pos) conteudo(t.substr(pos, x[e].inicioFecho - pos));
    fim(e);
    pos = x[e].fim;
    abertos.pop_back();
  };
  for (std::size_t i = raiz + 1; i < x[raiz].depois; ++i) {
    while (x[abertos.back()].fim <= x[i].inicio) fechar();
    if (x[i].inicio > pos) conteudo(t.substr(pos, x[i].inicio - pos));
    inicio(i);
    pos = x[i].fimAbertura;
    abertos.push_back(i);
  }
  while (!abertos.empty()) fechar();
}

}  // namespace

bool CanonizarNoIndice(const TIndiceXml& x, std::size_t i, std::string& saida) {
  if (!EmXmlSimples(x, i)) return false;
  platform::c14n::Escritor escritor(saida);
  std::vector<TIndiceXml::AtributoEscrito> escritos;
  std::vector<Atributo> atributos;
  std::vector<Ns> render, declaracoes;
  std::deque<std::string> valores;  // decoded values, stable while the lists point at them
  // The apex renders every namespace in scope: the nearest declaration of each prefix.
  std::vector<Ns> escopoDoApice;
  for (std::int64_t e = static_cast<std::int64_t>(i); e >= 0; e = x[static_cast<std::size_t>(e)].pai) {
    x.Atributos(static_cast<std::size_t>(e), escritos);
    for (const auto& a : escritos) {
      if (!Declaracao(a.nome)) continue;
      const std::string_view prefixo = a.nome.size() > 5 ? a.nome.substr(6) : std::string_view();
      if (std::any_of(escopoDoApice.begin(), escopoDoApice.end(),
                      [&](const Ns& n) { return n.prefixo == prefixo; }))
        continue;
      escopoDoApice.push_back({prefixo, ValorLido(a.valor, valores)});
    }
  }
  // The scopes of the open elements: each element's is its parent's unless it declares
  // namespaces.
  std::vector<std::vector<Ns>> escopos{escopoDoApice};
  struct Aberto {
    std::size_t escopo;
    bool proprio;  // the element made the scope: it goes when the element ends
  };
  std::vector<Aberto> abertos;
  std::string decodificado;
  PercorrerSubarvore(
      x, i,
      [&](std::size_t e) {
        Aberto aberto{abertos.empty() ? 0 : abertos.back().escopo, false};
        render.clear();
        atributos.clear();
        if (x[e].atributos) {
          x.Atributos(e, escritos);
          declaracoes.clear();
          for (const auto& a : escritos) {
            const std::string_view valor = ValorLido(a.valor, valores);
            if (Declaracao(a.nome))
              declaracoes.push_back({a.nome.size() > 5 ? a.nome.substr(6) : std::string_view(), valor});
            else
              atributos.push_back({std::string_view(), std::string_view(), a.nome, valor});
          }
          if (e != i && !declaracoes.empty()) {
            std::vector<Ns> novo;
            platform::c14n::EscopoDoFilho(escopos[aberto.escopo], declaracoes, novo, render);
            escopos.push_back(std::move(novo));
            aberto = {escopos.size() - 1, true};
          }
        }
        if (e == i) platform::c14n::RenderDoApice(escopos[0], render);
        abertos.push_back(aberto);
        if (render.empty() && atributos.empty()) {
          saida += '<';
          saida += x.Nome(e);
          saida += '>';
        } else {
          escritor.Inicio(PrefixoDe(x, e), x.NomeLocal(e), render, atributos);
        }
      },
      [&](std::size_t e) {
        if (abertos.back().proprio) escopos.pop_back();
        abertos.pop_back();
        saida += "</";
        saida += x.Nome(e);
        saida += '>';
      },
      [&](std::string_view bruto) {
        PercorrerConteudo(
            bruto,
            [&](std::string_view t) {
              // Text with nothing to decode, escape or normalise is its own canonical form.
              if (PrimeiroDeTres(t, '&', '>', '\r') == npos) {
                saida += t;
                return;
              }
              decodificado.clear();
              AcrescentarTextoXml(decodificado, t);
              escritor.Texto(decodificado);
            },
            [&](std::string_view cdata) {
              decodificado.clear();
              AcrescentarComFinsDeLinha(decodificado, cdata);
              escritor.Texto(decodificado);
            },
            [](std::string_view) {});
      });
  return true;
}

namespace {

// libxml2's escapes of written character data and of attribute values.
void EscaparComoLibxml2(std::string& r, std::string_view t, bool atributo) {
  std::size_t de = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    const char* troca = nullptr;
    switch (t[k]) {
      case '<': troca = "&lt;"; break;
      case '>': troca = "&gt;"; break;
      case '&': troca = "&amp;"; break;
      case '\r': troca = "&#13;"; break;
      case '"': troca = atributo ? "&quot;" : nullptr; break;
      case '\n': troca = atributo ? "&#10;" : nullptr; break;
      case '\t': troca = atributo ? "&#9;" : nullptr; break;
      default: break;
    }
    if (!troca) continue;
    r.append(t, de, k - de);
    r += troca;
    de = k + 1;
  }
  r.append(t, de, t.size() - de);
}

}  // namespace

bool SerializarNoIndice(const TIndiceXml& x, std::size_t i, std::string_view acrescimo,
                        std::string& saida) {
  if (!EmXmlSimples(x, i)) return false;
  // libxml2 writes a namespace URI between quotes as it stands.
  for (const std::string& uri : x.Namespaces())
    if (uri.find_first_of("\"'<&") != npos) return false;
  std::vector<TIndiceXml::AtributoEscrito> escritos;
  std::string decodificado;
  PercorrerSubarvore(
      x, i,
      [&](std::size_t e) {
        saida += '<';
        saida += x.Nome(e);
        if (x[e].atributos) {
          x.Atributos(e, escritos);
          // The namespace declarations first, then the attributes, each in the order written.
          for (const bool declaracoes : {true, false})
            for (const auto& a : escritos) {
              if (Declaracao(a.nome) != declaracoes) continue;
              saida += ' ';
              saida += a.nome;
              saida += "=\"";
              if (declaracoes)
                saida += ValorXmlDoAtributo(a.valor);
              else
                EscaparComoLibxml2(saida, ValorXmlDoAtributo(a.valor), true);
              saida += '"';
            }
        }
        saida += '>';
      },
      [&](std::size_t e) {
        if (e == i) saida += acrescimo;
        saida += "</";
        saida += x.Nome(e);
        saida += '>';
      },
      [&](std::string_view bruto) {
        PercorrerConteudo(
            bruto,
            [&](std::string_view t) {
              if (PrimeiroDeTres(t, '&', '>', '\r') == npos) {
                saida += t;
                return;
              }
              decodificado.clear();
              AcrescentarTextoXml(decodificado, t);
              EscaparComoLibxml2(saida, decodificado, false);
            },
            [&](std::string_view cdata) {
              saida += "<![CDATA[";
              AcrescentarComFinsDeLinha(saida, cdata);
              saida += "]]>";
            },
            [&](std::string_view comentario) {
              saida += "<!--";
              AcrescentarComFinsDeLinha(saida, comentario);
              saida += "-->";
            });
      });
  return true;
}

}  // namespace fiscorra::core
