#include "core/fcGerador.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"

namespace fiscorra::core {

namespace {

constexpr std::string_view kNenhumValor = "Nenhum valor informado";
constexpr std::string_view kTamanhoMenor = "Tamanho menor que o mínimo permitido";
constexpr std::string_view kTamanhoMaior = "Tamanho maior que o máximo permitido";
constexpr std::string_view kCasasDecimais = "Numero máximo de casas decimais permitidas ";
constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFormatoAlertaPadrao =
    "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
constexpr std::string_view kMarcaCampoTxt = "\xC2\xA8";  // "¨", closes a TXT placeholder

// Characters XML 1.0 cannot carry, made safe before any value is written, whatever the
// options: each byte that is not part of well-formed UTF-8 is read as its windows-1252
// character (the system's 8-bit text), and the control characters below 32 other than line
// feed and carriage return, plus U+FFFE and U+FFFF, become blanks.
std::string TextoSeguroParaXml(std::string_view s) {
  // Nearly every value is printable ASCII and stays as it is.
  std::size_t livre = 0;
  while (livre < s.size()) {
    const auto b = static_cast<unsigned char>(s[livre]);
    if (b >= 0x80 || (b < 32 && b != '\n' && b != '\r')) break;
    ++livre;
  }
  if (livre == s.size()) return std::string(s);
  std::string r;
  r.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      r += (b < 32 && b != '\n' && b != '\r') ? ' ' : static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t j = i;
    const char32_t cp = Utf8Proximo(s, j);
    if (cp == U'\uFFFD' && !(j - i == 3 && s.substr(i, 3) == "\xEF\xBF\xBD")) {
      r += Cp1252ParaUtf8(s.substr(i, 1));  // a stray byte: one 8-bit character
      i += 1;
      continue;
    }
    if (cp == 0xFFFE || cp == 0xFFFF)
      r += ' ';
    else
      r.append(s.substr(i, j - i));
    i = j;
  }
  return r;
}

// Left zero-fill that never cuts: a value already as long as the width is kept whole (the size
// check reports it). A leading minus sign stays in front of the zeros.
std::string PreencherZeros(std::string s, int largura) {
  const int tamanho = static_cast<int>(Utf8Tamanho(s));
  if (tamanho >= largura) return s;
  const std::size_t pos = (!s.empty() && s[0] == '-') ? 1 : 0;
  s.insert(pos, static_cast<std::size_t>(largura - tamanho), '0');
  return s;
}

std::string Dois(int v) { return InteiroComZeros(v, 2); }

// The text without the blanks and control characters at its ends, as Trim, without a copy.
std::string_view Aparado(std::string_view s) {
  if (s.empty() || (static_cast<unsigned char>(s.front()) > 32 &&
                    static_cast<unsigned char>(s.back()) > 32))
    return s;  // the usual case: nothing to cut
  std::size_t i = 0, n = s.size();
  while (i < n && static_cast<unsigned char>(s[i]) <= 32) ++i;
  while (n > i && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
  return s.substr(i, n - i);
}

std::string FormatarData(const DataHoraCivil& c, std::string_view sep) {
  return InteiroComZeros(c.ano, 4) + std::string(sep) + Dois(c.mes) + std::string(sep) + Dois(c.dia);
}

std::string FormatarHora(const DataHoraCivil& c, std::string_view sep) {
  return Dois(c.hora) + std::string(sep) + Dois(c.minuto) + std::string(sep) + Dois(c.segundo);
}

// The value of a decimal kind with exactly `casas` places. Currency and integers are written
// exactly; floating values are rounded half away from zero on their shortest decimal form.
// Text that is not a number counts as 0.
std::string FormatarDecimal(const TVariante& valor, int casas, char sep, bool& zero,
                            bool& inteiro) {
  switch (valor.TipoDoValor()) {
    case TVariante::Tipo::Moeda: {
      const Currency c = valor.Moeda();
      zero = c.Unidades() == 0;
      inteiro = c.Unidades() % Currency::kEscala == 0;
      return c.Texto(casas, sep);
    }
    case TVariante::Tipo::Inteiro: {
      const std::int64_t i = valor.Inteiro();
      zero = i == 0;
      inteiro = true;
      std::string r = InteiroParaTexto(i);
      if (casas > 0) r += sep + std::string(static_cast<std::size_t>(casas), '0');
      return r;
    }
    default: {
      double d = 0;
      try {
        d = valor.Real();
      } catch (const EConvertError&) {
        d = 0;
      }
      zero = d == 0;
      inteiro = d == std::trunc(d);
      return ArredondarDecimal(d, casas, sep);
    }
  }
}

int CasasDoTipo(TTipoCampoXml tipo) {
  switch (tipo) {
    case ctDecimal2: return 2;
    case ctDecimal3: return 3;
    case ctDecimal4: return 4;
    case ctDecimal6: return 6;
    case ctDecimal10: return 10;
    default: return -1;
  }
}

// <tag attr>conteudo</tag>, or the empty element, appended to `saida`.
void AnexarElemento(std::string& saida, std::string_view tag, std::string_view atributo,
                    std::string_view conteudo) {
  saida.push_back('<');
  saida.append(tag);
  if (!atributo.empty()) {
    saida.push_back(' ');
    saida.append(atributo);
  }
  saida.push_back('>');
  saida.append(conteudo);
  saida.append("</", 2);
  saida.append(tag);
  saida.push_back('>');
}

// Text that every treatment keeps as it is: printable ASCII with nothing to escape and, when
// blanks are squeezed, no two blanks in a row.
constexpr std::array<bool, 256> kCaracteresSimples = [] {
  std::array<bool, 256> t{};
  for (int c = 32; c <= 126; ++c) t[static_cast<std::size_t>(c)] = true;
  for (const char c : {'&', '<', '>', '"', '\''}) t[static_cast<unsigned char>(c)] = false;
  return t;
}();

bool TextoSimples(std::string_view t, bool espacosDuplos) {
  for (const char c : t)
    if (!kCaracteresSimples[static_cast<unsigned char>(c)]) return false;
  return !espacosDuplos || t.find("  ") == std::string_view::npos;
}

// The common fields of GerarCampo decided and written without building intermediate texts: a
// plain text or digits, a Currency decimal and an integer, in the compact form without TXT,
// when no alert is due. An optional field left empty is decided before anything is
// formatted. Returns false, having done nothing, for every other case (the general road then
// gives the same result).
bool GerarCampoSimples(TGerador& g, TTipoCampoXml tipo, std::string_view tag, int min, int max,
                       int ocorrencia, const TVariante& valor, std::string_view atributo) {
  std::string& saida = g.ArquivoFormatoXML;
  const auto escrever = [&](std::string_view escrito, bool vazio) {
    if (ocorrencia == 1 && vazio) {
      saida.append("<").append(tag);
      if (!atributo.empty()) saida.append(" ").append(atributo);
      if (g.Opcoes.TagVaziaNoFormatoResumido)
        saida.append("/>");
      else
        saida.append("></").append(tag).append(">");
    } else if (ocorrencia == 1 || !vazio) {
      AnexarElemento(saida, tag, atributo, escrito);
    }
  };
  switch (tipo) {
    case ctTexto:
    case ctDigitos: {
      const std::string* texto = valor.TextoGuardado();
      if (!texto || !TextoSimples(*texto, g.Opcoes.RetirarEspacos)) return false;
      const std::string_view escrito = Aparado(*texto);
      const int tamanho = static_cast<int>(escrito.size());
      const bool vazio = escrito.empty();
      if (tipo == ctDigitos && (vazio || !TextoNumerico(escrito))) return false;
      if ((ocorrencia == 1 && vazio && min > 0) || (tamanho < min && tamanho > 1) ||
          tamanho > max)
        return false;
      escrever(escrito, vazio);
      return true;
    }
    case ctDecimal2:
    case ctDecimal3:
    case ctDecimal4:
    case ctDecimal6:
    case ctDecimal10: {
      if (valor.TipoDoValor() != TVariante::Tipo::Moeda || g.Opcoes.SuprimirDecimais ||
          (g.Opcoes.DecimalChar != '.' && g.Opcoes.DecimalChar != ','))
        return false;
      const int casas = CasasDoTipo(tipo);
      ++min;
      ++max;
      const Currency c = valor.Moeda();
      const bool vazio = c.Unidades() == 0 && ocorrencia == 0;
      if (vazio) return std::max(2 + casas, min) <= max;  // "0.00" and its zeros: nothing to write
      std::string escrito = c.Texto(casas, g.Opcoes.DecimalChar);
      if (static_cast<int>(escrito.size()) < min) escrito = PreencherZeros(std::move(escrito), min);
      if (static_cast<int>(escrito.size()) > max) return false;
      escrever(escrito, false);
      return true;
    }
    case ctInteiro: {
      if (valor.TipoDoValor() != TVariante::Tipo::Inteiro) return false;
      const std::int64_t i = valor.Inteiro();
      const bool vazio = i == 0 && ocorrencia == 0;
      if (vazio) return std::max(1, min) <= max;
      char buf[32];
      std::string escrito(buf, std::to_chars(buf, buf + sizeof buf, i).ptr);
      if (static_cast<int>(escrito.size()) < min) escrito = PreencherZeros(std::move(escrito), min);
      if (static_cast<int>(escrito.size()) > max) return false;
      escrever(escrito, false);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// --- TVariante ---------------------------------------------------------------------------------

std::string TVariante::Texto() const {
  switch (TipoDoValor()) {
    case Tipo::Vazio: return {};
    case Tipo::Texto: return std::get<std::string>(v_);
    case Tipo::Inteiro: return InteiroParaTexto(std::get<std::int64_t>(v_));
    case Tipo::Real: return DoubleParaTexto(std::get<double>(v_), 15);
    case Tipo::Moeda: {
      std::string s = std::get<Currency>(v_).Texto(4);
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
      return s;
    }
    case Tipo::Logico: return std::get<bool>(v_) ? "True" : "False";
  }
  return {};
}

std::int64_t TVariante::Inteiro() const {
  switch (TipoDoValor()) {
    case Tipo::Vazio: return 0;
    case Tipo::Inteiro: return std::get<std::int64_t>(v_);
    case Tipo::Logico: return std::get<bool>(v_) ? 1 : 0;
    case Tipo::Moeda: {
      const std::int64_t u = std::get<Currency>(v_).Unidades();
      const std::int64_t q = u / Currency::kEscala, r = u % Currency::kEscala;
      if (r >= Currency::kEscala / 2) return q + 1;
      if (r <= -Currency::kEscala / 2) return q - 1;
      return q;
    }
    case Tipo::Texto: {
      std::int64_t i = 0;
      if (LerInteiro(Trim(std::get<std::string>(v_)), i)) return i;
      break;  // a number with a fraction is rounded below
    }
    case Tipo::Real: break;
  }
  const double d = Real();
  if (!(std::fabs(d) < 9.2e18)) throw EConvertError("Valor fora da faixa de um inteiro: " + Texto());
  return static_cast<std::int64_t>(std::llround(d));
}

double TVariante::Real() const {
  switch (TipoDoValor()) {
    case Tipo::Vazio: return 0;
    case Tipo::Inteiro: return static_cast<double>(std::get<std::int64_t>(v_));
    case Tipo::Logico: return std::get<bool>(v_) ? 1 : 0;
    case Tipo::Moeda: return std::get<Currency>(v_).ParaDouble();
    case Tipo::Real: {
      const double d = std::get<double>(v_);
      if (!std::isfinite(d)) throw EConvertError("Valor numérico inválido: " + Texto());
      return d;
    }
    case Tipo::Texto: {
      double d = 0;
      if (LerDouble(Trim(std::get<std::string>(v_)), d) && std::isfinite(d)) return d;
      throw EConvertError("'" + std::get<std::string>(v_) + "' não é um valor numérico válido");
    }
  }
  return 0;
}

Currency TVariante::Moeda() const {
  switch (TipoDoValor()) {
    case Tipo::Moeda: return std::get<Currency>(v_);
    case Tipo::Inteiro: return Currency(static_cast<long long>(std::get<std::int64_t>(v_)));
    case Tipo::Texto: {
      Currency c;
      if (Currency::Ler(Trim(std::get<std::string>(v_)), c)) return c;
      throw EConvertError("'" + std::get<std::string>(v_) + "' não é um valor numérico válido");
    }
    default: return Currency(Real());
  }
}

bool TVariante::Logico() const {
  switch (TipoDoValor()) {
    case Tipo::Logico: return std::get<bool>(v_);
    case Tipo::Texto: {
      const std::string t = Trim(std::get<std::string>(v_));
      if (IgualSemCaixa(t, "true")) return true;
      if (IgualSemCaixa(t, "false")) return false;
      double d = 0;
      if (LerDouble(t, d)) return d != 0;
      throw EConvertError("'" + std::get<std::string>(v_) + "' não é um valor lógico válido");
    }
    default: return Real() != 0;
  }
}

bool TVariante::NaoFinito() const {
  return TipoDoValor() == Tipo::Real && !std::isfinite(std::get<double>(v_));
}

// --- Escaping ----------------------------------------------------------------------------------

std::string EscaparAtributoXml(std::string_view s) {
  const std::string seguro = TextoSeguroParaXml(s);
  std::string r;
  r.reserve(seguro.size() + 8);
  for (char c : seguro) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\n': r += "&#10;"; break;
      case '\r': r += "&#13;"; break;
      default: r += c;
    }
  }
  return r;
}

bool DataNula(int ano, int mes, int dia) { return ano == 1899 && mes == 12 && dia == 30; }

// --- TGerador ----------------------------------------------------------------------------------

void TGerador::Escrever(std::string_view texto) { ArquivoFormatoXML.append(texto); }

void TGerador::IncluirTexto(std::string_view texto) { Escrever(texto); }

std::string TGerador::Recuo() const {
  const int n = Opcoes.TamanhoIdentacao * std::max(Opcoes.NivelDeRecuo, 0);
  return std::string(static_cast<std::size_t>(std::max(n, 0)), ' ');
}

void TGerador::AjustarRecuo(int delta) {
  Opcoes.NivelDeRecuo = std::max(Opcoes.NivelDeRecuo + delta, 0);
}

void TGerador::RegistrarAlerta(std::string_view id, std::string_view tag,
                               std::string_view descricao, std::string_view mensagem) {
  if (Aparado(mensagem).empty()) return;
  const std::string_view desc = Aparado(descricao);
  const auto semPorcento = [](std::string_view v) { return v.find('%') == std::string_view::npos; };
  if (Opcoes.FormatoAlerta == kFormatoAlertaPadrao && semPorcento(CaminhoDosGrupos) &&
      semPorcento(tag) && semPorcento(id) && semPorcento(mensagem) && semPorcento(desc)) {
    // The usual pattern, filled in one go: its fields cannot meet one another's values.
    std::string linha;
    linha.reserve(32 + CaminhoDosGrupos.size() + tag.size() + id.size() + mensagem.size() +
                  desc.size());
    linha.append("TAG:").append(CaminhoDosGrupos).append(" ID:").append(id).append("/");
    linha.append(tag).append("(").append(desc).append(") - ").append(mensagem).append(".");
    ListaDeAlertas.Add(std::move(linha));
    return;
  }
  std::string linha = SubstituirSeExistir(Opcoes.FormatoAlerta, "%TAGNIVEL%", CaminhoDosGrupos);
  linha = SubstituirSeExistir(linha, "%TAG%", tag);
  linha = SubstituirSeExistir(linha, "%ID%", id);
  linha = SubstituirSeExistir(linha, "%MSG%", mensagem);
  linha = SubstituirSeExistir(linha, "%DESCRICAO%", Trim(descricao));
  ListaDeAlertas.Add(std::move(linha));
}

void TGerador::GerarGrupo(std::string_view tag, std::string_view id, bool identar) {
  const bool fechamento = !tag.empty() && tag.front() == '/';
  // An empty element written as a group tag ("Transform Algorithm=\"...\"/") closes itself,
  // and the XML declaration ("?xml ...?") is no group at all: neither enters the path or the
  // open groups, which would otherwise keep them for good.
  const bool autoFechado =
      !fechamento && !tag.empty() && (tag.back() == '/' || tag.front() == '?');

  if (fechamento) {
    // Back to the enclosing group's record, so that fields written after a nested group land
    // in the record they belong to.
    if (!gruposAbertosTXT_.empty()) gruposAbertosTXT_.pop_back();
    if (!id.empty())
      DefinirIDNivel(id);
    else
      IDNivel = gruposAbertosTXT_.empty() ? std::string() : gruposAbertosTXT_.back().first;
  } else {
    const std::size_t lotesAntes = lotesTXT_.size();
    DefinirIDNivel(id);
    const int lote = lotesTXT_.size() > lotesAntes ? static_cast<int>(lotesTXT_.size()) - 1 : -1;
    if (!autoFechado) gruposAbertosTXT_.emplace_back(IDNivel, lote);
  }

  // TXT: the group's first attribute fills the field of that name (as plain text).
  if (LayoutArquivoTXT.Count() > 0 && !fechamento &&
      (tag.find("=\"") != std::string_view::npos || tag.find("= \"") != std::string_view::npos)) {
    const std::size_t a1 = tag.find('"');
    const std::size_t a2 = tag.find('"', a1 + 1);
    const std::size_t branco = tag.find(' ');
    const std::size_t igual = branco == std::string_view::npos ? std::string_view::npos
                                                               : tag.find('=', branco + 1);
    if (a2 != std::string_view::npos && igual != std::string_view::npos) {
      const std::string_view bruto = tag.substr(a1 + 1, a2 - a1 - 1);
      std::string valor;
      try {
        valor = ConverterEntidadesXml(bruto, true, false);
      } catch (const EConvertError&) {
        valor = std::string(bruto);
      }
      PreencherCampoTXT(tag.substr(branco + 1, igual - branco - 1), valor);
    }
  }

  if (!autoFechado && !TagConstaDaLista(tag, GruposForaDoCaminho)) {
    if (!fechamento) {
      CaminhoDosGrupos.push_back('<');
      CaminhoDosGrupos.append(tag);
      CaminhoDosGrupos.push_back('>');
    } else {
      const std::string_view nome = tag.substr(1);
      if (nome.starts_with("det")) {
        const std::size_t p = CaminhoDosGrupos.find("<det");
        if (p != std::string::npos) CaminhoDosGrupos.erase(p);
      } else {
        std::string marca;
        marca.reserve(nome.size() + 2);
        marca.push_back('<');
        marca.append(nome);
        marca.push_back('>');
        std::size_t p = CaminhoDosGrupos.find(marca);
        if (p != std::string::npos) {
          CaminhoDosGrupos.erase(p, marca.size());
        } else if ((p = CaminhoDosGrupos.find("<" + std::string(nome) + " ")) != std::string::npos) {
          // A group opened with attributes ("Signature xmlns=..."): its whole tag goes.
          const std::size_t fim = CaminhoDosGrupos.find('>', p);
          CaminhoDosGrupos.erase(p, fim == std::string::npos ? std::string::npos : fim + 1 - p);
        }
      }
    }
  }

  if (fechamento && identar) AjustarRecuo(-1);
  if (TagConstaDaLista(tag, GruposSemRecuo)) AjustarRecuo(-1);

  if (Opcoes.IdentarXML) Escrever(Recuo());
  ArquivoFormatoXML.push_back('<');
  ArquivoFormatoXML.append(tag);
  ArquivoFormatoXML.push_back('>');
  if (Opcoes.IdentarXML) Escrever(kCrLf);

  if (!fechamento && identar) AjustarRecuo(+1);
}

void TGerador::GerarCampo(TTipoCampoXml tipo, std::string_view idBruto,
                          std::string_view tagBruta, std::int16_t minimo, std::int16_t maximo,
                          int ocorrencia, const TVariante& valor, std::string_view descricao,
                          bool tratarTexto, std::string_view atributoBruto) {
  const std::string_view id = Aparado(idBruto);
  const std::string_view tag = Aparado(tagBruta);
  const std::string_view atributo = Aparado(atributoBruto);
  int min = minimo, max = maximo;
  if (!Opcoes.IdentarXML && !Opcoes.SomenteValidar && LayoutArquivoTXT.Count() == 0 &&
      GerarCampoSimples(*this, tipo, tag, min, max, ocorrencia, valor, atributo))
    return;
  std::string escrito;
  bool vazio = false;

  if (valor.NaoFinito()) {
    // NaN or infinity has no written form: the element goes out empty and is reported.
    RegistrarAlerta(id, tag, descricao, kConteudoInvalido);
    vazio = true;
  } else {
    switch (tipo) {
      case ctTexto:
        escrito = Trim(TextoSeguroParaXml(valor.Texto()));
        vazio = escrito.empty();
        break;
      case ctTextoBruto:
        escrito = TextoSeguroParaXml(valor.Texto());
        vazio = escrito.empty();
        break;
      case ctNumeroTexto:
        escrito = Trim(TextoSeguroParaXml(valor.Texto()));
        vazio = escrito.empty();
        escrito = PreencherZeros(escrito, min);
        break;
      case ctDigitos:
        escrito = Trim(TextoSeguroParaXml(valor.Texto()));
        if (!TextoNumerico(escrito)) RegistrarAlerta(id, tag, descricao, kConteudoInvalido);
        vazio = escrito.empty();
        break;
      case ctInteiro: {
        std::int64_t i = 0;
        try {
          i = valor.Inteiro();
        } catch (const EConvertError&) {
          i = 0;
        }
        vazio = i == 0 && ocorrencia == 0;
        escrito = PreencherZeros(InteiroParaTexto(i), min);
        break;
      }
      case ctData:
      case ctDataCompacta:
      case ctDataHora:
      case ctDataBr: {
        const DataHoraCivil c = DecodificarDataHora(valor.DataHora());
        vazio = DataNula(c.ano, c.mes, c.dia);
        if (vazio) break;
        if (tipo == ctData) escrito = FormatarData(c, "-");
        else if (tipo == ctDataCompacta) escrito = FormatarData(c, "");
        else if (tipo == ctDataHora) escrito = FormatarData(c, "-") + "T" + FormatarHora(c, ":");
        else escrito = Dois(c.dia) + "/" + Dois(c.mes) + "/" + InteiroComZeros(c.ano, 4);
        break;
      }
      case ctHora:
      case ctHoraCompacta: {
        const DataHoraCivil c = DecodificarDataHora(valor.DataHora());
        vazio = c.hora == 0 && c.minuto == 0 && c.segundo == 0;
        if (!vazio) escrito = FormatarHora(c, tipo == ctHora ? ":" : "");
        break;
      }
      case ctDecimal2:
      case ctDecimal3:
      case ctDecimal4:
      case ctDecimal6:
      case ctDecimal10: {
        const int casas = CasasDoTipo(tipo);
        if (!Opcoes.SuprimirDecimais) {
          ++min;
          ++max;
        }
        bool zero = false, semFracao = false;
        escrito = FormatarDecimal(valor, casas, Opcoes.DecimalChar, zero, semFracao);
        vazio = zero && ocorrencia == 0;
        // Digits beyond the allowed places appear only when the number could not be written
        // in positional form.
        const std::size_t ponto = escrito.find(Opcoes.DecimalChar);
        if (ponto != std::string::npos && ponto + 1 + casas < escrito.size()) {
          std::int64_t excesso = 0;
          if (LerInteiro(std::string_view(escrito).substr(ponto + 1 + casas, 10), excesso) &&
              excesso > 0)
            RegistrarAlerta(id, tag, descricao,
                            std::string(kCasasDecimais) + InteiroParaTexto(casas));
        }
        if (Opcoes.SuprimirDecimais && semFracao) escrito = FormatarDecimal(valor, 0, '.', zero, semFracao);
        escrito = PreencherZeros(escrito, min);
        break;
      }
      case ctLogico:
        escrito = valor.Logico() ? "true" : "false";
        break;
      case ctDataHoraCompacta:
        break;  // no written form: an empty element
    }
  }

  // Size and occurrence checks: at most one message, a later one replacing an earlier one.
  std::string mensagem;
  const int tamanho = static_cast<int>(Utf8Tamanho(escrito));
  if (ocorrencia == 1 && vazio && min > 0)
    mensagem = kNenhumValor;
  else if (tamanho < min && tamanho > 1)
    mensagem = kTamanhoMenor;
  if (tamanho > max) mensagem = kTamanhoMaior;
  if (!mensagem.empty() && mensagem != kNenhumValor && !vazio)
    mensagem += " [" + valor.Texto() + "]";
  RegistrarAlerta(id, tag, descricao, mensagem);

  if (Opcoes.SomenteValidar) return;

  if (LayoutArquivoTXT.Count() > 0) {
    // The TXT gets the value as the XML element holds it once unescaped: the same accent and
    // blank treatment, no entities.
    std::string txt;
    if (!vazio) {
      if (tratarTexto) {
        txt = Opcoes.RetirarAcentos ? RemoverAcentos(escrito) : escrito;
        if (Opcoes.RetirarEspacos) {
          const auto fim = std::unique(txt.begin(), txt.end(),
                                       [](char a, char b) { return a == ' ' && b == ' '; });
          txt.erase(fim, txt.end());
        }
        txt = Trim(TextoParaCampoTXT(txt));
      } else {
        txt = escrito;
      }
    }
    PreencherCampoTXT(tag, txt);
  }

  // The element is appended piece by piece to the text being written.
  std::string& saida = ArquivoFormatoXML;
  const auto abrir = [&] {
    saida.append("<").append(tag);
    if (!atributo.empty()) saida.append(" ").append(atributo);
  };
  if (ocorrencia == 1 && vazio) {
    // Indented, an empty element is written without its attribute.
    if (Opcoes.IdentarXML)
      saida.append(Recuo()).append("<").append(tag);
    else
      abrir();
    if (Opcoes.TagVaziaNoFormatoResumido)
      saida.append("/>");
    else
      saida.append("></").append(tag).append(">");
    if (Opcoes.IdentarXML) saida.append(kCrLf);
  } else if (ocorrencia == 1 || !vazio) {
    if (Opcoes.IdentarXML) saida.append(Recuo());
    abrir();
    saida.append(">");
    if (tratarTexto)
      saida.append(LimparTextoParaXml(Opcoes.RetirarEspacos, escrito, Opcoes.RetirarAcentos, true,
                                      ";"));
    else
      saida.append(escrito);
    saida.append("</").append(tag).append(">");
    if (Opcoes.IdentarXML) saida.append(kCrLf);
  }
}

// Every layout this generator writes (the NF-e up to 4.00 and the SEFAZ messages) declares the
// CNPJ as 14 digits. A CNPJ with letters is written as it stands, never as a shorter number or
// a CPF, and refused with its own alert, so the document is not taken as valid.
constexpr std::string_view kCNPJComLetras =
    "CNPJ com letras não admitido pelo leiaute do documento (apenas dígitos)";

void TGerador::GerarCNPJComLetras(std::string_view id, std::string_view valor, int ocorrencia,
                                  std::string_view descricao) {
  GerarCampo(ctTexto, id, "CNPJ", 0, 14, ocorrencia, valor, descricao, true, "");
  if (!ChecarCNPJ(std::string(valor)) || !FormaDeCNPJAlfanumerico(valor))
    RegistrarAlerta(id, "CNPJ", descricao.empty() ? "CNPJ" : descricao, kConteudoInvalido);
  RegistrarAlerta(id, "CNPJ", descricao.empty() ? "CNPJ" : descricao, kCNPJComLetras);
}

void TGerador::GerarCNPJCPF(std::string_view id1, std::string_view id2, std::string_view valor,
                            int ocorrencia, bool preencherZeros) {
  std::string digitos = CNPJCPFSemMascara(Trim(valor));
  if (!digitos.empty() && !TextoNumerico(digitos)) {
    GerarCNPJComLetras(id1, digitos, ocorrencia, "");
    return;
  }
  const std::string idDuplo = std::string(id1) + "-" + std::string(id2);
  if (ocorrencia == 1 && digitos.empty())
    RegistrarAlerta(idDuplo, "CNPJ-CPF", "CNPJ/CPF", kNenhumValor);
  std::size_t n = digitos.size();
  if (n == 0 || n > 11) {
    if (preencherZeros && n != 14 && (ocorrencia != 0 || n > 0)) {
      digitos = PreencherZeros(digitos, 14);
      n = digitos.size();
    }
    GerarCampo(ctTexto, id1, "CNPJ", 0, 14, ocorrencia, digitos, "", true, "");
    if (n > 0 && !ChecarCNPJ(digitos)) RegistrarAlerta(id1, "CNPJ", "CNPJ", kConteudoInvalido);
  } else {
    if (preencherZeros && n != 11) {
      digitos = PreencherZeros(digitos, 11);
      n = digitos.size();
    }
    GerarCampo(ctTexto, id2, "CPF", 0, 11, ocorrencia, digitos, "", true, "");
    if (!ChecarCPF(digitos)) RegistrarAlerta(id2, "CPF", "CPF", kConteudoInvalido);
  }
  if (n != 0 && n != 11 && n != 14)
    RegistrarAlerta(idDuplo, "CNPJ-CPF", "CNPJ/CPF", kConteudoInvalido);
}

void TGerador::GerarCNPJ(std::string_view id, std::string_view valor, int codigoPais,
                         bool obrigatorio) {
  if (codigoPais == 1058) {
    const std::string digitos = CNPJCPFSemMascara(Trim(valor));
    if (!digitos.empty() && !TextoNumerico(digitos)) {
      GerarCNPJComLetras(id, digitos, obrigatorio ? 1 : 0, "CNPJ(MF)");
      return;
    }
    GerarCampo(ctDigitos, id, "CNPJ", 14, 14, obrigatorio ? 1 : 0, digitos, "CNPJ(MF)", true, "");
    if (!ChecarCNPJ(digitos)) RegistrarAlerta(id, "CNPJ", "CNPJ(MF)", kConteudoInvalido);
  } else {
    GerarCampo(ctTexto, id, "CNPJ", 0, 0, 1, "", "", true, "");
  }
}

// --- TXT mode ----------------------------------------------------------------------------------

std::string TGerador::TextoParaCampoTXT(std::string_view valor) {
  std::string r;
  r.reserve(valor.size());
  for (std::size_t i = 0; i < valor.size(); ++i) {
    const char c = valor[i];
    if (c == '\r') {
      r += ';';
      if (i + 1 < valor.size() && valor[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      r += ';';
    } else if (c == '|') {
      r += ' ';
    } else {
      r += c;
    }
  }
  return r;
}

void TGerador::ReiniciarTXT() {
  ArquivoFormatoTXT.clear();
  layoutTXT_.clear();
  linhasPorId_.clear();
  registrosTXT_.clear();
  lotesTXT_.clear();
  ultimoLotePorId_.clear();
  gruposAbertosTXT_.clear();
  layoutLidoTXT_ = false;
}

void TGerador::LerLayoutTXT() {
  layoutTXT_.clear();
  linhasPorId_.clear();
  layoutLidoTXT_ = true;
  for (const std::string& texto : LayoutArquivoTXT) {
    const std::size_t abre = texto.find('<');
    const std::size_t fecha = texto.find('>');
    if (abre == std::string::npos || fecha == std::string::npos || fecha < abre) continue;
    LinhaLayoutTXT linha;
    linha.id = MaiusculasAscii(std::string_view(texto).substr(abre + 1, fecha - abre - 1));
    const std::string resto = Trim(std::string_view(texto).substr(fecha + 1));
    std::size_t p = resto.find('|');
    linha.nome = resto.substr(0, p);
    while (p != std::string::npos) {
      const std::size_t q = resto.find('|', p + 1);
      std::string segmento = resto.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
      const bool campo = segmento.ends_with(kMarcaCampoTxt);
      if (campo) segmento = MaiusculasAscii(Trim(segmento.substr(0, segmento.size() - kMarcaCampoTxt.size())));
      linha.segmentos.push_back(std::move(segmento));
      linha.campo.push_back(campo);
      p = q;
    }
    linhasPorId_[linha.id].push_back(static_cast<int>(layoutTXT_.size()));
    layoutTXT_.push_back(std::move(linha));
  }
}

void TGerador::DefinirIDNivel(std::string_view id) {
  IDNivel.assign(id);  // upper case in place: no new text for every group
  for (char& c : IDNivel)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (LayoutArquivoTXT.Count() == 0 || id.empty()) return;
  if (!layoutLidoTXT_) LerLayoutTXT();
  const auto linhas = linhasPorId_.find(IDNivel);
  if (linhas == linhasPorId_.end()) return;
  LoteTXT lote;
  lote.primeiroRegistro = static_cast<int>(registrosTXT_.size());
  lote.quantidade = static_cast<int>(linhas->second.size());
  lote.chave = linhas->second.front();
  for (auto g = gruposAbertosTXT_.rbegin(); g != gruposAbertosTXT_.rend(); ++g)
    if (g->second >= 0) {
      lote.pai = g->second;
      break;
    }
  const int indice = static_cast<int>(lotesTXT_.size());
  for (const int l : linhas->second) {
    RegistroTXT r;
    r.linha = l;
    r.lote = indice;
    r.valores.resize(layoutTXT_[static_cast<std::size_t>(l)].segmentos.size());
    r.preenchido.resize(r.valores.size(), false);
    registrosTXT_.push_back(std::move(r));
  }
  lotesTXT_.push_back(lote);
  ultimoLotePorId_[IDNivel] = indice;
}

int TGerador::LoteDoCampo() const {
  const auto atual = ultimoLotePorId_.find(IDNivel);
  if (atual != ultimoLotePorId_.end()) return atual->second;
  // A group without records of its own (card, ...) fills its enclosing group's records.
  for (auto g = gruposAbertosTXT_.rbegin(); g != gruposAbertosTXT_.rend(); ++g)
    if (g->second >= 0) return g->second;
  return -1;
}

void TGerador::PreencherCampoTXT(std::string_view tag, std::string_view valor) {
  if (LayoutArquivoTXT.Count() == 0) return;
  const int lote = LoteDoCampo();
  if (lote < 0) return;
  const std::string nome = MaiusculasAscii(Trim(tag));
  const LoteTXT& l = lotesTXT_[static_cast<std::size_t>(lote)];
  for (int i = l.primeiroRegistro; i < l.primeiroRegistro + l.quantidade; ++i) {
    RegistroTXT& r = registrosTXT_[static_cast<std::size_t>(i)];
    const LinhaLayoutTXT& linha = layoutTXT_[static_cast<std::size_t>(r.linha)];
    for (std::size_t s = 0; s < linha.segmentos.size(); ++s) {
      if (!linha.campo[s] || r.preenchido[s] || linha.segmentos[s] != nome) continue;
      r.valores[s] = TextoParaCampoTXT(valor);
      r.preenchido[s] = true;
      r.tocado = true;
      return;
    }
  }
}

void TGerador::ConcluirTXT(std::string_view idTexto) {
  // Batches in layout order among their siblings: a group the XML writes later than the layout
  // places it (ICMSUFDest after the other taxes, ISSQN before PIS) moves, with its own
  // children, to its layout place; repeated groups keep their order.
  std::vector<std::vector<int>> filhos(lotesTXT_.size());
  std::vector<int> raiz;
  for (int b = 0; b < static_cast<int>(lotesTXT_.size()); ++b) {
    const int pai = lotesTXT_[static_cast<std::size_t>(b)].pai;
    (pai < 0 ? raiz : filhos[static_cast<std::size_t>(pai)]).push_back(b);
  }
  const auto porChave = [this](int a, int b) {
    return lotesTXT_[static_cast<std::size_t>(a)].chave < lotesTXT_[static_cast<std::size_t>(b)].chave;
  };

  std::string saida;
  const auto escreverLote = [&](int b) {
    const LoteTXT& l = lotesTXT_[static_cast<std::size_t>(b)];
    for (int i = l.primeiroRegistro; i < l.primeiroRegistro + l.quantidade; ++i) {
      const RegistroTXT& r = registrosTXT_[static_cast<std::size_t>(i)];
      const LinhaLayoutTXT& linha = layoutTXT_[static_cast<std::size_t>(r.linha)];
      const bool temCampos =
          std::find(linha.campo.begin(), linha.campo.end(), true) != linha.campo.end();
      if (temCampos && !r.tocado) continue;  // none of its fields was written
      std::string nome = linha.nome;
      if (nome.size() > 2 && nome != "NOTA FISCAL" && !(nome.back() >= '0' && nome.back() <= '9'))
        nome.back() = MinusculaAscii(nome.back());
      saida += nome;
      for (std::size_t s = 0; s < linha.segmentos.size(); ++s) {
        saida += '|';
        if (linha.campo[s])
          saida += r.valores[s];
        else
          saida += SubstituirSeExistir(linha.segmentos[s], "^ID^", idTexto);
      }
      saida += kCrLf;
    }
  };
  const std::function<void(std::vector<int>&)> escrever = [&](std::vector<int>& lotes) {
    std::stable_sort(lotes.begin(), lotes.end(), porChave);
    for (const int b : lotes) {
      escreverLote(b);
      escrever(filhos[static_cast<std::size_t>(b)]);
    }
  };
  escrever(raiz);
  if (LayoutArquivoTXT.Count() > 0) ArquivoFormatoTXT = std::move(saida);

  // The next document starts with no records (and reads the layout again).
  registrosTXT_.clear();
  lotesTXT_.clear();
  ultimoLotePorId_.clear();
  layoutLidoTXT_ = false;
  for (auto& g : gruposAbertosTXT_) g.second = -1;
}

}  // namespace fiscorra::core
