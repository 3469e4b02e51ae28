// TIndiceXml: the elements of an XML text in one pass, and the character data of a field.

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "core/fcLeitor.h"
#include "core/fcLeitor_Prefixos.h"

namespace fiscorra::core {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kNamespaceXml = "http://www.w3.org/XML/1998/namespace";

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A character that may begin an element name (ASCII letters, "_", ":" and any byte of a
// multi-byte UTF-8 character).
bool InicioDeNome(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == ':' || b >= 0x80;
}

// Just past `marca` searched from `de`; the text's end when it is not there.
std::size_t Ate(std::string_view s, std::string_view marca, std::size_t de) {
  const std::size_t f = s.find(marca, de);
  return f == npos ? s.size() : f + marca.size();
}

// Just past the quoted literal whose quote is at p.
std::size_t FimDoLiteral(std::string_view s, std::size_t p) {
  const std::size_t f = s.find(s[p], p + 1);
  return f == npos ? s.size() : f + 1;
}

// Just past the start or end tag at p: its ">" outside quoted values (a "<" ends a tag left
// open).
std::size_t FimDaTag(std::string_view s, std::size_t p) {
  for (std::size_t i = p + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '>') return i + 1;
    if (c == '"' || c == '\'') {
      i = FimDoLiteral(s, i) - 1;
    } else if (c == '<') {
      return i;
    }
  }
  return s.size();
}

// Walks the attributes of a start tag's text (after the name): calls `achou` with each name and
// its value (nullopt when the value is not closed); stops when `achou` returns true.
template <class F>
void PercorrerAtributos(std::string_view s, F&& achou) {
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (Branco(s[i]) || s[i] == '/')) ++i;
    if (i >= s.size() || s[i] == '>') return;
    const std::size_t inicioNome = i;
    while (i < s.size() && !Branco(s[i]) && s[i] != '=' && s[i] != '>') ++i;
    const std::string_view nome = s.substr(inicioNome, i - inicioNome);
    while (i < s.size() && Branco(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') {
      if (achou(nome, std::optional<std::string_view>())) return;
      continue;
    }
    ++i;
    while (i < s.size() && Branco(s[i])) ++i;
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) {
      achou(nome, std::optional<std::string_view>());
      return;  // an unquoted value: nothing after it can be told apart
    }
    const char aspa = s[i];
    const std::size_t fim = s.find(aspa, i + 1);
    if (fim == npos) {
      achou(nome, std::optional<std::string_view>());
      return;
    }
    if (achou(nome, std::optional<std::string_view>(s.substr(i + 1, fim - i - 1)))) return;
    i = fim + 1;
  }
}

}  // namespace

std::size_t FimDaMarcacaoXml(std::string_view s, std::size_t p) {
  if (p + 1 >= s.size()) return s.size();
  if (s[p + 1] == '?') return Ate(s, "?>", p + 2);
  if (s.compare(p, 4, "<!--") == 0) return Ate(s, "-->", p + 4);
  if (s.compare(p, 9, "<![CDATA[") == 0) return Ate(s, "]]>", p + 9);
  // A declaration such as <!DOCTYPE ...>: quoted literals may hold ">", "[" and "]"; the
  // internal subset in brackets holds declarations, comments and processing instructions,
  // whose ">" end nothing.
  bool subconjunto = false;
  for (std::size_t i = p + 2; i < s.size();) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      i = FimDoLiteral(s, i);
    } else if (subconjunto) {
      if (c == ']') {
        subconjunto = false;
        ++i;
      } else if (s.compare(i, 4, "<!--") == 0) {
        i = Ate(s, "-->", i + 4);
      } else if (s.compare(i, 2, "<?") == 0) {
        i = Ate(s, "?>", i + 2);
      } else {
        ++i;
      }
    } else if (c == '[') {
      subconjunto = true;
      ++i;
    } else if (c == '>') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return s.size();
}

void AcrescentarComFinsDeLinha(std::string& r, std::string_view t) {
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k] != '\r') {
      r += t[k];
      continue;
    }
    r += '\n';
    if (k + 1 < t.size() && t[k + 1] == '\n') ++k;
  }
}

void AcrescentarTextoXml(std::string& r, std::string_view bruto) {
  // References never hold a CR, so the text is decoded run by run between the CRs.
  std::size_t i = 0;
  while (i <= bruto.size()) {
    const std::size_t cr = bruto.find('\r', i);
    const std::string_view parte = bruto.substr(i, cr == npos ? npos : cr - i);
    if (parte.find('&') == npos)
      r.append(parte);
    else
      AcrescentarSemEntidadesXml(r, parte);
    if (cr == npos) break;
    r += '\n';
    i = cr + 1 < bruto.size() && bruto[cr + 1] == '\n' ? cr + 2 : cr + 1;
  }
}

std::string ValorXmlDoAtributo(std::string_view bruto) {
  std::string r;
  r.reserve(bruto.size());
  std::size_t i = 0;
  while (i <= bruto.size()) {
    std::size_t b = i;
    while (b < bruto.size() && bruto[b] != '\r' && bruto[b] != '\n' && bruto[b] != '\t') ++b;
    const std::string_view parte = bruto.substr(i, b - i);
    if (parte.find('&') == npos)
      r.append(parte);
    else
      AcrescentarSemEntidadesXml(r, parte);
    if (b >= bruto.size()) break;
    r += ' ';  // a CR LF pair is one line end, so one blank
    i = bruto[b] == '\r' && b + 1 < bruto.size() && bruto[b + 1] == '\n' ? b + 2 : b + 1;
  }
  return r;
}

