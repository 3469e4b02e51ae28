#pragma once
// A small step-by-step SMTP client (RFC 5321) over OpenSSL: each protocol step is one call that
// answers success or failure, so the caller decides how often to try it again. Implicit TLS
// (FullSSL), else STARTTLS whenever the server offers it; the server's certificate and host
// name are verified unless VerifyCertificate is turned off. AUTH PLAIN or LOGIN when a user
// name is set; with AutoTLS the credentials go out only over TLS. The trace never holds
// authentication data.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fiscorra::platform {

class SmtpClient {
public:
  SmtpClient();
  ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  std::string TargetHost;
  std::string TargetPort = "25";
  std::string Username;
  std::string Password;
  bool FullSSL = false;  // TLS from the first byte
  // TLS asked for: without TLS (no STARTTLS offered) the session does not authenticate.
  bool AutoTLS = false;
  // Milliseconds for each whole reply (however slowly its bytes come), for the TLS handshake,
  // and for each wait while sending; 0 = no bound.
  int Timeout = 60000;
  int ConnectTimeout = 60000;  // milliseconds to wait for the connection
  // Milliseconds the whole connection may last, from connecting to the last reply; 0 = no bound.
  int SessionTimeout = 600000;
  bool VerifyCertificate = true;
  std::string CAFile;    // PEM file of trusted CAs; empty = the system's
  // Delivery status notification asked for on every recipient (when the server offers DSN).
  bool DSNSuccess = false;
  bool DSNFailure = false;
  // Commands sent and replies received, one line each; authentication data shows as "****".
  std::function<void(std::string_view)> OnTrace;

  // Connects, reads the greeting, says EHLO (HELO when refused), starts TLS as set and
  // authenticates when Username is set.
  bool Login();
  bool Logout();  // QUIT and disconnect
  bool MailFrom(std::string_view address, std::size_t size);
  bool MailTo(std::string_view address);
  // Sends the message (lines ending in CR LF or LF), dot-stuffed, and the final ".".
  bool MailData(std::string_view message);
  // Whether MailData in this session got as far as handing the message to the server (DATA
  // accepted with 354): from then on the server may hold a copy whatever its last reply says.
  bool MessageSent() const { return mensagemEnviada_; }
  // Whether the whole message and its final dot were written and then no reply came (the
  // connection closed, the time ran out): the server may have taken the message for delivery.
  // A reply, even a malformed one, says otherwise.
  bool MessageUnanswered() const { return mensagemEntregue_ && codigo_ == 0 && linhasResposta_.empty(); }
  // The first capability line of the EHLO answer that starts with `value` (any letter case),
  // empty when none.
  std::string FindCap(std::string_view value) const;
  void CloseSocket();

  bool TLSActive() const;
  int ResultCode() const { return codigo_; }
  // The last reply of the server (its lines joined with CR LF), or the local failure. A reply
  // whose lines carry different codes is a failure that quotes the whole reply.
  const std::string& ResultString() const { return resposta_; }
  const std::vector<std::string>& ESMTPCap() const { return capacidades_; }

private:
  struct Conexao;
  bool Falha(std::string texto);
  bool Comando(std::string_view linha, std::string_view rastro = {});
  bool LerResposta();
  bool Ehlo();
  bool IniciarTLS();
  bool Autenticar();
  bool Aceita(int primeiro) const { return codigo_ / 100 == primeiro; }

  std::unique_ptr<Conexao> con_;
  int codigo_ = 0;
  std::string resposta_;
  std::vector<std::string> linhasResposta_;
  std::vector<std::string> capacidades_;
  bool esmtp_ = false;
  bool mensagemEnviada_ = false;
  bool mensagemEntregue_ = false;
};

}  // namespace fiscorra::platform
