/*
 * Builds an Internet mail message as text. EncodeMessage writes the custom headers, then the
 * standard headers, then the tree of parts through the recursive CodificarParte, and finally
 * splits the result into Lines, which Text joins back with CR LF. Header values first lose their
 * control characters. Printable ASCII values are then folded at blanks, and anything else becomes
 * RFC 2047 encoded words. File names go out as RFC 2231 parameters. Address lists are split with
 * quotes and angle brackets respected, and each entry is encoded apart. Sub-parts are held by
 * unique_ptr, so the parts returned by AddSubPart stay where they are.
 */
#include "platform/smtp/Mime.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <random>

namespace fiscorra::platform {

namespace {

constexpr std::size_t kLinhaMaxima = 76;  // encoded body lines and folded header lines

// Bytes of 0x80 and above are neither printable nor control. SemControles keeps them, but they
// force encoding in headers.
bool AsciiImprimivel(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
bool Controle(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Only A to Z are folded, and every other byte is compared as it is.
bool IgualSemCaixaAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string Aparar(std::string_view s) {
  // Blanks and controls are trimmed at both ends. Bytes of 0x80 and above count as content, since
  // they are compared unsigned.
  std::size_t i = 0, f = s.size();
  while (i < f && static_cast<unsigned char>(s[i]) <= 32) ++i;
  while (f > i && static_cast<unsigned char>(s[f - 1]) <= 32) --f;
  return std::string(s.substr(i, f - i));
}

// Every run of control characters (CR and LF among them) becomes one blank, so a value can
// never start a header line of its own.
std::string SemControles(std::string_view s) {
  // Example: "a\r\nb" becomes "a b".
  std::string r;
  r.reserve(s.size());
  bool emControle = false;
  for (char ch : s) {
    if (Controle(static_cast<unsigned char>(ch))) {
      if (!emControle) r += ' ';
      emControle = true;
    } else {
      r += ch;
      emControle = false;
    }
  }
  return r;
}

bool SoAsciiImprimivel(std::string_view s) {
  for (char ch : s)
    if (!AsciiImprimivel(static_cast<unsigned char>(ch))) return false;
  return true;
}

// RFC 2047 encoded words (Base64) for lines of at most 76 characters: each continuation line
// holds a blank and one word of at most 75; the first word leaves room for the `coluna`
// characters before it. A UTF-8 character is never split between two words.
std::vector<std::string> PalavrasCodificadas(std::string_view bytes, std::string_view charset,
                                             std::size_t coluna) {
  const bool utf8 = IgualSemCaixaAscii(charset, "UTF-8");
  // Example: for "UTF-8", fixo is 12.
  const std::size_t fixo = charset.size() + 7;  // "=?" cs "?B?" ... "?="
  auto bytesPorPalavra = [&](std::size_t largura) -> std::size_t {
    // Example: with UTF-8 and a width of 75, (75-12)/4*3 gives 45 bytes per word, and 45 bytes are
    // 60 Base64 characters. With too small a width, 3 bytes still go in each word, so the loop
    // always moves on.
    return largura > fixo + 4 ? ((largura - fixo) / 4) * 3 : 3;
  };
  std::vector<std::string> palavras;
  std::size_t pos = 0;
  // A do-while, so empty input still yields one word with an empty payload.
  do {
    // Only the first word gets 76 - coluna, and only when coluna is below 46. For example, coluna
    // 30 gives a width of 46, which is 24 UTF-8 bytes per word.
    const std::size_t porPalavra = bytesPorPalavra(palavras.empty() && coluna < 46 ? 76 - coluna : 75);
    std::size_t n = std::min(porPalavra, bytes.size() - pos);
    if (utf8 && pos + n < bytes.size()) {
      std::size_t k = n;
      while (k > 1 && (static_cast<unsigned char>(bytes[pos + k]) & 0xC0) == 0x80) --k;
      n = k;
    }
    palavras.push_back("=?" + std::string(charset) + "?B?" + EncodeBase64(bytes.substr(pos, n)) +
                       "?=");
    pos += n;
  } while (pos < bytes.size());
  return palavras;
}

std::string Juntar(const std::vector<std::string>& partes, std::string_view sep) {
  std::string r;
  for (std::size_t i = 0; i < partes.size(); ++i) {
    if (i) r += sep;
    r += partes[i];
  }
  return r;
}

std::string StringEntreAspas(std::string_view s) {
  // A quoted-string: quotes and backslashes get a backslash before them.
  std::string r = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') r += '\\';
    r += ch;
  }
  return r + "\"";
}

std::string CodificarEndereco(std::string_view entrada, std::string_view charset) {
  // An empty name gives the bare address with no angle brackets, and a printable ASCII name is
  // quoted. Any other name goes out as encoded words, each on its own folded line.
  std::string endereco = Aparar(SemControles(GetEmailAddr(entrada)));
  std::string nome = Aparar(SemControles(GetEmailDesc(entrada)));
  if (nome.empty()) return endereco;
  if (SoAsciiImprimivel(nome)) return StringEntreAspas(nome) + " <" + endereco + ">";
  // Header names up to "Disposition-Notification-To: " fit before the first word.
  return Juntar(PalavrasCodificadas(nome, charset, 30), "\r\n ") + "\r\n <" + endereco + ">";
}

// The inside of a msg-id (Content-ID, Message-ID): no blanks, controls or angle brackets.
std::string IdentificadorDeMensagem(std::string_view valor) {
  std::string id;
  for (char ch : valor)
    if (!Controle(static_cast<unsigned char>(ch)) && ch != ' ' && ch != '<' && ch != '>') id += ch;
  return id;
}

bool CaractereDeToken(unsigned char c) {
  // Printable ASCII other than blank and the MIME special characters.
  return AsciiImprimivel(c) && c != ' ' && std::string_view("()<>@,;:\\\"/[]?=").find(char(c)) ==
                                               std::string_view::npos;
}

// A parameter: name="value" when the value is short printable ASCII; otherwise RFC 2231
// continuations of percent-encoded UTF-8 (name*0*=UTF-8''...; name*1*=...).
std::string Parametro(std::string_view nome, std::string_view valor, std::string_view charset) {
  std::string v = SemControles(valor);
  // Example: a file name "nota.pdf" gives ;CRLF TAB name="nota.pdf". Each parameter starts a
  // folded line.
  if (SoAsciiImprimivel(v) && v.size() <= 60) return ";\r\n\t" + std::string(nome) + "=" + StringEntreAspas(v);
  static const char* hex = "0123456789ABCDEF";
  std::vector<std::string> trechos(1);
  for (unsigned char c : v) {
    std::string cod;
    // %, * and ' are delimiters in extended values, so they are percent-encoded like any non-token
    // byte.
    if (CaractereDeToken(c) && c != '%' && c != '*' && c != '\'')
      cod = char(c);
    else
      cod = {'%', hex[c >> 4], hex[c & 15]};
    // Sections hold at most 60 characters. The check is per encoded byte, so a %XX triplet is
    // never split.
    if (trechos.back().size() + cod.size() > 60) trechos.emplace_back();
    trechos.back() += cod;
  }
  std::string r;
  for (std::size_t i = 0; i < trechos.size(); ++i) {
    r += ";\r\n\t" + std::string(nome) + "*" + std::to_string(i) + "*=";
    // Only the first section carries the charset and the empty language.
    if (i == 0) r += std::string(charset) + "''";
    r += trechos[i];
  }
  return r;
}

std::string NovaFronteira() {
  static std::atomic<unsigned> contador{0};
  std::random_device rd;
  char buf[64];
  // The counter keeps boundaries distinct within the process even if the random draws repeat.
  std::snprintf(buf, sizeof buf, "=_FscMail_%08x%08x_%u", rd(), rd(), ++contador);
  return buf;
}

std::string DataRfc5322(std::int64_t unix, int offsetMin) {
  static const char* dias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* meses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The instant is shifted by the offset and then formatted as UTC, so the fields show local wall
  // time. For example, an offset of -180 gives a time 3 hours earlier and "-0300".
  std::time_t t = static_cast<std::time_t>(unix + std::int64_t(offsetMin) * 60);
  std::tm tm{};
  gmtime_r(&t, &tm);
  const int a = offsetMin < 0 ? -offsetMin : offsetMin;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", dias[tm.tm_wday],
                tm.tm_mday, meses[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                offsetMin < 0 ? '-' : '+', a / 60, a % 60);
  return buf;
}

// Lines of a text, on CR LF, LF or a lone CR; a final line break adds no empty line.
std::vector<std::string_view> Linhas(std::string_view s) {
  // Example: "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives "a", "", "b".
  std::vector<std::string_view> r;
  std::size_t ini = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      r.push_back(s.substr(ini, i - ini));
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      ini = i + 1;
    }
  }
  if (ini < s.size()) r.push_back(s.substr(ini));
  return r;
}

bool CabecalhoDeEnderecos(std::string_view nome) {
  // The custom headers named here are encoded as address lists in EncodeMessage.
  for (auto n : {"From", "Sender", "Reply-To", "To", "Cc", "Bcc", "Disposition-Notification-To",
                 "Return-Receipt-To"})
    if (IgualSemCaixaAscii(nome, n)) return true;
  return false;
}

void CodificarParte(const TMimePart& p, std::string& out, std::string_view charset) {
  // Headers first, then a blank line, then the body. A multipart writes each sub-part after its
  // own delimiter, recursing, and the closing delimiter follows.
  std::string fronteira;
  out += "Content-Type: " + p.Primary + "/" + p.Secondary;
  if (p.IsMultipart()) {
    fronteira = NovaFronteira();
    out += ";\r\n\tboundary=\"" + fronteira + "\"";
  } else if (IgualSemCaixaAscii(p.Primary, "text") && !p.Charset.empty()) {
    out += ";\r\n\tcharset=" + p.Charset;
  }
  if (!p.FileName.empty()) out += Parametro("name", p.FileName, charset);
  out += "\r\n";
  if (!p.IsMultipart()) {
    static const char* nomes[] = {"7bit", "8bit", "quoted-printable", "base64"};
    // The name is picked by the encoding's numeric value from this four-entry table.
    out += std::string("Content-Transfer-Encoding: ") + nomes[static_cast<int>(p.Encoding)] + "\r\n";
  }
  if (!p.Disposition.empty()) {
    out += "Content-Disposition: " + SemControles(p.Disposition);
    if (!p.FileName.empty()) out += Parametro("filename", p.FileName, charset);
    out += "\r\n";
  }
  if (!p.Description.empty())
    out += "Content-Description: " + EncodeHeaderText("Content-Description", p.Description, charset) +
           "\r\n";
  if (!p.ContentID.empty()) out += "Content-ID: <" + IdentificadorDeMensagem(p.ContentID) + ">\r\n";
  out += "\r\n";
  if (p.IsMultipart()) {
    // An empty multipart still gets one delimiter, followed by an empty body part.
    if (p.SubParts().empty()) out += "--" + fronteira + "\r\n\r\n";
    for (const auto& sub : p.SubParts()) {
      out += "--" + fronteira + "\r\n";
      CodificarParte(*sub, out, charset);
    }
    out += "--" + fronteira + "--\r\n";
    return;
  }
  switch (p.Encoding) {
    case TMimeEncoding::ME_QUOTED_PRINTABLE:
      out += EncodeQuotedPrintable(p.Content);
      break;
    case TMimeEncoding::ME_BASE64: {
      const std::string b64 = EncodeBase64(p.Content);
      // Example: 100 bytes become 136 Base64 characters, written as lines of 76 and 60.
      for (std::size_t i = 0; i < b64.size(); i += kLinhaMaxima)
        out.append(b64, i, kLinhaMaxima).append("\r\n");
      break;
    }
    default:
      // 7bit and 8bit bodies only get their line breaks normalised to CR LF, the last line
      // included. Long lines are not folded.
      for (auto linha : Linhas(p.Content)) out.append(linha).append("\r\n");
  }
}

}  // namespace