namespace {

// Character classes for the scans of names, one table look-up per character.
constexpr std::uint8_t kBranco = 1, kMaior = 2, kBarra = 4, kMenor = 8, kDoisPontos = 16;
constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> t{};
  for (const char c : {' ', '\t', '\r', '\n'}) t[static_cast<unsigned char>(c)] = kBranco;
  t['>'] = kMaior;
  t['/'] = kBarra;
  t['<'] = kMenor;
  t[':'] = kDoisPontos;
  return t;
}();
std::uint8_t Classe(char c) { return kClasses[static_cast<unsigned char>(c)]; }

// Just past the name of the start tag that begins at p; `doisPontos` gets the offset in the
// name of its first ":" (npos when none).
std::size_t FimDoNome(std::string_view texto, std::size_t p, std::size_t& doisPontos) {
  std::size_t q = p + 1;
  doisPontos = npos;
#if defined(__SSE2__)
  // Names are short: the first sixteen bytes are classified at once.
  if (q + 16 <= texto.size()) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texto.data() + q));
    const auto igual = [&](char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
    const __m128i fim =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(igual(' '), igual('\t')),
                                  _mm_or_si128(igual('\r'), igual('\n'))),
                     _mm_or_si128(_mm_or_si128(igual('>'), igual('/')), igual('<')));
    const auto mascara = static_cast<unsigned>(_mm_movemask_epi8(fim));
    if (mascara != 0) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(mascara));
      const auto pontos =
          static_cast<unsigned>(_mm_movemask_epi8(igual(':'))) & ((1u << k) - 1u);
      if (pontos != 0) doisPontos = static_cast<std::size_t>(__builtin_ctz(pontos));
      return q + k;
    }
  }
#endif
  for (; q < texto.size(); ++q) {
    const std::uint8_t c = Classe(texto[q]);
    if (c & (kBranco | kMaior | kBarra | kMenor)) break;
    if (c == kDoisPontos && doisPontos == npos) doisPontos = q - (p + 1);
  }
  return q;
}

// The first "<" at or after p (n when none), sixteen bytes compared at once: the text between
// two tags is mostly short (a value, a line break and indentation), too short for a library
// search to pay for its start.
std::size_t ProximoMenor(const char* base, std::size_t p, std::size_t n) {
#if defined(__SSE2__)
  const __m128i menor = _mm_set1_epi8('<');
  for (; p + 16 <= n; p += 16) {
    const __m128i bloco = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p));
    const int mascara = _mm_movemask_epi8(_mm_cmpeq_epi8(bloco, menor));
    if (mascara != 0) return p + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mascara)));
  }
#endif
  const void* achado = p < n ? std::memchr(base + p, '<', n - p) : nullptr;
  return achado ? static_cast<std::size_t>(static_cast<const char*>(achado) - base) : n;
}

// The ">" that closes a start tag whose name ends at q: the first not inside a quoted value.
// A "<" met outside quotes first makes the tag's "<" plain text (`comoTexto`: "<a <b>"); a quote
// left open ends the tag at its first ">" (`malFormado`). npos when the text ends first.
std::size_t FimDaAbertura(std::string_view texto, std::size_t q, bool& comoTexto,
                          bool& malFormado) {
  char aspa = 0;
  for (std::size_t r = q; r < texto.size(); ++r) {
    const char ch = texto[r];
    if (ch == '<') {
      malFormado = true;
      comoTexto = aspa == 0;
      return comoTexto ? npos : texto.find('>', q);
    }
    if (aspa) {
      if (ch == aspa) aspa = 0;
    } else if (ch == '"' || ch == '\'') {
      aspa = ch;
    } else if (ch == '>') {
      return r;
    }
  }
  return npos;
}

// A markup declaration other than a comment or a CDATA section ("<!DOCTYPE ...").
bool DeclaracaoDeTipo(std::string_view texto, std::size_t p) {
  return texto[p + 1] == '!' && texto.compare(p, 4, "<!--") != 0 &&
         texto.compare(p, 9, "<![CDATA[") != 0;
}

// The name of the start tag at p whose name ends at q, as the index keeps it (at most 65,535
// bytes).
std::string_view NomeDaAbertura(std::string_view texto, std::size_t p, std::size_t q) {
  return texto.substr(p + 1, std::min<std::size_t>(q - p - 1, 0xFFFF));
}

// End tags are matched to open elements by name: one that does not close the innermost open
// element closes the nearest open element of its name (the elements opened after that one
// were never closed and end with it), and one that names no open element is passed over. The
// open elements are counted per name from the first such end tag on: each end tag then costs
// the same whatever the depth, and well-formed text never pays for it. The index and the cut
// into top elements both match this way, so a damaged text is cut where the index ends its
// elements.
class TFechosPorNome {
 public:
  void Abriu(std::string_view nome) {
    if (contando_) ++abertosPorNome_[nome];
  }
  void Fechou(std::string_view nome) {
    if (contando_) --abertosPorNome_[nome];
  }
  // Whether an open element is named `nome`; `abertos(conta)` calls conta with the name of
  // each open element (needed once, when counting starts).
  template <class Abertos>
  bool HaAberto(std::string_view nome, Abertos&& abertos) {
    if (!contando_) {
      abertos([&](std::string_view n) { ++abertosPorNome_[n]; });
      contando_ = true;
    }
    const auto it = abertosPorNome_.find(nome);
    return it != abertosPorNome_.end() && it->second > 0;
  }

 private:
  std::unordered_map<std::string_view, std::uint32_t> abertosPorNome_;
  bool contando_ = false;
};

// What a walk of the tags tells besides them, for a reading that judges the text as well: the
// character data from p to the next "<" (aoTexto(p), which finds that "<" itself, judging the
// text on the way), each comment, CDATA section, processing instruction or declaration
// (aoMarcar(p, fim)) and each "<" that begins no tag (aoMenor(p)).
// The plain walk (SemConferencia) tells nothing.
struct SemConferencia {
  static constexpr bool kAtiva = false;
  std::size_t aoTexto(std::size_t p) { return p; }
  void aoMarcar(std::size_t, std::size_t) {}
  void aoMenor(std::size_t) {}
};

