/*
 * Tests the document validator and its check-digit calculator. Each rule case builds a fresh
 * TFscValidador and sets kind and flags, then document and complement. It then calls Validar and
 * reads the verdict, UltimaMensagem and UltimoDigito. Other tests cover the calculator's weight
 * cycling, how a new document resets results, empty values, the error event and exception, and
 * agreement with python-stdnum run as an external script. The free mask and unmasking helpers are
 * checked last.
 */
#include "core/FscValidador.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/FscDFeException.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;
using enum fiscorra::core::TFscValTipoDocto;

namespace {

// Verdict, last message and last computed check digit of one Validar call, read back from the
// validator's properties.
struct Resultado {
  bool ok;
  std::string mensagem;
  std::string digito;
};

// A new validator per call keeps one case's message and digit from leaking into the next.
Resultado Validar(TFscValTipoDocto tipo, const std::string& doc,
                  const std::string& complemento = "", bool ajustar = false, bool exibe = false) {
  TFscValidador v;
  v.TipoDocto = tipo;
  v.AjustarTamanho = ajustar;
  v.ExibeDigitoCorreto = exibe;
  v.SetDocumento(doc);
  v.SetComplemento(complemento);
  const bool ok = v.Validar();
  return {ok, v.UltimaMensagem, v.UltimoDigito};
}

}  // namespace

// --- Check-digit calculator ------------------------------------------------------------------

TEST(TFscCalcDigito, PesosSobemDescemEReiniciam) {
  TFscCalcDigito c;
  c.Texto = "261533";  // weights 2..7 from the right: 3*2+3*3+5*4+1*5+6*6+2*7 = 90
  c.PesoFinal = 7;
  c.Calcular();
  EXPECT_EQ(c.Soma, 90);
  // 90 mod 11 leaves 2, and the digit is 11 minus the remainder, 9.
  EXPECT_EQ(c.Resto, 2);
  EXPECT_EQ(c.Digito, 9);

  // Downward weights 9, 8 ... wrapping back to 9 below 7.
  c.PesoInicial = 9;
  c.PesoFinal = 7;
  c.Texto = "1111";  // 9 + 8 + 7 + 9
  c.Calcular();
  EXPECT_EQ(c.Soma, 33);
  // 33 mod 11 leaves 0, and a remainder of 0 yields digit 0, not 11.
  EXPECT_EQ(c.Resto, 0);
  EXPECT_EQ(c.Digito, 0);

  // A starting weight inside the range is honoured; modulo 10 adds the digits of a product.
  c.Reiniciar();
  EXPECT_EQ(c.PesoInicial, 2);
  EXPECT_EQ(c.PesoFinal, 9);
  c.PesoAtual = 9;
  c.Formula = TFormulaDigito::fdModulo10;
  c.Texto = "77";  // 7*9 = 63 -> 9, then weight wraps to 2: 7*2 = 14 -> 5
  c.Calcular();
  EXPECT_EQ(c.Soma, 14);
  EXPECT_EQ(c.Resto, 4);
  // Modulo 10: 14 mod 10 leaves 4, and the digit is 10 minus 4, 6.
  EXPECT_EQ(c.Digito, 6);
}

TEST(TFscCalcDigito, DigitoModulo11PesosDe1A18) {
  // Weight 1 on the last digit and 18 on the first: only the first digit counts here.
  EXPECT_EQ(DigitoModulo11("100000000000000000", 1, 18), "4");  // 18 mod 11 = 7 -> 4
  EXPECT_EQ(DigitoModulo11("000000000000000001", 1, 18), "0");  // 1 mod 11 = 1 -> 0
  // With default weights rising from 2 on the right, 12345 sums 5*2+4*3+3*4+2*5+1*6 = 50; 50 mod
  // 11 leaves 6, giving digit 5.
  EXPECT_EQ(DigitoModulo11("12345"), "5");
  // A remainder of 0 or 1 gives 0; both modulo-11 formulas agree.
  EXPECT_EQ(DigitoModulo11(""), "0");
}

