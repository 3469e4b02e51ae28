/*
 * Tests the offset logic behind document date-times. It covers Easter, carnival and summer-time
 * season dates, and the per-state offset under each detection mode of the process-wide
 * configuration. It also covers validation of a manual offset text, offsets read from ISO texts
 * and conversion of local time to UTC. TzScope pins the computer's zone wherever a test depends on
 * it. ConfigFusoScope copies the global configuration on entry and assigns it back on exit, so
 * modes set here do not leak into other tests.
 */
#include "core/FscTimeZone.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "core/FscDFeException.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;
using fiscorra::test::TzScope;

namespace {

// Pins the process-wide time-zone setting for one test and restores it afterwards.
class ConfigFusoScope {
public:
  explicit ConfigFusoScope(TTimeZoneModoDeteccao modo) {
    // The copy is taken before the mode changes, so the destructor restores the prior state,
    // manual text included.
    salvo_.Assign(ConfigFusoHorario());
    ConfigFusoHorario().SetModoDeteccao(modo);
  }
  ~ConfigFusoScope() { ConfigFusoHorario().Assign(salvo_); }

private:
  TTimeZoneConf salvo_;
};

TDateTime Data(int ano, int mes, int dia, int hora = 0) {
  return CodificarDataHora(ano, mes, dia, hora, 0, 0);
}

// Comparing through the ISO text makes a mismatch print a readable date instead of a serial
// number.
std::string Texto(TDateTime t) { return DataHoraIsoSemFuso(t); }

}  // namespace

TEST(Calendario, DomingoDePascoa) {
  struct Caso {
    int ano, mes, dia;
  };
  // 1954, 1981, 2049 and 2076 are the years where Gauss's short rule needs its corrections.
  for (const Caso c : {Caso{1900, 4, 15}, Caso{1913, 3, 23}, Caso{1943, 4, 25}, Caso{1954, 4, 18},
                       Caso{1981, 4, 19}, Caso{2000, 4, 23}, Caso{2008, 3, 23}, Caso{2011, 4, 24},
                       Caso{2015, 4, 5}, Caso{2018, 4, 1}, Caso{2019, 4, 21}, Caso{2024, 3, 31},
                       Caso{2025, 4, 20}, Caso{2038, 4, 25}, Caso{2049, 4, 18}, Caso{2076, 4, 19},
                       Caso{2099, 4, 12}, Caso{2285, 3, 22}}) {
    EXPECT_EQ(Texto(DomingoDePascoa(c.ano)), Texto(Data(c.ano, c.mes, c.dia))) << c.ano;
    // DiaDaSemana returns 1 for Sunday, so every Easter must give 1.
    EXPECT_EQ(DiaDaSemana(DomingoDePascoa(c.ano)), 1) << c.ano;
  }
  // Carnival Tuesday falls 47 days before Easter: 2018-04-01 minus 47 days is 2018-02-13.
  EXPECT_EQ(Texto(TercaDeCarnaval(2018)), "2018-02-13T00:00:00");
  EXPECT_EQ(Texto(TercaDeCarnaval(2015)), "2015-02-17T00:00:00");
}

TEST(Calendario, InicioEFimDoVerao) {
  EXPECT_EQ(Texto(PrimeiroDomingo(2018, 11)), "2018-11-04T00:00:00");
  EXPECT_EQ(Texto(TerceiroDomingo(2017, 10)), "2017-10-15T00:00:00");
  // The season starts on the third Sunday of October in 2017 and on the first Sunday of November
  // in 2018.
  EXPECT_EQ(Texto(InicioDoVerao(2017)), "2017-10-15T00:00:00");
  EXPECT_EQ(Texto(InicioDoVerao(2018)), "2018-11-04T00:00:00");
  EXPECT_EQ(Texto(FimDoVerao(2018)), "2018-02-18T00:00:00");
  EXPECT_EQ(Texto(FimDoVerao(2015)), "2015-02-22T00:00:00");  // third Sunday was carnival Sunday
  // In 2012 the third Sunday, February 19, was carnival Sunday, so the end moves one week later to
  // the 26th.
  EXPECT_EQ(Texto(FimDoVerao(2012)), "2012-02-26T00:00:00");
  EXPECT_EQ(Texto(FimDoVerao(2019)), "2019-02-17T00:00:00");
}

