/*
 * Tests the Base64 encoder and decoder in three ways: the RFC 4648 reference vectors round-trip,
 * decoding skips CR/LF but rejects malformed input, and 1000 random bytes match the system base64
 * tool's output.
 */
#include "core/Base64.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/TestSupport.h"

using namespace fiscorra::core;

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> casos[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [claro, codificado] : casos) {
    EXPECT_EQ(CodificarBase64(claro), codificado);
    std::string volta;
    ASSERT_TRUE(DecodificarBase64(codificado, volta)) << codificado;
    EXPECT_EQ(volta, claro);
  }
}

TEST(Base64, DecodingSkipsLineBreaksAndRejectsGarbage) {
  std::string b;
  EXPECT_TRUE(DecodificarBase64("Zm9v\r\nYmFy\n", b));
  EXPECT_EQ(b, "foobar");
  // Each input is malformed: a length that is not a multiple of four, padding in the wrong place,
  // too much padding, or a non-alphabet character.
  for (const char* ruim : {"Zm9", "Zm9v=", "Z===", "Zm=v", "Zm9v!", "=Zm9"}) {
    EXPECT_FALSE(DecodificarBase64(ruim, b)) << ruim;
    // b still holds "foobar" from the first decode, so this shows that a failed decode leaves the
    // output empty.
    EXPECT_TRUE(b.empty());
  }
}

// Binary data round-trips and agrees with the system's base64 tool.
TEST(Base64, AgreesWithCoreutils) {
  FSC_REQUIRE_TOOL("base64");
  // The fixed seed makes the random bytes reproducible between runs.
  std::mt19937 rng(7);
  std::string dados;
  for (int i = 0; i < 1000; ++i) dados += static_cast<char>(rng() & 0xFF);
  fiscorra::test::TempDir tmp;
  fiscorra::test::GravarArquivo(tmp / "d.bin", dados);
  std::string saida;
  // -w0 turns off line wrapping, so the tool prints one unbroken line that can be compared
  // directly.
  ASSERT_EQ(fiscorra::test::RunCommand("base64 -w0 " + fiscorra::test::Aspas((tmp / "d.bin").string()),
                                       &saida),
            0);
  EXPECT_EQ(CodificarBase64(dados), saida);
  std::string volta;
  ASSERT_TRUE(DecodificarBase64(saida, volta));
  EXPECT_EQ(volta, dados);
}
