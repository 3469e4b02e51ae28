#include "platform/smtp/SmtpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/smtp/Mime.h"

namespace fiscorra::platform {

namespace {

// The system's description of an error number, in English whatever the machine's language:
// the program matches it to its own Portuguese text (a translated one would pass unmatched,
// in whichever language the machine speaks).
std::string DescricaoDoErro(int numero) {
  if (const char* d = strerrordesc_np(numero)) return d;
  return "Unknown error " + std::to_string(numero);
}

constexpr std::size_t kLinhaMaximaResposta = 8192;  // RFC 5321 allows 512; be lenient
constexpr int kLinhasMaximasResposta = 1000;

std::string ErroOpenSsl() {
  std::string r;
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!r.empty()) r += "; ";
    r += buf;
  }
  return r;
}

bool EhEnderecoIp(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

bool ComecaSemCaixa(std::string_view texto, std::string_view prefixo) {
  if (texto.size() < prefixo.size()) return false;
  for (std::size_t i = 0; i < prefixo.size(); ++i) {
    char a = texto[i], b = prefixo[i];
    if (a >= 'a' && a <= 'z') a = char(a - 32);
    if (b >= 'a' && b <= 'z') b = char(b - 32);
    if (a != b) return false;
  }
  return true;
}

// A command argument with a control character could smuggle a second command.
bool ArgumentoSeguro(std::string_view s) {
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string NomeDaMaquina() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  std::string r;
  for (const char* p = buf; *p; ++p)
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
        *p == '-' || *p == '.')
      r += *p;
  return r.empty() ? "localhost" : r;
}

// While alive, a write to a connection the peer closed gives EPIPE to the caller instead of
// SIGPIPE to the process (OpenSSL writes to the socket on its own: handshake, alerts, shutdown).
class SemSigpipe {
public:
  SemSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &antes_);
  }
  ~SemSigpipe() {
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &antes_, nullptr);
  }
  SemSigpipe(const SemSigpipe&) = delete;
  SemSigpipe& operator=(const SemSigpipe&) = delete;

private:
  sigset_t pipe_, antes_;
};

}  // namespace

struct SmtpClient::Conexao {
  using Relogio = std::chrono::steady_clock;
  int fd = -1;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  std::string buffer;
  // The socket never blocks: every wait is a poll bounded by the step's deadline and by the
  // session's, so a peer that drips its bytes cannot stretch either.
  Relogio::time_point prazo = Relogio::time_point::max();      // of the current step
  Relogio::time_point fimSessao = Relogio::time_point::max();  // of the whole connection

  ~Conexao() {
    SemSigpipe semSigpipe;
    if (ssl) {
      SSL_shutdown(ssl);  // one try: the socket does not block
      SSL_free(ssl);
    }
    if (ctx) SSL_CTX_free(ctx);
    if (fd >= 0) close(fd);
  }

  static Relogio::time_point Prazo(int milissegundos) {
    return milissegundos > 0 ? Relogio::now() + std::chrono::milliseconds(milissegundos)
                             : Relogio::time_point::max();
  }

