// The SMTP client step by step against aiosmtpd, and against small misbehaving servers of the
// test's own on the loopback address.

#include "platform/smtp/SmtpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/smtp/Mime.h"
#include "tests/mail/ServidorSmtp.h"
#include "tests/mail/ServidorSmtpRoteiro.h"

namespace fiscorra::platform {
namespace {

using test::ServidorSmtp;
using test::ServidorSmtpRoteiro;
using test::SessaoSmtpRoteiro;
using namespace std::chrono_literals;

void Apontar(SmtpClient& c, const std::string& porta) {
  c.TargetHost = "127.0.0.1";
  c.TargetPort = porta;
  c.Timeout = 5000;
  c.ConnectTimeout = 5000;
}

TEST(SmtpClient, TraceNeverHoldsTheCredentials) {
  FSC_REQUIRE_AIOSMTPD();
  for (const char* excluido : {"LOGIN", "PLAIN"}) {
    SCOPED_TRACE(excluido);
    ServidorSmtp s({"--user", "emissor", "--password", "Segr3do!", "--exclude-auth", excluido});
    ASSERT_TRUE(s.Pronto());
    SmtpClient c;
    Apontar(c, s.Porta());
    c.Username = "emissor";
    c.Password = "Segr3do!";
    std::string rastro;
    c.OnTrace = [&](std::string_view l) { rastro.append(l).append("\n"); };
    ASSERT_TRUE(c.Login()) << c.ResultString();
    EXPECT_TRUE(c.Logout());
    EXPECT_NE(rastro.find("AUTH"), std::string::npos) << rastro;
    for (const std::string& segredo :
         {std::string("Segr3do!"), EncodeBase64("Segr3do!"), EncodeBase64(std::string("\0emissor\0Segr3do!", 17)),
          EncodeBase64("emissor")})
      EXPECT_EQ(rastro.find(segredo), std::string::npos) << segredo << "\n" << rastro;
  }
}

TEST(SmtpClient, AddressesCannotCarryASecondCommand) {
  FSC_REQUIRE_AIOSMTPD();
  ServidorSmtp s;
  ASSERT_TRUE(s.Pronto());
  SmtpClient c;
  Apontar(c, s.Porta());
  ASSERT_TRUE(c.Login()) << c.ResultString();
  EXPECT_FALSE(c.MailFrom("a@b.test>\r\nRCPT TO:<x@y.test", 10));
  EXPECT_NE(c.ResultString().find("Invalid character"), std::string::npos);
  ASSERT_TRUE(c.MailFrom("a@b.test", 10)) << c.ResultString();
  EXPECT_FALSE(c.MailTo("x@y.test>\nDATA"));
  EXPECT_EQ(s.Contador("rcpt"), 0);
  EXPECT_TRUE(c.MailTo("x@y.test"));
  // Lines starting with a dot are stuffed; bare LF becomes CR LF; the last line is closed.
  ASSERT_TRUE(c.MailData("Subject: t\n\n.\n..dois\r\n.fim")) << c.ResultString();
  EXPECT_TRUE(c.Logout());
  EXPECT_EQ(s.Bruta(1), "Subject: t\r\n\r\n.\r\n..dois\r\n.fim\r\n");
}

// A server of the test's own: accepts one connection and answers with `resposta` (or nothing).
class ServidorMudo {
public:
  explicit ServidorMudo(std::string resposta) : resposta_(std::move(resposta)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t tam = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &tam);
    porta_ = std::to_string(ntohs(a.sin_port));
    if (!resposta_.empty())
      thread_ = std::thread([this] {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        for (std::size_t enviado = 0; enviado < resposta_.size();) {
          const ssize_t n = send(c, resposta_.data() + enviado, resposta_.size() - enviado, MSG_NOSIGNAL);
          if (n <= 0) break;
          enviado += static_cast<std::size_t>(n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        close(c);
      });
  }
  ~ServidorMudo() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  const std::string& Porta() const { return porta_; }

private:
  int fd_;
  std::string porta_;
  std::string resposta_;
  std::thread thread_;
};

TEST(SmtpClient, SilentOrRunawayServersFailInsteadOfHanging) {
  {
    ServidorMudo mudo("");  // the connection is accepted by the system; no greeting ever comes
    SmtpClient c;
    Apontar(c, mudo.Porta());
    c.Timeout = 300;
    const auto ini = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.Login());
    // Not the client's default of a minute per reply; room for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - ini, std::chrono::seconds(15));
    EXPECT_EQ(c.ResultString(), "Connection timed out");
  }
  {
    ServidorMudo longo(std::string(100000, 'A'));
    SmtpClient c;
    Apontar(c, longo.Porta());
    EXPECT_FALSE(c.Login());
    EXPECT_EQ(c.ResultString(), "Reply line too long");
  }
  {
    ServidorMudo estranho("hello there\r\n");
    SmtpClient c;
    Apontar(c, estranho.Porta());
    EXPECT_FALSE(c.Login());
    EXPECT_EQ(c.ResultString(), "Malformed reply: hello there");
  }
}

// Peers that keep a reply coming without ever finishing it: the time-out bounds the whole reply,
// not each byte or line, so the step fails after about the time-out.
TEST(SmtpClient, AReplyThatDripsFailsWithinItsTimeOut) {
  struct Caso {
    const char* nome;
    ServidorSmtpRoteiro::Roteiro roteiro;
  };
  const Caso casos[] = {
      {"greeting one byte every half second",
       [](SessaoSmtpRoteiro& s) { s.Gotejar("220 gotejante.test ESMTP pronto para receber\r\n", 500ms); }},
      {"greeting of endless short lines",
       [](SessaoSmtpRoteiro& s) {
         while (s.Enviar("220-ainda\r\n") && s.Pausa(200ms)) {
         }
       }},
      {"EHLO answered with endless short lines",
       [](SessaoSmtpRoteiro& s) {
         std::string linha;
         if (!s.Enviar("220 ok\r\n") || !s.LerLinha(linha)) return;
         while (s.Enviar("250-SIZE 1000\r\n") && s.Pausa(200ms)) {
         }
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ServidorSmtpRoteiro servidor(caso.roteiro);
    SmtpClient c;
    Apontar(c, servidor.Porta());
    c.Timeout = 2000;
    const auto ini = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.Login());
    const auto duracao = std::chrono::steady_clock::now() - ini;
    EXPECT_EQ(c.ResultString(), "Connection timed out");
    EXPECT_GE(duracao, 2000ms);
    EXPECT_LT(duracao, 4000ms);
    EXPECT_FALSE(c.TLSActive());
  }
}

// A peer that answers every command slowly but each within the time-out: the session as a
// whole has its own bound.
TEST(SmtpClient, TheWholeSessionHasItsOwnBound) {
  ServidorSmtpRoteiro servidor([](SessaoSmtpRoteiro& s) {
    std::string linha;
    if (!s.Enviar("220 ok\r\n")) return;
    while (s.LerLinha(linha))
      if (!s.Gotejar("250 OK\r\n", 50ms)) return;  // about 0.4 s a reply
  });
  SmtpClient c;
  Apontar(c, servidor.Porta());
  c.Timeout = 2000;
  c.SessionTimeout = 3000;
  const auto ini = std::chrono::steady_clock::now();
  bool ok = c.Login() && c.MailFrom("a@b.test", 10);
  for (int i = 0; ok && i < 100; ++i) ok = c.MailTo("x@y.test");
  const auto duracao = std::chrono::steady_clock::now() - ini;
  EXPECT_FALSE(ok);
  EXPECT_EQ(c.ResultString(), "Session time limit reached");
  EXPECT_LT(duracao, 6000ms);
}

// A multi-line reply whose lines carry different codes says neither yes nor no: the step fails
// with the whole reply, whatever its last line says, and the session ends.
TEST(SmtpClient, AReplyWithLinesOfDifferentCodesIsAFailureOfThatStep) {
  struct Caso {
    std::string saudacao;
    std::vector<std::pair<std::string, std::string>> respostas;
    int passoQueFalha;  // 0 login, 1 sender, 2 recipient, 3 data
    std::string resposta;
  };
  const Caso casos[] = {
      {"220-roteiro.test\r\n554 Fechado\r\n", {}, 0, "220-roteiro.test\r\n554 Fechado"},
      {"220 ok\r\n", {{"MAIL FROM", "550-5.7.1 Remetente recusado\r\n250 OK\r\n"}}, 1,
       "550-5.7.1 Remetente recusado\r\n250 OK"},
      {"220 ok\r\n", {{"RCPT TO", "250-Aceito\r\n550 5.1.1 Desconhecido\r\n"}}, 2,
       "250-Aceito\r\n550 5.1.1 Desconhecido"},
      {"220 ok\r\n", {{".", "554-5.6.0 Mensagem recusada\r\n250 Queued\r\n"}}, 3,
       "554-5.6.0 Mensagem recusada\r\n250 Queued"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.resposta);
    ServidorSmtpRoteiro servidor(test::RoteiroComRespostas(caso.respostas, caso.saudacao));
    SmtpClient c;
    Apontar(c, servidor.Porta());
    int passo = 0;
    if (c.Login() && ++passo && c.MailFrom("a@b.test", 10) && ++passo && c.MailTo("x@y.test") && ++passo &&
        c.MailData("Subject: t\r\n\r\nx\r\n") && ++passo)
      c.Logout();
    EXPECT_EQ(passo, caso.passoQueFalha);
    EXPECT_EQ(c.ResultCode(), 0);
    EXPECT_NE(c.ResultString().find(caso.resposta), std::string::npos) << c.ResultString();
    EXPECT_FALSE(c.MailTo("z@y.test"));  // no later step goes on in that session
  }
}

}  // namespace
}  // namespace fiscorra::platform
