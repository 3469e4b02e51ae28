// Numbers and dates: rounding, comparison, reading, picture formatting with fixed separators,
// and date-time formatting. Nothing here depends on the locale.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"

namespace fiscorra::core {

namespace {

// A value as exact decimal digits: integer digits, fraction digits and the sign.
struct Decimal {
  bool negativo = false;
  std::string inteiro;  // at least one digit
  std::string fracao;
};

// Takes the sign and digits from DecomporDouble and splits them into integer and fraction parts.
Decimal DecimalDe(double v) {
  const DecimalCurto d = DecomporDouble(v);
  Decimal r;
  r.negativo = d.negativo;
  SepararDigitos(d, r.inteiro, r.fracao);
  return r;
}

Decimal DecimalDe(Currency c) {
  const std::int64_t u = c.Unidades();
  // Negating through unsigned arithmetic gives the magnitude without overflow, even for the most
  // negative value.
  const std::uint64_t a = u < 0 ? 0 - static_cast<std::uint64_t>(u) : static_cast<std::uint64_t>(u);
  Decimal r;
  r.negativo = u < 0;
  r.inteiro = std::to_string(a / Currency::kEscala);
  r.fracao = std::to_string(a % Currency::kEscala);
  // The remainder is left-padded to four digits, so 5 becomes "0005".
  r.fracao.insert(0, 4 - r.fracao.size(), '0');
  return r;
}

// Empty text counts as all zeros.
bool SoZeros(std::string_view s) { return s.find_first_not_of('0') == std::string_view::npos; }

// Picture formatting: "0" a digit always written, "#" a digit written when significant, the
// first "." the decimal point, "," before the point turns on grouping by `milhar` (none when
// 0); text in quotes and any other character are copied. Rounds half away from zero.
std::string FormatarMascara(Decimal d, std::string_view mascara, char decimal, char milhar) {
  // First pass: the shape of the mask.
  int placeInteiro = 0, primeiroZeroInteiro = -1, placeFracao = 0, ultimoZeroFracao = -1;
  // The first pass only measures the mask; the second writes the result.
  bool agrupar = false, vistoPonto = false;
  for (std::size_t i = 0; i < mascara.size(); ++i) {
    const char c = mascara[i];
    // Quoted text is skipped up to its closing quote; an unclosed quote runs to the end of the
    // mask.
    if (c == '"' || c == '\'') {
      const std::size_t f = mascara.find(c, i + 1);
      i = f == std::string_view::npos ? mascara.size() : f;
    } else if (c == '0' || c == '#') {
      if (vistoPonto) {
        if (c == '0') ultimoZeroFracao = placeFracao;
        ++placeFracao;
      } else {
        // Records where the first "0" falls among the integer placeholders; from there on, digits
        // are mandatory.
        if (c == '0' && primeiroZeroInteiro < 0) primeiroZeroInteiro = placeInteiro;
        ++placeInteiro;
      }
    } else if (c == '.') {
      vistoPonto = true;
    } else if (c == ',' && !vistoPonto) {
      // Grouping needs both a "," before the point and a non-zero milhar, so ValorParaTexto, which
      // passes 0, never groups.
      agrupar = milhar != 0;
    }
  }
  // Rounds to as many fraction digits as the mask has placeholders after the point.
  ArredondarDigitos(d.inteiro, d.fracao, placeFracao);
  // A value that rounds to zero loses its sign, so -0.004 with "0.00" gives "0.00".
  const bool negativo = d.negativo && !(SoZeros(d.inteiro) && SoZeros(d.fracao));
  // Integer digits: significant ones, at least as many as "0" from the first "0" on.
  std::string inteiro = d.inteiro.substr(std::min(d.inteiro.find_first_not_of('0'), d.inteiro.size()));
  // For "#,##0.00" there are four integer placeholders and the first "0" is at index 3, so minimo
  // is 1 and 0.5 gives "0.50".
  const int minimo = primeiroZeroInteiro < 0 ? 0 : placeInteiro - primeiroZeroInteiro;
  if (static_cast<int>(inteiro.size()) < minimo)
    inteiro.insert(0, static_cast<std::size_t>(minimo) - inteiro.size(), '0');
  // Fraction digits: trailing zeros go down to the last "0" of the mask.
  std::string fracao = d.fracao;
  // For "0.0#", ultimoZeroFracao is 0, so 1.50 keeps "5" and 1.00 keeps "0". For "0.##", 1.00
  // keeps no fraction digits, and the point is then left out.
  while (static_cast<int>(fracao.size()) > ultimoZeroFracao + 1 && fracao.back() == '0')
    fracao.pop_back();

  std::string r;
  bool sinalPendente = negativo;
  const int w = static_cast<int>(inteiro.size());
  // Writes any pending sign before the first digit, and a separator after each digit whose count
  // of digits to its right is a non-zero multiple of three: "1234567" becomes "1.234.567".
  auto digitoInteiro = [&](int indice) {
    if (sinalPendente) {
      r += '-';
      sinalPendente = false;
    }
    r += inteiro[static_cast<std::size_t>(indice)];
    const int aDireita = w - 1 - indice;
    if (agrupar && aDireita > 0 && aDireita % 3 == 0) r += milhar;
  };
  auto todosInteiros = [&] {
    for (int i = 0; i < w; ++i) digitoInteiro(i);
  };
  int kInteiro = 0, kFracao = 0;
  bool passouPonto = false;
  for (std::size_t i = 0; i < mascara.size(); ++i) {
    const char c = mascara[i];
    if (c == '"' || c == '\'') {
      const std::size_t f = mascara.find(c, i + 1);
      const std::size_t fim = f == std::string_view::npos ? mascara.size() : f;
      r.append(mascara.substr(i + 1, fim - i - 1));
      i = fim;
    } else if ((c == '0' || c == '#') && !passouPonto) {
      // Placeholder k stands for digit w - placeInteiro + k; the first takes any surplus.
      const int indice = w - placeInteiro + kInteiro;
      if (kInteiro == 0) {
        for (int j = 0; j <= indice && j < w; ++j) digitoInteiro(j);
      } else if (indice >= 0) {
        digitoInteiro(indice);
      }
      ++kInteiro;
    } else if (c == '0' || c == '#') {
      // Placeholders beyond the remaining fraction digits write nothing.
      if (kFracao < static_cast<int>(fracao.size())) r += fracao[static_cast<std::size_t>(kFracao)];
      ++kFracao;
    } else if (c == '.' && !passouPonto) {
      passouPonto = true;
      // A mask with no integer placeholders writes all integer digits at the point, so ".00" gives
      // "12.50" for 12.5 and ".50" for 0.5.
      if (placeInteiro == 0) todosInteiros();
      // The sign still pending here goes before the separator: "#.00" with -0.5 gives "-.50".
      if (!fracao.empty()) {
        if (sinalPendente) {
          r += '-';
          sinalPendente = false;
        }
        r += decimal;
      }
    } else if (c == ',' || c == '.') {
      // grouping flag, or a second point: nothing written
    } else {
      r += c;
    }
  }
  // A mask with neither integer placeholders nor a point gets the integer digits at its end.
  if (placeInteiro == 0 && !passouPonto) todosInteiros();
  return r;
}

std::string ComSeparador(std::string s, char decimal) {
  for (char& c : s)
    if (c == '.') c = decimal;
  return s;
}

// Trailing zeros and then a bare separator are dropped, so "12,5000" becomes "12,5" and "3,0000"
// becomes "3".
std::string GeralDeCurrency(Currency v, char decimal) {
  std::string s = v.Texto(4, decimal);
  while (s.back() == '0') s.pop_back();
  if (s.back() == decimal) s.pop_back();
  return s;
}

// Drops the sign and pads to at least largura digits; wider values are not cut.
std::string Digitos(int v, int largura) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < largura) s.insert(0, static_cast<std::size_t>(largura) - s.size(), '0');
  return s;
}

}  // namespace

