// The OpenSSL crypto back-end, checked against the openssl command-line tool: certificates,
// keys and PFX files are made by the tool for the run, our digests must equal `openssl dgst`
// and our signatures must pass `openssl dgst -verify`.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/fcConversao.h"
#include "platform/wincompat/crypt.h"
#include "security/FscDFeOpenSSL.h"
#include "security/FscDFeSSL.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace fiscorra;
using core::CodificarDataHora;
using core::EFscDFeException;
using core::TSSLCryptLib;
using core::TSSLDgst;
using security::TDFeOpenSSL;
using security::TDFeSSL;
using security::TTipoSaidaHash;
namespace fs = std::filesystem;

// Password of every PFX file made here and the default of CarregarArquivo; the wrong-password
// tests rely on their other strings differing from it.
constexpr const char* kSenha = "Senha de Teste 123";

// Runs a command in `pasta`; a failure stops the test with the tool's output.
std::string Executar(const fs::path& pasta, const std::string& comando) {
  std::string saida;
  // The cd to the quoted folder makes every relative name in a command, such as titular.key or
  // dados.bin, resolve inside the test's temporary directory.
  const int rc = test::RunCommand("cd " + test::Aspas(pasta.string()) + " && " + comando, &saida);
  // A non-zero exit code becomes a runtime_error with the command and its output; outside
  // SetUpTestSuite nothing catches it, so gtest reports it as a failure of the running test.
  if (rc != 0) throw std::runtime_error(comando + "\n" + saida);
  return saida;
}

