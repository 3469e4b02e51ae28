/*
 * Tests the fiscal-document helpers: building and checking the 44-character access key, reading
 * its fields and masking it, plus smaller checks on codes and registration numbers and the SHA-1
 * digest of two texts. Some of these checks depend on the current year, which FixedClock pins. As
 * these tests use the key, the state code sits at 0-1 and year and month at 2-5. The 14-character
 * CNPJ or CPF is at 6-19, the model at 20-21 and the series at 22-24. The number is at 25-33, the
 * emission type at 34, the numeric code at 35-42 and the check digit at 43.
 */
#include "core/FscDFeUtil.h"

#include <gtest/gtest.h>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;
using fiscorra::test::FixedClock;

namespace {

// The published example key: PR, 2018-06, CNPJ 78393592000146, NF-e, series 890,
// number 604, normal emission, numeric code 02819069, check digit 7.
const std::string kChave = "41180678393592000146558900000006041028190697";

// The first 43 digits with their right check digit appended.
std::string ComDigito(const std::string& corpo) {
  // digito starts at -1, so a failed computation appends '/' and shows up as a bad key as well as
  // a failed expectation.
  int digito = -1;
  EXPECT_TRUE(DigitoVerificadorChave(corpo, digito)) << corpo;
  // The digit 0-9 becomes its character, so a 43-character body gives a full 44-character key.
  return corpo + static_cast<char>('0' + digito);
}

}  // namespace

TEST(ChaveAcesso, ExemploPublicadoPassaEmTudo) {
  EXPECT_TRUE(ChecarChaveAcesso(kChave));
  // The checks and the field readers accept a leading "NFe" and skip it.
  EXPECT_TRUE(ChecarChaveAcesso("NFe" + kChave));
  int digito = -1;
  ASSERT_TRUE(DigitoVerificadorChave(kChave.substr(0, 43), digito));
  EXPECT_EQ(digito, 7);
  EXPECT_EQ(ModeloNaChave(kChave), "55");
  EXPECT_EQ(UFNaChave(kChave), 41);
  EXPECT_EQ(CodigoNumericoNaChave(kChave), 2819069);
  EXPECT_EQ(TipoEmissaoNaChave("NFe" + kChave), 1);
  EXPECT_EQ(DigitoNaChave(kChave), 7);
  // The prefix is dropped and the 44 characters are shown in groups of four, separated by spaces.
  EXPECT_EQ(MascararChaveAcesso("NFe" + kChave),
            "4118 0678 3935 9200 0146 5589 0000 0006 0410 2819 0697");

  const TDateTime emissao = CodificarDataHora(2018, 6, 20, 10, 30, 0);
  // Punctuation in the CNPJ is dropped and the date supplies 1806 for positions 2-5. Series 890
  // and number 604 are zero-padded to three and nine digits.
  EXPECT_EQ(MontarChaveAcesso(41, "78.393.592/0001-46", 890, emissao, 604, 1, 2819069, 55), kChave);
}

