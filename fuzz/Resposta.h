#pragma once
// What the targets of the SEFAZ answer readers share: the answer as a server may send it (as it
// is, or inside a SOAP envelope's result element, as markup or escaped, as a choice says), read
// the way the services read it, and checks that what a reader read comes from that answer.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/fcAuxiliar.h"
#include "core/fcLeitor.h"
#include "fuzz/Apoio.h"
#include "webservices/mensagens/fcRespostaSefaz.h"

namespace fiscorra::fuzz {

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
// (and, in attribute values, its blanks) as XML reads them. Content with
// comments, CDATA sections or child markup is rebuilt by the reader, so then only its size is
// bounded by the answer's.
inline void ExigirLido(const Resposta& r, std::string_view lido, const char* campo) {
  if (lido.empty() || r.texto.find(lido) != std::string::npos ||
      r.decodificado.find(lido) != std::string::npos ||
      r.decodificado2.find(lido) != std::string::npos || r.linhas.find(lido) != std::string::npos ||
      r.brancos.find(lido) != std::string::npos)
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
