#include "core/fcGerador.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"

namespace fiscorra::core {

namespace {

constexpr std::string_view kNenhumValor = "Nenhum valor informado";
constexpr std::string_view kTamanhoMenor = "Tamanho menor que o mínimo permitido";
constexpr std::string_view kTamanhoMaior = "Tamanho maior que o máximo permitido";
constexpr std::string_view kCasasDecimais = "Numero máximo de casas decimais permitidas ";
constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFormatoAlertaPadrao =
    "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
constexpr std::string_view kMarcaCampoTxt = "\xC2\xA8";  // "¨", closes a TXT placeholder

// Characters XML 1.0 cannot carry, made safe before any value is written, whatever the
// options: each byte that is not part of well-formed UTF-8 is read as its windows-1252
// character (the system's 8-bit text), and the control characters below 32 other than line
// feed and carriage return, plus U+FFFE and U+FFFF, become blanks.
std::string TextoSeguroParaXml(std::string_view s) {
  // Nearly every value is printable ASCII and stays as it is.
  std::size_t livre = 0;
  while (livre < s.size()) {
    const auto b = static_cast<unsigned char>(s[livre]);
    if (b >= 0x80 || (b < 32 && b != '\n' && b != '\r')) break;
    ++livre;
  }
  if (livre == s.size()) return std::string(s);
  std::string r;
  r.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      r += (b < 32 && b != '\n' && b != '\r') ? ' ' : static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t j = i;
    const char32_t cp = Utf8Proximo(s, j);
    if (cp == U'\uFFFD' && !(j - i == 3 && s.substr(i, 3) == "\xEF\xBF\xBD")) {
      r += Cp1252ParaUtf8(s.substr(i, 1));  // a stray byte: one 8-bit character
      i += 1;
      continue;
    }
    if (cp == 0xFFFE || cp == 0xFFFF)
      r += ' ';
    else
      r.append(s.substr(i, j - i));
    i = j;
  }
  return r;
}

// Left zero-fill that never cuts: a value already as long as the width is kept whole (the size
// check reports it). A leading minus sign stays in front of the zeros.
std::string PreencherZeros(std::string s, int largura) {
  const int tamanho = static_cast<int>(Utf8Tamanho(s));
  if (tamanho >= largura) return s;
  const std::size_t pos = (!s.empty() && s[0] == '-') ? 1 : 0;
  s.insert(pos, static_cast<std::size_t>(largura - tamanho), '0');
  return s;
}

// `v` in decimal, zero-filled on the left to `largura` digits, appended to `r`.
void AnexarComZeros(std::string& r, int v, int largura) {
  if (v < 0 || (largura == 2 && v > 99) || (largura == 4 && v > 9999)) {
    r += InteiroComZeros(v, largura);
    return;
  }
  char buf[4];
  for (int k = largura - 1; k >= 0; --k) {
    buf[k] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  r.append(buf, static_cast<std::size_t>(largura));
}

std::string Dois(int v) {
  std::string r;
  AnexarComZeros(r, v, 2);
  return r;
}

// The text without the blanks and control characters at its ends, as Trim, without a copy.
std::string_view AparadoDevagar(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n && static_cast<unsigned char>(s[i]) <= 32) ++i;
  while (n > i && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
  return s.substr(i, n - i);
}
[[gnu::always_inline]] inline std::string_view Aparado(std::string_view s) {
  if (s.empty() || (static_cast<unsigned char>(s.front()) > 32 &&
                    static_cast<unsigned char>(s.back()) > 32))
    return s;  // the usual case: nothing to cut
  return AparadoDevagar(s);
}

// The characters of a text that is well-formed UTF-8 (what the field treatment leaves).
std::size_t CaracteresUtf8(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Three numbers zero-filled (the first to `largura` digits, the others to two) and joined by
// `sep`: a date or a time.
std::string TresNumeros(int a, int largura, int b, int c, std::string_view sep) {
  std::string r;
  r.reserve(static_cast<std::size_t>(largura) + 4 + 2 * sep.size());
  AnexarComZeros(r, a, largura);
  r.append(sep);
  AnexarComZeros(r, b, 2);
  r.append(sep);
  AnexarComZeros(r, c, 2);
  return r;
}

std::string FormatarData(const DataHoraCivil& c, std::string_view sep) {
  return TresNumeros(c.ano, 4, c.mes, c.dia, sep);
}

std::string FormatarHora(const DataHoraCivil& c, std::string_view sep) {
  return TresNumeros(c.hora, 2, c.minuto, c.segundo, sep);
}

// `t` copied to `p` (short texts without a call); returns the end of the copy.
[[gnu::always_inline]] inline char* CopiarCurto(char* p, std::string_view t) {
  const char* s = t.data();
  const std::size_t n = t.size();
  if (n > 16) {
    std::memcpy(p, s, n);
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(p, &a, 8);
    std::memcpy(p + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(p, &a, 4);
    std::memcpy(p + n - 4, &b, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) p[i] = s[i];
  }
  return p + n;
}

// The value of a decimal kind with exactly `casas` places. Currency and integers are written
// exactly; floating values are rounded half away from zero on their shortest decimal form.
// Text that is not a number counts as 0.
std::string FormatarDecimal(const TValorCampo& valor, int casas, char sep, bool& zero,
                            bool& inteiro) {
  switch (valor.TipoDoValor()) {
    case TValorCampo::Tipo::Moeda: {
      const Currency c = valor.Moeda();
      zero = c.Unidades() == 0;
      inteiro = c.Unidades() % Currency::kEscala == 0;
      return c.Texto(casas, sep);
    }
    case TValorCampo::Tipo::Inteiro: {
      const std::int64_t i = valor.Inteiro();
      zero = i == 0;
      inteiro = true;
      std::string r = InteiroParaTexto(i);
      if (casas > 0) r += sep + std::string(static_cast<std::size_t>(casas), '0');
      return r;
    }
    default: {
      double d = 0;
      try {
        d = valor.Real();
      } catch (const EConvertError&) {
        d = 0;
      }
      zero = d == 0;
      inteiro = d == std::trunc(d);
      return ArredondarDecimal(d, casas, sep);
    }
  }
}

int CasasDoTipo(TTipoCampoXml tipo) {
  switch (tipo) {
    case ctDecimal2: return 2;
    case ctDecimal3: return 3;
    case ctDecimal4: return 4;
    case ctDecimal6: return 6;
    case ctDecimal10: return 10;
    default: return -1;
  }
}

// <tag attr>conteudo</tag> appended to `saida`, put together in place and appended once: most
// elements are short.
void AnexarElemento(std::string& saida, std::string_view tag, std::string_view atributo,
                    std::string_view conteudo) {
  const std::size_t n = 2 * tag.size() + conteudo.size() + 6 + atributo.size();
  char buf[256];
  if (n > sizeof buf) [[unlikely]] {
    saida.push_back('<');
    saida.append(tag);
    if (!atributo.empty()) {
      saida.push_back(' ');
      saida.append(atributo);
    }
    saida.push_back('>');
    saida.append(conteudo);
    saida.append("</", 2);
    saida.append(tag);
    saida.push_back('>');
    return;
  }
  char* p = buf;
  *p++ = '<';
  p = CopiarCurto(p, tag);
  if (!atributo.empty()) [[unlikely]] {
    *p++ = ' ';
    p = CopiarCurto(p, atributo);
  }
  *p++ = '>';
  p = CopiarCurto(p, conteudo);
  *p++ = '<';
  *p++ = '/';
  p = CopiarCurto(p, tag);
  *p++ = '>';
  saida.append(buf, static_cast<std::size_t>(p - buf));
}

// Text that every treatment keeps as it is: printable ASCII with nothing to escape and, when
// blanks are squeezed, no two blanks in a row. Each character's class (bit 1: kept, bit 2: a
// blank) is gathered over the text, without a branch per character.
constexpr std::array<unsigned char, 256> kClasseSimples = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 33; c <= 126; ++c) t[static_cast<std::size_t>(c)] = 1;
  t[' '] = 3;
  for (const char c : {'&', '<', '>', '"', '\''}) t[static_cast<unsigned char>(c)] = 0;
  return t;
}();

bool TextoSimples(std::string_view t, bool espacosDuplos) {
  unsigned todos = 1, duplos = 0, anterior = 0;
  for (const char c : t) {
    const unsigned k = kClasseSimples[static_cast<unsigned char>(c)];
    todos &= k;
    duplos |= k & anterior;
    anterior = k;
  }
  return todos != 0 && !(espacosDuplos && (duplos & 2) != 0);
}

constexpr double kPotenciasDe10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

// A floating value written with exactly `casas` places when its shortest decimal form has no
// more places than that: that form, the places filled with zeros. Returns the size written to
// `buf` (at least 40 bytes), or 0 when the value is out of this road's reach. Below 2^51 units
// of the last place, the double nearest each such decimal is nearer to it than to any other
// decimal of `casas` places, so the decimal is the value rounded to the places, and it is the
// value's shortest form exactly when it reads back as the same double.
std::size_t EscreverRealCurto(char* buf, double d, int casas, char sep) {
  if (casas < 0 || casas > 10) return 0;
  const double escala = kPotenciasDe10[casas];
  const double escalado = d * escala;
  if (!(std::fabs(escalado) < 2251799813685248.0)) return 0;  // 2^51; NaN fails too
  const long long unidades = std::llround(escalado);
  if (static_cast<double>(unidades) / escala != d) return 0;
  unsigned long long a = unidades < 0 ? 0ULL - static_cast<unsigned long long>(unidades)
                                      : static_cast<unsigned long long>(unidades);
  char digitos[24];
  char* fim = digitos + sizeof digitos;
  char* q = fim;
  for (int k = 0; k < casas; ++k) {
    *--q = static_cast<char>('0' + a % 10);
    a /= 10;
  }
  if (casas > 0) *--q = sep;
  do {
    *--q = static_cast<char>('0' + a % 10);
    a /= 10;
  } while (a != 0);
  char* p = buf;
  if (unidades < 0) *p++ = '-';
  std::memcpy(p, q, static_cast<std::size_t>(fim - q));
  return static_cast<std::size_t>(p - buf) + static_cast<std::size_t>(fim - q);
}

// The common fields of GerarCampo decided and written without building intermediate texts: a
// plain text or digits, a decimal from a Currency or a floating value and an integer, in the
// compact form without TXT, when no alert is due. An optional field left empty is decided
// before anything is formatted. Returns false, having done nothing, for every other case (the
// general road then gives the same result).
[[gnu::always_inline]] inline bool GerarCampoSimples(TGerador& g, TTipoCampoXml tipo,
                                                   std::string_view tag, int min, int max,
                                                   int ocorrencia, const TValorCampo& valor,
                                                   std::string_view atributo) {
  std::string_view escrito;
  char buf[48];
  switch (tipo) {
    case ctTexto:
    case ctDigitos: {
      if (valor.TipoDoValor() != TValorCampo::Tipo::Texto) return false;
      const std::string_view texto = valor.TextoGuardado();
      if (!TextoSimples(texto, g.Opcoes.RetirarEspacos)) return false;
      escrito = Aparado(texto);
      const int tamanho = static_cast<int>(escrito.size());
      if (escrito.empty()) {
        if (tipo == ctDigitos || (ocorrencia == 1 && min > 0)) return false;  // alerted
        if (ocorrencia != 1) return true;  // optional: nothing written
        std::string& saida = g.ArquivoFormatoXML;
        saida.push_back('<');
        saida.append(tag);
        if (!atributo.empty()) saida.append(" ").append(atributo);
        if (g.Opcoes.TagVaziaNoFormatoResumido)
          saida.append("/>");
        else
          saida.append("></").append(tag).append(">");
        return true;
      }
      if ((tamanho < min && tamanho > 1) || tamanho > max) return false;
      if (tipo == ctDigitos && !TextoNumerico(escrito)) return false;
      break;
    }
    case ctDecimal2:
    case ctDecimal3:
    case ctDecimal4:
    case ctDecimal6:
    case ctDecimal10: {
      if (g.Opcoes.SuprimirDecimais || (g.Opcoes.DecimalChar != '.' && g.Opcoes.DecimalChar != ','))
        return false;
      const int casas = CasasDoTipo(tipo);
      std::size_t n = 0;
      if (valor.TipoDoValor() == TValorCampo::Tipo::Moeda) {
        const Currency c = valor.Moeda();
        // "0.00" and its zeros: nothing to write, unless an alert is due.
        if (c.Unidades() == 0 && ocorrencia == 0) return std::max(2 + casas, min + 1) <= max + 1;
        n = c.EscreverTexto(buf, casas, g.Opcoes.DecimalChar);
      } else if (valor.TipoDoValor() == TValorCampo::Tipo::Real) {
        if (valor.NaoFinito()) return false;
        const double d = valor.Real();
        if (d == 0) return false;
        n = EscreverRealCurto(buf, d, casas, g.Opcoes.DecimalChar);
      } else {
        return false;
      }
      // The separator counts in the sizes; a value shorter than the minimum is zero-filled by
      // the general road.
      if (n == 0 || static_cast<int>(n) < min + 1 || static_cast<int>(n) > max + 1) return false;
      escrito = std::string_view(buf, n);
      break;
    }
    case ctInteiro: {
      if (valor.TipoDoValor() != TValorCampo::Tipo::Inteiro) return false;
      const std::int64_t i = valor.Inteiro();
      if (i == 0 && ocorrencia == 0) return std::max(1, min) <= max;
      if (i < 0) return false;
      // Zero-filled to the minimum on the left.
      char digitos[24];
      char* const fim = std::to_chars(digitos, digitos + sizeof digitos, i).ptr;
      const int tamanho = static_cast<int>(fim - digitos);
      const int largura = std::max(tamanho, min);
      if (largura > max || largura > 40) return false;
      std::memset(buf, '0', static_cast<std::size_t>(largura - tamanho));
      std::memcpy(buf + (largura - tamanho), digitos, static_cast<std::size_t>(tamanho));
      escrito = std::string_view(buf, static_cast<std::size_t>(largura));
      break;
    }
    default:
      return false;
  }
  AnexarElemento(g.ArquivoFormatoXML, tag, atributo, escrito);
  return true;
}
}  // namespace

// --- TVariante ---------------------------------------------------------------------------------

std::string TVariante::Texto() const {
  switch (TipoDoValor()) {
    case Tipo::Vazio: return {};
    case Tipo::Texto: return std::get<std::string>(v_);
    case Tipo::Inteiro: return InteiroParaTexto(std::get<std::int64_t>(v_));
    case Tipo::Real: return DoubleParaTexto(std::get<double>(v_), 15);
    case Tipo::Moeda: {
      std::string s = std::get<Currency>(v_).Texto(4);
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
      return s;
    }
    case Tipo::Logico: return std::get<bool>(v_) ? "True" : "False";
  }
  return {};
}

std::int64_t TVariante::Inteiro() const {
  switch (TipoDoValor()) {
    case Tipo::Vazio: return 0;
    case Tipo::Inteiro: return std::get<std::int64_t>(v_);
    case Tipo::Logico: return std::get<bool>(v_) ? 1 : 0;
    case Tipo::Moeda: {
      const std::int64_t u = std::get<Currency>(v_).Unidades();
      const std::int64_t q = u / Currency::kEscala, r = u % Currency::kEscala;
      if (r >= Currency::kEscala / 2) return q + 1;
      if (r <= -Currency::kEscala / 2) return q - 1;
      return q;
    }
    case Tipo::Texto: {
      std::int64_t i = 0;
      if (LerInteiro(Trim(std::get<std::string>(v_)), i)) return i;
      break;  // a number with a fraction is rounded below
    }
    case Tipo::Real: break;
  }
  const double d = Real();
  if (!(std::fabs(d) < 9.2e18)) throw EConvertError("Valor fora da faixa de um inteiro: " + Texto());
  return static_cast<std::int64_t>(std::llround(d));
}

double TVariante::Real() const {
  switch (TipoDoValor()) {
    case Tipo::Vazio: return 0;
    case Tipo::Inteiro: return static_cast<double>(std::get<std::int64_t>(v_));
    case Tipo::Logico: return std::get<bool>(v_) ? 1 : 0;
    case Tipo::Moeda: return std::get<Currency>(v_).ParaDouble();
    case Tipo::Real: {
      const double d = std::get<double>(v_);
      if (!std::isfinite(d)) throw EConvertError("Valor numérico inválido: " + Texto());
      return d;
    }
    case Tipo::Texto: {
      double d = 0;
      if (LerDouble(Trim(std::get<std::string>(v_)), d) && std::isfinite(d)) return d;
      throw EConvertError("'" + std::get<std::string>(v_) + "' não é um valor numérico válido");
    }
  }
  return 0;
}

Currency TVariante::Moeda() const {
  switch (TipoDoValor()) {
    case Tipo::Moeda: return std::get<Currency>(v_);
    case Tipo::Inteiro: return Currency(static_cast<long long>(std::get<std::int64_t>(v_)));
    case Tipo::Texto: {
      Currency c;
      if (Currency::Ler(Trim(std::get<std::string>(v_)), c)) return c;
      throw EConvertError("'" + std::get<std::string>(v_) + "' não é um valor numérico válido");
    }
    default: return Currency(Real());
  }
}

bool TVariante::Logico() const {
  switch (TipoDoValor()) {
    case Tipo::Logico: return std::get<bool>(v_);
    case Tipo::Texto: {
      const std::string t = Trim(std::get<std::string>(v_));
      if (IgualSemCaixa(t, "true")) return true;
      if (IgualSemCaixa(t, "false")) return false;
      double d = 0;
      if (LerDouble(t, d)) return d != 0;
      throw EConvertError("'" + std::get<std::string>(v_) + "' não é um valor lógico válido");
    }
    default: return Real() != 0;
  }
}

bool TVariante::NaoFinito() const {
  return TipoDoValor() == Tipo::Real && !std::isfinite(std::get<double>(v_));
}

// --- TValorCampo --------------------------------------------------------------------------------

TValorCampo::TValorCampo(const TVariante& v) : tipo_(v.TipoDoValor()) {
  switch (tipo_) {
    case Tipo::Vazio: break;
    case Tipo::Texto: texto_ = *v.TextoGuardado(); break;
    case Tipo::Inteiro: inteiro_ = v.Inteiro(); break;
    case Tipo::Real: real_ = *v.RealGuardado(); break;  // NaN kept: it is reported, not thrown
    case Tipo::Moeda: moeda_ = v.Moeda(); break;
    case Tipo::Logico: inteiro_ = v.Logico() ? 1 : 0; break;
  }
}

TVariante TValorCampo::Variante() const {
  switch (tipo_) {
    case Tipo::Vazio: return TVariante();
    case Tipo::Texto: return TVariante(texto_);
    case Tipo::Inteiro: return TVariante(inteiro_);
    case Tipo::Real: return TVariante(real_);
    case Tipo::Moeda: return TVariante(moeda_);
    case Tipo::Logico: return TVariante(inteiro_ != 0);
  }
  return TVariante();
}

std::string TValorCampo::Texto() const {
  return tipo_ == Tipo::Texto ? std::string(texto_) : Variante().Texto();
}

std::int64_t TValorCampo::Inteiro() const {
  if (tipo_ == Tipo::Inteiro || tipo_ == Tipo::Logico) return inteiro_;
  return Variante().Inteiro();
}

double TValorCampo::Real() const {
  if (tipo_ == Tipo::Real && std::isfinite(real_)) return real_;
  return Variante().Real();
}

Currency TValorCampo::Moeda() const {
  return tipo_ == Tipo::Moeda ? moeda_ : Variante().Moeda();
}

bool TValorCampo::Logico() const { return Variante().Logico(); }

bool TValorCampo::NaoFinito() const { return tipo_ == Tipo::Real && !std::isfinite(real_); }

// --- Escaping ----------------------------------------------------------------------------------

std::string EscaparAtributoXml(std::string_view s) {
  const std::string seguro = TextoSeguroParaXml(s);
  std::string r;
  r.reserve(seguro.size() + 8);
  for (char c : seguro) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\n': r += "&#10;"; break;
      case '\r': r += "&#13;"; break;
      default: r += c;
    }
  }
  return r;
}