TEST(ChaveAcesso, ChavesDefeituosasFalham) {
  // Any one digit changed.
  for (std::size_t i = 0; i < kChave.size(); ++i) {
    std::string outra = kChave;
    // Adds one to the digit modulo 10, so '9' becomes '0'. Every single changed digit, the check
    // digit included, must make the key fail.
    outra[i] = static_cast<char>('0' + (outra[i] - '0' + 1) % 10);
    EXPECT_FALSE(ChecarChaveAcesso(outra)) << "digit " << i + 1 << ": " << outra;
  }
  // Right check digits on a bad month, a bad state, a bad CNPJ.
  std::string corpo = kChave.substr(0, 43);
  // The key's check digit is recomputed for the altered body, so only the altered field can cause
  // the refusal: month 13 here, month 00 next.
  EXPECT_FALSE(ChecarChaveAcesso(ComDigito(corpo.replace(4, 2, "13"))));
  corpo = kChave.substr(0, 43);
  EXPECT_FALSE(ChecarChaveAcesso(ComDigito(corpo.replace(4, 2, "00"))));
  corpo = kChave.substr(0, 43);
  EXPECT_FALSE(ChecarChaveAcesso(ComDigito(corpo.replace(0, 2, "99"))));
  corpo = kChave.substr(0, 43);
  // 91 is accepted as a state code while 99 is not.
  EXPECT_TRUE(ChecarChaveAcesso(ComDigito(corpo.replace(0, 2, "91"))));
  corpo = kChave.substr(0, 43);
  // Position 19 is the CNPJ's last check digit. Changing it invalidates the CNPJ even though the
  // key's own check digit is right.
  EXPECT_FALSE(ChecarChaveAcesso(ComDigito(corpo.replace(19, 1, "7"))));
  corpo = kChave.substr(0, 43);
  EXPECT_FALSE(ChecarChaveAcesso(ComDigito(corpo.replace(6, 14, "00000000000000"))));

  // Wrong lengths and no digits.
  EXPECT_FALSE(ChecarChaveAcesso(kChave.substr(0, 43)));
  EXPECT_FALSE(ChecarChaveAcesso(kChave + "0"));
  EXPECT_FALSE(ChecarChaveAcesso(""));
  int digito = -1;
  // DigitoVerificadorChave takes exactly the 43-character body, so a full key or an empty text
  // fails.
  EXPECT_FALSE(DigitoVerificadorChave(kChave, digito));
  EXPECT_FALSE(DigitoVerificadorChave("", digito));
  // On failure, digito keeps its previous value.
  EXPECT_EQ(digito, -1);

  // Parts of a key that is not valid.
  const std::string ruim = kChave.substr(0, 43) + "0";
  EXPECT_EQ(ModeloNaChave(ruim), "");
  EXPECT_EQ(TipoEmissaoNaChave(ruim), 0);
  // The state code is read from any text of at least two digits, valid key or not. The model and
  // emission-type readers give "" and 0 for a key that fails the check.
  EXPECT_EQ(UFNaChave(ruim), 41);
  EXPECT_EQ(UFNaChave("x"), 0);
  EXPECT_EQ(CodigoNumericoNaChave("123"), 0);
  EXPECT_EQ(DigitoNaChave(""), 0);
}

TEST(ChaveAcesso, SerieDefineCNPJouCPF) {
  const TDateTime emissao = CodificarData(2024, 3, 1);
  const std::string cpf = "12345678909";
  const std::string cnpj = "78393592000146";
  struct Caso {
    int serie;
    bool cpfValido;   // a key carrying the CPF passes
    bool cnpjValido;  // a key carrying the CNPJ passes
  };
  // Series 920 to 969 carry a CPF and the other series shown carry a CNPJ. The key is built either
  // way; only the check refuses a document of the wrong kind.
  for (const Caso c : {Caso{0, false, true}, Caso{919, false, true}, Caso{920, true, false},
                       Caso{950, true, false}, Caso{969, true, false}, Caso{970, false, true}}) {
    const std::string comCpf = MontarChaveAcesso(35, cpf, c.serie, emissao, 1, 1, 12345678, 55);
    const std::string comCnpj = MontarChaveAcesso(35, cnpj, c.serie, emissao, 1, 1, 12345678, 55);
    // The 11-digit CPF is left-padded with three zeros to fill the 14-character field.
    EXPECT_EQ(comCpf.substr(6, 14), "000" + cpf);
    EXPECT_EQ(ChecarChaveAcesso(comCpf), c.cpfValido) << "series " << c.serie;
    EXPECT_EQ(ChecarChaveAcesso(comCnpj), c.cnpjValido) << "series " << c.serie;
  }
}

