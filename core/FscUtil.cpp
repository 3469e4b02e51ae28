// Text tests, filters, filling, searching, splitting and encodings.

#include "core/FscUtil.h"

#include <algorithm>

#include "core/Numero.h"
#include "core/Texto.h"

namespace fiscorra::core {

namespace {

// The byte is read as unsigned, so bytes of 128 and above, which include every byte of a
// multi-byte UTF-8 character, never count as blank and are never trimmed.
bool EhBrancoOuControle(char c) { return static_cast<unsigned char>(c) <= 32; }

// Decodes the whole text into code points, one per character, so that later steps can index,
// search and count characters instead of bytes.
std::vector<char32_t> CodigosDe(std::string_view s) {
  std::vector<char32_t> r;
  r.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) r.push_back(Utf8Proximo(s, pos));
  return r;
}

std::string TextoDe(const std::vector<char32_t>& cps) {
  std::string r;
  r.reserve(cps.size());
  for (char32_t c : cps) Utf8Acrescentar(r, c);
  return r;
}

// A count of zero or below gives an empty text. The character is encoded once and then appended
// `vezes` times, so a multi-byte fill character works as well as a one-byte one.
std::string Repetir(char32_t c, int vezes) {
  std::string r;
  if (vezes <= 0) return r;
  const std::string um = Utf8DeCodigo(c);
  r.reserve(um.size() * static_cast<std::size_t>(vezes));
  for (int i = 0; i < vezes; ++i) r += um;
  return r;
}

// Builds the result in a new string and swaps it in only at the end. `pos` stays 0 only when
// nothing matched, because a match moves it past at least one byte, so an unmatched text is left
// untouched.
void SubstituirTodos(std::string& s, std::string_view de, std::string_view para) {
  if (de.empty()) return;
  std::string r;
  std::size_t pos = 0;
  for (std::size_t achado; (achado = s.find(de, pos)) != std::string::npos;
       pos = achado + de.size()) {
    r.append(s, pos, achado - pos);
    r += para;
  }
  // No match was found, so `s` is kept as it is and the unused copy is dropped.
  if (pos == 0) return;
  r.append(s, pos, std::string::npos);
  s = std::move(r);
}

}  // namespace

// --- Text tests and filters --------------------------------------------------------------------

