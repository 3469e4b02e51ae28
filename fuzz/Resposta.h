#pragma once
// What the targets of the SEFAZ answer readers share: the answer as a server may send it (as it
// is, or inside a SOAP envelope's result element, as markup or escaped, as a choice says), read
// the way the services read it, and checks that what a reader read comes from that answer.

#include <algorithm>
#include <map>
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

// Where a tag ends that XML cannot read (a quote left open, a "<" inside it): XML says nothing,
// so any of these readings is allowed; a well-formed tag ends at the same place under all three.
enum class FimDaTag : unsigned char {
  kPrimeiroMaior,  // its first ">"
  kForaDeAspas,    // its first ">" outside quoted values
  kMenorReabre,    // that, unless a "<" outside quoted values comes first and begins the next tag
};
inline constexpr FimDaTag kFinsDaTag[] = {FimDaTag::kPrimeiroMaior, FimDaTag::kForaDeAspas,
                                         FimDaTag::kMenorReabre};

// One step of the character data of an XML text as XML reads an element's value, from offset i
// (outside markup): a character (its line end as XML reads it, a reference decoded), a CDATA
// section as written, or markup, which gives nothing (a tag, a stray end tag too, a comment, a
// processing instruction). Returns where the step ends; `marcacao` tells a piece of markup.
inline std::size_t PassoDosDados(std::string_view t, std::size_t i, FimDaTag regra,
                                 std::string& saida, bool& marcacao) {
  saida.clear();
  marcacao = false;
  const char c = t[i];
  if (c == '\r') {
    saida = "\n";
    return i + 1 < t.size() && t[i + 1] == '\n' ? i + 2 : i + 1;
  }
  if (c == '&') {
    const std::size_t fim = t.find(';', i);
    if (fim != std::string_view::npos && fim - i <= 12 &&
        Referencia(t.substr(i + 1, fim - i - 1), saida))
      return fim + 1;
    saida = "&";
    return i + 1;
  }
  if (c != '<') {
    saida = c;
    return i + 1;
  }
  if (t.compare(i, 9, "<![CDATA[") == 0) {
    const std::size_t fim = t.find("]]>", i + 9);
    const std::string_view cdata =
        t.substr(i + 9, fim == std::string_view::npos ? std::string_view::npos : fim - i - 9);
    for (std::size_t k = 0; k < cdata.size(); ++k) {
      if (cdata[k] != '\r') {
        saida += cdata[k];
        continue;
      }
      saida += '\n';
      if (k + 1 < cdata.size() && cdata[k + 1] == '\n') ++k;
    }
    return fim == std::string_view::npos ? t.size() : fim + 3;
  }
  marcacao = true;
  if (t.compare(i, 4, "<!--") == 0) {
    const std::size_t fim = t.find("-->", i + 4);
    return fim == std::string_view::npos ? t.size() : fim + 3;
  }
  char aspa = 0;
  for (std::size_t fim = i + 1; fim < t.size(); ++fim) {
    const char d = t[fim];
    if (aspa) {
      if (d == aspa) aspa = 0;
    } else if (regra != FimDaTag::kPrimeiroMaior && (d == '"' || d == '\'')) {
      aspa = d;
    } else if (d == '>') {
      return fim + 1;
    } else if (d == '<' && regra == FimDaTag::kMenorReabre) {
      return fim;
    }
  }
  return t.size();
}

inline bool BrancoOuControle(char c) { return static_cast<unsigned char>(c) <= 32; }

// What a field's value may be, read from one of the answer's texts with one reading of broken
// tags: a field's content begins just past the ">" of its start tag and ends where markup begins
// (its end tag, or a tag of its content cut off there); its value is the character data between,
// blanks and control characters trimmed at both ends (and, for a zero-filled number, its leading
// zeros). So a read value is the character data from just past some ">", after any leading blanks,
// markup and zeros, followed by nothing but blanks up to markup or the text's end. Mixed content
// lets markup stand anywhere inside the value. Every ">" is tried; what a try depends on is kept,
// so that the work stays in proportion to the text.
class DadosDeCampos {
 public:
  DadosDeCampos(std::string_view t, FimDaTag regra) : t_(t), regra_(regra) {}

