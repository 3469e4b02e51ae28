/*
 * Exercises the core text helpers and the fiscal exception family with table-driven gtest cases.
 * Each helper runs while its table is built or inside the checking loop, and a failing row prints
 * its input. The helpers cover tests, trimming, filling and cutting, justifying, searching,
 * splitting into a TStringList, encoding conversion, hex and scrambling. The last test checks that
 * a message survives construction and catching through the family's base types.
 */
#include "core/FscUtil.h"

#include <gtest/gtest.h>

#include "core/FscBase.h"
#include "core/FscDFeException.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;

namespace {
// Turns a list into its lines, so a whole split result can be compared with one EXPECT_EQ against
// a vector of expected pieces.
std::vector<std::string> Itens(const TStringList& l) { return l.Linhas(); }
}  // namespace

TEST(FscUtilTexto, TestsAndFilters) {
  EXPECT_TRUE(TextoVazio(""));
  EXPECT_FALSE(TextoVazio(" "));  // no trimming
  EXPECT_TRUE(TextoPreenchido(" "));
  EXPECT_TRUE(ValorZerado(0));
  EXPECT_FALSE(ValorZerado(-1));
  // TamanhoTexto counts characters, not bytes: the two accented letters and the euro sign take
  // several UTF-8 bytes each, yet the text counts 6.
  EXPECT_EQ(TamanhoTexto("Ação €"), 6);
  // Trim drops whitespace and control characters at both ends (here the 0x01 byte too) and keeps
  // the inner blank.
  EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(Trim("   "), "");

  struct Caso {
    std::string texto;
    bool numerico;
  } numericos[] = {{"0123", true}, {"", false}, {"12 ", false}, {"-1", false}, {"1.5", false},
                   {"١٢", false}};
  // The rows show that only a non-empty run of ASCII digits counts as numeric: a trailing blank, a
  // sign, a decimal point or non-ASCII digits all fail.
  for (const auto& c : numericos) EXPECT_EQ(TextoNumerico(c.texto), c.numerico) << c.texto;

  EXPECT_TRUE(EhLetra('z'));
  EXPECT_FALSE(EhLetra(U'ç'));  // ASCII only
  EXPECT_TRUE(EhDigito('7'));
  EXPECT_FALSE(EhLetraOuDigito('_'));
  // ApenasDigitos keeps the ASCII digits in order and drops the sign, separators, letters and the
  // accented letter, so -1.234,5a ç9 gives 123459.
  EXPECT_EQ(ApenasDigitos("-1.234,5a ç9"), "123459");
  EXPECT_EQ(ApenasAlfanumericos("Ação 1-B"), "Ao1B");

  // The set is built from a UTF-8 string, so the multi-byte accented vowels are members alongside
  // the ASCII ones.
  const TConjuntoCaracteres vogais("AEIOUÁÉ");
  EXPECT_TRUE(CaractereNoConjunto(U'É', vogais));
  EXPECT_TRUE(CaractereNoConjunto('A', vogais));
  EXPECT_FALSE(CaractereNoConjunto('B', vogais));
  EXPECT_FALSE(CaractereNoConjunto(U'€', vogais));
  EXPECT_TRUE(CaractereNoConjunto('q', kConjuntoLetras));
  EXPECT_FALSE(CaractereNoConjunto('5', kConjuntoLetras));
  // Sets combine with |, so the union of the digit set and the vowels holds '5'.
  EXPECT_TRUE(CaractereNoConjunto('5', kConjuntoDigitos | vogais));
}

