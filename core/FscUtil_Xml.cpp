// XML handled as text: cutting elements out by name, entities, and the XML declaration.

#include "core/FscUtil.h"
#include "core/Texto.h"

namespace fiscorra::core {

namespace {

// The declaration GarantirXmlUTF8 puts in front of the body after dropping any other one.
constexpr std::string_view kDeclaracaoUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::size_t npos = std::string_view::npos;

// Gives an empty string when either bound is npos or the range is empty or reversed, so a failed
// search never reaches substr.
std::string Cortar(std::string_view s, std::size_t de, std::size_t ate) {
  if (de == npos || ate == npos || ate <= de) return {};
  return std::string(s.substr(de, ate - de));
}

// substr clamps to s, so a text shorter than p compares unequal instead of throwing.
bool ComecaCom(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A declaration "<?xml ...?>" as opposed to another processing instruction.
bool EhDeclaracaoXml(std::string_view cabecalho) {
  // The size test guarantees index 5 exists; requiring a blank, control byte or '?' after "<?xml"
  // (matched in any case) keeps names such as "<?xml-stylesheet" out.
  return cabecalho.size() > 5 && IgualSemCaixa(cabecalho.substr(0, 5), "<?xml") &&
         (static_cast<unsigned char>(cabecalho[5]) <= 32 || cabecalho[5] == '?');
}

}  // namespace

// Every search runs case-insensitively over the whole text, and a name without prefix is tried
// before the "NS2:" form. With elementoInteiro the result runs from the opening "<" through the
// closing tag's ">"; otherwise only the text between the tags is returned.
std::string ExtrairConteudoTag(std::string_view xml, std::string_view tag, bool elementoInteiro) {
  const std::string t(tag);
  auto achar = [&](const std::string& agulha) { return BuscarSemCaixa(xml, agulha); };
  if (elementoInteiro) {
    std::size_t inicio = achar("<" + t);
    std::string fechamento = "</" + t + ">";
    if (inicio == npos) {
      inicio = achar("<NS2:" + t);
      fechamento = "</NS2:" + t + ">";
    }
    if (inicio == npos) return {};
    const std::size_t fim = achar(fechamento);
    // Example: "<a><b>x</b></a>" with tag "b" gives inicio 3 and fim 7, so the cut covers 3 up to
    // 7 + 4 and returns "<b>x</b>". A closing tag found before the opening one makes Cortar return
    // empty.
    return fim == npos ? std::string() : Cortar(xml, inicio, fim + fechamento.size());
  }
  std::size_t inicio = achar("<" + t);
  // "/" + t matches the end tag without its ">", so fim points at the "/" and fim - 1 at the "<"
  // before it.
  std::size_t fim = achar("/" + t);
  if (inicio == npos || fim == npos) {
    // The fallback runs when either search failed and replaces both positions, so a plain opening
    // tag is never paired with a prefixed end tag.
    inicio = achar("NS2:" + t);
    fim = achar("/NS2:" + t);
  }
  if (inicio == npos || fim == npos) return {};
  // The first ">" after the opening tag marks where the content starts. Example: "<b>x</b>" gives
  // inicio 0, conteudo 2 and fim 5, so Cortar(3, 4) returns "x"; "<b></b>" gives Cortar(3, 3),
  // which is empty.
  const std::size_t conteudo = xml.find('>', inicio);
  // The content ends before the "<" that opens the end tag.
  return conteudo == npos || fim == 0 ? std::string() : Cortar(xml, conteudo + 1, fim - 1);
}

// Names are tried in order and each result is trimmed, so an element that exists but holds only
// blanks falls through to the next name.
std::string ExtrairPrimeiraTag(const std::vector<std::string>& tags, std::string_view xml,
                               bool elementoInteiro) {
  for (const std::string& tag : tags) {
    std::string r = Trim(ExtrairConteudoTag(xml, tag, elementoInteiro));
    if (!r.empty()) return r;
  }
  return {};
}

// Only an exact "<tag>" with no attributes or prefix is matched; the closing tag is searched from
// the end of the opening one.
std::string ExtrairConteudoTagSimples(std::string_view xml, std::string_view tag,
                                      bool ignorarCaixa) {
  auto achar = [&](const std::string& agulha, std::size_t de) {
    return ignorarCaixa ? BuscarSemCaixa(xml, agulha, de) : xml.find(agulha, de);
  };
  const std::string abre = "<" + std::string(tag) + ">";
  const std::size_t p = achar(abre, 0);
  if (p == npos) return {};
  const std::size_t inicio = p + abre.size();
  const std::size_t fim = achar("</" + std::string(tag) + ">", inicio);
  // Without a closing tag everything after the opening tag is returned, not an empty string.
  return std::string(xml.substr(inicio, fim == npos ? npos : fim - inicio));
}

// With decodificar false it escapes the five XML special characters; otherwise it decodes the
// entity table after passing the text through ConverterDeUTF8Se with deUTF8.
std::string ConverterEntidadesXml(std::string_view s, bool decodificar, bool deUTF8) {
  std::string r;
  if (!decodificar) {
    // An eighth more than the input is only a first guess; each replacement can still grow the
    // string past it.
    r.reserve(s.size() + s.size() / 8);
    for (char c : s) {
      switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        case '\'': r += "&#39;"; break;
        default: r += c; break;
      }
    }
    return r;
  }
  // The table is tried in order and the first match wins; numeric references other than "&#39;"
  // and any unlisted entity stay as written.
  static constexpr std::pair<std::string_view, std::string_view> kEntidades[] = {
      {"&amp;", "&"},       {"&lt;", "<"},        {"&gt;", ">"},        {"&quot;", "\""},
      {"&#39;", "'"},       {"&aacute;", "á"},    {"&Aacute;", "Á"},    {"&acirc;", "â"},
      {"&Acirc;", "Â"},     {"&atilde;", "ã"},    {"&Atilde;", "Ã"},    {"&agrave;", "à"},
      {"&Agrave;", "À"},    {"&eacute;", "é"},    {"&Eacute;", "É"},    {"&ecirc;", "ê"},
      {"&Ecirc;", "Ê"},     {"&iacute;", "í"},    {"&Iacute;", "Í"},    {"&oacute;", "ó"},
      {"&Oacute;", "Ó"},    {"&otilde;", "õ"},    {"&Otilde;", "Õ"},    {"&ocirc;", "ô"},
      {"&Ocirc;", "Ô"},     {"&uacute;", "ú"},    {"&Uacute;", "Ú"},    {"&uuml;", "ü"},
      {"&Uuml;", "Ü"},      {"&ccedil;", "ç"},    {"&Ccedil;", "Ç"},    {"&apos;", "'"}};
  const std::string texto = ConverterDeUTF8Se(s, deUTF8);
  r.reserve(texto.size());
  // One pass: a replacement is never read again, so "&amp;lt;" stays the text "&lt;".
  std::size_t i = 0;
  while (i < texto.size()) {
    const std::size_t amp = texto.find('&', i);
    // Copies everything from i up to the next '&', or the whole rest when there is none.
    r.append(texto, i, amp == npos ? npos : amp - i);
    if (amp == npos) break;
    // Moving just past the '&' means an unmatched '&' copies only itself and the scan goes on from
    // the next character.
    i = amp + 1;
    bool trocou = false;
    for (const auto& [entidade, valor] : kEntidades) {
      // compare clamps at the end of the text, so a cut-off entity such as a final "&am" is not
      // matched and stays literal.
      if (texto.compare(amp, entidade.size(), entidade) == 0) {
        r += valor;
        i = amp + entidade.size();
        trocou = true;
        break;
      }
    }
    if (!trocou) r += '&';
  }
  return r;
}

// Looks only at the prefix Utf8Trecho(xml, 0, 50) gives, lower-cased, and needs "utf-8" somewhere
// after "encoding". A declaration with no encoding attribute therefore gives false.
bool CabecalhoIndicaUTF8(std::string_view xml) {
  const std::string inicio = MinusculasAscii(Utf8Trecho(xml, 0, 50));
  const std::size_t p = inicio.find("encoding");
  return p != npos && inicio.find("utf-8", p + 8) != npos;
}

std::string GarantirXmlUTF8(std::string_view xml) {
  // A text that already declares UTF-8 is returned untouched, without ParaUTF8.
  if (CabecalhoIndicaUTF8(xml)) return std::string(xml);
  // A declaration naming another encoding is replaced, never left beside the new one.
  std::string corpo = EhDeclaracaoXml(LerCabecalhoXml(xml)) ? RemoverCabecalhoXml(xml)
                                                            : std::string(xml);
  // Example: a byte-order mark, then "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>":
  // removing the declaration leaves the mark before "<a/>", and this erase leaves just "<a/>".
  if (ComecaCom(corpo, "\xEF\xBB\xBF")) corpo.erase(0, 3);  // a byte-order mark would follow it
  return std::string(kDeclaracaoUtf8) + ParaUTF8(corpo);
}

std::string XmlParaTextoNativo(std::string_view xml) {
  // Only when the declaration names UTF-8 is the text passed through DeUTF8 and the declaration
  // dropped; otherwise the text goes through ParaUTF8 with any declaration kept.
  if (CabecalhoIndicaUTF8(xml)) return RemoverCabecalhoXml(DeUTF8(xml));
  return ParaUTF8(xml);
}

// Returns the first "<?...?>" found anywhere in the text, whatever its target, including both
// delimiters; an unterminated one gives an empty string.
std::string LerCabecalhoXml(std::string_view xml) {
  const std::size_t inicio = xml.find("<?");
  if (inicio == npos) return {};
  const std::size_t fim = xml.find("?>", inicio + 2);
  return fim == npos ? std::string() : std::string(xml.substr(inicio, fim + 2 - inicio));
}

std::string RemoverCabecalhoXml(std::string_view xml) {
  const std::string cabecalho = LerCabecalhoXml(xml);
  std::string r(xml);
  // The header was cut from xml as its first "<?", so find locates that same occurrence and only
  // it is erased.
  if (!cabecalho.empty()) r.erase(r.find(cabecalho), cabecalho.size());
  return r;
}

std::string AcrescentarCabecalhoXml(std::string_view xml, std::string_view cabecalho) {
  // The header must start with "<?", end with "?>" and be at least four characters long, and xml
  // must hold no processing instruction yet; otherwise xml is returned unchanged.
  if (ComecaCom(cabecalho, "<?") && cabecalho.size() >= 4 &&
      cabecalho.substr(cabecalho.size() - 2) == "?>" && LerCabecalhoXml(xml).empty())
    return std::string(cabecalho) + std::string(xml);
  return std::string(xml);
}

}  // namespace fiscorra::core
