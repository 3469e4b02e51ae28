// The CAPICOM-route crypto back-end: the certificate taken a second time from the store of
// StoreLocation (or the PFX file) into a memory store "FscStore", its data read that way, the
// picker, and the failures peculiar to this route; plus an XML signed through this route and
// checked by xmlsec1.

#include <gtest/gtest.h>

#include <string>

#include "core/FscDFeException.h"
#include "platform/wincompat/certstore.h"
#include "security/FscDFeCapicom.h"
#include "security/FscDFeSSL.h"
#include "tests/platform/CertstoreTeste.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace fiscorra;
using core::EFscDFeException;
using core::TSSLCryptLib;
using core::TSSLStoreLocation;
using security::TDFeCapicom;
using security::TDFeSSL;
using test::MaterialCertificados;

void Instalar(const std::string& nome) {
  auto pfx = platform::ImportarPfx(
      test::LerArquivo(MaterialCertificados::Instancia() / (nome + ".pfx")), test::kSenhaTeste, true);
  ASSERT_TRUE(platform::StoreCertificados::AbrirSistema(platform::LocalStore::UsuarioAtual, "My", false)
                  ->Adicionar(pfx->Certificados().front(), true));
}

// Runs f and returns the message of the EFscDFeException it throws, or "(nada levantado)" when f
// returns normally; an exception of any other type is not caught here and reaches the test.
std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const EFscDFeException& e) {
    return e.Message();
  }
  return "(nada levantado)";
}

// Each test gets a fresh TDFeSSL facade, set in SetUp to the CAPICOM crypto back-end and the test
// password after the base fixture's own SetUp has run.
class Capicom : public test::ComMaterialCertificados {
protected:
  void SetUp() override {
    ComMaterialCertificados::SetUp();
    ssl.SetSSLCryptLib(TSSLCryptLib::cryCapicom);
    ssl.SetSenha(test::kSenhaTeste);
  }
  // The facade's crypto object as TDFeCapicom; a dynamic_cast on a reference throws std::bad_cast
  // if the back-end is of another type, so this relies on SetUp having chosen cryCapicom.
  TDFeCapicom& Crypt() { return dynamic_cast<TDFeCapicom&>(ssl.SSLCryptClass()); }

  TDFeSSL ssl;
};

TEST_F(Capicom, CargaPelaSerieNoStoreDeMemoria) {
  Instalar("emitido");
  ssl.SetNumeroSerie(MaterialCertificados::kSerieEmitido);
  // Loading by serial number: the test expects exactly one certificate, the one found, copied into
  // a memory store named "FscStore".
  ssl.GarantirCertificadoCarregado();
  ASSERT_TRUE(ssl.CertificadoCarregado());
  ASSERT_NE(Crypt().CertificadoCapicom, nullptr);
  EXPECT_EQ(Crypt().CertificadoCapicom->NumeroSerie(), MaterialCertificados::kSerieEmitido);
  ASSERT_NE(Crypt().StoreMemoria, nullptr);
  EXPECT_EQ(Crypt().StoreMemoria->Nome(), "FscStore");
  ASSERT_EQ(Crypt().StoreMemoria->Certificados().size(), 1u);
  const auto& d = ssl.DadosCertificado();
  // Names as the certificate object gives them, most specific part first.
  EXPECT_EQ(d.SubjectName(), "CN=EMPRESA EMITIDA LTDA:11222333000181, O=ICP-Brasil, C=BR");
  EXPECT_EQ(d.RazaoSocial, "EMPRESA EMITIDA LTDA");
  EXPECT_EQ(d.CNPJ, MaterialCertificados::kCnpj);
  EXPECT_EQ(d.Autoridade, "AC TESTE");
  EXPECT_EQ(d.TipoChave, 1);
  EXPECT_FALSE(d.ImpressaoDigital.empty());
  EXPECT_FALSE(d.DERBase64.empty());

  // Releasing the certificate clears both the CAPICOM certificate and the memory store it was
  // copied into.
  ssl.LiberarCertificado();
  EXPECT_EQ(Crypt().CertificadoCapicom, nullptr);
  EXPECT_EQ(Crypt().StoreMemoria, nullptr);
}

TEST_F(Capicom, CnpjDasExtensoesSemRecursoAoCpf) {
  Instalar("sancnpj");
  Instalar("sancpf");
  // The same facade is pointed at a second serial number between the two reads, and the second
  // read returns that certificate's data.
  ssl.SetNumeroSerie(MaterialCertificados::kSerieSanCnpj);
  EXPECT_EQ(ssl.CNPJCertificado(), MaterialCertificados::kCnpj);
  // This route reads no CPF from the person's otherName.
  ssl.SetNumeroSerie(MaterialCertificados::kSerieSanCpf);
  EXPECT_EQ(ssl.CNPJCertificado(), "");
}

