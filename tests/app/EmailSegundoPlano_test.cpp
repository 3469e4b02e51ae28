// The program's e-mail as the operator sends it: "Enviar" on the main window, the mail going out
// on the worker thread and its events coming back through Qt's own event loop.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/dmNFE.h"
#include "app/frmNFE.h"
#include "tests/app/AppTeste.h"
#include "tests/mail/ServidorSmtp.h"

namespace fiscorra::test {
namespace {

namespace fs = std::filesystem;

// Runs Qt's event loop (nothing else pumps the mail events) until `pronto` holds or `ms` pass;
// returns the time it took, or -1.
long long RodarAte(const std::function<bool()>& pronto, int ms) {
  const auto inicio = std::chrono::steady_clock::now();
  QEventLoop loop;
  QTimer verificar, limite;
  QObject::connect(&verificar, &QTimer::timeout, &loop, [&] {
    if (pronto()) loop.quit();
  });
  QObject::connect(&limite, &QTimer::timeout, &loop, [&] { loop.quit(); });
  verificar.start(20);
  limite.setSingleShot(true);
  limite.start(ms);
  if (!pronto()) loop.exec();
  if (!pronto()) return -1;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio)
      .count();
}

int PortaFechada() {
  ServidorSmtp nenhum({"--lifetime", "0"});  // binds, notes its port, and is gone
  return nenhum.Pronto() ? std::stoi(nenhum.Porta()) : 1;
}

TEST(EmailSegundoPlano, FalhaApareceNaTelaEOEnvioSeguinteSai) {
  FSC_REQUIRE_AIOSMTPD();
  AmbienteDoPrograma amb;
  const fs::path notas = amb.pasta / "notas";
  fs::create_directories(notas);
  GravarNota((notas / "a.xml").string(), {.numero = 10});
  const fs::path pdf = amb.pasta / "pdf";
  fs::create_directories(pdf);
  amb.dialogos->pasta = notas.string();
  amb.dialogos->texto = "cliente@exemplo.com.br";

  app::TdtmNFE dm;
  app::TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  ASSERT_EQ(dm.tblNotasFiscais.Contagem(), 1);
  dm.FscNFeDANFCeBanded.SetPathPDF(pdf.string());
  dm.FscMail.SetHost("127.0.0.1");
  dm.FscMail.SetPort(std::to_string(PortaFechada()));
  dm.FscMail.From = "nfe@fiscorra.test";
  dm.FscMail.TimeOut = 2000;
  ASSERT_TRUE(dm.FscMail.UseThread);

  // On a machine whose language is Portuguese (the system's own messages translated) the
  // reason is still the program's text.
  struct IdiomaDasMensagens {
    std::string antes = std::setlocale(LC_MESSAGES, nullptr);
    IdiomaDasMensagens() { std::setlocale(LC_MESSAGES, "pt_BR.UTF-8"); }
    ~IdiomaDasMensagens() { std::setlocale(LC_MESSAGES, antes.c_str()); }
  } idioma;
  f.btnEnviar->click();
  EXPECT_TRUE(amb.dialogos->erros.empty());  // the click returns at once
  const long long ms = RodarAte([&] { return !amb.dialogos->erros.empty(); }, 15000);
  ASSERT_GE(ms, 0) << "the failure of the background send never reached the screen";
  EXPECT_LT(ms, 10000);
  // Said in Portuguese: which step failed and why.
  EXPECT_EQ(amb.dialogos->erros.at(0),
            "E-mail da NFC-e nº 10 para cliente@exemplo.com.br:\n"
            "Não foi possível enviar o e-mail: o servidor de e-mail não aceitou a conexão ou o login.\n"
            "Não foi possível conectar a 127.0.0.1:" + dm.FscMail.Port() + ": conexão recusada");

  // The failed send let go of the send lock: the next one goes out.
  ServidorSmtp s;
  ASSERT_TRUE(s.Pronto());
  dm.FscMail.SetPort(s.Porta());
  f.btnEnviar->click();
  ASSERT_GE(RodarAte([&] { return s.Recebeu(1); }, 15000), 0) << s.Stats();
  EXPECT_GE(RodarAte([] { return mail::AguardarEnviosEmSegundoPlano(0); }, 10000), 0);
  EXPECT_EQ(amb.dialogos->erros.size(), 1u) << amb.dialogos->erros.back();
  EXPECT_NE(s.Envelope(1).find("cliente@exemplo.com.br"), std::string::npos) << s.Envelope(1);
  const std::string bruta = s.Bruta(1);
  EXPECT_NE(bruta.find("-nfe.xml"), std::string::npos);
  EXPECT_NE(bruta.find("-nfe.pdf"), std::string::npos);
  // Delivered: said in the status bar, with what the receipt could not check of its QR code (no
  // CSC configured for its hash).
  EXPECT_EQ(f.StatusMensagem->text().toStdString(),
            "E-mail da NFC-e nº 10 para cliente@exemplo.com.br enviado; o hash do QR Code do recibo não foi "
            "conferido: não há CSC configurado para conferi-lo.");
}

TEST(EmailSegundoPlano, EnderecoInvalidoRecusadoAntesDeEnviarERecusaDoServidorComOTextoDele) {
  FSC_REQUIRE_AIOSMTPD();
  AmbienteDoPrograma amb;
  const fs::path notas = amb.pasta / "notas";
  fs::create_directories(notas);
  GravarNota((notas / "a.xml").string(), {.numero = 10});
  amb.dialogos->pasta = notas.string();
  ServidorSmtp s({"--refuse-rcpt", "recusado@exemplo.com.br"});
  ASSERT_TRUE(s.Pronto());
  app::TdtmNFE dm;
  app::TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  dm.FscNFeDANFCeBanded.SetPathPDF((amb.pasta / "pdf").string());
  dm.FscMail.SetHost("127.0.0.1");
  dm.FscMail.SetPort(s.Porta());
  dm.FscMail.From = "nfe@fiscorra.test";

  struct Caso {
    std::string endereco, erro;
  };
  const Caso casos[] = {
      {"abc", "Endereço de e-mail inválido: \"abc\" (e-mail não pode conter menos do que 8 caracteres!)"},
      {"cliente@exemplo", "Endereço de e-mail inválido: \"cliente@exemplo\" (e-mail inválido!)"},
      {"cliente@exemplo.com.br; nada", "Endereço de e-mail inválido: \"nada\" (e-mail não pode conter menos do que 8 caracteres!)"},
      {"  ", "Informe o endereço de e-mail do destinatário."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.endereco);
    amb.dialogos->erros.clear();
    amb.dialogos->texto = c.endereco;
    f.btnEnviar->click();
    ASSERT_EQ(amb.dialogos->erros.size(), 1u);
    EXPECT_EQ(amb.dialogos->erros[0], c.erro);
  }
  EXPECT_FALSE(fs::exists(amb.pasta / "pdf"));  // nothing was even composed
  EXPECT_LE(s.Contador("connections"), 0) << s.Stats();

  // The server refuses the recipient: its own reply reaches the operator.
  amb.dialogos->erros.clear();
  amb.dialogos->texto = "recusado@exemplo.com.br";
  f.btnEnviar->click();
  ASSERT_GE(RodarAte([&] { return !amb.dialogos->erros.empty(); }, 15000), 0);
  EXPECT_GE(RodarAte([] { return mail::AguardarEnviosEmSegundoPlano(0); }, 10000), 0);
  const std::string& erro = amb.dialogos->erros.at(0);
  EXPECT_EQ(erro, "E-mail da NFC-e nº 10 para recusado@exemplo.com.br:\n"
                  "Não foi possível enviar o e-mail: o servidor de e-mail recusou o destinatário.\n"
                  "Resposta do servidor: 550 5.1.1 No such user here");
  EXPECT_EQ(f.StatusMensagem->text().toStdString(),
            "E-mail da NFC-e nº 10 para recusado@exemplo.com.br: Não foi possível enviar o e-mail.");
}

TEST(EmailSegundoPlano, ServidorDoFiscorraIniRecebeANotaPorStartTlsComASenhaGuardada) {
  // The deployer writes the mail server into fiscorra.ini, password in clear; the program keeps
  // it protected, and "Enviar" reaches the server over STARTTLS and logs in with it.
  FSC_REQUIRE_AIOSMTPD();
  FSC_REQUIRE_TOOL("openssl");
  AmbienteDoPrograma amb;
  TempDir usuario;  // where the key of the protected secrets lives
  const char* xdgAntigo = std::getenv("XDG_DATA_HOME");
  const std::string xdg = xdgAntigo ? xdgAntigo : "";
  setenv("XDG_DATA_HOME", usuario.path().c_str(), 1);
  CertificadosDeTeste certs(amb.pasta.path());
  ASSERT_TRUE(certs.ok);
  ServidorSmtp s({"--starttls", certs.cert.string(), certs.chave.string(), "--user", "nfe@exemplo.com.br",
                  "--password", "segredo"});
  ASSERT_TRUE(s.Pronto());
  const std::string ini = (amb.pasta / "fiscorra.ini").string();
  core::GravarArquivo(ini, "[Email]\r\nHost=127.0.0.1\r\nPort=" + s.Porta() +
                               "\r\nTLS=1\r\nUsername=nfe@exemplo.com.br\r\nFrom=nfe@exemplo.com.br\r\n"
                               "Password=segredo\r\n");
  const fs::path notas = amb.pasta / "notas";
  fs::create_directories(notas);
  GravarNota((notas / "a.xml").string(), {.numero = 10});
  amb.dialogos->pasta = notas.string();
  amb.dialogos->texto = "cliente@exemplo.com.br";
  {
    app::TdtmNFE dm;
    app::TfrmNFE f(dm);
    // The test server's certificate is signed by the test's own CA, not one the system trusts.
    dm.FscMail.SetCACertificates(certs.ca.string());
    Menu(f, "Carregar Notas Fiscais");
    f.btnEnviar->click();
    EXPECT_GE(RodarAte([&] { return s.Recebeu(1) || !amb.dialogos->erros.empty(); }, 20000), 0);
    EXPECT_GE(RodarAte([] { return mail::AguardarEnviosEmSegundoPlano(0); }, 10000), 0);
  }
  if (xdgAntigo) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  ASSERT_TRUE(s.Recebeu(1)) << s.Stats();
  EXPECT_NE(s.Envelope(1).find("\"tls\": true"), std::string::npos) << s.Envelope(1);
  EXPECT_EQ(s.Contador("auth"), 1) << s.Stats();
  EXPECT_NE(s.Envelope(1).find("cliente@exemplo.com.br"), std::string::npos) << s.Envelope(1);
  const std::string gravado = app::LerArquivoInteiro(ini);
  EXPECT_EQ(gravado.find("segredo"), std::string::npos) << gravado;
  EXPECT_NE(gravado.find("Password=enc1:"), std::string::npos) << gravado;
}

}  // namespace
}  // namespace fiscorra::test