double ArredondarCasas(double v, int expoente) {
  // Out-of-range exponents are clamped first.
  expoente = std::clamp(expoente, -128, 127);
  if (!std::isfinite(v) || v == 0) return v;
  const DecimalCurto d = DecomporDouble(v);
  // value = 0.digitos x 10^expoente10; keep the digits above 10^expoente.
  const long long manter = static_cast<long long>(d.expoente10) - expoente;
  if (manter >= static_cast<long long>(d.digitos.size())) return v;  // already a multiple
  // A negative manter means the value is below a tenth of 10^expoente, so it rounds to zero. When
  // manter is 0, the carry alone decides between 0 and one unit.
  if (manter < 0) return 0.0;
  std::string inteiro = d.digitos.substr(0, static_cast<std::size_t>(manter));
  std::string fracao = d.digitos.substr(static_cast<std::size_t>(manter));
  ArredondarDigitos(inteiro, fracao, 0);
  if (inteiro.empty() || SoZeros(inteiro)) return 0.0;
  // Parsing the exact decimal text gives the nearest double, without the error a multiply and
  // divide would add.
  const std::string texto = (d.negativo ? "-" : "") + inteiro + "e" + std::to_string(expoente);
  double r = 0;
  const auto res = std::from_chars(texto.data(), texto.data() + texto.size(), r);
  // A carry past the largest double gives an infinity of the value's sign.
  if (res.ec == std::errc::result_out_of_range)
    return d.negativo ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  return r;
}

