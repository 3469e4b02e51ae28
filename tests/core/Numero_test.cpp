/*
 * Checks number formatting and parsing, and the `Currency` fixed-point amount, under a fixture
 * that runs every test in a comma-decimal locale. Text always uses a point unless a separator is
 * passed. `Currency` keeps whole units of 1/10000, so 0.1 is 1000 units. Rounding is half away
 * from zero on the decimal form.
 */
#include "core/Numero.h"
#include "core/Currency.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include "core/FscDFeException.h"

using namespace fiscorra::core;

namespace {
// Formatting must not change when the program runs under a comma-decimal locale.
class LocaleVirgula : public ::testing::Test {
protected:
  fiscorra::test::LocaleComVirgula locale_;
};
}  // namespace

// 2.675 is stored in binary just below 2.675, yet it gives "2.68", so rounding works on the
// decimal text. -2.5 gives "-3", and -0.001 gives "0.00" with no sign.
TEST_F(LocaleVirgula, RoundingOnTheDecimalForm) {
  struct Caso {
    double v;
    int casas;
    const char* esperado;
  } casos[] = {
      {2.675, 2, "2.68"},   {1.005, 2, "1.01"},       {-2.5, 0, "-3"},   {2.5, 0, "3"},
      {0.0001, 2, "0.00"},  {-0.001, 2, "0.00"},      {9.995, 2, "10.00"}, {1e20, 2, "100000000000000000000.00"},
      {123.456, 0, "123"},  {0.1 + 0.2, 10, "0.3000000000"}, {1.23456789e-7, 10, "0.0000001235"},
  };
  for (const auto& c : casos) EXPECT_EQ(ArredondarDecimal(c.v, c.casas), c.esperado) << c.v;
  // The third argument picks the separator; without it the point is used whatever the locale.
  EXPECT_EQ(ArredondarDecimal(1234.5, 2, ','), "1234,50");
  EXPECT_EQ(ArredondarDecimal(std::nan(""), 2), "");
  EXPECT_EQ(ArredondarDecimal(std::numeric_limits<double>::infinity(), 2), "");
}

TEST_F(LocaleVirgula, ShortestTextAndReading) {
  EXPECT_EQ(DoubleParaTexto(1.5), "1.5");
  EXPECT_EQ(DoubleParaTexto(10), "10");
  EXPECT_EQ(DoubleParaTexto(0.1), "0.1");
  EXPECT_EQ(DoubleParaTexto(1e14), "100000000000000");
  EXPECT_EQ(DoubleParaTexto(123456.789), "123456.789");
  double v = 0;
  // Point or comma, a leading plus and an exponent are accepted. Thousands groups, spaces, inf,
  // nan and hex are refused.
  for (const char* s : {"1.5", "1,5", "+1.5", "1.5e0"}) {
    ASSERT_TRUE(LerDouble(s, v)) << s;
    EXPECT_EQ(v, 1.5) << s;
  }
  for (const char* s : {"", "x", "1.234,5", "1 5", "inf", "nan", "0x10", "+-1", "1.5 "})
    EXPECT_FALSE(LerDouble(s, v)) << s;
  std::int64_t i = 0;
  EXPECT_TRUE(LerInteiro("-42", i));
  EXPECT_EQ(i, -42);
  // A value beyond the int64 range fails instead of wrapping.
  EXPECT_FALSE(LerInteiro("99999999999999999999", i));
  EXPECT_FALSE(LerInteiro("4 2", i));
  EXPECT_EQ(InteiroParaTexto(-1234567), "-1234567");
}