TEST(HorarioDeVerao, RegraPorEstado) {
  // Under tzUF, FusoHorarioDaUF applies the per-state rule to the moment it is given.
  ConfigFusoScope fuso(TTimeZoneModoDeteccao::tzUF);
  struct Caso {
    const char* sigla;
    TDateTime momento;
    const char* esperado;
  };
  for (const Caso c : {
           Caso{"SP", Data(2018, 11, 4), "-02:00"},  // first Sunday of November
           Caso{"SP", Data(2018, 11, 3, 23), "-03:00"},
           Caso{"SP", Data(2017, 10, 15), "-02:00"},  // third Sunday of October
           Caso{"SP", Data(2017, 10, 14, 12), "-03:00"},
           Caso{"SP", Data(2018, 2, 17, 23), "-02:00"},
           Caso{"SP", Data(2018, 2, 18), "-02:00"},  // the end day counts at 00:00 only
           Caso{"SP", Data(2018, 2, 18, 12), "-03:00"},
           Caso{"SP", Data(2015, 2, 21, 12), "-02:00"},  // a week longer: carnival
           Caso{"SP", Data(2015, 2, 22, 12), "-03:00"},
           Caso{"SP", Data(2019, 2, 16, 12), "-02:00"},  // the last season
           Caso{"SP", Data(2019, 2, 17, 12), "-03:00"},
           Caso{"SP", Data(2019, 11, 3, 12), "-03:00"},  // summer time abolished
           Caso{"SP", Data(2019, 12, 25, 12), "-03:00"},
           Caso{"SP", Data(2020, 1, 15, 12), "-03:00"},
           Caso{"SP", Data(2024, 12, 1, 12), "-03:00"},
           Caso{"MT", Data(2018, 12, 1), "-03:00"},
           Caso{"MT", Data(2018, 7, 1), "-04:00"},
           Caso{"AM", Data(2018, 12, 1), "-04:00"},
           Caso{"AC", Data(2018, 12, 1), "-05:00"},
           Caso{"BA", Data(2018, 12, 1), "-03:00"},
           Caso{"rj", Data(2018, 12, 1), "-03:00"},  // letters compared as passed
           Caso{"EX", Data(2018, 12, 1), "-03:00"},
           Caso{"91", Data(2018, 12, 1), "-02:00"},  // read as DF
           Caso{"", Data(2018, 12, 1), "-02:00"},
           Caso{"DF", Data(2018, 7, 1), "-03:00"},
       }) {
    EXPECT_EQ(FusoHorarioDaUF(c.sigla, c.momento), c.esperado)
        << c.sigla << " " << Texto(c.momento);
  }
  // EmHorarioDeVerao gives only the summer flag: GO is in season in December 2018, and AM is not.
  EXPECT_TRUE(EmHorarioDeVerao("GO", Data(2018, 12, 1)));
  EXPECT_FALSE(EmHorarioDeVerao("AM", Data(2018, 12, 1)));
  EXPECT_FALSE(EmHorarioDeVerao("91", Data(2018, 12, 1)));  // only the offset reads it as DF
  EXPECT_FALSE(EmHorarioDeVerao("SP", CodificarData(1, 1, 1)));  // never raises
}

// The rule against the system's tz database, day by day at noon, for 2008 to 2025. In these
// years the three zones followed the national rule exactly, so no season is left out (the
// states that differed in single seasons of this period, Bahia in 2011/2012 and Tocantins in
// 2012/2013, are states the rule lists without summer time and lie in other zones).
TEST(HorarioDeVerao, ConfereComBaseDeFusosDoSistema) {
  struct Zona {
    const char* tz;
    const char* sigla;
  };
  ConfigFusoScope fuso(TTimeZoneModoDeteccao::tzUF);
  for (const Zona z : {Zona{"America/Sao_Paulo", "SP"}, Zona{"America/Cuiaba", "MT"},
                       Zona{"America/Campo_Grande", "MS"}}) {
    if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + z.tz))
      GTEST_SKIP() << "tz database not installed (/usr/share/zoneinfo/" << z.tz << ")";
    TzScope pin(z.tz);
    int diasDeVerao = 0;
    int divergencias = 0;
    for (TDateTime dia = Data(2008, 1, 1); dia <= Data(2025, 12, 31); dia += 1) {
      const DataHoraCivil c = DecodificarDataHora(dia);
      // Noon on each civil day is turned into an instant by mktime and read back by localtime_r,
      // which gives the database's offset and summer flag.
      std::tm local{};
      local.tm_year = c.ano - 1900;
      local.tm_mon = c.mes - 1;
      local.tm_mday = c.dia;
      local.tm_hour = 12;
      // -1 lets mktime decide whether summer time applies, instead of the test imposing it.
      local.tm_isdst = -1;
      const std::time_t instante = std::mktime(&local);
      std::tm visto{};
      ASSERT_NE(localtime_r(&instante, &visto), nullptr);
      const bool verao = visto.tm_isdst > 0;
      // tm_gmtoff is the offset in seconds east of UTC, so -7200 becomes -120 minutes.
      const long minutos = visto.tm_gmtoff / 60;
      // Builds "-02:00" from -120 as a sign, a zero, 120 / 60 = 2 and ":00". This form holds for
      // whole-hour, single-digit offsets, which covers the three zones here.
      const std::string esperado = std::string(minutos < 0 ? "-" : "+") + "0" +
                                   std::to_string((minutos < 0 ? -minutos : minutos) / 60) + ":00";
      const TDateTime meioDia = dia + 0.5;
      if (EmHorarioDeVerao(z.sigla, meioDia) != verao ||
          FusoHorarioDaUF(z.sigla, meioDia) != esperado) {
        // Only the first five divergences are printed so the log stays short, but every divergence
        // is counted.
        if (++divergencias <= 5)
          ADD_FAILURE() << z.tz << " " << Texto(meioDia) << ": tz database " << esperado
                        << (verao ? " (summer)" : "") << ", rule "
                        << FusoHorarioDaUF(z.sigla, meioDia);
      }
      diasDeVerao += verao ? 1 : 0;
    }
    EXPECT_EQ(divergencias, 0) << z.tz;
    // 11 × 120 = 1320 days confirms that the database really records the seasons being compared.
    EXPECT_GT(diasDeVerao, 11 * 120) << z.tz;  // eleven seasons of about four months
  }
}