// Test material made with the openssl tool, each piece only when a test asks for it (every
// test runs in its own process): one RSA key, a test CA with the ICP-Brasil-like issuer
// "AC TESTE RFB v5" on that key, and certificates issued by it to the same key, each also as
// a PFX file protected by kSenha.
class Certificados {
public:
  // Only dados.bin is written here; keys, the CA and certificates wait until Pfx asks for them.
  Certificados() {
    Dados.resize(100000);  // spans several hashing blocks, not a whole number of them
    // The pattern is fixed, so the tool and the backend hash the same bytes on every run; for
    // example i = 7 gives (917 + 1) & 0xFF = 150.
    for (std::size_t i = 0; i < Dados.size(); ++i)
      Dados[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    // Written to disk so that openssl dgst reads exactly the bytes the backend gets from Dados.
    test::GravarArquivo(dir / "dados.bin", Dados);
  }

  // Gives a path inside the temporary directory, as in C() / "assinatura.bin".
  fs::path operator/(const std::string& nome) const { return dir / nome; }
  // Returns the content of a file in the temporary directory, such as empresa.pem for the
  // not-a-PFX case.
  std::string Ler(const std::string& nome) const { return test::LerArquivo(dir / nome); }
  // Runs an openssl command with the temporary directory as working directory.
  std::string Tool(const std::string& comando) const { return Executar(dir.path(), comando); }

  // Makes the PFX first if needed, for tests that hand PFX content rather than a path.
  std::string DadosPfx(const std::string& nome) { return test::LerArquivo(Pfx(nome)); }
  // Makes <nome>.pem and <nome>.pfx once; returns the PFX path.
  std::string Pfx(const std::string& nome) {
    // The .pfx file is the marker. A failure before it is written leaves no marker, so the next
    // call runs Emitir again.
    if (!fs::exists(dir / (nome + ".pfx"))) Emitir(nome);
    return (dir / (nome + ".pfx")).string();
  }

  // Holds all generated files; as a member of the suite-wide object it lives until
  // TearDownTestSuite resets certs_.
  test::TempDir dir;
  // In-memory copy of dados.bin, the input of the digest and signature tests.
  std::string Dados;

private:
  // Runs once: ca.pem's presence shows the key, public key and CA were made. The CA is self-signed
  // with titular.key, so titular.pub verifies signatures made with any certificate issued here.
  void GarantirAC() {
    if (fs::exists(dir / "ca.pem")) return;
    // rand_serial gives each certificate a random serial, and unique_subject = no lets a subject
    // be issued again. copy_extensions = copy carries the request's subjectAltName into the
    // certificate, and the livre policy requires only commonName.
    test::GravarArquivo(dir / "ca.cnf",
                        "[ca]\ndefault_ca = ac\n[ac]\ndatabase = index.txt\n"
                        "new_certs_dir = .\nrand_serial = yes\ndefault_md = sha256\n"
                        "policy = livre\nunique_subject = no\ncopy_extensions = copy\n"
                        "[livre]\ncountryName = optional\norganizationName = optional\n"
                        "organizationalUnitName = optional\ncommonName = supplied\n");
    // openssl ca needs its database file to exist; it starts empty.
    test::GravarArquivo(dir / "index.txt", "");
    // A 2048-bit key, so every signature is 256 bytes, as checked in
    // SigningLoadsTheCertificateWhenNeeded.
    Tool("openssl genrsa -out titular.key 2048");
    Tool("openssl pkey -in titular.key -pubout -out titular.pub");
    Tool("openssl req -x509 -key titular.key -out ca.pem -days 3650 -subj "
         "'/C=BR/O=ICP-Brasil/OU=Secretaria da Receita Federal do Brasil - RFB/"
         "CN=AC TESTE RFB v5'");
  }

  // Two names are PFX variants of the empresa certificate. Any other name is looked up in
  // kModelos, and a name found in neither throws.
  void Emitir(const std::string& nome) {
    // subject goes to -subj and san to -addext, with empty meaning no extension. inicio and fim
    // are ASN.1 times given to openssl ca as -startdate and -enddate.
    struct Modelo {
      const char* nome;
      const char* subject;
      const char* san;
      const char* inicio;
      const char* fim;
    };
    static constexpr Modelo kModelos[] = {
        // Company: CNPJ in the subject; validity end in UTCTime.
        {"empresa", "/C=BR/O=ICP-Brasil/OU=AC TESTE/CN=EMPRESA TESTE LTDA:11222333000181", "",
         "250101000000Z", "301231235959Z"},
        // Accented name (UTF-8); validity end after 2049, so in GeneralizedTime.
        {"acentos", "/C=BR/O=ICP-Brasil/CN=AÇÚCAR & CAFÉ LTDA:11222333000181", "",
         "250101000000Z", "20601231235959Z"},
        // CNPJ only in the subject alternative name, after an e-mail entry.
        {"san_cnpj", "/C=BR/CN=EMPRESA SEM NUMERO NO NOME",
         "email:fiscal@empresa.com.br,otherName:2.16.76.1.3.3;OCTETSTRING:11222333000181",
         "250101000000Z", "301231235959Z"},
        // A company whose CNPJ has letters (the Federal Revenue's example), in the name or
        // only in the alternative name; and one whose CNPJ shares its digits.
        {"alfa", "/C=BR/O=ICP-Brasil/CN=EMPRESA ALFA LTDA:12ABC34501DE35", "", "250101000000Z",
         "301231235959Z"},
        {"alfa_san", "/C=BR/CN=EMPRESA ALFA LTDA",
         "otherName:2.16.76.1.3.3;OCTETSTRING:12ABC34501DE35", "250101000000Z", "301231235959Z"},
        {"irma_san", "/C=BR/CN=OUTRA ALFA LTDA",
         "otherName:2.16.76.1.3.3;OCTETSTRING:1X2M3V450LY135", "250101000000Z", "301231235959Z"},
        // A person: birth date, CPF and more in 2.16.76.1.3.1; an old certificate whose
        // UTCTime year 99 is 1999.
        {"san_cpf", "/C=BR/CN=FULANO DE TAL",
         "otherName:2.16.76.1.3.1;OCTETSTRING:01011980123456789090000000000000000000000000",
         "990101000000Z", "991231235959Z"},
    };
    // The password is passed as pass:<password>, quoted because it contains spaces.
    const std::string senha = test::Aspas(std::string("pass:") + kSenha);
    // Pfx("empresa") makes empresa.pem first; the legacy export then packs the same certificate
    // and key.
    if (nome == "empresa_legado") {
      // The company certificate in a PFX with the RC2/3DES encryption of older tools.
      Pfx("empresa");
      Tool("openssl pkcs12 -export -legacy -inkey titular.key -in empresa.pem -passout " +
           senha + " -out empresa_legado.pfx");
      return;
    }
    // -nokeys exports only the certificate, so loading this file must fail like a wrong password.
    if (nome == "empresa_sem_chave") {
      Pfx("empresa");
      Tool("openssl pkcs12 -export -nokeys -in empresa.pem -passout " + senha +
           " -out empresa_sem_chave.pfx");
      return;
    }
    // Linear search by name; the first match issues the certificate and returns.
    for (const Modelo& m : kModelos) {
      if (nome != m.nome) continue;
      // The CA is made only when a model certificate is actually needed.
      GarantirAC();
      const std::string san = m.san;
      // -utf8 makes the accented subject be read as UTF-8; the -addext part is added only when the
      // model has a san.
      Tool("openssl req -new -utf8 -key titular.key -out " + nome + ".csr -subj " +
           test::Aspas(m.subject) +
           (san.empty() ? "" : " -addext " + test::Aspas("subjectAltName=" + san)));
      // -preserveDN keeps the request's field order, so SubjectName in the tests follows the -subj
      // order. The explicit dates fix the validity that the Validade checks expect.
      Tool("openssl ca -batch -utf8 -preserveDN -notext -config ca.cnf -cert ca.pem "
           "-keyfile titular.key -in " + nome + ".csr -startdate " + m.inicio +
           " -enddate " + m.fim + " -out " + nome + ".pem");
      // Bundles the key with the certificate under the tool's default encryption; empresa_legado
      // is the same pair under the legacy one.
      Tool("openssl pkcs12 -export -inkey titular.key -in " + nome + ".pem -passout " + senha +
           " -out " + nome + ".pfx");
      return;
    }
    // Reached only when no model matched the name.
    throw std::runtime_error("no test certificate named " + nome);
  }
};

class OpenSSLTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Without the tool certs_ stays null; SetUp checks for the tool before it asserts on certs_.
    if (!test::TemPrograma("openssl")) return;
    // A failure to make the material is kept rather than thrown, so each test reports the tool's
    // output through the assertion in SetUp.
    try {
      certs_ = std::make_unique<Certificados>();
    } catch (const std::exception& e) {
      erroCerts_ = e.what();
    }
  }
  // Frees the shared material after the suite's last test.
  static void TearDownTestSuite() { certs_.reset(); }

  void SetUp() override {
    FSC_REQUIRE_TOOL("openssl");
    ASSERT_TRUE(certs_) << "test certificates not made:\n" << erroCerts_;
    // Selects the OpenSSL back-end; the next check confirms the facade built a TDFeOpenSSL, which
    // Backend's dynamic_cast also needs.
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ASSERT_EQ(ssl.SSLCryptClass().NomeDaClasse(), "TDFeOpenSSL");
  }

  // Valid only after SetUp's assertion on certs_ has passed.
  Certificados& C() const { return *certs_; }
  // A reference dynamic_cast throws std::bad_cast if the facade's back-end is of another class.
  TDFeOpenSSL& Backend() { return dynamic_cast<TDFeOpenSSL&>(ssl.SSLCryptClass()); }

  // Sets path and password, then forces the load; any load error escapes as EFscDFeException.
  void CarregarArquivo(const std::string& nome, const std::string& senha = kSenha) {
    ssl.SetArquivoPFX(C().Pfx(nome));
    ssl.SetSenha(senha);
    ssl.GarantirCertificadoCarregado();
  }

  // The tool's digest of dados.bin as upper-case hexadecimal.
  std::string DigestDaFerramenta(const std::string& opcao) const {
    // openssl dgst prints a label ending in "= " followed by the hex digest; rfind takes the last
    // marker. Without one, the whole output is used.
    const std::string saida = C().Tool("openssl dgst " + opcao + " -hex dados.bin");
    const auto p = saida.rfind("= ");
    std::string hex = core::Trim(saida.substr(p == std::string::npos ? 0 : p + 2));
    // Upper-cased so it can be compared with the tsHex output of CalcHashTexto.
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
  }

  // Returns the message of an EFscDFeException. Other exception types propagate and fail the test,
  // and a normal return gives the sentinel "(no exception)".
  std::string MensagemDe(const std::function<void()>& acao) {
    try {
      acao();
    } catch (const EFscDFeException& e) {
      return e.Message();
    }
    return "(no exception)";
  }

  // gtest builds a new fixture per test, so each test starts with a facade holding no certificate.
  TDFeSSL ssl;
  // Shared by every test of a suite; make_unique in SetUpTestSuite replaces any earlier set.
  static inline std::unique_ptr<Certificados> certs_;
  static inline std::string erroCerts_;
};