TEST_F(Capicom, CargaPeloArquivoPFX) {
  ssl.SetArquivoPFX((M() / "auto.pfx").string());
  // A PFX file is loaded through this route too, and the loaded serial number must match that
  // file's certificate.
  ssl.GarantirCertificadoCarregado();
  EXPECT_TRUE(ssl.CertificadoCarregado());
  EXPECT_EQ(Crypt().CertificadoCapicom->NumeroSerie(), MaterialCertificados::kSerieAuto);
  EXPECT_EQ(ssl.RazaoSocialCertificado(), "EMPRESA TESTE LTDA");
}

TEST_F(Capicom, SomenteDadosPFXNaoServem) {
  ssl.SetDadosPFX(test::LerArquivo(M() / "auto.pfx"));
  // PFX bytes given without a file or serial number are refused with a message naming the two
  // accepted sources, and no certificate is kept.
  EXPECT_EQ(Mensagem([&] { ssl.GarantirCertificadoCarregado(); }),
            "TDFeCapicom não suporta carga de Certificado por DadosPFX.\r\n"
            "Utilize \"NumeroSerie\" ou \"ArquivoPFX\"");
  EXPECT_FALSE(ssl.CertificadoCarregado());
  EXPECT_EQ(Crypt().CertificadoCapicom, nullptr);
}

TEST_F(Capicom, SerieEmOutroLocalDoStore) {
  // The store route opens the current user's store; this one looks in the smart-card
  // location, where the certificate is not.
  Instalar("auto");
  ssl.StoreLocation = TSSLStoreLocation::slSmartCard;
  ssl.SetNumeroSerie(MaterialCertificados::kSerieAuto);
  // The store opened at the smart-card location does not hold the certificate, so the generic
  // not-found message is raised.
  EXPECT_EQ(Mensagem([&] { ssl.GarantirCertificadoCarregado(); }),
            "Certificado Digital não encontrado!");
  EXPECT_FALSE(ssl.CertificadoCarregado());
}

TEST_F(Capicom, Seletor) {
  Instalar("auto");
  // With no picker defined, selection returns an empty serial number and loads nothing.
  EXPECT_EQ(ssl.SelecionarCertificado(), "");
  EXPECT_FALSE(ssl.CertificadoCarregado());

  std::string pedido;
  // The picker gets the candidate certificates and the request's title and text, and returns the
  // indexes chosen. Here it returns the index of the certificate with kSerieAuto, or an empty list
  // when none matches.
  platform::DefinirSeletorCertificado([&](const auto& candidatos, const auto& p) {
    pedido = p.Titulo + "|" + p.Texto;
    for (std::size_t i = 0; i < candidatos.size(); ++i)
      if (candidatos[i]->NumeroSerie() == MaterialCertificados::kSerieAuto)
        return std::vector<std::size_t>{i};
    return std::vector<std::size_t>{};
  });
  EXPECT_EQ(ssl.SelecionarCertificado(), MaterialCertificados::kSerieAuto);
  // Clears the picker so later tests are back to the no-picker case.
  platform::DefinirSeletorCertificado({});
  EXPECT_EQ(pedido,
            "Certificado(s) Digital(is) disponível(is)|"
            "Selecione o Certificado Digital para uso no aplicativo");
  EXPECT_TRUE(ssl.CertificadoCarregado());
}

TEST_F(Capicom, XmlAssinadoPorEssaRotaConfereNoXmlSec) {
  FSC_REQUIRE_TOOL("xmlsec1");
  Instalar("auto");
  // Signs through the MSXML/CAPICOM route with a SHA-256 digest; Assinar gets the XML, the
  // document tag "raiz" and the signed element "infTeste".
  ssl.SetSSLXmlSignLib(core::TSSLXmlSignLib::xsMsXmlCapicom);
  ssl.SetNumeroSerie(MaterialCertificados::kSerieAuto);
  ssl.SSLDgst = core::TSSLDgst::dgstSHA256;
  const std::string assinado =
      ssl.Assinar("<raiz><infTeste Id=\"ID1\"><valor>1</valor></infTeste></raiz>", "raiz",
                  "infTeste");
  test::GravarArquivo(M() / "assinado.xml", assinado);
  std::string saida;
  // xmlsec1 resolves the reference through the Id attribute of infTeste and checks the signature
  // with the public key in auto.pem. An exit code of 0 means it verified; otherwise the test
  // prints the tool output and the signed XML.
  const int rc = test::RunCommand(
      "xmlsec1 --verify --id-attr:Id infTeste --pubkey-cert-pem " +
          test::Aspas((M() / "auto.pem").string()) + " " +
          test::Aspas((M() / "assinado.xml").string()),
      &saida);
  EXPECT_EQ(rc, 0) << saida << "\n" << assinado;
}

}  // namespace