bool DataNula(int ano, int mes, int dia) { return ano == 1899 && mes == 12 && dia == 30; }

// --- TGerador ----------------------------------------------------------------------------------

void TGerador::Escrever(std::string_view texto) { ArquivoFormatoXML.append(texto); }

void TGerador::IncluirTexto(std::string_view texto) { Escrever(texto); }

std::string TGerador::Recuo() const {
  const int n = Opcoes.TamanhoIdentacao * std::max(Opcoes.NivelDeRecuo, 0);
  return std::string(static_cast<std::size_t>(std::max(n, 0)), ' ');
}

void TGerador::AjustarRecuo(int delta) {
  Opcoes.NivelDeRecuo = std::max(Opcoes.NivelDeRecuo + delta, 0);
}

void TGerador::RegistrarAlerta(std::string_view id, std::string_view tag,
                               std::string_view descricao, std::string_view mensagem) {
  if (Aparado(mensagem).empty()) return;
  const std::string_view desc = Aparado(descricao);
  const auto semPorcento = [](std::string_view v) { return v.find('%') == std::string_view::npos; };
  if (Opcoes.FormatoAlerta == kFormatoAlertaPadrao && semPorcento(tag) && semPorcento(id) &&
      semPorcento(mensagem) && semPorcento(desc)) {
    // The usual pattern, filled in one go when the path holds no "%" either: its fields
    // cannot meet one another's values.
    std::string linha;
    linha.reserve(128 + textoDosGrupos_.size() + 3 * abertos_.size() + caminhoBase_.size() +
                  tag.size() + id.size() + mensagem.size() + desc.size());
    linha.append("TAG:", 4);
    AnexarCaminho(linha);
    if (linha.find('%', 4) == std::string::npos) {
      linha.append(" ID:", 4).append(id).append("/", 1).append(tag).append("(", 1);
      linha.append(desc).append(") - ", 4).append(mensagem).append(".", 1);
      ListaDeAlertas.Add(std::move(linha));
      return;
    }
  }
  const std::string caminho = CaminhoDosGrupos();
  std::string linha = SubstituirSeExistir(Opcoes.FormatoAlerta, "%TAGNIVEL%", caminho);
  linha = SubstituirSeExistir(linha, "%TAG%", tag);
  linha = SubstituirSeExistir(linha, "%ID%", id);
  linha = SubstituirSeExistir(linha, "%MSG%", mensagem);
  linha = SubstituirSeExistir(linha, "%DESCRICAO%", Trim(descricao));
  ListaDeAlertas.Add(std::move(linha));
}

