#pragma once
// A loopback SMTP server (aiosmtpd, tests/mail/data/servidor_smtp.py) started by a test on
// 127.0.0.1 and a free port, stopped when the object goes; and the reading of a received
// message with Python's email package (ler_mensagem.py).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace fiscorra::test {

inline bool TemAiosmtpd() {
  return RunCommand("/usr/bin/python3 -c 'import aiosmtpd' >/dev/null 2>&1") == 0;
}

#define FSC_REQUIRE_AIOSMTPD()                                                              \
  do {                                                                                      \
    if (!::fiscorra::test::TemAiosmtpd())                                                   \
      GTEST_SKIP() << "python3-aiosmtpd not installed (scripts/setup installs it)";         \
  } while (0)

// A JSON string literal of a text (enough for the values the tests compare).
inline std::string Json(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + "\"";
}

class ServidorSmtp {
public:
  explicit ServidorSmtp(const std::vector<std::string>& extras = {}) {
    const std::string script = (DataDir("mail") / "servidor_smtp.py").string();
    const std::string portFile = (pasta_ / "port").string();
    std::vector<std::string> args = {"/usr/bin/python3", script, "--port-file", portFile,
                                     "--out", pasta_.path().string(), "--lifetime", "60"};
    args.insert(args.end(), extras.begin(), extras.end());
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // The server's warnings and log go to a file beside what it received.
      if (FILE* log = std::fopen((pasta_ / "server.log").c_str(), "w")) {
        dup2(fileno(log), 2);
        dup2(fileno(log), 1);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 200 && pid_ > 0; ++i) {  // up to 10 s
      std::error_code ec;
      if (fs::exists(portFile, ec)) {
        porta_ = LerArquivo(portFile);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~ServidorSmtp() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ServidorSmtp(const ServidorSmtp&) = delete;
  ServidorSmtp& operator=(const ServidorSmtp&) = delete;

  bool Pronto() const { return !porta_.empty(); }
  const std::string& Porta() const { return porta_; }
  const fs::path& Pasta() const { return pasta_.path(); }

  // A counter of stats.json ("mail", "rcpt", "auth", "data" (messages received),
  // "data_commands", "connections").
  int Contador(const std::string& chave) const {
    const std::string s = LerArquivo(pasta_ / "stats.json");
    std::smatch m;
    if (std::regex_search(s, m, std::regex("\"" + chave + "\": (\\d+)"))) return std::stoi(m[1]);
    return -1;
  }
  std::string Stats() const { return LerArquivo(pasta_ / "stats.json"); }
  std::string Envelope(int n) const { return LerArquivo(pasta_ / ("msg-" + std::to_string(n) + ".json")); }
  std::string Bruta(int n) const { return LerArquivo(pasta_ / ("msg-" + std::to_string(n) + ".eml")); }
  bool Recebeu(int n) const { return fs::exists(pasta_ / ("msg-" + std::to_string(n) + ".eml")); }

private:
  TempDir pasta_;
  pid_t pid_ = -1;
  std::string porta_;
};

// What Python's email package reads from a message file: key -> JSON value text; the decoded
// bytes of leaf part N in `pasta`/part-N.bin.
inline std::map<std::string, std::string> LerMensagem(const fs::path& arquivo, const fs::path& pasta) {
  std::string saida;
  const std::string script = (DataDir("mail") / "ler_mensagem.py").string();
  std::map<std::string, std::string> r;
  if (RunCommand("/usr/bin/python3 " + Aspas(script) + " " + Aspas(arquivo.string()) + " " +
                     Aspas(pasta.string()),
                 &saida, true) != 0) {
    ADD_FAILURE() << "the email package could not read the message:\n" << saida;
    return r;
  }
  std::size_t ini = 0;
  while (ini < saida.size()) {
    std::size_t fim = saida.find('\n', ini);
    if (fim == std::string::npos) fim = saida.size();
    const std::string linha = saida.substr(ini, fim - ini);
    const std::size_t tab = linha.find('\t');
    if (tab != std::string::npos) r[linha.substr(0, tab)] = linha.substr(tab + 1);
    ini = fim + 1;
  }
  return r;
}

// The decoded text of the first leaf part of message `n` the server received that holds
// `marca` (the XML attachment, say); empty when none does.
inline std::string ParteDaMensagem(const ServidorSmtp& smtp, int n, const std::string& marca) {
  TempDir partes;
  LerMensagem(smtp.Pasta() / ("msg-" + std::to_string(n) + ".eml"), partes.path());
  for (const auto& e : fs::directory_iterator(partes.path()))
    if (std::string t = LerArquivo(e.path()); t.find(marca) != std::string::npos) return t;
  return {};
}

// A CA, a server certificate for 127.0.0.1 signed by it, and a second CA that signed nothing.
struct CertificadosDeTeste {
  fs::path ca, outraCa, cert, chave;
  bool ok = false;
  explicit CertificadosDeTeste(const fs::path& pasta) {
    ca = pasta / "ca.pem";
    outraCa = pasta / "outra-ca.pem";
    cert = pasta / "server.pem";
    chave = pasta / "server.key";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string cmds =
        "cd " + Aspas(pasta.string()) + " && " +
        "openssl req -x509" + ec + "-keyout ca.key -out ca.pem -days 2 -subj /CN=Teste-CA && " +
        "openssl req -x509" + ec + "-keyout outra-ca.key -out outra-ca.pem -days 2 -subj /CN=Outra-CA && " +
        "openssl req" + ec + "-keyout server.key -out server.csr -subj /CN=127.0.0.1 && " +
        "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && " +
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile ext.cnf -out server.pem";
    std::string saida;
    ok = RunCommand("(" + cmds + ")", &saida) == 0;
    if (!ok) ADD_FAILURE() << saida;
  }
};

}  // namespace fiscorra::test
