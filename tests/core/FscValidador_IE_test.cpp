#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FscValidador.h"

using namespace fiscorra::core;

namespace {

struct Resultado {
  bool ok;
  std::string mensagem;
  std::string digito;
  std::string limpo;
};

Resultado ValidarIE(const std::string& ie, const std::string& uf, bool ajustar = false,
                    bool exibe = false) {
  TFscValidador v;
  v.TipoDocto = TFscValTipoDocto::docInscEst;
  v.AjustarTamanho = ajustar;
  v.ExibeDigitoCorreto = exibe;
  v.SetDocumento(ie);
  v.SetComplemento(uf);
  const bool ok = v.Validar();
  return {ok, v.UltimaMensagem, v.UltimoDigito, v.DocumentoLimpo};
}

// Changes the digit `doFim` places from the last digit of the text (0 = the last one).
std::string TrocarDigito(std::string ie, int doFim) {
  for (auto i = ie.size(); i-- > 0;) {
    if (ie[i] < '0' || ie[i] > '9') continue;
    if (doFim-- == 0) {
      ie[i] = static_cast<char>('0' + (ie[i] - '0' + 1) % 10);
      break;
    }
  }
  return ie;
}

}  // namespace

// One registration of every state form, as the states publish them (written with their own
// punctuation), each also with a check digit changed, which must fail. Rows marked "built"
// were computed by hand for a form or a special value that has no published example at hand.
TEST(FscValidadorIE, UmaValidaPorFormaDeCadaEstado) {
  struct Caso {
    const char* uf;
    const char* ie;
    const char* forma;
    int digitoDoFim =
        0;  // which digit to change: the last, or the check digit counted from the end
  };
  const std::vector<Caso> casos = {
      {"AC", "01.004.823/001-12", "13 digits"},
      {"AC", "01004823-5", "9 digits (built)"},
      {"AL", "240000048", ""},
      {"AP", "030123459", "first range, +5"},
      {"AP", "030180301", "second range, +9, 11 gives 1 (built)"},
      {"AP", "030180700", "second range, 10 gives 0 (built)"},
      {"AP", "030200008", "third range (built)"},
      {"AM", "99.999.999-0", ""},
      {"BA", "123456-63", "8 digits, modulus 10"},
      {"BA", "612345-57", "8 digits, modulus 11"},
      {"BA", "1000003-06", "9 digits, modulus 10"},
      {"BA", "6900000-60", "9 digits, modulus 11 (built)"},
      {"CE", "06000001-5", ""},
      {"DF", "07300001001-09", ""},
      {"ES", "999999990", ""},
      {"GO", "10.987.654-7", ""},
      {"GO", "10.105.002-1", "special range: 10 gives 1 (built)"},
      {"GO", "11.000.003-0", "outside the range: 10 gives 0 (built)"},
      {"GO", "20.000.000-4", "registrations from 20 to 29 (built)"},
      {"MA", "120000385", ""},
      {"MT", "0013000001-9", "11 digits"},
      {"MT", "13000001-9", "9 digits, zero-filled"},
      {"MS", "283115947", ""},
      {"MG", "062.307.904/0081", ""},
      {"PA", "15-999999-5", ""},
      {"PB", "16000001-7", "(built: the published generic example lacks the 16)"},
      {"PR", "123.45678-50", ""},
      {"PE", "0321418-40", "9 digits"},
      {"PE", "18.1.001.0000004-9", "14 digits"},
      {"PI", "19440396-3", "(built: the published generic example lacks the 19)"},
      {"RJ", "99.999.99-3", ""},
      {"RN", "20.040.040-1", "9 digits"},
      {"RN", "20.0.040.040-0", "10 digits"},
      {"RS", "224/3658792", ""},
      {"RO", "101.62521-3", "9 digits"},
      {"RO", "0000000062521-3", "14 digits"},
      {"RR", "24006628-1", ""},
      {"RR", "24001755-6", ""},
      {"SC", "251.040.852", ""},
      {"SE", "27123456-3", ""},
      {"SP", "110.042.490.114", "12 digits"},
      {"SP", "P-01100424.3/002", "rural producer", 3},
      {"TO", "29.01.022783-6", "11 digits"},
      {"TO", "29.022.783-6", "9 digits"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.uf) + " " + c.ie + " " + c.forma);
    const Resultado r = ValidarIE(c.ie, c.uf);
    EXPECT_TRUE(r.ok) << r.mensagem;
    EXPECT_EQ(ErroDeIE(c.ie, c.uf), "");
    const std::string trocado = TrocarDigito(c.ie, c.digitoDoFim);
    const Resultado t = ValidarIE(trocado, c.uf);
    EXPECT_FALSE(t.ok) << trocado;
    EXPECT_EQ(t.mensagem,
              std::string("Insc.Estadual inválida para ") + c.uf + " Dígito verificador inválido.");
  }
}