std::string TGerador::CaminhoDosGrupos() const {
  std::string r;
  AnexarCaminho(r);
  return r;
}

void TGerador::SetGruposForaDoCaminho(std::string lista) {
  // The groups open and not yet asked are judged by the list they opened under.
  for (const GrupoAberto& g : abertos_)
    if (g.fora < 0) g.fora = TagConstaDaLista(TagDoGrupo(g), gruposForaDoCaminho_) ? 1 : 0;
  gruposForaDoCaminho_ = std::move(lista);
  listaComFechamentos_ = gruposForaDoCaminho_.find("|/") != std::string::npos;
}

bool TGerador::NoCaminho(const GrupoAberto& g) const {
  if (!g.noCaminho) return false;
  if (g.fora < 0) g.fora = TagConstaDaLista(TagDoGrupo(g), gruposForaDoCaminho_) ? 1 : 0;
  return g.fora == 0;
}

void TGerador::AnexarCaminho(std::string& r) const {
  r.append(caminhoBase_);
  for (const GrupoAberto& g : abertos_)
    if (NoCaminho(g)) r.append("<", 1).append(TagDoGrupo(g)).append(">", 1);
}

void TGerador::SetCaminhoDosGrupos(std::string caminho) {
  caminhoBase_ = std::move(caminho);
  for (GrupoAberto& g : abertos_) Tirar(g);
  std::erase_if(abertos_, [](const GrupoAberto& g) { return !g.aberto; });
  if (abertos_.empty()) textoDosGrupos_.clear();
}

