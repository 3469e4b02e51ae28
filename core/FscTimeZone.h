#pragma once
// The UTC offset written after every date-time of the fiscal XML. One process-wide setting says
// how it is found: the computer's own offset, the issuer state's offset with the Brazilian
// summer-time rule, or a fixed text typed by the operator. A date-time of a document is written
// as DataHoraIsoSemFuso(moment) + FusoHorarioDaUF(state letters, moment): 25 characters.
//
// Brazil abolished summer time in 2019: the 2018/2019 season, which ended on 2019-02-17, is the
// last one, and no moment after it is in summer time.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/DataHora.h"

namespace fiscorra::core {

enum class TTimeZoneModoDeteccao : std::uint8_t { tzSistema, tzUF, tzManual };

class TTimeZoneConf {
public:
  TTimeZoneConf() = default;

  TTimeZoneModoDeteccao ModoDeteccao() const { return modo_; }
  // Leaving tzManual empties the text; entering it with no text captures the computer's
  // current offset.
  void SetModoDeteccao(TTimeZoneModoDeteccao modo);

  const std::string& TimeZoneStr() const { return texto_; }
  // Outside tzManual the text stays empty. In tzManual a blank text takes the computer's
  // offset; anything else must be +hh:mm or -hh:mm (hours -11..14, minutes 0..59), else
  // Exception with the reason, leaving the stored text unchanged.
  void SetTimeZoneStr(const std::string& valor);

  // Copies mode and text as they are, without the setters' checks.
  void Assign(const TTimeZoneConf& origem) {
    modo_ = origem.modo_;
    texto_ = origem.texto_;
  }

private:
  TTimeZoneModoDeteccao modo_ = TTimeZoneModoDeteccao::tzSistema;
  std::string texto_;
};

// The process-wide setting (created on first use in tzSistema). Used on the GUI thread only.
TTimeZoneConf& ConfigFusoHorario();

// The offset ("-03:00") for the state and moment, by the process-wide setting. Never fails:
// letters that are not a state give "-03:00"; "90", "91" and "" count as "DF".
std::string FusoHorarioDaUF(std::string_view sigla, TDateTime momento);
// The computer's offset now, as +hh:mm or -hh:mm.
std::string FusoHorarioDoSistema();
// True when the moment lies in a summer-time season and the state observed summer time.
bool EmHorarioDeVerao(std::string_view sigla, TDateTime momento);
// YYYY-MM-DDThh:nn:ss
std::string DataHoraIsoSemFuso(TDateTime momento);

// The UTC offset a document wrote with one of its date-times, kept beside the local time it
// came with. A document read and written again keeps its instants (a date of the former summer
// time keeps its -02:00 whatever the setting says today); a date-time changed since then is no
// longer the one the offset belonged to and takes the setting's offset.
struct TFusoLido {
  TDateTime momento = 0;
  std::string fuso;  // +hh:mm or -hh:mm; empty when the text carried none

  // The kept offset while `dataHora` is still the moment it came with; else empty.
  std::string Para(TDateTime dataHora) const {
    return fuso.empty() || dataHora != momento ? std::string() : fuso;
  }
};

// The offset at the end of an ISO 8601 date-time text: "2018-11-04T10:00:00-02:00" gives
// "-02:00", a final "Z" gives "+00:00"; empty when there is none or it is malformed.
std::string FusoDoTexto(std::string_view dataHora);

// The UTC moment of a local date-time written with the offset `fuso` (+hh:mm or -hh:mm): the
// local time less the offset. A text that is no offset leaves the local time as it is.
TDateTime InstanteUtc(TDateTime local, std::string_view fuso);

// The calendar behind the rule (dates at 00:00).
TDateTime InicioDoVerao(int ano);  // third Sunday of October before 2018, then first of November
TDateTime FimDoVerao(int ano);     // third Sunday of February, a week later on carnival Sunday
TDateTime PrimeiroDomingo(int ano, int mes);
TDateTime TerceiroDomingo(int ano, int mes);
TDateTime TercaDeCarnaval(int ano);  // Easter Sunday minus 47 days
// Easter Sunday of the Gregorian calendar (1981 gives April 19, 2049 April 18).
TDateTime DomingoDePascoa(int ano);

}  // namespace fiscorra::core
