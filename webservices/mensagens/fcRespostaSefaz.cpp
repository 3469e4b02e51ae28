#include "webservices/mensagens/fcRespostaSefaz.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"

namespace fiscorra::webservices {

using core::TIndiceXml;
using enum core::TTipoCampoXml;

namespace {

constexpr std::size_t npos = TIndiceXml::npos;
constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
// The NF-e namespace and the service namespaces of the national portal begin so.
constexpr std::string_view kPortalFiscal = "http://www.portalfiscal.inf.br/";

bool EhBranco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The prefix of a qualified name ("" for none).
std::string_view Prefixo(std::string_view nome) {
  const std::size_t dois = nome.find(':');
  return dois == std::string_view::npos ? std::string_view() : nome.substr(0, dois);
}

// Calls f(name, value) for each attribute of the start tag of element i, as written.
template <class F>
void ParaCadaAtributo(const TIndiceXml& x, std::size_t i, F&& f) {
  const std::string_view tag =
      x.Texto().substr(x[i].inicio, x[i].fimAbertura - x[i].inicio);
  std::size_t p = 1 + x[i].tamanhoNome;
  while (p < tag.size()) {
    while (p < tag.size() && EhBranco(tag[p])) ++p;
    const std::size_t inicioNome = p;
    while (p < tag.size() && !EhBranco(tag[p]) && tag[p] != '=' && tag[p] != '>' && tag[p] != '/')
      ++p;
    const std::string_view nome = tag.substr(inicioNome, p - inicioNome);
    while (p < tag.size() && tag[p] != '"' && tag[p] != '\'' && tag[p] != '>') ++p;
    if (p >= tag.size() || tag[p] == '>') return;
    const std::size_t fecha = tag.find(tag[p], p + 1);
    if (fecha == std::string_view::npos) return;
    if (!nome.empty()) f(nome, tag.substr(p + 1, fecha - p - 1));
    p = fecha + 1;
  }
}

// Whether element i may be a SEFAZ answer by its namespace: the NF-e one, another of the
// national portal, or none. An element whose prefix no declaration binds is no answer.
bool NamespaceDeResposta(const TIndiceXml& x, std::size_t i) {
  if (x[i].ns == TIndiceXml::kNamespaceIndefinido) return false;
  const std::string& ns = x.Namespace(i);
  return ns.empty() || ns.starts_with(kPortalFiscal);
}

bool Procurado(const TIndiceXml& x, std::size_t i, const std::vector<std::string>& nomes) {
  return x.Fechado(i) && NamespaceDeResposta(x, i) &&
         std::find(nomes.begin(), nomes.end(), x.NomeLocal(i)) != nomes.end();
}

// The elements inside `pai` at any depth (the whole text for npos), in document order.
std::size_t Inicio(std::size_t pai) { return pai == npos ? 0 : pai + 1; }
std::size_t Fim(const TIndiceXml& x, std::size_t pai) {
  return pai == npos ? x.Quantidade() : x[pai].depois;
}

bool TemFilhos(const TIndiceXml& x, std::size_t i) { return x[i].depois > i + 1; }

// The text of an element that holds text only, decoded once; empty when it holds no markup (or
// a reference that is no character).
std::string TextoEscapado(const TIndiceXml& x, std::size_t i) {
  if (TemFilhos(x, i) || !x.Fechado(i)) return {};
  const std::string_view conteudo = x.Conteudo(i);
  if (conteudo.find('<') == std::string_view::npos && conteudo.find("&lt;") == std::string_view::npos &&
      conteudo.find("&#") == std::string_view::npos)
    return {};
  try {
    std::string texto = core::TextoDoConteudoXml(conteudo);
    if (texto.find('<') != std::string::npos) return texto;
  } catch (const core::Exception&) {
  }
  return {};
}

// Where the answer element lies: in the text received, or in the decoded text of an element
// that carried it escaped.
struct Achado {
  std::string decodificado;  // empty when the element lies in the text received
  std::size_t elemento = npos;
  std::size_t portador = npos;  // the element of the text received that carried it escaped
};

// The first answer element inside `pai` (npos: the whole text), at any depth: however many
// wrappers a server puts around it. Markup wins over an escaped copy; with `escapado`, the
// text of an element that holds text only is decoded once and searched the same way.
std::optional<Achado> Procurar(const TIndiceXml& x, std::size_t pai,
                               const std::vector<std::string>& nomes, bool escapado) {
  const std::size_t fim = Fim(x, pai);
  for (std::size_t i = Inicio(pai); i < fim; ++i)
    if (Procurado(x, i, nomes)) return Achado{{}, i};
  if (!escapado) return std::nullopt;
  // An answer escaped into the Body itself, or into any element inside it.
  for (std::size_t i = pai == npos ? 0 : pai; i < fim; ++i) {
    if (std::string texto = TextoEscapado(x, i); !texto.empty()) {
      const TIndiceXml interno(texto);
      if (auto a = Procurar(interno, npos, nomes, false))
        return Achado{std::move(texto), a->elemento, i};
    }
  }
  return std::nullopt;
}

std::string Juntar(const std::vector<std::string>& nomes);

// How many answer elements lie inside `pai` (npos: the whole text), closed or not; one inside
// another is part of it and is not counted.
std::size_t ContarRespostas(const TIndiceXml& x, std::size_t pai,
                            const std::vector<std::string>& nomes) {
  std::size_t n = 0;
  const std::size_t fim = Fim(x, pai);
  for (std::size_t i = Inicio(pai); i < fim; ++i)
    if (NamespaceDeResposta(x, i) &&
        std::find(nomes.begin(), nomes.end(), x.NomeLocal(i)) != nomes.end()) {
      ++n;
      i = x[i].depois - 1;
    }
  return n;
}

// Why a text is not one answer: more than one element at its top (two envelopes, say), or
// more than one answer element where the answer lies (markup first; escaped copies when the
// markup holds none). Empty when it is at most one of each.
std::string MaisDeUmaResposta(const TIndiceXml& x, std::size_t corpo,
                              const std::vector<std::string>& nomes) {
  std::size_t topo = 0;
  for (std::size_t i = 0; i < x.Quantidade(); i = x[i].depois)
    if (x[i].pai == -1) ++topo;
  if (topo > 1)
    return std::to_string(topo) + " elementos no topo (" + std::string(x.NomeLocal(0)) +
           " e outros), e uma resposta é um só envelope";
  std::size_t n = ContarRespostas(x, corpo, nomes);
  if (n == 0)
    for (std::size_t i = corpo == npos ? 0 : corpo; i < Fim(x, corpo); ++i)
      if (std::string texto = TextoEscapado(x, i); !texto.empty())
        n += ContarRespostas(TIndiceXml(texto), npos, nomes);
  if (n > 1) return std::to_string(n) + " elementos " + Juntar(nomes) + ", e uma resposta é um só";
  return {};
}

// The SOAP Body of an envelope: npos when the text is no SOAP envelope; `envelope` tells
// whether it is one (then a missing Body is no answer at all).
std::size_t CorpoSoap(const TIndiceXml& x, bool& envelope) {
  envelope = false;
  if (x.Quantidade() == 0) return npos;
  // Only the first top element counts.
  const std::string& ns = x.Namespace(0);
  envelope = x.NomeLocal(0) == "Envelope" && (ns == kSoap11 || ns == kSoap12);
  return envelope ? x.Filho(0, 1, x[0].ns, "Body") : npos;
}

// What came instead of the answer, for the error: a SOAP fault with its reason, else the
// elements that open the Body (or the text), one inside the other, as far as they go.
std::string OQueVeio(const TIndiceXml& x, std::size_t corpo, bool envelope) {
  if (envelope && corpo == npos) return "um envelope SOAP sem Body";
  const std::size_t de = Inicio(corpo);
  if (de >= Fim(x, corpo)) return corpo == npos ? "nenhum elemento XML" : "um Body sem elementos";
  if (x.NomeLocal(de) == "Fault" && corpo != npos && x[de].ns == x[corpo].ns) {
    const std::string motivo = core::TextoFalhaSoap(x.Texto());
    return "uma falha SOAP" + (motivo.empty() ? std::string() : ": " + motivo);
  }
  std::string caminho;
  constexpr int kNiveis = 6;
  std::size_t i = de;
  for (int n = 0; n < kNiveis; ++n) {
    caminho += (n == 0 ? "" : "/") + std::string(x.NomeLocal(i));
    if (!TemFilhos(x, i)) {
      if (x.Fechado(i) && core::Trim(x.Conteudo(i)).empty()) caminho += " vazio";
      break;
    }
    ++i;
  }
  return caminho;
}

// The first element around element i (from the outside in) that never closes; npos when all
// do. An answer inside an envelope cut short (a connection closed before the end, with no
// length to tell) is no answer, however whole the answer element itself looks.
std::size_t EnvoltorioAberto(const TIndiceXml& x, std::size_t i) {
  std::size_t aberto = npos;
  for (std::int64_t e = x[i].pai; e >= 0; e = x[static_cast<std::size_t>(e)].pai)
    if (!x.Fechado(static_cast<std::size_t>(e))) aberto = static_cast<std::size_t>(e);
  return aberto;
}

std::string Juntar(const std::vector<std::string>& nomes) {
  std::string r;
  for (std::size_t i = 0; i < nomes.size(); ++i)
    r += (i == 0 ? "" : i + 1 == nomes.size() ? " ou " : ", ") + nomes[i];
  return r;
}

}  // namespace

// --- TElementoResposta ---------------------------------------------------------------------------

std::string_view TElementoResposta::Nome() const {
  return x_ ? x_->NomeLocal(i_) : std::string_view();
}

TElementoResposta TElementoResposta::Grupo(std::string_view nome) const {
  if (!x_) return {};
  const std::size_t j = x_->Buscar(i_ + 1, (*x_)[i_].depois, (*x_)[i_].ns, nome);
  return j == npos ? TElementoResposta() : TElementoResposta(*x_, j);
}

TElementoResposta TElementoResposta::Grupo(std::string_view nome, std::string_view uri) const {
  if (!x_) return {};
  const std::size_t j = x_->Buscar(i_ + 1, (*x_)[i_].depois, x_->IdNamespace(uri), nome);
  return j == npos ? TElementoResposta() : TElementoResposta(*x_, j);
}

TElementoResposta TElementoResposta::Filho(std::string_view nome) const {
  if (!x_) return {};
  const std::size_t j = x_->Filho(i_, i_ + 1, (*x_)[i_].ns, nome);
  return j == npos ? TElementoResposta() : TElementoResposta(*x_, j);
}

TElementoResposta TElementoResposta::ProprioOuGrupo(std::string_view nome) const {
  return Nome() == nome ? *this : Grupo(nome);
}

std::vector<TElementoResposta> TElementoResposta::Grupos(std::string_view nome) const {
  std::vector<TElementoResposta> r;
  if (!x_) return r;
  const std::size_t fim = (*x_)[i_].depois;
  for (std::size_t j = x_->Buscar(i_ + 1, fim, (*x_)[i_].ns, nome); j != npos;
       j = x_->Buscar((*x_)[j].depois, fim, (*x_)[i_].ns, nome))
    r.emplace_back(*x_, j);
  return r;
}

std::vector<TElementoResposta> TElementoResposta::Filhos(std::string_view nome) const {
  std::vector<TElementoResposta> r;
  if (!x_) return r;
  const std::uint16_t ns = (*x_)[i_].ns;
  for (std::size_t j = x_->Filho(i_, i_ + 1, ns, nome); j != npos;
       j = x_->Filho(i_, (*x_)[j].depois, ns, nome))
    r.emplace_back(*x_, j);
  return r;
}

core::TVariante TElementoResposta::Campo(core::TTipoCampoXml tipo, std::string_view nome) const {
  return Campo(tipo, Grupo(nome), nome);
}

core::TVariante TElementoResposta::Campo(core::TTipoCampoXml tipo, const TElementoResposta& campo,
                                         std::string_view nome) const {
  // A field that never closes has no content that can be told: it reads as absent.
  const std::string_view conteudo =
      campo && x_->Fechado(campo.i_) ? x_->Conteudo(campo.i_) : std::string_view();
  try {
    return core::ConverterCampoXml(tipo, nome, conteudo);
  } catch (const core::Exception&) {
    constexpr std::size_t kMostrado = 100;
    const std::string_view mostrado = conteudo.substr(0, kMostrado);
    throw core::Exception("O campo " + std::string(nome) + " da resposta " + std::string(Nome()) +
                          " tem conteúdo inválido: " + core::Trim(mostrado) +
                          (conteudo.size() > kMostrado ? "..." : ""));
  }
}

std::string TElementoResposta::Texto(std::string_view nome) const {
  return Campo(ctTexto, nome).Texto();
}

int TElementoResposta::Inteiro(std::string_view nome) const {
  return static_cast<int>(Campo(ctInteiro, nome).Inteiro());
}

std::int64_t TElementoResposta::Inteiro15(std::string_view nome) const {
  // Read as the 32-bit fields are (digits only), at the width of the layout.
  const std::string digitos = core::ApenasDigitos(Texto(nome));
  std::int64_t v = 0;
  if (digitos.empty() || digitos.size() > 15 || !core::LerInteiro(digitos, v)) return 0;
  return v;
}

core::TDateTime TElementoResposta::DataHora(std::string_view nome) const {
  return Campo(ctDataHora, nome).DataHora();
}

core::TDateTime TElementoResposta::Data(std::string_view nome) const {
  return Campo(ctData, nome).DataHora();
}

core::Currency TElementoResposta::Moeda(std::string_view nome) const {
  return Campo(ctDecimal2, nome).Moeda();
}

double TElementoResposta::Real(std::string_view nome) const {
  return Campo(ctDecimal2, nome).Real();
}

std::string TElementoResposta::CNPJCPF() const {
  std::string r = Campo(ctTexto, Filho("CNPJ"), "CNPJ").Texto();
  if (core::Trim(r).empty()) r = Campo(ctTexto, Filho("CPF"), "CPF").Texto();
  return r;
}

std::string TElementoResposta::Valor() const {
  return x_ && x_->Fechado(i_) ? core::TextoDoConteudoXml(x_->Conteudo(i_)) : std::string();
}

std::string TElementoResposta::Atributo(std::string_view nome) const {
  return x_ ? x_->ValorDoAtributo(i_, nome) : std::string();
}

std::string_view TElementoResposta::Integral() const {
  return x_ && x_->Fechado(i_) ? x_->Integral(i_) : std::string_view();
}

std::string TElementoResposta::Xml(std::string_view padraoDoDestino) const {
  if (!x_ || !x_->Fechado(i_)) return {};
  const TIndiceXml& x = *x_;
  // The prefixes its names use ("" for the default namespace of unprefixed elements).
  std::vector<std::string_view> usados;
  auto usar = [&](std::string_view prefixo) {
    if (prefixo != "xml" && prefixo != "xmlns" &&
        std::find(usados.begin(), usados.end(), prefixo) == usados.end())
      usados.push_back(prefixo);
  };
  for (std::size_t j = i_; j < x[i_].depois; ++j) {
    usar(Prefixo(x.Nome(j)));
    ParaCadaAtributo(x, j, [&](std::string_view nome, std::string_view) {
      if (const std::string_view p = Prefixo(nome); !p.empty()) usar(p);
    });
  }
  // The nearest declaration of each of them that its own start tag does not make.
  std::vector<std::string_view> declarados;
  ParaCadaAtributo(x, i_, [&](std::string_view nome, std::string_view) {
    if (nome == "xmlns" || nome.starts_with("xmlns:")) declarados.push_back(nome);
  });
  std::string acrescimo;
  for (std::int64_t e = x[i_].pai; e >= 0; e = x[static_cast<std::size_t>(e)].pai)
    ParaCadaAtributo(x, static_cast<std::size_t>(e),
                     [&](std::string_view nome, std::string_view valor) {
                       if (nome != "xmlns" && !nome.starts_with("xmlns:")) return;
                       if (std::find(declarados.begin(), declarados.end(), nome) !=
                           declarados.end())
                         return;
                       declarados.push_back(nome);
                       const std::string_view prefixo = nome == "xmlns" ? "" : nome.substr(6);
                       if (std::find(usados.begin(), usados.end(), prefixo) == usados.end())
                         return;
                       if (nome == "xmlns" && valor == padraoDoDestino) return;
                       const char aspa = valor.find('"') == std::string_view::npos ? '"' : '\'';
                       acrescimo.append(" ").append(nome).append("=");
                       acrescimo.append(1, aspa).append(valor).append(1, aspa);
                     });
  const std::string_view elemento = x.Integral(i_);
  const std::size_t aposNome = 1 + x[i_].tamanhoNome;
  std::string r;
  r.reserve(elemento.size() + acrescimo.size());
  r.append(elemento.substr(0, aposNome)).append(acrescimo).append(elemento.substr(aposNome));
  return r;
}

// --- TRespostaSefaz ------------------------------------------------------------------------------

TRespostaSefaz::TRespostaSefaz(std::string_view texto, const std::vector<std::string>& nomes) {
  const TIndiceXml x(texto);
  bool envelope = false;
  const std::size_t corpo = CorpoSoap(x, envelope);
  std::optional<Achado> achado;
  if (corpo != npos || !envelope) achado = Procurar(x, corpo, nomes, true);

  // Exactly one answer: a text holding two envelopes, or two answers in one, is none (which of
  // them SEFAZ meant cannot be told).
  if (achado) {
    if (const std::string varias = MaisDeUmaResposta(x, corpo, nomes); !varias.empty())
      throw core::EFscDFeException("Erro ao obter resposta do webservice: a resposta traz " +
                                   varias + "; nada dela foi aceito.\r\n" + std::string(texto));
  }

  if (achado) {
    std::string aberto;
    const std::size_t fora = EnvoltorioAberto(x, achado->decodificado.empty() ? achado->elemento
                                                                              : achado->portador);
    if (fora != npos) {
      aberto = x.Nome(fora);
    } else if (!achado->decodificado.empty()) {
      const TIndiceXml interno(achado->decodificado);
      if (const std::size_t dentro = EnvoltorioAberto(interno, achado->elemento); dentro != npos)
        aberto = interno.Nome(dentro);
    }
    if (!aberto.empty())
      throw core::EFscDFeException(
          "Erro ao obter resposta do webservice: a resposta chegou incompleta (" + aberto +
          " não se fecha); nada dela foi aceito.\r\n" + std::string(texto));
  }

  // The answer as a text of its own, indexed anew: what is kept of it (protocols, events) means
  // the same wherever it goes. Taken out, it must still be the one closed element it was (a
  // start tag garbled past repair may not be).
  if (achado) {
    const TIndiceXml* origem = &x;
    std::optional<TIndiceXml> interno;
    if (!achado->decodificado.empty()) origem = &interno.emplace(achado->decodificado);
    const std::string_view nome = origem->NomeLocal(achado->elemento);
    texto_ = std::make_shared<const std::string>(TElementoResposta(*origem, achado->elemento).Xml());
    indice_ = std::make_shared<const TIndiceXml>(*texto_);
    if (indice_->Quantidade() == 0 || !indice_->Fechado(0) || indice_->NomeLocal(0) != nome ||
        (*indice_)[0].depois != indice_->Quantidade())
      achado.reset();
  }

  if (!achado) {
    // Says what was expected and what came instead; an empty answer is no answer at all.
    std::string mensagem = "Erro ao obter resposta do webservice.";
    if (!core::Trim(texto).empty()) {
      mensagem = "Erro ao obter resposta do webservice: a resposta não traz " + Juntar(nomes) +
                 "; traz " + OQueVeio(x, corpo, envelope) + ".";
      mensagem += "\r\n" + std::string(texto);
    }
    throw core::EFscDFeException(mensagem);
  }
}

}  // namespace fiscorra::webservices