// --- The validator's life cycle
// -------------------------------------------------------------------

TEST(TFscValidador, DocumentoNovoInvalidaOResultado) {
  TFscValidador v;
  // A new validator ignores dot, slash and dash and validates CPF unless told otherwise.
  EXPECT_EQ(v.IgnorarChar, "./-");
  EXPECT_EQ(v.TipoDocto, docCPF);
  v.SetDocumento("111.444.777-35");
  // A new document replaces the message with a note that Validar has not run yet, and the cleaned
  // digits are kept in DocumentoLimpo.
  EXPECT_EQ(v.UltimaMensagem, "Função Validar não foi chamada");
  EXPECT_EQ(v.DocumentoLimpo, "11144477735");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.MensagemErro(), "");
  // For a CPF, UltimoDigito holds both check digits.
  EXPECT_EQ(v.UltimoDigito, "35");
  v.SetDocumento("111.444.777-35");  // the same text changes nothing
  EXPECT_EQ(v.UltimaMensagem, "");
  v.SetDocumento("111.444.777-36");
  // A different text clears the computed digit and puts the not-yet-validated note back.
  EXPECT_EQ(v.UltimaMensagem, "Função Validar não foi chamada");
  EXPECT_EQ(v.UltimoDigito, "");
}

TEST(TFscValidador, IgnorarCharVazioMantemOsSeparadores) {
  TFscValidador v;
  v.IgnorarChar = "";
  v.SetDocumento("111.444.777-35");
  EXPECT_FALSE(v.Validar());
  // With nothing ignored, the dots and dash remain, so the text fails the 11-digit rule.
  EXPECT_EQ(v.UltimaMensagem, "CPF deve ter 11 dígitos. (Apenas números)");
}

TEST(TFscValidador, LimparDocumento) {
  TFscValidador v;
  v.IgnorarChar = "./-é";
  // Cleaning trims, removes the ignored characters, also drops what is not an ASCII letter or
  // digit (here the slash), and upper-cases the rest.
  EXPECT_EQ(v.LimparDocumento("  a.b/c-déf\t"), "ABCDF");
  v.TipoDocto = docEmail;
  // For e-mail only the surrounding blanks go; case, dots and dashes stay.
  EXPECT_EQ(v.LimparDocumento("  Fulano.De-Tal@x.com "), "Fulano.De-Tal@x.com");
}

TEST(TFscValidador, VazioPermitidoOuComONomeDoTipo) {
  const std::vector<std::pair<TFscValTipoDocto, std::string>> nomes = {
      {docCPF, "CPF"},
      {docCNPJ, "CNPJ"},
      {docUF, "UF"},
      {docInscEst, "Inscrição Estadual"},
      {docNumCheque, "Número de Cheque"},
      {docPIS, "PIS"},
      {docCEP, "CEP"},
      {docCartaoCredito, "Número de Cartão"},
      {docSuframa, "SUFRAMA"},
      {docGTIN, "GTIN"},
      {docRenavam, "Renavam"},
      {docEmail, "E-Mail"},
      {docCNH, "Carteira Nacional de Habilitação"},
      {docPrefixoGTIN, "Prefixo do Código GTIN"},
  };
  // For every kind, whitespace and ignored characters clean to an empty document. PermiteVazio
  // decides whether that passes, and only the failing call fires OnMsgErro, once.
  for (const auto& [tipo, nome] : nomes) {
    int eventos = 0;
    TFscValidador v;
    v.TipoDocto = tipo;
    v.OnMsgErro = [&](const std::string&) { ++eventos; };
    v.SetDocumento(tipo == docEmail ? "  " : " ./- ");  // e-mail keeps its dots
    v.PermiteVazio = true;
    EXPECT_TRUE(v.Validar()) << nome;
    EXPECT_EQ(eventos, 0) << nome;
    v.PermiteVazio = false;
    EXPECT_FALSE(v.Validar()) << nome;
    // The empty-value message is the kind's display name followed by a fixed text.
    EXPECT_EQ(v.UltimaMensagem, nome + " não pode ser vazio.");
    EXPECT_EQ(eventos, 1) << nome;
  }
  // The free ErroDe functions return the failure message, or an empty string when the value is
  // valid.
  EXPECT_EQ(ErroDeCPF(""), "CPF não pode ser vazio.");
}