TEST(FscUtilTexto, RemoveAccents) {
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {"AÇÃO ÕES", "ACAO OES"},
      {"nº 5 × 2 ÷ 1", "n  5 x 2 / 1"},    // ordinal sign becomes a blank
      {"Øø Þþ ß ÿý Ð", "00 bb B yy D"},
      {"€ 10", "  10"},                        // outside Latin-1: one blank per character
      {"a\tb\r\n\bc\x7F", "a b\r\n\bc "},     // 8, 10, 13 kept; other controls blanked
  };
  for (const auto& c : casos) EXPECT_EQ(RemoverAcentos(c.entrada), c.esperado) << c.entrada;
  // Every accented letter of the upper half becomes plain ASCII.
  for (char32_t c = 192; c <= 255; ++c) {
    // Each character from 192 to 255 maps to an ASCII letter or digit, or to '/' for the division
    // sign, as the second table row shows.
    const char32_t r = CaractereSemAcento(c);
    EXPECT_TRUE(EhLetraOuDigito(r) || r == '/') << static_cast<int>(c);
  }
  EXPECT_EQ(CaractereSemAcento(U'º'), U'º');  // below 192: unchanged
}

TEST(FscUtilTexto, FillAndCut) {
  struct Caso {
    std::string obtido, esperado;
  } casos[] = {
      {CompletarEsquerda("12345", 3, '0'), "123"},
      {CompletarDireita("ab", 4, '*'), "ab**"},
      {CompletarDireita("ação", 6, '.'), "ação.."},
      {CompletarDireita("ação", 0, '.'), ""},
      {CompletarEsquerda("ação", 2, ' '), "aç"},
      {CompletarEsquerda("7", 3, U'·'), "··7"},
      {InteiroComZeros(0, 2), "00"},
      {InteiroComZeros(7, 3), "007"},
      {Int64ComZeros(12345, 3), "123"},
      {Int64ComZeros(9223372036854775807LL, 20), "09223372036854775807"},
      {ZerosEsquerda(" 42 ", 5), "00042"},
      {RemoverZerosIniciais("000"), "0"},
      {RemoverZerosIniciais("0070"), "70"},
      {RemoverZerosIniciais(""), ""},
      {Espacos(3), "   "},
      {Espacos(-1), ""},
      {TextoOuPadrao("  ", "x", true), "x"},
      {TextoOuPadrao("  ", "x", false), "  "},
      {TextoOuPadrao(" a ", "x", true), " a "},
  };
  // The helpers ran while the table was built, so this loop only compares. Filling also cuts: a
  // longer text keeps its left part, so 12345 at width 3 gives 123 and ação at width 2 gives aç.
  for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado);
}

TEST(FscUtilTexto, Justify) {
  struct Caso {
    std::string texto;
    int largura;
    std::string separador;
    char32_t preenchimento;
    std::string esperado;
  } casos[] = {
      {"A|B|C", 9, "|", '*', "A***B***C"},
      {"A|B|C", 10, "|", '*', "A***B****C"},
      {"Ação|R$ 1,00", 16, "|", ' ', "Ação     R$ 1,00"},
      {"A B", 5, " ", ' ', "A   B"},        // separator equal to the fill character
      {"AB", 4, "|", '-', "AB--"},          // no separator: filled on the right
      {"A|B|C|D", 5, "|", '.', "A.B.C"},    // cut to the width first
      {" A|B ", 6, "|", '_', "A____B"},     // trimmed before spreading
  };
  // The fill is spread over the gaps between pieces. At width 9, A, B and C leave 6 fill
  // characters over two gaps, 3 each. At width 10 the extra one goes to the last gap, giving
  // A***B****C.
  for (const auto& c : casos)
    EXPECT_EQ(JustificarTexto(c.texto, c.largura, c.separador, c.preenchimento), c.esperado)
        << c.texto << " / " << c.largura;
  // In every row the result's character count equals the requested width; TamanhoTexto is used so
  // a multi-byte fill or text counts once per character.
  for (const auto& c : casos)
    EXPECT_EQ(TamanhoTexto(JustificarTexto(c.texto, c.largura, c.separador, c.preenchimento)),
              c.largura);
}