// --- Encoders ---------------------------------------------------------------------------------

std::string EncodeBase64(std::string_view bytes) {
  static const char* alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  r.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each group of 3 bytes becomes 4 characters of 6 bits each.
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                       (unsigned char)bytes[i + 2];
    r += alfabeto[v >> 18];
    r += alfabeto[(v >> 12) & 63];
    r += alfabeto[(v >> 6) & 63];
    r += alfabeto[v & 63];
  }
  // Example: 1 leftover byte gives 2 characters plus "==", so "M" becomes "TQ==". 2 leftover bytes
  // give 3 characters plus "=".
  if (const std::size_t resto = bytes.size() - i) {
    unsigned v = (unsigned char)bytes[i] << 16;
    if (resto == 2) v |= (unsigned char)bytes[i + 1] << 8;
    r += alfabeto[v >> 18];
    r += alfabeto[(v >> 12) & 63];
    r += resto == 2 ? alfabeto[(v >> 6) & 63] : '=';
    r += '=';
  }
  return r;
}

std::string EncodeQuotedPrintable(std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Each input line ends with a hard CR LF, and long lines get soft breaks.
  for (auto linha : Linhas(bytes)) {
    std::string atual;
    for (std::size_t i = 0; i < linha.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(linha[i]);
      const bool ultimo = i + 1 == linha.size();
      std::string cod;
      // A blank or tab stays literal unless it ends the line, where it is encoded so a trailing
      // blank cannot be lost. "=" is always encoded.
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !ultimo))
        cod = char(c);
      else
        cod = {'=', hex[c >> 4], hex[c & 15]};
      // The soft break comes when the line would pass 75 characters, so with its "=" it stays
      // within 76.
      if (atual.size() + cod.size() > kLinhaMaxima - 1) {  // room for the soft break "="
        out += atual + "=\r\n";
        atual.clear();
      }
      atual += cod;
    }
    out += atual + "\r\n";
  }
  return out;
}

