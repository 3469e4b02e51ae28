#pragma once
// Numbers to and from text, independent of the locale (the GUI sets one): everything here goes
// through std::to_chars / std::from_chars or our own digit handling.

#include <cstdint>
#include <string>
#include <string_view>

namespace fiscorra::core {

std::string InteiroParaTexto(std::int64_t v);

// Whole text must be an optional sign followed by decimal digits; false on overflow.
bool LerInteiro(std::string_view s, std::int64_t& v);

// Shortest text that reads back as the same double ("1.5", "10", "0.1"); exponent form only
// where the fixed form would need more than `maxDigitos` significant digits. NaN and infinite
// values give "NaN", "INF" and "-INF".
std::string DoubleParaTexto(double v, int maxDigitos = 15);

// Fixed text with exactly `casas` decimals (0..18), rounded half away from zero on the value's
// shortest decimal form, so 2.675 with two places gives "2.68" although the binary value is
// slightly below. `sep` is the decimal character. NaN and infinite values give an empty text.
std::string ArredondarDecimal(double v, int casas, char sep = '.');

// The shortest decimal digits of a finite double: `digitos` without leading zeros ("0" for
// zero) and the position of the decimal point `expoente10` such that value =
// 0.digitos * 10^expoente10, plus the sign. Basis for exact decimal rounding elsewhere.
struct DecimalCurto {
  bool negativo = false;
  std::string digitos;
  int expoente10 = 0;
};
DecimalCurto DecomporDouble(double v);

// The digits of `d` split at the decimal point: `inteiro` ("0" when below one) and `fracao`.
void SepararDigitos(const DecimalCurto& d, std::string& inteiro, std::string& fracao);

// Optional sign, digits, optional "." or "," decimal part, optional exponent; no blanks, no
// thousands separators. Returns false for anything else.
bool LerDouble(std::string_view s, double& v);

// Rounds a non-negative decimal digit string (integer part `inteiro`, fraction `fracao`) half
// away from zero to `casas` fraction digits; integer part may grow ("9.99" -> "10.0").
void ArredondarDigitos(std::string& inteiro, std::string& fracao, int casas);

}  // namespace fiscorra::core
