/*
 * Converts between civil dates and day counts kept as a double from 1899-12-30, and supplies the
 * current time. Dates go through a day count from 1970-01-01 shifted by 25569 days, and times
 * become millisecond fractions of a day. Agora uses a replaceable clock read under a mutex, or
 * else the system clock in local time. The UTC conversions follow mktime's zone rules.
 */
#include "core/DataHora.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

#include "core/FscDFeException.h"

namespace fiscorra::core {

namespace {

constexpr double kMsPorDia = 86400000.0;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long DiasDesdeEpoch(long long y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the previous year and the
  // leap day ends it. For 1970-01-01: y=1969, era 4, yoe 369, doy 306, doe 135080, and
  // 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilDeDias(long long z, int& ano, int& mes, int& dia) {
  z += 719468;
  // This is the inverse of DiasDesdeEpoch, with 146097 days to a 400-year era. Subtracting 146096
  // floors the division for negative day counts.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  dia = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  mes = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  ano = static_cast<int>(y + (mes <= 2));
}

// 1899-12-30 is 25569 days before 1970-01-01.
constexpr long long kDiasAteEpoch = 25569;

// The mutex and the clock are function statics, so both exist on first use; the mutex guards only
// reading and replacing the function.
std::mutex& MutexRelogio() {
  static std::mutex m;
  return m;
}
std::function<TDateTime()>& Relogio() {
  static std::function<TDateTime()> r;
  return r;
}

}  // namespace

bool AnoBissexto(int ano) { return (ano % 4 == 0) && (ano % 100 != 0 || ano % 400 == 0); }

int DiasNoMes(int ano, int mes) {
  static constexpr int dias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mes < 1 || mes > 12) return 0;
  return mes == 2 && AnoBissexto(ano) ? 29 : dias[mes - 1];
}

bool TentarCodificarData(int ano, int mes, int dia, TDateTime& resultado) {
  // An impossible date such as February 30 is rejected before any arithmetic. For example,
  // 2000-01-01 is 10957 days after 1970-01-01, which gives 36526.
  if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || dia < 1 || dia > DiasNoMes(ano, mes))
    return false;
  resultado = static_cast<double>(DiasDesdeEpoch(ano, static_cast<unsigned>(mes),
                                                 static_cast<unsigned>(dia)) + kDiasAteEpoch);
  return true;
}

bool TentarCodificarHora(int hora, int minuto, int segundo, int ms, TDateTime& resultado) {
  if (hora < 0 || hora > 23 || minuto < 0 || minuto > 59 || segundo < 0 || segundo > 59 ||
      ms < 0 || ms > 999)
    return false;
  // The time is milliseconds of the day over 86400000, so 12:00:00.000 gives 0.5.
  resultado = ((hora * 3600.0 + minuto * 60.0 + segundo) * 1000.0 + ms) / kMsPorDia;
  return true;
}

bool TentarCodificarDataHora(const DataHoraCivil& c, TDateTime& resultado) {
  TDateTime d, h;
  if (!TentarCodificarData(c.ano, c.mes, c.dia, d)) return false;
  if (!TentarCodificarHora(c.hora, c.minuto, c.segundo, c.milissegundo, h)) return false;
  // Before the epoch the time of day is stored as a positive fraction below the day.
  resultado = d >= 0 ? d + h : d - h;
  return true;
}

TDateTime CodificarData(int ano, int mes, int dia) {
  TDateTime r;
  if (!TentarCodificarData(ano, mes, dia, r)) throw EConvertError("Data inválida");
  return r;
}

TDateTime CodificarHora(int hora, int minuto, int segundo, int ms) {
  TDateTime r;
  if (!TentarCodificarHora(hora, minuto, segundo, ms, r)) throw EConvertError("Hora inválida");
  return r;
}

TDateTime CodificarDataHora(int ano, int mes, int dia, int hora, int minuto, int segundo, int ms) {
  TDateTime r;
  if (!TentarCodificarDataHora({ano, mes, dia, hora, minuto, segundo, ms}, r))
    throw EConvertError("Data ou hora inválida");
  return r;
}

