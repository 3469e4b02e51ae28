// MIME encoders checked by Python's own decoders (quopri, email.header).

#include "platform/smtp/Mime.h"

#include <gtest/gtest.h>

#include "tests/mail/ServidorSmtp.h"

namespace fiscorra::platform {
namespace {

// Splits only at CR LF, so a bare LF stays inside its line; text after the last CR LF becomes the
// final line, but an empty tail is dropped, e.g. "a\r\nb" gives {"a", "b"} and "a\r\n" gives
// {"a"}.
std::vector<std::string> LinhasCrLf(const std::string& s) {
  std::vector<std::string> r;
  std::size_t ini = 0, fim;
  while ((fim = s.find("\r\n", ini)) != std::string::npos) {
    r.push_back(s.substr(ini, fim - ini));
    ini = fim + 2;
  }
  if (ini < s.size()) r.push_back(s.substr(ini));
  return r;
}

// Writes the script and the input into a fresh temporary folder, runs python3 with both paths as
// arguments and returns what it printed; a nonzero exit is recorded as a test failure, but the
// output is still returned so the comparison that follows can show it.
std::string Python(const std::string& codigo, const std::string& entrada) {
  test::TempDir pasta;
  test::GravarArquivo(pasta / "in", entrada);
  test::GravarArquivo(pasta / "p.py", codigo);
  std::string saida;
  EXPECT_EQ(test::RunCommand("/usr/bin/python3 " + test::Aspas((pasta / "p.py").string()) + " " +
                                 test::Aspas((pasta / "in").string()),
                             &saida, false),
            0);
  return saida;
}

TEST(Mime, QuotedPrintableDecodesToTheTextWithShortLines) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  // The cases cover blanks and tabs before a line break, literal "=", lines far past 76
  // characters, multibyte letters near the line limit, NUL and high bytes (the explicit length of
  // 10 keeps the NUL), and a line starting with a dot.
  const std::string casos[] = {
      "simples",
      "espaço no fim   \r\ntab no fim\t\r\n",
      "a=b =3D\r\n\r\n\r\nlinhas vazias",
      std::string(300, 'x') + "\r\n" + std::string(100, '=') + "\r\n",
      "ç" + std::string(74, 'a') + "ção",
      std::string("\x00\x01\x7f\xff bytes", 10),
      ".ponto no início\r\n.",
  };
  for (const auto& texto : casos) {
    SCOPED_TRACE(texto);
    const std::string qp = EncodeQuotedPrintable(texto);
    for (const auto& l : LinhasCrLf(qp)) {
      EXPECT_LE(l.size(), 76u) << l;
      // Only printable ASCII from 32 to 126 may appear, so a raw tab or any 8-bit byte left
      // unencoded fails here.
      for (unsigned char c : l) EXPECT_TRUE(c >= 32 && c < 127) << l;
      if (!l.empty()) {
        EXPECT_NE(l.back(), ' ') << l;
      }
    }
    const std::string decodificado =
        Python("import quopri,sys\nsys.stdout.buffer.write(quopri.decodestring(open(sys.argv[1],'rb').read()))",
               qp);
    // Line breaks come back as the decoder writes them; a final one is added to unterminated text.
    std::string esperado = texto;
    // "simples" is expected back as "simples\r\n", and ".ponto no início\r\n." gets "\r\n" after
    // its last dot; texts already ending in LF are left as they are.
    if (!esperado.empty() && esperado.back() != '\n') esperado += "\r\n";
    EXPECT_EQ(decodificado, esperado);
  }
}

TEST(Mime, EncodedWordsStayShortAndNeverSplitACharacter) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  const std::string assunto =
      "Nota Fiscal eletrônica nº 000.123.456 — emissão em contingência 🧾 ação çãõ ÇÃÕ "
      "com um texto longo o bastante para várias palavras codificadas";
  const std::string valor = EncodeHeaderText("Subject", assunto, "UTF-8");
  const auto linhas = LinhasCrLf("Subject: " + valor);
  // More than two lines proves the long subject was folded into several encoded words.
  EXPECT_GT(linhas.size(), 2u);
  for (const auto& l : linhas) EXPECT_LE(l.size(), 76u) << l;
  // The 12 added to each base64 payload is the "=?UTF-8?B?" prefix plus the "?=" suffix. Decoding
  // each word alone as UTF-8 fails if a multibyte character was cut between words.
  const std::string saida = Python(
      "import sys, base64, re\n"
      "from email.header import decode_header, make_header\n"
      "v = open(sys.argv[1], encoding='ascii').read()\n"
      "for w in re.findall(r'=\\?UTF-8\\?B\\?([^?]*)\\?=', v):\n"
      "    assert len(w) + 12 <= 75, w\n"
      "    base64.b64decode(w).decode('utf-8')  # each word whole on its own\n"
      "sys.stdout.write(str(make_header(decode_header(v))))\n",
      valor);
  EXPECT_EQ(saida, assunto);
}