// --- Digests -------------------------------------------------------------------------------------

struct CasoDigest {
  // The back-end's digest.
  TSSLDgst digest;
  // The openssl dgst flags naming the same algorithm.
  const char* opcaoFerramenta;
};

// Lets gtest print a case by its enum name instead of raw bytes.
void PrintTo(const CasoDigest& caso, std::ostream* saida) {
  *saida << core::NomeDoValor(caso.digest);
}

// Names each instantiated test after its digest enum value.
std::string NomeDoCaso(const ::testing::TestParamInfo<CasoDigest>& info) {
  return std::string(core::NomeDoValor(info.param.digest));
}

class OpenSSLDigestTest : public OpenSSLTest, public ::testing::WithParamInterface<CasoDigest> {};

TEST_P(OpenSSLDigestTest, EqualsTheToolAndIsFoundInAHashText) {
  const CasoDigest caso = GetParam();
  // false asks for a plain digest and tsHex for its hexadecimal form.
  const std::string hex =
      ssl.CalcHashTexto(C().Dados, caso.digest, TTipoSaidaHash::tsHex, false);
  EXPECT_EQ(hex, DigestDaFerramenta(caso.opcaoFerramenta));

  // ValidarHash without signature: the raw digest anywhere within the given bytes.
  const std::string bruto =
      ssl.CalcHashTexto(C().Dados, caso.digest, TTipoSaidaHash::tsBinary, false);
  // With signing off, ValidarHashTexto searches the given text for the raw digest rather than
  // comparing the whole text with it.
  EXPECT_TRUE(ssl.ValidarHashTexto(C().Dados, caso.digest, "prefixo" + bruto + "sufixo", false));
  std::string outros = C().Dados;
  // One flipped bit in the middle of the data must change the digest enough that it is no longer
  // found.
  outros[50000] ^= 1;
  EXPECT_FALSE(ssl.ValidarHashTexto(outros, caso.digest, bruto, false));
  EXPECT_FALSE(ssl.CertificadoCarregado()) << "a plain digest needs no certificate";
}

