/*
 * Holds the process-wide time-zone setting and turns it into "±hh:mm" offsets. FusoHorarioDaUF
 * reads the shared configuration's mode first, and only in per-state mode does it consult the
 * state tables and EmHorarioDeVerao. EmHorarioDeVerao rests on the calendar helpers, which find
 * the season's start, its February end shifted around Carnival, and Carnival from Easter.
 * FusoDoTexto and InstanteUtc work the other way: one reads an offset from an ISO text, the other
 * removes an offset from a local moment.
 */
#include "core/FscTimeZone.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"

namespace fiscorra::core {

namespace {

bool Contem(std::initializer_list<std::string_view> lista, std::string_view sigla) {
  return std::find(lista.begin(), lista.end(), sigla) != lista.end();
}

bool ObservouVerao(std::string_view sigla) {
  return Contem({"MT", "MS", "GO", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF"}, sigla);
}

// The last summer-time season started in 2018 and ended on 2019-02-17; Brazil abolished
// summer time afterwards.
constexpr int kUltimoInicioDeVerao = 2018;

// Characters 2-3 or 5-6 of a manual offset as a number; -99 when they are not two digits.
int DoisDigitos(char32_t a, char32_t b) {
  if (!EhDigito(a) || !EhDigito(b)) return -99;
  return static_cast<int>(a - U'0') * 10 + static_cast<int>(b - U'0');
}

}  // namespace

// --- Setting -------------------------------------------------------------------------------------

void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao modo) {
  // Setting the mode it already has changes nothing, so a manual text survives being set to manual
  // again.
  if (modo == modo_) return;
  modo_ = modo;
  // Leaving manual mode discards the text; entering it with no text seeds the text with the system
  // offset, so manual mode starts from a usable offset.
  if (modo_ != TTimeZoneModoDeteccao::tzManual)
    texto_.clear();
  else if (texto_.empty())
    texto_ = FusoHorarioDoSistema();
}

void TTimeZoneConf::SetTimeZoneStr(const std::string& valor) {
  // An unchanged value returns before the mode test, so it is not cleared even outside manual
  // mode.
  if (valor == texto_) return;
  if (modo_ != TTimeZoneModoDeteccao::tzManual) {
    texto_.clear();
    return;
  }
  if (Trim(valor).empty()) {
    texto_ = FusoHorarioDoSistema();
    return;
  }
  std::vector<char32_t> c;
  // Characters are counted as UTF-8 code points, so a multi-byte character counts once toward the
  // six.
  for (std::size_t pos = 0; pos < valor.size();) c.push_back(Utf8Proximo(valor, pos));
  if (c.size() != 6) throw Exception("Tamanho de TimeZone deve ser 6. Ex: -03:00");
  if (c[0] != U'+' && c[0] != U'-')
    throw Exception("Primeiro caractere deve ser \"+,-\". Ex: -03:00");
  if (c[3] != U':') throw Exception("Quarto caractere deve ser \":\". Ex: -03:00");
  const int hora = DoisDigitos(c[1], c[2]);
  // DoisDigitos gives no negative value except -99 for non-digits, so the accepted hours are 00 to
  // 14 whatever the sign.
  if (hora < -11 || hora > 14) throw Exception("Hora deve estar entre -11 a +14. Ex: -03:00");
  const int minuto = DoisDigitos(c[4], c[5]);
  if (minuto < 0 || minuto > 59) throw Exception("Minuto deve estar entre 0 a 59. Ex: -03:00");
  texto_ = valor;
}

TTimeZoneConf& ConfigFusoHorario() {
  static TTimeZoneConf instancia;
  return instancia;
}

// --- Offsets -------------------------------------------------------------------------------------

std::string FusoHorarioDoSistema() {
  const std::time_t agora = std::time(nullptr);
  std::tm local{};
  long segundos = 0;
  // tm_gmtoff holds seconds east of UTC. If localtime_r fails, the offset stays 0 and "+00:00" is
  // returned. For example, -10800 s is 180 minutes and gives "-03:00".
  if (localtime_r(&agora, &local) != nullptr) segundos = local.tm_gmtoff;
  const char sinal = segundos < 0 ? '-' : '+';
  const long minutos = (segundos < 0 ? -segundos : segundos) / 60;
  return sinal + InteiroComZerosFixos(minutos / 60, 2) + ":" + InteiroComZerosFixos(minutos % 60, 2);
}

std::string FusoHorarioDaUF(std::string_view sigla, TDateTime momento) {
  const TTimeZoneConf& conf = ConfigFusoHorario();
  switch (conf.ModoDeteccao()) {
    case TTimeZoneModoDeteccao::tzSistema:
      return FusoHorarioDoSistema();
    case TTimeZoneModoDeteccao::tzManual:
      return conf.TimeZoneStr();
    case TTimeZoneModoDeteccao::tzUF:
      break;
  }
  // States 90 and 91 and an empty state fall back to DF, and any state not listed below gets
  // -03:00.
  if (sigla.empty() || sigla == "90" || sigla == "91") sigla = "DF";
  // ObservouVerao does not list AM, RR or RO, so in this group only MT and MS can answer -03:00.
  if (Contem({"AM", "RR", "RO", "MT", "MS"}, sigla))
    return EmHorarioDeVerao(sigla, momento) ? "-03:00" : "-04:00";
  if (Contem({"AP", "PA", "MA", "PI", "TO", "GO", "CE", "RN", "PB", "PE", "AL", "SE", "BA", "MG",
              "ES", "RJ", "SP", "PR", "SC", "RS", "DF"},
             sigla))
    return EmHorarioDeVerao(sigla, momento) ? "-02:00" : "-03:00";
  if (sigla == "AC") return "-05:00";
  return "-03:00";
}

bool EmHorarioDeVerao(std::string_view sigla, TDateTime momento) {
  if (!ObservouVerao(sigla)) return false;
  const DataHoraCivil data = DecodificarDataHora(momento);
  // A season is named by the year it starts, so a moment from January to September belongs to the
  // season begun the previous year.
  const int inicio = data.mes < 10 ? data.ano - 1 : data.ano;
  if (inicio < 1 || inicio > kUltimoInicioDeVerao) return false;  // no calendar before year 1
  // Both bounds are the TDateTime values of the dates, compared with the full moment including its
  // time of day.
  return InicioDoVerao(inicio) <= momento && momento <= FimDoVerao(inicio + 1);
}

std::string DataHoraIsoSemFuso(TDateTime momento) {
  const DataHoraCivil d = DecodificarDataHora(momento);
  return InteiroComZerosFixos(d.ano, 4) + "-" + InteiroComZerosFixos(d.mes, 2) + "-" +
         InteiroComZerosFixos(d.dia, 2) + "T" + InteiroComZerosFixos(d.hora, 2) + ":" +
         InteiroComZerosFixos(d.minuto, 2) + ":" + InteiroComZerosFixos(d.segundo, 2);
}

std::string FusoDoTexto(std::string_view t) {
  // Only what follows the time of day counts: the date's own hyphens are not an offset.
  const std::size_t hora = t.find('T');
  // hora + 9 skips "T" and "hh:mm:ss"; a shorter text has no room for an offset and gives an empty
  // result.
  if (hora == std::string_view::npos || t.size() < hora + 9) return {};
  const std::string_view resto = t.substr(hora + 9);
  if (resto == "Z") return "+00:00";
  if (resto.size() < 6) return {};
  // The offset is the last six characters. For a text ending in T10:00:00.5-03:00, the remainder
  // is ".5-03:00", the middle is ".5", and the answer is "-03:00".
  const std::string_view fuso = resto.substr(resto.size() - 6);
  auto digito = [](char c) { return c >= '0' && c <= '9'; };
  if ((fuso[0] != '+' && fuso[0] != '-') || !digito(fuso[1]) || !digito(fuso[2]) ||
      fuso[3] != ':' || !digito(fuso[4]) || !digito(fuso[5]))
    return {};
  // Between the seconds and the offset only a fraction of a second may stand.
  const std::string_view meio = resto.substr(0, resto.size() - 6);
  if (!meio.empty() && (meio[0] != '.' || meio.size() < 2 ||
                        !std::all_of(meio.begin() + 1, meio.end(), digito)))
    return {};
  const int horas = (fuso[1] - '0') * 10 + (fuso[2] - '0');
  const int minutos = (fuso[4] - '0') * 10 + (fuso[5] - '0');
  if (horas > 14 || minutos > 59) return {};
  return std::string(fuso);
}

TDateTime InstanteUtc(TDateTime local, std::string_view fuso) {
  if (fuso.size() != 6 || (fuso[0] != '+' && fuso[0] != '-') || fuso[3] != ':') return local;
  auto digito = [](char c) { return c >= '0' && c <= '9'; };
  if (!digito(fuso[1]) || !digito(fuso[2]) || !digito(fuso[4]) || !digito(fuso[5])) return local;
  const int minutos =
      ((fuso[1] - '0') * 10 + (fuso[2] - '0')) * 60 + (fuso[4] - '0') * 10 + (fuso[5] - '0');
  // The offset is subtracted in days: "-03:00" is -180 minutes, and subtracting -180/1440 = -0.125
  // day moves the local moment three hours later.
  return local - (fuso[0] == '-' ? -minutos : minutos) / (24.0 * 60.0);
}

// --- Calendar ------------------------------------------------------------------------------------

TDateTime InicioDoVerao(int ano) {
  // From 2018 on, the season starts on the first Sunday of November instead of the third Sunday of
  // October.
  return ano < 2018 ? TerceiroDomingo(ano, 10) : PrimeiroDomingo(ano, 11);
}

TDateTime FimDoVerao(int ano) {
  const TDateTime terceiro = TerceiroDomingo(ano, 2);
  const TDateTime domingoDeCarnaval = TercaDeCarnaval(ano) - 2;
  // When the third Sunday of February is Carnival Sunday, two days before Carnival Tuesday, the
  // end moves one week later.
  return terceiro == domingoDeCarnaval ? terceiro + 7 : terceiro;
}

TDateTime PrimeiroDomingo(int ano, int mes) {
  TDateTime dia = CodificarData(ano, mes, 1);
  while (DiaDaSemana(dia) != 1) dia += 1;
  return dia;
}

TDateTime TerceiroDomingo(int ano, int mes) { return PrimeiroDomingo(ano, mes) + 14; }

TDateTime TercaDeCarnaval(int ano) { return DomingoDePascoa(ano) - 47; }

TDateTime DomingoDePascoa(int ano) {
  // The anonymous Gregorian computus: right for every Gregorian year, including those where
  // Gauss's short rule needs its April 25/26 corrections (1954, 1981, 2049, 2076).
  const int a = ano % 19;
  const int b = ano / 100;
  const int c = ano % 100;
  const int d = b / 4;
  const int e = b % 4;
  const int f = (b + 8) / 25;
  const int g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4;
  const int k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int mes = (h + l - 7 * m + 114) / 31;
  const int dia = (h + l - 7 * m + 114) % 31 + 1;
  return CodificarData(ano, mes, dia);
}

}  // namespace fiscorra::core