TEST(TFscValidador, EventoEExcecao) {
  TFscValidador v;
  std::vector<std::string> recebidas;
  v.OnMsgErro = [&](const std::string& m) { recebidas.push_back(m); };
  v.SetDocumento("11144477734");
  // The first failure only returns false and fires the event.
  EXPECT_FALSE(v.Validar());
  v.RaiseExcept = true;
  try {
    // With RaiseExcept set, the failure comes out as an Exception carrying the same message.
    v.Validar();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "CPF inválido.");
  }
  // The event fires on both failing calls, including the one that raised.
  EXPECT_EQ(recebidas, (std::vector<std::string>{"CPF inválido.", "CPF inválido."}));
  v.SetDocumento("11144477735");
  EXPECT_TRUE(v.Validar());  // a valid value never raises
}

TEST(TFscValidador, TipoForaDaEnumeracaoSempreLevanta) {
  TFscValidador v;
  // A value outside the enumeration raises regardless of RaiseExcept.
  v.TipoDocto = static_cast<TFscValTipoDocto>(200);
  v.SetDocumento("123");
  EXPECT_THROW(
      {
        try {
          v.Validar();
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), "Tipo de documento informado inválido!");
          // Rethrown so EXPECT_THROW sees the exception after its message was checked.
          throw;
        }
      },
      Exception);
  v.SetDocumento("");
  // An empty document is reported before the kind is looked at, so it fails with a generic message
  // instead of raising.
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.UltimaMensagem, "Documento não pode ser vazio.");
}

// --- Rules by kind ------------------------------------------------------------------------------

struct CasoRegra {
  TFscValTipoDocto tipo;
  std::string doc;
  std::string complemento;
  bool ajustar;
  bool exibe;
  std::string mensagem;  // empty: valid
  std::string digito;    // expected UltimoDigito ("-" not checked)
};