// The walk that tells them, to the three callables given.
template <class Texto, class Marca, class Menor>
struct ComConferencia {
  static constexpr bool kAtiva = true;
  Texto aoTexto;
  Marca aoMarcar;
  Menor aoMenor;
};
template <class Texto, class Marca, class Menor>
ComConferencia(Texto, Marca, Menor) -> ComConferencia<Texto, Marca, Menor>;

// The tags of a text in order, comments, CDATA sections, processing instructions and
// declarations stepped over: aoDeclarar(p) for a markup declaration at p ("<!DOCTYPE"),
// aoFechar(p, name, end, innermost) for an end tag (innermost: it names the innermost open
// element, already compared), aoAbrir(p, nameEnd, gt, malFormado, colon) for a start
// tag (gt is its ">", colon the offset of the first ":" in the name or npos); nomeAberto() gives
// the name of the innermost open element (empty when none). A start tag never closed ends the
// walk.
template <class Declaracao, class Fecho, class Abertura, class NomeAberto,
          class Conferencia = SemConferencia>
void PercorrerMarcas(std::string_view texto, Declaracao&& aoDeclarar, Fecho&& aoFechar,
                     Abertura&& aoAbrir, NomeAberto&& nomeAberto,
                     Conferencia&& conferencia = SemConferencia{}) {
  constexpr bool kConferir = std::remove_reference_t<Conferencia>::kAtiva;
  const std::size_t n = texto.size();
  const char* base = texto.data();
  std::size_t p = 0;
  while (p < n) {
    if constexpr (kConferir)
      p = conferencia.aoTexto(p);
    else
      p = ProximoMenor(base, p, n);
    if (p >= n) break;
    if (p + 1 >= n) {
      if constexpr (kConferir) conferencia.aoMenor(p);
      break;
    }
    const char c = texto[p + 1];
    if (c == '!' || c == '?') {
      if (DeclaracaoDeTipo(texto, p)) aoDeclarar(p);
      const std::size_t fim = FimDaMarcacaoXml(texto, p);
      if constexpr (kConferir) conferencia.aoMarcar(p, fim);
      p = fim;
      continue;
    }
    if (c == '/') {
      // Nearly every end tag closes the innermost open element: its name is compared whole
      // before the name is scanned character by character.
      const std::string_view esperado = nomeAberto();
      std::size_t q = p + 2 + esperado.size();
      const bool doAberto = !esperado.empty() && q < n && texto[q] == '>' &&
                            TIndiceXml::NomesIguais(texto.substr(p + 2, esperado.size()), esperado);
      if (!doAberto) {
        q = p + 2;
        while (q < n && !(Classe(texto[q]) & (kBranco | kMaior | kMenor))) ++q;
      }
      const std::size_t gt = q < n && texto[q] == '>' ? q : texto.find('>', q);
      const std::size_t fim = gt == npos ? n : gt + 1;
      aoFechar(p, texto.substr(p + 2, q - (p + 2)), fim, doAberto);
      p = fim;
      continue;
    }
    if (!InicioDeNome(c)) {
      if constexpr (kConferir) conferencia.aoMenor(p);
      ++p;
      continue;
    }
    // A start tag: its name, then up to the ">" that is not inside a quoted value.
    std::size_t doisPontos = npos;
    const std::size_t q = FimDoNome(texto, p, doisPontos);
    bool comoTexto = false, malFormado = false;
    const std::size_t r = FimDaAbertura(texto, q, comoTexto, malFormado);
    if (comoTexto) {
      if constexpr (kConferir) conferencia.aoMenor(p);
      ++p;
      continue;
    }
    if (r == npos) break;
    aoAbrir(p, q, r, malFormado, doisPontos);
    p = r + 1;
  }
}

// --- Plain XML ------------------------------------------------------------------------------
// The checks of TIndiceXml::Simples. Each is strict where XML is lenient and the other way
// round nowhere: a text they pass is well-formed XML, read by any parser as the index reads it.

// Deeper, longer or larger than any fiscal document, and short of what XML parsers refuse
// without a special option (libxml2: 256 levels, names of 50,000 bytes, texts of 10 MB).
constexpr std::size_t kProfundidadeSimples = 200;
constexpr std::size_t kNomeSimples = 1000;
constexpr std::size_t kTextoSimples = 1000000;

// ASCII name characters: bit 1 may begin a name, bit 2 may follow.
constexpr std::array<std::uint8_t, 256> kNomeAscii = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = 3;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = 3;
  t['_'] = 3;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = 2;
  t['.'] = t['-'] = 2;
  return t;
}();

// A name of plain XML: ASCII, with at most one ":" between a prefix and a local name that each
// begin as a name does.
bool NomeSimples(std::string_view nome) {
  if (nome.empty() || nome.size() > kNomeSimples) return false;
  bool inicio = true, doisPontos = false;
  for (const char ch : nome) {
    if (ch == ':') {
      if (inicio || doisPontos) return false;
      doisPontos = inicio = true;
      continue;
    }
    if (!(kNomeAscii[static_cast<unsigned char>(ch)] & (inicio ? 1 : 2))) return false;
    inicio = false;
  }
  return !inicio;
}