DataHoraCivil DecodificarDataHora(TDateTime t) {
  DataHoraCivil c;
  // Non-finite values and those beyond three million days keep the default parts, 1899-12-30
  // 00:00.
  if (!std::isfinite(t) || std::fabs(t) > 3e6) return c;
  double dias = std::trunc(t);
  // The time is read from the absolute fraction, so -1.25 decodes as 1899-12-29 06:00, the inverse
  // of d - h in TentarCodificarDataHora.
  long long ms = std::llround(std::fabs(t - dias) * kMsPorDia);
  if (ms >= static_cast<long long>(kMsPorDia)) {  // rounding reached the next day
    ms -= static_cast<long long>(kMsPorDia);
    dias += t >= 0 ? 1 : -1;
  }
  CivilDeDias(static_cast<long long>(dias) - kDiasAteEpoch, c.ano, c.mes, c.dia);
  c.hora = static_cast<int>(ms / 3600000);
  c.minuto = static_cast<int>(ms / 60000 % 60);
  c.segundo = static_cast<int>(ms / 1000 % 60);
  c.milissegundo = static_cast<int>(ms % 1000);
  return c;
}

TDateTime SomenteData(TDateTime t) { return std::trunc(t); }
TDateTime SomenteHora(TDateTime t) { return std::fabs(t - std::trunc(t)); }

int DiaDaSemana(TDateTime t) {
  // 1899-12-30 was a Saturday (7).
  const long long d = static_cast<long long>(std::trunc(t));
  // Day 0 gives (0+13)%7 = 6, which is Saturday, and day -1 gives (-1+13)%7 = 5, which is Friday.
  // The +7 keeps negative remainders in range.
  const long long r = ((d % 7) + 7 + 6) % 7;  // 0 = Sunday
  return static_cast<int>(r) + 1;
}

TDateTime DeUnixLocal(long long segundosUtc) {
  const std::time_t tt = static_cast<std::time_t>(segundosUtc);
  std::tm tm{};
  localtime_r(&tt, &tm);
  TDateTime r = 0;
  // A leap second (tm_sec 60) is clamped to 59 so the encoding does not fail; if it fails anyway,
  // r stays 0.
  TentarCodificarDataHora({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                           tm.tm_sec > 59 ? 59 : tm.tm_sec, 0},
                          r);
  return r;
}

TDateTime Agora() {
  // The function is copied under the lock and called after the lock is released, so the mutex is
  // not held while a replaced clock runs.
  std::function<TDateTime()> relogio;
  {
    std::lock_guard<std::mutex> lock(MutexRelogio());
    relogio = Relogio();
  }
  if (relogio) return relogio();
  const auto agora = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count();
  const TDateTime base = DeUnixLocal(ms / 1000);
  // Whole seconds come through DeUnixLocal, and the milliseconds are added as a fraction of a day.
  return base + static_cast<double>(ms % 1000) / kMsPorDia;
}

TDateTime Hoje() { return SomenteData(Agora()); }

bool UnixDeLocal(TDateTime local, long long& segundosUtc, long& deslocamento) {
  const DataHoraCivil c = DecodificarDataHora(local);
  std::tm tm{};
  tm.tm_year = c.ano - 1900;
  tm.tm_mon = c.mes - 1;
  tm.tm_mday = c.dia;
  tm.tm_hour = c.hora;
  tm.tm_min = c.minuto;
  tm.tm_sec = c.segundo;
  // A value of -1 lets mktime decide whether summer time applies at that local moment.
  tm.tm_isdst = -1;
  const std::time_t utc = std::mktime(&tm);
  if (utc == static_cast<std::time_t>(-1)) return false;
  segundosUtc = utc;
  deslocamento = tm.tm_gmtoff;
  return true;
}

TDateTime LocalParaUtc(TDateTime local) {
  long long segundos = 0;
  long deslocamento = 0;
  if (!UnixDeLocal(local, segundos, deslocamento)) return local;
  // The offset is subtracted in days: at -10800 seconds, three hours west of UTC, the UTC
  // date-time is local + 0.125.
  return local - static_cast<double>(deslocamento) / 86400.0;
}

TDateTime AgoraUtc() { return LocalParaUtc(Agora()); }

void DefinirRelogio(std::function<TDateTime()> relogio) {
  std::lock_guard<std::mutex> lock(MutexRelogio());
  Relogio() = std::move(relogio);
}

}  // namespace fiscorra::core