// A CNPJ with letters (the Federal Revenue's published example 12ABC34501DE35) stands in the
// key as it is, and the key's check digit weighs its letters too.
TEST(ChaveAcesso, CNPJComLetras) {
  const std::string chave = "35260812ABC34501DE35550010000001231123456780";
  const TDateTime emissao = CodificarDataHora(2026, 8, 3, 9, 0, 0);
  EXPECT_EQ(MontarChaveAcesso(35, "12.ABC.345/01DE-35", 1, emissao, 123, 1, 12345678, 55), chave);
  EXPECT_TRUE(ChecarCNPJ("12ABC34501DE35"));
  EXPECT_TRUE(ChecarChaveAcesso(chave));
  EXPECT_TRUE(ChecarChaveAcesso("NFe" + chave));
  // CaracteresDaChave drops the "NFe" prefix and keeps the letters as they are.
  EXPECT_EQ(CaracteresDaChave("NFe" + chave), chave);
  EXPECT_EQ(ModeloNaChave(chave), "55");
  EXPECT_EQ(TipoEmissaoNaChave(chave), 1);
  EXPECT_EQ(CodigoNumericoNaChave("NFe" + chave), 12345678);
  EXPECT_EQ(DigitoNaChave("NFe" + chave), 0);
  EXPECT_EQ(MascararChaveAcesso("NFe" + chave),
            "3526 0812 ABC3 4501 DE35 5500 1000 0001 2311 2345 6780");

  struct Caso {
    const char* nome;
    std::string chave;
  };
  std::string corpo = chave.substr(0, 43);
  // Each refused key differs from the valid one in a single respect. The last four have recomputed
  // key check digits, so only a letter in the number, the year, the CNPJ's check digits or a CPF
  // key can cause the refusal.
  const std::vector<Caso> recusadas = {
      {"letra trocada", "35260812ABD34501DE35550010000001231123456780"},
      {"digito da chave", "35260812ABC34501DE35550010000001231123456781"},
      {"minusculas", "35260812abc34501de35550010000001231123456780"},
      // right key check digits, letters where the key holds digits only
      {"letra no numero", ComDigito(std::string(corpo).replace(30, 1, "A"))},
      {"letra no ano", ComDigito(std::string(corpo).replace(2, 1, "A"))},
      {"letra no digito do CNPJ", ComDigito(std::string(corpo).replace(18, 1, "A"))},
      // a CPF key (series 920-969) holds no letters
      {"CPF com letras", ComDigito(std::string(corpo).replace(22, 3, "920"))},
  };
  for (const Caso& c : recusadas) EXPECT_FALSE(ChecarChaveAcesso(c.chave)) << c.nome;

  // Lower case is refused the same way by the CNPJ check and by the check of the key built
  // from it: no CNPJ passes whose key does not.
  const std::string minuscula = MontarChaveAcesso(35, "12abc34501de35", 1, emissao, 123, 1, 12345678, 55);
  // MontarChaveAcesso copies lower-case letters unchanged; the refusal comes only from the checks.
  EXPECT_EQ(minuscula.substr(6, 14), "12abc34501de35");
  EXPECT_FALSE(ChecarCNPJ("12abc34501de35"));
  EXPECT_FALSE(ChecarChaveAcesso(minuscula));

  // Two CNPJs that share their digits make two keys, each valid and its own.
  const std::string outra = MontarChaveAcesso(35, "1X2M3V450LY135", 1, emissao, 123, 1, 12345678, 55);
  // Both CNPJs hold the digits 1,2,3,4,5,0,1,3,5 in the same order, so only the letters tell them
  // apart. Each key still passes, and the two keys differ.
  EXPECT_EQ(outra.substr(6, 14), "1X2M3V450LY135");
  EXPECT_TRUE(ChecarChaveAcesso(outra));
  EXPECT_NE(outra, chave);
}

