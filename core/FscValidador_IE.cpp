// State registrations (IE): each state's form is one rule record (length, a pattern of 14 cells
// and up to two check digits that refer to rows of one weight table), checked by one engine.

#include <algorithm>
#include <array>
#include <string_view>

#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/Texto.h"

namespace fiscorra::core {

namespace {

// Checks a state registration (IE) by reducing each state to one RegraIE and walking it over the
// registration right-aligned in 14 characters. ExaminarIE accepts "ISENTO" outright and needs a
// valid UF in Complemento. It then gets the rule from RegraDoEstado, which may zero-fill the text,
// compares the length and matches each of the 14 cells with CelulaAceita, collecting the digits
// found at the DVX and DVY cells. CalcularDigitoIE recomputes each digit from its kPesos row and
// its modifiers. Any failure goes to UltimaMensagem, prefixed with the state.
constexpr int kPosicoes = 14;

// Weights for the 14 positions of the registration right-aligned in 14 characters.
constexpr int kPesos[14][kPosicoes] = {
    {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2, 0},    // 1
    {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2, 0, 0},    // 2
    {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 0, 2},    // 3
    {0, 0, 0, 0, 0, 0, 0, 0, 6, 5, 4, 3, 2, 0},    // 4
    {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0},    // 5
    {0, 0, 0, 9, 8, 0, 0, 7, 6, 5, 4, 3, 2, 0},    // 6
    {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2, 0},    // 7
    {8, 7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2, 0},    // 8
    {7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2, 0, 0},    // 9
    {0, 1, 2, 1, 1, 2, 1, 2, 1, 2, 1, 2, 0, 0},    // 10
    {0, 3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 0},  // 11
    {0, 0, 1, 3, 4, 5, 6, 7, 8, 10, 0, 0, 0, 0},   // 12
    {0, 0, 3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2, 0},   // 13
    {7, 6, 5, 4, 3, 8, 7, 6, 5, 4, 3, 2, 0, 0},    // 14
};

// Definir and SegundoDigito always set modulus 11; a state changes modulo afterwards where it
// needs 10 or 9. CalcularDigitoIE tests only the letters A, B, C and E of modificadores.
struct DigitoIE {
  // "A": the tens of each product are added; "B": the sum times 10; "C": the sum plus
  // 5 + 4 x the value for 11; "E": the digit is modulus - remainder (else the remainder).
  std::string modificadores;
  int modulo = 0;
  int linha = 0;  // row of kPesos, 1-based; 0 means no digit
};

// A tamanho of 0 means no rule matched the state and length, which ExaminarIE reports as a size
// error. valor10 and valor11 replace a computed result of 10 or 11, and both default to 0.
struct RegraIE {
  int tamanho = 0;
  std::array<std::string, kPosicoes> padrao{};  // empty cell: the position must be a blank
  DigitoIE x{"E", 11, 1};
  DigitoIE y{};
  int valor11 = 0;
  int valor10 = 0;

