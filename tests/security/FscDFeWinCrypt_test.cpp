// The certificate-store crypto back-end through the facade: loading from PFX data, a PFX file,
// the user's store by serial number and a SoftHSM smart card; the certificate data (checked
// against the openssl tool); digests equal to `openssl dgst` and signatures accepted by
// `openssl dgst -verify`; PFX export; the picker; and the messages of each failure.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Base64.h"
#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "platform/wincompat/certstore.h"
#include "security/FscDFeSSL.h"
#include "security/FscDFeWinCrypt.h"
#include "tests/platform/CertstoreTeste.h"
#include "tests/security/ServidorHttps.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace fiscorra;
using core::EFscDFeException;
using core::TSSLCryptLib;
using core::TSSLDgst;
using core::TSSLStoreLocation;
using security::TDFeSSL;
using security::TDFeWinCrypt;
using security::TTipoSaidaHash;
using test::MaterialCertificados;

// Puts the certificate of <nome>.pfx, with its key, into a system store.
void Instalar(const std::string& nome, platform::LocalStore local = platform::LocalStore::UsuarioAtual,
              const std::string& store = "My") {
  // The PFX is read from the material folder with the shared test password. An ASSERT inside this
  // void helper only leaves Instalar, so the calling test keeps running after a failure here.
  auto pfx = platform::ImportarPfx(test::LerArquivo(MaterialCertificados::Instancia() / (nome + ".pfx")),
                                   test::kSenhaTeste, true);
  ASSERT_NE(pfx, nullptr);
  // Only the first certificate from the imported PFX is added to the store. Other certificates in
  // the same file are not installed by this helper.
  ASSERT_TRUE(platform::StoreCertificados::AbrirSistema(local, store, false)
                  ->Adicionar(pfx->Certificados().front(), true));
}

// Runs f and returns the message of any EFscDFeException it throws, so tests can compare failure
// text with EXPECT_EQ. Exceptions of other types are not caught and fail the test.
std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const EFscDFeException& e) {
    return e.Message();
  }
  // This marker matches none of the expected messages, so a call that fails to throw shows up as a
  // readable mismatch.
  return "(nada levantado)";
}

class WinCrypt : public test::ComMaterialCertificados {
protected:
  // The base fixture's SetUp runs first. Each test then gets a fresh facade set to the WinCrypt
  // back-end with the test password, so a PFX load only needs a source.
  void SetUp() override {
    ComMaterialCertificados::SetUp();
    ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    ssl.SetSenha(test::kSenhaTeste);
  }
  // The cast reaches back-end members the facade does not offer, such as LerDadosPFX,
  // LerCertificadosStore and ListaCertificados. A reference dynamic_cast throws std::bad_cast if
  // the back-end is another class, so this only works after SetSSLCryptLib(cryWinCrypt).
  TDFeWinCrypt& Crypt() { return dynamic_cast<TDFeWinCrypt&>(ssl.SSLCryptClass()); }

  TDFeSSL ssl;
};

TEST_F(WinCrypt, DadosDoCertificadoComoAFerramentaMostra) {
  // The time zone is pinned so that ValidadeCertificado's local time and the expiry that date
  // prints in the same zone describe one instant.
  test::TzScope tz("America/Sao_Paulo");
  ssl.SetArquivoPFX((M() / "emitido.pfx").string());
  ssl.GarantirCertificadoCarregado();
  ASSERT_TRUE(ssl.CertificadoCarregado());
  const auto& d = ssl.DadosCertificado();
  EXPECT_EQ(d.NumeroSerie, MaterialCertificados::kSerieEmitido);
  EXPECT_EQ(d.RazaoSocial, "EMPRESA EMITIDA LTDA");
  EXPECT_EQ(d.CNPJ, MaterialCertificados::kCnpj);
  EXPECT_EQ(d.Autoridade, "AC TESTE");
  EXPECT_EQ(d.SubjectName(), "C=BR, O=ICP-Brasil, CN=EMPRESA EMITIDA LTDA:11222333000181");
  EXPECT_EQ(d.TipoChave, 1);
  // openssl prints "SHA1 Fingerprint=AA:BB:...". Keeping the text after '=' and removing colons
  // and the newline turns "AA:BB" into "AABB", the form ImpressaoDigital must have.
  std::string fp = M().Tool("openssl x509 -in emitido.pem -noout -fingerprint -sha1");
  fp = fp.substr(fp.find('=') + 1);
  std::erase(fp, ':');
  std::erase(fp, '\n');
  EXPECT_EQ(d.ImpressaoDigital, fp);
  std::string der;
  // DERBase64 must decode to exactly the DER bytes openssl writes for the same certificate.
  ASSERT_TRUE(core::DecodificarBase64(d.DERBase64, der));
  EXPECT_EQ(der, M().Tool("openssl x509 -in emitido.pem -outform DER"));
  // NotAfter in local time.
  const std::string fim = M().Tool(
      "TZ=America/Sao_Paulo date -d \"$(openssl x509 -in emitido.pem -noout -enddate | cut -d= -f2)\" "
      "'+%Y %m %d %H %M %S'");
  // date prints six space-separated fields, which are read in order from year to second, for
  // example "2030 01 02 03 04 05". They are then encoded with CodificarDataHora and compared as a
  // double.
  std::istringstream partes(fim);
  int a, me, di, h, mi, s;
  partes >> a >> me >> di >> h >> mi >> s;
  EXPECT_DOUBLE_EQ(ssl.ValidadeCertificado(), core::CodificarDataHora(a, me, di, h, mi, s));
  // The handle for the transports is the platform's context of the same certificate.
  auto contexto = static_cast<const platform::Certificado*>(ssl.ContextoCertificado());
  ASSERT_NE(contexto, nullptr);
  EXPECT_EQ(contexto->NumeroSerie(), MaterialCertificados::kSerieEmitido);
}

