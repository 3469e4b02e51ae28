#pragma once
// What the targets of the SEFAZ answer readers share: the answer as a server may send it (as it
// is, or inside a SOAP envelope's result element, as markup or escaped, as a choice says), read
// the way the services read it, and checks that what a reader read comes from that answer.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/fcAuxiliar.h"
#include "core/fcLeitor.h"
#include "fuzz/Apoio.h"
#include "webservices/mensagens/fcRespostaSefaz.h"

namespace fiscorra::fuzz {

// The character data of an XML text as XML reads an element's value: the text between the
// markup, each piece with its line ends normalised and its references decoded, CDATA sections
// as written; tags (a stray end tag too), comments and processing instructions left out. An
// element's value, child elements' text included (mixed content), is a run of it.
// A reference of XML as the character it stands for (UTF-8); false for one that is none.
inline bool Referencia(std::string_view ref, std::string& r) {
  static constexpr std::pair<std::string_view, char> kNomes[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [nome, c] : kNomes)
    if (ref == nome) return r += c, true;
  if (ref.size() < 2 || ref[0] != '#' || ref.size() > 10) return false;
  const bool hexa = ref[1] == 'x';
  const std::string_view digitos = ref.substr(hexa ? 2 : 1);
  if (digitos.empty()) return false;
  unsigned long v = 0;
  for (const char c : digitos) {
    const int d = c >= '0' && c <= '9' ? c - '0'
                  : hexa && c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : hexa && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
    if (d < 0) return false;
    v = v * (hexa ? 16 : 10) + static_cast<unsigned long>(d);
  }
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  if (v < 0x80) {
    r += static_cast<char>(v);
  } else if (v < 0x800) {
    r += static_cast<char>(0xC0 | (v >> 6));
    r += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    r += static_cast<char>(0xE0 | (v >> 12));
    r += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    r += static_cast<char>(0xF0 | (v >> 18));
    r += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    r += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (v & 0x3F));
  }
  return true;
}

// A tag ends at its first ">", or, with `aspas`, at the first one outside its quoted values
// (a start tag with a quote left open is read either way, as far as XML can tell).
inline std::string SemMarcacao(std::string_view t, bool aspas) {
  std::string r;
  // A piece of text: line ends as XML reads them, then its references.
  auto texto = [&r](std::string_view pedaco) {
    for (std::size_t i = 0; i < pedaco.size(); ++i) {
      const char c = pedaco[i];
      if (c == '\r') {
        if (i + 1 < pedaco.size() && pedaco[i + 1] == '\n') continue;
        r += '\n';
      } else if (c == '&') {
        const std::size_t fim = pedaco.find(';', i);
        if (fim != std::string_view::npos && Referencia(pedaco.substr(i + 1, fim - i - 1), r)) {
          i = fim;
        } else {
          r += c;
        }
      } else {
        r += c;
      }
    }
  };
  std::size_t i = 0;
  while (i < t.size()) {
    const std::size_t lt = t.find('<', i);
    texto(t.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
    if (lt == std::string_view::npos) break;
    std::size_t fim;
    if (t.compare(lt, 9, "<![CDATA[") == 0) {
      fim = t.find("]]>", lt + 9);
      for (char c : t.substr(lt + 9, fim == std::string_view::npos ? std::string_view::npos
                                                                    : fim - lt - 9))
        r += c == '\r' ? '\n' : c;
      fim = fim == std::string_view::npos ? t.size() : fim + 3;
    } else if (t.compare(lt, 4, "<!--") == 0) {
      fim = t.find("-->", lt + 4);
      fim = fim == std::string_view::npos ? t.size() : fim + 3;
    } else {
      char aspa = 0;
      for (fim = lt + 1; fim < t.size(); ++fim) {
        if (aspa) {
          if (t[fim] == aspa) aspa = 0;
        } else if (aspas && (t[fim] == '"' || t[fim] == '\'')) {
          aspa = t[fim];
        } else if (t[fim] == '>') {
          break;
        }
      }
      fim = fim < t.size() ? fim + 1 : t.size();
    }
    i = fim;
  }
  return r;
}

// The answer, the text that carries it to the reader, and the answer with its references
// decoded once and twice (a field of an answer escaped inside it is decoded twice), where a
// field's decoded content is found.
struct Resposta {
  std::string texto;
  std::string enviado;
  std::string decodificado;
  std::string decodificado2;
  bool construcoes = false;  // comments, CDATA or processing instructions: content is rebuilt
  bool decodificavel = false;

  // The same texts as XML reads them: line ends as LF, and, for attribute values, each blank,
  // tab and line break as one blank.
  std::string linhas, brancos;
  // The character data of the answer, and of the answer it carried escaped.
  std::string dados;

  explicit Resposta(std::string t) : texto(std::move(t)) {
    try {
      decodificado = core::DesfazerEntidadesXml(texto);
      decodificavel = true;
      decodificado2 = core::DesfazerEntidadesXml(decodificado);
    } catch (const core::EConvertError&) {
      // A malformed numeric reference somewhere: fields are then checked by their size only.
    }
    enviado = texto;
    construcoes = texto.find("<!") != std::string::npos || texto.find("<?") != std::string::npos;
    for (const std::string* t : {&texto, &decodificado, &decodificado2}) {
      std::string l;
      for (std::size_t i = 0; i < t->size(); ++i) {
        const char c = (*t)[i];
        if (c == '\r' && i + 1 < t->size() && (*t)[i + 1] == '\n') continue;
        l += c == '\r' ? '\n' : c;
      }
      std::string b = l;
      for (char& c : b)
        if (c == '\t' || c == '\n') c = ' ';
      linhas += l + '\0';
      brancos += b + '\0';
    }
    for (const bool aspas : {true, false})
      dados += SemMarcacao(texto, aspas) + '\0' + SemMarcacao(decodificado, aspas) + '\0';
  }
};

// One choice byte says whether the answer arrives inside the result element of a SOAP 1.1 or
// 1.2 envelope, and whether it is escaped as that element's text.
inline Resposta PrepararResposta(unsigned modo, std::string texto) {
  Resposta r(texto);
  const bool envelope = (modo & 1) != 0, soap12 = (modo & 2) != 0, escapado = (modo & 4) != 0;
  if (envelope || escapado) {
    std::string corpo = "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/Servico\">" +
                        (escapado ? core::ConverterEntidadesXml(texto, false, false) : texto) +
                        "</nfeResultMsg>";
    if (envelope)
      corpo = soap12 ? "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
                       "<env:Body>" + corpo + "</env:Body></env:Envelope>"
                     : "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                       "<soap:Body>" + corpo + "</soap:Body></soap:Envelope>";
    r.enviado = std::move(corpo);
  }
  return r;
}

// The answer element found as the services find it and read by `ler`; nothing when the text
// holds no such element or the reader refuses it (core::Exception, the only way either fails).
template <class Leitor>
auto Ler(const Resposta& r, const std::vector<std::string>& nomes, Leitor ler)
    -> std::optional<decltype(ler(std::declval<webservices::TElementoResposta>()))> {
  try {
    const webservices::TRespostaSefaz resposta(r.enviado, nomes);
    return ler(resposta.Elemento());
  } catch (const core::Exception&) {
    return std::nullopt;
  }
}

inline Resposta PrepararResposta(Entrada& entrada) {
  const unsigned modo = entrada.Escolha(8);
  return PrepararResposta(modo, std::string(entrada.Resto()));
}

// How many start tags named `tag`, with any prefix or none, a text holds.
inline std::size_t GruposEm(std::string_view texto, std::string_view tag) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(tag); p != std::string_view::npos; p = texto.find(tag, p + 1)) {
    const std::size_t d = p + tag.size();
    if (d == texto.size() || p == 0) continue;
    const char c = texto[d];
    if (c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n') continue;
    std::size_t q = p - 1;
    if (texto[q] == ':')
      while (q > 0 && texto[q] != '<' && texto[q] != '>' && texto[q] != ' ') --q;
    if (texto[q] == '<') ++n;
  }
  return n;
}

