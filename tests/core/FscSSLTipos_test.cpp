#include "core/FscSSLTipos.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/fcConversaoNFe.h"

using namespace fiscorra::core;

namespace {

// Every value has its own name, from `primeiro` for ordinal 0 to `ultimo` for the last
// value; names read back as their values with case ignored; a value outside the enumeration
// has no name, and an unknown name reads as nothing.
template <class E>
void ConferirNomes(E ultimoValor, std::string_view primeiro, std::string_view ultimo) {
  ASSERT_EQ(NumeroDeValores<E>, static_cast<std::size_t>(ultimoValor) + 1);
  EXPECT_EQ(NomeDoValor(static_cast<E>(0)), primeiro);
  EXPECT_EQ(NomeDoValor(ultimoValor), ultimo);
  std::set<std::string> vistos;
  for (std::size_t i = 0; i < NumeroDeValores<E>; ++i) {
    const auto nome = std::string(NomeDoValor(static_cast<E>(i)));
    EXPECT_FALSE(nome.empty()) << i;
    EXPECT_TRUE(vistos.insert(MinusculasAscii(nome)).second) << nome;
    E lido{};
    EXPECT_TRUE(ValorPorNome(MaiusculasAscii(nome), lido)) << nome;
    EXPECT_EQ(static_cast<std::size_t>(lido), i) << nome;
  }
  EXPECT_EQ(NomeDoValor(static_cast<E>(NumeroDeValores<E>)), "");
  E lido = ultimoValor;
  EXPECT_FALSE(ValorPorNome("", lido));
  EXPECT_FALSE(ValorPorNome(std::string(primeiro) + "x", lido));
  EXPECT_EQ(lido, ultimoValor) << "an unknown name leaves the value alone";
}

TEST(FscSSLTipos, TabelasDeNomes) {
  ConferirNomes(TSSLLib::libCustom, "libNone", "libCustom");
  ConferirNomes(TSSLCryptLib::cryWinCrypt, "cryNone", "cryWinCrypt");
  ConferirNomes(TSSLHttpLib::httpWinHttp, "httpNone", "httpWinHttp");
  ConferirNomes(TSSLXmlSignLib::xsXmlSec, "xsNone", "xsXmlSec");
  ConferirNomes(TSSLDgst::dgstSHA512, "dgstMD2", "dgstSHA512");
  ConferirNomes(TSSLStoreLocation::slSmartCard, "slMemory", "slSmartCard");
  ConferirNomes(TSSLType::LT_SSHv2, "LT_all", "LT_SSHv2");
  ConferirNomes(TSchemaNFe::scheventoEPEC, "schErro", "scheventoEPEC");
  ConferirNomes(TSchemaDFe::schprocEventoBPe, "schresNFe", "schprocEventoBPe");
  EXPECT_EQ(NomeDoValor(TSSLDgst::dgstRMD160), "dgstRMD160");
  EXPECT_EQ(NomeDoValor(TSSLHttpLib::httpIndy), "httpIndy");
}

// The certificate-store interface takes the store location's ordinal.
TEST(FscSSLTipos, OrdinaisDoLocalDoRepositorio) {
  EXPECT_EQ(static_cast<int>(TSSLStoreLocation::slMemory), 0);
  EXPECT_EQ(static_cast<int>(TSSLStoreLocation::slLocalMachine), 1);
  EXPECT_EQ(static_cast<int>(TSSLStoreLocation::slCurrentUser), 2);
  EXPECT_EQ(static_cast<int>(TSSLStoreLocation::slActiveDirectory), 3);
  EXPECT_EQ(static_cast<int>(TSSLStoreLocation::slSmartCard), 4);
}

}  // namespace
