/*
 * Checks helpers for state codes and sigla, XML text cleaning and entity decoding, fixed-width
 * integers, pipe-delimited tag lists, hex conversion and address numbers. It also checks
 * municipality lookups that read one text file per state. Municipality tests write their file into
 * a temporary folder, and one test resolves the folder through the FISCORRA_HOME variable instead.
 */
#include "core/fcAuxiliar.h"

#include <gtest/gtest.h>

#include "core/FscDFeException.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;
using fiscorra::test::GravarArquivo;
using fiscorra::test::TempDir;

TEST(EstadosIBGE, CodigosESiglas) {
  struct Caso {
    int codigo;
    const char* sigla;
  };
  // A sample from every region, plus the two extra codes read as DF.
  for (const Caso c : {Caso{11, "RO"}, Caso{12, "AC"}, Caso{13, "AM"}, Caso{17, "TO"},
                       Caso{21, "MA"}, Caso{29, "BA"}, Caso{31, "MG"}, Caso{35, "SP"},
                       Caso{41, "PR"}, Caso{43, "RS"}, Caso{50, "MS"}, Caso{51, "MT"},
                       Caso{52, "GO"}, Caso{53, "DF"}, Caso{90, "DF"}, Caso{91, "DF"}}) {
    // Each code that checks as valid also maps to its sigla.
    EXPECT_TRUE(ChecarCodigoUF(c.codigo)) << c.codigo;
    EXPECT_EQ(SiglaDoCodigoUF(c.codigo), c.sigla) << c.codigo;
  }
  int validos = 0;
  // Scanning -1..100 proves that no other code in that range is accepted.
  for (int codigo = -1; codigo <= 100; ++codigo) validos += ChecarCodigoUF(codigo) ? 1 : 0;
  EXPECT_EQ(validos, 29);  // 27 states, 90 and 91
  EXPECT_EQ(SiglaDoCodigoUF(99), "");
  EXPECT_EQ(SiglaDoCodigoUF(0), "");

  EXPECT_EQ(CodigoDaSiglaUF("SP"), 35);
  EXPECT_EQ(CodigoDaSiglaUF("TO"), 17);
  // "EX" passes the sigla check but has no code, so the two functions disagree for it. Lowercase
  // is refused, so the check is case-sensitive.
  EXPECT_TRUE(ChecarSiglaUF("EX"));
  EXPECT_EQ(CodigoDaSiglaUF("EX"), 0);
  EXPECT_FALSE(ChecarSiglaUF("sp"));
  EXPECT_EQ(CodigoDaSiglaUF("sp"), 0);
  EXPECT_FALSE(ChecarSiglaUF("XX"));
  EXPECT_FALSE(ChecarSiglaUF(""));
  EXPECT_FALSE(ChecarSiglaUF("SPX"));
}

TEST(TextoXml, LimparTextoParaXml) {
  // First flag true also collapses inner runs of spaces; both calls trim the ends. Fourth flag
  // true replaces each line end with the fifth argument, and the third flag strips accents. With
  // the fourth flag false, "\n" is kept.
  EXPECT_EQ(LimparTextoParaXml(true, "  a  <b>   &  c\r\nd  ", false, true, ";"),
            "a &lt;b&gt; &amp; c;d");
  EXPECT_EQ(LimparTextoParaXml(false, " a  \"x\" 'y' ", false, false), "a  &quot;x&quot; &#39;y&#39;");
  EXPECT_EQ(LimparTextoParaXml(false, "Ação\nÚnica", true, false), "Acao\nUnica");
  EXPECT_EQ(LimparTextoParaXml(false, "Ação", false, false), "Ação");
  EXPECT_EQ(LimparTextoParaXml(true, "a\r\nb", false, true, ""), "ab");
}

