#include "core/Currency.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/FscDFeException.h"
#include "core/Numero.h"

namespace fiscorra::core {

namespace {

__extension__ typedef __int128 Int128;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Divides rounding half away from zero.
Int128 DividirArredondando(Int128 n, Int128 d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  const Int128 q = n / d;
  const Int128 r = n % d;
  if (r == 0) return q;
  const Int128 r2 = (r < 0 ? -r : r) * 2;
  if (r2 >= d) return n < 0 ? q - 1 : q + 1;
  return q;
}

std::int64_t Saturar(Int128 v) {
  if (v > kMax) return kMax;
  if (v < -kMax) return -kMax;
  return static_cast<std::int64_t>(v);
}

bool DigitosParaUnidades(bool negativo, std::string inteiro, std::string fracao, Currency& c) {
  ArredondarDigitos(inteiro, fracao, 4);
  std::size_t i = 0;
  while (i + 1 < inteiro.size() && inteiro[i] == '0') ++i;
  inteiro.erase(0, i);
  if (inteiro.size() > 15) return false;
  Int128 v = 0;
  for (char ch : inteiro + fracao) v = v * 10 + (ch - '0');
  if (v > kMax) return false;
  c = Currency::DeUnidades(negativo ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v));
  return true;
}

}  // namespace

Currency::Currency(double v) {
  if (std::isnan(v)) return;
  if (std::isinf(v) || std::fabs(v) >= 9.2e14) {
    u_ = v < 0 ? -kMax : kMax;
    return;
  }
  // An amount of at most four decimals (what documents and the program's fields hold) is the
  // units it names: below a billion two such amounts are always more than a double apart, so
  // when the double nearest to units / 10^4 is v, those units are v's shortest decimal.
  if (std::fabs(v) < 1e9) {
    const double unidades = std::nearbyint(v * 10000.0);
    if (unidades / 10000.0 == v) {
      u_ = static_cast<std::int64_t>(unidades);
      return;
    }
  }
  const DecimalCurto d = DecomporDouble(v);
  std::string inteiro, fracao;
  SepararDigitos(d, inteiro, fracao);
  Currency c;
  if (DigitosParaUnidades(d.negativo, inteiro, fracao, c)) u_ = c.u_;
}

std::size_t Currency::EscreverTexto(char* buf, int casas, char sep) const {
  if (casas < 0) casas = 0;
  if (casas > 24) return 0;
  const bool negativo = u_ < 0;
  const unsigned long long a =
      negativo ? static_cast<unsigned long long>(-(u_ + 1)) + 1ULL : static_cast<unsigned long long>(u_);
  unsigned long long inteiro = a / kEscala, fracao = a % kEscala;
  // Fewer than four places: rounded half away from zero (a carry may reach the units). Each
  // divisor is a constant, so no division is made at run time.
  const auto arredondar = [&fracao](unsigned long long divisor, unsigned long long teto) {
    fracao = fracao / divisor + (fracao % divisor * 2 >= divisor ? 1 : 0);
    return fracao == teto;
  };
  bool vaiUm = false;
  switch (casas) {
    case 0: vaiUm = arredondar(10000, 1); break;
    case 1: vaiUm = arredondar(1000, 10); break;
    case 2: vaiUm = arredondar(100, 100); break;
    case 3: vaiUm = arredondar(10, 1000); break;
    default: break;
  }
  if (vaiUm) {
    ++inteiro;
    fracao = 0;
  }
  char* p = buf;
  if (negativo && (inteiro != 0 || fracao != 0)) *p++ = '-';
  p = std::to_chars(p, buf + 21, inteiro).ptr;
  if (casas > 0) {
    *p++ = sep;
    // The fraction's four digits two by two, of which the first `mantidas` are kept (buf has
    // room past them).
    static constexpr char kPares[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    const int mantidas = casas < 4 ? casas : 4;
    char quatro[8] = {};
    std::memcpy(quatro, kPares + 2 * (fracao / 100), 2);
    std::memcpy(quatro + 2, kPares + 2 * (fracao % 100), 2);
    std::memcpy(p, quatro + (4 - mantidas), 4);
    p += mantidas;
    for (int k = 4; k < casas; ++k) *p++ = '0';
  }
  return static_cast<std::size_t>(p - buf);
}

std::string Currency::Texto(int casas, char sep) const {
  char buf[48];
  if (casas > 24) {
    std::string r(buf, EscreverTexto(buf, 24, sep));
    return r.append(static_cast<std::size_t>(casas - 24), '0');
  }
  return std::string(buf, EscreverTexto(buf, casas, sep));
}

bool Currency::Ler(std::string_view s, Currency& c) {
  if (s.empty()) return false;
  bool negativo = false;
  if (s[0] == '-' || s[0] == '+') {
    negativo = s[0] == '-';
    s.remove_prefix(1);
  }
  std::string inteiro, fracao;
  bool ponto = false;
  for (char ch : s) {
    if (ch == '.' || ch == ',') {
      if (ponto) return false;
      ponto = true;
    } else if (ch >= '0' && ch <= '9') {
      (ponto ? fracao : inteiro) += ch;
    } else {
      return false;
    }
  }
  if (inteiro.empty() && fracao.empty()) return false;
  if (inteiro.empty()) inteiro = "0";
  return DigitosParaUnidades(negativo, inteiro, fracao, c);
}

Currency operator*(Currency a, Currency b) {
  const Int128 p = static_cast<Int128>(a.u_) * b.u_;
  return Currency::DeUnidades(Saturar(DividirArredondando(p, Currency::kEscala)));
}

Currency operator/(Currency a, Currency b) {
  if (b.u_ == 0) throw EConvertError("Divisão por zero");
  const Int128 n = static_cast<Int128>(a.u_) * Currency::kEscala;
  return Currency::DeUnidades(Saturar(DividirArredondando(n, b.u_)));
}

}  // namespace fiscorra::core