TEST(TFscValidador, RegrasPorTipo) {
  // Shared message for lengths other than 8, 12, 13 or 14, used by both the GTIN and the
  // GTIN-prefix rows.
  const std::string kGtinTam =
      "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres.";
  // With ExibeDigitoCorreto a failing check appends the computed digit to the message, and
  // UltimoDigito keeps that digit even on failure. AjustarTamanho zero-fills a short value before
  // checking, as 1234567890 then passes with 90. A repeated-digit CPF or an all-zero CNPJ fails
  // before any digit is computed, leaving UltimoDigito empty.
  const std::vector<CasoRegra> casos = {
      // CPF
      {docCPF, "111.444.777-35", "", false, false, "", "35"},
      {docCPF, "11144477734", "", false, false, "CPF inválido.", "35"},
      {docCPF, "11144477734", "", false, true, "CPF inválido... Dígito calculado: 35", "35"},
      {docCPF, "111.111.111-11", "", false, true, "CPF inválido !", ""},
      {docCPF, "1234567890", "", false, false, "CPF deve ter 11 dígitos. (Apenas números)", ""},
      {docCPF, "1234567890", "", true, false, "", "90"},
      {docCPF, "1114447773X", "", false, false, "CPF deve ter 11 dígitos. (Apenas números)", ""},
      // Zero-filling never cuts: a 12-digit value stays too long.
      {docCPF, "011144477735", "", true, false, "CPF deve ter 11 dígitos. (Apenas números)", ""},
      // CNPJ
      {docCNPJ, "11.222.333/0001-81", "", false, false, "", "81"},
      {docCNPJ, "11222333000182", "", false, true, "CNPJ inválido... Digito calculado: 81", "81"},
      {docCNPJ, "00.000.000/0000-00", "", false, true, "CNPJ inválido.", ""},
      {docCNPJ, "1234567000195", "", false, false, "CNPJ deve ter 14 dígitos. (Apenas números)",
       ""},
      {docCNPJ, "1234567000195", "", true, false, "", "95"},
      // CNPJ with letters: each character weighs its ASCII code minus 48.
      {docCNPJ, "12ABC34501DE35", "", false, false, "", "35"},
      {docCNPJ, "12.ABC.345/01DE-35", "", false, false, "", "35"},
      // Letters of a CNPJ are upper case: a lower-case one is refused, never upper-cased, so
      // the check agrees with the access key built from the value and with the key's check.
      {docCNPJ, "12abc34501de35", "", false, false,
       "CNPJ inválido: as letras do CNPJ são maiúsculas.", ""},
      {docCNPJ, "12.ABC.345/01De-35", "", false, false,
       "CNPJ inválido: as letras do CNPJ são maiúsculas.", ""},
      {docCNPJ, "1X2M3V450LY135", "", false, false, "", "35"},  // same digits as 12ABC34501DE35
      {docCNPJ, "12ABC34501DE53", "", false, true, "CNPJ inválido... Digito calculado: 35", "35"},
      {docCNPJ, "12ABD34501DE35", "", false, false, "CNPJ inválido.", "50"},
      {docCNPJ, "12ABC34501DEA5", "", false, false, "CNPJ deve ter 14 dígitos. (Apenas números)",
       ""},
      {docCNPJ, "12AB*34501DE35", "", false, false, "CNPJ deve ter 14 dígitos. (Apenas números)",
       ""},
      // UF
      {docUF, "SP", "", false, false, "", ""},
      {docUF, "ex", "", false, false, "", ""},  // the value is upper-cased first
      {docUF, "XY", "", false, false, "UF inválido: XY", ""},
      // Cheque
      {docNumCheque, "123455", "", false, false, "", "5"},
      {docNumCheque, "123456", "", false, true, "Número de Cheque inválido... Dígito correto: 5",
       "5"},
      {docNumCheque, "12 3455", "", false, false, "Digite apenas os números do Cheque", ""},
      // PIS
      {docPIS, "120.54484.55-7", "", false, false, "", "7"},
      {docPIS, "12054484556", "", false, true, "PIS inválido... Dígito calculado: 7", "7"},
      {docPIS, "2054484557", "", false, false, "PIS deve ter 11 dígitos. (Apenas números)", ""},
      // Card (Luhn, any length)
      {docCartaoCredito, "4111111111111111", "", false, false, "", "1"},
      {docCartaoCredito, "378282246310005", "", false, false, "", "5"},
      {docCartaoCredito, "4222222222222", "", false, false, "", "2"},
      {docCartaoCredito, "4111111111111112", "", false, true,
       "Numero do Cartão Inválido... Dígito calculado: 1", "1"},
      {docCartaoCredito, "4111 1111", "", false, false, "Cartão deve ter apenas Números", ""},
      // SUFRAMA
      {docSuframa, "101234562", "", false, false, "", "2"},
      {docSuframa, "10123456299", "", false, false, "", "2"},  // digits after the ninth ignored
      {docSuframa, "101234563", "", false, true, "Número SUFRAMA inválido. Dígito calculado: 2",
       "2"},
      {docSuframa, "10123456", "", false, false,
       "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)", ""},
      // GTIN
      {docGTIN, "7891000315507", "", false, false, "", "7"},
      {docGTIN, "12345670", "", false, false, "", "0"},
      {docGTIN, "036000291452", "", false, false, "", "2"},
      {docGTIN, "17891000315504", "", false, false, "", "4"},
      {docGTIN, "7891000315508", "", false, true, "Código GTIN inválido. Dígito calculado: 7", "7"},
      {docGTIN, "78910003155", "", false, false, kGtinTam, ""},
      {docGTIN, "789100031550X", "", false, false,
       "Código GTIN inválido, o código GTIN deve conter somente números.", ""},
      // RENAVAM
      {docRenavam, "06396164209", "", false, false, "", "9"},
      {docRenavam, "1234560", "", true, false, "", "0"},
      {docRenavam, "06396164208", "", false, true, "RENAVAM inválido... Dígito calculado: 9", "9"},
      {docRenavam, "1234560", "", false, false, "RENAVAM deve ter 11 dígitos. (Apenas números)",
       ""},
      // CNH (the second digit takes the correction when the first remainder is 10)
      {docCNH, "12345678900", "", false, false, "", ""},
      {docCNH, "98765432109", "", false, false, "", ""},
      {docCNH, "10000000108", "", false, false, "", ""},
      {docCNH, "98765432100", "", false, true, "C.N.H. Inválida !!", ""},
      {docCNH, "22222222222", "", false, false, "C.N.H. não deve conter números repetidos !", ""},
      {docCNH, "1234567890", "", true, false, "C.N.H. deve ter 11 dígitos. (Apenas números)", ""},
      // GTIN prefix
      {docPrefixoGTIN, "7891000315507", "", false, false, "", "-"},
      {docPrefixoGTIN, "12345670", "", false, false, "", "-"},      // GTIN-8: prefix 123
      {docPrefixoGTIN, "036000291452", "", false, false, "", "-"},  // UPC: prefix 003
      {docPrefixoGTIN, "1400000000007", "", false, false,
       "Prefixo \"140\" do GTIN \"1400000000007\" informado inválido", "-"},
      {docPrefixoGTIN, "00000000", "", false, false, "Prefixo do código GTIN inválido!", "-"},
      // Prefix 000 is the table's first range (000-139).
      {docPrefixoGTIN, "0001234567895", "", false, false, "", "-"},
      {docPrefixoGTIN, "00012348", "", false, false, "", "-"},
      {docPrefixoGTIN, "00001234567895", "", false, false, "", "-"},
      {docPrefixoGTIN, "78910003155", "", false, false, kGtinTam, "-"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.doc);
    const Resultado r = Validar(c.tipo, c.doc, c.complemento, c.ajustar, c.exibe);
    EXPECT_EQ(r.mensagem, c.mensagem);
    EXPECT_EQ(r.ok, c.mensagem.empty());
    // The GTIN-prefix rows use "-" because their digit is not asserted.
    if (c.digito != "-") {
      EXPECT_EQ(r.digito, c.digito);
    }
  }
}

