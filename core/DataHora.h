#pragma once
// Date-times as the system keeps them: days since 1899-12-30 as a double, the fraction being
// the time of day; 0 stands for "no date". The current time comes from one replaceable clock
// so that tests can fix it.

#include <functional>

namespace fiscorra::core {

using TDateTime = double;

struct DataHoraCivil {
  int ano = 1899, mes = 12, dia = 30;
  int hora = 0, minuto = 0, segundo = 0, milissegundo = 0;
};

bool AnoBissexto(int ano);
int DiasNoMes(int ano, int mes);  // 0 for a month outside 1..12

// False (and `resultado` untouched) for an impossible date or time.
bool TentarCodificarData(int ano, int mes, int dia, TDateTime& resultado);
bool TentarCodificarHora(int hora, int minuto, int segundo, int milissegundo, TDateTime& resultado);
bool TentarCodificarDataHora(const DataHoraCivil& c, TDateTime& resultado);

// Raise EConvertError for an impossible date or time.
TDateTime CodificarData(int ano, int mes, int dia);
TDateTime CodificarHora(int hora, int minuto, int segundo, int milissegundo = 0);
TDateTime CodificarDataHora(int ano, int mes, int dia, int hora, int minuto, int segundo,
                            int milissegundo = 0);

// Civil parts of a date-time, the time rounded to the millisecond. Values before 1899-12-30
// keep the time of day in the absolute fraction, as the stored format defines.
DataHoraCivil DecodificarDataHora(TDateTime t);

TDateTime SomenteData(TDateTime t);  // time part dropped
TDateTime SomenteHora(TDateTime t);  // date part dropped
int DiaDaSemana(TDateTime t);        // 1 = Sunday ... 7 = Saturday

// The current local date-time and date from the process clock.
TDateTime Agora();
TDateTime Hoje();

// Replaces the clock; an empty function restores the computer's clock.
void DefinirRelogio(std::function<TDateTime()> relogio);

// The computer's local time of a moment given as seconds since 1970-01-01 UTC, and back.
TDateTime DeUnixLocal(long long segundosUtc);
// A date-time of the computer's local time as seconds since 1970-01-01 UTC, with the zone's
// offset east of UTC at that moment in seconds (summer time included); false when the system
// cannot place it.
bool UnixDeLocal(TDateTime local, long long& segundosUtc, long& deslocamento);
// The UTC date-time of a date-time of the computer's local time; the time itself when the
// system cannot place it.
TDateTime LocalParaUtc(TDateTime local);
// The clock's current moment in UTC: Agora() through LocalParaUtc.
TDateTime AgoraUtc();

}  // namespace fiscorra::core