// The cases cover a CNPJ and a CPF taken from the alternative names, while alta expects an empty
// result. No explicit load is made, so CNPJCertificado must load from the PFX data on demand.
TEST_F(WinCrypt, CnpjOuCpfDosNomesAlternativos) {
  struct Caso {
    const char* nome;
    const char* esperado;
  };
  for (const Caso& c : {Caso{"sancnpj", MaterialCertificados::kCnpj},
                        Caso{"sancpf", MaterialCertificados::kCpf}, Caso{"alta", ""}}) {
    // SCOPED_TRACE adds the case name to any failure in this iteration.
    SCOPED_TRACE(c.nome);
    ssl.SetDadosPFX(test::LerArquivo(M() / (std::string(c.nome) + ".pfx")));
    EXPECT_EQ(ssl.CNPJCertificado(), c.esperado);
  }
}

TEST_F(WinCrypt, OrigemDoCertificado) {
  Instalar("auto");
  Instalar("alta");
  // By serial number from the user's store; blanks and lower case are cleaned by the facade.
  ssl.SetNumeroSerie("00 f1 e2 d3");
  // RazaoSocialCertificado triggers the load from the user's store by itself.
  EXPECT_EQ(ssl.RazaoSocialCertificado(), "SERIE ALTA");
  // PFX data set after the serial number win over it.
  ssl.SetDadosPFX(test::LerArquivo(M() / "sancnpj.pfx"));
  // Setting a new source unloads the previous certificate, so the serial number reads empty until
  // the next load.
  EXPECT_EQ(ssl.DadosCertificado().NumeroSerie, "");
  ssl.GarantirCertificadoCarregado();
  EXPECT_EQ(ssl.DadosCertificado().NumeroSerie, MaterialCertificados::kSerieSanCnpj);
  // A PFX file wins over the serial number and becomes the facade's PFX data.
  ssl.SetNumeroSerie(MaterialCertificados::kSerieAuto);
  ssl.SetArquivoPFX((M() / "emitido.pfx").string());
  ssl.GarantirCertificadoCarregado();
  EXPECT_EQ(ssl.DadosCertificado().NumeroSerie, MaterialCertificados::kSerieEmitido);
  EXPECT_EQ(ssl.DadosPFX(), test::LerArquivo(M() / "emitido.pfx"));
  // The local machine's store is another folder.
  TDFeSSL outro;
  outro.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  outro.StoreLocation = TSSLStoreLocation::slLocalMachine;
  outro.SetNumeroSerie(MaterialCertificados::kSerieAuto);
  EXPECT_EQ(Mensagem([&] { outro.GarantirCertificadoCarregado(); }),
            "Certificado \"0A1B2C\" não encontrado!");
  Instalar("auto", platform::LocalStore::MaquinaLocal);
  outro.GarantirCertificadoCarregado();
  EXPECT_TRUE(outro.CertificadoCarregado());
}

