/*
 * Checks the conversions between document-version, QR-code-version, service-layout, schema and
 * model enums and their numbers and texts. Out-of-range enum values give empty text, zero or
 * `schErro`. Reading a version from a number always picks one of the four versions, and only NaN
 * clears the flag.
 */
#include "core/fcConversaoNFe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fiscorra::core;

namespace {

TEST(fcConversaoNFe, NumeroParaVersaoDF) {
  struct Caso {
    double numero;
    TfcVersaoDF versao;
  };
  // The largest double below 3.1, the last value that still reads as 3.00.
  const double antes310 = std::nextafter(3.1, 0.0);
  // The ranges are: below 3, including negatives and -infinity, is 2.00; [3, 3.1) is 3.00; [3.1,
  // 4) is 3.10; 4 and above, including infinity, is 4.00.
  const Caso casos[] = {
      {-1, TfcVersaoDF::ve200},
      {0, TfcVersaoDF::ve200},
      {1.1, TfcVersaoDF::ve200},
      {2, TfcVersaoDF::ve200},
      {std::nextafter(3.0, 0.0), TfcVersaoDF::ve200},
      {3, TfcVersaoDF::ve300},
      {3.099, TfcVersaoDF::ve300},
      {antes310, TfcVersaoDF::ve300},
      // The double nearest 3.10, as read from a document, is 3.10.
      {3.1, TfcVersaoDF::ve310},
      {3.10, TfcVersaoDF::ve310},
      {3.5, TfcVersaoDF::ve310},
      {std::nextafter(4.0, 0.0), TfcVersaoDF::ve310},
      {4.0, TfcVersaoDF::ve400},
      {5, TfcVersaoDF::ve400},
      {std::numeric_limits<double>::infinity(), TfcVersaoDF::ve400},
      {-std::numeric_limits<double>::infinity(), TfcVersaoDF::ve200},
  };
  for (const auto& c : casos) {
    // The flag starts false so the check shows that the call sets it.
    bool ok = false;
    EXPECT_EQ(NumeroParaVersaoDF(ok, c.numero), c.versao) << c.numero;
    EXPECT_TRUE(ok) << c.numero;
  }
  // NaN gives 3.10 and clears a flag that started true.
  bool ok = true;
  EXPECT_EQ(NumeroParaVersaoDF(ok, std::numeric_limits<double>::quiet_NaN()), TfcVersaoDF::ve310);
  EXPECT_FALSE(ok);
}

TEST(fcConversaoNFe, VersaoDFIdaEVoltaPeloNumero) {
  const char* textos[] = {"2.00", "3.00", "3.10", "4.00"};
  const double numeros[] = {2.00, 3.00, 3.10, 4.00};
  // Walks the enum by integer from 0 through `ve400`, which assumes its values are consecutive and
  // in the order of the two arrays.
  for (int i = 0; i <= static_cast<int>(TfcVersaoDF::ve400); ++i) {
    const auto v = static_cast<TfcVersaoDF>(i);
    EXPECT_EQ(VersaoDFParaStr(v), textos[i]);
    EXPECT_EQ(VersaoDFParaNumero(v), numeros[i]);
    bool ok = false;
    // Each version's own number reads back as the same version.
    EXPECT_EQ(NumeroParaVersaoDF(ok, VersaoDFParaNumero(v)), v);
    EXPECT_TRUE(ok);
  }
  // An out-of-range value gives 0 and an empty string.
  EXPECT_EQ(VersaoDFParaNumero(static_cast<TfcVersaoDF>(9)), 0);
  EXPECT_EQ(VersaoDFParaStr(static_cast<TfcVersaoDF>(9)), "");
}

TEST(fcConversaoNFe, VersaoQrCode) {
  EXPECT_EQ(VersaoQrCodeParaStr(TfcVersaoQrCode::veqr000), "0");
  EXPECT_EQ(VersaoQrCodeParaStr(TfcVersaoQrCode::veqr100), "1");
  EXPECT_EQ(VersaoQrCodeParaStr(TfcVersaoQrCode::veqr200), "2");
  EXPECT_EQ(VersaoQrCodeParaNumero(TfcVersaoQrCode::veqr000), 0);
  EXPECT_EQ(VersaoQrCodeParaNumero(TfcVersaoQrCode::veqr100), 1);
  EXPECT_EQ(VersaoQrCodeParaNumero(TfcVersaoQrCode::veqr200), 2);
}

TEST(fcConversaoNFe, SchemaDeCadaServico) {
  // Service -> schema stem; the stem plus "_v<versão>.xsd" names the schema file.
  const std::pair<TLayoutServicoNFe, const char*> casos[] = {
      {TLayoutServicoNFe::svNfeRecepcao, "Nfe"},
      {TLayoutServicoNFe::svNfeRetRecepcao, "consReciNFe"},
      {TLayoutServicoNFe::svNfeCancelamento, "cancNFe"},
      {TLayoutServicoNFe::svNfeInutilizacao, "InutNFe"},
      {TLayoutServicoNFe::svNfeConsultaProtocolo, "consSitNFe"},
      {TLayoutServicoNFe::svNfeStatusServico, "consStatServ"},
      {TLayoutServicoNFe::svNfeConsultaCadastro, "consCad"},
      {TLayoutServicoNFe::svRecepcaoEvento, "envEvento"},
      {TLayoutServicoNFe::svRecepcaoEventoUF, "envEvento"},
      {TLayoutServicoNFe::svRecepcaoEventoAN, "envEvento"},
      {TLayoutServicoNFe::svNfeConsultaDest, "consNFeDest"},
      {TLayoutServicoNFe::svNfeDownloadNF, "downloadNFe"},
      {TLayoutServicoNFe::svNfeAutorizacao, "Nfe"},
      {TLayoutServicoNFe::svNfeRetAutorizacao, "retEnviNFe"},
      {TLayoutServicoNFe::svAdministrarCSCNFCe, "admCscNFCe"},
      {TLayoutServicoNFe::svNFeDistribuicaoDFe, "distDFeInt"},
      {TLayoutServicoNFe::svEventoEPEC, "eventoEPEC"},
  };
  // The table must hold one row for each value from 0 through `svEventoEPEC`; otherwise the build
  // fails.
  static_assert(std::size(casos) == static_cast<std::size_t>(TLayoutServicoNFe::svEventoEPEC) + 1);
  for (const auto& [layout, nome] : casos)
    EXPECT_EQ(SchemaNFeParaNome(LayoutServicoNFeParaSchema(layout)), nome)
        << LayoutServicoNFeParaStr(layout);
  // An unknown service maps to `schErro`, whose name is "Erro". An unknown schema gives an empty
  // name.
  EXPECT_EQ(LayoutServicoNFeParaSchema(static_cast<TLayoutServicoNFe>(99)), TSchemaNFe::schErro);

  EXPECT_EQ(SchemaNFeParaNome(TSchemaNFe::schErro), "Erro");
  EXPECT_EQ(SchemaNFeParaNome(TSchemaNFe::schEnvEventoCancNFe), "EnvEventoCancNFe");
  EXPECT_EQ(SchemaNFeParaNome(static_cast<TSchemaNFe>(99)), "");
}

TEST(fcConversaoNFe, ModeloDFParaSigla) {
  EXPECT_EQ(ModeloDFParaSigla(TfcModeloDF::moNFe), "NFe");
  EXPECT_EQ(ModeloDFParaSigla(TfcModeloDF::moNFCe), "NFCe");
}

}  // namespace
