// Certificate contexts, digests, signatures and PFX import/export, checked against the openssl
// tool: serial numbers and fingerprints as it prints them, digests equal to `openssl dgst`,
// signatures accepted by `openssl dgst -verify`, exported PFX files readable by
// `openssl pkcs12`.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wincompat/certstore.h"
#include "platform/wincompat/crypt.h"
#include "tests/platform/CertstoreTeste.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace fiscorra;
using platform::Certificado;
using platform::Hash;
using test::MaterialCertificados;
namespace erro = platform::erro_cripto;
namespace alg = platform::algoritmo_hash;

// Shared certificate material for every test here. Files written through M() / name are later
// named bare in M().Tool commands, so both must resolve to the same directory.
MaterialCertificados& M() { return MaterialCertificados::Instancia(); }

class Crypt : public test::ComMaterialCertificados {};

// Writes two lower-case hex digits per byte, high nibble first, so 0xA5 becomes "a5" and an empty
// input gives an empty string. Lower case matches what `openssl dgst -r` prints.
std::string Hex(const std::string& bytes) {
  static constexpr char d[] = "0123456789abcdef";
  std::string r;
  // Iterating as unsigned char keeps bytes 0x80 and above from turning negative before the shift
  // and mask index the table.
  for (unsigned char c : bytes) {
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r;
}

// Imports <nome>.pfx from the material with the test password and returns the first certificate of
// the resulting store. It returns nullptr when the import fails or the store holds no certificate.
std::shared_ptr<Certificado> DoPfx(const std::string& nome) {
  // The last argument is true here; ImportacaoDePfx shows that false leaves the key marked not
  // exportable.
  auto store = platform::ImportarPfx(test::LerArquivo(M() / (nome + ".pfx")), test::kSenhaTeste, true);
  if (store == nullptr || store->Certificados().empty()) return nullptr;
  return store->Certificados().front();
}

TEST_F(Crypt, SerieImpressaoDigitalENomesComoAFerramentaMostra) {
  struct Caso {
    const char* nome;
    const char* serie;
  };
  for (const Caso& c : {Caso{"auto", MaterialCertificados::kSerieAuto},
                        Caso{"alta", MaterialCertificados::kSerieAlta}}) {
    SCOPED_TRACE(c.nome);
    auto cert = DoPfx(c.nome);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(cert->NumeroSerie(), c.serie);
    // The tool prints the fingerprint as colon-separated upper-case pairs.
    std::string fp = M().Tool("openssl x509 -in " + std::string(c.nome) +
                              ".pem -noout -fingerprint -sha1");
    // The tool prints a label, '=', then the pairs. Keeping what follows '=' and dropping the
    // colons and the trailing newline leaves bare upper-case hex.
    fp = fp.substr(fp.find('=') + 1);
    std::erase(fp, ':');
    std::erase(fp, '\n');
    std::string nosso;
    // Upper-case table here, unlike Hex, because the tool's fingerprint uses upper case.
    for (unsigned char b : cert->ImpressaoDigitalSha1()) {
      static constexpr char d[] = "0123456789ABCDEF";
      nosso += d[b >> 4];
      nosso += d[b & 15];
    }
    EXPECT_EQ(nosso, fp);
  }
  auto cert = DoPfx("auto");
  // Assunto() lists the RDNs from C to CN; Assunto(true) gives the same RDNs reversed, CN first.
  EXPECT_EQ(cert->Assunto(),
            "C=BR, O=ICP-Brasil, OU=Teste, CN=EMPRESA TESTE LTDA:11222333000181");
  EXPECT_EQ(cert->Assunto(true),
            "CN=EMPRESA TESTE LTDA:11222333000181, OU=Teste, O=ICP-Brasil, C=BR");
  EXPECT_EQ(DoPfx("emitido")->Emissor(), "C=BR, O=ICP-Brasil, CN=AC TESTE RFB v5");
  // NotAfter as the tool prints it, in seconds since 1970 (UTC).
  std::string fim = M().Tool("date -u -d \"$(openssl x509 -in auto.pem -noout -enddate | cut -d= -f2)\" +%s");
  // date turns the tool's notAfter text into seconds since the epoch. Its output ends in a
  // newline, which is why "\n" is appended to the expected value.
  EXPECT_EQ(std::to_string(cert->ValidoAte()) + "\n", fim);
}

TEST_F(Crypt, NomesAlternativosComOtherNameIcpBrasil) {
  auto cert = DoPfx("sancnpj");
  std::vector<platform::NomeAlternativo> nomes;
  ASSERT_TRUE(cert->NomesAlternativos(nomes));
  ASSERT_EQ(nomes.size(), 2u);
  EXPECT_EQ(nomes[1].Oid, "2.16.76.1.3.3");
  // Valor keeps the value's two leading bytes ahead of the CNPJ characters, not only the
  // characters themselves.
  EXPECT_EQ(nomes[1].Valor, std::string("\x04\x0e") + MaterialCertificados::kCnpj);
  // The display text carries the value bytes in hexadecimal after the OID.
  std::string texto;
  // Looks up the subjectAltName extension by its OID among all extensions; if it were absent,
  // texto stays empty and the search below fails.
  for (int i = 0; i < cert->QuantidadeExtensoes(); ++i)
    if (cert->OidExtensao(i) == "2.5.29.17") texto = cert->ExtensaoFormatada(i);
  EXPECT_NE(texto.find("     2.16.76.1.3.3=04 0E 31 31 32 32 32 33 33 33 30 30 30 31 38 31\r\n"),
            std::string::npos)
      << texto;

  // A certificate without alternative names makes the call return false, and ErroCripto, read
  // right after that call, reports kNaoEncontrado.
  EXPECT_FALSE(DoPfx("auto")->NomesAlternativos(nomes));
  EXPECT_EQ(platform::ErroCripto(), erro::kNaoEncontrado);
}

TEST_F(Crypt, DigestsIguaisAosDaFerramenta) {
  // Splitting 70000 bytes at 12345 gives pieces of 12345 and 57655, so the digest must come out
  // right across more than one Acrescentar call.
  const std::string dados(70000, 'x');
  test::GravarArquivo(M() / "dados.bin", dados);
  struct Caso {
    std::uint32_t algoritmo;
    const char* nome;
  };
  for (const Caso& c : {Caso{alg::kMD5, "md5"}, Caso{alg::kSHA1, "sha1"},
                        Caso{alg::kSHA256, "sha256"}, Caso{alg::kSHA512, "sha512"}}) {
    SCOPED_TRACE(c.nome);
    auto h = Hash::Criar(c.algoritmo);
    ASSERT_NE(h, nullptr);
    // Fed in pieces of uneven size.
    ASSERT_TRUE(h->Acrescentar(std::string_view(dados).substr(0, 12345)));
    ASSERT_TRUE(h->Acrescentar(std::string_view(dados).substr(12345)));
    // With -r the tool prints the hex digest, a space, then the file name; only the part before
    // the first space is compared.
    std::string ferramenta = M().Tool("openssl dgst -" + std::string(c.nome) + " -r dados.bin");
    EXPECT_EQ(Hex(h->Valor()), ferramenta.substr(0, ferramenta.find(' ')));
  }
  // MD2 is not offered by the crypto library here; an unknown id neither.
  for (std::uint32_t id : {alg::kMD2, 0x1234u}) {
    EXPECT_EQ(Hash::Criar(id), nullptr);
    EXPECT_EQ(platform::ErroCripto(), erro::kAlgoritmoInvalido);
  }
}

TEST_F(Crypt, AssinaturaAceitaPelaFerramentaEVerificada) {
  auto cert = DoPfx("auto");
  ASSERT_TRUE(cert->TemChave());
  const std::string dados = "conteudo assinado";
  test::GravarArquivo(M() / "assinar.txt", dados);
  // The public key is pulled out of the certificate so `openssl dgst -verify` can check each
  // signature written below.
  M().Tool("openssl x509 -in auto.pem -pubkey -noout > auto.pub");
  for (auto [id, nome] : {std::pair{alg::kSHA1, "sha1"}, std::pair{alg::kSHA256, "sha256"},
                          std::pair{alg::kSHA512, "sha512"}}) {
    SCOPED_TRACE(nome);
    auto h = Hash::Criar(id);
    // The same hash object signs and then verifies, so its digest must stay usable after Assinar.
    h->Acrescentar(dados);
    std::string assinatura;
    ASSERT_TRUE(h->Assinar(*cert->Chave(), assinatura));
    test::GravarArquivo(M() / "assinatura.bin", assinatura);
    EXPECT_NE(M().Tool("openssl dgst -" + std::string(nome) +
                       " -verify auto.pub -signature assinatura.bin assinar.txt")
                  .find("Verified OK"),
              std::string::npos);
    EXPECT_TRUE(h->Verificar(*cert, assinatura));
    // Flipping the low bit of one byte of the signature must make Verificar reject it.
    assinatura[10] ^= 1;
    EXPECT_FALSE(h->Verificar(*cert, assinatura));
  }
}

TEST_F(Crypt, ImportacaoDePfx) {
  const std::string pfx = test::LerArquivo(M() / "emitido.pfx");
  EXPECT_TRUE(platform::EhPfx(pfx));
  EXPECT_FALSE(platform::EhPfx("isto nao e um pfx"));
  EXPECT_TRUE(platform::VerificarSenhaPfx(pfx, test::kSenhaTeste));
  EXPECT_FALSE(platform::VerificarSenhaPfx(pfx, "errada"));

  // The two import failures report different codes: a wrong password gives kSenhaInvalida, and
  // bytes that are not a PFX give kDadosInvalidos.
  EXPECT_EQ(platform::ImportarPfx(pfx, "errada", true), nullptr);
  EXPECT_EQ(platform::ErroCripto(), erro::kSenhaInvalida);
  EXPECT_EQ(platform::ImportarPfx("lixo", test::kSenhaTeste, true), nullptr);
  EXPECT_EQ(platform::ErroCripto(), erro::kDadosInvalidos);

  // Imported with false, the single certificate keeps its key, held in software and marked not
  // exportable.
  auto store = platform::ImportarPfx(pfx, test::kSenhaTeste, false);
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->Certificados().size(), 1u);
  auto cert = store->Certificados().front();
  ASSERT_TRUE(cert->TemChave());
  EXPECT_FALSE(cert->Chave()->EmHardware());
  EXPECT_FALSE(cert->Chave()->Exportavel());

  // A PFX without password protection opens with an empty password.
  M().Tool("openssl pkcs12 -export -in auto.pem -inkey chave.pem -passout pass: -out semsenha.pfx");
  // The file was written with pass: and nothing after it, an empty password, so importing with ""
  // must succeed.
  EXPECT_NE(platform::ImportarPfx(test::LerArquivo(M() / "semsenha.pfx"), "", true), nullptr);
}