  // Waits until the socket is readable (or writable); false on time-out or error.
  bool Esperar(short eventos, std::string& erro) const {
    while (true) {
      const auto limite = std::min(prazo, fimSessao);
      int espera = -1;
      if (limite != Relogio::time_point::max()) {
        const auto resta = std::chrono::ceil<std::chrono::milliseconds>(limite - Relogio::now());
        if (resta.count() <= 0) {
          erro = fimSessao <= prazo ? "Session time limit reached" : "Connection timed out";
          return false;
        }
        espera = static_cast<int>(std::min<long long>(resta.count(), 1 << 30));
      }
      pollfd p{fd, eventos, 0};
      const int r = poll(&p, 1, espera);
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) {
        erro = DescricaoDoErro(errno);
        return false;
      }
    }
  }

  // Waits for what a TLS call that did not finish asks for; false (with `erro`) otherwise.
  bool EsperarTls(int retorno, std::string& erro) {
    const int e = SSL_get_error(ssl, retorno);
    if (e == SSL_ERROR_WANT_READ) return Esperar(POLLIN, erro);
    if (e == SSL_ERROR_WANT_WRITE) return Esperar(POLLOUT, erro);
    return false;
  }

  // Sends everything; each wait for the socket may last `timeout` ms, within the session.
  bool Enviar(std::string_view dados, int timeout, std::string& erro) {
    SemSigpipe semSigpipe;
    std::size_t enviado = 0;
    prazo = Prazo(timeout);
    while (enviado < dados.size()) {
      const std::size_t n = std::min<std::size_t>(dados.size() - enviado, 1 << 20);
      if (ssl) {
        ERR_clear_error();
        const int w = SSL_write(ssl, dados.data() + enviado, static_cast<int>(n));
        if (w <= 0) {
          std::string espera;
          if (EsperarTls(w, espera)) continue;  // the same call again, as TLS requires
          erro = espera.empty() ? "TLS write failed: " + ErroOpenSsl() : espera;
          return false;
        }
        enviado += static_cast<std::size_t>(w);
      } else {
        const ssize_t w = send(fd, dados.data() + enviado, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          if (!Esperar(POLLOUT, erro)) return false;
          continue;
        }
        if (w <= 0) {
          erro = DescricaoDoErro(errno);
          return false;
        }
        enviado += static_cast<std::size_t>(w);
      }
      prazo = Prazo(timeout);  // the peer is taking the data
    }
    return true;
  }

  // One line without its CR LF, by the deadline already set in `prazo`.
  bool LerLinha(std::string& linha, std::string& erro) {
    SemSigpipe semSigpipe;
    while (true) {
      const std::size_t lf = buffer.find('\n');
      if (lf != std::string::npos) {
        linha = buffer.substr(0, lf);
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        buffer.erase(0, lf + 1);
        return true;
      }
      if (buffer.size() > kLinhaMaximaResposta) {
        erro = "Reply line too long";
        return false;
      }
      char buf[4096];
      if (ssl) {
        ERR_clear_error();
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) {
          std::string espera;
          if (EsperarTls(n, espera)) continue;
          erro = espera.empty() ? "Connection closed: " + ErroOpenSsl() : espera;
          return false;
        }
        buffer.append(buf, static_cast<std::size_t>(n));
      } else {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          if (!Esperar(POLLIN, erro)) return false;
          continue;
        }
        if (n <= 0) {
          erro = n == 0 ? "Connection closed by the server" : DescricaoDoErro(errno);
          return false;
        }
        buffer.append(buf, static_cast<std::size_t>(n));
      }
    }
  }
};

SmtpClient::SmtpClient() = default;
SmtpClient::~SmtpClient() = default;

bool SmtpClient::TLSActive() const { return con_ && con_->ssl; }

void SmtpClient::CloseSocket() { con_.reset(); }

bool SmtpClient::Falha(std::string texto) {
  codigo_ = 0;
  resposta_ = std::move(texto);
  if (OnTrace) OnTrace("! " + resposta_);
  return false;
}

bool SmtpClient::LerResposta() {
  linhasResposta_.clear();
  std::string linha, erro;
  // The time-out bounds the whole reply, however many lines and however slowly they come.
  con_->prazo = Conexao::Prazo(Timeout);
  while (true) {
    if (!con_->LerLinha(linha, erro)) {
      CloseSocket();
      return Falha(erro);
    }
    if (OnTrace) OnTrace("< " + linha);
    linhasResposta_.push_back(linha);
    const bool formato = linha.size() >= 3 && linha[0] >= '1' && linha[0] <= '5' &&
                         linha[1] >= '0' && linha[1] <= '9' && linha[2] >= '0' && linha[2] <= '9';
    if (!formato) {
      CloseSocket();
      return Falha("Malformed reply: " + linha);
    }
    if (linha.size() == 3 || linha[3] != '-') break;
    if (static_cast<int>(linhasResposta_.size()) >= kLinhasMaximasResposta) {
      CloseSocket();
      return Falha("Reply too long");
    }
  }
  std::string texto;
  for (std::size_t i = 0; i < linhasResposta_.size(); ++i) {
    if (i) texto += "\r\n";
    texto += linhasResposta_[i];
  }
  // Every line of a reply carries the same code; one that does not ("550-" then "250 ") says
  // neither yes nor no, and taking its last line would read a refusal as an acceptance.
  for (const auto& l : linhasResposta_)
    if (l.compare(0, 3, linha, 0, 3) != 0) {
      CloseSocket();
      return Falha("Malformed reply (its lines carry different codes):\r\n" + texto);
    }
  codigo_ = (linha[0] - '0') * 100 + (linha[1] - '0') * 10 + (linha[2] - '0');
  resposta_ = std::move(texto);
  return true;
}

bool SmtpClient::Comando(std::string_view linha, std::string_view rastro) {
  // After a lost connection the reason it was lost stays the answer of every later step.
  if (!con_) return Falha(resposta_.empty() || codigo_ != 0 ? "Not connected" : resposta_);
  if (OnTrace) OnTrace("> " + std::string(rastro.empty() ? linha : rastro));
  std::string erro;
  if (!con_->Enviar(std::string(linha) + "\r\n", Timeout, erro)) {
    CloseSocket();
    return Falha(erro);
  }
  return LerResposta();
}