TEST(Mime, PlainAsciiHeaderTextIsFoldedAtBlanksOnly) {
  // The 100-letter word cannot fit on one line and has no blank to fold at. The doubled blanks
  // check that folding drops none of them.
  const std::string texto = "Nota Fiscal " + std::string(100, 'a') + " fim  com  espacos";
  const std::string valor = EncodeHeaderText("Subject", texto, "UTF-8");
  std::string desdobrado;
  for (const auto& l : LinhasCrLf(valor)) desdobrado += l;  // unfolding removes only CR LF
  EXPECT_EQ(desdobrado, texto);
  EXPECT_NE(valor.find("\r\n "), std::string::npos);
  // Text that looks like an encoded word is encoded itself, so it reads back as written.
  EXPECT_EQ(EncodeHeaderText("Subject", "=?UTF-8?B?QQ==?=", "UTF-8").rfind("=?UTF-8?B?", 0), 0u);
}

struct CasoEndereco {
  const char* entrada;
  const char* endereco;
  const char* nome;
};

TEST(Mime, AddressEntriesSplitIntoNameAndAddress) {
  const CasoEndereco casos[] = {
      {"a@b.test", "a@b.test", ""},
      {"  a@b.test ", "a@b.test", ""},
      {"\"Silva, José\" <j@b.test>", "j@b.test", "Silva, José"},
      {"Fulano <f@b.test>", "f@b.test", "Fulano"},
      {"\"Mau <x@y>\" <m@b.test>", "m@b.test", "Mau <x@y>"},
      {"\"Aspas \\\" dentro\" <q@b.test>", "q@b.test", "Aspas \" dentro"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(GetEmailAddr(c.entrada), c.endereco) << c.entrada;
    EXPECT_EQ(GetEmailDesc(c.entrada), c.nome) << c.entrada;
  }
  // Separators inside quotes or angle brackets do not split, blanks around entries are trimmed,
  // and empty entries between or after separators are dropped.
  EXPECT_EQ(SplitAddresses("\"Silva, José\" <j@b.test>; a@b.test , <c@d;e>,,"),
            (std::vector<std::string>{"\"Silva, José\" <j@b.test>", "a@b.test", "<c@d;e>"}));
  // Entries are joined by a comma and folded onto continuation lines; the quoted name with its
  // escaped quote goes out unchanged.
  EXPECT_EQ(EncodeAddressList({"\"Aspas \\\" dentro\" <q@b.test>", "a@b.test"}, "UTF-8"),
            "\"Aspas \\\" dentro\" <q@b.test>,\r\n a@b.test");
}

TEST(Mime, ContentTypeFromTheFileExtension) {
  TMimePart p;
  // The extension is matched regardless of case, so ".XML" still gives application/xml.
  p.MimeTypeFromExt("35200114200166000187550010000000011000000019-nfe.XML");
  EXPECT_EQ(p.Primary + "/" + p.Secondary, "application/xml");
  p.MimeTypeFromExt("danfe.pdf");
  EXPECT_EQ(p.Primary + "/" + p.Secondary, "application/pdf");
  p.MimeTypeFromExt("sem-extensao");
  EXPECT_EQ(p.Primary + "/" + p.Secondary, "application/octet-stream");
}

}  // namespace
}  // namespace fiscorra::platform