std::string TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && EhBrancoOuControle(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && EhBrancoOuControle(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

// The second loop stops at `i`, so a text that is blank all through gives an empty view rather
// than crossing the two ends.
std::string_view TrimView(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n && EhBrancoOuControle(s[i])) ++i;
  while (n > i && EhBrancoOuControle(s[n - 1])) --n;
  return s.substr(i, n - i);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

bool TextoVazio(std::string_view s) { return s.empty(); }
bool TextoPreenchido(std::string_view s) { return !s.empty(); }
bool ValorZerado(std::int64_t v) { return v == 0; }
int TamanhoTexto(std::string_view s) { return static_cast<int>(Utf8Tamanho(s)); }

bool TextoNumerico(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool CaractereNoConjunto(char32_t c, const TConjuntoCaracteres& conjunto) {
  return conjunto.Contem(c);
}

std::string ApenasDigitos(std::string_view s) {
  std::string r;
  for (char c : s)
    if (EhDigito(static_cast<unsigned char>(c))) r += c;
  return r;
}

std::string ApenasAlfanumericos(std::string_view s) {
  std::string r;
  for (char c : s)
    if (EhLetraOuDigito(static_cast<unsigned char>(c))) r += c;
  return r;
}

// Codes outside 192..255 pass through unchanged; inside that range, the table is indexed by the
// code minus 192.
char32_t CaractereSemAcento(char32_t c) {
  if (c < 192 || c > 255) return c;
  // 192..255, one entry per code.
  static constexpr char kTabela[] =
      "AAAAAAACEEEEIIII"   // 192-207
      "DNOOOOOx0UUUUYbB"   // 208-223
      "aaaaaaaceeeeiiii"   // 224-239
      "onooooo/0uuuuyby";  // 240-255
  return static_cast<unsigned char>(kTabela[c - 192]);
}

std::string RemoverAcentos(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char32_t c = CaractereSemAcento(Utf8Proximo(s, pos));
    // Anything the table left outside ASCII, and every control character except 8, 10 and 13,
    // becomes one blank, so the result has one byte per input character.
    const bool mantem = c == 8 || c == 10 || c == 13 || (c >= 32 && c <= 126);
    r += mantem ? static_cast<char>(c) : ' ';
  }
  return r;
}

std::string Espacos(int quantidade) {
  return quantidade > 0 ? std::string(static_cast<std::size_t>(quantidade), ' ') : std::string();
}

std::string TextoOuPadrao(std::string_view s, std::string_view padrao, bool aparar) {
  const bool vazio = aparar ? Trim(s).empty() : s.empty();
  return std::string(vazio ? padrao : s);
}

// --- Filling, cutting, searching and splitting ---------------------------------------------------

std::string CompletarDireita(std::string_view s, int largura, char32_t preenchimento) {
  // A text longer than the width is cut to `largura` characters, so the result always has exactly
  // `largura` characters.
  if (largura <= 0) return {};
  const int n = TamanhoTexto(s);
  if (n >= largura) return Utf8Trecho(s, 0, static_cast<std::size_t>(largura));
  return std::string(s) + Repetir(preenchimento, largura - n);
}

std::string CompletarEsquerda(std::string_view s, int largura, char32_t preenchimento) {
  if (largura <= 0) return {};
  const int n = TamanhoTexto(s);
  if (n >= largura) return Utf8Trecho(s, 0, static_cast<std::size_t>(largura));
  return Repetir(preenchimento, largura - n) + std::string(s);
}

std::string ZerosEsquerda(std::string_view s, int largura) {
  return CompletarEsquerda(Trim(s), largura, '0');
}

std::string InteiroComZeros(std::int64_t v, int largura) {
  return ZerosEsquerda(InteiroParaTexto(v), largura);
}

std::string Int64ComZeros(std::int64_t v, int largura) { return InteiroComZeros(v, largura); }

std::string RemoverZerosIniciais(std::string_view s) {
  std::size_t i = 0;
  while (i + 1 < s.size() && s[i] == '0') ++i;
  return std::string(s.substr(i));
}

std::string JustificarTexto(std::string_view s, int largura, std::string_view separador,
                            char32_t preenchimento) {
  if (largura <= 0) return {};
  // Marks the places where separators stood; no character of a text has this value.
  constexpr char32_t kMarca = 0x110000;
  // Only the first `largura` characters take part.
  std::vector<char32_t> texto = CodigosDe(Utf8Trecho(s, 0, static_cast<std::size_t>(largura)));
  std::vector<char32_t> sep = CodigosDe(separador);
  // Separators are marked only when the separator is the single fill character. Marked separators
  // are not blanks to the trim below, so a blank separator at either end still counts as a gap.
  if (sep.size() == 1 && sep[0] == preenchimento) {
    std::replace(texto.begin(), texto.end(), sep[0], kMarca);
    sep[0] = kMarca;
  }
  if (sep.empty() || std::search(texto.begin(), texto.end(), sep.begin(), sep.end()) == texto.end())
    return CompletarDireita(TextoDe(texto), largura, preenchimento);
  // Trim (characters 0..32), then find the separators from the left.
  auto branco = [](char32_t c) { return c <= 32; };
  while (!texto.empty() && branco(texto.back())) texto.pop_back();
  texto.erase(texto.begin(), std::find_if_not(texto.begin(), texto.end(), branco));
  std::vector<std::size_t> lugares;
  // The search resumes after each match, so separators are found without overlap.
  for (auto it = texto.begin();
       (it = std::search(it, texto.end(), sep.begin(), sep.end())) != texto.end();
       it += static_cast<std::ptrdiff_t>(sep.size()))
    lugares.push_back(static_cast<std::size_t>(it - texto.begin()));
  if (lugares.empty()) return CompletarDireita(TextoDe(texto), largura, preenchimento);
  const int n = static_cast<int>(lugares.size());
  // The room left for gaps is the width less the characters that are not separators. For example,
  // "a b c" at width 10 has 2 gaps and 3 other characters, so livre=7, cada=3 and resto=1. The
  // extra character goes to the gaps with i >= n-resto, the rightmost ones, giving "a   b    c".
  const int livre = largura - (static_cast<int>(texto.size()) - n * static_cast<int>(sep.size()));
  const int cada = livre / n;
  const int resto = livre - n * cada;
  std::string r;
  std::size_t de = 0;
  for (int i = 0; i < n; ++i) {
    for (std::size_t k = de; k < lugares[i]; ++k) Utf8Acrescentar(r, texto[k]);
    r += Repetir(preenchimento, cada + (i >= n - resto ? 1 : 0));
    de = lugares[i] + sep.size();
  }
  for (std::size_t k = de; k < texto.size(); ++k) Utf8Acrescentar(r, texto[k]);
  return r;
}

std::string RemoverTags(std::string_view s) {
  std::string r;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t abre = s.find('<', pos);
    if (abre == std::string_view::npos) break;
    const std::size_t fecha = s.find('>', abre + 1);
    if (fecha == std::string_view::npos) break;
    // Searching backwards from the '>' finds the '<' nearest to it, so an earlier unclosed '<'
    // stays in the text. For example, "a<b<c>d" gives "a<bd". A '<' with no '>' after it ends the
    // loop, and the rest is kept.
    const std::size_t inicio = s.rfind('<', fecha);  // the last "<" before the ">"
    r.append(s.substr(pos, inicio - pos));
    pos = fecha + 1;
  }
  r.append(s.substr(std::min(pos, s.size())));
  return r;
}

std::string RemoverOcorrencias(std::string_view trecho, std::string_view s) {
  std::string r(s);
  SubstituirTodos(r, trecho, "");
  return r;
}

int ContarOcorrencias(std::string_view s, std::string_view trecho) {
  if (trecho.empty()) return 0;
  int n = 0;
  // The search resumes one byte after each match, so matches may overlap: "aaa" holds "aa" twice.
  for (std::size_t p = s.find(trecho); p != std::string_view::npos; p = s.find(trecho, p + 1)) ++n;
  return n;
}

int UltimaPosicao(std::string_view trecho, std::string_view s) {
  if (trecho.empty()) return 0;
  const std::size_t p = s.rfind(trecho);
  if (p == std::string_view::npos) return 0;
  // The byte offset of the match is turned into a character position. For example, "a" in "açaí"
  // is at byte 3, after two characters, so the result is 3.
  return static_cast<int>(Utf8Tamanho(s.substr(0, p))) + 1;
}

std::string TrechoEntre(std::string_view s, std::string_view inicio, std::string_view fim,
                        bool inclusivo) {
  const std::size_t p = s.find(inicio);
  if (p == std::string_view::npos) return {};
  // The end marker is searched only after the start marker. For "x[ab]y" with "[" and "]", the
  // result is "ab", or "[ab]" when `inclusivo` is set.
  const std::string_view resto = inclusivo ? s.substr(p) : s.substr(p + inicio.size());
  const std::size_t f = resto.find(fim);
  if (f == std::string_view::npos) return {};
  return std::string(resto.substr(0, inclusivo ? f + fim.size() : f));
}

std::string SubstituirSeExistir(std::string_view s, std::string_view busca,
                                std::string_view substituto) {
  std::string r(s);
  SubstituirTodos(r, busca, TextoNativo(substituto));
  return r;
}

std::string TrocarQuebraLinha(std::string_view s, std::string_view quebra) {
  // A text that is blank all through is returned as it is.
  if (Trim(s).empty()) return std::string(s);
  std::string r(s);
  // "\r\n" is collapsed before the lone '\r' is replaced, so a Windows line break becomes one
  // break, not two.
  SubstituirTodos(r, "\r\n", "\n");
  std::replace(r.begin(), r.end(), '\r', '\n');
  if (quebra != "\n") SubstituirTodos(r, "\n", quebra);
  return r;
}

char DetectarSeparador(std::string_view s, std::string_view candidatos) {
  for (char c : candidatos)
    if (s.find(c) != std::string_view::npos) return c;
  return ' ';
}

int DividirTexto(std::string_view s, char separador, TStringList& lista, char aspas) {
  // When the quote character equals the separator, quoting is off.
  const bool semAspas = aspas == separador;
  int n = 0;
  std::size_t pos = 0;
  // An empty text gives no piece. A final separator adds no empty piece, so "a;" gives one piece
  // while "a;;b" gives "a", "" and "b".
  while (pos < s.size()) {
    std::size_t fim;
    if (!semAspas && s[pos] == aspas) {
      fim = s.find(aspas, pos + 1);
      // A quote that is never closed takes the rest of the text as its piece.
      if (fim == std::string_view::npos) fim = s.size();
      lista.Add(std::string(s.substr(pos + 1, fim - pos - 1)));
      pos = fim + 1;                                              // closing quote
      if (pos < s.size() && s[pos] == separador) ++pos;           // and the separator after it
    } else {
      fim = s.find(separador, pos);
      if (fim == std::string_view::npos) fim = s.size();
      lista.Add(std::string(s.substr(pos, fim - pos)));
      pos = fim + 1;
    }
    ++n;
  }
  return n;
}

// --- Encodings and conversions -------------------------------------------------------------------

std::string TextoNativo(std::string_view s) { return std::string(s); }
std::string ParaUTF8(std::string_view s) { return TextoParaUtf8(s); }
std::string DeUTF8(std::string_view s) { return TextoParaUtf8(s); }
std::string ConverterDeUTF8Se(std::string_view s, bool converter) {
  return converter ? DeUTF8(s) : std::string(s);
}

std::string HexParaBinario(std::string_view hex) {
  const std::string t = Trim(hex);
  auto valor = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string r;
  r.reserve(t.size() / 2);
  // Characters go in pairs, and an odd last character is ignored. A pair with a character that is
  // not a hex digit becomes one blank, so "4G41" gives a blank followed by "A".
  for (std::size_t i = 0; i + 1 < t.size(); i += 2) {
    const int a = valor(t[i]), b = valor(t[i + 1]);
    r += (a < 0 || b < 0) ? ' ' : static_cast<char>(a * 16 + b);
  }
  return r;
}

std::string BinarioParaHex(std::string_view bytes) {
  static constexpr char kDigitos[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High nibble first, in upper-case digits.
    r += kDigitos[b >> 4];
    r += kDigitos[b & 15];
  }
  return r;
}

std::string EmbaralharTexto(std::string_view s, std::string_view chave) {
  std::string r(s);
  if (s.empty() || chave.empty()) return r;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const char x = static_cast<char>(r[i] ^ chave[i % chave.size()]);
    // Where a byte equals its key byte, the XOR would be zero, so the byte is left unchanged and
    // no zero byte is written.
    if (x != 0) r[i] = x;
  }
  return r;
}

}  // namespace fiscorra::core
