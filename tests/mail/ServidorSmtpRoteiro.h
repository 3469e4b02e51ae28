#pragma once
// A loopback SMTP peer written in the test: it accepts connections on 127.0.0.1 one after the
// other and plays, on each, a script of the test's own (what a real server would never do:
// drip its replies, answer with lines of different codes). The script runs on the server's
// thread; it ends when the client goes or the server object is destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fiscorra::test {

class SessaoSmtpRoteiro {
public:
  SessaoSmtpRoteiro(int fd, const std::atomic<bool>& parar) : fd_(fd), parar_(parar) {}

  bool Enviar(const std::string& texto) {
    for (std::size_t enviado = 0; enviado < texto.size();) {
      const ssize_t n = send(fd_, texto.data() + enviado, texto.size() - enviado, MSG_NOSIGNAL);
      if (n <= 0) return false;
      enviado += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Sends the text one byte at a time, `intervalo` apart; false when the client went away.
  bool Gotejar(const std::string& texto, std::chrono::milliseconds intervalo) {
    for (char c : texto)
      if (!Enviar(std::string(1, c)) || !Pausa(intervalo)) return false;
    return true;
  }
  // Sleeps; false when the server is stopping.
  bool Pausa(std::chrono::milliseconds t) {
    const auto fim = std::chrono::steady_clock::now() + t;
    while (std::chrono::steady_clock::now() < fim) {
      if (parar_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !parar_;
  }
  // The next command line without CR LF; false when the client closed or the server stops.
  bool LerLinha(std::string& linha) {
    while (true) {
      const std::size_t lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        linha = buffer_.substr(0, lf);
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        buffer_.erase(0, lf + 1);
        return true;
      }
      pollfd p{fd_, POLLIN, 0};
      if (parar_) return false;
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

private:
  int fd_;
  const std::atomic<bool>& parar_;
  std::string buffer_;
};

class ServidorSmtpRoteiro {
public:
  using Roteiro = std::function<void(SessaoSmtpRoteiro&)>;

  explicit ServidorSmtpRoteiro(Roteiro roteiro) : roteiro_(std::move(roteiro)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t tam = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &tam);
    porta_ = std::to_string(ntohs(a.sin_port));
    thread_ = std::thread([this] {
      while (!parar_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        ++conexoes_;
        SessaoSmtpRoteiro sessao(c, parar_);
        roteiro_(sessao);
        close(c);
      }
    });
  }
  ~ServidorSmtpRoteiro() {
    parar_ = true;
    thread_.join();
    close(fd_);
  }
  ServidorSmtpRoteiro(const ServidorSmtpRoteiro&) = delete;
  ServidorSmtpRoteiro& operator=(const ServidorSmtpRoteiro&) = delete;

  const std::string& Porta() const { return porta_; }
  int Conexoes() const { return conexoes_; }

private:
  Roteiro roteiro_;
  int fd_;
  std::string porta_;
  std::atomic<bool> parar_{false};
  std::atomic<int> conexoes_{0};
  std::thread thread_;
};

// A script that greets and answers every command with "250 OK", except the replies given for
// commands starting with a prefix (in upper case); "DATA" gets 354, and the final dot of the
// message gets the reply given for "." ("250 Queued" when none). Replies hold their own CR LF.
inline ServidorSmtpRoteiro::Roteiro RoteiroComRespostas(
    std::vector<std::pair<std::string, std::string>> respostas, std::string saudacao = "220 roteiro.test ESMTP\r\n") {
  return [respostas = std::move(respostas), saudacao = std::move(saudacao)](SessaoSmtpRoteiro& s) {
    if (!s.Enviar(saudacao)) return;
    std::string linha;
    bool dados = false;
    while (s.LerLinha(linha)) {
      if (dados) {
        if (linha == ".") {
          dados = false;
          std::string resposta = "250 Queued\r\n";
          for (const auto& [prefixo, r] : respostas)
            if (prefixo == ".") resposta = r;
          if (!s.Enviar(resposta)) return;
        }
        continue;
      }
      std::string resposta = "250 OK\r\n";
      if (linha.rfind("DATA", 0) == 0) resposta = "354 Go ahead\r\n";
      for (const auto& [prefixo, r] : respostas)
        if (prefixo != "." && linha.rfind(prefixo, 0) == 0) resposta = r;
      if (!s.Enviar(resposta)) return;
      if (resposta.rfind("354", 0) == 0) dados = true;
      if (linha == "QUIT") return;
    }
  };
}

}  // namespace fiscorra::test