void TGerador::AbrirNaPilha(std::string_view tag, int lote) {
  const bool txt = LayoutArquivoTXT.Count() > 0;
  // Filled in place: a group is opened for nearly every tag written.
  GrupoAberto& g = abertos_.emplace_back();
  g.inicio = static_cast<std::uint32_t>(textoDosGrupos_.size());
  g.tamanhoTag = static_cast<std::uint32_t>(tag.size());
  g.tamanhoId = static_cast<std::uint32_t>(txt ? IDNivel.size() : 0);
  g.lote = lote;
  g.aberto = true;
  g.noCaminho = true;
  g.fora = -1;
  g.balde = Balde(tag);
  textoDosGrupos_.append(tag);
  if (txt) textoDosGrupos_.append(IDNivel);
  ++noCaminhoPorBalde_[g.balde];
}

const TGerador::GrupoAberto* TGerador::UltimoAberto() const {
  for (auto g = abertos_.rbegin(); g != abertos_.rend(); ++g)
    if (g->aberto) return &*g;
  return nullptr;
}

void TGerador::Descartar() {
  while (!abertos_.empty() && !abertos_.back().aberto && !NoCaminho(abertos_.back())) {
    Tirar(abertos_.back());
    textoDosGrupos_.resize(abertos_.back().inicio);
    abertos_.pop_back();
  }
}