std::string EncodeHeaderText(std::string_view nome, std::string_view texto,
                             std::string_view charset) {
  const std::string limpo = SemControles(texto);
  // Text that contains "=?" would read as an encoded word, so it is encoded instead.
  bool simples = SoAsciiImprimivel(limpo) && limpo.find("=?") == std::string::npos;
  std::vector<std::string> palavras;
  if (simples) {
    std::size_t ini = 0;
    while (true) {
      const std::size_t fim = limpo.find(' ', ini);
      palavras.push_back(limpo.substr(ini, fim == std::string::npos ? std::string::npos : fim - ini));
      // A word over 900 characters could not be folded within the 998-character line limit, so the
      // whole value is encoded instead.
      if (palavras.back().size() > 900) simples = false;
      if (fim == std::string::npos) break;
      ini = fim + 1;
    }
  }
  if (!simples) return Juntar(PalavrasCodificadas(limpo, charset, nome.size() + 2), "\r\n ");
  std::string r;
  // Counting starts after "Name: ". For "Subject", that is column 9.
  std::size_t coluna = nome.size() + 2;
  for (std::size_t i = 0; i < palavras.size(); ++i) {
    const std::string& w = palavras[i];
    if (i > 0) {
      // The break goes before a word that would pass column 78, and the blank that follows starts
      // the continuation line. Empty words, from repeated blanks, never cause a break.
      if (!w.empty() && coluna + 1 + w.size() > 78) {
        r += "\r\n";
        coluna = 0;
      }
      r += ' ';
      ++coluna;
    }
    r += w;
    coluna += w.size();
  }
  return r;
}