bool SmtpClient::Ehlo() {
  capacidades_.clear();
  const std::string nome = NomeDaMaquina();
  if (Comando("EHLO " + nome) && Aceita(2)) {
    esmtp_ = true;
    for (std::size_t i = 1; i < linhasResposta_.size(); ++i)
      capacidades_.push_back(linhasResposta_[i].size() > 4 ? linhasResposta_[i].substr(4) : "");
    return true;
  }
  if (!con_) return false;
  esmtp_ = false;
  return Comando("HELO " + nome) && Aceita(2);
}

std::string SmtpClient::FindCap(std::string_view value) const {
  for (const auto& c : capacidades_)
    if (ComecaSemCaixa(c, value)) return c;
  return {};
}

bool SmtpClient::IniciarTLS() {
  SemSigpipe semSigpipe;
  Conexao& c = *con_;
  auto falhar = [this](std::string texto) {
    CloseSocket();
    return Falha(std::move(texto));
  };
  ERR_clear_error();
  c.ctx = SSL_CTX_new(TLS_client_method());
  if (!c.ctx) return falhar("TLS setup failed: " + ErroOpenSsl());
  SSL_CTX_set_min_proto_version(c.ctx, TLS1_2_VERSION);
  if (VerifyCertificate) {
    const bool ok = CAFile.empty() ? SSL_CTX_set_default_verify_paths(c.ctx) == 1
                                   : SSL_CTX_load_verify_locations(c.ctx, CAFile.c_str(), nullptr) == 1;
    if (!ok) return falhar("Unable to load the trusted certificates: " + ErroOpenSsl());
    SSL_CTX_set_verify(c.ctx, SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_verify(c.ctx, SSL_VERIFY_NONE, nullptr);
  }
  c.ssl = SSL_new(c.ctx);
  if (!c.ssl || SSL_set_fd(c.ssl, c.fd) != 1) return falhar("TLS setup failed: " + ErroOpenSsl());
  if (VerifyCertificate) {
    const bool ok = EhEnderecoIp(TargetHost)
                        ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(c.ssl), TargetHost.c_str()) == 1
                        : SSL_set1_host(c.ssl, TargetHost.c_str()) == 1;
    if (!ok) return falhar("TLS setup failed: invalid host name");
  }
  if (!EhEnderecoIp(TargetHost)) SSL_set_tlsext_host_name(c.ssl, TargetHost.c_str());
  // Anything the server sent before the handshake must not be read as protected data.
  c.buffer.clear();
  // The whole handshake is bounded like one reply.
  c.prazo = Conexao::Prazo(Timeout);
  while (true) {
    const int r = SSL_connect(c.ssl);
    if (r == 1) break;
    std::string erro;
    if (c.EsperarTls(r, erro)) continue;
    std::string texto = "TLS handshake failed";
    const long v = SSL_get_verify_result(c.ssl);
    if (v != X509_V_OK) texto += std::string(": certificate not trusted: ") + X509_verify_cert_error_string(v);
    else if (const std::string o = ErroOpenSsl(); !o.empty()) texto += ": " + o;
    else if (!erro.empty()) texto += ": " + erro;
    SSL_free(c.ssl);  // no shutdown on a failed handshake
    c.ssl = nullptr;
    return falhar(texto);
  }
  if (OnTrace) OnTrace(std::string("* TLS started: ") + SSL_get_version(c.ssl));
  return true;
}

bool SmtpClient::Autenticar() {
  std::string mecanismos;
  for (const auto& c : capacidades_)
    if (ComecaSemCaixa(c, "AUTH ") || ComecaSemCaixa(c, "AUTH=")) mecanismos += " " + c.substr(5) + " ";
  auto oferece = [&](std::string_view m) {
    for (std::size_t p = 0; (p = mecanismos.find(' ', p)) != std::string::npos; ++p)
      if (ComecaSemCaixa(std::string_view(mecanismos).substr(p + 1), m) &&
          mecanismos.size() > p + 1 + m.size() && mecanismos[p + 1 + m.size()] == ' ')
        return true;
    return false;
  };
  if (!ArgumentoSeguro(Username) || !ArgumentoSeguro(Password))
    return Falha("Invalid character in the user name or password");
  if (oferece("PLAIN")) {
    std::string credencial;
    credencial += '\0';
    credencial += Username;
    credencial += '\0';
    credencial += Password;
    return Comando("AUTH PLAIN " + EncodeBase64(credencial), "AUTH PLAIN ****") && Aceita(2);
  }
  if (oferece("LOGIN")) {
    return Comando("AUTH LOGIN") && codigo_ == 334 &&
           Comando(EncodeBase64(Username), "****") && codigo_ == 334 &&
           Comando(EncodeBase64(Password), "****") && Aceita(2);
  }
  return Falha("The server offers no supported authentication (PLAIN or LOGIN)");
}