// In OpenSSL 3 the tool finds MD4 only in the legacy provider; naming the default provider too
// keeps the rest of dgst available.
INSTANTIATE_TEST_SUITE_P(
    Digests, OpenSSLDigestTest,
    ::testing::Values(CasoDigest{TSSLDgst::dgstMD4, "-md4 -provider legacy -provider default"},
                      CasoDigest{TSSLDgst::dgstMD5, "-md5"},
                      CasoDigest{TSSLDgst::dgstRMD160, "-rmd160"},
                      CasoDigest{TSSLDgst::dgstSHA1, "-sha1"},
                      CasoDigest{TSSLDgst::dgstSHA256, "-sha256"},
                      CasoDigest{TSSLDgst::dgstSHA512, "-sha512"}),
    NomeDoCaso);

// MD2 and SHA-0 are absent here, and the error names the digest by its OpenSSL name.
TEST_F(OpenSSLTest, DigestsMissingFromOpenSSL3AreNamedInTheError) {
  EXPECT_EQ(MensagemDe([&] {
              ssl.CalcHashTexto("abc", TSSLDgst::dgstMD2, TTipoSaidaHash::tsHex, false);
            }),
            "Erro ao carregar Digest: md2");
  // "sha" is OpenSSL's name of SHA-0, not SHA-1.
  EXPECT_EQ(MensagemDe([&] {
              ssl.CalcHashTexto("abc", TSSLDgst::dgstSHA, TTipoSaidaHash::tsHex, false);
            }),
            "Erro ao carregar Digest: sha");
  // NomeDigestOpenSSL gives the name the error messages use.
  EXPECT_EQ(security::NomeDigestOpenSSL(TSSLDgst::dgstRMD160), "rmd160");
}

// --- Signatures ----------------------------------------------------------------------------------

class OpenSSLAssinaturaTest : public OpenSSLTest,
                              public ::testing::WithParamInterface<CasoDigest> {};

TEST_P(OpenSSLAssinaturaTest, ToolVerifiesOurSignatureAndWeVerifyIt) {
  const CasoDigest caso = GetParam();
  // Signing needs the private key, so the empresa PFX is loaded first.
  CarregarArquivo("empresa");
  const std::string assinatura =
      ssl.CalcHashTexto(C().Dados, caso.digest, TTipoSaidaHash::tsBinary, true);
  // Saved for the tool's -signature option.
  test::GravarArquivo(C() / "assinatura.bin", assinatura);

  // titular.pub holds the key the empresa certificate was issued to, so the tool must accept our
  // signature.
  EXPECT_NE(C().Tool(std::string("openssl dgst ") + caso.opcaoFerramenta +
                     " -verify titular.pub -signature assinatura.bin dados.bin")
                .find("Verified OK"),
            std::string::npos);
  // PKCS#1 v1.5 is deterministic: the tool's own signature is byte for byte the same.
  EXPECT_EQ(assinatura, C().Tool(std::string("openssl dgst ") + caso.opcaoFerramenta +
                                 " -sign titular.key dados.bin"));

  // With signing on, ValidarHashTexto checks the signature against the loaded certificate's key.
  EXPECT_TRUE(ssl.ValidarHashTexto(C().Dados, caso.digest, assinatura, true));
  std::string outros = C().Dados;
  outros[0] ^= 1;
  EXPECT_FALSE(ssl.ValidarHashTexto(outros, caso.digest, assinatura, true));
  // A signature one byte short must be refused, not partly matched.
  EXPECT_FALSE(ssl.ValidarHashTexto(C().Dados, caso.digest, assinatura.substr(1), true));
}

