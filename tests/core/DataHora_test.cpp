/*
 * Checks the date-time serial: whole days are counted from 1899-12-30 as day 0, with negative
 * serials before it, and are round-tripped through encoding and decoding. It also covers
 * impossible dates, millisecond precision, weekday numbering, a clock that can be fixed, and local
 * time from Unix seconds.
 */
#include "core/DataHora.h"

#include <gtest/gtest.h>

#include "core/FscDFeException.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;

TEST(DataHora, KnownCivilDates) {
  struct Caso {
    int a, m, d;
    double serial;
  } casos[] = {
      {1899, 12, 30, 0},     {1899, 12, 29, -1},   {1900, 1, 1, 2},     {1970, 1, 1, 25569},
      {2000, 2, 29, 36585},  {2018, 6, 1, 43252},  {2019, 2, 17, 43513}, {9999, 12, 31, 2958465},
      {1, 1, 1, -693593},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(CodificarData(c.a, c.m, c.d), c.serial) << c.a << "-" << c.m << "-" << c.d;
    const auto civil = DecodificarDataHora(c.serial);
    EXPECT_EQ(civil.ano, c.a);
    EXPECT_EQ(civil.mes, c.m);
    EXPECT_EQ(civil.dia, c.d);
  }
  TDateTime t;
  // For an impossible date or time, the Tentar functions return false, while CodificarData throws
  // EConvertError.
  EXPECT_FALSE(TentarCodificarData(2018, 2, 29, t));
  EXPECT_FALSE(TentarCodificarData(2018, 13, 1, t));
  EXPECT_FALSE(TentarCodificarHora(24, 0, 0, 0, t));
  EXPECT_THROW(CodificarData(2019, 2, 29), EConvertError);
}

TEST(DataHora, TimeOfDayRoundTripsToTheMillisecond) {
  const TDateTime t = CodificarDataHora(2019, 5, 10, 14, 30, 59, 999);
  const auto c = DecodificarDataHora(t);
  EXPECT_EQ(c.hora, 14);
  EXPECT_EQ(c.minuto, 30);
  EXPECT_EQ(c.segundo, 59);
  EXPECT_EQ(c.milissegundo, 999);
  // Just below midnight rounds into the next day, not to 24:00:00.
  const auto d = DecodificarDataHora(CodificarData(2019, 5, 10) + 0.9999999999);
  EXPECT_EQ(d.dia, 11);
  EXPECT_EQ(d.hora, 0);
  EXPECT_EQ(DiaDaSemana(CodificarData(2026, 12, 12)), 7);  // a Saturday
  // 2026-12-12, a Saturday, gives 7 and 1899-12-31, a Sunday, gives 1, so weeks are numbered from
  // Sunday as 1.
  EXPECT_EQ(DiaDaSemana(CodificarData(1899, 12, 31)), 1);
}

TEST(DataHora, ClockCanBeFixedAndLocalTimeFollowsTz) {
  {
    fiscorra::test::FixedClock relogio(CodificarDataHora(2020, 1, 2, 3, 4, 5));
    EXPECT_EQ(Agora(), CodificarDataHora(2020, 1, 2, 3, 4, 5));
    EXPECT_EQ(Hoje(), CodificarData(2020, 1, 2));
  }
  // Once FixedClock leaves its scope, Agora reads the real clock again.
  EXPECT_GT(Agora(), CodificarData(2020, 1, 1));
  fiscorra::test::TzScope tz("America/Sao_Paulo");
  // 2018-11-04 03:00 UTC was 01:00 summer time in Sao Paulo.
  const auto c = DecodificarDataHora(DeUnixLocal(1541300400));
  EXPECT_EQ(c.hora, 1);
}