TEST_F(LocaleVirgula, CurrencyIsExact) {
  EXPECT_EQ(Currency(0.1).Unidades(), 1000);
  EXPECT_EQ(Currency(2.675).Texto(2), "2.68");
  EXPECT_EQ(Currency(1234.5).Texto(2, ','), "1234,50");
  // 1000 + 2000 units is exactly 3000, unlike 0.1 + 0.2 in double.
  EXPECT_EQ((Currency(0.1) + Currency(0.2)).Texto(4), "0.3000");
  EXPECT_EQ(Currency(-0.00004).Texto(4), "0.0000");
  EXPECT_EQ(Currency(-1.23456).Texto(4), "-1.2346");
  EXPECT_EQ(Currency(-1.5).Texto(0), "-2");
  EXPECT_EQ((Currency(3) * Currency(0.3333)).Texto(), "0.9999");
  EXPECT_EQ((Currency(1) / Currency(3)).Texto(), "0.3333");
  EXPECT_EQ((Currency(2) / Currency(3)).Texto(), "0.6667");
  EXPECT_THROW(Currency(1) / Currency(0), EConvertError);
  // -9223372036854775808 units is -922337203685477.5808, which rounds to .58. The most negative
  // value formats without overflowing.
  EXPECT_EQ(Currency::DeUnidades(std::numeric_limits<std::int64_t>::min()).Texto(2),
            "-922337203685477.58");
  // Every number of places: rounded half away from zero below four (a carry reaching the
  // units), padded with zeros above; no sign on what rounds to zero.
  const struct {
    std::int64_t unidades;
    int casas;
    const char* texto;
  } textos[] = {
      {99999, 2, "10.00"},      {99999, 3, "10.000"},    {99950, 1, "10.0"},
      {99449, 1, "9.9"},        {-50, 2, "-0.01"},       {-49, 2, "0.00"},
      {5000, 0, "1"},           {4999, 0, "0"},          {-5000, 0, "-1"},
      {12345, 6, "1.234500"},   {1, 10, "0.0001000000"}, {0, 2, "0.00"},
      {-10000, 4, "-1.0000"},   {123456789, -1, "12346"},
  };
  // A negative count of places acts as zero: 12345.6789 gives "12346". 99999 units at 2 places
  // carries to "10.00".
  for (const auto& t : textos)
    EXPECT_EQ(Currency::DeUnidades(t.unidades).Texto(t.casas), t.texto)
        << t.unidades << " with " << t.casas;
  Currency c;
  ASSERT_TRUE(Currency::Ler("1234,56789", c));
  // 1234.56789 is 12345678.9 units, rounded to 12345679.
  EXPECT_EQ(c.Unidades(), 12345679);
  EXPECT_FALSE(Currency::Ler("1.2.3", c));
  // Sixteen nines times 10000 exceed the int64 range, so reading fails.
  EXPECT_FALSE(Currency::Ler("9999999999999999", c));
  EXPECT_TRUE(Currency(1) > 0);
  EXPECT_EQ(Currency(std::nan("")), Currency());
  // An amount of at most four decimals (what a document or a field holds) is its units exactly,
  // small or large; anything else rounds half away from zero from its shortest decimal.
  const struct {
    double valor;
    std::int64_t unidades;
  } valores[] = {
      {999999999.9999, 9999999999999}, {-999999999.9999, -9999999999999}, {1e9, 10000000000000},
      {123456789012.3456, 1234567890123456}, {0.00005, 1}, {-0.00005, -1}, {0.00004999, 0},
      {1.00015, 10002}, {-1.00015, -10002}, {-0.0, 0}, {4.35, 43500}, {1.005, 10050}, {0.0001, 1},
  };
  for (const auto& v : valores) EXPECT_EQ(Currency(v.valor).Unidades(), v.unidades) << v.valor;
  int diferentes = 0;
  // Each sweep counts mismatches so that a single expectation reports them all. One sweep covers
  // ±300 in steps of 7 units, the other the region near 1e9 in steps of 3.
  for (std::int64_t u = -3000000; u <= 3000000; u += 7) diferentes += Currency(u / 10000.0).Unidades() != u;
  for (std::int64_t u = 9999999990000; u <= 10000000010000; u += 3)
    diferentes += Currency(u / 10000.0).Unidades() != u;
  EXPECT_EQ(diferentes, 0);
}