// Whether the UTF-8 sequence at s[i] (its first byte 0x80 or above) is a character XML allows;
// `fim` gets where it ends.
bool CaractereMultibyteSimples(std::string_view s, std::size_t i, std::size_t& fim) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t k;
  char32_t cp, minimo;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    k = 2, cp = b0 & 0x1F, minimo = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    k = 3, cp = b0 & 0x0F, minimo = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    k = 4, cp = b0 & 0x07, minimo = 0x10000;
  } else {
    return false;
  }
  if (i + k > s.size()) return false;
  for (std::size_t j = 1; j < k; ++j) {
    const auto b = static_cast<unsigned char>(s[i + j]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  fim = i + k;
  return cp >= minimo && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE &&
         cp != 0xFFFF;
}

// A reference of plain XML at s[amp] ("&"): a predefined entity or a character XML allows;
// `fim` gets where it ends.
bool ReferenciaSimples(std::string_view s, std::size_t amp, std::size_t& fim) {
  // No reference of plain XML is longer than "&#x10FFFF;": the ";" is looked for that far only.
  const std::size_t pv = s.substr(0, amp + 12).find(';', amp + 1);
  if (pv == npos) return false;
  const std::string_view nome = s.substr(amp + 1, pv - amp - 1);
  fim = pv + 1;
  if (nome == "lt" || nome == "gt" || nome == "amp" || nome == "quot" || nome == "apos") return true;
  if (nome.size() < 2 || nome[0] != '#') return false;
  const bool hexa = nome[1] == 'x';
  const std::string_view digitos = nome.substr(hexa ? 2 : 1);
  if (digitos.empty() || digitos.size() > 7) return false;
  std::uint32_t v = 0;
  for (const char ch : digitos) {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (hexa && ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else if (hexa && ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else
      return false;
    v = v * (hexa ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) ||
         (v >= 0xE000 && v <= 0xFFFD) || (v >= 0x10000 && v <= 0x10FFFF);
}

// What may stand in a stretch of plain XML besides characters: references (character data
// and attribute values), and which sequence is not allowed.
enum class TrechoXml { Texto, Valor, Cdata, Comentario };

// Whether [de, ate) of s holds only characters XML allows, as this kind of stretch.
bool TrechoSimples(std::string_view s, std::size_t de, std::size_t ate, TrechoXml tipo) {
  if (ate - de > kTextoSimples) return false;
  for (std::size_t i = de; i < ate;) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (!CaractereMultibyteSimples(s.substr(0, ate), i, i)) return false;
      continue;
    }
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == '&' && (tipo == TrechoXml::Texto || tipo == TrechoXml::Valor)) {
      if (!ReferenciaSimples(s.substr(0, ate), i, i)) return false;
      continue;
    }
    if ((c == '<' && tipo == TrechoXml::Valor) ||
        (c == ']' && tipo == TrechoXml::Texto && s.substr(i, 3) == "]]>") ||
        (c == '-' && tipo == TrechoXml::Comentario && i + 1 < ate && s[i + 1] == '-'))
      return false;
    ++i;
  }
  return true;
}

// The first "<" at or after p (the text's end when none), as ProximoMenor, judging on the way
// whether the character data before it is plain (as TrechoSimples of a text): `simples` is
// false when not. Sixteen bytes are looked at once: character data is mostly plain ASCII.
std::size_t ProximoMenorJulgando(std::string_view s, std::size_t p, bool& simples) {
  const std::size_t n = s.size();
  std::size_t i = p;
  while (true) {
#if defined(__SSE2__)
    const __m128i menor = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), colchete = _mm_set1_epi8(']');
    const __m128i espaco = _mm_set1_epi8(0x20), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                  cr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      // Below 0x20 as signed bytes: the controls and every byte of a multi-byte character.
      const __m128i abaixo = _mm_andnot_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, tab), _mm_cmpeq_epi8(b, lf)), _mm_cmpeq_epi8(b, cr)),
          _mm_cmplt_epi8(b, espaco));
      const __m128i alvo = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(b, menor), _mm_cmpeq_epi8(b, amp)),
          _mm_or_si128(_mm_cmpeq_epi8(b, colchete), abaixo));
      const int mascara = _mm_movemask_epi8(alvo);
      if (mascara != 0) {
        i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mascara)));
        break;
      }
    }
#endif
    if (i >= n) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '<') break;
    std::size_t fim = i + 1;
    if (c >= 0x80) {
      if (!CaractereMultibyteSimples(s, i, fim)) simples = false, fim = i + 1;
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      simples = false;
    } else if (c == '&') {
      if (!ReferenciaSimples(s, i, fim)) simples = false, fim = i + 1;
    } else if (c == ']' && s.substr(i, 3) == "]]>") {
      simples = false;
    }
    i = fim;
  }
  if (i - p > kTextoSimples) simples = false;
  return i;
}

