#pragma once
// Fixed-point money and quantity type: a signed 64-bit count of ten-thousandths. Arithmetic is
// exact (sums) or rounded half away from zero to four places (products and quotients);
// formatting and reading are exact decimal operations, never binary floating point.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace fiscorra::core {

class Currency {
public:
  static constexpr std::int64_t kEscala = 10000;

  constexpr Currency() = default;
  constexpr Currency(int v) : u_(static_cast<std::int64_t>(v) * kEscala) {}
  constexpr Currency(long v) : u_(static_cast<std::int64_t>(v) * kEscala) {}
  constexpr Currency(long long v) : u_(static_cast<std::int64_t>(v) * kEscala) {}
  // Rounded half away from zero to four places on the value's shortest decimal form, so
  // Currency(0.1) is exactly 0.1. Values beyond the range saturate; NaN gives 0.
  Currency(double v);

  static constexpr Currency DeUnidades(std::int64_t dezMilesimos) {
    Currency c;
    c.u_ = dezMilesimos;
    return c;
  }
  constexpr std::int64_t Unidades() const { return u_; }
  double ParaDouble() const { return static_cast<double>(u_) / kEscala; }
  explicit operator double() const { return ParaDouble(); }

  // Exact decimal text with `casas` decimals (0..4 round half away from zero; more pad with
  // zeros), `sep` as decimal character, no grouping: Currency(1234.5).Texto(2) == "1234.50".
  std::string Texto(int casas = 4, char sep = '.') const;
  // The same text written into `buf` (room for 48 characters); returns its length, 0 when
  // `casas` is above 24.
  std::size_t EscreverTexto(char* buf, int casas = 4, char sep = '.') const;

  // Reads an optional sign, digits and an optional "." or "," fraction (rounded half away
  // from zero to four places). False for anything else or out of range.
  static bool Ler(std::string_view s, Currency& c);

  constexpr auto operator<=>(const Currency&) const = default;

  friend constexpr Currency operator+(Currency a, Currency b) { return DeUnidades(a.u_ + b.u_); }
  friend constexpr Currency operator-(Currency a, Currency b) { return DeUnidades(a.u_ - b.u_); }
  constexpr Currency operator-() const { return DeUnidades(-u_); }
  friend Currency operator*(Currency a, Currency b);
  friend Currency operator/(Currency a, Currency b);  // division by zero raises EConvertError
  Currency& operator+=(Currency b) { u_ += b.u_; return *this; }
  Currency& operator-=(Currency b) { u_ -= b.u_; return *this; }
  Currency& operator*=(Currency b) { return *this = *this * b; }
  Currency& operator/=(Currency b) { return *this = *this / b; }

private:
  std::int64_t u_ = 0;
};

}  // namespace fiscorra::core
