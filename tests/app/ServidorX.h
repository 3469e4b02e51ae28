#pragma once
// An X server of its own (Xvfb) for the tests that run the program in a real window.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace fiscorra::test {

// An Xvfb server on a free display, stopped when the object goes.
class ServidorX {
 public:
  ServidorX() {
    int canal[2];
    if (::pipe(canal) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(canal[0]);
      const std::string fd = std::to_string(canal[1]);
      const int nulo = ::open("/dev/null", O_WRONLY);
      ::dup2(nulo, 1);
      ::dup2(nulo, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-br", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(canal[1]);
    std::string numero;
    char c;
    while (::read(canal[0], &c, 1) == 1 && c != '\n') numero += c;
    ::close(canal[0]);
    if (!numero.empty()) display_ = ":" + numero;
  }
  ~ServidorX() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ServidorX(const ServidorX&) = delete;
  ServidorX& operator=(const ServidorX&) = delete;
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace fiscorra::test