TEST(FusoHorario, ModoSistemaUsaOFusoDoComputador) {
  ConfigFusoScope fuso(TTimeZoneModoDeteccao::tzSistema);
  {
    TzScope pin("America/Manaus");
    EXPECT_EQ(FusoHorarioDoSistema(), "-04:00");
    // Under tzSistema, the state and the date are ignored and the pinned zone's offset comes back.
    EXPECT_EQ(FusoHorarioDaUF("SP", Data(2018, 12, 1)), "-04:00");  // the date is not used
  }
  {
    TzScope pin("Asia/Kolkata");
    // Half-hour offsets keep their minutes.
    EXPECT_EQ(FusoHorarioDoSistema(), "+05:30");
  }
  {
    TzScope pin("UTC");
    EXPECT_EQ(FusoHorarioDoSistema(), "+00:00");
  }
}

TEST(FusoHorario, TextoManual) {
  ConfigFusoScope fuso(TTimeZoneModoDeteccao::tzManual);
  TzScope pin("America/Manaus");
  TTimeZoneConf& conf = ConfigFusoHorario();
  // Under tzManual, this text is returned for every state and date.
  conf.SetTimeZoneStr("+14:00");
  EXPECT_EQ(conf.TimeZoneStr(), "+14:00");
  EXPECT_EQ(FusoHorarioDaUF("SP", Data(2018, 12, 1)), "+14:00");

  struct Caso {
    const char* texto;
    const char* mensagem;
  };
  for (const Caso c : {
           // Each malformed text is refused with its own message, and an hour that is not a number
           // reports the hour range.
           Caso{"-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
           Caso{"-3:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
           Caso{" -03:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
           Caso{"03:000", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
           Caso{"-03-00", "Quarto caractere deve ser \":\". Ex: -03:00"},
           Caso{"+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
           Caso{"+aa:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
           Caso{"-03:0é", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
       }) {
    try {
      conf.SetTimeZoneStr(c.texto);
      ADD_FAILURE() << "accepted " << c.texto;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.mensagem) << c.texto;
    }
    // A refused text leaves the earlier value in place.
    EXPECT_EQ(conf.TimeZoneStr(), "+14:00") << "unchanged after " << c.texto;
  }
  conf.SetTimeZoneStr("   ");
  // A blank text takes the pinned zone's offset, -04:00 for Manaus.
  EXPECT_EQ(conf.TimeZoneStr(), "-04:00");  // blank: the computer's offset
}

TEST(FusoHorario, TrocaDeModo) {
  ConfigFusoScope fuso(TTimeZoneModoDeteccao::tzSistema);
  TzScope pin("America/Rio_Branco");
  // A freshly built TTimeZoneConf starts in tzSistema.
  TTimeZoneConf conf;
  EXPECT_EQ(conf.ModoDeteccao(), TTimeZoneModoDeteccao::tzSistema);
  conf.SetTimeZoneStr("-02:00");
  EXPECT_EQ(conf.TimeZoneStr(), "");  // kept empty outside tzManual
  conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  // Entering tzManual fills the text with the computer's offset, -05:00 for Rio Branco. Setting
  // tzManual again while already in it keeps the text set since.
  EXPECT_EQ(conf.TimeZoneStr(), "-05:00");  // captured once on entering
  conf.SetTimeZoneStr("-02:00");
  conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  EXPECT_EQ(conf.TimeZoneStr(), "-02:00");
  conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzUF);
  EXPECT_EQ(conf.TimeZoneStr(), "");  // leaving tzManual loses the text

  TTimeZoneConf manual;
  manual.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  manual.SetTimeZoneStr("+01:00");
  // Assign copies the mode and the text into the global configuration, which ConfigFusoScope
  // restores afterwards.
  ConfigFusoHorario().Assign(manual);
  EXPECT_EQ(FusoHorarioDaUF("SP", Data(2018, 12, 1)), "+01:00");
}

TEST(FusoHorario, DataHoraIsoSemFuso) {
  EXPECT_EQ(DataHoraIsoSemFuso(CodificarDataHora(2019, 1, 2, 3, 4, 5)), "2019-01-02T03:04:05");
  EXPECT_EQ(DataHoraIsoSemFuso(CodificarDataHora(2024, 12, 31, 23, 59, 59)), "2024-12-31T23:59:59");
  ConfigFusoScope fuso(TTimeZoneModoDeteccao::tzUF);
  const TDateTime t = CodificarDataHora(2018, 12, 1, 10, 0, 0);
  const std::string texto = DataHoraIsoSemFuso(t) + FusoHorarioDaUF("PR", t);
  // PR was in summer time in December 2018, hence -02:00.
  EXPECT_EQ(texto, "2018-12-01T10:00:00-02:00");
  // 19 characters of date and time plus 6 of offset.
  EXPECT_EQ(texto.size(), 25u);
}

// The offset a date-time text carries, as a document read from elsewhere gives it.
TEST(FusoHorario, FusoDoTexto) {
  const struct {
    const char* texto;
    const char* fuso;
  } casos[] = {
      {"2018-11-04T10:00:00-02:00", "-02:00"},
      {"2018-11-04T10:00:00+05:30", "+05:30"},
      {"2018-11-04T10:00:00.123-03:00", "-03:00"},
      {"2018-11-04T10:00:00Z", "+00:00"},
      {"2018-11-04T10:00:00", ""},       // no offset: the date's hyphens are not one
      {"2018-11-04", ""},
      {"2018-11-04T10:00:00-3:00", ""},  // malformed
      {"2018-11-04T10:00:00 -03:00", ""},
      {"2018-11-04T10:00:00-03:60", ""},
      {"", ""},
  };
  // Z reads as +00:00, and a text without a well-formed offset gives "".
  for (const auto& c : casos) EXPECT_EQ(FusoDoTexto(c.texto), c.fuso) << c.texto;
  // A kept offset holds only for the moment it came with.
  const TFusoLido lido{CodificarDataHora(2018, 11, 4, 10, 0, 0), "-02:00"};
  EXPECT_EQ(lido.Para(CodificarDataHora(2018, 11, 4, 10, 0, 0)), "-02:00");
  // Para returns the kept offset only for the exact moment it was read with, and "" for any other
  // moment.
  EXPECT_EQ(lido.Para(CodificarDataHora(2018, 11, 4, 11, 0, 0)), "");
}

// A document's local time with its offset, and the computer's local time, as UTC instants.
TEST(FusoHorario, InstantesEmUTC) {
  const TDateTime meioDia = CodificarDataHora(2026, 8, 3, 12, 0, 0);
  const TDateTime hora = 1.0 / 24;
  struct Caso {
    const char* fuso;
    TDateTime esperado;
  };
  // InstanteUtc takes the offset away: -03:00 adds three hours and +05:30 subtracts five and a
  // half. An empty, malformed or Z text leaves the time unchanged.
  for (const Caso& c : {Caso{"-03:00", meioDia + 3 * hora}, Caso{"-04:00", meioDia + 4 * hora},
                        Caso{"+00:00", meioDia}, Caso{"+05:30", meioDia - 5.5 * hora},
                        Caso{"", meioDia}, Caso{"-3:00", meioDia}, Caso{"Z", meioDia}})
    EXPECT_NEAR(InstanteUtc(meioDia, c.fuso), c.esperado, 1e-9) << c.fuso;

  // The computer's zone at that moment, summer time included (São Paulo in January 2018).
  struct Zona {
    const char* tz;
    TDateTime local, utc;
  };
  const TDateTime verao = CodificarDataHora(2018, 1, 10, 12, 0, 0);
  for (const Zona& z :
       {Zona{"UTC", meioDia, meioDia}, Zona{"America/Manaus", meioDia, meioDia + 4 * hora},
        Zona{"America/Sao_Paulo", meioDia, meioDia + 3 * hora},
        Zona{"America/Sao_Paulo", verao, verao + 2 * hora}}) {
    // UTC needs no database file, so only the named zones are looked for.
    if (std::string(z.tz) != "UTC" &&
        !std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / z.tz))
      GTEST_SKIP() << "tz database not installed";
    TzScope zona(z.tz);
    // LocalParaUtc uses the computer's zone at that moment. In January 2018 São Paulo was at
    // -02:00, so local noon is 14:00 UTC.
    EXPECT_NEAR(LocalParaUtc(z.local), z.utc, 1e-9) << z.tz;
  }
}