void TGerador::TirarDoCaminho(std::string_view nome) {
  // The path follows the text it stands for: a closing tag takes out the first "<nome>" in
  // it, or else the first group of that name with attributes, or, for a name beginning with
  // "det", everything from the first "<det" on. A candidate that may be out of the path is
  // asked of the list only when a later one could be taken instead: the group just closed
  // is usually the only one.
  if (nome.starts_with("det")) {
    const std::size_t p = caminhoBase_.find("<det");
    if (p != std::string::npos) {
      caminhoBase_.erase(p);
      for (GrupoAberto& g : abertos_) Tirar(g);
      return;
    }
    for (std::size_t i = 0; i < abertos_.size(); ++i) {
      GrupoAberto& g = abertos_[i];
      if (!g.noCaminho || !TagDoGrupo(g).starts_with("det")) continue;
      if (i + 1 < abertos_.size() && !NoCaminho(g)) continue;
      for (std::size_t k = i; k < abertos_.size(); ++k) Tirar(abertos_[k]);
      return;
    }
    return;
  }

  if (caminhoBase_.empty() && !nome.empty()) {
    // The usual case: the group just closed is the only one in the path whose name falls in
    // the bucket of this one; it is the only one that could be taken out, with or without
    // attributes, and is, without asking the list whether it was ever in.
    const std::uint8_t balde = Balde(nome);
    if (noCaminhoPorBalde_[balde] == 0) return;
    if (noCaminhoPorBalde_[balde] == 1) {
      for (std::size_t i = abertos_.size(); i-- > 0;) {
        GrupoAberto& g = abertos_[i];
        if (!g.noCaminho || g.balde != balde) continue;
        const std::string_view t = TagDoGrupo(g);
        if (t.starts_with(nome) && (t.size() == nome.size() || t[nome.size()] == ' ')) Tirar(g);
        return;
      }
      return;
    }
  } else {
    std::string marca;
    marca.reserve(nome.size() + 2);
    marca.append("<").append(nome).append(">");
    const std::size_t p = caminhoBase_.find(marca);
    if (p != std::string::npos) {
      caminhoBase_.erase(p, marca.size());
      return;
    }
  }
  const auto exato = [&](const GrupoAberto& g) { return g.noCaminho && TagDoGrupo(g) == nome; };
  const auto comAtributos = [&](const GrupoAberto& g) {
    const std::string_view t = TagDoGrupo(g);
    return g.noCaminho && t.size() > nome.size() && t[nome.size()] == ' ' && t.starts_with(nome);
  };
  std::size_t fimAtributosNaBase = std::string::npos, inicioAtributosNaBase = std::string::npos;
  if (!caminhoBase_.empty()) {
    std::string marca;
    marca.reserve(nome.size() + 2);
    marca.append("<").append(nome).append(" ");
    inicioAtributosNaBase = caminhoBase_.find(marca);
    if (inicioAtributosNaBase != std::string::npos)
      fimAtributosNaBase = caminhoBase_.find('>', inicioAtributosNaBase);
  }
  std::size_t restantes = inicioAtributosNaBase != std::string::npos ? 1 : 0;
  for (const GrupoAberto& g : abertos_) restantes += exato(g) || comAtributos(g);
  const auto tirar = [&](GrupoAberto& g) {
    --restantes;
    if (restantes > 0 && !NoCaminho(g)) return false;
    Tirar(g);
    return true;
  };
  for (GrupoAberto& g : abertos_)
    if (exato(g) && tirar(g)) return;
  if (inicioAtributosNaBase != std::string::npos) {
    caminhoBase_.erase(inicioAtributosNaBase, fimAtributosNaBase == std::string::npos
                                                  ? std::string::npos
                                                  : fimAtributosNaBase + 1 - inicioAtributosNaBase);
    return;
  }
  for (GrupoAberto& g : abertos_)
    if (comAtributos(g) && tirar(g)) return;
}

namespace {
// "<" + marca + ">", or "</" + marca + ">" for an end tag, appended at once.
void AnexarMarca(std::string& saida, std::string_view marca, bool fim = false) {
  char buf[128];
  if (marca.size() + 3 > sizeof buf) [[unlikely]] {
    saida.append(fim ? "</" : "<");
    saida.append(marca);
    saida.push_back('>');
    return;
  }
  char* p = buf;
  *p++ = '<';
  if (fim) *p++ = '/';
  p = CopiarCurto(p, marca);
  *p++ = '>';
  saida.append(buf, static_cast<std::size_t>(p - buf));
}
}  // namespace

bool TGerador::FecharOUltimo(std::string_view nome) {
  // The innermost group, still in the path, is the one named and the only group in the path
  // whose name falls in its bucket: no other could be taken out instead, so it goes without
  // asking the list whether it was ever in.
  if (abertos_.empty() || listaComFechamentos_ || !caminhoBase_.empty() ||
      nome.starts_with("det"))
    return false;
  GrupoAberto& g = abertos_.back();
  if (!g.aberto || !g.noCaminho || noCaminhoPorBalde_[g.balde] != 1) return false;
  const std::string_view t = TagDoGrupo(g);
  if (!t.starts_with(nome) || (t.size() != nome.size() && t[nome.size()] != ' ')) return false;
  --noCaminhoPorBalde_[g.balde];
  textoDosGrupos_.resize(g.inicio);
  abertos_.pop_back();
  if (!abertos_.empty() && !abertos_.back().aberto) Descartar();
  return true;
}

void TGerador::FecharNaPilha(std::string_view nome, std::string_view id, bool identar) {
  if (!FecharOUltimo(nome)) {
    for (auto g = abertos_.rbegin(); g != abertos_.rend(); ++g)
      if (g->aberto) {
        g->aberto = false;
        break;
      }
    if (!(listaComFechamentos_ &&
          TagConstaDaLista("/" + std::string(nome), gruposForaDoCaminho_)))
      TirarDoCaminho(nome);
    Descartar();
  }
  // Back to the enclosing group's record, so that fields written after a nested group land in
  // the record they belong to.
  if (LayoutArquivoTXT.Count() > 0) {
    if (!id.empty()) {
      DefinirIDNivel(id);
    } else if (const GrupoAberto* g = UltimoAberto()) {
      IDNivel.assign(IdDoGrupo(*g));
    } else {
      IDNivel.clear();
    }
  }
  if (identar) AjustarRecuo(-1);
  if (!GruposSemRecuo.empty() && TagConstaDaLista("/" + std::string(nome), GruposSemRecuo))
    AjustarRecuo(-1);
}

void TGerador::FecharGrupo(std::string_view nome, std::string_view id) {
  FecharNaPilha(nome, id, true);
  if (Opcoes.IdentarXML) Escrever(Recuo());
  AnexarMarca(ArquivoFormatoXML, nome, true);
  if (Opcoes.IdentarXML) Escrever(kCrLf);
}