TEST(TFscValidador, CEP) {
  struct Caso {
    std::string cep, uf;
    bool ajustar;
    std::string mensagem;
  };
  // A CEP must fall in some range of the table. With a state it must also fall in that state's
  // range, and a lower-case state fails as an unknown UF before any range check.
  const std::vector<Caso> casos = {
      {"01310-100", "", false, ""},
      {"01310100", "SP", false, ""},
      {"01310100", "RJ", false, "CEP inválido para RJ !"},
      {"01310100", "rj", false, "UF inválido: rj"},
      {"76800000", "RO", false, ""},  // RO's range sits between GO's and MT's in the table
      {"78899999", "MT", false, ""},
      {"78950000", "", false, "CEP inválido !"},  // after MT, before MS: nobody's
      {"78950000", "MT", false, "CEP inválido para MT !"},
      {"78950000", "MS", false, "CEP inválido para MS !"},
      {"00999999", "", false, "CEP inválido !"},
      {"1310100", "", false, "CEP deve ter 8 dígitos. (Apenas números)"},
      {"1310100", "SP", true, ""},
      {"0131010A", "", false, "CEP deve ter 8 dígitos. (Apenas números)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cep + " " + c.uf);
    // The ajustar flag zero-fills the 7-digit CEP to 8 digits before the checks.
    EXPECT_EQ(Validar(docCEP, c.cep, c.uf, c.ajustar).mensagem, c.mensagem);
  }
  // The state is trimmed, and the property keeps the trimmed text.
  TFscValidador v;
  v.TipoDocto = docCEP;
  v.SetDocumento("20040-020");
  v.SetComplemento(" RJ ");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.Complemento(), "RJ");
}

