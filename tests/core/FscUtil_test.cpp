#include "core/FscUtil.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using namespace fiscorra::core;

TEST(FscUtilTexto, FillAndCut) {
  struct Caso {
    std::string obtido, esperado;
  } casos[] = {
      {CompletarEsquerda("12345", 3, '0'), "123"},
      {CompletarDireita("ab", 4, '*'), "ab**"},
      {CompletarDireita("ação", 6, '.'), "ação.."},
      {CompletarEsquerda("ação", 2, ' '), "aç"},
      {InteiroComZeros(0, 2), "00"},
      {InteiroComZeros(7, 3), "007"},
      {Int64ComZeros(12345, 3), "123"},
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
  for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado);
}

TEST(FscUtilTexto, Justify) {
  EXPECT_EQ(JustificarTexto("A|B|C", 9, "|", '*'), "A***B***C");
  EXPECT_EQ(JustificarTexto("A|B|C", 10, "|", '*'), "A***B****C");
  EXPECT_EQ(JustificarTexto("Ação|R$", 10, "|", ' '), "Ação    R$");
  EXPECT_EQ(JustificarTexto("A B", 5, " ", ' '), "A   B");
  EXPECT_EQ(JustificarTexto("AB", 4, "|", '-'), "AB--");
}