std::string EncodeAddressList(const std::vector<std::string>& entradas, std::string_view charset) {
  std::vector<std::string> cods;
  // Entries that are empty after trimming are dropped. The rest are joined with a comma and a
  // fold.
  for (const auto& e : entradas)
    if (!Aparar(e).empty()) cods.push_back(CodificarEndereco(e, charset));
  return Juntar(cods, ",\r\n ");
}

std::vector<std::string> SplitAddresses(std::string_view texto) {
  std::vector<std::string> r;
  std::string atual;
  bool aspas = false;
  int angulos = 0;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char ch = texto[i];
    // Inside quotes, a backslash and the character after it are copied as a pair, so an escaped
    // quote does not end the quoted text.
    if (aspas && ch == '\\' && i + 1 < texto.size()) {
      atual += ch;
      atual += texto[++i];
      continue;
    }
    if (ch == '"') aspas = !aspas;
    else if (!aspas && ch == '<') ++angulos;
    else if (!aspas && ch == '>' && angulos > 0) --angulos;
    else if (!aspas && angulos == 0 && (ch == ',' || ch == ';')) {
      if (!Aparar(atual).empty()) r.push_back(Aparar(atual));
      atual.clear();
      continue;
    }
    atual += ch;
  }
  if (!Aparar(atual).empty()) r.push_back(Aparar(atual));
  return r;
}

