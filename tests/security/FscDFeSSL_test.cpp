// The security facade with no back-end chosen, its settings and property writers, and the
// certificate-data record.

#include "security/FscDFeSSL.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/FscDFeException.h"

namespace fiscorra::security {
namespace {

using core::EFscDFeException;

template <class F>
std::string MensagemDe(F&& f) {
  try {
    f();
  } catch (const EFscDFeException& e) {
    return e.Message();
  }
  return "(nada levantado)";
}

TEST(DFeSSLPadroes, ValoresDeCriacao) {
  TDFeSSL ssl;
  EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryNone);
  EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpNone);
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsNone);
  EXPECT_EQ(ssl.SSLType, TSSLType::LT_all);
  EXPECT_EQ(ssl.StoreLocation, TSSLStoreLocation::slCurrentUser);
  EXPECT_EQ(ssl.StoreName, "My");
  EXPECT_EQ(ssl.TimeOut, 5000);
  EXPECT_FALSE(ssl.TimeOutPorThread);
  EXPECT_TRUE(ssl.UseCertificateHTTP);
  EXPECT_EQ(ssl.SSLDgst, TSSLDgst::dgstSHA1);
  EXPECT_EQ(ssl.SSLCryptClass().NomeDaClasse(), "TDFeSSLCryptClass");
  EXPECT_EQ(ssl.SSLHttpClass().NomeDaClasse(), "TDFeSSLHttpClass");
  EXPECT_EQ(ssl.SSLXmlSignClass().NomeDaClasse(), "TDFeSSLXmlSignClass");
  EXPECT_FALSE(ssl.CertificadoCarregado());
  EXPECT_EQ(ssl.Senha(), "");
}

TEST(DFeSSLSemBackEnd, MensagensDasClassesBase) {
  TDFeSSL ssl;
  EXPECT_EQ(MensagemDe([&] { ssl.Assinar("<a Id=\"x\"/>", "a", "a"); }),
            "TDFeSSLXmlSignClass.Assinar, não implementado");
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<a/>", "https://h/", "acao"); }),
            "Método \"Enviar\" não implementado em: TDFeSSLHttpClass");
  EXPECT_EQ(MensagemDe([&] { ssl.SSLHttpClass().ConfigurarHTTP("u", "s", "m"); }),
            "Método \"ConfigurarHTTP\" não implementado em: TDFeSSLHttpClass");
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHashTexto("abc", TSSLDgst::dgstSHA1, TTipoSaidaHash::tsHex, false); }),
            "\"CalcHash\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarHashTexto("abc", TSSLDgst::dgstSHA1, "h", false); }),
            "\"ValidarHash\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(MensagemDe([&] { ssl.SelecionarCertificado(); }),
            "\"SelecionarCertificado\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(MensagemDe([&] { ssl.SSLCryptClass().LerCertificadosStore(); }),
            "\"LerCertificadosStore\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificadoPublico("MIIB"); }),
            "\"CarregarCertificadoPublico\" não suportado em: TDFeSSLCryptClass");
  std::string msg = "antes";
  EXPECT_EQ(MensagemDe([&] { ssl.SSLXmlSignClass().Validar("<a/>", "x.xsd", msg); }),
            "\"Validar\" não suportado em: TDFeSSLXmlSignClass");
  EXPECT_EQ(msg, "");
  EXPECT_EQ(MensagemDe([&] {
              ssl.SSLXmlSignClass().ValidarAssinatura("<a/>", msg, "", "", "", "", "");
            }),
            "\"ValidarAssinatura\" não suportado em: TDFeSSLXmlSignClass");
  EXPECT_EQ(ssl.CodigoHTTP(), 0);
  EXPECT_EQ(ssl.CodigoErroInterno(), 0);
  EXPECT_EQ(ssl.ContextoCertificado(), nullptr);
  // The null crypto back-end "loads" nothing, so the accessors give empty data.
  EXPECT_EQ(ssl.CNPJCertificado(), "");
  EXPECT_TRUE(ssl.CertificadoCarregado());
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
  EXPECT_FALSE(ssl.CertificadoCarregado());
}

}  // namespace
}  // namespace fiscorra::security