TEST(ChaveAcesso, MontarCodigoNumerico) {
  const TDateTime emissao = CodificarData(2019, 1, 5);
  // A requested numeric code of -2 writes eight zeros and the key still passes. Model 65 with
  // emission type 9 is accepted.
  const std::string zerada = MontarChaveAcesso(35, "78393592000146", 1, emissao, 10, 9, -2, 65);
  ASSERT_EQ(zerada.size(), 44u);
  EXPECT_EQ(zerada.substr(35, 8), "00000000");
  EXPECT_EQ(zerada.substr(0, 35), "35190178393592000146650010000000109");
  EXPECT_TRUE(ChecarChaveAcesso(zerada));
  EXPECT_EQ(TipoEmissaoNaChave(zerada), 9);

  // Requests of 0 and -1 draw a random code between 1 and 99999998, so two calls give different
  // keys.
  for (int pedido : {0, -1}) {
    const std::string a = MontarChaveAcesso(35, "78393592000146", 1, emissao, 10, 1, pedido, 55);
    const std::string b = MontarChaveAcesso(35, "78393592000146", 1, emissao, 10, 1, pedido, 55);
    EXPECT_TRUE(ChecarChaveAcesso(a)) << a;
    EXPECT_GE(CodigoNumericoNaChave(a), 1);
    EXPECT_LE(CodigoNumericoNaChave(a), 99999998);
    EXPECT_NE(a, b);  // two draws
  }

  try {
    // -3 is not an accepted request; it throws EFscDFeException with the message below.
    MontarChaveAcesso(35, "78393592000146", 1, emissao, 10, 1, -3, 55);
    FAIL() << "no exception";
  } catch (const EFscDFeException& e) {
    EXPECT_EQ(e.Message(), "Código Numérico inválido, Chave não Gerada");
  }
}

TEST(ChaveAcesso, CamposLongosGuardamDigitosDaEsquerda) {
  const TDateTime emissao = CodificarData(2019, 1, 5);
  // Overlong fields are cut to their width, keeping the leftmost characters. 18 CNPJ digits keep
  // the first 14, series 1234 gives 123, number 1234567890 gives 123456789 and code 123456789
  // gives 12345678.
  const std::string chave =
      MontarChaveAcesso(35, "783935920001469999", 1234, emissao, 1234567890, 1, 123456789, 55);
  EXPECT_EQ(chave.substr(6, 14), "78393592000146");
  EXPECT_EQ(chave.substr(22, 3), "123");
  EXPECT_EQ(chave.substr(25, 9), "123456789");
  EXPECT_EQ(chave.substr(35, 8), "12345678");
}

TEST(ChaveAcesso, ModeloSatLeSeisDigitos) {
  std::string corpo = kChave.substr(0, 43);
  // With model 59 the numeric code reads only its last six characters, 819069 out of 02819069, and
  // the emission type reads as 0.
  const std::string sat = ComDigito(corpo.replace(20, 2, "59"));
  EXPECT_EQ(ModeloNaChave(sat), "59");
  EXPECT_EQ(CodigoNumericoNaChave(sat), 819069);
  EXPECT_EQ(TipoEmissaoNaChave(sat), 0);
}

TEST(ChaveAcesso, Mascara) {
  // A 45th character becomes a group of its own; shorter inputs such as "1234" and "" come back
  // unchanged.
  EXPECT_EQ(MascararChaveAcesso(kChave + "1"),
            "4118 0678 3935 9200 0146 5589 0000 0006 0410 2819 0697 1");
  EXPECT_EQ(MascararChaveAcesso("1234"), "1234");
  EXPECT_EQ(MascararChaveAcesso(""), "");
}

TEST(ChecagemCodigos, AnoMes) {
  // The text must be YYMM with exactly four digits and a month from 01 to 12. Month 00 or 13, a
  // wrong length or a hyphen fails.
  EXPECT_TRUE(ChecarAnoMes("1801"));
  EXPECT_TRUE(ChecarAnoMes("9912"));
  EXPECT_FALSE(ChecarAnoMes("1800"));
  EXPECT_FALSE(ChecarAnoMes("1813"));
  EXPECT_FALSE(ChecarAnoMes("180"));
  EXPECT_FALSE(ChecarAnoMes("18012"));
  EXPECT_FALSE(ChecarAnoMes("18-1"));
}

TEST(ChecagemCodigos, Municipio) {
  struct Caso {
    int codigo;
    bool valido;
  };
  for (const Caso c : {
           Caso{3550308, true},   // São Paulo
           Caso{5300108, true},   // Brasília
           Caso{4314902, true},   // Porto Alegre
           Caso{9999999, true},   // abroad
           Caso{2201919, true},   // listed exceptions, whatever their check digit
           Caso{5203962, true},
           Caso{2201910, false},  // shares 220191 with an exception
           Caso{3550309, false},  // wrong check digit
           Caso{355030, false},   // six digits
           Caso{9950308, false},  // no such state
           Caso{3500002, false},  // digits 3-6 zero
           Caso{0, false},
           Caso{-3550308, false},
       }) {
    // A listed exception matches only its full seven digits. 2201910 shares six of them with
    // 2201919 and still fails.
    EXPECT_EQ(ChecarCodigoMunicipio(c.codigo), c.valido) << c.codigo;
  }
}

