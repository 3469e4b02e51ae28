// The certificate store folder (entries found by serial number, keys never in clear, private
// permissions), the store names accepted, certificates on a SoftHSM token with their PIN, and
// the replaceable certificate picker.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/wincompat/certstore.h"
#include "platform/wincompat/crypt.h"
#include "tests/platform/CertstoreTeste.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace fiscorra;
using platform::LocalStore;
using platform::StoreCertificados;
using test::MaterialCertificados;
namespace erro = platform::erro_cripto;
namespace fs = std::filesystem;

// Every test reaches the store folder, the command-line tool and the material files through the
// one instance that MaterialCertificados::Instancia() returns.
MaterialCertificados& M() { return MaterialCertificados::Instancia(); }

// The fixture adds nothing to ComMaterialCertificados; it exists so these tests are grouped under
// the CertStore suite name.
class CertStore : public test::ComMaterialCertificados {};

// Masks with 0777 so only the permission bits remain, without the file-type bits, and the result
// compares directly with 0600 or 0700. The return of stat is ignored; st starts zeroed, so if a
// failing stat leaves it untouched the result is 0.
unsigned Modo(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Imports <nome>.pfx from the material folder with the test password and takes the first
// certificate, so it relies on the import succeeding with at least one certificate.
std::shared_ptr<platform::Certificado> DoPfx(const std::string& nome) {
  return platform::ImportarPfx(test::LerArquivo(M() / (nome + ".pfx")), test::kSenhaTeste, true)
      ->Certificados()
      .front();
}

// Checks the order in which the store folder is found: FSC_CERTSTORE first, then XDG_DATA_HOME,
// then HOME; each variable is removed in turn so the next one takes effect.
TEST_F(CertStore, PastaDoStorePelasVariaveisDeAmbiente) {
  // Makes the material instance exist before the path is read, because the two operands of the
  // next comparison may be evaluated in either order.
  M();
  EXPECT_EQ(platform::PastaStoreCertificados(), M().Store());
  const std::string antes = M().Store().string();
  const char* home = std::getenv("HOME");
  // The previous values are kept for restoring at the end; an unset HOME comes back set to an
  // empty string, not unset.
  const std::string homeAntes = home != nullptr ? home : "";
  ::unsetenv("FSC_CERTSTORE");
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-teste", 1);
  // With FSC_CERTSTORE gone, XDG_DATA_HOME wins even though HOME is still set.
  EXPECT_EQ(platform::PastaStoreCertificados(), fs::path("/tmp/xdg-teste/fiscorra/certstore"));
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/home/alguem", 1);
  EXPECT_EQ(platform::PastaStoreCertificados(),
            fs::path("/home/alguem/.local/share/fiscorra/certstore"));
  ::setenv("FSC_CERTSTORE", antes.c_str(), 1);
  ::setenv("HOME", homeAntes.c_str(), 1);
}

// The third argument of AbrirSistema is false for a writable store and true for a read-only one;
// the read-only opening below refuses to add.
TEST_F(CertStore, EntradaGravadaComChaveCifradaEPermissoesPrivadas) {
  auto store = StoreCertificados::AbrirSistema(LocalStore::UsuarioAtual, "Pessoal", false);
  ASSERT_NE(store, nullptr);
  // Passing true lets Adicionar replace an entry with the same serial number; false refuses when
  // one already exists.
  ASSERT_TRUE(store->Adicionar(DoPfx("auto"), true));

  // An entry is a file named by the certificate's serial number plus .pem, under the location
  // folder and the store name.
  const fs::path entrada = M().Store() / "CurrentUser" / "Pessoal" / "0A1B2C.pem";
  ASSERT_TRUE(fs::exists(entrada));
  EXPECT_EQ(Modo(entrada), 0600u);
  EXPECT_EQ(Modo(entrada.parent_path()), 0700u);
  EXPECT_EQ(Modo(M().Store()), 0700u);
  EXPECT_EQ(Modo(M().Store() / "store.secret"), 0600u);
  const std::string texto = test::LerArquivo(entrada);
  // The key must be written only in encrypted form; the two unencrypted PEM headers must be
  // absent.
  EXPECT_NE(texto.find("BEGIN ENCRYPTED PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(texto.find("BEGIN PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(texto.find("BEGIN RSA PRIVATE KEY"), std::string::npos);

  // The tool opens the entry's key with the store's secret, and it is our key.
  const std::string segredo = test::LerArquivo(M().Store() / "store.secret");
  test::GravarArquivo(M() / "entrada.pem", texto);
  // Decrypting the entry with the contents of store.secret as passphrase must give the same public
  // key as chave.pem, which shows that secret is what encrypts the key.
  EXPECT_EQ(M().Tool("openssl pkey -in entrada.pem -passin pass:" + segredo + " -pubout"),
            M().Tool("openssl pkey -in chave.pem -pubout"));

  // Opened again, the entry is found by serial number and its key signs.
  auto outra = StoreCertificados::AbrirSistema(LocalStore::UsuarioAtual, "Pessoal", true);
  auto cert = outra->ProcurarPorSerie("0A1B2C");
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(cert->Der(), DoPfx("auto")->Der());
  auto h = platform::Hash::Criar(platform::algoritmo_hash::kSHA256);
  std::string assinatura;
  ASSERT_TRUE(h->Assinar(*cert->Chave(), assinatura));
  EXPECT_TRUE(h->Verificar(*cert, assinatura));
  // A serial number that is not in the store gives null and sets kNaoEncontrado.
  EXPECT_EQ(outra->ProcurarPorSerie("0A1B2D"), nullptr);
  EXPECT_EQ(platform::ErroCripto(), erro::kNaoEncontrado);
  // A read-only store takes nothing.
  EXPECT_FALSE(outra->Adicionar(DoPfx("alta"), true));
  EXPECT_EQ(platform::ErroCripto(), erro::kAcessoNegado);
}

// The certificate is stored in clear and is still found after store.secret is overwritten; only
// its key fails to load, giving a null Evp and kChaveCorrompida.
TEST_F(CertStore, SegredoTrocadoDeixaAChaveIlegivel) {
  auto store = StoreCertificados::AbrirSistema(LocalStore::MaquinaLocal, "My", false);
  ASSERT_TRUE(store->Adicionar(DoPfx("alta"), true));
  test::GravarArquivo(M().Store() / "store.secret", std::string(64, 'f'));
  auto cert = StoreCertificados::AbrirSistema(LocalStore::MaquinaLocal, "My", true)
                  ->ProcurarPorSerie(MaterialCertificados::kSerieAlta);
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(cert->Chave()->Evp(), nullptr);
  EXPECT_EQ(platform::ErroCripto(), erro::kChaveCorrompida);
}

TEST_F(CertStore, SubstituirOuManterEntradaDeMesmaSerie) {
  auto store = StoreCertificados::AbrirSistema(LocalStore::UsuarioAtual, "CA", false);
  auto comChave = DoPfx("auto");
  // Rebuilding the certificate from its DER alone gives the same serial number without the key.
  auto semChave = platform::Certificado::DeDer(comChave->Der());
  ASSERT_TRUE(store->Adicionar(semChave, true));
  // The keyless entry already holds serial 0A1B2C, so adding without replacement fails with
  // kParametroInvalido and the entry stays keyless.
  EXPECT_FALSE(store->Adicionar(comChave, false));
  EXPECT_EQ(platform::ErroCripto(), erro::kParametroInvalido);
  EXPECT_FALSE(StoreCertificados::AbrirSistema(LocalStore::UsuarioAtual, "CA", true)
                   ->ProcurarPorSerie("0A1B2C")
                   ->TemChave());
  ASSERT_TRUE(store->Adicionar(comChave, true));
  // Replacement overwrites the entry instead of adding a second one.
  EXPECT_EQ(store->Certificados().size(), 1u);
  EXPECT_TRUE(StoreCertificados::AbrirSistema(LocalStore::UsuarioAtual, "CA", true)
                  ->ProcurarPorSerie("0A1B2C")
                  ->TemChave());
}

TEST_F(CertStore, PfxAdicionadoAoStoreComSuaChaveOuRecusadoComOMotivo) {
  // Builds a PFX with the certificate and no key, for the case refused with kChaveNaoEncontrada.
  M().Tool("openssl pkcs12 -export -nokeys -in auto.pem -passout " +
           test::Aspas(std::string("pass:") + test::kSenhaTeste) + " -out semchave.pfx");
  struct Caso {
    std::string nome, dados, senha;
    std::uint32_t erro;
  };
  const Caso casos[] = {
      {"senha errada", test::LerArquivo(M() / "emitido.pfx"), "outra", erro::kSenhaInvalida},
      {"não é PFX", "-----BEGIN CERTIFICATE-----", test::kSenhaTeste, erro::kDadosInvalidos},
      {"sem chave", test::LerArquivo(M() / "semchave.pfx"), test::kSenhaTeste, erro::kChaveNaoEncontrada},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(platform::AdicionarPfxAoStore(c.dados, c.senha, LocalStore::UsuarioAtual, "Importados"), nullptr);
    EXPECT_EQ(platform::ErroCripto(), c.erro);
  }
  // None of the refused imports may leave an entry behind.
  EXPECT_FALSE(fs::exists(M().Store() / "CurrentUser" / "Importados" / "0C01.pem"));

  auto cert = platform::AdicionarPfxAoStore(test::LerArquivo(M() / "emitido.pfx"), test::kSenhaTeste,
                                            LocalStore::UsuarioAtual, "Importados");
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(cert->NumeroSerie(), MaterialCertificados::kSerieEmitido);
  // Found again by serial number, with a key that signs, in an entry like any other.
  auto achado = StoreCertificados::AbrirSistema(LocalStore::UsuarioAtual, "Importados", true)
                    ->ProcurarPorSerie(MaterialCertificados::kSerieEmitido);
  ASSERT_NE(achado, nullptr);
  ASSERT_TRUE(achado->TemChave());
  auto h = platform::Hash::Criar(platform::algoritmo_hash::kSHA256);
  std::string assinatura;
  ASSERT_TRUE(h->Assinar(*achado->Chave(), assinatura));
  EXPECT_TRUE(h->Verificar(*achado, assinatura));
  EXPECT_EQ(Modo(M().Store() / "CurrentUser" / "Importados" / "0C01.pem"), 0600u);
}

TEST_F(CertStore, NomesDeStoreQueNaoSaoPastaSimplesSaoRecusados) {
  // Each name is refused if it is empty, is a dot entry, or has a forward or back slash, so no
  // name can reach outside its location folder.
  for (const char* nome : {"", ".", "..", "../fora", "a/b", "a\\b"}) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(StoreCertificados::AbrirSistema(LocalStore::UsuarioAtual, nome, false), nullptr);
    EXPECT_EQ(platform::ErroCripto(), erro::kParametroInvalido);
  }
  // The refused "../fora" must not have created a folder beside the locations.
  EXPECT_FALSE(fs::exists(M().Store() / "fora"));
  // The ActiveDirectory location cannot be opened, even read-only.
  EXPECT_EQ(StoreCertificados::AbrirSistema(LocalStore::ActiveDirectory, "My", true), nullptr);
  // A store never written is empty, and reading it creates nothing.
  auto vazio = StoreCertificados::AbrirSistema(LocalStore::UsuarioAtual, "Nenhum", true);
  ASSERT_NE(vazio, nullptr);
  EXPECT_TRUE(vazio->Certificados().empty());
  EXPECT_FALSE(fs::exists(M().Store() / "CurrentUser" / "Nenhum"));
}

TEST_F(CertStore, CertificadoDoTokenComPin) {
  if (!M().TemToken()) GTEST_SKIP() << "SoftHSM not installed (scripts/setup installs softhsm2)";
  // The token certificate is listed in the current user's My store as well as in the SmartCard
  // location.
  auto pessoal = StoreCertificados::AbrirSistema(LocalStore::UsuarioAtual, "My", true);
  auto cert = pessoal->ProcurarPorSerie(MaterialCertificados::kSerieToken);
  ASSERT_NE(cert, nullptr);
  EXPECT_NE(StoreCertificados::AbrirSistema(LocalStore::SmartCard, "My", true)
                ->ProcurarPorSerie(MaterialCertificados::kSerieToken),
            nullptr);
  auto chave = cert->Chave();
  ASSERT_NE(chave, nullptr);
  EXPECT_TRUE(chave->EmHardware());
  EXPECT_FALSE(chave->Exportavel());
  // Before the PIN the key cannot sign.
  EXPECT_EQ(chave->Evp(), nullptr);
  EXPECT_EQ(chave->DefinirPin("0000"), erro::kPinErrado);
  EXPECT_EQ(chave->DefinirPin(test::kPinTeste), 0u);

  auto h = platform::Hash::Criar(platform::algoritmo_hash::kSHA256);
  h->Acrescentar("assinado no token");
  std::string assinatura;
  ASSERT_TRUE(h->Assinar(*chave, assinatura));
  test::GravarArquivo(M() / "token.sig", assinatura);
  test::GravarArquivo(M() / "token.txt", "assinado no token");
  M().Tool("openssl x509 -in token.pem -pubkey -noout > token.pub");
  // The signature is checked outside the program, with openssl and the public key from the token
  // certificate.
  EXPECT_NE(M().Tool("openssl dgst -sha256 -verify token.pub -signature token.sig token.txt")
                .find("Verified OK"),
            std::string::npos);

  // A token key never leaves the token: a store entry of it keeps only the certificate.
  auto store = StoreCertificados::AbrirSistema(LocalStore::UsuarioAtual, "Copia", false);
  ASSERT_TRUE(store->Adicionar(cert, true));
  // The entry file must contain no PRIVATE block at all, encrypted or not.
  EXPECT_EQ(test::LerArquivo(M().Store() / "CurrentUser" / "Copia" / "0D01.pem").find("PRIVATE"),
            std::string::npos);
  // An empty PIN logs the token out, so later tests start logged out.
  EXPECT_EQ(chave->DefinirPin(""), 0u);
}

// Counts as a success only if signing works and gives a 256-byte signature, so an empty or short
// result fails.
bool AssinaNoToken(platform::ChavePrivada& chave) {
  auto h = platform::Hash::Criar(platform::algoritmo_hash::kSHA256);
  h->Acrescentar("x");
  std::string assinatura;
  return h->Assinar(chave, assinatura) && assinatura.size() == 256;
}

// The token library drops its cached objects at every login and logout; keys handed out before
// (by this or another opening of the store) must keep working across them.
TEST_F(CertStore, ChaveDoTokenSobreviveALoginLogoutENovaAbertura) {
  if (!M().TemToken()) GTEST_SKIP() << "SoftHSM not installed (scripts/setup installs softhsm2)";
  auto abrir = [] {
    return StoreCertificados::AbrirSistema(LocalStore::UsuarioAtual, "My", true)
        ->ProcurarPorSerie(MaterialCertificados::kSerieToken)
        ->Chave();
  };
  auto primeira = abrir();
  ASSERT_EQ(primeira->DefinirPin(test::kPinTeste), 0u);
  // A second opening of the store hands out a separate key object for the same token key.
  auto segunda = abrir();
  EXPECT_TRUE(AssinaNoToken(*primeira));
  EXPECT_TRUE(AssinaNoToken(*segunda));
  EXPECT_EQ(segunda->DefinirPin(""), 0u);  // logs the token out
  // Logging out through one key also affects a key from a fresh opening, so the login state
  // belongs to the token, not to each key object.
  EXPECT_EQ(abrir()->Evp(), nullptr);
  EXPECT_EQ(segunda->DefinirPin(test::kPinTeste), 0u);
  EXPECT_TRUE(AssinaNoToken(*segunda));
  EXPECT_EQ(segunda->DefinirPin(""), 0u);

  // Without the PIN, a prompt installed is asked once per need; a refusal leaves no key.
  int pedidos = 0;
  // The prompt receives the key and the token label; the first call refuses, and the second sets
  // the PIN.
  platform::DefinirPedidoPinToken([&](platform::ChavePrivada& chave, const std::string& token) {
    ++pedidos;
    EXPECT_EQ(token, "fiscorra");
    return pedidos == 1 ? false : chave.DefinirPin(test::kPinTeste) == 0;
  });
  // The first need asks once and is refused, which leaves no key and sets kChaveNaoEncontrada.
  EXPECT_EQ(primeira->Evp(), nullptr);
  EXPECT_EQ(platform::ErroCripto(), erro::kChaveNaoEncontrada);
  // Signing asks again; this time the prompt sets the PIN and signing works, so two requests have
  // been made in all.
  EXPECT_TRUE(AssinaNoToken(*primeira));
  EXPECT_EQ(pedidos, 2);
  // Removing the prompt keeps it from answering for later tests.
  platform::DefinirPedidoPinToken({});
  EXPECT_EQ(primeira->DefinirPin(""), 0u);
}

TEST_F(CertStore, SeletorPadraoCancelaEOInstaladoEscolhe) {
  std::vector<std::shared_ptr<platform::Certificado>> candidatos{DoPfx("auto"), DoPfx("alta")};
  const platform::PedidoSelecaoCertificado pedido{"Titulo", "Texto", false};
  // With no picker installed, the default one returns nothing and sets kCancelado.
  EXPECT_TRUE(platform::SelecionarCertificados(candidatos, pedido).empty());
  EXPECT_EQ(platform::ErroCripto(), erro::kCancelado);

  std::string tituloVisto;
  platform::DefinirSeletorCertificado([&](const auto& c, const auto& p) {
    tituloVisto = p.Titulo;
    return std::vector<std::size_t>{7, c.size() - 1, 0};  // 7 is out of range
  });
  // The picker returns {7, 1, 0} for two candidates; 7 is dropped as out of range, and only index
  // 1, the first valid one, comes back, not 0.
  EXPECT_EQ(platform::SelecionarCertificados(candidatos, pedido), std::vector<std::size_t>{1});
  EXPECT_EQ(tituloVisto, "Titulo");
  // Clearing the picker brings back the default, which cancels again.
  platform::DefinirSeletorCertificado({});
  EXPECT_TRUE(platform::SelecionarCertificados(candidatos, pedido).empty());
}

}  // namespace