TEST(FscUtilTexto, SearchCutAndReplace) {
  struct Caso {
    std::string obtido, esperado;
  } casos[] = {
      {RemoverTags("<a>x<b/>y</a>"), "xy"},
      {RemoverTags("a<b<c>d"), "a<bd"},  // the later "<" starts the tag
      {RemoverTags("x<y"), "x<y"},
      {RemoverTags("<<b>>"), "<>"},
      {RemoverOcorrencias("ab", "xabyab"), "xy"},
      {RemoverOcorrencias("", "abc"), "abc"},
      {TrechoEntre("x<a>1</a>y", "<a>", "</a>", false), "1"},
      {TrechoEntre("x<a>1</a>y", "<a>", "</a>", true), "<a>1</a>"},
      {TrechoEntre("x<a>1", "<a>", "</a>", true), ""},
      {TrechoEntre("x<a>1</a>", "<b>", "</a>", false), ""},
      {SubstituirSeExistir("a.b.c", ".", ","), "a,b,c"},
      {SubstituirSeExistir("abc", "x", ","), "abc"},
      {SubstituirSeExistir("aAa", "a", "b"), "bAb"},
      {TrocarQuebraLinha("a\r\nb\rc", ""), "abc"},
      {TrocarQuebraLinha("a\nb", ";"), "a;b"},
      {TrocarQuebraLinha("a\r\nb\r", "\n"), "a\nb\n"},
      {TrocarQuebraLinha("a\nb", "\r\n"), "a\r\nb"},
      {TrocarQuebraLinha(" \r\n ", ""), " \r\n "},  // blank text: unchanged
  };
  for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado);

  EXPECT_EQ(ContarOcorrencias("aaaa", "aa"), 3);  // overlapping
  EXPECT_EQ(ContarOcorrencias("abc", ""), 0);
  // UltimaPosicao takes the searched text first and returns a 1-based character position, 0 when
  // absent: the last aa in aaaa starts at 3.
  EXPECT_EQ(UltimaPosicao("aa", "aaaa"), 3);
  EXPECT_EQ(UltimaPosicao("ç", "açaç"), 4);  // positions count characters
  EXPECT_EQ(UltimaPosicao("x", "abc"), 0);

  // The default candidates put ';' before ',' and ',' before '|'; the first candidate in the list
  // that occurs in the text wins, and a blank comes back when none occurs.
  EXPECT_EQ(DetectarSeparador("a,b;c"), ';');
  EXPECT_EQ(DetectarSeparador("a|b,c"), ',');
  EXPECT_EQ(DetectarSeparador("abc"), ' ');
  EXPECT_EQ(DetectarSeparador("a|b,c", "|,"), '|');
}

TEST(FscUtilTexto, SplitDelimitedLine) {
  struct Caso {
    std::string texto;
    char separador, aspas;
    std::vector<std::string> pecas;
  } casos[] = {
      {"a;'b;c';;d", ';', '\'', {"a", "b;c", "", "d"}},
      {"a;b;", ';', '"', {"a", "b"}},
      {";a", ';', '"', {"", "a"}},
      {"\"x, y\" <x@y>,z@w", ',', '"', {"x, y", " <x@y>", "z@w"}},
      {"'ab", ';', '\'', {"ab"}},                   // unclosed quote runs to the end
      {"a|'b|c'", '|', '|', {"a", "'b", "c'"}},     // quote equal to separator: no quoting
  };
  for (const auto& c : casos) {
    TStringList l;
    // DividirTexto returns how many pieces it appended. A trailing separator adds no empty piece
    // while a leading one does, and the quotes around a quoted piece are removed.
    EXPECT_EQ(DividirTexto(c.texto, c.separador, l, c.aspas), static_cast<int>(c.pecas.size()));
    EXPECT_EQ(Itens(l), c.pecas) << c.texto;
  }
  TStringList l;
  l.Add("antes");
  // Empty text appends nothing and returns 0, leaving the earlier item in place.
  EXPECT_EQ(DividirTexto("", ';', l, '"'), 0);
  EXPECT_EQ(DividirTexto("x;y", ';', l, '"'), 2);
  EXPECT_EQ(Itens(l), (std::vector<std::string>{"antes", "x", "y"}));  // appended, not cleared
}