bool SmtpClient::Login() {
  CloseSocket();
  mensagemEnviada_ = false;
  mensagemEntregue_ = false;
  codigo_ = 0;
  resposta_.clear();
  capacidades_.clear();
  if (!ArgumentoSeguro(TargetHost)) return Falha("Invalid host name");
  addrinfo dica{};
  dica.ai_family = AF_UNSPEC;
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  const std::string porta = TargetPort.empty() ? "25" : TargetPort;
  if (const int r = getaddrinfo(TargetHost.c_str(), porta.c_str(), &dica, &lista); r != 0)
    return Falha("Unable to resolve " + TargetHost + ": " + gai_strerror(r));
  std::string erro = "Unable to connect";
  auto con = std::make_unique<Conexao>();
  con->fimSessao = Conexao::Prazo(SessionTimeout);
  con->prazo = Conexao::Prazo(ConnectTimeout);
  for (addrinfo* a = lista; a; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    con->fd = fd;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int r = connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS && con->Esperar(POLLOUT, erro)) {
      int soErro = 0;
      socklen_t tam = sizeof soErro;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErro, &tam);
      r = soErro == 0 ? 0 : -1;
      if (soErro) erro = DescricaoDoErro(soErro);
    } else if (r != 0 && errno != EINPROGRESS) {
      erro = DescricaoDoErro(errno);
    }
    if (r == 0) break;
    close(fd);
    con->fd = -1;
  }
  freeaddrinfo(lista);
  if (con->fd < 0) return Falha("Unable to connect to " + TargetHost + ":" + porta + ": " + erro);
  con_ = std::move(con);
  if (OnTrace) OnTrace("* connected to " + TargetHost + ":" + porta);

  if (FullSSL && !IniciarTLS()) return false;
  if (!LerResposta() || !Aceita(2) || !Ehlo()) return false;
  // TLS is started whenever the server offers it; a failed start ends the session rather than
  // going on in the clear.
  if (!TLSActive() && !FindCap("STARTTLS").empty()) {
    if (!Comando("STARTTLS") || !Aceita(2) || !IniciarTLS() || !Ehlo()) return false;
  }
  if (!Username.empty()) {
    if (AutoTLS && !TLSActive()) {
      // TLS was asked for: the credentials never go out in the clear.
      Comando("QUIT");
      CloseSocket();
      return Falha("The server does not offer STARTTLS: the user name and password are not sent "
                   "without TLS");
    }
    if (!Autenticar()) return false;
  }
  return true;
}

bool SmtpClient::Logout() {
  const bool ok = Comando("QUIT") && Aceita(2);
  CloseSocket();
  return ok;
}

bool SmtpClient::MailFrom(std::string_view address, std::size_t size) {
  if (!ArgumentoSeguro(address)) return Falha("Invalid character in the sender address");
  std::string cmd = "MAIL FROM:<" + std::string(address) + ">";
  if (esmtp_ && size > 0 && !FindCap("SIZE").empty()) cmd += " SIZE=" + std::to_string(size);
  return Comando(cmd) && Aceita(2);
}

bool SmtpClient::MailTo(std::string_view address) {
  if (!ArgumentoSeguro(address)) return Falha("Invalid character in the recipient address");
  std::string cmd = "RCPT TO:<" + std::string(address) + ">";
  if ((DSNSuccess || DSNFailure) && !FindCap("DSN").empty()) {
    cmd += " NOTIFY=";
    if (DSNSuccess) cmd += "SUCCESS";
    if (DSNSuccess && DSNFailure) cmd += ",";
    if (DSNFailure) cmd += "FAILURE";
  }
  return Comando(cmd) && Aceita(2);
}

bool SmtpClient::MailData(std::string_view message) {
  mensagemEnviada_ = false;
  mensagemEntregue_ = false;
  if (!Comando("DATA") || codigo_ != 354) return false;
  std::string dados;
  dados.reserve(message.size() + message.size() / 50 + 8);
  bool inicioDeLinha = true;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char ch = message[i];
    if (inicioDeLinha && ch == '.') dados += '.';
    if (ch == '\r' || ch == '\n') {
      dados += "\r\n";
      if (ch == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      inicioDeLinha = true;
      continue;
    }
    dados += ch;
    inicioDeLinha = false;
  }
  if (!inicioDeLinha) dados += "\r\n";
  if (OnTrace) OnTrace("> (" + std::to_string(dados.size()) + " bytes of message)");
  dados += ".";
  mensagemEnviada_ = true;
  // Written apart from its reply: once the final dot went out whole, a reply that never comes
  // leaves the message possibly delivered, where a write cut short delivers nothing.
  if (!con_) return Falha(resposta_.empty() || codigo_ != 0 ? "Not connected" : resposta_);
  if (OnTrace) OnTrace("> .");
  std::string erro;
  if (!con_->Enviar(dados + "\r\n", Timeout, erro)) {
    CloseSocket();
    return Falha(erro);
  }
  mensagemEntregue_ = true;
  return LerResposta() && Aceita(2);
}

}  // namespace fiscorra::platform