TEST(TFscValidador, Email) {
  const std::string kInvalido = "e-mail inválido!";
  // Length is judged first and counts characters, so the 7-character text with accents fails on
  // length before its characters are looked at. The passing rows use ASCII letters, digits, dot,
  // dash and underscore, with one @ and a dot after it. Blanks, accents, '#', ';', doubled @ and
  // dots at an edge or beside @ fail.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"fulano@empresa.com.br", ""},
      {"a.b-c_d@x.io", ""},
      {"a@b.com", "e-mail não pode conter menos do que 8 caracteres!"},
      {"ãé@b.co", "e-mail não pode conter menos do que 8 caracteres!"},  // 7 characters
      {"joão@empresa.com", kInvalido},
      {"fulano @empresa.com", kInvalido},
      {" fulano@empresa.com", kInvalido},  // judged as passed, not trimmed
      {"fulano@@empresa.com", kInvalido},
      {"fulano@emp@resa.com", kInvalido},
      {"fulano.empresa.com", kInvalido},
      {"fulano@empresacom", kInvalido},
      {"ful..ano@empresa.com", kInvalido},
      {".fulano@empresa.com", kInvalido},
      {"fulano@empresa.com.", kInvalido},
      {"fulano.@empresa.com", kInvalido},
      {"fulano@.empresa.com", kInvalido},
      {"fulano.x@empresacom", kInvalido},  // the only dot comes before the at sign
      {"ful#ano@empresa.com", kInvalido},
      {"fulano@empresa.com;", kInvalido},
      {"fulano˜@empresa.com", kInvalido},
      {"fulanoº@empresa.com", kInvalido},
  };
  for (const auto& [email, mensagem] : casos) {
    SCOPED_TRACE(email);
    EXPECT_EQ(Validar(docEmail, email).mensagem, mensagem);
  }
}

// --- Against python-stdnum
// -------------------------------------------------------------------------

// CPF, CNPJ, GTIN and Luhn (card) verdicts compared with Debian's python-stdnum over a few
// thousand generated numbers, valid ones and the same with one digit changed.
TEST(TFscValidador, ConcordaComStdnum) {
  // The script prints lines of kind, number and verdict (1 valid, 0 not).
  const auto script = fiscorra::test::DataDir("core") / "stdnum_casos.py";
  if (!std::filesystem::exists("/usr/bin/python3"))
    GTEST_SKIP() << "/usr/bin/python3 not installed (scripts/setup installs it)";
  std::string saida;
  const int rc = fiscorra::test::RunCommand(
      "/usr/bin/python3 " + fiscorra::test::Aspas(script.string()), &saida, false);
  // Exit code 77 means the library is missing, which skips the test instead of failing it.
  if (rc == 77) GTEST_SKIP() << "python3-stdnum not installed (scripts/setup installs it)";
  ASSERT_EQ(rc, 0) << saida;

  // Intended differences: stdnum accepts CPFs of eleven equal digits, whose check digits add
  // up; this system refuses them ("CPF inválido !").
  const std::set<std::string> diferencasCpf = {"11111111111", "22222222222", "33333333333",
                                               "44444444444", "55555555555", "66666666666",
                                               "77777777777", "88888888888", "99999999999"};
  std::istringstream linhas(saida);
  std::string tipo, numero;
  int veredito = 0;
  std::map<std::string, int> contagem;
  int diferencasVistas = 0;
  // Reads triples until the output ends or a line does not parse.
  while (linhas >> tipo >> numero >> veredito) {
    bool nosso = false;
    if (tipo == "cpf") {
      nosso = ErroDeCPF(numero).empty();
      // The listed CPFs are checked for the opposite verdicts and then left out of the general
      // comparison and the counts.
      if (diferencasCpf.count(numero)) {
        EXPECT_TRUE(veredito == 1 && !nosso) << numero;
        ++diferencasVistas;
        continue;
      }
    } else if (tipo == "cnpj") {
      nosso = ErroDeCNPJ(numero).empty();
    } else if (tipo == "gtin") {
      nosso = ErroDeGTIN(numero).empty();
    } else if (tipo == "luhn") {
      nosso = ErroDeDocumento(docCartaoCredito, numero).empty();
    } else {
      FAIL() << "unknown kind " << tipo;
    }
    EXPECT_EQ(nosso, veredito == 1) << tipo << " " << numero;
    ++contagem[tipo + (veredito ? "+" : "-")];
  }
  // The listed CPFs must be met nine times in total in the script's output.
  EXPECT_EQ(diferencasVistas, 9);
  // At least 900 valid and 900 invalid verdicts per kind, so the comparison cannot pass on a
  // near-empty output.
  for (const char* chave : {"cpf+", "cpf-", "cnpj+", "cnpj-", "gtin+", "gtin-", "luhn+", "luhn-"})
    EXPECT_GE(contagem[chave], 900) << chave;
}