  bool Contem(std::string_view lido, bool zeros) {
    resultado_.clear();
    for (std::size_t p = t_.find('>'); p != std::string_view::npos; p = t_.find('>', p + 1)) {
      const std::size_t f = Inicio(p + 1, zeros);
      if (f >= t_.size()) continue;
      auto [it, novo] = resultado_.try_emplace(f, false);
      if (novo) it->second = Confere(f, lido, zeros);
      if (it->second) return true;
    }
    return false;
  }

 private:
  static constexpr std::size_t kDesconhecido = static_cast<std::size_t>(-1);

  bool Pulado(char c, bool zeros) const { return BrancoOuControle(c) || (zeros && c == '0'); }

  // The first step from p that gives a character not skipped: leading markup, blanks, and zeros
  // when asked, are left out. Every position passed on the way leads to the same step, and is
  // kept so (a try at one of them costs nothing more).
  std::size_t Inicio(std::size_t p, bool zeros) {
    std::vector<std::size_t>& memo = zeros ? inicioZeros_ : inicio_;
    if (memo.empty()) memo.assign(t_.size() + 1, kDesconhecido);
    std::vector<std::size_t> caminho;
    std::size_t i = p;
    while (i < t_.size() && memo[i] == kDesconhecido) {
      caminho.push_back(i);
      bool marcacao = false;
      const std::size_t proximo = PassoDosDados(t_, i, regra_, passo_, marcacao);
      bool pula = true;
      for (const char c : passo_)
        if (!Pulado(c, zeros)) pula = false;
      if (!pula) break;
      i = proximo;
    }
    const std::size_t f = i >= t_.size() ? t_.size() : memo[i] != kDesconhecido ? memo[i] : i;
    for (const std::size_t c : caminho) memo[c] = f;
    return f;
  }

  // The character data from f, its leading skipped characters left out, is `lido` followed by
  // blanks only, up to markup or the text's end.
  bool Confere(std::size_t f, std::string_view lido, bool zeros) {
    std::size_t k = 0;
    bool inicio = true;
    for (std::size_t i = f; i < t_.size();) {
      bool marcacao = false;
      i = PassoDosDados(t_, i, regra_, passo_, marcacao);
      if (marcacao && k == lido.size()) return true;
      for (const char c : passo_) {
        if (inicio && Pulado(c, zeros)) continue;
        inicio = false;
        if (k < lido.size()) {
          if (c != lido[k]) return false;
          ++k;
        } else if (!BrancoOuControle(c)) {
          return false;
        }
      }
    }
    return k == lido.size();
  }

  std::string_view t_;
  FimDaTag regra_;
  std::string passo_;
  std::vector<std::size_t> inicio_, inicioZeros_;
  std::map<std::size_t, bool> resultado_;
};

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

  // Whether `lido` may be the value of a field of the answer (or of the answer it carried
  // escaped), as DadosDeCampos says, under any reading of broken tags.
  bool ValorDeCampo(std::string_view lido, bool zeros) const {
    if (campos.empty())
      for (const std::string* t : {&texto, &decodificado, &decodificado2})
        for (const FimDaTag regra : kFinsDaTag) campos.emplace_back(*t, regra);
    for (DadosDeCampos& d : campos)
      if (d.Contem(lido, zeros)) return true;
    return false;
  }
  // Made when first needed, and then kept: most reads are found as written.
  mutable std::vector<DadosDeCampos> campos;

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
// (and, in attribute values, its blanks) as XML reads them; else it must be what a field's value
// may be (Resposta::ValorDeCampo): the character data of a field's content, read from that
// content's own start (markup inside it, a child element's tags, a stray end tag, a comment, is
// no part of the value). `zeros`: the reader fills the value with zeros on the left, and it was
// given here without them. Content with comments, CDATA sections or processing instructions is
// rebuilt by the reader, so then only its size is bounded by the answer's.
inline void ExigirLido(const Resposta& r, std::string_view lido, const char* campo,
                       bool zeros = false) {
  if (lido.empty() || r.texto.find(lido) != std::string::npos ||
      r.decodificado.find(lido) != std::string::npos ||
      r.decodificado2.find(lido) != std::string::npos || r.linhas.find(lido) != std::string::npos ||
      r.brancos.find(lido) != std::string::npos)
    return;
  if (r.construcoes || !r.decodificavel || lido.find('<') != std::string_view::npos) {
    if (lido.size() <= r.texto.size()) return;
  }
  if (r.ValorDeCampo(lido, zeros)) return;
  Falhar("a read text is a field's value in the answer", std::string(campo) + ": " + std::string(lido));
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
