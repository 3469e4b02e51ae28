#pragma once
// Loopback servers for the transport tests: tests/security/data/servidor_https.py (HTTPS) and
// proxy_connect.py (CONNECT proxy) run by /usr/bin/python3 on 127.0.0.1 at a free port, with
// certificates made by the openssl command (tests/security/data/certificados_teste.sh) in a
// temporary folder once per test program.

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

// A loopback server script of tests/security/data run by /usr/bin/python3; it prints its port
// on the first line. Stopped (by its process id) when the object goes.
class ServidorLocal {
public:
  ServidorLocal(const std::string& script, std::vector<std::string> argumentos) {
    std::vector<std::string> args{"/usr/bin/python3", (DataDir("security") / script).string()};
    args.insert(args.end(), argumentos.begin(), argumentos.end());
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
  ~ServidorLocal() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ServidorLocal(const ServidorLocal&) = delete;
  ServidorLocal& operator=(const ServidorLocal&) = delete;

  bool Pronto() const { return porta_ > 0; }
  int Porta() const { return porta_; }

private:
  pid_t pid_ = -1;
  int porta_ = 0;
};

// The HTTPS server (servidor_https.py). `certificado` names the server's pair (servidor,
// servidor_outraca, servidor_outronome); with `exigeCliente` the server requires a client
// certificate of the test CA; with `respostas` it serves canned answers from that folder.
class ServidorHttps : public ServidorLocal {
public:
  ServidorHttps(const std::string& certificado, bool exigeCliente,
                const std::string& respostas = {})
      : ServidorLocal("servidor_https.py", Argumentos(certificado, exigeCliente, respostas)) {}
  std::string Url(const std::string& caminho, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(Porta()) + caminho;
  }

private:
  static std::vector<std::string> Argumentos(const std::string& certificado, bool exigeCliente,
                                             const std::string& respostas) {
    const auto& c = CertificadosTeste::Obter();
    std::vector<std::string> args{"--cert", c.Arquivo(certificado + ".pem").string(), "--key",
                                  c.Arquivo(certificado + ".key").string()};
    if (exigeCliente) {
      args.push_back("--ca");
      args.push_back(c.Arquivo("ca.pem").string());
    }
    if (!respostas.empty()) {
      args.push_back("--respostas");
      args.push_back(respostas);
    }
    return args;
  }
};

// The CONNECT proxy (proxy_connect.py), with required Basic credentials when `usuario` is set.
class ProxyLocal : public ServidorLocal {
public:
  explicit ProxyLocal(const std::string& usuario = {}, const std::string& senha = {})
      : ServidorLocal("proxy_connect.py", usuario.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{
                                                                "--usuario", usuario, "--senha", senha}) {}
};

// Keeps proxies of the environment away from the loopback requests.
inline void SemProxyDoAmbiente() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                        "ALL_PROXY"})
    unsetenv(v);
}

}  // namespace fiscorra::test
