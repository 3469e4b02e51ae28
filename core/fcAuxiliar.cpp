#include "core/fcAuxiliar.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"

namespace fiscorra::core {

// --- State codes ---------------------------------------------------------------------------------

namespace {

struct EstadoIBGE {
  std::string_view sigla;
  int codigo;
};

constexpr std::array<EstadoIBGE, 27> kEstados{{
    {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53},
    {"ES", 32}, {"GO", 52}, {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15},
    {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22}, {"RJ", 33}, {"RN", 24}, {"RS", 43},
    {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17},
}};

}  // namespace

bool ChecarCodigoUF(int codigo) { return !SiglaDoCodigoUF(codigo).empty(); }

bool ChecarSiglaUF(std::string_view sigla) {
  return sigla == "EX" || CodigoDaSiglaUF(sigla) != 0;
}

std::string SiglaDoCodigoUF(int codigo) {
  if (codigo == 90 || codigo == 91) return "DF";
  for (const auto& e : kEstados)
    if (e.codigo == codigo) return std::string(e.sigla);
  return {};
}

int CodigoDaSiglaUF(std::string_view sigla) {
  for (const auto& e : kEstados)
    if (e.sigla == sigla) return e.codigo;
  return 0;
}

// --- Field text ----------------------------------------------------------------------------------

std::string LimparTextoParaXml(bool removerEspacosDuplos, std::string_view texto,
                               bool removerAcentos, bool trocarQuebraLinha,
                               std::string_view quebraLinha) {
  // Most values are plain ASCII with nothing to escape, replace or squeeze: for them every
  // step below keeps the text as it is, and only the trim is left.
  bool simples = true;
  for (std::size_t i = 0; i < texto.size() && simples; ++i) {
    const char c = texto[i];
    simples = c >= 32 && c <= 126 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'' &&
              !(removerEspacosDuplos && c == ' ' && i + 1 < texto.size() && texto[i + 1] == ' ');
  }
  if (simples) return Trim(texto);
  std::string r = removerAcentos ? RemoverAcentos(texto) : std::string(texto);
  r = ConverterEntidadesXml(r, false, false);
  if (removerEspacosDuplos) {
    auto fim = std::unique(r.begin(), r.end(), [](char a, char b) { return a == ' ' && b == ' '; });
    r.erase(fim, r.end());
  }
  if (trocarQuebraLinha) r = TrocarQuebraLinha(r, quebraLinha);
  return Trim(r);
}

namespace {

// Decodes the numeric reference "&#...;" or "&#x...;" starting at `pos` (at the "&"). Returns
// false when no ";" closes it, or when a decimal one holds anything but digits (the caller keeps
// the text as it is); otherwise appends the character, sets `fim` past the ";" and returns
// true. A closed hexadecimal reference that is not a number, or a number that is not a Unicode
// scalar value, raises EConvertError. `pontoVirgula` caches the position of the next ";" across
// calls, so a text full of unterminated references is still read in linear time.
bool DecodificarReferenciaNumerica(std::string_view s, std::size_t pos, std::string& saida,
                                   std::size_t& fim, std::size_t& pontoVirgula) {
  const bool hexa = pos + 2 < s.size() && s[pos + 2] == 'x';
  const std::size_t inicio = pos + (hexa ? 3 : 2);
  if (pontoVirgula != std::string_view::npos && pontoVirgula < inicio)
    pontoVirgula = s.find(';', inicio);
  if (pontoVirgula == std::string_view::npos) return false;
  const std::string_view numero = s.substr(inicio, pontoVirgula - inicio);
  std::int64_t valor = -1;
  if (hexa) {
    if (numero.size() <= 8) valor = ValorHexadecimal(numero);  // raises on non-hex
  } else {
    if (!TextoNumerico(numero)) return false;  // "&#" without digits is plain text
    if (numero.size() > 10 || !LerInteiro(numero, valor)) valor = -1;
  }
  if (valor <= 0 || valor > 0x10FFFF || (valor >= 0xD800 && valor <= 0xDFFF))
    throw EConvertError("Referência de caractere inválida: " +
                        std::string(s.substr(pos, pontoVirgula - pos + 1)));
  Utf8Acrescentar(saida, static_cast<char32_t>(valor));
  fim = pontoVirgula + 1;
  return true;
}

}  // namespace

std::string DesfazerEntidadesXml(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  AcrescentarSemEntidadesXml(r, texto);
  return Trim(r);
}

void AcrescentarSemEntidadesXml(std::string& r, std::string_view texto) {
  static constexpr std::array<std::pair<std::string_view, char>, 5> kNomeadas{
      {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};
  std::size_t i = 0;
  std::size_t pontoVirgula = 0;
  while (i < texto.size()) {
    const std::size_t amp = texto.find('&', i);
    r.append(texto.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
    if (amp == std::string_view::npos) break;
    i = amp + 1;  // by default the "&" stays and scanning goes on after it
    const std::string_view resto = texto.substr(amp);
    if (resto.starts_with("&#")) {
      std::size_t fim = 0;
      if (DecodificarReferenciaNumerica(texto, amp, r, fim, pontoVirgula)) {
        i = fim;
        continue;
      }
    } else {
      const auto it = std::find_if(kNomeadas.begin(), kNomeadas.end(),
                                   [&](const auto& e) { return resto.starts_with(e.first); });
      if (it != kNomeadas.end()) {
        r += it->second;
        i = amp + it->first.size();
        continue;
      }
    }
    r += '&';
  }
}

std::string InteiroComZerosFixos(std::int64_t valor, int largura) {
  if (largura <= 0) return {};
  const std::string r = std::string(static_cast<std::size_t>(largura), '0') + InteiroParaTexto(valor);
  return r.substr(r.size() - static_cast<std::size_t>(largura));
}

bool TagConstaDaLista(std::string_view tag, std::string_view lista) {
  // An item matches where "|" + item occurs in "|" + tag: at the tag's start or right after a
  // "|" inside it. Called twice for every group written: nothing is copied, the list is walked
  // once, and an item is compared only when its first letter matches.
  if (lista.empty() || tag.empty()) return false;
  const std::size_t primeiraBarra = tag.find('|');
  // The first letters of the last list's items, kept: most tags begin with none of them.
  thread_local std::string ultimaLista;
  thread_local std::array<bool, 256> primeiras{};
  if (lista != ultimaLista) {
    ultimaLista.assign(lista);
    primeiras.fill(false);
    for (std::size_t i = 0; i < lista.size(); ++i)
      if (lista[i] != '|' && (i == 0 || lista[i - 1] == '|'))
        primeiras[static_cast<unsigned char>(lista[i])] = true;
  }
  if (primeiraBarra == std::string_view::npos && !primeiras[static_cast<unsigned char>(tag[0])])
    return false;
  const auto comecaEm = [&](std::size_t de, std::string_view item) {
    return tag.size() - de >= item.size() && tag[de] == item[0] &&
           tag.compare(de, item.size(), item) == 0;
  };
  std::size_t inicio = 0;
  while (inicio < lista.size()) {
    std::size_t fim = inicio;
    while (fim < lista.size() && lista[fim] != '|') ++fim;
    const std::string_view item = lista.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (item.empty()) continue;
    if (comecaEm(0, item)) return true;
    for (std::size_t b = primeiraBarra; b != std::string_view::npos; b = tag.find('|', b + 1))
      if (b + 1 < tag.size() && comecaEm(b + 1, item)) return true;
  }
  return false;
}

namespace {
int ValorDigitoHexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
[[noreturn]] void ErroHexadecimal(std::string_view hex) {
  throw EConvertError("'" + std::string(hex) + "' não é um valor hexadecimal válido");
}
}  // namespace

std::int64_t ValorHexadecimal(std::string_view hex) {
  if (hex.empty() || hex.size() > 16) ErroHexadecimal(hex);
  std::uint64_t v = 0;
  for (char c : hex) {
    const int d = ValorDigitoHexa(c);
    if (d < 0) ErroHexadecimal(hex);
    v = (v << 4) | static_cast<unsigned>(d);
  }
  return static_cast<std::int64_t>(v);
}

std::string TextoDeHexadecimal(std::string_view hex) {
  std::string r;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int alto = ValorDigitoHexa(hex[i]);
    const int baixo = ValorDigitoHexa(hex[i + 1]);
    if (alto < 0 || baixo < 0) ErroHexadecimal(hex);
    Utf8Acrescentar(r, static_cast<char32_t>(alto * 16 + baixo));
  }
  return r;
}

std::string AjustarNumeroEndereco(bool habilitado, std::string_view numero) {
  std::string r = Trim(numero);
  if (habilitado && TextoNumerico(r) && r.size() < 3) r.insert(0, 3 - r.size(), '0');
  return r;
}

// --- Municipality files ----------------------------------------------------------------------------

namespace {

// Reads the state's municipality file line by line (each line as UTF-8) until `linha` returns
// true. A missing file reads as empty.
template <class Funcao>
void PercorrerArquivoMunicipios(std::string_view sigla, std::string_view pasta, Funcao linha) {
  const std::string base =
      PastaComBarra(pasta.empty() ? PastaAplicacao() + "MunIBGE" : std::string(pasta));
  const std::string arquivo =
      base + "MunIBGE-UF" + InteiroParaTexto(CodigoDaSiglaUF(sigla)) + ".txt";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(arquivo, ec)) return;
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) throw Exception("Erro ao abrir o arquivo: " + arquivo);
  std::string texto;
  while (std::getline(entrada, texto))
    if (linha(TextoParaUtf8(texto))) return;
  if (entrada.bad()) throw Exception("Erro ao ler o arquivo: " + arquivo);
}

std::string NomeNormalizado(std::string_view s) { return MaiusculasAscii(RemoverAcentos(s)); }

}  // namespace