// The attributes of a start tag of plain XML: `s` is what follows the name up to the ">"
// (without a final "/" of an empty element). Calls cada(name, raw value) for each; false where
// the tag is not plain (an attribute not parted by blanks, unquoted or without value, a name
// or value that is not plain, a name repeated).
template <class Cada>
bool AtributosSimples(std::string_view s, std::vector<std::string_view>& nomes, Cada&& cada) {
  nomes.clear();
  std::size_t i = 0;
  while (true) {
    const std::size_t antes = i;
    while (i < s.size() && Branco(s[i])) ++i;
    if (i == s.size()) return true;
    if (i == antes) return false;
    const std::size_t inicioNome = i;
    while (i < s.size() && !Branco(s[i]) && s[i] != '=') ++i;
    const std::string_view nome = s.substr(inicioNome, i - inicioNome);
    if (!NomeSimples(nome)) return false;
    for (const std::string_view outro : nomes)
      if (outro == nome) return false;
    nomes.push_back(nome);
    while (i < s.size() && Branco(s[i])) ++i;
    if (i == s.size() || s[i] != '=') return false;
    ++i;
    while (i < s.size() && Branco(s[i])) ++i;
    if (i == s.size() || (s[i] != '"' && s[i] != '\'')) return false;
    const std::size_t fimValor = s.find(s[i], i + 1);
    if (fimValor == npos || !TrechoSimples(s, i + 1, fimValor, TrechoXml::Valor)) return false;
    if (!cada(nome, s.substr(i + 1, fimValor - i - 1))) return false;
    i = fimValor + 1;
  }
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> ElementosDoTopo(std::string_view texto,
                                                                 std::size_t& declaracaoDeTipo) {
  std::vector<std::pair<std::size_t, std::size_t>> r;
  declaracaoDeTipo = npos;
  // Only the names of the open elements are kept, to match end tags as the index does.
  std::vector<std::string_view> abertos;
  TFechosPorNome fechos;
  const auto fechar = [&] {
    fechos.Fechou(abertos.back());
    abertos.pop_back();
  };
  std::size_t inicio = 0;
  PercorrerMarcas(
      texto,
      [&](std::size_t p) {
        if (declaracaoDeTipo == npos) declaracaoDeTipo = p;
      },
      [&](std::size_t, std::string_view nome, std::size_t fim, bool doAberto) {
        if (abertos.empty() ||
            (!doAberto && abertos.back() != nome && !fechos.HaAberto(nome, [&](auto conta) {
              for (const std::string_view a : abertos) conta(a);
            })))
          return;
        while (abertos.back() != nome) fechar();
        fechar();
        if (abertos.empty()) r.emplace_back(inicio, fim);
      },
      [&](std::size_t p, std::size_t q, std::size_t gt, bool, std::size_t) {
        if (abertos.empty()) inicio = p;
        if (gt > q && texto[gt - 1] == '/') {
          if (abertos.empty()) r.emplace_back(p, gt + 1);
        } else {
          abertos.push_back(NomeDaAbertura(texto, p, q));
          fechos.Abriu(abertos.back());
        }
      },
      [&] { return abertos.empty() ? std::string_view() : abertos.back(); });
  if (!abertos.empty()) r.emplace_back(inicio, texto.size());
  return r;
}

namespace {

// The element lists of the last index a thread let go, kept for its next one: a load indexes
// one file after another, and the lists (an element every 20 bytes or so) would otherwise go
// back to the allocator with each file and come from it again. Lists of a large text are not
// kept.
struct ListasGuardadas {
  std::vector<TIndiceXml::Elemento> elementos;
  std::vector<std::uint32_t> chaves;
};
thread_local ListasGuardadas listasGuardadas;
constexpr std::size_t kElementosGuardados = std::size_t{1} << 16;

}  // namespace

TIndiceXml::~TIndiceXml() {
  ListasGuardadas& g = listasGuardadas;
  if (elementos_.capacity() <= kElementosGuardados && elementos_.capacity() > g.elementos.capacity())
    g.elementos.swap(elementos_);
  if (chaves_.capacity() <= kElementosGuardados && chaves_.capacity() > g.chaves.capacity())
    g.chaves.swap(chaves_);
}

TIndiceXml::TIndiceXml(std::string_view texto, bool conferir) : texto_(texto), conferido_(conferir) {
  if (texto.size() >= 0xFFFFFFFFu) throw Exception("Texto XML grande demais para a leitura");
  const std::size_t n = texto.size();
  elementos_.swap(listasGuardadas.elementos);
  elementos_.clear();
  chaves_.swap(listasGuardadas.chaves);
  chaves_.clear();
  // Fiscal documents hold an element every 20 bytes or so: reserving for one per 16 spares
  // the copies of growing, for a little memory held while the text is read.
  elementos_.reserve(n / 16);
  chaves_.reserve(n / 16);

  // The open elements, with what their start tag changed: the prefixes it bound (the scope is
  // cut back to its size then) and the default namespace before it.
  struct Aberto {
    std::uint32_t indice;
    std::uint32_t ligacoes;
    std::uint16_t padraoAnterior;
  };
  std::vector<Aberto> abertos;
  TEscopoDePrefixos<std::uint16_t> escopo;
  std::uint16_t padrao = kSemNamespace;
  std::unordered_map<std::string, std::uint16_t> idsNamespace;
  auto idDe = [&](std::string uri) -> std::uint16_t {
    if (uri.empty()) return kSemNamespace;
    const auto it = idsNamespace.find(uri);
    if (it != idsNamespace.end()) return it->second;
    // Past 65,534 distinct namespaces (no real document comes near) the rest name none.
    if (namespaces_.size() >= kNamespaceIndefinido) return kNamespaceIndefinido;
    const auto id = static_cast<std::uint16_t>(namespaces_.size());
    namespaces_.push_back(uri);
    idsNamespace.emplace(std::move(uri), id);
    return id;
  };

  TFechosPorNome fechos;

  // Plain XML (Simples): where it ends is noted once per top element, inside one.
  std::size_t topoMarcado = npos;
  auto marcarNoTopo = [&](std::size_t topo, std::size_t p) {
    if (topoMarcado == topo) return;
    topoMarcado = topo;
    naoSimples_.push_back(static_cast<std::uint32_t>(p));
  };
  auto marcar = [&](std::size_t p) {
    if (!abertos.empty()) marcarNoTopo(abertos.front().indice, p);
  };
  std::vector<std::string_view> nomesDeAtributos;
  // A start tag of plain XML: its name, its attributes, its namespace declarations; and the
  // element's prefix bound (`ns` is the element's namespace as resolved).
  auto aberturaSimples = [&](std::string_view nome, std::string_view atributos, std::size_t doisPontos,
                             std::uint16_t ns) {
    if (!NomeSimples(nome) || abertos.size() >= kProfundidadeSimples) return false;
    if (doisPontos < nome.size()) {
      const std::string_view prefixo = nome.substr(0, doisPontos);
      if (prefixo == "xml" || prefixo == "xmlns" || ns == kNamespaceIndefinido) return false;
    }
    return AtributosSimples(atributos, nomesDeAtributos, [&](std::string_view n, std::string_view valor) {
      if (n == "xmlns" || n.starts_with("xmlns:")) {
        // A URI spelled with references or holding quotes or blanks is written differently by
        // parsers and canonicalisers (some keep the reference): left to a parser.
        if (valor.find_first_of("&\"'<> \t\r\n") != npos) return false;
        const std::string uri(valor);
        const std::string_view prefixo = n.size() > 5 ? n.substr(6) : std::string_view();
        return !(prefixo == "xml" || prefixo == "xmlns" || (!prefixo.empty() && uri.empty()) ||
                 uri == kNamespaceXml || uri == "http://www.w3.org/2000/xmlns/");
      }
      // An attribute in a namespace is left to a parser (what names it, what repeats it).
      return n.find(':') == npos;
    });
  };
  ComConferencia conferencia{
      [&](std::size_t p) {
        // Outside every element the text is no document's business.
        if (abertos.empty()) return ProximoMenor(texto.data(), p, texto.size());
        bool simples = true;
        const std::size_t menor = ProximoMenorJulgando(texto, p, simples);
        if (!simples) marcar(p);
        return menor;
      },
      [&](std::size_t p, std::size_t fim) {
        if (abertos.empty()) return;  // outside every element: no document's business
        const std::string_view m = texto.substr(p, fim - p);
        bool simples = false;
        if (m.starts_with("<!--"))
          simples = m.size() >= 7 && m.ends_with("-->") &&
                    (m.size() == 7 || m[m.size() - 4] != '-') &&
                    TrechoSimples(texto, p + 4, fim - 3, TrechoXml::Comentario);
        else if (m.starts_with("<![CDATA["))
          simples = m.size() >= 12 && m.ends_with("]]>") &&
                    TrechoSimples(texto, p + 9, fim - 3, TrechoXml::Cdata);
        if (!simples) marcar(p);
      },
      [&](std::size_t p) { marcar(p); }};

  auto fecharTopo = [&](std::size_t inicioFecho, std::size_t fim) {
    const Aberto a = abertos.back();
    abertos.pop_back();
    Elemento& e = elementos_[a.indice];
    e.inicioFecho = static_cast<std::uint32_t>(inicioFecho);
    e.fim = static_cast<std::uint32_t>(fim);
    e.depois = static_cast<std::uint32_t>(elementos_.size());
    escopo.DesfazerAte(a.ligacoes);
    padrao = a.padraoAnterior;
    fechos.Fechou(Nome(a.indice));
  };

  const auto aoDeclarar = [&](std::size_t p) {
        if (doctype_ == npos) doctype_ = p;
        declaracoes_.push_back(static_cast<std::uint32_t>(p));
      };
  const auto aoFechar = [&](std::size_t p, std::string_view nome, std::size_t fim, bool doAberto) {
        if (conferir && !abertos.empty() && !doAberto) {
          // "</name>" with blanks before its ">" and nothing else, of the innermost element.
          const std::size_t depoisDoNome = p + 2 + nome.size();
          bool simples = fim > depoisDoNome && texto[fim - 1] == '>' &&
                         NomesIguais(Nome(abertos.back().indice), nome);
          for (std::size_t i = depoisDoNome; simples && i + 1 < fim; ++i) simples = Branco(texto[i]);
          if (!simples) marcar(p);
        }
        if (doAberto || (!abertos.empty() && NomesIguais(Nome(abertos.back().indice), nome))) {
          fecharTopo(p, fim);
        } else if (!abertos.empty() && fechos.HaAberto(nome, [&](auto conta) {
                     for (const Aberto& a : abertos) conta(Nome(a.indice));
                   })) {
          // Elements above the one it closes were never closed: they end where it ends, and
          // their content is the content of their start tag only.
          while (Nome(abertos.back().indice) != nome) {
            const Aberto a = abertos.back();
            Elemento& e = elementos_[a.indice];
            e.inicioFecho = e.fimAbertura;
            fecharTopo(e.fimAbertura, 0);
          }
          fecharTopo(p, fim);
        }
      };
  const auto aoAbrir = [&](std::size_t p, std::size_t q, std::size_t r, bool malFormado,
                           std::size_t doisPontos) {
        const bool vazio = r > q && texto[r - 1] == '/';
        // Filled in place: a copy assembled field by field and then moved whole would be read
        // back before its parts are stored, which stalls the processor on every element.
        const auto indice = static_cast<std::uint32_t>(elementos_.size());
        Elemento& e = elementos_.emplace_back();
        e.inicio = static_cast<std::uint32_t>(p);
        e.fimAbertura = static_cast<std::uint32_t>(r + 1);
        e.tamanhoNome = static_cast<std::uint16_t>(NomeDaAbertura(texto, p, q).size());
        e.pai = abertos.empty() ? -1 : static_cast<std::int32_t>(abertos.back().indice);
        e.malFormado = malFormado;
        for (std::size_t i = q; i < r - (vazio ? 1 : 0); ++i) {
          if (!Branco(texto[i])) {
            e.atributos = true;
            break;
          }
        }
        const Aberto aberto{indice, static_cast<std::uint32_t>(escopo.Tamanho()), padrao};
        if (e.atributos) {
          PercorrerAtributos(texto.substr(q, r - q), [&](std::string_view nome, auto valor) {
            if (!valor || !nome.starts_with("xmlns") || (nome.size() > 5 && nome[5] != ':'))
              return false;
            // A namespace spelled with a reference that is no character names no namespace: no
            // search finds its elements.
            std::uint16_t ns = kNamespaceIndefinido;
            try {
              ns = idDe(ValorXmlDoAtributo(*valor));
            } catch (const EConvertError&) {
            }
            if (nome.size() == 5)
              padrao = ns;
            else
              escopo.Ligar(nome.substr(6), ns);
            return false;
          });
        }
        const std::string_view nome = texto.substr(p + 1, e.tamanhoNome);
        if (doisPontos >= nome.size()) {
          e.ns = padrao;
        } else {
          e.inicioLocal = static_cast<std::uint16_t>(doisPontos + 1);
          const std::string_view prefixo = nome.substr(0, doisPontos);
          if (const std::uint16_t* ns = escopo.Procurar(prefixo))
            e.ns = *ns;
          else
            e.ns = prefixo == "xml" ? idDe(std::string(kNamespaceXml)) : kNamespaceIndefinido;
        }
        chaves_.push_back(Chave(nome.substr(e.inicioLocal)));
        if (conferir &&
            (malFormado || !aberturaSimples(nome, texto.substr(q, r - q - (vazio ? 1 : 0)),
                                            doisPontos, e.ns))) {
          marcarNoTopo(abertos.empty() ? indice : abertos.front().indice, p);
        }
        if (vazio) {
          e.inicioFecho = e.fimAbertura;
          e.fim = e.fimAbertura;
          e.depois = aberto.indice + 1;
          escopo.DesfazerAte(aberto.ligacoes);
          padrao = aberto.padraoAnterior;
        } else {
          abertos.push_back(aberto);
          fechos.Abriu(nome);
        }
      };
  const auto nomeAberto = [&] {
    return abertos.empty() ? std::string_view() : Nome(abertos.back().indice);
  };
  if (conferir)
    PercorrerMarcas(texto, aoDeclarar, aoFechar, aoAbrir, nomeAberto, conferencia);
  else
    PercorrerMarcas(texto, aoDeclarar, aoFechar, aoAbrir, nomeAberto);
  // An element left open is no element of plain XML (nor of any XML).
  if (conferir && !abertos.empty()) marcar(elementos_[abertos.front().indice].inicio);
  while (!abertos.empty()) {
    Elemento& e = elementos_[abertos.back().indice];
    e.inicioFecho = e.fimAbertura;
    e.depois = static_cast<std::uint32_t>(elementos_.size());
    abertos.pop_back();
  }
}

bool TIndiceXml::Simples(std::size_t inicio, std::size_t fim) const {
  if (!conferido_ || fim <= inicio) return false;
  const auto it = std::lower_bound(naoSimples_.begin(), naoSimples_.end(), inicio);
  return it == naoSimples_.end() || *it >= fim;
}

bool TIndiceXml::DeclaracaoEntre(std::size_t inicio, std::size_t fim) const {
  const auto it = std::lower_bound(declaracoes_.begin(), declaracoes_.end(), inicio);
  return it != declaracoes_.end() && *it < fim;
}

const std::string& TIndiceXml::Namespace(std::size_t i) const {
  const std::uint16_t ns = elementos_[i].ns;
  return ns < namespaces_.size() ? namespaces_[ns] : namespaces_[kSemNamespace];
}

std::uint16_t TIndiceXml::IdNamespace(std::string_view uri) const {
  for (std::size_t k = 0; k < namespaces_.size(); ++k)
    if (namespaces_[k] == uri) return static_cast<std::uint16_t>(k);
  return kNamespaceIndefinido;
}

std::string_view TIndiceXml::Conteudo(std::size_t i) const {
  const Elemento& e = elementos_[i];
  if (e.fim == 0) return {};
  return texto_.substr(e.fimAbertura, e.inicioFecho - e.fimAbertura);
}

std::string_view TIndiceXml::Integral(std::size_t i) const {
  const Elemento& e = elementos_[i];
  const std::size_t fim = e.fim != 0 ? e.fim : texto_.size();
  return texto_.substr(e.inicio, fim - e.inicio);
}

std::size_t TIndiceXml::Buscar(std::size_t de, std::size_t ate, std::uint16_t ns,
                               std::string_view local) const {
  if (ns == kNamespaceIndefinido) return npos;
  const std::uint32_t chave = Chave(local);
  ate = std::min(ate, elementos_.size());
  for (std::size_t i = de; i < ate; ++i)
    if (chaves_[i] == chave && Chamado(i, ns, local)) return i;
  return npos;
}

std::size_t TIndiceXml::ProximaChave(std::size_t de, std::size_t ate,
                                     std::uint32_t chave) const {
  const std::size_t fim = std::min(ate, chaves_.size());
  std::size_t i = de;
#if defined(__SSE2__)
  // Four hashes compared at once: groups are scanned for many names each.
  const __m128i alvo = _mm_set1_epi32(static_cast<int>(chave));
  for (; i + 4 <= fim; i += 4) {
    const __m128i bloco = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chaves_.data() + i));
    const int mascara = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(bloco, alvo)));
    if (mascara != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mascara)));
  }