std::string GetEmailAddr(std::string_view entrada) {
  // The last '<' is used. Without a '>' after it, the whole trimmed input is the address.
  const std::size_t ini = entrada.rfind('<');
  if (ini != std::string_view::npos) {
    const std::size_t fim = entrada.find('>', ini);
    if (fim != std::string_view::npos) return Aparar(entrada.substr(ini + 1, fim - ini - 1));
  }
  return Aparar(entrada);
}

std::string GetEmailDesc(std::string_view entrada) {
  const std::size_t ini = entrada.rfind('<');
  // A name exists only when the address is in angle brackets.
  if (ini == std::string_view::npos || entrada.find('>', ini) == std::string_view::npos) return {};
  std::string nome = Aparar(entrada.substr(0, ini));
  if (nome.size() >= 2 && nome.front() == '"' && nome.back() == '"') {
    std::string r;
    for (std::size_t i = 1; i + 1 < nome.size(); ++i) {
      // Escapes are undone. The i + 2 bound keeps a backslash just before the closing quote from
      // swallowing that quote.
      if (nome[i] == '\\' && i + 2 < nome.size()) ++i;
      r += nome[i];
    }
    return r;
  }
  return nome;
}

// --- Parts and message ------------------------------------------------------------------------

TMimePart& TMimePart::AddSubPart() {
  // Each part lives on the heap, so the reference returned stays valid as more sub-parts are
  // added.
  partes_.push_back(std::make_unique<TMimePart>());
  return *partes_.back();
}

void TMimePart::MimeTypeFromExt(std::string_view fileName) {
  struct Tipo {
    const char* ext;
    const char* primario;
    const char* secundario;
  };
  static const Tipo tipos[] = {
      {"pdf", "application", "pdf"},  {"xml", "application", "xml"},
      {"txt", "text", "plain"},       {"htm", "text", "html"},
      {"html", "text", "html"},       {"csv", "text", "csv"},
      {"png", "image", "png"},        {"jpg", "image", "jpeg"},
      {"jpeg", "image", "jpeg"},      {"gif", "image", "gif"},
      {"bmp", "image", "bmp"},        {"zip", "application", "zip"},
      {"gz", "application", "gzip"},  {"json", "application", "json"},
      {"xls", "application", "vnd.ms-excel"},
  };
  Primary = "application";
  Secondary = "octet-stream";
  // The extension after the last dot is matched without case, so "a.tar.GZ" gives
  // application/gzip. No dot, or an unknown extension, leaves application/octet-stream.
  const std::size_t ponto = fileName.rfind('.');
  if (ponto == std::string_view::npos) return;
  const std::string_view ext = fileName.substr(ponto + 1);
  for (const auto& t : tipos)
    if (IgualSemCaixaAscii(ext, t.ext)) {
      Primary = t.primario;
      Secondary = t.secundario;
      return;
    }
}