INSTANTIATE_TEST_SUITE_P(Assinaturas, OpenSSLAssinaturaTest,
                         ::testing::Values(CasoDigest{TSSLDgst::dgstSHA1, "-sha1"},
                                           CasoDigest{TSSLDgst::dgstSHA256, "-sha256"},
                                           CasoDigest{TSSLDgst::dgstSHA512, "-sha512"}),
    NomeDoCaso);

// CalcHashTexto with signing loads the certificate on demand from ArquivoPFX and Senha.
TEST_F(OpenSSLTest, SigningLoadsTheCertificateWhenNeeded) {
  ssl.SetArquivoPFX(C().Pfx("empresa"));
  ssl.SetSenha(kSenha);
  ASSERT_FALSE(ssl.CertificadoCarregado());
  const std::string b64 =
      ssl.CalcHashTexto("texto", TSSLDgst::dgstSHA256, TTipoSaidaHash::tsBase64, true);
  EXPECT_TRUE(ssl.CertificadoCarregado());
  // Base64 of 256 bytes takes ceil(256 / 3) = 86 groups of 4 characters, so 344 characters.
  EXPECT_EQ(b64.size(), 344u);  // 256 bytes of a 2048-bit RSA signature
}

// --- Loading and certificate data ----------------------------------------------------------------

TEST_F(OpenSSLTest, PfxFileGivesTheCertificateDataTheToolReads) {
  CarregarArquivo("empresa");
  ASSERT_TRUE(ssl.CertificadoCarregado());
  const auto& d = ssl.DadosCertificado();

  // The tool prints serial=<hex>; the text after '=' is the expected NumeroSerie.
  std::string serial = C().Tool("openssl x509 -in empresa.pem -noout -serial");
  EXPECT_EQ(d.NumeroSerie, core::Trim(serial.substr(serial.find('=') + 1)));
  std::string impressao = C().Tool("openssl x509 -in empresa.pem -noout -fingerprint -sha1");
  // The tool separates fingerprint bytes with colons; ImpressaoDigital has none.
  impressao = core::RemoverOcorrencias(":", core::Trim(impressao.substr(impressao.find('=') + 1)));
  EXPECT_EQ(d.ImpressaoDigital, impressao);
  // -A keeps the Base64 on one line, the form DERBase64 is expected in.
  EXPECT_EQ(d.DERBase64,
            core::Trim(C().Tool("openssl x509 -in empresa.pem -outform DER | openssl base64 -A")));

  // Fields are joined with ", " in the certificate's order.
  EXPECT_EQ(d.SubjectName(),
            "C=BR, O=ICP-Brasil, OU=AC TESTE, CN=EMPRESA TESTE LTDA:11222333000181");
  // The CN splits at the colon into RazaoSocial and CNPJ.
  EXPECT_EQ(d.RazaoSocial, "EMPRESA TESTE LTDA");
  EXPECT_EQ(d.CNPJ, "11222333000181");
  EXPECT_EQ(d.IssuerName(),
            "C=BR, O=ICP-Brasil, OU=Secretaria da Receita Federal do Brasil - RFB, "
            "CN=AC TESTE RFB v5");
  EXPECT_EQ(d.Autoridade, "AC TESTE");
  // The UTCTime 301231235959Z reads as year 2030.
  EXPECT_EQ(d.Validade, CodificarDataHora(2030, 12, 31, 23, 59, 59));
  EXPECT_EQ(d.TipoChave, 0);

  // The file's content became the facade's PFX data.
  EXPECT_EQ(ssl.DadosPFX(), C().DadosPfx("empresa"));
  EXPECT_EQ(ssl.CNPJCertificado(), "11222333000181");
  EXPECT_EQ(ssl.RazaoSocialCertificado(), "EMPRESA TESTE LTDA");
  // After a PFX load the back-end holds both the private key and the certificate.
  EXPECT_NE(Backend().ChavePrivada(), nullptr);
  EXPECT_NE(Backend().Certificado(), nullptr);
}