TEST_F(WinCrypt, MensagensDeCarga) {
  // No source is set, which is the first check the load makes.
  EXPECT_EQ(Mensagem([&] { ssl.GarantirCertificadoCarregado(); }),
            "DadosPFX, ArquivoPFX ou NumeroSerie não especificados !");
  // The message for a missing file contains the full path that was given.
  ssl.SetArquivoPFX((M() / "nao-existe.pfx").string());
  EXPECT_EQ(Mensagem([&] { ssl.GarantirCertificadoCarregado(); }),
            "Arquivo: " + (M() / "nao-existe.pfx").string() + " não encontrado");
  ssl.SetDadosPFX("isto nao e um pfx");
  EXPECT_EQ(Mensagem([&] { ssl.GarantirCertificadoCarregado(); }),
            "PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
  // The PFX is valid, so only the password is at fault.
  ssl.SetDadosPFX(test::LerArquivo(M() / "auto.pfx"));
  ssl.SetSenha("errada");
  EXPECT_EQ(Mensagem([&] { ssl.GarantirCertificadoCarregado(); }),
            "PFXDataToCertContextWinApi: Senha informada está errada");
  // A PFX holding only a certificate.
  M().Tool("openssl pkcs12 -export -nokeys -in auto.pem -passout pass:x -out soment.pfx");
  ssl.SetSenha("x");
  ssl.SetDadosPFX(test::LerArquivo(M() / "soment.pfx"));
  EXPECT_EQ(Mensagem([&] { ssl.GarantirCertificadoCarregado(); }),
            "PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada.");
  // Both PFX sources are cleared so the serial number becomes the source. The store name that
  // climbs out of its folder cannot be opened, and the failed load leaves nothing loaded.
  ssl.SetDadosPFX("");
  ssl.SetArquivoPFX("");
  ssl.StoreName = "../fora";
  ssl.SetNumeroSerie("0A1B2C");
  EXPECT_EQ(Mensagem([&] { ssl.GarantirCertificadoCarregado(); }),
            "TDFeWinCrypt. Erro ao abrir StoreName: ../fora Location: 2");
  EXPECT_FALSE(ssl.CertificadoCarregado());
}

TEST_F(WinCrypt, DigestsEAssinaturasConferidosPelaFerramenta) {
  // More than one hashing block, not a whole number of them.
  std::string dados(100000, '\0');
  for (std::size_t i = 0; i < dados.size(); ++i) dados[i] = static_cast<char>((i * 131) & 0xFF);
  test::GravarArquivo(M() / "dados.bin", dados);
  ssl.SetArquivoPFX((M() / "auto.pfx").string());
  // The public key is extracted for openssl's -verify.
  M().Tool("openssl x509 -in auto.pem -pubkey -noout > auto.pub");
  struct Caso {
    TSSLDgst digest;
    const char* nome;
  };
  // dgstSHA and dgstSHA1 both map to sha1, so both must match the same openssl digest.
  for (const Caso& c : {Caso{TSSLDgst::dgstMD5, "md5"}, Caso{TSSLDgst::dgstSHA, "sha1"},
                        Caso{TSSLDgst::dgstSHA1, "sha1"}, Caso{TSSLDgst::dgstSHA256, "sha256"},
                        Caso{TSSLDgst::dgstSHA512, "sha512"}}) {
    SCOPED_TRACE(c.nome);
    // With -r, openssl prints "hexdigest *file". The text before the space is kept and
    // upper-cased, because the hex output of CalcHashTexto is compared in upper case.
    std::string ferramenta = M().Tool("openssl dgst -" + std::string(c.nome) + " -r dados.bin");
    ferramenta = core::MaiusculasAscii(ferramenta.substr(0, ferramenta.find(' ')));
    EXPECT_EQ(ssl.CalcHashTexto(dados, c.digest, TTipoSaidaHash::tsHex, false), ferramenta);
    const std::string cru = ssl.CalcHashTexto(dados, c.digest, TTipoSaidaHash::tsBinary, false);
    // The test expects a binary digest with extra leading bytes to validate, while the same digest
    // checked against changed data must be rejected.
    EXPECT_TRUE(ssl.ValidarHashTexto(dados, c.digest, "prefixo" + cru, false));
    EXPECT_FALSE(ssl.ValidarHashTexto(dados + "x", c.digest, cru, false));

    // With the last argument true, the result is a signature made with auto.pfx's private key
    // instead of a bare digest.
    const std::string assinatura =
        ssl.CalcHashTexto(dados, c.digest, TTipoSaidaHash::tsBinary, true);
    test::GravarArquivo(M() / "dados.sig", assinatura);
    // openssl must accept the signature with the same digest name, which it reports as "Verified
    // OK".
    EXPECT_NE(M().Tool("openssl dgst -" + std::string(c.nome) +
                       " -verify auto.pub -signature dados.sig dados.bin")
                  .find("Verified OK"),
              std::string::npos);
    EXPECT_TRUE(ssl.ValidarHashTexto(dados, c.digest, assinatura, true));
    EXPECT_FALSE(ssl.ValidarHashTexto(dados + "x", c.digest, assinatura, true));
  }
}

// Three failures are checked. RMD160 is refused by the back-end with its own message, MD2 fails
// with the provider's message and its error code, and empty input fails with "Stream vazio".
TEST_F(WinCrypt, DigestsNaoOferecidos) {
  ssl.SetArquivoPFX((M() / "auto.pfx").string());
  EXPECT_EQ(Mensagem([&] {
              ssl.CalcHashTexto("x", TSSLDgst::dgstRMD160, TTipoSaidaHash::tsHex, true);
            }),
            "Digest dgstRMD160 não suportado em TDFeWinCrypt");
  EXPECT_EQ(Mensagem([&] {
              ssl.CalcHashTexto("x", TSSLDgst::dgstMD2, TTipoSaidaHash::tsHex, false);
            }),
            "O Provedor de Criptografia não suporta o algoritmo: dgstMD2 , erro: $80090008");
  EXPECT_EQ(Mensagem([&] { ssl.CalcHashTexto("", TSSLDgst::dgstSHA1, TTipoSaidaHash::tsHex, false); }),
            "Stream vazio");
}

TEST_F(WinCrypt, AssinarSemChavePrivada) {
  // A store certificate without its key loads, but cannot sign.
  auto cert = platform::Certificado::DeDer(M().Tool("openssl x509 -in alta.pem -outform DER"));
  ASSERT_TRUE(platform::StoreCertificados::AbrirSistema(platform::LocalStore::UsuarioAtual, "My", false)
                  ->Adicionar(cert, true));
  ssl.SetNumeroSerie(MaterialCertificados::kSerieAlta);
  ssl.GarantirCertificadoCarregado();
  // TipoChave is 0 here, with no key, compared with 1 for a PFX-loaded certificate and 2 for the
  // card certificate elsewhere in these tests.
  EXPECT_EQ(ssl.DadosCertificado().TipoChave, 0);
  EXPECT_EQ(Mensagem([&] { ssl.CalcHashTexto("x", TSSLDgst::dgstSHA1, TTipoSaidaHash::tsHex, true); }),
            "O recipiente da chave não pôde ser aberto , erro: $80090016");
  // LerDadosPFX must throw the NoPrivateKey subtype. Reaching FAIL means the export went through.
  try {
    Crypt().LerDadosPFX();
    FAIL() << "exportou sem chave";
  } catch (const core::EFscDFeExceptionNoPrivateKey& e) {
    EXPECT_EQ(e.Message(), "Certificado não permite Exportar Chave Privada.");
  }
}

TEST_F(WinCrypt, DadosPFXExportadosDoStoreComACadeia) {
  Instalar("emitido");
  // The CA certificate is put in the "CA" store so the exported PFX can carry the chain, and the
  // output is checked for the CA's name.
  auto ca = platform::Certificado::DeDer(M().Tool("openssl x509 -in ca.pem -outform DER"));
  ASSERT_TRUE(platform::StoreCertificados::AbrirSistema(platform::LocalStore::UsuarioAtual, "CA", false)
                  ->Adicionar(ca, true));
  ssl.SetNumeroSerie(MaterialCertificados::kSerieEmitido);
  // This password protects the exported PFX and is the one passed to openssl below.
  ssl.SetSenha("senha da exportacao");
  const std::string pfx = Crypt().LerDadosPFX();
  // A second call must return the same bytes.
  EXPECT_EQ(Crypt().LerDadosPFX(), pfx);  // cached
  test::GravarArquivo(M() / "exportado.pfx", pfx);
  const std::string texto = M().Tool(
      "openssl pkcs12 -in exportado.pfx -passin 'pass:senha da exportacao' -nodes 2>/dev/null");
  EXPECT_NE(texto.find("BEGIN PRIVATE KEY"), std::string::npos);
  EXPECT_NE(texto.find("CN = AC TESTE RFB v5"), std::string::npos);
  EXPECT_NE(texto.find("CN = EMPRESA EMITIDA LTDA:11222333000181"), std::string::npos);
  // With PFX data set, those are what it gives.
  ssl.SetDadosPFX(test::LerArquivo(M() / "emitido.pfx"));
  ssl.SetSenha(test::kSenhaTeste);
  EXPECT_EQ(Crypt().LerDadosPFX(), test::LerArquivo(M() / "emitido.pfx"));
}

TEST_F(WinCrypt, SeletorDeCertificados) {
  Instalar("auto");
  Instalar("alta");
  // No picker here: cancelled, nothing loaded.
  EXPECT_EQ(ssl.SelecionarCertificado(), "");
  EXPECT_FALSE(ssl.CertificadoCarregado());

  std::vector<std::string> vistos;
  std::string titulo;
  // The callback records the title and text of the request and the serials it is offered. It
  // returns index 1, which refers to the order of the candidates.
  platform::DefinirSeletorCertificado([&](const auto& candidatos, const auto& pedido) {
    titulo = pedido.Titulo + "|" + pedido.Texto;
    for (const auto& c : candidatos) vistos.push_back(c->NumeroSerie());
    return std::vector<std::size_t>{1};
  });
  EXPECT_EQ(ssl.SelecionarCertificado(), MaterialCertificados::kSerieAuto);
  // Resetting the callback keeps the picker from reaching later tests.
  platform::DefinirSeletorCertificado({});
  EXPECT_EQ(titulo, "Selecione um Certificado|Selecione o Certificado que deseja utilizar:");
  // The store may hold more than the two certificates installed here. Alta sorts first, so index 1
  // is auto.
  ASSERT_GE(vistos.size(), 2u);
  EXPECT_EQ(vistos[0], MaterialCertificados::kSerieAlta);  // store order: by serial number
  EXPECT_EQ(vistos[1], MaterialCertificados::kSerieAuto);
  EXPECT_TRUE(ssl.CertificadoCarregado());
  EXPECT_EQ(ssl.NumeroSerie(), MaterialCertificados::kSerieAuto);
  EXPECT_EQ(ssl.RazaoSocialCertificado(), "EMPRESA TESTE LTDA");
}

TEST_F(WinCrypt, ListaDoStoreECertificadoPublico) {
  Instalar("auto");
  Instalar("sancnpj");
  // Fills ListaCertificados from the user's store.
  Crypt().LerCertificadosStore();
  int achados = 0;
  for (int i = 0; i < Crypt().ListaCertificados.Count(); ++i) {
    const auto& d = Crypt().ListaCertificados.Items(i);
    EXPECT_EQ(d.TipoChave, 0);  // the list does not read keys
    if (d.NumeroSerie == MaterialCertificados::kSerieSanCnpj) {
      EXPECT_EQ(d.CNPJ, MaterialCertificados::kCnpj);
      ++achados;
    }
    if (d.NumeroSerie == MaterialCertificados::kSerieAuto) {
      EXPECT_EQ(d.RazaoSocial, "EMPRESA TESTE LTDA");
      ++achados;
    }
  }
  // Exactly one entry must match each installed serial.
  EXPECT_EQ(achados, 2);

  // A public certificate is enough to check a signature made with its key.
  TDFeSSL assinante;
  assinante.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  assinante.SetSenha(test::kSenhaTeste);
  assinante.SetArquivoPFX((M() / "auto.pfx").string());
  const std::string assinatura =
      assinante.CalcHashTexto("texto", TSSLDgst::dgstSHA256, TTipoSaidaHash::tsBinary, true);
  const std::string der = M().Tool("openssl x509 -in auto.pem -outform DER");
  // The public certificate is taken as Base64 DER and reported by a bool. It does not count as a
  // loaded certificate, yet ValidarHashTexto uses it to check signatures.
  ASSERT_TRUE(ssl.CarregarCertificadoPublico(core::CodificarBase64(der)));
  EXPECT_FALSE(ssl.CertificadoCarregado());
  EXPECT_TRUE(ssl.ValidarHashTexto("texto", TSSLDgst::dgstSHA256, assinatura, true));
  EXPECT_FALSE(ssl.ValidarHashTexto("texto!", TSSLDgst::dgstSHA256, assinatura, true));
  // Bad DER and empty input both return false instead of throwing.
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(core::CodificarBase64("nao e certificado")));
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
}