TEST(TextoXml, DesfazerEntidadesXmlNumaPassagem) {
  struct Caso {
    const char* entrada;
    const char* esperado;
  };
  for (const Caso c : {
           // Decoding is a single pass, so "&amp;lt;" stops at "&lt;" and never becomes "<".
           Caso{"&amp;lt;", "&lt;"},  // an escaped ampersand stays an ampersand
           Caso{"a &lt;b&gt; &quot;c&quot; &#39;d&#39; &amp; e", "a <b> \"c\" 'd' & e"},
           Caso{"&#x41;&#x42;", "AB"},
           Caso{"&#xE9;t&#xe9;", "été"},
           Caso{"&#x20AC; &#8364; &#233;", "€ € é"},
           Caso{"&#x1F600;", "\xF0\x9F\x98\x80"},
           Caso{"&#x41", "&#x41"},              // unterminated: kept, no endless loop
           Caso{"x &#x41 y", "x &#x41 y"},
           Caso{"&#abc;", "&#abc;"},            // not a decimal reference
           Caso{"&foo; & &", "&foo; & &"},
           Caso{"  &#x20;a&#x20;  ", "a"},      // trimmed after decoding
           Caso{"sem entidades", "sem entidades"},
           Caso{"", ""},
       }) {
    // Unterminated, non-numeric and unknown references, and bare ampersands, are copied unchanged.
    // The result is trimmed after decoding, so "&#x20;" at the edges disappears.
    EXPECT_EQ(DesfazerEntidadesXml(c.entrada), c.esperado) << c.entrada;
  }
  std::string muitas;
  // The input is 800000 characters of unterminated "&#x4" pieces, each cut short by the next "&".
  // A decoder that rescans after each failure would make this test very slow.
  for (int i = 0; i < 200000; ++i) muitas += "&#x4";
  EXPECT_EQ(DesfazerEntidadesXml(muitas), muitas);  // and in linear time
  // Unlike unterminated references, a terminated one with bad hex, no digits, a surrogate, a value
  // above U+10FFFF or zero raises an error.
  EXPECT_THROW(DesfazerEntidadesXml("&#xZZ;"), EConvertError);
  EXPECT_THROW(DesfazerEntidadesXml("&#x;"), EConvertError);
  EXPECT_THROW(DesfazerEntidadesXml("&#xD800;"), EConvertError);
  EXPECT_THROW(DesfazerEntidadesXml("&#x110000;"), EConvertError);
  EXPECT_THROW(DesfazerEntidadesXml("&#0;"), EConvertError);
}

TEST(TextoXml, InteiroComZerosFixos) {
  EXPECT_EQ(InteiroComZerosFixos(7, 3), "007");
  // Only the last n digits are kept: 12345 with 3 gives "345", and width 0 gives "".
  EXPECT_EQ(InteiroComZerosFixos(12345, 3), "345");
  EXPECT_EQ(InteiroComZerosFixos(2019, 4), "2019");
  EXPECT_EQ(InteiroComZerosFixos(2019, 2), "19");
  EXPECT_EQ(InteiroComZerosFixos(0, 2), "00");
  EXPECT_EQ(InteiroComZerosFixos(5, 0), "");
}

TEST(TextoXml, TagConstaDaLista) {
  const char* lista = "|det|prod|";
  EXPECT_TRUE(TagConstaDaLista("det", lista));
  // An item matches when the tag begins with it. "de" fails because it is shorter than "det", and
  // "xdet" fails because the item is not at the start.
  EXPECT_TRUE(TagConstaDaLista("detExport", lista));  // the tag begins with an item
  EXPECT_TRUE(TagConstaDaLista("prod", lista));
  EXPECT_FALSE(TagConstaDaLista("imposto", lista));
  EXPECT_FALSE(TagConstaDaLista("de", lista));
  EXPECT_FALSE(TagConstaDaLista("xdet", lista));
  EXPECT_FALSE(TagConstaDaLista("", lista));
  EXPECT_FALSE(TagConstaDaLista("det", ""));
  EXPECT_FALSE(TagConstaDaLista("det", "||"));
  // An item also matches right after a "|" inside the tag.
  EXPECT_TRUE(TagConstaDaLista("x|prod", lista));
  EXPECT_FALSE(TagConstaDaLista("x|imposto", lista));
  // "xprod" neither begins the tag nor follows a "|" in it, so there is no match.
  EXPECT_FALSE(TagConstaDaLista("prodx|", "|xprod|"));
  // The same tag against two lists in turn (the generator keeps two).
  EXPECT_TRUE(TagConstaDaLista("obsCont", "|?xml version|NFe xmlns|obsCont|"));
  EXPECT_FALSE(TagConstaDaLista("obsCont", lista));
  // The tag text may carry attributes; only its beginning has to match "NFe xmlns".
  EXPECT_TRUE(TagConstaDaLista("NFe xmlns=\"x\"", "|?xml version|NFe xmlns|obsCont|"));
}