std::int64_t TruncarSeguro(double v) {
  // Rounding to 9 decimals first makes 2.9999999999 truncate to 3 rather than 2.
  const double r = std::trunc(ArredondarCasas(v, -9));
  if (std::isnan(r)) return 0;
  constexpr double kLimite = 9223372036854775808.0;  // 2^63
  // Values outside the int64 range saturate at its ends, and NaN gives 0.
  if (r >= kLimite) return std::numeric_limits<std::int64_t>::max();
  if (r < -kLimite) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

int CompararComTolerancia(double a, double b, double tolerancia) {
  // The difference is rounded to 9 decimals, so 0.1 + 0.2 against 0.3 with tolerance 0 compares
  // equal.
  const double diferenca = ArredondarCasas(std::fabs(a - b), -9);
  if (diferenca <= tolerancia) return 0;
  return a > b ? 1 : -1;
}

double TextoParaValor(std::string_view s) {
  double v = 0;
  // The message quotes the text as received, untrimmed. Non-finite values are rejected.
  if (!LerDouble(Trim(s), v) || !std::isfinite(v))
    throw EConvertError("'" + std::string(s) + "' não é um valor numérico válido");
  return v;
}

double TextoParaValorOuPadrao(std::string_view s, double padrao) {
  double v = 0;
  const std::string t = Trim(s);
  // Empty, unreadable or non-finite text returns padrao without an error.
  if (t.empty() || !LerDouble(t, v) || !std::isfinite(v)) return padrao;
  return v;
}

std::string ValorParaTexto(double v, char decimal, std::string_view mascara) {
  // With no mask, or a non-finite value, general text is used with every "." replaced by the
  // separator.
  if (mascara.empty() || !std::isfinite(v)) return ComSeparador(DoubleParaTexto(v, 15), decimal);
  return FormatarMascara(DecimalDe(v), mascara, decimal, 0);
}

std::string ValorParaTexto(Currency v, char decimal, std::string_view mascara) {
  if (mascara.empty()) return GeralDeCurrency(v, decimal);
  return FormatarMascara(DecimalDe(v), mascara, decimal, 0);
}

// MascaraDecimais(2, true) gives ",0.00". With casas below 1 the result is "0", and no grouping is
// asked for.
std::string MascaraDecimais(int casas, bool milhar) {
  if (casas < 1) return "0";
  return std::string(milhar ? "," : "") + "0." + std::string(static_cast<std::size_t>(casas), '0');
}

std::string FormatarNumeroBr(double v, std::string_view mascara) {
  if (mascara.empty() || !std::isfinite(v)) return ComSeparador(DoubleParaTexto(v, 15), ',');
  // Uses "," as the decimal separator and "." for grouping: 1234567.891 with ",0.00" gives
  // "1.234.567,89".
  return FormatarMascara(DecimalDe(v), mascara, ',', '.');
}

std::string FormatarNumeroBr(Currency v, std::string_view mascara) {
  if (mascara.empty()) return GeralDeCurrency(v, ',');
  return FormatarMascara(DecimalDe(v), mascara, ',', '.');
}

// --- Dates ---------------------------------------------------------------------------------------

std::string FormatarDataHoraBr(TDateTime t, std::string_view mascara) {
  // Letters are read in runs of the same letter, ignoring case.
  const DataHoraCivil c = DecodificarDataHora(t);
  std::string r;
  // Separators such as ":" leave this flag alone, so "hh:mm" gives minutes while "mm" alone gives
  // the month.
  bool aposHora = false;  // "m" right after an hour means minutes
  std::size_t i = 0;
  while (i < mascara.size()) {
    const char ch = mascara[i];
    const char up = MaiusculaAscii(ch);
    std::size_t n = 1;
    while (i + n < mascara.size() && MaiusculaAscii(mascara[i + n]) == up) ++n;
    switch (up) {
      case 'Y':
        // One or two "y" give the year modulo 100 in two digits; three or more give it in four.
        r += n <= 2 ? Digitos(c.ano % 100, 2) : Digitos(c.ano, 4);
        i += n;
        aposHora = false;
        break;
      case 'M':
      case 'D':
      case 'H':
      case 'N':
      case 'S': {
        // A run longer than two takes only two letters, and the rest is read as a new run.
        const std::size_t k = std::min<std::size_t>(n, 2);
        int valor = 0;
        switch (up) {
          case 'M': valor = aposHora ? c.minuto : c.mes; break;
          case 'D': valor = c.dia; break;
          case 'H': valor = c.hora; break;
          case 'N': valor = c.minuto; break;
          default: valor = c.segundo; break;
        }
        r += Digitos(valor, static_cast<int>(k));
        i += k;
        aposHora = up == 'H';
        break;
      }
      case 'Z': {
        // A single "z" writes milliseconds unpadded; two or more write them in three digits.
        const std::size_t k = std::min<std::size_t>(n, 3);
        r += Digitos(c.milissegundo, k >= 2 ? 3 : 1);
        i += k;
        aposHora = false;
        break;
      }
      case '"':
      case '\'': {
        const std::size_t f = mascara.find(ch, i + 1);
        const std::size_t fim = f == std::string_view::npos ? mascara.size() : f;
        r.append(mascara.substr(i + 1, fim - i - 1));
        // The closing quote is skipped along with the quoted text.
        i = fim + 1;
        break;
      }
      default:  // "/", ":" and any other character are written as they are
        r += ch;
        ++i;
        break;
    }
  }
  return r;
}

std::string FormatarDataBr(TDateTime t, std::string_view mascara) {
  return FormatarDataHoraBr(SomenteData(t), mascara);
}

// This 14-digit form is the sort key that ListarArquivos uses.
std::string DataHoraCompacta(TDateTime t) { return FormatarDataHoraBr(t, "yyyymmddhhnnss"); }

TDateTime LerDataHoraCompacta(std::string_view s) {
  const std::string t = Trim(s);
  auto parte = [&](std::size_t inicio, std::size_t tamanho) {
    std::int64_t v = 0;
    // Fields are cut by code point positions. A missing or unreadable field becomes 0, and if the
    // resulting date cannot be encoded the result is 0.
    if (!LerInteiro(Utf8Trecho(t, inicio, tamanho), v) || v < 0 || v > 99999) return 0;
    return static_cast<int>(v);
  };
  // The fields follow the "yyyymmddhhnnss" layout of DataHoraCompacta, with milliseconds always 0.
  const DataHoraCivil c{parte(0, 4), parte(4, 2), parte(6, 2), parte(8, 2), parte(10, 2), parte(12, 2), 0};
  TDateTime r = 0;
  return TentarCodificarDataHora(c, r) ? r : 0;
}

}  // namespace fiscorra::core