TEST_F(OpenSSLTest, PfxDataAloneLoadsAndAMissingFileFallsBackToThem) {
  // No file path is set; the data alone are enough.
  ssl.SetDadosPFX(C().DadosPfx("acentos"));
  ssl.SetSenha(kSenha);
  ssl.GarantirCertificadoCarregado();
  EXPECT_EQ(ssl.DadosCertificado().RazaoSocial, "AÇÚCAR & CAFÉ LTDA");

  TDFeSSL outro;
  outro.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  // The path does not exist, so the load falls back to the data set next.
  outro.SetArquivoPFX((C() / "nao_existe.pfx").string());
  outro.SetDadosPFX(C().DadosPfx("empresa"));
  outro.SetSenha(kSenha);
  outro.GarantirCertificadoCarregado();
  EXPECT_EQ(outro.DadosCertificado().RazaoSocial, "EMPRESA TESTE LTDA");
}

// The file exists, so it is loaded in place of the data, and its bytes replace them in DadosPFX.
TEST_F(OpenSSLTest, AnExistingFileWinsOverDataSetBefore) {
  ssl.SetArquivoPFX(C().Pfx("empresa"));
  ssl.SetDadosPFX(C().DadosPfx("acentos"));
  ssl.SetSenha(kSenha);
  ssl.GarantirCertificadoCarregado();
  EXPECT_EQ(ssl.DadosCertificado().RazaoSocial, "EMPRESA TESTE LTDA");
  EXPECT_EQ(ssl.DadosPFX(), C().DadosPfx("empresa"));
}

TEST_F(OpenSSLTest, LegacyEncryptedPfxLoads) {
  // The older RC2/3DES encryption must still be read.
  CarregarArquivo("empresa_legado");
  EXPECT_EQ(ssl.DadosCertificado().CNPJ, "11222333000181");
  EXPECT_NE(Backend().ChavePrivada(), nullptr);
}

TEST_F(OpenSSLTest, Utf8SubjectAndGeneralizedTime) {
  CarregarArquivo("acentos");
  const auto& d = ssl.DadosCertificado();
  EXPECT_EQ(d.SubjectName(), "C=BR, O=ICP-Brasil, CN=AÇÚCAR & CAFÉ LTDA:11222333000181");
  EXPECT_EQ(d.CNPJ, "11222333000181");
  // The GeneralizedTime 20601231235959Z reads as year 2060.
  EXPECT_EQ(d.Validade, CodificarDataHora(2060, 12, 31, 23, 59, 59));
}

TEST_F(OpenSSLTest, CnpjFromTheSubjectAlternativeName) {
  // The CNPJ comes from the 2.16.76.1.3.3 otherName, even though an e-mail entry comes first.
  CarregarArquivo("san_cnpj");
  EXPECT_EQ(ssl.DadosCertificado().RazaoSocial, "EMPRESA SEM NUMERO NO NOME");
  EXPECT_EQ(ssl.DadosCertificado().CNPJ, "11222333000181");
}

// A CNPJ with letters is read as it stands from the name or the alternative name, and the
// facade's check compares the document's base with it, letters included: the company's
// branches pass, any other company (one whose CNPJ has the same digits too) is refused.
TEST_F(OpenSSLTest, CnpjWithLettersIsTheCertificatesAndItsBaseIsCompared) {
  // Only the start of the refusal is compared; rfind at position 0 checks it is a prefix, whatever
  // follows.
  const std::string kOutra = "O CNPJ do Documento é diferente do CNPJ do Certificado Digital";
  // certificado names the PFX and cnpj the expected CNPJCertificado. documento goes to
  // ValidarCNPJCertificado, and aceito says whether it must pass. The punctuated
  // 12.ABC.345/0002-69 is a branch with the same base, and the san_cpf row shows that a CPF
  // certificate refuses a CNPJ.
  struct Caso {
    const char* certificado;
    const char* cnpj;
    const char* documento;
    bool aceito;
  } casos[] = {
      {"alfa", "12ABC34501DE35", "12ABC34501DE35", true},
      {"alfa", "12ABC34501DE35", "12.ABC.345/0002-69", true},
      {"alfa", "12ABC34501DE35", "11222333000181", false},
      {"alfa", "12ABC34501DE35", "1X2M3V450LY135", false},
      {"alfa_san", "12ABC34501DE35", "12ABC34501DE35", true},
      {"alfa_san", "12ABC34501DE35", "11222333000181", false},
      {"irma_san", "1X2M3V450LY135", "12ABC34501DE35", false},
      {"empresa", "11222333000181", "12ABC34501DE35", false},
      {"san_cpf", "12345678909", "11222333000181", false},
  };
  // Each pass reloads on the same facade, replacing the previous certificate.
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.certificado) + " / " + c.documento);
    CarregarArquivo(c.certificado);
    EXPECT_EQ(ssl.CNPJCertificado(), c.cnpj);
    const std::string msg = MensagemDe([&] { ssl.ValidarCNPJCertificado(c.documento); });
    if (c.aceito)
      EXPECT_EQ(msg, "(no exception)");
    else
      EXPECT_EQ(msg.rfind(kOutra, 0), 0u) << msg;
  }
}