TEST(ChecagemCodigos, Pais) {
  // The result has three values: 1 for a listed code, 0 for an unlisted code with a right check
  // digit, and -1 for a wrong check digit or a negative code.
  EXPECT_EQ(ChecarCodigoPais(1058), 1);   // Brazil
  EXPECT_EQ(ChecarCodigoPais(132), 1);    // listed as 0132
  EXPECT_EQ(ChecarCodigoPais(8907), 1);
  EXPECT_EQ(ChecarCodigoPais(1007), 0);   // not listed, right check digit (r = 4)
  EXPECT_EQ(ChecarCodigoPais(1104), 0);
  EXPECT_EQ(ChecarCodigoPais(1008), -1);
  EXPECT_EQ(ChecarCodigoPais(0), 0);      // r = 0 with a fourth digit 0
  EXPECT_EQ(ChecarCodigoPais(1), -1);     // r = 0 with another fourth digit
  EXPECT_EQ(ChecarCodigoPais(31058), 1);  // the last four digits count
  EXPECT_EQ(ChecarCodigoPais(-5), -1);
}

TEST(ChecagemCodigos, ItemListaServicoEModeloReferenciado) {
  for (int item : {101, 108, 201, 716, 1217, 1708, 2504, 4001}) EXPECT_TRUE(ChecarItemListaServico(item)) << item;
  for (int item : {0, 100, 109, 202, 301, 714, 1707, 4002, 10101})
    EXPECT_FALSE(ChecarItemListaServico(item)) << item;
  int total = 0;
  for (int item = 0; item <= 5000; ++item) total += ChecarItemListaServico(item) ? 1 : 0;
  // Counting every code from 0 to 5000 pins the number of accepted items at 193.
  EXPECT_EQ(total, 193);

  // The check takes the model and the layout version. Model 2 is refused under 3.10 and accepted
  // under 4.0; model 4 is refused under 4.0.
  EXPECT_TRUE(ChecarModeloNFReferenciada(1, 2.0));
  EXPECT_FALSE(ChecarModeloNFReferenciada(2, 3.10));
  EXPECT_TRUE(ChecarModeloNFReferenciada(2, 4.0));
  EXPECT_FALSE(ChecarModeloNFReferenciada(4, 4.0));
}

TEST(ChecagemCodigos, Suframa) {
  EXPECT_TRUE(ChecarInscricaoSuframa("100123457"));
  // Punctuation is skipped and only the first nine digits count. Eight digits or a wrong ninth
  // digit fail.
  EXPECT_TRUE(ChecarInscricaoSuframa("10.0123.45-7"));
  EXPECT_TRUE(ChecarInscricaoSuframa("1001234579"));  // digits after the ninth ignored
  EXPECT_FALSE(ChecarInscricaoSuframa("100123458"));
  EXPECT_FALSE(ChecarInscricaoSuframa("10012345"));
  EXPECT_FALSE(ChecarInscricaoSuframa(""));
}