TEST(TextoXml, EscolherVariant) {
  // Returns the second argument when the flag is true and the third otherwise, whatever the type.
  EXPECT_EQ(EscolherVariant(true, std::string("a"), std::string("b")), "a");
  EXPECT_EQ(EscolherVariant(false, 1, 2), 2);
}

TEST(TextoXml, Hexadecimal) {
  EXPECT_EQ(ValorHexadecimal("1F"), 31);
  EXPECT_EQ(ValorHexadecimal("ff"), 255);
  // The largest int64 is read exactly, and seventeen digits overflow and throw.
  EXPECT_EQ(ValorHexadecimal("7FFFFFFFFFFFFFFF"), INT64_MAX);
  EXPECT_THROW(ValorHexadecimal(""), EConvertError);
  EXPECT_THROW(ValorHexadecimal("G1"), EConvertError);
  EXPECT_THROW(ValorHexadecimal("10000000000000000"), EConvertError);
  // Digits are read in pairs, and a last odd digit is dropped ("414" gives "A"). The byte E9 comes
  // back as the UTF-8 "é".
  EXPECT_EQ(TextoDeHexadecimal("4142"), "AB");
  EXPECT_EQ(TextoDeHexadecimal("E9"), "é");
  EXPECT_EQ(TextoDeHexadecimal("414"), "A");
  EXPECT_THROW(TextoDeHexadecimal("4X"), EConvertError);
}

TEST(TextoXml, AjustarNumeroEndereco) {
  // When the flag is true, an all-digit number is trimmed and zero-padded to three digits. Longer
  // or non-numeric text is kept, and a false flag only trims.
  EXPECT_EQ(AjustarNumeroEndereco(true, " 7 "), "007");
  EXPECT_EQ(AjustarNumeroEndereco(true, "12"), "012");
  EXPECT_EQ(AjustarNumeroEndereco(true, "123"), "123");
  EXPECT_EQ(AjustarNumeroEndereco(true, "1234"), "1234");
  EXPECT_EQ(AjustarNumeroEndereco(true, "12/A"), "12/A");
  EXPECT_EQ(AjustarNumeroEndereco(true, "S/N"), "S/N");
  EXPECT_EQ(AjustarNumeroEndereco(true, ""), "");
  EXPECT_EQ(AjustarNumeroEndereco(false, " 7 "), "7");
}

class ArquivoMunicipios : public ::testing::Test {
protected:
  // Writes the SP file (code 35) before each test. The lines after the first check that lookups go
  // by the code column and tell exact names from prefixes.
  void SetUp() override {
    // Windows line ends, an 8-bit (windows-1252) line, a name that is the beginning of a longer
    // one standing before it, and a name holding digits of another code.
    GravarArquivo(pasta_ / "MunIBGE-UF35.txt",
                  "3522208 ITAPECERICA DA SERRA\r\n"
                  "3522299 ITAPECERICA\r\n"
                  "3500105 ADAMANTINA 3550308\r\n"
                  "3550308 SAO PAULO\r\n"
                  "3549904 S\xC3O JOS\xC9 DOS CAMPOS\r\n"
                  "3549805 SAO JOSE DO RIO PRETO\r\n"
                  "\r\n");
  }
  TempDir tmp_;
  // Relies on `tmp_` being declared first, so the folder exists when this initializer runs.
  std::filesystem::path pasta_ = tmp_.path();
  std::string Pasta() const { return pasta_.string(); }
};