TEST(FscValidadorIE, MensagensECasosDeBorda) {
  struct Caso {
    std::string uf, ie;
    bool ajustar, exibe;
    std::string mensagem;
  };
  const std::string kPrefixo = "Insc.Estadual inválida para ";
  const std::vector<Caso> casos = {
      {"SP", " isento ", false, false, ""},
      {"", "Isento", false, false, ""},
      {"XX", "ISENTO", false, false, ""},
      {"", "110042490114", false, false, "Informe a UF no campo Complemento"},
      {"sp", "110042490114", false, false, "UF inválido: sp"},
      {"SP", "X10042490114", false, false, "Caracteres inválidos na Inscrição Estadual"},
      {"SP", "1100424901A4", false, false, "Caracteres inválidos na Inscrição Estadual"},
      {"SP", "1", false, false, "Caracteres inválidos na Inscrição Estadual"},
      {"SC", "P51040852", false, false, kPrefixo + "SC Dígito 1 deveria ser 0-9 "},
      {"AC", "0100482301", false, false,
       kPrefixo + "AC Tamanho Inválido, esperado 0 caracteres, foram digitados somente 10 "
                  "caracteres, verique"},
      {"AC", "0100482301", true, false,
       kPrefixo + "AC Tamanho Inválido, esperado 0 caracteres, foram digitados somente 0 "
                  "caracteres, verique"},
      {"EX", "12345", false, false,
       kPrefixo + "EX Tamanho Inválido, esperado 0 caracteres, foram digitados somente 5 "
                  "caracteres, verique"},
      {"SC", "25104085", false, false,
       kPrefixo + "SC Tamanho Inválido, esperado 9 caracteres, foram digitados somente 8 "
                  "caracteres, verique"},
      {"AL", "250000048", false, false, kPrefixo + "AL Dígito 2 deveria ser 4 "},
      {"TO", "29510227836", false, false, kPrefixo + "TO Dígito 3 deveria ser 0,9 "},
      {"TO", "29040227836", false, false, kPrefixo + "TO Dígito 4 deveria ser 1,2,3,9 "},
      {"RS", "5243658792", false, false, kPrefixo + "RS Dígito 1 deveria ser 0-4 "},
      {"PE", "18000100000049", false, false, kPrefixo + "PE Dígito 3 deveria ser 1-9 "},
      {"RJ", "29999993", false, false, kPrefixo + "RJ Dígito 1 deveria ser 1,7,8,9 "},
      {"GO", "309876547", false, false, kPrefixo + "GO Dígito 1 deveria ser 1 "},
      {"GO", "129876547", false, false, kPrefixo + "GO Dígito 2 deveria ser 0,1,5 "},
      {"SC", "251040853", false, false, kPrefixo + "SC Dígito verificador inválido."},
      {"SC", "251040853", false, true, kPrefixo + "SC Dígito verificador inválido... Calculado: 2"},
      // Zero-filling to the state's length (a longer value keeps its leftmost characters).
      {"MG", "623079040081", true, false, ""},
      {"RJ", "999999930", true, false, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.uf + " [" + c.ie + "]");
    const Resultado r = ValidarIE(c.ie, c.uf, c.ajustar, c.exibe);
    EXPECT_EQ(r.mensagem, c.mensagem);
    EXPECT_EQ(r.ok, c.mensagem.empty());
  }
}

TEST(FscValidadorIE, DigitosCalculadosEPreenchimento) {
  // A wrong first check digit of SP shows the computed one; the second is then not computed.
  Resultado r = ValidarIE("110042491114", "SP", false, true);
  EXPECT_EQ(r.mensagem,
            "Insc.Estadual inválida para SP Dígito verificador inválido... Calculado: 0");
  EXPECT_EQ(r.digito, "0");
  // Both digits computed: the last one remains.
  r = ValidarIE("110042490114", "SP");
  EXPECT_EQ(r.digito, "4");

  // MT of 9 digits is judged as 00 followed by them; BA of 8 as 0 followed by them.
  r = ValidarIE("130000019", "MT");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.limpo, "00130000019");
  r = ValidarIE("61234557", "BA");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.limpo, "061234557");
  r = ValidarIE("623079040081", "MG", true);
  EXPECT_EQ(r.limpo, "0623079040081");

  // RR: a weighted sum that is a multiple of 9 gives check digit 0 (2*1 + 4*2 + 8*1 = 18).
  r = ValidarIE("240000010", "RR");
  EXPECT_TRUE(r.ok) << r.mensagem;
  EXPECT_EQ(r.digito, "0");
}