#endif
  for (; i < fim; ++i)
    if (chaves_[i] == chave) return i;
  return ate;
}

std::size_t TIndiceXml::BuscarLocal(std::size_t de, std::size_t ate,
                                    std::string_view local) const {
  const std::uint32_t chave = Chave(local);
  ate = std::min(ate, elementos_.size());
  for (std::size_t i = de; i < ate; ++i)
    if (chaves_[i] == chave && NomeLocal(i) == local) return i;
  return npos;
}

std::size_t TIndiceXml::Filho(std::size_t pai, std::size_t de, std::uint16_t ns,
                              std::string_view local, std::uint32_t chave) const {
  if (ns == kNamespaceIndefinido || pai >= elementos_.size()) return npos;
  const std::size_t fim = elementos_[pai].depois;
  for (std::size_t i = std::max(de, pai + 1); i < fim; i = elementos_[i].depois)
    if (chaves_[i] == chave && Chamado(i, ns, local)) return i;
  return npos;
}

std::optional<std::string_view> TIndiceXml::Atributo(std::size_t i, std::string_view nome) const {
  const Elemento& e = elementos_[i];
  if (!e.atributos) return std::nullopt;
  const std::size_t de = e.inicio + 1 + e.tamanhoNome;
  std::optional<std::string_view> r;
  PercorrerAtributos(texto_.substr(de, e.fimAbertura - de), [&](std::string_view n, auto valor) {
    if (n != nome) return false;
    r = valor;
    return true;
  });
  return r;
}