// An upper bound for the elements named `tag` a reader can find in the answer: it reads them
// as markup, or in the text of an element that carries them escaped.
inline std::size_t Grupos(const Resposta& r, std::string_view tag) {
  return std::max({GruposEm(r.texto, tag), GruposEm(r.decodificado, tag),
                   GruposEm(r.decodificado2, tag)});
}

inline bool Contem(const Resposta& r, std::string_view tag) { return Grupos(r, tag) > 0; }


// A read text is found in the answer as written or with its references decoded, its line ends
// (and, in attribute values, its blanks) as XML reads them, or in the answer's character data:
// an element's value is its text without the markup inside it (a child element's tags, a stray
// end tag, a comment), so it need not stand in one piece in the answer. Content with
// comments, CDATA sections or child markup is rebuilt by the reader, so then only its size is
// bounded by the answer's.
inline void ExigirLido(const Resposta& r, std::string_view lido, const char* campo) {
  if (lido.empty() || r.texto.find(lido) != std::string::npos ||
      r.decodificado.find(lido) != std::string::npos ||
      r.decodificado2.find(lido) != std::string::npos || r.linhas.find(lido) != std::string::npos ||
      r.brancos.find(lido) != std::string::npos || r.dados.find(lido) != std::string::npos)
    return;
  if (r.construcoes || !r.decodificavel || lido.find('<') != std::string_view::npos) {
    if (lido.size() <= r.texto.size()) return;
  }
  Falhar("a read text comes from the answer", std::string(campo) + ": " + std::string(lido));
}

// A text kept as received is a piece of the answer (its line ends as XML reads them when the
// answer came escaped).
inline void ExigirTrecho(const Resposta& r, std::string_view trecho, const char* campo) {
  if (trecho.empty() || r.texto.find(trecho) != std::string::npos ||
      r.decodificado.find(trecho) != std::string::npos || r.linhas.find(trecho) != std::string::npos)
    return;
  Falhar("a kept text is a piece of the answer", std::string(campo) + ": " + std::string(trecho));
}

// A group kept as received is a piece of the answer (or of the text it carried escaped): its
// content and end tag as written; its start tag may also declare the namespaces it inherited.
inline void ExigirGrupo(const Resposta& r, std::string_view grupo, const char* campo,
                        std::string_view nome) {
  if (grupo.empty()) return;
  const core::TIndiceXml x(grupo);
  if (x.Quantidade() == 0 || !x.Fechado(0) || x.NomeLocal(0) != nome)
    Falhar("a kept group is one element", std::string(campo) + ": " + std::string(grupo));
  const std::string_view resto = grupo.substr(x[0].fimAbertura);
  if (r.texto.find(resto) != std::string::npos || r.decodificado.find(resto) != std::string::npos ||
      r.linhas.find(resto) != std::string::npos)
    return;
  // Content with comments, CDATA sections or processing instructions escaped in an element's
  // text is rebuilt by the decoding: then only its size is bounded.
  if ((r.construcoes || !r.decodificavel) && resto.size() <= r.texto.size()) return;
  Falhar("a kept group is a piece of the answer", std::string(campo) + ": " + std::string(grupo));
}

}  // namespace fiscorra::fuzz