void TMimeMess::Clear() {
  Header.Clear();
  MessagePart = TMimePart();
  Lines.clear();
}

TMimePart& TMimeMess::AddPartMultipart(std::string_view subtype, TMimePart* parent) {
  // Without a parent, the message's root part itself is turned into the multipart. Its sub-parts
  // are kept.
  TMimePart& p = parent ? parent->AddSubPart() : MessagePart;
  p.Primary = "multipart";
  p.Secondary = std::string(subtype);
  return p;
}

TMimePart& TMimeMess::AddPart(TMimePart* parent) {
  // Without a parent, this returns the root part rather than a new one, so a second call reuses
  // the same part.
  return parent ? parent->AddSubPart() : MessagePart;
}

void TMimeMess::EncodeMessage() {
  const std::string& cs = Header.CharsetCode;
  std::string out;
  for (const auto& linha : Header.CustomHeaders) {
    // Lines with no colon are skipped. The name keeps only token characters and is skipped when
    // nothing is left.
    const std::size_t dp = linha.find(':');
    if (dp == std::string::npos) continue;
    std::string nome;
    for (char ch : linha.substr(0, dp))
      if (CaractereDeToken(static_cast<unsigned char>(ch))) nome += ch;
    if (nome.empty()) continue;
    const std::string valor = Aparar(linha.substr(dp + 1));
    out += nome + ": " +
           (CabecalhoDeEnderecos(nome) ? EncodeAddressList(SplitAddresses(valor), cs)
                                       : EncodeHeaderText(nome, valor, cs)) +
           "\r\n";
  }
  // From is always written, even when empty.
  out += "From: " + EncodeAddressList({Header.From}, cs) + "\r\n";
  if (!Aparar(Header.ReplyTo).empty())
    out += "Reply-To: " + EncodeAddressList(SplitAddresses(Header.ReplyTo), cs) + "\r\n";
  if (!Header.ToList.empty()) out += "To: " + EncodeAddressList(Header.ToList, cs) + "\r\n";
  if (!Header.CCList.empty()) out += "Cc: " + EncodeAddressList(Header.CCList, cs) + "\r\n";
  out += "Subject: " + EncodeHeaderText("Subject", Header.Subject, cs) + "\r\n";
  if (!Header.Organization.empty())
    out += "Organization: " + EncodeHeaderText("Organization", Header.Organization, cs) + "\r\n";
  std::int64_t unix = Header.DateUnix;
  int offset = Header.DateOffsetMinutes;
  // With no date set, the current time is used with the local offset taken from tm_gmtoff.
  if (!Header.DateSet) {
    const std::time_t agora = std::time(nullptr);
    std::tm local{};
    localtime_r(&agora, &local);
    unix = agora;
    offset = static_cast<int>(local.tm_gmtoff / 60);
  }
  out += "Date: " + DataRfc5322(unix, offset) + "\r\n";
  // Message-ID is written only when something is left after cleaning.
  if (const std::string id = IdentificadorDeMensagem(Header.MessageID); !id.empty())
    out += "Message-ID: <" + id + ">\r\n";
  if (!Header.XMailer.empty())
    out += "X-Mailer: " + EncodeHeaderText("X-Mailer", Header.XMailer, cs) + "\r\n";
  if (Header.Priority == TMessPriority::MP_high) out += "X-Priority: 1 (Highest)\r\nImportance: High\r\n";
  if (Header.Priority == TMessPriority::MP_low) out += "X-Priority: 5 (Lowest)\r\nImportance: Low\r\n";
  out += "MIME-Version: 1.0\r\n";
  CodificarParte(MessagePart, out, cs);

  // Lines is rebuilt from scratch at each call, one entry per output line without its CR LF.
  Lines.clear();
  for (auto linha : Linhas(out)) Lines.emplace_back(linha);
}

std::string TMimeMess::Text() const {
  std::string r;
  // Every line gets CR LF, the last one included.
  for (const auto& l : Lines) r.append(l).append("\r\n");
  return r;
}

}  // namespace fiscorra::platform