std::string TIndiceXml::ValorDoAtributo(std::size_t i, std::string_view nome) const {
  const std::optional<std::string_view> valor = Atributo(i, nome);
  return valor ? Trim(ValorXmlDoAtributo(*valor)) : std::string();
}

bool TIndiceXml::TemAtributo(std::size_t i, std::string_view nome) const {
  const Elemento& e = elementos_[i];
  if (!e.atributos) return false;
  const std::size_t de = e.inicio + 1 + e.tamanhoNome;
  bool tem = false;
  PercorrerAtributos(texto_.substr(de, e.fimAbertura - de), [&](std::string_view n, auto) {
    tem = n == nome;
    return tem;
  });
  return tem;
}

std::size_t PrimeiroDeTres(std::string_view t, char a, char b, char c) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  for (; i + 16 <= t.size(); i += 16) {
    const __m128i bloco = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + i));
    const int m = _mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bloco, va), _mm_cmpeq_epi8(bloco, vb)), _mm_cmpeq_epi8(bloco, vc)));
    if (m != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
  }
#endif
  for (; i < t.size(); ++i)
    if (t[i] == a || t[i] == b || t[i] == c) return i;
  return npos;
}

void TIndiceXml::Atributos(std::size_t i, std::vector<AtributoEscrito>& saida) const {
  saida.clear();
  const Elemento& e = elementos_[i];
  if (!e.atributos) return;
  const std::size_t de = e.inicio + 1 + e.tamanhoNome;
  PercorrerAtributos(texto_.substr(de, e.fimAbertura - de), [&](std::string_view n, auto valor) {
    if (valor) saida.push_back({n, *valor});
    return false;
  });
}