TEST_F(WinCrypt, CartaoComPin) {
  // Without SoftHSM the test is skipped, not failed.
  if (!M().TemToken()) GTEST_SKIP() << "SoftHSM not installed (scripts/setup installs softhsm2)";
  ssl.SetNumeroSerie(MaterialCertificados::kSerieToken);
  // A wrong PIN: its message, and the password is emptied so the next load does not retry it.
  ssl.SetSenha("0000");
  EXPECT_EQ(Mensagem([&] { ssl.GarantirCertificadoCarregado(); }),
            "O cartão não pode ser acessado porque o PIN errado foi apresentado.");
  EXPECT_EQ(ssl.Senha(), "");
  EXPECT_FALSE(ssl.CertificadoCarregado());

  ssl.SetSenha(test::kPinTeste);
  ssl.GarantirCertificadoCarregado();
  // TipoChave 2 marks a key held on the card.
  EXPECT_EQ(ssl.DadosCertificado().TipoChave, 2);
  EXPECT_EQ(ssl.RazaoSocialCertificado(), "EMPRESA DO CARTAO LTDA");
  const std::string assinatura =
      ssl.CalcHashTexto("no cartao", TSSLDgst::dgstSHA256, TTipoSaidaHash::tsBinary, true);
  // The data and signature are written to files so openssl can verify them with the card
  // certificate's public key.
  test::GravarArquivo(M() / "cartao.txt", "no cartao");
  test::GravarArquivo(M() / "cartao.sig", assinatura);
  M().Tool("openssl x509 -in token.pem -pubkey -noout > token.pub");
  EXPECT_NE(M().Tool("openssl dgst -sha256 -verify token.pub -signature cartao.sig cartao.txt")
                .find("Verified OK"),
            std::string::npos);
  // The key stays on the card.
  EXPECT_THROW(Crypt().LerDadosPFX(), core::EFscDFeExceptionNoPrivateKey);
  // Unloading logs out: signing again needs the PIN once more, which the next load presents.
  ssl.LiberarCertificado();
  ssl.GarantirCertificadoCarregado();
  // A non-empty signature shows the PIN was presented again after the unload.
  EXPECT_FALSE(ssl.CalcHashTexto("de novo", TSSLDgst::dgstSHA1, TTipoSaidaHash::tsHex, true).empty());
}

