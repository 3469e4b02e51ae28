// NF-e reader: document-level groups (identification, parties, totals, transport, billing,
// payments, additional groups, signature and protocol). Items are in fcNFeR_Itens.cpp.

#include "document/fcNFeR.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/FscDFeException.h"
#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcConversao.h"
#include "core/fcAuxiliar.h"
#include "core/fcConversaoNFe.h"
#include "document/fcNFe.h"
#include "document/fcNFeR_Leitura.h"

namespace fiscorra::document {

using namespace fiscorra::core;

TNFeR::TNFeR(TNFe& nfe) : NFe(&nfe) {}

bool TNFeR::InterpretarXML() {
  leitura::LeituraNFe(Leitor, *NFe).Interpretar();
  return true;
}

bool TNFeR::InterpretarXML(const core::TIndiceXml& indice, std::size_t documento,
                           bool declaracaoDeTipo) {
  leitura::LeituraNFe(Leitor, *NFe, indice, documento, declaracaoDeTipo).Interpretar();
  return true;
}

namespace leitura {

namespace {
__extension__ typedef unsigned __int128 Natural128;  // g++ and clang; exact 67-bit products
}  // namespace

Currency MoedaMaisProxima(double valor) {
  if (std::isnan(valor)) return Currency();
  constexpr double kLimite = 922337203685477.0;  // whole units that surely fit at 4 places
  if (valor >= kLimite) return Currency::DeUnidades(std::numeric_limits<std::int64_t>::max());
  if (valor <= -kLimite) return Currency::DeUnidades(std::numeric_limits<std::int64_t>::min());
  // valor = mantissa * 2^expoente exactly; valor * 10000 = mantissa * 10000 * 2^expoente.
  int expoente = 0;
  const double fracao = std::frexp(std::fabs(valor), &expoente);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fracao, 53));
  expoente -= 53;
  Natural128 produto = static_cast<Natural128>(mantissa) * Currency::kEscala;
  std::int64_t unidades = 0;
  if (expoente >= 0) {
    unidades = static_cast<std::int64_t>(produto << expoente);  // below the limit checked above
  } else if (expoente < -120) {
    unidades = 0;
  } else {
    const int deslocamento = -expoente;
    const Natural128 inteiro = produto >> deslocamento;
    const Natural128 resto = produto - (inteiro << deslocamento);
    const Natural128 metade = static_cast<Natural128>(1) << (deslocamento - 1);
    Natural128 arredondado = inteiro;
    if (resto > metade || (resto == metade && (inteiro & 1) != 0)) ++arredondado;
    unidades = static_cast<std::int64_t>(arredondado);
  }
  return Currency::DeUnidades(valor < 0 ? -unidades : unidades);
}