TEST_F(OpenSSLTest, CpfFromThePersonDataAndAnOldUtcTimeStaysInItsCentury) {
  // The clock is pinned while the certificate loads, so the result cannot depend on the day the
  // test runs.
  test::FixedClock relogio(CodificarDataHora(2026, 6, 1, 12, 0, 0));
  CarregarArquivo("san_cpf");
  const auto& d = ssl.DadosCertificado();
  EXPECT_EQ(d.RazaoSocial, "FULANO DE TAL");
  EXPECT_EQ(d.CNPJ, "12345678909");
  // An expired certificate must not look valid until 2099.
  EXPECT_EQ(d.Validade, CodificarDataHora(1999, 12, 31, 23, 59, 59));
}

TEST_F(OpenSSLTest, LoadingErrors) {
  // Suffix of the first two messages, which point to the two ways of giving a certificate.
  const std::string utilize = "\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\"";
  EXPECT_EQ(MensagemDe([&] { ssl.GarantirCertificadoCarregado(); }),
            "Certificado não informado." + utilize);

  // A serial number alone does not load a certificate with this back-end.
  ssl.SetNumeroSerie("1a 2B 3c");
  EXPECT_EQ(MensagemDe([&] { ssl.GarantirCertificadoCarregado(); }),
            "TDFeOpenSSL não suporta carga de Certificado pelo número de série." + utilize);

  // A missing file with no PFX data set gives its own message.
  const std::string ausente = (C() / "nao_existe.pfx").string();
  ssl.SetArquivoPFX(ausente);
  EXPECT_EQ(MensagemDe([&] { ssl.GarantirCertificadoCarregado(); }),
            "Arquivo: " + ausente + " não encontrado, e DadosPFX não informado");

  // An empty file exists but cannot be parsed, and nothing stays loaded.
  test::GravarArquivo(C() / "vazio.pfx", "");
  ssl.SetArquivoPFX((C() / "vazio.pfx").string());
  EXPECT_EQ(MensagemDe([&] { ssl.GarantirCertificadoCarregado(); }),
            "Erro ao Carregar Certificado");
  EXPECT_FALSE(ssl.CertificadoCarregado());
}

TEST_F(OpenSSLTest, WrongPasswordOrNotAPfxLeavesNothingLoaded) {
  // Every failed parse here gives this same message: wrong password, a PEM instead of a PFX, or a
  // PFX without its key.
  const std::string senhaErrada =
      "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada";
  ssl.SetArquivoPFX(C().Pfx("empresa"));
  ssl.SetSenha("outra senha");
  EXPECT_EQ(MensagemDe([&] { ssl.GarantirCertificadoCarregado(); }), senhaErrada);
  EXPECT_FALSE(ssl.CertificadoCarregado());
  EXPECT_EQ(Backend().ChavePrivada(), nullptr);
  EXPECT_EQ(Backend().Certificado(), nullptr);
  EXPECT_TRUE(ssl.DadosCertificado().NumeroSerie.empty());

  ssl.SetArquivoPFX("");
  // PEM text is not a PFX, so it fails like a wrong password.
  ssl.SetDadosPFX(C().Ler("empresa.pem"));  // a certificate, not a PFX
  ssl.SetSenha(kSenha);
  EXPECT_EQ(MensagemDe([&] { ssl.GarantirCertificadoCarregado(); }), senhaErrada);
  EXPECT_FALSE(ssl.CertificadoCarregado());

  // A PFX holding the certificate without its key cannot be used either.
  ssl.SetArquivoPFX(C().Pfx("empresa_sem_chave"));
  EXPECT_EQ(MensagemDe([&] { ssl.GarantirCertificadoCarregado(); }), senhaErrada);
  EXPECT_EQ(Backend().Certificado(), nullptr);

  // With the right password and PFX the next use loads.
  ssl.SetArquivoPFX(C().Pfx("empresa"));
  // The password is still kSenha from the earlier SetSenha call.
  ssl.GarantirCertificadoCarregado();
  EXPECT_TRUE(ssl.CertificadoCarregado());
}