void TGerador::GerarGrupo(std::string_view tag, std::string_view id, bool identar) {
  const bool fechamento = !tag.empty() && tag.front() == '/';
  if (fechamento) {
    FecharNaPilha(tag.substr(1), id, identar);
    if (Opcoes.IdentarXML) Escrever(Recuo());
    AnexarMarca(ArquivoFormatoXML, tag);
    if (Opcoes.IdentarXML) Escrever(kCrLf);
    return;
  }

  // An empty element written as a group tag ("Transform Algorithm=\"...\"/") closes itself,
  // and the XML declaration ("?xml ...?") is no group at all: neither stays open.
  const bool autoFechado = !tag.empty() && (tag.back() == '/' || tag.front() == '?');
  // IDNivel, which only the TXT rendition reads, is kept while there is one.
  const bool txt = LayoutArquivoTXT.Count() > 0;
  int lote = -1;
  if (txt) {
    const std::size_t lotesAntes = lotesTXT_.size();
    DefinirIDNivel(id);
    if (lotesTXT_.size() > lotesAntes) lote = static_cast<int>(lotesTXT_.size()) - 1;
  }
  if (!autoFechado) AbrirNaPilha(tag, lote);

  // TXT: the group's first attribute fills the field of that name (as plain text).
  if (txt && (tag.find("=\"") != std::string_view::npos ||
              tag.find("= \"") != std::string_view::npos)) {
    const std::size_t a1 = tag.find('"');
    const std::size_t a2 = tag.find('"', a1 + 1);
    const std::size_t branco = tag.find(' ');
    const std::size_t igual = branco == std::string_view::npos ? std::string_view::npos
                                                               : tag.find('=', branco + 1);
    if (a2 != std::string_view::npos && igual != std::string_view::npos) {
      const std::string_view bruto = tag.substr(a1 + 1, a2 - a1 - 1);
      std::string valor;
      try {
        valor = ConverterEntidadesXml(bruto, true, false);
      } catch (const EConvertError&) {
        valor = std::string(bruto);
      }
      PreencherCampoTXT(tag.substr(branco + 1, igual - branco - 1), valor);
    }
  }

  if (!GruposSemRecuo.empty() && TagConstaDaLista(tag, GruposSemRecuo)) AjustarRecuo(-1);

  if (Opcoes.IdentarXML) Escrever(Recuo());
  AnexarMarca(ArquivoFormatoXML, tag);
  if (Opcoes.IdentarXML) Escrever(kCrLf);

  if (identar) AjustarRecuo(+1);
}

void TGerador::GerarCampo(TTipoCampoXml tipo, std::string_view idBruto,
                          std::string_view tagBruta, std::int16_t minimo, std::int16_t maximo,
                          int ocorrencia, const TValorCampo& valor, std::string_view descricao,
                          bool tratarTexto, std::string_view atributoBruto) {
  if (!Opcoes.IdentarXML && !Opcoes.SomenteValidar && LayoutArquivoTXT.Count() == 0 &&
      GerarCampoSimples(*this, tipo, Aparado(tagBruta), minimo, maximo, ocorrencia, valor,
                        Aparado(atributoBruto)))
    return;
  GerarCampoGeral(tipo, idBruto, tagBruta, minimo, maximo, ocorrencia, valor, descricao,
                  tratarTexto, atributoBruto);
}

// Kept apart from the common road above, which then stays short.
[[gnu::noinline]] void TGerador::GerarCampoGeral(TTipoCampoXml tipo, std::string_view idBruto,
                                                 std::string_view tagBruta, int minimo,
                                                 int maximo, int ocorrencia,
                                                 const TValorCampo& valor,
                                                 std::string_view descricao, bool tratarTexto,
                                                 std::string_view atributoBruto) {
  const std::string_view id = Aparado(idBruto);
  const std::string_view tag = Aparado(tagBruta);
  const std::string_view atributo = Aparado(atributoBruto);
  int min = minimo, max = maximo;
  std::string escrito;
  bool vazio = false;

  if (valor.NaoFinito()) {
    // NaN or infinity has no written form: the element goes out empty and is reported.
    RegistrarAlerta(id, tag, descricao, kConteudoInvalido);
    vazio = true;
  } else {
    switch (tipo) {
      case ctTexto:
        escrito = Trim(TextoSeguroParaXml(valor.Texto()));
        vazio = escrito.empty();
        break;
      case ctTextoBruto:
        escrito = TextoSeguroParaXml(valor.Texto());
        vazio = escrito.empty();
        break;
      case ctNumeroTexto:
        escrito = Trim(TextoSeguroParaXml(valor.Texto()));
        vazio = escrito.empty();
        escrito = PreencherZeros(escrito, min);
        break;
      case ctDigitos:
        escrito = Trim(TextoSeguroParaXml(valor.Texto()));
        if (!TextoNumerico(escrito)) RegistrarAlerta(id, tag, descricao, kConteudoInvalido);
        vazio = escrito.empty();
        break;
      case ctInteiro: {
        std::int64_t i = 0;
        try {
          i = valor.Inteiro();
        } catch (const EConvertError&) {
          i = 0;
        }
        vazio = i == 0 && ocorrencia == 0;
        escrito = PreencherZeros(InteiroParaTexto(i), min);
        break;
      }
      case ctData:
      case ctDataCompacta:
      case ctDataHora:
      case ctDataBr: {
        const DataHoraCivil c = DecodificarDataHora(valor.DataHora());
        vazio = DataNula(c.ano, c.mes, c.dia);
        if (vazio) break;
        if (tipo == ctData) escrito = FormatarData(c, "-");
        else if (tipo == ctDataCompacta) escrito = FormatarData(c, "");
        else if (tipo == ctDataHora) escrito = FormatarData(c, "-") + "T" + FormatarHora(c, ":");
        else escrito = Dois(c.dia) + "/" + Dois(c.mes) + "/" + InteiroComZeros(c.ano, 4);
        break;
      }
      case ctHora:
      case ctHoraCompacta: {
        const DataHoraCivil c = DecodificarDataHora(valor.DataHora());
        vazio = c.hora == 0 && c.minuto == 0 && c.segundo == 0;
        if (!vazio) escrito = FormatarHora(c, tipo == ctHora ? ":" : "");
        break;
      }
      case ctDecimal2:
      case ctDecimal3:
      case ctDecimal4:
      case ctDecimal6:
      case ctDecimal10: {
        const int casas = CasasDoTipo(tipo);
        if (!Opcoes.SuprimirDecimais) {
          ++min;
          ++max;
        }
        bool zero = false, semFracao = false;
        escrito = FormatarDecimal(valor, casas, Opcoes.DecimalChar, zero, semFracao);
        vazio = zero && ocorrencia == 0;
        // Digits beyond the allowed places appear only when the number could not be written
        // in positional form.
        const std::size_t ponto = escrito.find(Opcoes.DecimalChar);
        if (ponto != std::string::npos && ponto + 1 + casas < escrito.size()) {
          std::int64_t excesso = 0;
          if (LerInteiro(std::string_view(escrito).substr(ponto + 1 + casas, 10), excesso) &&
              excesso > 0)
            RegistrarAlerta(id, tag, descricao,
                            std::string(kCasasDecimais) + InteiroParaTexto(casas));
        }
        if (Opcoes.SuprimirDecimais && semFracao) escrito = FormatarDecimal(valor, 0, '.', zero, semFracao);
        escrito = PreencherZeros(escrito, min);
        break;
      }
      case ctLogico:
        escrito = valor.Logico() ? "true" : "false";
        break;
      case ctDataHoraCompacta:
        break;  // no written form: an empty element
    }
  }

  // Size and occurrence checks: at most one message, a later one replacing an earlier one.
  std::string mensagem;
  const int tamanho = static_cast<int>(CaracteresUtf8(escrito));
  if (ocorrencia == 1 && vazio && min > 0)
    mensagem = kNenhumValor;
  else if (tamanho < min && tamanho > 1)
    mensagem = kTamanhoMenor;
  if (tamanho > max) mensagem = kTamanhoMaior;
  if (!mensagem.empty() && mensagem != kNenhumValor && !vazio)
    mensagem += " [" + valor.Texto() + "]";
  RegistrarAlerta(id, tag, descricao, mensagem);

  if (Opcoes.SomenteValidar) return;

  if (LayoutArquivoTXT.Count() > 0) {
    // The TXT gets the value as the XML element holds it once unescaped: the same accent and
    // blank treatment, no entities.
    std::string txt;
    if (!vazio) {
      if (tratarTexto) {
        txt = Opcoes.RetirarAcentos ? RemoverAcentos(escrito) : escrito;
        if (Opcoes.RetirarEspacos) {
          const auto fim = std::unique(txt.begin(), txt.end(),
                                       [](char a, char b) { return a == ' ' && b == ' '; });
          txt.erase(fim, txt.end());
        }
        txt = Trim(TextoParaCampoTXT(txt));
      } else {
        txt = escrito;
      }
    }
    PreencherCampoTXT(tag, txt);
  }

  // The element is appended piece by piece to the text being written.
  std::string& saida = ArquivoFormatoXML;
  const auto abrir = [&] {
    saida.append("<").append(tag);
    if (!atributo.empty()) saida.append(" ").append(atributo);
  };
  if (ocorrencia == 1 && vazio) {
    // Indented, an empty element is written without its attribute.
    if (Opcoes.IdentarXML)
      saida.append(Recuo()).append("<").append(tag);
    else
      abrir();
    if (Opcoes.TagVaziaNoFormatoResumido)
      saida.append("/>");
    else
      saida.append("></").append(tag).append(">");
    if (Opcoes.IdentarXML) saida.append(kCrLf);
  } else if (ocorrencia == 1 || !vazio) {
    if (Opcoes.IdentarXML) saida.append(Recuo());
    abrir();
    saida.append(">");
    if (tratarTexto)
      saida.append(LimparTextoParaXml(Opcoes.RetirarEspacos, escrito, Opcoes.RetirarAcentos, true,
                                      ";"));
    else
      saida.append(escrito);
    saida.append("</").append(tag).append(">");
    if (Opcoes.IdentarXML) saida.append(kCrLf);
  }
}