  // `n` characters described left to right, separated by blanks: d any digit, X and Y the
  // check digits, anything else the cell itself ("1", "0-4", "1,7,8,9").
  void Definir(int n, std::string_view celulas, int linhaX = 1, std::string_view modX = "E") {
    tamanho = n;
    x = {std::string(modX), 11, linhaX};
    // Cells are placed right-aligned, so with n = 9 they fill positions 5 to 13; positions 0 to 4
    // stay empty and must hold the blanks of the alignment. Cells past the 14th are ignored.
    int pos = kPosicoes - n;
    std::size_t i = 0;
    while (i < celulas.size() && pos < kPosicoes) {
      std::size_t fim = celulas.find(' ', i);
      if (fim == std::string_view::npos) fim = celulas.size();
      const std::string_view c = celulas.substr(i, fim - i);
      // "d" becomes the range "0-9", while X and Y become markers that CelulaAceita treats as
      // digits and that ExaminarIE reads as the given check digits.
      padrao[static_cast<std::size_t>(pos++)] = c == "d"   ? "0-9"
                                                : c == "X" ? "DVX"
                                                : c == "Y" ? "DVY"
                                                           : std::string(c);
      i = fim + 1;
    }
  }
  // Only y is set here; Definir replaces x but leaves y as it was, so a rule without this call
  // checks a single digit.
  void SegundoDigito(int linha, std::string_view mod = "E") { y = {std::string(mod), 11, linha}; }
};

bool EhDigitoAscii(char c) { return EhDigito(static_cast<unsigned char>(c)); }

// The rule of the state's form for `ie`; may zero-fill `ie` where the state asks for it.
RegraIE RegraDoEstado(const std::string& uf, std::string& ie) {
  // An unknown UF, or a length the state does not list, returns this default rule with tamanho 0.
  RegraIE r;
  const std::size_t n = ie.size();
  if (uf == "AC") {
    if (n == 9) {
      r.Definir(9, "0 1 d d d d d d X");
    } else if (n == 13) {
      r.Definir(13, "0 1 d d d d d d d d d X Y", 2);
      r.SegundoDigito(1);
    }
  } else if (uf == "AL") {
    r.Definir(9, "2 4 d d d d d d X", 1, "BD");
  } else if (uf == "AP") {
    if (n == 9) {
      r.Definir(9, "0 3 d d d d d d X", 1, "CE");
      // Both bounds and ie have 9 characters here, so text order matches numeric order. Inside the
      // first range a result of 11 becomes 1; from "030190230" on, the C modifier is dropped.
      if (ie >= "030170010" && ie <= "030190229")
        r.valor11 = 1;
      else if (ie >= "030190230")
        r.x.modificadores = "E";
    }
  } else if (uf == "AM" || uf == "ES" || uf == "SC" || uf == "SE") {
    r.Definir(9, "d d d d d d d d X");
  } else if (uf == "BA") {
    // The zero-fill must come before ie[1] is read, so a short registration has its second digit
    // judged after padding. For "612345678", ie[1] is '1', which is in the list, so modulus 10 is
    // used.
    if (n < 9) ie = ZerosEsquerda(ie, 9);
    r.Definir(9, "d d d d d d d Y X", 2);
    r.SegundoDigito(3);
    const bool modulo10 = std::string_view("0123458").find(ie[1]) != std::string_view::npos;
    r.x.modulo = r.y.modulo = modulo10 ? 10 : 11;
  } else if (uf == "CE") {
    r.Definir(9, "0 d d d d d d d X");
  } else if (uf == "DF") {
    r.Definir(13, "0 7 d d d d d d d d d X Y", 2);
    r.SegundoDigito(1);
  } else if (uf == "GO") {
    if (n == 9) {
      // Goiás numbers its registrations from 10, 11 and 15, and also from 20 to 29.
      if (ie.front() == '2')
        r.Definir(9, "2 d d d d d d d X");
      else
        r.Definir(9, "1 0,1,5 d d d d d d X");
      // A result of 10 becomes 1 only inside this range, which is compared as text of equal
      // length; elsewhere it becomes 0.
      if (ie >= "101031050" && ie <= "101199979") r.valor10 = 1;
    }
  } else if (uf == "MA") {
    r.Definir(9, "1 2 d d d d d d X");
  } else if (uf == "MT") {
    // Only a 9-character registration is padded to 11; any other length stays as it is and fails
    // the size check.
    if (n == 9) ie = ZerosEsquerda(ie, 11);
    r.Definir(11, "d d d d d d d d d d X");
  } else if (uf == "MS") {
    r.Definir(9, "2 8 d d d d d d X");
  } else if (uf == "MG") {
    // The first digit uses row 10, modulus 10 and the A modifier. With A, a product of 14 adds 14
    // + 1 = 15 to the sum.
    r.Definir(13, "d d d d d d d d d d d X Y", 10, "AE");
    r.x.modulo = 10;
    r.SegundoDigito(11);
  } else if (uf == "PA") {
    r.Definir(9, "1 5 d d d d d d X");
  } else if (uf == "PB") {
    r.Definir(9, "1 6 d d d d d d X");
  } else if (uf == "PR") {
    r.Definir(10, "d d d d d d d d X Y", 9);
    r.SegundoDigito(8);
  } else if (uf == "PE") {
    if (n == 14) {
      r.Definir(14, "1 8 1-9 d d d d d d d d d d X", 7);
      r.valor11 = 1;
    } else if (n == 9) {
      r.Definir(9, "d d d d d d d X Y", 14);
      r.SegundoDigito(7);
    }
  } else if (uf == "PI") {
    r.Definir(9, "1 9 d d d d d d X");
  } else if (uf == "RJ") {
    r.Definir(8, "1,7,8,9 d d d d d d X", 8);
  } else if (uf == "RN") {
    if (n == 9)
      r.Definir(9, "2 0 d d d d d d X", 1, "BD");
    else if (n == 10)
      r.Definir(10, "2 0 d d d d d d d X", 11, "BD");
  } else if (uf == "RS") {
    r.Definir(10, "0-4 d d d d d d d d X");
  } else if (uf == "RO") {
    if (n == 9) {
      r.Definir(9, "1-9 d d d d d d d X", 4);
      r.valor11 = 1;
    } else if (n == 14) {
      r.Definir(14, "d d d d d d d d d d d d d X");
      r.valor11 = 1;
    }
  } else if (uf == "RR") {
    r.Definir(9, "2 4 d d d d d d X", 5, "D");
    r.x.modulo = 9;
  } else if (uf == "SP") {
    // ExaminarIE lets only a leading 'P' through as a non-digit, so this branch takes the
    // 13-character form with one check digit.
    if (ie.front() == 'P') {
      r.Definir(13, "P d d d d d d d d X d d d", 12, "D");
    } else {
      r.Definir(12, "d d d d d d d d X d d Y", 12, "D");
      r.SegundoDigito(13, "D");
    }
  } else if (uf == "TO") {
    if (n == 11)
      r.Definir(11, "2 9 0,9 1,2,3,9 d d d d d d X", 6);
    else
      r.Definir(9, "d d d d d d d d X");
  }
  return r;
}

// The order of the tests matters. An empty cell accepts only the alignment blank, and a list such
// as "1,7,8,9" is tried before a range such as "0-4", which compares characters. For example,
// "1,7,8,9" accepts '7' and "0-4" rejects '5'.
bool CelulaAceita(const std::string& celula, char c) {
  if (celula.empty()) return c == ' ';
  if (celula == "0-9" || celula == "DVX" || celula == "DVY") return EhDigitoAscii(c);
  if (celula.find(',') != std::string::npos) return c != ',' && celula.find(c) != std::string::npos;
  if (celula.find('-') != std::string::npos && celula.size() >= 3)
    return c >= celula[0] && c <= celula[2];
  return celula.size() == 1 && c == celula[0];
}

// Uses row dv.linha - 1, so linha must be at least 1; the caller checks this. Blanks and the
// check-digit positions whose weight is 0 add nothing. With E and modulus 11, a sum of 100 leaves
// remainder 1, giving 10 and then valor10. A remainder of 0 gives 11 and then valor11.
int CalcularDigitoIE(const std::string& alinhado, const DigitoIE& dv, int valor10, int valor11) {
  const auto tem = [&](char m) { return dv.modificadores.find(m) != std::string::npos; };
  const int* pesos = kPesos[dv.linha - 1];
  int soma = 0;
  for (int p = 0; p < kPosicoes; ++p) {
    const char c = alinhado[static_cast<std::size_t>(p)];
    const int produto = (EhDigitoAscii(c) ? c - '0' : 0) * pesos[p];
    soma += produto;
    if (tem('A')) soma += produto / 10;
  }
  if (!tem('A')) {
    if (tem('B'))
      soma *= 10;
    else if (tem('C'))
      soma += 5 + 4 * valor11;
  }
  const int resto = soma % dv.modulo;
  int resultado = tem('E') ? dv.modulo - resto : resto;
  if (resultado == 10)
    resultado = valor10;
  else if (resultado == 11)
    resultado = valor11;
  return resultado;
}

}  // namespace

// ie refers to DocumentoLimpo, so the zero-fills of RegraDoEstado and AjustarTamanho and the final
// Trim change the stored value.
void TFscValidador::ExaminarIE() {
  std::string& ie = DocumentoLimpo;
  if (MaiusculasAscii(Trim(ie)) == "ISENTO") return;

  const std::string& uf = complemento_;
  if (uf.empty()) {
    UltimaMensagem = "Informe a UF no campo Complemento";
    return;
  }
  // ValidarUF reports through UltimaMensagem, and any message it leaves stops the check.
  ValidarUF(uf);
  if (!UltimaMensagem.empty()) return;

  // At least two characters are required, so front() and the ie[1] read in RegraDoEstado always
  // find characters.
  const bool caracteresOk = ie.size() >= 2 && (EhDigitoAscii(ie.front()) || ie.front() == 'P') &&
                            std::all_of(ie.begin() + 1, ie.end(), EhDigitoAscii);
  if (!caracteresOk) {
    UltimaMensagem = "Caracteres inválidos na Inscrição Estadual";
    return;
  }

  const RegraIE regra = RegraDoEstado(uf, ie);
  // The rule is chosen from the length as typed; only afterwards is the text padded to the rule's
  // length.
  if (AjustarTamanho) ie = ZerosEsquerda(ie, regra.tamanho);

  std::string erro;
  const int tamanho = static_cast<int>(ie.size());
  if (regra.tamanho < 1 || regra.tamanho != tamanho) {
    erro = "Tamanho Inválido, esperado " + InteiroParaTexto(regra.tamanho) +
           " caracteres, foram digitados somente " + InteiroParaTexto(tamanho) +
           " caracteres, verique";
  }

  const std::string alinhado =
      std::string(static_cast<std::size_t>(kPosicoes - std::min(tamanho, kPosicoes)), ' ') + ie;
  int dvx = -1, dvy = -1;
  for (int p = 0; erro.empty() && p < kPosicoes; ++p) {
    const std::string& celula = regra.padrao[static_cast<std::size_t>(p)];
    const char c = alinhado[static_cast<std::size_t>(p)];
    if (!CelulaAceita(celula, c)) {
      // This turns the cell index into a 1-based position in the registration. With 9 characters,
      // p = 5 gives 9 - 8 = 1.
      const int posicao = tamanho - (kPosicoes - 1 - p);
      erro = "Dígito " + InteiroParaTexto(posicao) + " deveria ser " + celula + " ";
    } else if (celula == "DVX") {
      dvx = c - '0';
    } else if (celula == "DVY") {
      dvy = c - '0';
    }
  }

  auto conferir = [&](const DigitoIE& dv, int dado) {
    const int calculado = CalcularDigitoIE(alinhado, dv, regra.valor10, regra.valor11);
    UltimoDigito = InteiroParaTexto(calculado);
    if (calculado == dado) return true;
    erro = "Dígito verificador inválido.";
    if (ExibeDigitoCorreto) erro += ".. Calculado: " + UltimoDigito;
    return false;
  };
  // Short-circuit order: y is computed only when x exists and matches, so UltimoDigito holds the
  // last digit computed.
  if (erro.empty() && regra.x.linha > 0 && conferir(regra.x, dvx) && regra.y.linha > 0)
    conferir(regra.y, dvy);

  ie = Trim(ie);
  if (!erro.empty()) UltimaMensagem = "Insc.Estadual inválida para " + uf + " " + erro;
}

}  // namespace fiscorra::core
