#pragma once
// Loopback HTTPS server for the transport tests: tests/security/data/servidor_https.py run by
// /usr/bin/python3 on 127.0.0.1 at a free port, with certificates made by the openssl command
// (tests/security/data/certificados_teste.sh) in a temporary folder once per test program.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

extern char** environ;

namespace fiscorra::test {

// The certificates, made once; Pronto() is false (with Falha()) when the tools are missing.
class CertificadosTeste {
public:
  static const CertificadosTeste& Obter() {
    static CertificadosTeste c;
    return c;
  }
  bool Pronto() const { return falha_.empty(); }
  const std::string& Falha() const { return falha_; }
  fs::path Arquivo(const std::string& nome) const { return dir_.path() / nome; }
  std::string Ler(const std::string& nome) const { return LerArquivo(Arquivo(nome)); }

private:
  CertificadosTeste() {
    if (!TemPrograma("openssl")) {
      falha_ = "tool not installed: openssl";
      return;
    }
    if (!fs::exists("/usr/bin/python3")) {
      falha_ = "/usr/bin/python3 not installed";
      return;
    }
    std::string saida;
    const auto script = DataDir("security") / "certificados_teste.sh";
    if (RunCommand("sh " + Aspas(script.string()) + " " + Aspas(dir_.path().string()), &saida) != 0)
      falha_ = "certificate generation failed: " + saida;
  }
  TempDir dir_;
  std::string falha_;
};

#define FSC_REQUIRE_CERTIFICADOS()                                                       \
  do {                                                                                   \
    if (!::fiscorra::test::CertificadosTeste::Obter().Pronto())                          \
      GTEST_SKIP() << ::fiscorra::test::CertificadosTeste::Obter().Falha();              \
  } while (0)

class ServidorHttps {
public:
  // `certificado` names the server's pair (servidor, servidor_outraca, servidor_outronome);
  // with `exigeCliente` the server requires a client certificate of the test CA.
  ServidorHttps(const std::string& certificado, bool exigeCliente) {
    const auto& c = CertificadosTeste::Obter();
    std::vector<std::string> args{"/usr/bin/python3",
                                  (DataDir("security") / "servidor_https.py").string(),
                                  "--cert", c.Arquivo(certificado + ".pem").string(),
                                  "--key", c.Arquivo(certificado + ".key").string()};
    if (exigeCliente) {
      args.push_back("--ca");
      args.push_back(c.Arquivo("ca.pem").string());
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int canal[2];
    if (pipe(canal) != 0) return;
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
    posix_spawn_file_actions_addclose(&acoes, canal[0]);
    if (posix_spawn(&pid_, argv[0], &acoes, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&acoes);
    close(canal[1]);
    // The port is the first line; give the interpreter at most 15 s to start.
    std::string linha;
    pollfd p{canal[0], POLLIN, 0};
    while (pid_ > 0 && linha.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
      char buf[64];
      ssize_t n = read(canal[0], buf, sizeof buf);
      if (n <= 0) break;
      linha.append(buf, static_cast<std::size_t>(n));
    }
    close(canal[0]);
    porta_ = std::atoi(linha.c_str());
  }
  ~ServidorHttps() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ServidorHttps(const ServidorHttps&) = delete;
  ServidorHttps& operator=(const ServidorHttps&) = delete;

  bool Pronto() const { return porta_ > 0; }
  int Porta() const { return porta_; }
  std::string Url(const std::string& caminho, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(porta_) + caminho;
  }

private:
  pid_t pid_ = -1;
  int porta_ = 0;
};

// Keeps proxies of the environment away from the loopback requests.
inline void SemProxyDoAmbiente() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                        "ALL_PROXY"})
    unsetenv(v);
}

}  // namespace fiscorra::test
