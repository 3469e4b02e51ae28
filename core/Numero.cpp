/*
 * Converts between numbers and text. Integers go through to_chars and from_chars. Doubles go
 * through DecimalCurto: a sign, a digit string without trailing zeros, and an exponent such that
 * the value is 0.digits × 10^expoente10. SepararDigitos splits that into integer and fraction
 * text, and ArredondarDigitos rounds half up on that text. So ArredondarDecimal rounds the
 * shortest decimal that reads back as the double: 2.675 gives digits "2675", which become "2" and
 * "675" and then "2.68".
 */
#include "core/Numero.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace fiscorra::core {

std::string InteiroParaTexto(std::int64_t v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool LerInteiro(std::string_view s, std::int64_t& v) {
  if (s.empty()) return false;
  std::size_t i = 0;
  // Rejects "+-5" as well as any trailing character or an overflow reported by from_chars.
  if (s[0] == '+') i = 1;  // from_chars takes '-' but not '+'
  if (i == s.size()) return false;
  std::int64_t r = 0;
  const auto res = std::from_chars(s.data() + i, s.data() + s.size(), r);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  if (i == 1 && s.size() > 1 && s[1] == '-') return false;
  v = r;
  return true;
}

DecimalCurto DecomporDouble(double v) {
  DecimalCurto d;
  // NaN and infinities return a default-constructed DecimalCurto.
  if (!std::isfinite(v)) return d;
  char buf[64];
  // Scientific shortest form: [-]d[.ddd]e[+-]xx
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  if (!s.empty() && s[0] == '-') {
    d.negativo = true;
    s.remove_prefix(1);
  }
  const auto e = s.find('e');
  int exp = 0;
  // from_chars does not take '+', so it is skipped in the exponent.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
  for (char c : s.substr(0, e))
    if (c != '.') d.digitos += c;
  while (d.digitos.size() > 1 && d.digitos.back() == '0') d.digitos.pop_back();
  // Zero, including -0.0, is normalised to digits "0", exponent 0 and no sign.
  if (d.digitos == "0") {
    d.expoente10 = 0;
    d.negativo = false;
  } else {
    // 123.45 is written "1.2345e+02", giving digits "12345" and expoente10 3.
    d.expoente10 = exp + 1;
  }
  return d;
}

void SepararDigitos(const DecimalCurto& d, std::string& inteiro, std::string& fracao) {
  inteiro.clear();
  fracao.clear();
  if (d.digitos.empty() || d.digitos == "0") {
    inteiro = "0";
  } else if (d.expoente10 <= 0) {
    inteiro = "0";
    fracao = std::string(static_cast<std::size_t>(-d.expoente10), '0') + d.digitos;
  } else if (static_cast<std::size_t>(d.expoente10) >= d.digitos.size()) {
    // The digits are padded to the exponent: "12" with exponent 4 becomes "1200".
    inteiro = d.digitos + std::string(d.expoente10 - d.digitos.size(), '0');
  } else {
    inteiro = d.digitos.substr(0, static_cast<std::size_t>(d.expoente10));
    fracao = d.digitos.substr(static_cast<std::size_t>(d.expoente10));
  }
}

void ArredondarDigitos(std::string& inteiro, std::string& fracao, int casas) {
  if (casas < 0) casas = 0;
  if (static_cast<int>(fracao.size()) <= casas) {
    fracao.append(static_cast<std::size_t>(casas) - fracao.size(), '0');
    return;
  }
  // Half up on the first dropped digit, with the carry running through the integer digits. For "9"
  // and "99" with 1 place, the carry turns "99" into "100", giving "10" and "0".
  const bool sobe = fracao[static_cast<std::size_t>(casas)] >= '5';
  fracao.resize(static_cast<std::size_t>(casas));
  if (!sobe) return;
  std::string todos = inteiro + fracao;
  int i = static_cast<int>(todos.size()) - 1;
  while (i >= 0) {
    if (todos[i] == '9') {
      todos[i] = '0';
      --i;
    } else {
      ++todos[i];
      break;
    }
  }
  if (i < 0) todos.insert(todos.begin(), '1');
  const std::size_t ni = todos.size() - fracao.size();
  inteiro = todos.substr(0, ni);
  fracao = todos.substr(ni);
}

std::string ArredondarDecimal(double v, int casas, char sep) {
  if (!std::isfinite(v)) return {};
  if (casas < 0) casas = 0;
  // Places are clamped to 0..18. The minus sign is dropped when every digit is 0, so -0.001 with 2
  // places gives "0.00".
  if (casas > 18) casas = 18;
  const DecimalCurto d = DecomporDouble(v);
  std::string inteiro, fracao;
  SepararDigitos(d, inteiro, fracao);
  ArredondarDigitos(inteiro, fracao, casas);
  bool zero = true;
  for (char c : inteiro + fracao)
    if (c != '0') zero = false;
  std::string r;
  if (d.negativo && !zero) r += '-';
  r += inteiro;
  if (casas > 0) {
    r += sep;
    r += fracao;
  }
  return r;
}

std::string DoubleParaTexto(double v, int maxDigitos) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buf[64];
  // Shortest round-trip digits, limited to maxDigitos significant ones.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
  std::string curto(buf, r.ptr);
  const DecimalCurto d = DecomporDouble(v);
  // Only when the shortest form needs more significant digits than maxDigitos is the precision
  // limited.
  if (static_cast<int>(d.digitos.size()) > maxDigitos) {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, maxDigitos);
    curto.assign(buf, r.ptr);
  }
  // Prefer the fixed form when it is not longer than maxDigitos significant digits.
  if (curto.find('e') != std::string::npos && d.expoente10 > 0 && d.expoente10 <= maxDigitos) {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    curto.assign(buf, r.ptr);
  }
  return curto;
}

bool LerDouble(std::string_view s, double& v) {
  // A comma is read as the decimal point, so "1,5" gives 1.5. Texts over 400 characters, or with a
  // sign after a leading '+', are rejected.
  if (s.empty() || s.size() > 400) return false;
  std::string t(s);
  for (char& c : t)
    if (c == ',') c = '.';
  std::size_t i = 0;
  if (t[0] == '+') i = 1;
  if (i < t.size() && (t[i] == '+' || t[i] == '-') && i == 1) return false;
  // Reject forms from_chars accepts that are not plain numbers (inf, nan, hex).
  for (std::size_t k = i; k < t.size(); ++k) {
    const char c = t[k];
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  }
  double r = 0;
  const auto res = std::from_chars(t.data() + i, t.data() + t.size(), r);
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  v = r;
  return true;
}

}  // namespace fiscorra::core