int TextoParaInteiro(std::string_view texto) {
  std::int64_t v = 0;
  if (!LerInteiro(texto, v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    throw EConvertError("'" + std::string(texto) + "' não é um valor inteiro válido");
  return static_cast<int>(v);
}

// --- field helpers ------------------------------------------------------------------------

bool LeituraNFe::Extrair(int nivel, const Nome& tag, int ocorrencia) {
  if (ausente_[nivel - 1]) {
    grupo_ = kAusente;
    ausente_[nivel] = true;
    return false;
  }
  const std::size_t pai = nivel_[nivel - 1];
  if (ocorrencia < 1) ocorrencia = 1;
  Retomada& r = retomadas_[nivel];
  std::size_t de = pai + 1;
  int k = 1;
  if (r.ocorrencia > 0 && r.ocorrencia < ocorrencia && r.achado != kAusente && r.pai == pai &&
      r.tag == tag) {
    de = X[r.achado].depois;
    k = r.ocorrencia + 1;
  }
  std::size_t achado = kAusente;
  const TabelaDeCampos* tabela = k == 1 ? TabelaPronta(pai, ns_) : nullptr;
  if (tabela) {
    // The parent's fields were read through a table: the first element of that name inside
    // it tells at once whether there is such a child (usually not, for the optional groups),
    // and one right under the parent is its first child.
    const std::size_t primeiro = Procurar(*tabela, pai, tag);
    if (primeiro == kAusente)
      de = X[pai].depois;
    else if (primeiro != pai && X[primeiro].pai == static_cast<std::int32_t>(pai))
      de = primeiro;
  }
  for (std::size_t i; (i = FilhoDe(pai, de, ns_, tag)) != kAusente;
       de = X[i].depois, ++k) {
    if (k == ocorrencia) {
      // A group that never closes is not one: its end tag is what delimits it.
      if (X.Fechado(i)) achado = i;
      break;
    }
  }
  r.pai = pai;
  r.tag = tag;
  r.ocorrencia = ocorrencia;
  r.achado = achado;
  ausente_[nivel] = achado == kAusente;
  grupo_ = achado;
  if (achado != kAusente) nivel_[nivel] = achado;
  return achado != kAusente;
}

std::size_t LeituraNFe::FilhoDe(std::size_t pai, std::size_t de, std::uint16_t ns,
                                const Nome& tag) const {
  if (pai != infNFe_ || ns == TIndiceXml::kNamespaceIndefinido)
    return X.Filho(pai, de, ns, tag.texto, tag.chave);
  auto f = std::lower_bound(filhosDoTopo_.begin(), filhosDoTopo_.end(), de,
                            [](const Filho& a, std::size_t i) { return a.indice < i; });
  for (; f != filhosDoTopo_.end(); ++f)
    if (f->chave == tag.chave && X.Chamado(f->indice, ns, tag.texto)) return f->indice;
  return kAusente;
}

std::size_t LeituraNFe::PrimeiroEntre(std::size_t de, std::size_t ate, std::uint16_t ns,
                                      const Nome& tag) const {
  for (std::size_t i = X.ProximaChave(de, ate, tag.chave); i < ate;
       i = X.ProximaChave(i + 1, ate, tag.chave))
    if (X[i].ns == ns && TIndiceXml::NomesIguais(X.NomeLocal(i), tag.texto)) return i;
  return kAusente;
}

std::size_t LeituraNFe::PrimeiroNomeado(std::size_t g, std::uint16_t ns, const Nome& tag) {
  if (g == kAusente) return kAusente;
  const std::size_t fim = X[g].depois;
  // A small group costs less to scan than to put in a table.
  if (fim - g <= kGrupoPequeno) return PrimeiroEntre(g, fim, ns, tag);
  TabelaDeCampos* t = &tabelas_[0];
  if (t->grupo != g || t->ns != ns) {
    t = &tabelas_[1];
    if (t->grupo != g || t->ns != ns) {
      if (tabelas_[0].uso < t->uso) t = &tabelas_[0];
      t->grupo = g;
      t->ns = ns;
      t->consultas = 0;
      t->pronta = false;
    }
  }
  t->uso = ++usos_;
  if (!t->pronta) {
    if (t->consultas++ == 0) return PrimeiroEntre(g, fim, ns, tag);
    std::size_t tamanho = 16;
    while (tamanho < 2 * (fim - g)) tamanho *= 2;
    t->posicoes.assign(tamanho, 0);
    t->mascara = static_cast<std::uint32_t>(tamanho - 1);
    t->presentes = 0;
    for (std::size_t i = g; i < fim; ++i) {
      if (X[i].ns != ns) continue;
      const std::uint32_t chave = X.ChaveDoNome(i);
      t->presentes |= std::uint64_t{1} << (chave >> 26);
      for (std::uint32_t s = chave & t->mascara;; s = (s + 1) & t->mascara) {
        const std::uint32_t p = t->posicoes[s];
        if (p == 0) {
          t->posicoes[s] = static_cast<std::uint32_t>(i + 1);
          break;
        }
        if (X.ChaveDoNome(p - 1) == chave) break;  // the first of each hash
      }
    }
    t->pronta = true;
  }
  atual_ = t;
  if (((t->presentes >> (tag.chave >> 26)) & 1) == 0) return kAusente;
  return Procurar(*t, g, tag);
}

const LeituraNFe::TabelaDeCampos* LeituraNFe::TabelaPronta(std::size_t g, std::uint16_t ns) const {
  for (const TabelaDeCampos& t : tabelas_)
    if (t.pronta && t.grupo == g && t.ns == ns) return &t;
  return nullptr;
}

std::size_t LeituraNFe::Procurar(const TabelaDeCampos& t, std::size_t g, const Nome& tag) const {
  for (std::uint32_t s = tag.chave & t.mascara;; s = (s + 1) & t.mascara) {
    const std::uint32_t p = t.posicoes[s];
    if (p == 0) return kAusente;
    if (X.ChaveDoNome(p - 1) != tag.chave) continue;
    // The first element of this hash is the first of this name, unless another name shares
    // the hash (rare): then the group is scanned.
    if (TIndiceXml::NomesIguais(X.NomeLocal(p - 1), tag.texto)) return p - 1;
    return PrimeiroEntre(g, X[g].depois, t.ns, tag);
  }
}

// The names are taken by reference and the two-name form is a function of its own: a name
// copied whole into an argument, or an empty one made for a missing second name, costs a
// stall on every field while the copy is read back.
std::string_view LeituraNFe::Bruto(const Nome& tag, const Nome& outra) {
  return BrutoDe(std::min(Campo(tag), Campo(outra)));
}

std::string_view LeituraNFe::Bruto(const Nome& tag) { return BrutoDe(Campo(tag)); }

std::string_view LeituraNFe::BrutoDe(std::size_t i) const {
  if (i == kAusente) return {};
  std::string_view c = X.Conteudo(i);
  while (!c.empty() && static_cast<unsigned char>(c.front()) <= 32) c.remove_prefix(1);
  while (!c.empty() && static_cast<unsigned char>(c.back()) <= 32) c.remove_suffix(1);
  return c;
}

bool LeituraNFe::Tem(const Nome& tag) { return Campo(tag) != kAusente; }

std::string LeituraNFe::AtributoDoGrupo(std::string_view nome) const {
  return grupo_ == kAusente ? std::string() : X.ValorDoAtributo(grupo_, nome);
}

bool SemMarcacao(std::string_view c) { return PrimeiroDeTres(c, '<', '&', '\r') == std::string_view::npos; }

std::string LeituraNFe::Texto(const Nome& tag, const Nome& outra) {
  return TextoDe(Bruto(tag, outra));
}

std::string LeituraNFe::Texto(const Nome& tag) { return TextoDe(Bruto(tag)); }

std::string LeituraNFe::TextoDoInteiro(int v) { return InteiroParaTexto(v); }

std::string LeituraNFe::TextoDe(std::string_view c) {
  // Nothing for XML to decode: the trimmed content is the text.
  if (SemMarcacao(c)) return std::string(c);
  return TextoDoConteudoXml(c);
}
namespace {

// A number written plainly, read straight from the text: an optional minus, 1 to 15 digits in
// all, of which `casas` after a "." or "," (at least one digit on either side of it). Anything
// else (markup, references, exponents, blanks, a plus sign, more digits) is left to the general
// reading, which gives the same value for these texts: n / 10^casas with n below 2^53 and
// 10^casas exact is the double nearest the text, as the general reading's is.
struct DecimalSimples {
  bool negativo = false;
  std::int64_t n = 0;
  int casas = 0;
};

bool LerDecimalSimples(std::string_view c, DecimalSimples& d) {
  std::size_t i = 0;
  d = DecimalSimples();
  if (!c.empty() && c[0] == '-') {
    d.negativo = true;
    i = 1;
  }
  int digitos = 0;
  bool separador = false;
  for (; i < c.size(); ++i) {
    const char ch = c[i];
    if (ch >= '0' && ch <= '9') {
      if (++digitos > 15) return false;
      d.n = d.n * 10 + (ch - '0');
      if (separador) ++d.casas;
    } else if ((ch == '.' || ch == ',') && !separador && digitos > 0) {
      separador = true;
    } else {
      return false;
    }
  }
  return digitos > 0 && (!separador || d.casas > 0);
}

constexpr double kPotencias10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr std::int64_t kPotencias10Inteiras[] = {1, 10, 100, 1000, 10000};

double ValorDe(const DecimalSimples& d) {
  const double v = static_cast<double>(d.n) / kPotencias10[d.casas];
  return d.negativo ? -v : v;
}

}  // namespace

std::string LeituraNFe::Digitos(const Nome& tag) { return DigitosDe(Bruto(tag), tag); }
std::string LeituraNFe::DigitosDe(std::string_view c, const Nome& tag) {
  if (SemMarcacao(c)) return std::string(c);
  return ConverterCampoXml(ctDigitos, tag.texto, c).Texto();
}
int LeituraNFe::Inteiro(const Nome& tag) { return InteiroDe(Bruto(tag), tag); }
int LeituraNFe::InteiroDe(std::string_view c, const Nome& tag) {
  if (c.empty()) return 0;  // absent or empty
  // Up to nine digits and nothing else: the number they write, as the general reading gives.
  if (!c.empty() && c.size() <= 9) {
    int v = 0;
    bool digitos = true;
    for (const char ch : c) {
      if (ch < '0' || ch > '9') {
        digitos = false;
        break;
      }
      v = v * 10 + (ch - '0');
    }
    if (digitos) return v;
  }
  return static_cast<int>(ConverterCampoXml(ctInteiro, tag.texto, c).Inteiro());
}
double LeituraNFe::Decimal(const Nome& tag) { return DecimalDe(Bruto(tag), tag); }
double LeituraNFe::DecimalDe(std::string_view c, const Nome& tag) {
  if (c.empty()) return 0;  // absent or empty
  DecimalSimples d;
  if (LerDecimalSimples(c, d)) return ValorDe(d);
  return ConverterCampoXml(ctDecimal2, tag.texto, c).Real();
}
Currency LeituraNFe::Moeda(const Nome& tag) { return MoedaDe(Bruto(tag), tag); }
Currency LeituraNFe::MoedaDe(std::string_view c, const Nome& tag) {
  if (c.empty()) return Currency();  // absent or empty
  DecimalSimples d;
  if (!LerDecimalSimples(c, d))
    return MoedaMaisProxima(ConverterCampoXml(ctDecimal2, tag.texto, c).Real());
  // At most four places and below 2^52 ten-thousandths: the double nearest the text is within
  // half a ten-thousandth of it, so the nearest Currency of that double is the text's own value.
  if (d.casas <= 4) {
    const std::int64_t escala = kPotencias10Inteiras[4 - d.casas];
    if (d.n < (std::int64_t{1} << 52) / escala)
      return Currency::DeUnidades(d.negativo ? -d.n * escala : d.n * escala);
  }
  return MoedaMaisProxima(ValorDe(d));
}
TDateTime LeituraNFe::Data(const Nome& tag) { return DataDe(Bruto(tag), tag); }
TDateTime LeituraNFe::DataDe(std::string_view bruto, const Nome& tag) {
  return ConverterCampoXml(ctData, tag.texto, bruto).DataHora();
}
TDateTime LeituraNFe::DataHora(const Nome& tag, TFusoLido* fuso) {
  return DataHoraDe(Bruto(tag), tag, fuso);
}
TDateTime LeituraNFe::DataHoraDe(std::string_view bruto, const Nome& tag, TFusoLido* fuso) {
  const TDateTime dh = ConverterCampoXml(ctDataHora, tag.texto, bruto).DataHora();
  // The offset is taken from the text as XML gives it, as the date and time are: a CDATA
  // section, a comment or a reference inside it does not lose it.
  if (fuso)
    *fuso = TFusoLido{dh, SemMarcacao(bruto)
                              ? FusoDoTexto(bruto)
                              : FusoDoTexto(TextoDoConteudoXml(bruto))};
  return dh;
}
TDateTime LeituraNFe::Hora(const Nome& tag) { return HoraDe(Bruto(tag), tag); }
TDateTime LeituraNFe::HoraDe(std::string_view bruto, const Nome& tag) {
  return ConverterCampoXml(ctHora, tag.texto, bruto).DataHora();
}
std::string LeituraNFe::CNPJCPF() {
  std::string r = Texto("CNPJ");
  if (Trim(r).empty()) r = Texto("CPF");
  return r;
}

// --- the reading, in document order -------------------------------------------------------

void LeituraNFe::Interpretar() {
  // One pass over the text finds every element; groups and fields are then looked up in that
  // index, each group once, so reading costs about what parsing the text once does.
  if (&X == &proprio_) {
    proprio_ = TIndiceXml(L.Arquivo());
    de_ = 0;
    ate_ = X.Quantidade();
    declaracaoDeTipo_ = X.InicioDoDoctype() != kAusente;
  } else {
    ate_ = de_ < X.Quantidade() ? std::size_t{X[de_].depois} : de_;
    if (de_ < X.Quantidade()) {
      const std::size_t inicio = X[de_].inicio;
      declaracaoDeTipo_ = declaracaoDeTipo_ || X.DeclaracaoEntre(inicio, inicio + X.Integral(de_).size());
    }
  }
  LocalizarDocumento();
  filhosDoTopo_.clear();
  for (std::size_t c = infNFe_ + 1; c < X[infNFe_].depois; c = X[c].depois)
    filhosDoTopo_.push_back({X.ChaveDoNome(c), static_cast<std::uint32_t>(c)});
  nivel_ = {};
  nivel_[0] = infNFe_;
  ausente_ = {};
  retomadas_ = {};
  tabelas_[0].grupo = tabelas_[1].grupo = kAusente;
  atual_ = nullptr;
  grupo_ = infNFe_;
  nsCampos_ = ns_;
  versao_ = 2.0;
  LerAtributos();
  LerIde();
  LerEmitente();
  LerAvulsa();
  LerDestinatario();
  LerLocais();
  LerAutXML();
  LerItens();
  LerTotal();
  LerTransporte();
  LerCobranca();
  LerPagamentos();
  LerInfAdic();
  LerExportaCompraCana();
  LerRespTec();
  LerAssinatura();
  LerSuplementar();
  LerProtocolo();
}

namespace {

constexpr std::string_view kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view kNamespaceDSig = "http://www.w3.org/2000/09/xmldsig#";

std::string Marca(std::string_view nome) { return "<" + std::string(nome) + ">"; }

}  // namespace

void LeituraNFe::Inesperado(std::size_t elemento, std::size_t pai) const {
  const bool repetido = X.NomeLocal(elemento) == "infNFe" || X.NomeLocal(elemento) == "NFe" ||
                        X.NomeLocal(elemento) == "infNFeSupl" ||
                        X.NomeLocal(elemento) == "Signature" || X.NomeLocal(elemento) == "protNFe";
  const std::string conteudo = pai == nfe_ ? "<infNFe>, <infNFeSupl> e <Signature>"
                                           : "<NFe> e <protNFe>";
  throw Exception("Elemento " + Marca(X.Nome(elemento)) + (repetido ? " repetido" : " inesperado") +
                  " em " + Marca(X.Nome(pai)) + ": o documento só pode conter " + conteudo +
                  ", uma vez cada; ele não foi lido");
}

void LeituraNFe::LocalizarDocumento() {
  // A document type declaration could define what the text means (entities, default
  // attributes) apart from what is written: NF-e documents have none.
  if (declaracaoDeTipo_)
    throw Exception(
        "O documento tem uma declaração de tipo (<!DOCTYPE>), que uma NF-e não tem; ele não foi "
        "lido");
  // The signed element is the first infNFe of the text, whatever its namespace: it is the one
  // the signature check takes, so it is the one read, and it must be the NF-e's own.
  infNFe_ = X.BuscarLocal(de_, ate_, "infNFe");
  if (const std::string_view utf16 = CodificacaoUtf16(X.Texto());
      infNFe_ == kAusente && !utf16.empty())
    throw Exception("O documento está codificado em " + std::string(utf16) +
                    "; a leitura espera o texto em UTF-8");
  if (infNFe_ == kAusente) {
    const std::string raiz = de_ < ate_ ? std::string(X.Nome(de_)) : std::string();
    throw Exception("O documento não é uma NF-e: não encontrei o grupo <infNFe> dentro de <NFe>" +
                    (raiz.empty() ? std::string(" (não há elementos)")
                                  : " (o documento começa em " + Marca(raiz) + ")"));
  }
  if (X[infNFe_].pai < 0 || !X.Chamado(static_cast<std::size_t>(X[infNFe_].pai), X[infNFe_].ns,
                                        "NFe"))
    throw Exception("O documento não é uma NF-e: o grupo " + Marca(X.Nome(infNFe_)) +
                    " não está dentro de <NFe>" +
                    (X[infNFe_].pai < 0
                         ? std::string()
                         : " (está em " + Marca(X.Nome(static_cast<std::size_t>(X[infNFe_].pai))) +
                               ")"));
  nfe_ = static_cast<std::size_t>(X[infNFe_].pai);
  ns_ = X[infNFe_].ns;
  if (const std::string& ns = X.Namespace(nfe_);
      ns_ != TIndiceXml::kSemNamespace && ns != kNamespaceNFe)
    throw Exception("O documento não é uma NF-e: " + Marca(X.Nome(nfe_)) +
                    (ns_ == TIndiceXml::kNamespaceIndefinido
                         ? std::string(" não tem namespace declarado e legível")
                         : " está no namespace \"" + ns + "\""));
  if (!X.Fechado(infNFe_)) throw Exception("Grupo sem marca de fim: <infNFe>");

  // What the NFe holds: infNFe first, then its supplementary group and its signature.
  const std::uint16_t dsig = X.IdNamespace(kNamespaceDSig);
  supl_ = assinatura_ = protocolo_ = kAusente;
  if (nfe_ + 1 != infNFe_) Inesperado(nfe_ + 1, nfe_);
  for (std::size_t c = X[infNFe_].depois; c < X[nfe_].depois; c = X[c].depois) {
    if (supl_ == kAusente && X.Chamado(c, ns_, "infNFeSupl"))
      supl_ = c;
    else if (assinatura_ == kAusente && X.Chamado(c, dsig, "Signature"))
      assinatura_ = c;
    else
      Inesperado(c, nfe_);
  }
  // A processed document: the wrapper holds the NFe and its protocol; some systems append the
  // answers to its events (retEvento) after the protocol. Those are kept in the text as they
  // stand and read as nothing: an answer without its signed request proves no event.
  const std::int32_t envelope = X[nfe_].pai;
  if (envelope < 0) return;
  const auto e = static_cast<std::size_t>(envelope);
  if (!X.Chamado(e, ns_, "nfeProc") && !X.Chamado(e, ns_, "procNFe")) return;
  for (std::size_t c = e + 1; c < X[e].depois; c = X[c].depois) {
    if (c == nfe_) continue;
    if (protocolo_ == kAusente && X.Chamado(c, ns_, "protNFe"))
      protocolo_ = c;
    else if (protocolo_ != kAusente && c > protocolo_ && X.Chamado(c, ns_, "retEvento"))
      continue;
    else
      Inesperado(c, e);
  }
}

void LeituraNFe::LerAtributos() {
  // The attributes of the document's own infNFe, never those of another element.
  NFe.infNFe.ID = X.ValorDoAtributo(infNFe_, "Id");
  if (ApenasDigitos(NFe.infNFe.ID).empty()) throw Exception("Não encontrei o atributo: Id");
  const std::string versao = X.ValorDoAtributo(infNFe_, "versao");
  if (TextoParaValorOuPadrao(versao, -1) == -1) throw Exception("Não encontrei o atributo: versao");
  NFe.infNFe.SetVersao(TextoParaValor(versao));
  versao_ = NFe.infNFe.LerVersao();
}

void LeituraNFe::LerIde() {
  if (!Extrair(1, "ide")) return;
  auto& ide = NFe.Ide;
  // The dates keep the offset they were written with.
  LerCampos(CamposIde(), ide, [&](const TCampoNFe<TIde>& f) {
    if (f.tipo != TTipoCampoNFe::DataHora) return false;
    TFusoLido* fuso = f.real == &TIde::dEmi      ? &ide.FusoEmi
                      : f.real == &TIde::dSaiEnt ? &ide.FusoSaiEnt
                                                 : &ide.FusoCont;
    ide.*f.real = DataHora(f.tag, fuso);
    return true;
  });
  if (ide.cNF == 0) ide.cNF = -2;  // the code 0 itself; 0 would ask for a random code
  // From 4.00 the payment indicator is each payment's; the identification has none.
  if (DesdeV4()) ide.indPag = TfcIndicadorPagamento::ipNenhum;
  LerNFref();
}

void LeituraNFe::LerNFref() {
  // Level 1 still holds `ide`: every NFref is cut from it.
  auto& lista = NFe.Ide.NFref;
  lista.Clear();
  for (int n = 1; Extrair(2, "NFref", n); ++n) {
    auto& ref = lista.Incluir();
    LerCampos(CamposNFref(), ref);
    if (Extrair(3, "refNF")) LerCampos(CamposRefNF(), ref.RefNF);
    if (Extrair(3, "refNFP"))
      LerCampos(CamposRefNFP(), ref.RefNFP, [&](const TCampoNFe<TRefNFP>& f) {
        if (f.texto != &TRefNFP::modelo) return false;
        ref.RefNFP.modelo = InteiroParaTexto(Inteiro(f.tag));  // "04" is kept as "4"
        return true;
      });
    if (Extrair(3, "refECF")) LerCampos(CamposRefECF(), ref.RefECF);
  }
}

// enderEmit and enderDest: an address without country is a Brazilian one, unless it is a
// foreign one (state "EX"), whose country stays unknown rather than becoming Brazil. The
// country supplied is marked absent, so that the address is written again without it.
void LeituraNFe::LerEndereco(const TTabelaCamposNFe<DadosEndereco>& t, DadosEndereco& e) {
  LerCampos(t, e);
  if (e.UF == "EX") return;
  if (e.cPais == 0 && e.Presencas.Estado("cPais") != TPresencaNoDocumento::pdPresente) {
    e.cPais = 1058;
    e.Presencas.Marcar("cPais", TPresencaNoDocumento::pdAusente);
  }
  if (e.xPais.empty() && e.Presencas.Estado("xPais") != TPresencaNoDocumento::pdPresente) {
    e.xPais = "BRASIL";
    e.Presencas.Marcar("xPais", TPresencaNoDocumento::pdAusente);
  }
}

void LeituraNFe::LerEmitente() {
  if (!Extrair(1, "emit")) return;
  LerCampos(CamposEmit(), NFe.Emit);
  if (Extrair(2, "enderEmit")) LerEndereco(CamposEnderEmit(), NFe.Emit.EnderEmit);
}

void LeituraNFe::LerAvulsa() {
  if (Extrair(1, "avulsa")) LerCampos(CamposAvulsa(), NFe.Avulsa);
}

void LeituraNFe::LerDestinatario() {
  auto& dest = NFe.Dest;
  if (!Extrair(1, "dest")) {
    dest.indIEDest = TfcindIEDest::inNaoContribuinte;
    dest.Presencas.Grupo = TPresencaNoDocumento::pdAusente;  // an NF-e may have none either
    return;
  }
  LerCampos(CamposDest(), dest);
  if (Extrair(2, "enderDest")) LerEndereco(CamposEnderDest(), dest.EnderDest);
}

void LeituraNFe::LerLocais() {
  if (Extrair(1, "retirada")) LerCampos(CamposRetirada(), static_cast<DadosLocal&>(NFe.Retirada));
  if (Extrair(1, "entrega")) LerCampos(CamposEntrega(), static_cast<DadosLocal&>(NFe.Entrega));
}

void LeituraNFe::LerAutXML() {
  NFe.autXML.Clear();
  for (int n = 1; Extrair(1, "autXML", n); ++n) LerCampos(CamposAutXML(), NFe.autXML.Incluir());
}

void LeituraNFe::LerTotal() {
  if (!Extrair(1, "total")) return;
  if (Extrair(2, "ICMSTot")) {
    LerCampos(CamposICMSTot(), NFe.Total.ICMSTot);
  }
  if (Extrair(2, "ISSQNtot")) LerCampos(CamposISSQNtot(), NFe.Total.ISSQNtot);
  if (Extrair(2, "retTrib")) {
    LerCampos(CamposRetTrib(), NFe.Total.retTrib);
  }
}

void LeituraNFe::LerTransporte() {
  if (!Extrair(1, "transp")) return;
  auto& t = NFe.Transp;
  LerCampos(CamposTransp(), t);
  if (Extrair(2, "transporta")) LerCampos(CamposTransporta(), t.Transporta);
  if (Extrair(2, "retTransp")) LerCampos(CamposRetTransp(), t.retTransp);
  if (Extrair(2, "veicTransp")) LerCampos(CamposVeicTransp(), t.veicTransp);
  t.Reboque.Clear();
  for (int n = 1; Extrair(2, "reboque", n); ++n) LerCampos(CamposReboque(), t.Reboque.Incluir());
  t.Vol.Clear();
  for (int n = 1; Extrair(2, "vol", n); ++n) {
    auto& v = t.Vol.Incluir();
    LerCampos(CamposVol(), v);
    v.Lacres.Clear();
    for (int k = 1; Extrair(3, "lacres", k); ++k) LerCampos(CamposLacres(), v.Lacres.Incluir());
  }
}

void LeituraNFe::LerCobranca() {
  if (!Extrair(1, "cobr")) return;
  NFe.Cobr.Presencas.Grupo = TPresencaNoDocumento::pdPresente;
  if (Extrair(2, "fat")) LerCampos(CamposFat(), NFe.Cobr.Fat);
  NFe.Cobr.Dup.Clear();
  for (int n = 1; Extrair(2, "dup", n); ++n) LerCampos(CamposDup(), NFe.Cobr.Dup.Incluir());
}

void LeituraNFe::LerPagamentos() {
  if (!DesdeV3()) return;  // layouts before 3.00 have no payment group
  NFe.pag.Clear();
  // From 4.00 the payments are the detPag of the one pag group (which also holds the change);
  // before, each pag group is one payment.
  int nivel = 1;
  Nome elemento = "pag";
  if (DesdeV4()) {
    if (!Extrair(1, "pag")) return;
    LerCampos(CamposPag(), NFe.pag);
    nivel = 2;
    elemento = "detPag";
  }
  for (int n = 1; Extrair(nivel, elemento, n); ++n) {
    auto& p = NFe.pag.Incluir();
    LerCampos(CamposDetPag(), p);
    if (Extrair(nivel + 1, "card")) {
      LerCampos(CamposCard(), p);
      p.Presencas.Marcar("card");
    }
  }
}

void LeituraNFe::LerInfAdic() {
  if (!Extrair(1, "infAdic")) return;
  auto& ia = NFe.InfAdic;
  LerCampos(CamposInfAdic(), ia);
  ia.obsCont.Clear();
  for (int n = 1; Extrair(2, "obsCont", n); ++n) LerCampos(CamposObsCont(), ia.obsCont.Incluir());
  ia.obsFisco.Clear();
  for (int n = 1; Extrair(2, "obsFisco", n); ++n)
    LerCampos(CamposObsFisco(), ia.obsFisco.Incluir());
  ia.procRef.Clear();
  for (int n = 1; Extrair(2, "procRef", n); ++n) LerCampos(CamposProcRef(), ia.procRef.Incluir());
}

void LeituraNFe::LerExportaCompraCana() {
  if (Extrair(1, "exporta")) LerCampos(CamposExporta(), NFe.exporta);
  if (Extrair(1, "compra")) LerCampos(CamposCompra(), NFe.compra);
  if (!Extrair(1, "cana")) return;
  auto& c = NFe.cana;
  LerCampos(CamposCana(), c);
  c.fordia.Clear();
  for (int n = 1; Extrair(2, "forDia", n); ++n) LerCampos(CamposForDia(), c.fordia.Incluir());
  c.deduc.Clear();
  for (int n = 1; Extrair(2, "deduc", n); ++n) LerCampos(CamposDeduc(), c.deduc.Incluir());
}

void LeituraNFe::LerRespTec() {
  if (Extrair(1, "infRespTec")) LerCampos(CamposInfRespTec(), NFe.infRespTec);
}

void LeituraNFe::LerAssinatura() {
  // The NFe's own Signature; its parts are those of the XML-DSig namespace, whatever prefix.
  auto& s = NFe.signature;
  const std::uint16_t dsig = X.IdNamespace(kNamespaceDSig);
  grupo_ = assinatura_;
  nsCampos_ = dsig;
  s.URI.clear();
  if (assinatura_ != kAusente) {
    const std::size_t si = X.Filho(assinatura_, assinatura_ + 1, dsig, "SignedInfo");
    const std::size_t ref = si == kAusente ? kAusente : X.Filho(si, si + 1, dsig, "Reference");
    if (ref != kAusente) s.URI = X.ValorDoAtributo(ref, "URI");
  }
  s.DigestValue = Texto("DigestValue");
  s.SignatureValue = Texto("SignatureValue");
  s.X509Certificate = Texto("X509Certificate");
  nsCampos_ = ns_;
}

void LeituraNFe::LerSuplementar() {
  grupo_ = supl_;
  if (supl_ == kAusente) return;
  std::string qr = Texto("qrCode");
  // The QR text may come wrapped in a CDATA section; the model keeps the bare text.
  if (auto p = qr.find("<![CDATA["); p != std::string::npos) qr.erase(p, 9);
  if (auto p = qr.find("]]>"); p != std::string::npos) qr.erase(p, 3);
  NFe.infNFeSupl.qrCode = std::move(qr);
  NFe.infNFeSupl.urlChave = Texto("urlChave");
}

void LeituraNFe::LerProtocolo() {
  grupo_ = protocolo_;
  if (protocolo_ == kAusente) return;
  auto& p = NFe.procNFe;
  p.tpAmb = Enum(StrParaTipoAmbiente, "tpAmb");
  p.verAplic = Texto("verAplic");
  p.chNFe = Texto("chNFe");
  p.dhRecbto = DataHora("dhRecbto", &p.FusoRecbto);
  p.nProt = Texto("nProt");
  p.digVal = Texto("digVal");
  p.cStat = Inteiro("cStat");
  p.xMotivo = Texto("xMotivo");
  // The Id of the protocol's own infProt (the program lists it).
  const std::size_t inf = X.BuscarLocal(protocolo_ + 1, X[protocolo_].depois, "infProt");
  p.Id = inf != kAusente && X[inf].pai == static_cast<std::int32_t>(protocolo_)
             ? X.ValorDoAtributo(inf, "Id")
             : std::string();
}

}  // namespace leitura
}  // namespace fiscorra::document