std::string NomeMunicipioPorCodigo(std::string_view sigla, int codigo, std::string_view pasta) {
  const std::string textoCodigo = InteiroParaTexto(codigo);
  std::string nome;
  // Only the code column is compared: a code must never match digits inside a name or a
  // longer code.
  PercorrerArquivoMunicipios(sigla, pasta, [&](const std::string& linha) {
    if (Trim(Utf8Trecho(linha, 0, 7)) != textoCodigo) return false;
    nome = Trim(Utf8Trecho(linha, 7));
    return !nome.empty();
  });
  return nome;
}

int CodigoMunicipioPorNome(std::string_view nome, std::string_view sigla, std::string_view pasta) {
  const std::string buscado = NomeNormalizado(nome);
  if (Trim(buscado).empty()) return 0;
  int exato = 0;
  int prefixo = 0;
  PercorrerArquivoMunicipios(sigla, pasta, [&](const std::string& linha) {
    const std::string normalizada = NomeNormalizado(linha);
    if (normalizada.size() < 8 || normalizada.compare(8, buscado.size(), buscado) != 0)
      return false;
    std::int64_t codigo = 0;
    const std::string textoCodigo = Trim(normalizada.substr(0, 7));
    if (!LerInteiro(textoCodigo, codigo) || codigo < 0 || codigo > 9999999)
      throw EConvertError("'" + textoCodigo + "' não é um código de município válido");
    if (codigo == 0) return false;
    // An exact name wins over a longer one that merely begins with it, wherever it stands.
    if (TrimRight(std::string_view(normalizada).substr(8)) == buscado) {
      exato = static_cast<int>(codigo);
      return true;
    }
    if (prefixo == 0) prefixo = static_cast<int>(codigo);
    return false;
  });
  return exato != 0 ? exato : prefixo;
}

}  // namespace fiscorra::core