TEST_F(Crypt, ExportacaoDePfxComCadeiaLidaPelaFerramenta) {
  auto cert = DoPfx("emitido");
  // The CA goes into a separate memory store so CadeiaDoCertificado can find the issuer there. The
  // chain comes back leaf first, so index 1 is the CA with serial "01".
  auto extra = platform::StoreCertificados::AbrirMemoria();
  auto ca = Certificado::DeDer(M().Tool("openssl x509 -in ca.pem -outform DER"));
  ASSERT_NE(ca, nullptr);
  extra->Adicionar(ca, true);
  const auto cadeia = platform::CadeiaDoCertificado(cert, extra.get());
  ASSERT_EQ(cadeia.size(), 2u);
  EXPECT_EQ(cadeia[1]->NumeroSerie(), "01");

  auto store = platform::StoreCertificados::AbrirMemoria();
  for (const auto& c : cadeia) store->Adicionar(c, true);
  std::string pfx;
  ASSERT_TRUE(platform::ExportarPfx(*store, "outra senha", true, false, pfx));
  test::GravarArquivo(M() / "exportado.pfx", pfx);
  // -nodes makes the tool print the private key unencrypted, which the BEGIN PRIVATE KEY search
  // relies on; the tool's stderr is discarded.
  const std::string texto = M().Tool(
      "openssl pkcs12 -in exportado.pfx -passin 'pass:outra senha' -nodes 2>/dev/null");
  EXPECT_NE(texto.find("BEGIN PRIVATE KEY"), std::string::npos);
  EXPECT_NE(texto.find("subject=C = BR, O = ICP-Brasil, CN = AC TESTE RFB v5"), std::string::npos);
  EXPECT_NE(texto.find("EMPRESA EMITIDA LTDA"), std::string::npos);

  // A key that may not leave its store fails the export with keys, not the one without.
  auto presa = platform::ImportarPfx(test::LerArquivo(M() / "auto.pfx"), test::kSenhaTeste, false);
  // presa was imported with false, so its key is not exportable. The export with the third
  // argument true fails with kChaveNaoExportavel, while one with it false succeeds.
  EXPECT_FALSE(platform::ExportarPfx(*presa, "x", true, true, pfx));
  EXPECT_EQ(platform::ErroCripto(), erro::kChaveNaoExportavel);
  EXPECT_TRUE(platform::ExportarPfx(*presa, "x", false, false, pfx));
}

}  // namespace