// --- Masks
// ----------------------------------------------------------------------------------------

// One way to take a CNPJ or CPF apart: letters and digits as they stand, whatever else the text
// holds; never the shorter number a CNPJ's digits make.
TEST(FscValidador, CNPJCPFSemMascaraEBase) {
  struct Caso {
    const char* valor;
    const char* semMascara;
    const char* base;
  };
  // CNPJCPFSemMascara keeps ASCII letters and digits exactly as they stand. BaseDoCNPJ gives the
  // first eight of them only when there are fourteen, and an empty string for 11, 13 or none.
  const Caso casos[] = {
      {"12.ABC.345/01DE-35", "12ABC34501DE35", "12ABC345"},
      {" 12ABC34501DE35\r\n", "12ABC34501DE35", "12ABC345"},
      {"12ABC34501DE35*", "12ABC34501DE35", "12ABC345"},  // was its digits, 123450135
      {"(12)ABC34501DE35", "12ABC34501DE35", "12ABC345"},
      {"1X2M3V450LY135", "1X2M3V450LY135", "1X2M3V45"},
      {"12abc34501de35", "12abc34501de35", "12abc345"},   // as it stands: the check refuses it
      {"11.222.333/0001-81", "11222333000181", "11222333"},
      {"11.222.333/0002-62", "11222333000262", "11222333"},  // a branch: the same base
      {"529.982.247-25", "52998224725", ""},                  // a CPF has no base
      {"1122233300018", "1122233300018", ""},
      {"", "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    EXPECT_EQ(CNPJCPFSemMascara(c.valor), c.semMascara);
    EXPECT_EQ(BaseDoCNPJ(c.valor), c.base);
  }
}

TEST(FscValidadorMascaras, Tabela) {
  struct Caso {
    std::string obtido, esperado;
  };
  // A CPF or CNPJ is zero-filled on the left when short, and extra characters on the right are
  // cut. A CEP of up to five digits is a prefix completed with 000, while seven digits are
  // zero-filled on the left, so 1234 gives 01234-000 and 1310100 gives 01310-100. PreencherMascara
  // fills '*' from the right, drops surplus left characters and zero-fills missing ones, so 123
  // gives 01-23. An unknown state or Isento comes back unchanged, and ModeloMascaraIE returns the
  // pattern, or one '*' per character.
  const std::vector<Caso> casos = {
      {MascararCPF("11144477735"), "111.444.777-35"},
      {MascararCPF("1234567890"), "012.345.678-90"},
      {MascararCPF("111.444.777-3599"), "111.444.777-35"},
      {MascararCNPJ("11222333000181"), "11.222.333/0001-81"},
      {MascararCNPJ("1234567000195"), "01.234.567/0001-95"},
      {MascararCNPJouCPF("11222333000181"), "11.222.333/0001-81"},
      {MascararCNPJouCPF("111.444.777-35"), "111.444.777-35"},
      {MascararCNPJouCPF("abc"), ""},
      {MascararCNPJ("12ABC34501DE35"), "12.ABC.345/01DE-35"},
      {MascararCNPJ("12.ABC.345/01DE-35"), "12.ABC.345/01DE-35"},
      {MascararCNPJouCPF("12ABC34501DE35"), "12.ABC.345/01DE-35"},
      {MascararCEP("12345"), "12345-000"},
      {MascararCEP("1234"), "01234-000"},
      {MascararCEP("1310100"), "01310-100"},
      {MascararCEP("01310-100"), "01310-100"},
      {MascararCEP("013101009"), "01310-100"},
      {MascararCEPNumero(1310100), "01310-100"},
      {MascararFone("1133334444"), "(11)3333-4444"},
      {MascararFone("08001234567"), "0800-123-4567"},
      {MascararFone("33334444", "11"), "(11)3333-4444"},
      {MascararFone("33334444"), "3333-4444"},
      {MascararFone("0"), ""},
      {MascararFone(""), ""},
      {MascararFone("911112222"), "91111-2222"},
      {MascararFone("(011) 91111-2222"), "(11)91111-2222"},
      {MascararFone("551133334444"), "+55(11)3333-4444"},
      {MascararFone("5511911112222"), "+55(11)91111-2222"},
      {MascararFone("5501133334444"), "+55(11)3333-4444"},  // zeros after the country dropped
      {PreencherMascara("123", "**-**"), "01-23"},
      {PreencherMascara("123456", "**-**"), "34-56"},
      {PreencherMascara("ÁB", "*/*/*"), "0/Á/B"},
      {MascararIE("0100482300112", "AC"), "01.004.823/001-12"},
      {MascararIE("240000048", "AL"), "240000048"},
      {MascararIE("999999990", "am"), "99.999.999-0"},
      {MascararIE("100000306", "BA"), "1000003-06"},
      {MascararIE("060000015", "CE"), "06000001-5"},
      {MascararIE("0730000100109", "DF"), "07300001001-09"},
      {MascararIE("00130000019", "MT"), "0013000001-9"},
      {MascararIE("0623079040081", "MG"), "062.307.904/0081"},
      {MascararIE("159999995", "PA"), "15-999999-5"},
      {MascararIE("1234567850", "PR"), "123.45678-50"},
      {MascararIE("032141840", "PE"), "0321418-40"},
      {MascararIE("18100100000049", "PE"), "18.1.001.0000004-9"},
      {MascararIE("99999993", "RJ"), "99.999.99-3"},
      {MascararIE("200400401", "RN"), "20.040.040-1"},
      {MascararIE("20.040.040-1", "RN"), "20.040.040-1"},
      {MascararIE("2000400400", "RN"), "20.0.040.040-0"},
      {MascararIE("2243658792", "RS"), "224/3658792"},
      {MascararIE("101625213", "RO"), "101.62521-3"},
      {MascararIE("00000000625213", "RO"), "0000000062521-3"},
      {MascararIE("251040852", "SC"), "251.040.852"},
      {MascararIE("110042490114", "SP"), "110.042.490.114"},
      {MascararIE("P011004243002", "SP"), "P-01100424.3/002"},
      {MascararIE("29010227836", "TO"), "29.01.022783-6"},
      {MascararIE("290227836", "TO"), "29.022.783-6"},
      {MascararIE("12345", "EX"), "12345"},
      {MascararIE(" Isento ", "SP"), " Isento "},
      {ModeloMascaraIE("P011004243002", "sp"), "*-********.*/***"},
      {ModeloMascaraIE("1234", "XX"), "****"},
  };
  // The index is printed because the table holds only results, not their inputs.
  for (std::size_t i = 0; i < casos.size(); ++i)
    EXPECT_EQ(casos[i].obtido, casos[i].esperado) << "case " << i;
}