TEST(ChecagemCodigos, DocumentosDeImportacaoEExportacao) {
  // FixedClock pins the current year that these checks compare against. relogio.Set moves it
  // during the test.
  FixedClock relogio(CodificarData(2024, 6, 1));  // current year 24
  EXPECT_TRUE(ChecarNumeroDIDigito("224123456789"));
  // In both the 12- and the 11-digit forms, the year comes from the second and third digits.
  EXPECT_TRUE(ChecarNumeroDIDigito("42512345673"));  // 11 digits, year 25
  EXPECT_FALSE(ChecarNumeroDIDigito("224123456788"));
  EXPECT_FALSE(ChecarNumeroDIDigito("324123456789"));
  EXPECT_FALSE(ChecarNumeroDIDigito("2241234567"));
  EXPECT_FALSE(ChecarNumeroDIDigito("22412345678X"));
  relogio.Set(CodificarData(2027, 1, 1));  // year 24 now too far
  // In 2027 year 24 falls outside the accepted window, so the same number now fails.
  EXPECT_FALSE(ChecarNumeroDIDigito("224123456789"));
  relogio.Set(CodificarData(2024, 6, 1));

  EXPECT_TRUE(ChecarNumeroDIAno("240000000001"));
  EXPECT_TRUE(ChecarNumeroDIAno("230000000001"));
  // With the clock in 2024, year 26 is refused while 23 and 24 pass.
  EXPECT_FALSE(ChecarNumeroDIAno("260000000001"));
  EXPECT_FALSE(ChecarNumeroDIAno("24000000001"));
  EXPECT_FALSE(ChecarNumeroDIAno("24000000000A"));

  EXPECT_TRUE(ChecarNumeroRE("241234567001"));
  EXPECT_FALSE(ChecarNumeroRE("241234567000"));
  EXPECT_FALSE(ChecarNumeroRE("221234567001"));

  // Nine digits with the year in the first two. By 2025, year 22 is more than two years back and
  // fails.
  EXPECT_TRUE(ChecarNumeroDrawback("221234560"));    // within two years
  EXPECT_TRUE(ChecarNumeroDrawback("99221234560"));  // 11 digits lose the first two
  EXPECT_FALSE(ChecarNumeroDrawback("221234561"));
  EXPECT_FALSE(ChecarNumeroDrawback("2212345600"));
  relogio.Set(CodificarData(2025, 6, 1));
  EXPECT_FALSE(ChecarNumeroDrawback("221234560"));

  // The number has twenty digits, and changing either of the last two makes it fail.
  EXPECT_TRUE(ChecarNumeroRECOPI("20181234567890123410"));
  EXPECT_FALSE(ChecarNumeroRECOPI("20181234567890123411"));
  EXPECT_FALSE(ChecarNumeroRECOPI("20181234567890123420"));
  EXPECT_FALSE(ChecarNumeroRECOPI("2018123456789012341"));
}

TEST(ChecagemCodigos, NveTextoNumericoEDocumentos) {
  // An NVE code is two letters in either case followed by four digits. A digit or an accented
  // letter in the first two places fails.
  EXPECT_TRUE(ChecarCodigoNVE("AB1234"));
  EXPECT_TRUE(ChecarCodigoNVE("ab1234"));
  EXPECT_FALSE(ChecarCodigoNVE("A11234"));
  EXPECT_FALSE(ChecarCodigoNVE("AB123"));
  EXPECT_FALSE(ChecarCodigoNVE("ÁB123"));

  EXPECT_TRUE(ChecarTextoNumerico("0123"));
  EXPECT_FALSE(ChecarTextoNumerico(""));
  EXPECT_FALSE(ChecarTextoNumerico("12 3"));

  EXPECT_TRUE(ChecarCNPJ("78393592000146"));
  EXPECT_FALSE(ChecarCNPJ("78393592000147"));
  EXPECT_TRUE(ChecarCPF("12345678909"));
  EXPECT_FALSE(ChecarCPF("12345678900"));
  EXPECT_TRUE(ChecarGTIN("7891000315507"));
  EXPECT_FALSE(ChecarGTIN("7891000315508"));
  EXPECT_TRUE(ChecarIE("110042490114", "SP"));
  EXPECT_FALSE(ChecarIE("110042490115", "SP"));
}

TEST(Resumo, Sha1DeTextosDoExemploDeCSRT) {
  // The digest covers the two texts joined together, so the split point does not matter. It comes
  // back as 20 raw bytes, hence the Base64 comparison.
  const std::string resumo = Sha1DeTextos("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO", kChave);
  EXPECT_EQ(resumo.size(), 20u);
  EXPECT_EQ(CodificarBase64(resumo), "aWv6LeEM4X6u4+qBI2OYZ8grigw=");
  EXPECT_EQ(CodificarBase64(Sha1DeTextos("", "")), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
  EXPECT_EQ(Sha1DeTextos("ab", "c"), Sha1DeTextos("a", "bc"));
}