// Every layout this generator writes (the NF-e up to 4.00 and the SEFAZ messages) declares the
// CNPJ as 14 digits. A CNPJ with letters is written as it stands, never as a shorter number or
// a CPF, and refused with its own alert, so the document is not taken as valid.
constexpr std::string_view kCNPJComLetras =
    "CNPJ com letras não admitido pelo leiaute do documento (apenas dígitos)";

void TGerador::GerarCNPJComLetras(std::string_view id, std::string_view valor, int ocorrencia,
                                  std::string_view descricao) {
  GerarCampo(ctTexto, id, "CNPJ", 0, 14, ocorrencia, valor, descricao, true, "");
  if (!ChecarCNPJ(std::string(valor)) || !FormaDeCNPJAlfanumerico(valor))
    RegistrarAlerta(id, "CNPJ", descricao.empty() ? "CNPJ" : descricao, kConteudoInvalido);
  RegistrarAlerta(id, "CNPJ", descricao.empty() ? "CNPJ" : descricao, kCNPJComLetras);
}

void TGerador::GerarCNPJCPF(std::string_view id1, std::string_view id2, std::string_view valor,
                            int ocorrencia, bool preencherZeros) {
  std::string digitos = CNPJCPFSemMascara(Trim(valor));
  if (!digitos.empty() && !TextoNumerico(digitos)) {
    GerarCNPJComLetras(id1, digitos, ocorrencia, "");
    return;
  }
  const std::string idDuplo = std::string(id1) + "-" + std::string(id2);
  if (ocorrencia == 1 && digitos.empty())
    RegistrarAlerta(idDuplo, "CNPJ-CPF", "CNPJ/CPF", kNenhumValor);
  std::size_t n = digitos.size();
  if (n == 0 || n > 11) {
    if (preencherZeros && n != 14 && (ocorrencia != 0 || n > 0)) {
      digitos = PreencherZeros(digitos, 14);
      n = digitos.size();
    }
    GerarCampo(ctTexto, id1, "CNPJ", 0, 14, ocorrencia, digitos, "", true, "");
    if (n > 0 && !ChecarCNPJ(digitos)) RegistrarAlerta(id1, "CNPJ", "CNPJ", kConteudoInvalido);
  } else {
    if (preencherZeros && n != 11) {
      digitos = PreencherZeros(digitos, 11);
      n = digitos.size();
    }
    GerarCampo(ctTexto, id2, "CPF", 0, 11, ocorrencia, digitos, "", true, "");
    if (!ChecarCPF(digitos)) RegistrarAlerta(id2, "CPF", "CPF", kConteudoInvalido);
  }
  if (n != 0 && n != 11 && n != 14)
    RegistrarAlerta(idDuplo, "CNPJ-CPF", "CNPJ/CPF", kConteudoInvalido);
}

void TGerador::GerarCNPJ(std::string_view id, std::string_view valor, int codigoPais,
                         bool obrigatorio) {
  if (codigoPais == 1058) {
    const std::string digitos = CNPJCPFSemMascara(Trim(valor));
    if (!digitos.empty() && !TextoNumerico(digitos)) {
      GerarCNPJComLetras(id, digitos, obrigatorio ? 1 : 0, "CNPJ(MF)");
      return;
    }
    GerarCampo(ctDigitos, id, "CNPJ", 14, 14, obrigatorio ? 1 : 0, digitos, "CNPJ(MF)", true, "");
    if (!ChecarCNPJ(digitos)) RegistrarAlerta(id, "CNPJ", "CNPJ(MF)", kConteudoInvalido);
  } else {
    GerarCampo(ctTexto, id, "CNPJ", 0, 0, 1, "", "", true, "");
  }
}

// --- TXT mode ----------------------------------------------------------------------------------

