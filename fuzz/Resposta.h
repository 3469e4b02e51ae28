#pragma once
// What the targets of the SEFAZ answer readers share: the answer as the services hand it to a
// reader (taken from a SOAP envelope's body when a choice says so, and entity-decoded the way
// the services do before reading), and checks that what a reader read comes from that text.

#include <string>
#include <string_view>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/fcAuxiliar.h"
#include "fuzz/Apoio.h"

namespace fiscorra::fuzz {

// The text a reader is given, and the same text with its references decoded once, where a
// field's decoded content is found.
struct Resposta {
  std::string texto;
  std::string decodificado;
  bool construcoes = false;  // comments, CDATA or processing instructions: content is rebuilt
  bool decodificavel = false;

  // The same texts as XML reads them: line ends as LF, and, for attribute values, each blank,
  // tab and line break as one blank.
  std::string linhas, brancos;

  explicit Resposta(std::string t) : texto(std::move(t)) {
    try {
      decodificado = core::DesfazerEntidadesXml(texto);
      decodificavel = true;
    } catch (const core::EConvertError&) {
      // A malformed numeric reference somewhere: fields are then checked by their size only.
    }
    construcoes = texto.find("<!") != std::string::npos || texto.find("<?") != std::string::npos;
    for (const std::string* t : {&texto, &decodificado}) {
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

// One choice byte says whether the answer arrives inside a SOAP 1.1 or 1.2 envelope (and goes
// through the body extraction the services use) and whether it is entity-decoded first, as
// most services do before handing it to the reader.
inline Resposta PrepararResposta(unsigned modo, std::string texto) {
  if (modo & 1) {
    const bool soap12 = (modo & 2) != 0;
    const std::string inicio =
        soap12 ? "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body>"
               : "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                 "<soap:Body>";
    const std::string fim = soap12 ? "</env:Body></env:Envelope>" : "</soap:Body></soap:Envelope>";
    const std::string envelope = inicio + texto + fim;
    std::string corpo = core::ConteudoCorpoSoap(envelope);
    // The body is given exactly as received: an answer that cannot be mistaken for the
    // envelope's own markup comes back whole.
    if (!corpo.empty() && texto.find("Body") == std::string::npos &&
        texto.find("Envelope") == std::string::npos && texto.find("<!") == std::string::npos &&
        texto.find("<?") == std::string::npos)
      FSC_EXIGIR(corpo == texto, corpo);
    if (corpo.empty()) corpo = core::ExtrairConteudoTag(envelope, "soap:Body", false);
    texto = std::move(corpo);
  }
  if (modo & 4) texto = core::ConverterEntidadesXml(texto, true, true);
  return Resposta(std::move(texto));
}

inline Resposta PrepararResposta(Entrada& entrada) {
  const unsigned modo = entrada.Escolha(8);
  return PrepararResposta(modo, std::string(entrada.Resto()));
}

// How many start tags named `tag` the text holds (an upper bound for the groups a reader can
// cut by that name).
inline std::size_t Grupos(std::string_view texto, std::string_view tag) {
  std::size_t n = 0;
  const std::string procura = "<" + std::string(tag);
  for (std::size_t p = texto.find(procura); p != std::string_view::npos;
       p = texto.find(procura, p + 1)) {
    const std::size_t d = p + procura.size();
    if (d == texto.size()) continue;
    const char c = texto[d];
    // The reader also takes "<tag:" (a name the tag is the prefix of) as the group's start.
    if (c == '>' || c == '/' || c == ':' || c == ' ' || c == '\t' || c == '\r' || c == '\n') ++n;
  }
  return n;
}

inline bool Contem(std::string_view texto, std::string_view tag) { return Grupos(texto, tag) > 0; }

// A read text is found in the answer as written or with its references decoded, its line ends
// (and, in attribute values, its blanks) as XML reads them. Content with
// comments, CDATA sections or child markup is rebuilt by the reader, so then only its size is
// bounded by the answer's.
inline void ExigirLido(const Resposta& r, std::string_view lido, const char* campo) {
  if (lido.empty() || r.texto.find(lido) != std::string::npos ||
      r.decodificado.find(lido) != std::string::npos || r.linhas.find(lido) != std::string::npos ||
      r.brancos.find(lido) != std::string::npos)
    return;
  if (r.construcoes || !r.decodificavel || lido.find('<') != std::string_view::npos) {
    if (lido.size() <= r.texto.size()) return;
  }
  Falhar("a read text comes from the answer", std::string(campo) + ": " + std::string(lido));
}

// A group kept as received is a piece of the answer.
inline void ExigirTrecho(const Resposta& r, std::string_view grupo, const char* campo) {
  if (grupo.empty() || r.texto.find(grupo) != std::string::npos) return;
  Falhar("a kept group is a piece of the answer", std::string(campo) + ": " + std::string(grupo));
}

}  // namespace fiscorra::fuzz
