#include "core/Texto.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/FscDFeException.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;
using fiscorra::test::DataDir;
using fiscorra::test::LerArquivo;

namespace {

std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : s) {
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r;
}

}  // namespace

// Every byte of windows-1252 decodes as iconv decodes it; the five bytes iconv refuses become
// the C1 control of the same value, so that nothing is lost on a round trip.
TEST(Texto, Cp1252AgreesWithIconvOnAllBytes) {
  std::istringstream linhas(LerArquivo(DataDir("core") / "cp1252-iconv.txt"));
  std::string linha;
  int vistos = 0;
  while (std::getline(linhas, linha)) {
    if (linha.empty() || linha[0] == '#') continue;
    const int b = std::stoi(linha.substr(0, 2), nullptr, 16);
    std::string esperado = linha.substr(3);
    if (esperado == "-") esperado = Hex(Utf8DeCodigo(static_cast<char32_t>(b)));
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Hex(Cp1252ParaUtf8(byte)), esperado) << "byte " << b;
    EXPECT_EQ(Utf8ParaCp1252(Cp1252ParaUtf8(byte)), byte) << "byte " << b;
    ++vistos;
  }
  EXPECT_EQ(vistos, 256);
}

TEST(Texto, Utf8LengthAndSlicesCountCharacters) {
  const std::string s = "Ação fiscal €";
  EXPECT_EQ(Utf8Tamanho(s), 13u);
  EXPECT_EQ(Utf8Trecho(s, 0, 4), "Ação");
  EXPECT_EQ(Utf8Trecho(s, 12), "€");
  EXPECT_EQ(Utf8Trecho(s, 20, 3), "");
  EXPECT_EQ(Utf8ParaCp1252("€ç☃"), std::string("\x80\xE7?"));
}

TEST(Texto, ValidityAndUnknownEncoding) {
  struct Caso {
    std::string entrada;
    bool valido;
  } casos[] = {
      {"abc", true},
      {"\xC3\xA7", true},
      {"\xE7", false},            // 8-bit ç
      {"\xC0\xAF", false},        // overlong
      {"\xED\xA0\x80", false},    // surrogate
      {"\xF4\x90\x80\x80", false},// above U+10FFFF
      {"\xE2\x82", false},        // truncated
  };
  for (const auto& c : casos) EXPECT_EQ(Utf8Valido(c.entrada), c.valido) << Hex(c.entrada);
  EXPECT_EQ(TextoParaUtf8("Jos\xE9"), "José");
  EXPECT_EQ(TextoParaUtf8("José"), "José");
}

// One byte that is not UTF-8 is read as windows-1252 on its own; every valid accented letter
// around it stays as it was (not double-encoded).
TEST(Texto, ByteSoltoNaoEstragaOsAcentosValidos) {
  const struct {
    std::string entrada, esperado;
  } casos[] = {
      {"Comércio \x96 São Paulo", "Comércio – São Paulo"},
      {"Ação\xE7", "Açãoç"},
      {"\xC0\xAFé", "À¯é"},         // an overlong pair is two stray bytes
      {"é\xE2\x82ã", "éâ‚ã"},      // a truncated sequence, then a valid letter
      {"Jos\xE9 Conceição", "José Conceição"},
  };
  for (const auto& c : casos) EXPECT_EQ(TextoParaUtf8(c.entrada), c.esperado) << c.entrada;
}

TEST(Texto, CaseInsensitiveSearchIsAsciiOnly) {
  EXPECT_EQ(BuscarSemCaixa("<ns2:RetConsSit>", "retconssit"), 5u);
  EXPECT_EQ(BuscarSemCaixa("abcABC", "abc", 1), 3u);
  EXPECT_EQ(BuscarSemCaixa("abc", "abcd"), std::string_view::npos);
  EXPECT_TRUE(IgualSemCaixa("NFe", "nfE"));
  EXPECT_FALSE(IgualSemCaixa("ação", "AÇÃO"));
  EXPECT_LT(CompararSemCaixa("abc", "ABD"), 0);
  EXPECT_EQ(MaiusculasAscii("ação"), "AçãO");
}

// UTF-16 in either byte order, with or without a byte-order mark, becomes the same UTF-8
// (a character beyond the basic plane included); broken UTF-16 raises naming the encoding.
TEST(Texto, Utf16ParaUtf8) {
  const std::string utf8 = "<a>ação \xF0\x9D\x84\x9E</a>";  // U+1D11E is a surrogate pair
  const std::string le("<\0a\0>\0a\0\xE7\0\xE3\0o\0 \0\x34\xD8\x1E\xDD<\0/\0a\0>\0", 28);
  std::string be;
  for (std::size_t i = 0; i < le.size(); i += 2) be += std::string{le[i + 1], le[i]};
  EXPECT_EQ(CodificacaoUtf16(le), "UTF-16LE");
  EXPECT_EQ(CodificacaoUtf16(be), "UTF-16BE");
  EXPECT_EQ(CodificacaoUtf16("\xFF\xFE" + le), "UTF-16LE");
  EXPECT_EQ(CodificacaoUtf16(utf8), "");
  EXPECT_EQ(Utf16ParaUtf8(le, false), utf8);
  EXPECT_EQ(Utf16ParaUtf8("\xFF\xFE" + le, false), utf8);
  EXPECT_EQ(Utf16ParaUtf8(be, true), utf8);
  EXPECT_EQ(Utf16ParaUtf8("\xFE\xFF" + be, true), utf8);
  for (const std::string& ruim : {le.substr(0, 5), std::string("\x34\xD8<\0", 4)}) {
    try {
      Utf16ParaUtf8(ruim, false);
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("UTF-16LE"), std::string::npos) << e.Message();
    }
  }
}