std::string TGerador::TextoParaCampoTXT(std::string_view valor) {
  std::string r;
  r.reserve(valor.size());
  for (std::size_t i = 0; i < valor.size(); ++i) {
    const char c = valor[i];
    if (c == '\r') {
      r += ';';
      if (i + 1 < valor.size() && valor[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      r += ';';
    } else if (c == '|') {
      r += ' ';
    } else {
      r += c;
    }
  }
  return r;
}

void TGerador::ReiniciarTXT() {
  ArquivoFormatoTXT.clear();
  layoutTXT_.clear();
  linhasPorId_.clear();
  registrosTXT_.clear();
  lotesTXT_.clear();
  ultimoLotePorId_.clear();
  for (GrupoAberto& g : abertos_) g.lote = -1;
  layoutLidoTXT_ = false;
}

void TGerador::LerLayoutTXT() {
  layoutTXT_.clear();
  linhasPorId_.clear();
  layoutLidoTXT_ = true;
  for (const std::string& texto : LayoutArquivoTXT) {
    const std::size_t abre = texto.find('<');
    const std::size_t fecha = texto.find('>');
    if (abre == std::string::npos || fecha == std::string::npos || fecha < abre) continue;
    LinhaLayoutTXT linha;
    linha.id = MaiusculasAscii(std::string_view(texto).substr(abre + 1, fecha - abre - 1));
    const std::string resto = Trim(std::string_view(texto).substr(fecha + 1));
    std::size_t p = resto.find('|');
    linha.nome = resto.substr(0, p);
    while (p != std::string::npos) {
      const std::size_t q = resto.find('|', p + 1);
      std::string segmento = resto.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
      const bool campo = segmento.ends_with(kMarcaCampoTxt);
      if (campo) segmento = MaiusculasAscii(Trim(segmento.substr(0, segmento.size() - kMarcaCampoTxt.size())));
      linha.segmentos.push_back(std::move(segmento));
      linha.campo.push_back(campo);
      p = q;
    }
    linhasPorId_[linha.id].push_back(static_cast<int>(layoutTXT_.size()));
    layoutTXT_.push_back(std::move(linha));
  }
}

void TGerador::DefinirIDNivel(std::string_view id) {
  IDNivel.assign(id);  // upper case in place: no new text for every group
  for (char& c : IDNivel)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (LayoutArquivoTXT.Count() == 0 || id.empty()) return;
  if (!layoutLidoTXT_) LerLayoutTXT();
  const auto linhas = linhasPorId_.find(IDNivel);
  if (linhas == linhasPorId_.end()) return;
  LoteTXT lote;
  lote.primeiroRegistro = static_cast<int>(registrosTXT_.size());
  lote.quantidade = static_cast<int>(linhas->second.size());
  lote.chave = linhas->second.front();
  for (auto g = abertos_.rbegin(); g != abertos_.rend(); ++g)
    if (g->aberto && g->lote >= 0) {
      lote.pai = g->lote;
      break;
    }
  const int indice = static_cast<int>(lotesTXT_.size());
  for (const int l : linhas->second) {
    RegistroTXT r;
    r.linha = l;
    r.lote = indice;
    r.valores.resize(layoutTXT_[static_cast<std::size_t>(l)].segmentos.size());
    r.preenchido.resize(r.valores.size(), false);
    registrosTXT_.push_back(std::move(r));
  }
  lotesTXT_.push_back(lote);
  ultimoLotePorId_[IDNivel] = indice;
}

int TGerador::LoteDoCampo() const {
  const auto atual = ultimoLotePorId_.find(IDNivel);
  if (atual != ultimoLotePorId_.end()) return atual->second;
  // A group without records of its own (card, ...) fills its enclosing group's records.
  for (auto g = abertos_.rbegin(); g != abertos_.rend(); ++g)
    if (g->aberto && g->lote >= 0) return g->lote;
  return -1;
}

void TGerador::PreencherCampoTXT(std::string_view tag, std::string_view valor) {
  if (LayoutArquivoTXT.Count() == 0) return;
  const int lote = LoteDoCampo();
  if (lote < 0) return;
  const std::string nome = MaiusculasAscii(Trim(tag));
  const LoteTXT& l = lotesTXT_[static_cast<std::size_t>(lote)];
  for (int i = l.primeiroRegistro; i < l.primeiroRegistro + l.quantidade; ++i) {
    RegistroTXT& r = registrosTXT_[static_cast<std::size_t>(i)];
    const LinhaLayoutTXT& linha = layoutTXT_[static_cast<std::size_t>(r.linha)];
    for (std::size_t s = 0; s < linha.segmentos.size(); ++s) {
      if (!linha.campo[s] || r.preenchido[s] || linha.segmentos[s] != nome) continue;
      r.valores[s] = TextoParaCampoTXT(valor);
      r.preenchido[s] = true;
      r.tocado = true;
      return;
    }
  }
}

void TGerador::ConcluirTXT(std::string_view idTexto) {
  // Batches in layout order among their siblings: a group the XML writes later than the layout
  // places it (ICMSUFDest after the other taxes, ISSQN before PIS) moves, with its own
  // children, to its layout place; repeated groups keep their order.
  std::vector<std::vector<int>> filhos(lotesTXT_.size());
  std::vector<int> raiz;
  for (int b = 0; b < static_cast<int>(lotesTXT_.size()); ++b) {
    const int pai = lotesTXT_[static_cast<std::size_t>(b)].pai;
    (pai < 0 ? raiz : filhos[static_cast<std::size_t>(pai)]).push_back(b);
  }
  const auto porChave = [this](int a, int b) {
    return lotesTXT_[static_cast<std::size_t>(a)].chave < lotesTXT_[static_cast<std::size_t>(b)].chave;
  };

  std::string saida;
  const auto escreverLote = [&](int b) {
    const LoteTXT& l = lotesTXT_[static_cast<std::size_t>(b)];
    for (int i = l.primeiroRegistro; i < l.primeiroRegistro + l.quantidade; ++i) {
      const RegistroTXT& r = registrosTXT_[static_cast<std::size_t>(i)];
      const LinhaLayoutTXT& linha = layoutTXT_[static_cast<std::size_t>(r.linha)];
      const bool temCampos =
          std::find(linha.campo.begin(), linha.campo.end(), true) != linha.campo.end();
      if (temCampos && !r.tocado) continue;  // none of its fields was written
      std::string nome = linha.nome;
      if (nome.size() > 2 && nome != "NOTA FISCAL" && !(nome.back() >= '0' && nome.back() <= '9'))
        nome.back() = MinusculaAscii(nome.back());
      saida += nome;
      for (std::size_t s = 0; s < linha.segmentos.size(); ++s) {
        saida += '|';
        if (linha.campo[s])
          saida += r.valores[s];
        else
          saida += SubstituirSeExistir(linha.segmentos[s], "^ID^", idTexto);
      }
      saida += kCrLf;
    }
  };
  const std::function<void(std::vector<int>&)> escrever = [&](std::vector<int>& lotes) {
    std::stable_sort(lotes.begin(), lotes.end(), porChave);
    for (const int b : lotes) {
      escreverLote(b);
      escrever(filhos[static_cast<std::size_t>(b)]);
    }
  };
  escrever(raiz);
  if (LayoutArquivoTXT.Count() > 0) ArquivoFormatoTXT = std::move(saida);

  // The next document starts with no records (and reads the layout again).
  registrosTXT_.clear();
  lotesTXT_.clear();
  ultimoLotePorId_.clear();
  layoutLidoTXT_ = false;
  for (GrupoAberto& g : abertos_) g.lote = -1;
}

}  // namespace fiscorra::core