namespace {

// The character data of a raw content (see TextoDoConteudoXml), untrimmed.
std::string TextoXmlDoConteudo(std::string_view bruto, bool marcacaoDosFilhos) {
  std::string r;
  r.reserve(bruto.size());
  std::size_t i = 0;
  while (i < bruto.size()) {
    const std::size_t lt = bruto.find('<', i);
    if (lt == npos) {
      AcrescentarTextoXml(r, bruto.substr(i));
      break;
    }
    AcrescentarTextoXml(r, bruto.substr(i, lt - i));
    if (bruto.compare(lt, 9, "<![CDATA[") == 0) {
      // A CDATA section's text stands as written, only its line ends normalised.
      const std::size_t f = bruto.find("]]>", lt + 9);
      AcrescentarComFinsDeLinha(r, bruto.substr(lt + 9, f == npos ? npos : f - (lt + 9)));
      i = f == npos ? bruto.size() : f + 3;
    } else if (lt + 1 < bruto.size() && (bruto[lt + 1] == '!' || bruto[lt + 1] == '?')) {
      i = FimDaMarcacaoXml(bruto, lt);
    } else {
      // A child element's tags are markup; its text is part of this element's text.
      const std::size_t fim = FimDaTag(bruto, lt);
      if (marcacaoDosFilhos) r.append(bruto.substr(lt, fim - lt));
      i = fim;
    }
  }
  return r;
}

}  // namespace

std::string TextoDoConteudoXml(std::string_view bruto, bool marcacaoDosFilhos) {
  if (PrimeiroDeTres(bruto, '<', '&', '\r') == npos) return Trim(bruto);
  return Trim(TextoXmlDoConteudo(bruto, marcacaoDosFilhos));
}

std::string ConteudoXml(std::string_view bruto) {
  if (PrimeiroDeTres(bruto, '<', '&', '\r') == npos) return std::string(bruto);
  return TextoXmlDoConteudo(bruto, false);
}

namespace {

// Calls `cada` with the name ("xmlns" or "xmlns:p") and value of each namespace declaration
// of element i's start tag.
template <class F>
void DeclaracoesDeNamespace(const TIndiceXml& x, std::size_t i, F&& cada) {
  const TIndiceXml::Elemento& e = x[i];
  if (!e.atributos) return;
  const std::size_t de = e.inicio + 1 + e.tamanhoNome;
  PercorrerAtributos(x.Texto().substr(de, e.fimAbertura - de),
                     [&](std::string_view nome, std::optional<std::string_view> valor) {
                       if (valor && nome.substr(0, 5) == "xmlns" &&
                           (nome.size() == 5 || nome[5] == ':'))
                         cada(nome, *valor);
                       return false;
                     });
}

}  // namespace

std::string ElementoIndependente(const TIndiceXml& x, std::size_t i,
                                 std::string_view padraoDoDestino) {
  std::vector<std::string_view> declarados;
  DeclaracoesDeNamespace(x, i, [&](std::string_view nome, std::string_view) {
    declarados.push_back(nome);
  });
  std::string acrescimo;
  for (std::int64_t e = x[i].pai; e >= 0; e = x[static_cast<std::size_t>(e)].pai)
    DeclaracoesDeNamespace(x, static_cast<std::size_t>(e),
                           [&](std::string_view nome, std::string_view valor) {
                             // The nearest declaration of a name is the one in force.
                             if (std::find(declarados.begin(), declarados.end(), nome) !=
                                 declarados.end())
                               return;
                             declarados.push_back(nome);
                             if (nome == "xmlns" && valor == padraoDoDestino) return;
                             const char aspa = valor.find('"') == npos ? '"' : '\'';
                             acrescimo.append(" ").append(nome).append("=");
                             acrescimo.append(1, aspa).append(valor).append(1, aspa);
                           });
  const std::string_view elemento = x.Integral(i);
  std::string r;
  r.reserve(elemento.size() + acrescimo.size());
  const std::size_t aposNome = 1 + x[i].tamanhoNome;
  r.append(elemento.substr(0, aposNome)).append(acrescimo).append(elemento.substr(aposNome));
  return r;
}

}  // namespace fiscorra::core