TEST(FscUtilTexto, EncodingsHexAndScrambling) {
  EXPECT_EQ(TextoNativo("ação"), "ação");
  // Bytes that are not valid UTF-8 are read as 8-bit Latin text and converted, while text that is
  // already UTF-8 passes through.
  EXPECT_EQ(ParaUTF8("Jos\xE9"), "José");       // 8-bit text
  EXPECT_EQ(ParaUTF8("José"), "José");          // already UTF-8
  EXPECT_EQ(DeUTF8("Ação"), "Ação");
  EXPECT_EQ(DeUTF8("A\xE7\xE3o"), "Ação");      // invalid UTF-8 is native 8-bit text
  EXPECT_EQ(ConverterDeUTF8Se("A\xE7", true), "Aç");
  EXPECT_EQ(ConverterDeUTF8Se("A\xE7", false), "A\xE7");

  struct Caso {
    std::string hex, bytes;
  } hexas[] = {{" 4142 ", "AB"}, {"414", "A"}, {"4g42", " B"}, {"00ff", std::string("\0\xFF", 2)},
               {"", ""}};
  // Surrounding blanks are ignored and an odd final digit is dropped. A pair holding a non-hex
  // character becomes a blank byte, so 4g42 gives a blank then B.
  for (const auto& c : hexas) EXPECT_EQ(HexParaBinario(c.hex), c.bytes) << c.hex;
  EXPECT_EQ(BinarioParaHex(std::string("\0\x1F\xAB", 3)), "001FAB");
  // Round trip: hex of any bytes, including multi-byte and control ones, decodes back to the same
  // bytes.
  EXPECT_EQ(HexParaBinario(BinarioParaHex("Ação\x01")), "Ação\x01");

  for (const std::string senha : {"segredo", "Senh@ çom acento", "a", "chave"}) {
    const std::string e = EmbaralharTexto(senha, "chave");
    // Scrambling twice with the same key gives back the text, so one function both encodes and
    // decodes.
    EXPECT_EQ(EmbaralharTexto(e, "chave"), senha);
  }
  EXPECT_NE(EmbaralharTexto("segredo", "k3y"), "segredo");
  // An empty key or an empty text leaves the text as it is.
  EXPECT_EQ(EmbaralharTexto("segredo", ""), "segredo");
  EXPECT_EQ(EmbaralharTexto("", "k"), "");
  EXPECT_EQ(EmbaralharTexto("aXa", "a"), "a9a");  // equal characters stay as they are
}

TEST(FscUtilExcecao, FiscalExceptionFamily) {
  const std::string texto = "Data de Validade do Certificado já expirou: 01/01/2020";
  // Message returns the text unchanged, accents included, whether built by the constructor or by
  // CreateDireto.
  EXPECT_EQ(EFscDFeException(texto).Message(), texto);
  EXPECT_EQ(EFscDFeException::CreateDireto(texto).Message(), texto);
  try {
    throw EFscDFeExceptionNoPrivateKey("sem chave");
  } catch (const EFscDFeException& e) {
    // what() returns the same text as Message, here for a derived exception caught as its base.
    EXPECT_STREQ(e.what(), "sem chave");
  }
  try {
    throw EFscNFeException("Modelo Inválido: 99");
  } catch (const Exception& e) {  // the general type catches the whole family
    EXPECT_EQ(e.Message(), "Modelo Inválido: 99");
  }
  TFscComponent componente;
  // A component's AboutFsc starts with the shared about-info value.
  EXPECT_EQ(componente.AboutFsc, TFscAboutInfo::FscAbout);
}