TEST_F(ArquivoMunicipios, NomePorCodigo) {
  EXPECT_EQ(NomeMunicipioPorCodigo("SP", 3550308, Pasta()), "SAO PAULO");
  // A trailing slash on the folder is accepted, and the windows-1252 line comes back as UTF-8.
  EXPECT_EQ(NomeMunicipioPorCodigo("SP", 3549904, Pasta() + "/"), "SÃO JOSÉ DOS CAMPOS");
  // Only the code column counts: six digits of a code, or digits in a name, match nothing.
  EXPECT_EQ(NomeMunicipioPorCodigo("SP", 355030, Pasta()), "");
  EXPECT_EQ(NomeMunicipioPorCodigo("SP", 3500106, Pasta()), "");
  // State 33 has no file, so the lookup yields empty rather than an error.
  EXPECT_EQ(NomeMunicipioPorCodigo("RJ", 3550308, Pasta()), "");  // no file
  EXPECT_EQ(NomeMunicipioPorCodigo("XX", 3550308, Pasta()), "");
}

TEST_F(ArquivoMunicipios, CodigoPorNome) {
  // Matching ignores case and accents on both sides: "São Paulo" finds "SAO PAULO", and the 8-bit
  // line matches too.
  EXPECT_EQ(CodigoMunicipioPorNome("São Paulo", "SP", Pasta()), 3550308);
  EXPECT_EQ(CodigoMunicipioPorNome("são josé dos campos", "SP", Pasta()), 3549904);
  // An exact name wins over an earlier longer name that begins with it...
  EXPECT_EQ(CodigoMunicipioPorNome("Itapecerica", "SP", Pasta()), 3522299);
  // ...and a prefix still finds the first line that begins with it.
  EXPECT_EQ(CodigoMunicipioPorNome("SAO JOSE", "SP", Pasta()), 3549904);
  EXPECT_EQ(CodigoMunicipioPorNome("Adamantina", "SP", Pasta()), 3500105);
  EXPECT_EQ(CodigoMunicipioPorNome("Campinas", "SP", Pasta()), 0);
  // An empty name finds nothing instead of matching the first line.
  EXPECT_EQ(CodigoMunicipioPorNome("", "SP", Pasta()), 0);
  EXPECT_EQ(CodigoMunicipioPorNome("Sao Paulo", "RJ", Pasta()), 0);  // no file
}

TEST_F(ArquivoMunicipios, CodigoQueNaoENumeroLevantaErro) {
  GravarArquivo(pasta_ / "MunIBGE-UF33.txt", "33A4557 RIO DE JANEIRO\n");
  // A non-numeric code in the file raises an error instead of giving 0.
  EXPECT_THROW(CodigoMunicipioPorNome("Rio de Janeiro", "RJ", Pasta()), EConvertError);
}

TEST(ArquivoMunicipiosPadrao, PastaDoPrograma) {
  TempDir home;
  std::filesystem::create_directories(home / "MunIBGE");
  GravarArquivo(home / "MunIBGE" / "MunIBGE-UF53.txt", "5300108 BRASILIA\n");
  // The previous value is saved and restored so that later tests see the environment unchanged.
  const char* anterior = std::getenv("FISCORRA_HOME");
  const std::string salvo = anterior ? anterior : "";
  setenv("FISCORRA_HOME", home.path().c_str(), 1);
  // With no folder argument, the lookup reads MunIBGE under FISCORRA_HOME. Both results are taken
  // before the variable is restored and checked after.
  const std::string nome = NomeMunicipioPorCodigo("DF", 5300108);
  const int codigo = CodigoMunicipioPorNome("Brasília", "DF");
  if (anterior)
    setenv("FISCORRA_HOME", salvo.c_str(), 1);
  else
    unsetenv("FISCORRA_HOME");
  EXPECT_EQ(nome, "BRASILIA");
  EXPECT_EQ(codigo, 5300108);
}