TEST_F(OpenSSLTest, ReleaseAndAChangedPasswordUnload) {
  CarregarArquivo("empresa");
  // Setting the same password again keeps the load.
  ssl.SetSenha(kSenha);
  EXPECT_TRUE(ssl.CertificadoCarregado());
  // A different password unloads and drops the private key.
  ssl.SetSenha("outra");
  EXPECT_FALSE(ssl.CertificadoCarregado());
  EXPECT_EQ(Backend().ChavePrivada(), nullptr);

  CarregarArquivo("empresa");
  // Releasing clears the back-end's certificate and the certificate data.
  ssl.LiberarCertificado();
  EXPECT_FALSE(ssl.CertificadoCarregado());
  EXPECT_EQ(Backend().Certificado(), nullptr);
  EXPECT_TRUE(ssl.DadosCertificado().SubjectName().empty());
}

TEST_F(OpenSSLTest, PublicCertificateChecksAToolSignature) {
  C().Pfx("empresa");
  const std::string der = core::Trim(
      C().Tool("openssl x509 -in empresa.pem -outform DER | openssl base64"));  // wrapped
  // The base64 tool wraps its output in lines, and the load still succeeds.
  ASSERT_TRUE(ssl.CarregarCertificadoPublico(der));
  EXPECT_EQ(ssl.DadosCertificado().CNPJ, "11222333000181");
  // A public certificate brings no private key.
  EXPECT_EQ(Backend().ChavePrivada(), nullptr);

  const std::string assinatura = C().Tool("openssl dgst -sha256 -sign titular.key dados.bin");
  EXPECT_TRUE(ssl.ValidarHashTexto(C().Dados, TSSLDgst::dgstSHA256, assinatura, true));
  // A SHA-256 signature must not validate as SHA-1.
  EXPECT_FALSE(ssl.ValidarHashTexto(C().Dados, TSSLDgst::dgstSHA1, assinatura, true));
}

TEST_F(OpenSSLTest, PublicCertificateRejectsWhatIsNotOne) {
  C().Pfx("empresa");
  ASSERT_TRUE(ssl.CarregarCertificadoPublico(
      core::Trim(C().Tool("openssl x509 -in empresa.pem -outform DER | openssl base64 -A"))));
  // Not Base64, a short Base64 text that is no certificate, and an empty string must all be
  // refused.
  for (const std::string texto : {"não é base64", "QUJDRA==", ""}) {
    EXPECT_FALSE(ssl.CarregarCertificadoPublico(texto)) << texto;
    // A failed load also drops the certificate loaded before it.
    EXPECT_EQ(Backend().Certificado(), nullptr);
    EXPECT_TRUE(ssl.DadosCertificado().NumeroSerie.empty());
  }
}

TEST_F(OpenSSLTest, CertificateContextForTheRequestTransportsComesFromTheSamePfx) {
  ssl.SetArquivoPFX(C().Pfx("empresa"));
  ssl.SetSenha(kSenha);
  // Asking for the context loads the certificate from the configured PFX.
  const auto* contexto = static_cast<const platform::Certificado*>(ssl.ContextoCertificado());
  ASSERT_NE(contexto, nullptr);
  EXPECT_TRUE(ssl.CertificadoCarregado());
  EXPECT_EQ(contexto->NumeroSerie(), ssl.DadosCertificado().NumeroSerie);
  EXPECT_TRUE(contexto->TemChave());
  // A second call returns the same pointer while the load lasts.
  EXPECT_EQ(ssl.ContextoCertificado(), contexto) << "made once per load";

  // A new certificate gives a new context.
  ssl.SetArquivoPFX(C().Pfx("acentos"));
  // Changing ArquivoPFX discards the old load, so this call loads acentos and builds a new
  // context.
  const auto* outro = static_cast<const platform::Certificado*>(ssl.ContextoCertificado());
  ASSERT_NE(outro, nullptr);
  EXPECT_EQ(outro->Assunto(), ssl.DadosCertificado().SubjectName());
}

TEST_F(OpenSSLTest, NoCertificateStore) {
  // The back-end has no certificate store, so both store operations raise errors naming the class.
  EXPECT_EQ(MensagemDe([&] { ssl.SSLCryptClass().SelecionarCertificado(); }),
            "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL");
  EXPECT_EQ(MensagemDe([&] { ssl.SSLCryptClass().LerCertificadosStore(); }),
            "\"LerCertificadosStore\" não suportado em: TDFeOpenSSL");
}

}  // namespace