TEST_F(WinCrypt, CertificadoDoStoreApresentadoPeloTransporte) {
  FSC_REQUIRE_CERTIFICADOS();
  test::SemProxyDoAmbiente();
  test::ServidorHttps servidor("servidor", true);  // requires a client certificate of its CA
  ASSERT_TRUE(servidor.Pronto()) << "the loopback HTTPS server did not start";
  const auto& material = test::CertificadosTeste::Obter();
  // The client PFX uses its own password and is added to the user's My store, so each facade below
  // finds it by serial number.
  auto pfx = platform::ImportarPfx(material.Ler("cliente.pfx"), "1234", true);
  ASSERT_NE(pfx, nullptr);
  auto cliente = pfx->Certificados().front();
  ASSERT_TRUE(platform::StoreCertificados::AbrirSistema(platform::LocalStore::UsuarioAtual, "My", false)
                  ->Adicionar(cliente, true));

  // Both HTTP libraries must present the store certificate. The server echoes the request, so
  // "POST /eco" in the reply shows the handshake and request went through.
  for (auto lib : {core::TSSLHttpLib::httpWinHttp, core::TSSLHttpLib::httpWinINet}) {
    TDFeSSL envio;
    envio.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    envio.SetSSLHttpLib(lib);
    // ArquivoCA points each facade at the test CA's PEM file.
    envio.ArquivoCA = material.Arquivo("ca.pem").string();
    envio.SetNumeroSerie(cliente->NumeroSerie());
    const std::string resposta = envio.Enviar("<teste/>", servidor.Url("/eco"), "acao");
    EXPECT_NE(resposta.find("POST /eco"), std::string::npos) << resposta;
  }
  // Without the certificate the server refuses the handshake.
  TDFeSSL semCertificado;
  semCertificado.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  semCertificado.SetSSLHttpLib(core::TSSLHttpLib::httpWinHttp);
  semCertificado.ArquivoCA = material.Arquivo("ca.pem").string();
  // With UseCertificateHTTP false no client certificate is presented, and Enviar must raise
  // EFscDFeException.
  semCertificado.UseCertificateHTTP = false;
  EXPECT_THROW(semCertificado.Enviar("<teste/>", servidor.Url("/eco"), "acao"), EFscDFeException);
}

}  // namespace
