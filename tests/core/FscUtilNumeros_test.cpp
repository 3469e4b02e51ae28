/*
 * Tests the numeric and date helpers: rounding to a power of ten, saturating truncation,
 * comparison with a tolerance, strict parsing of numbers, number and date formatting with masks,
 * and the compact yyyymmddhhnnss date-time text. Every test is table-driven, each row holding an
 * input and the exact result expected, with the input streamed so a failure names its row.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;

namespace {

// Runs a test under a comma-decimal global locale (C and C++), so any locale dependence of
// the formatting shows up as a wrong separator.
class FscUtilNumeros : public ::testing::Test {
protected:
  // Held as a member so the locale is in place for the whole test body, from before the first case
  // to after the last.
  fiscorra::test::LocaleComVirgula locale_;
};

}  // namespace

TEST_F(FscUtilNumeros, RoundingAndTruncation) {
  struct Caso {
    double valor;
    int expoente;
    double esperado;
  } casos[] = {
      {2.5, 0, 3},       {-2.5, 0, -3},      {0.4, 0, 0},          {2.675, -2, 2.68},
      {1.005, -2, 1.01}, {-1.005, -2, -1.01}, {1234.5, 1, 1230},   {1250, 2, 1300},
      {0.0049, -2, 0},   {0.005, -2, 0.01},  {1e300, -9, 1e300},   {123456789.123456789, -4, 123456789.1235},
      {9.5, 127, 0},     {1.23e-200, -128, 0},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ArredondarCasas(c.valor, c.expoente), c.esperado) << c.valor << " e" << c.expoente;
  EXPECT_TRUE(std::isnan(ArredondarCasas(std::nan(""), -2)));

  // TruncarSeguro cuts toward zero except when a value lies within a tiny distance of the next
  // integer (2.9999999999 gives 3, 2.99 gives 2). It saturates at the int64 limits and maps NaN to
  // 0. The literal 9007199254740993.0 is already 2^53 as a double, so that row expects
  // 9007199254740992.
  struct Trunc {
    double valor;
    std::int64_t esperado;
  } truncs[] = {
      {2.9999999999, 3}, {2.99, 2}, {-2.99, -2}, {-2.9999999999, -3}, {0, 0},
      {9007199254740993.0, 9007199254740992},
      {1e30, std::numeric_limits<std::int64_t>::max()},
      {-1e30, std::numeric_limits<std::int64_t>::min()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
      {std::nan(""), 0},
  };
  for (const auto& c : truncs) EXPECT_EQ(TruncarSeguro(c.valor), c.esperado) << c.valor;
}

// The result is -1, 0 or 1. The difference is rounded to 9 decimals and counts as equal when not
// above the tolerance, so -5 against 5 with 9.99 differs by 10 and gives -1.
TEST_F(FscUtilNumeros, CompareWithTolerance) {
  struct Caso {
    double a, b, tolerancia;
    int esperado;
  } casos[] = {
      {1.0, 1.0000000004, 0, 0},  // difference rounds to 0 at 9 decimals
      {1.01, 1.0, 0.001, 1},
      {1.0, 1.01, 0.001, -1},
      {1.01, 1.0, 0.01, 0},       // 0.010000000000000009 rounds to 0.01
      {100.0, 100.0, 0, 0},
      {-5, 5, 9.99, -1},
  };
  for (const auto& c : casos)
    EXPECT_EQ(CompararComTolerancia(c.a, c.b, c.tolerancia), c.esperado) << c.a << " " << c.b;
}

// Comma or dot is accepted as the decimal separator, with surrounding spaces, a sign and an
// exponent.
TEST_F(FscUtilNumeros, ReadingNumbers) {
  struct Caso {
    std::string texto;
    double valor;
  } validos[] = {{"1,5", 1.5}, {"1.5", 1.5}, {" 2 ", 2}, {"-3,25", -3.25}, {"+4", 4}, {"1e3", 1000}};
  for (const auto& c : validos) {
    EXPECT_EQ(TextoParaValor(c.texto), c.valor) << c.texto;
    EXPECT_EQ(TextoParaValorOuPadrao(c.texto, 7), c.valor) << c.texto;
  }
  // Rejected: grouped thousands, inner spaces, empty text, overflow, nan, inf and hex.
  // TextoParaValor raises EConvertError, while TextoParaValorOuPadrao returns the default instead.
  for (const std::string ruim : {"1.234,5", "x", "", "1e999", "nan", "inf", "1 2", "0x10"}) {
    EXPECT_THROW(TextoParaValor(ruim), EConvertError) << ruim;
    EXPECT_EQ(TextoParaValorOuPadrao(ruim, 7), 7) << ruim;
  }
  try {
    TextoParaValor("abc");
  } catch (const EConvertError& e) {
    EXPECT_NE(e.Message().find("'abc'"), std::string::npos);
  }
}

// Without a mask the value is written with up to 15 significant digits and no trailing zeros (1/3
// gives fifteen 3s). A mask fixes the decimals, but grouping commas in it are ignored, and a
// result rounding to zero loses its minus sign. The Currency overload rounds the same way:
// DeUnidades(-922337203685477580) is -92233720368547.7580, shown at two decimals as ...76.
// MascaraDecimais builds 0, a point and n zeros, prefixed by a comma when grouping is asked.
TEST_F(FscUtilNumeros, ValueToTextAndMasks) {
  struct Caso {
    std::string obtido, esperado;
  } casos[] = {
      {ValorParaTexto(1.5), "1.5"},
      {ValorParaTexto(10), "10"},
      {ValorParaTexto(1.0 / 3), "0.333333333333333"},
      {ValorParaTexto(-0.25, ','), "-0,25"},
      {ValorParaTexto(1234.5, ',', "0.00"), "1234,50"},
      {ValorParaTexto(1234.5, '.', ",0.00"), "1234.50"},  // never grouped
      {ValorParaTexto(4, '.', "#0.00"), "4.00"},
      {ValorParaTexto(0.5, '.', "#0.00"), "0.50"},
      {ValorParaTexto(2.675, '.', "0.00"), "2.68"},
      {ValorParaTexto(1.005, '.', "0.00"), "1.01"},
      {ValorParaTexto(-0.001, '.', "0.00"), "0.00"},       // no negative zero
      {ValorParaTexto(12.3456789, '.', "0.0000000000"), "12.3456789000"},
      {ValorParaTexto(2.5, '.', "0"), "3"},
      {ValorParaTexto(Currency(1234.5678), ',', "0.000"), "1234,568"},
      {ValorParaTexto(Currency::DeUnidades(-922337203685477580LL), '.', "0.00"),
       "-92233720368547.76"},
      {ValorParaTexto(Currency(10), '.'), "10"},
      {ValorParaTexto(Currency(0.25), ','), "0,25"},
      {MascaraDecimais(0, true), "0"},
      {MascaraDecimais(3, false), "0.000"},
      {MascaraDecimais(2, true), ",0.00"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado);
}

// FormatarNumeroBr groups thousands with dots and uses a comma for decimals; rounding may carry
// into a new group (999.995 gives 1.000,00). '#' marks an optional digit, so 0.5 with '#.##' loses
// its leading zero. Quoted text and a leading prefix such as 'R$ ' are copied, and 1e20 is written
// in full.
TEST_F(FscUtilNumeros, BrazilianNumberFormatting) {
  struct Caso {
    double valor;
    std::string mascara, esperado;
  } casos[] = {
      {1234.5, ",0.00", "1.234,50"},
      {1234567.891, ",0.00", "1.234.567,89"},
      {-1234.5, ",0.00", "-1.234,50"},
      {0, ",0.00", "0,00"},
      {999.995, ",0.00", "1.000,00"},
      {123, ",0.00", "123,00"},
      {5, "+,0.00", "+5,00"},
      {5, "-,0.00", "-5,00"},
      {1.5, ",0.##", "1,5"},
      {2, ",0.##", "2"},
      {1234.5, "#,##0.00", "1.234,50"},
      {12.5, "0.0000", "12,5000"},
      {0.5, "#.##", ",5"},
      {7, "R$ ,0.00", "R$ 7,00"},
      {7, "0.00 'un'", "7,00 un"},
      {1e20, ",0", "100.000.000.000.000.000.000"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(FormatarNumeroBr(c.valor, c.mascara), c.esperado) << c.valor << " " << c.mascara;
  // With no mask it uses ',0.00'; an empty mask falls back to the shortest plain form, '1,5'.
  EXPECT_EQ(FormatarNumeroBr(1234.5), "1.234,50");  // default mask
  EXPECT_EQ(FormatarNumeroBr(Currency(1234567.8949), ",0.000"), "1.234.567,895");
  EXPECT_EQ(FormatarNumeroBr(Currency(-0.004)), "0,00");
  EXPECT_EQ(FormatarNumeroBr(1.5, ""), "1,5");
}

// Mask letters work in either case, 'zzz' is milliseconds and quoted text is literal. TDateTime
// counts days from 30/12/1899 with the time as a fraction, so 36526.75 is 01/01/2000 at 18:00.
TEST_F(FscUtilNumeros, DateFormatting) {
  const TDateTime t = CodificarDataHora(2018, 2, 28, 13, 5, 9, 7);
  struct Caso {
    TDateTime valor;
    std::string mascara, esperado;
  } casos[] = {
      {t, "DD/MM/YYYY hh:nn:ss", "28/02/2018 13:05:09"},
      {t, "dd/mm/yy hh:nn:ss:zzz", "28/02/18 13:05:09:007"},
      {t, "yyyy-mm-dd", "2018-02-28"},
      {t, "hh:mm", "13:05"},  // "m" after an hour means minutes
      {t, "d/m/yyyy h:n:s", "28/2/2018 13:5:9"},
      {t, "'dia' dd", "dia 28"},
      {36526.75, "DD/MM/YYYY hh:nn:ss", "01/01/2000 18:00:00"},
      {0, "DD/MM/YYYY hh:nn:ss", "30/12/1899 00:00:00"},
      {CodificarDataHora(2024, 2, 29, 23, 59, 59, 999), "DD/MM/YYYY hh:nn:ss:zzz", "29/02/2024 23:59:59:999"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(FormatarDataHoraBr(c.valor, c.mascara), c.esperado) << c.mascara;
  EXPECT_EQ(FormatarDataHoraBr(t), "28/02/2018 13:05:09");
  EXPECT_EQ(FormatarDataBr(t), "28/02/2018");
  // FormatarDataBr drops the time of day even when the mask asks for hours.
  EXPECT_EQ(FormatarDataBr(t, "DD/MM/YYYY hh:nn"), "28/02/2018 00:00");
  EXPECT_EQ(DataHoraCompacta(t), "20180228130509");
}

// Text is trimmed and missing trailing parts count as 0. A non-digit time field counts as 0, while
// a non-digit or impossible date (31 February, month 13) or hour 24 with minute 60 makes the whole
// result 0.
TEST_F(FscUtilNumeros, ReadingCompactDateTime) {
  struct Caso {
    std::string texto;
    TDateTime esperado;
  } casos[] = {
      {"20180228130509", CodificarDataHora(2018, 2, 28, 13, 5, 9)},
      {" 20000101000000 ", 36526},
      {"2018022813", CodificarDataHora(2018, 2, 28, 13, 0, 0)},  // missing parts count as 0
      {"20180228ab0509", CodificarDataHora(2018, 2, 28, 0, 5, 9)},
      {"20180231101010", 0},  // 31 February
      {"20181301000000", 0},
      {"20180228246000", 0},
      {"2018ab28130509", 0},
      {"", 0},
  };
  for (const auto& c : casos) EXPECT_EQ(LerDataHoraCompacta(c.texto), c.esperado) << c.texto;
  // Valid dates, including a leap day and year 1, survive a round trip through parsing and
  // formatting.
  for (const std::string s : {"19991231235959", "20240229000000", "00010101000000"})
    EXPECT_EQ(DataHoraCompacta(LerDataHoraCompacta(s)), s);
}
