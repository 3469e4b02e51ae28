// The built program, as its own process in a real window (Xvfb), after it opened the
// certificate store with a SoftHSM token behind p11-kit: closed by the operator, it ends with
// exit code 0 (not killed by a signal on its way out).
//
// The test plays the keyboard and the window manager over the X protocol: Ctrl+S opens the
// settings dialog, which looks up the profile's certificate (on the token) to show its validity;
// then each window is asked to close (WM_DELETE_WINDOW), as a window's close button does.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/FscUtil.h"
#include "tests/app/ServidorX.h"
#include "tests/platform/CertstoreTeste.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace fiscorra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits up to `prazo` for `pronto`, looking every 100 ms.
bool EsperarAte(const std::function<bool()>& pronto, std::chrono::seconds prazo) {
  const auto fim = std::chrono::steady_clock::now() + prazo;
  while (!pronto()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// A client of the X server that does what a window manager and a keyboard do to the program.
class ClienteX {
 public:
  explicit ClienteX(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    // A window may go away between listing and asking about it.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~ClienteX() {
    if (d_) XCloseDisplay(d_);
  }
  ClienteX(const ClienteX&) = delete;
  ClienteX& operator=(const ClienteX&) = delete;
  bool Pronto() const { return d_ != nullptr; }

  // The top-level window on screen whose title is `titulo`; 0 when there is none.
  Window Janela(const std::string& titulo) {
    Window raiz = DefaultRootWindow(d_), r = 0, pai = 0, *filhos = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d_, raiz, &r, &pai, &filhos, &n)) return 0;
    Window achada = 0;
    for (unsigned i = 0; i < n && achada == 0; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d_, filhos[i], &a) && a.map_state == IsViewable &&
          Titulo(filhos[i]) == titulo)
        achada = filhos[i];
    }
    if (filhos) XFree(filhos);
    return achada;
  }

  // Gives the window the keyboard focus and types `tecla` with the modifiers held.
  void Teclar(Window janela, KeySym tecla, unsigned modificadores) {
    XSetInputFocus(d_, janela, RevertToParent, CurrentTime);
    XKeyEvent e{};
    e.display = d_;
    e.window = janela;
    e.root = DefaultRootWindow(d_);
    e.time = CurrentTime;
    e.same_screen = True;
    e.keycode = XKeysymToKeycode(d_, tecla);
    e.state = modificadores;
    e.type = KeyPress;
    XSendEvent(d_, janela, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
    e.type = KeyRelease;
    XSendEvent(d_, janela, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
    XFlush(d_);
  }

  // What a window's close button does: the window manager asks the window to close.
  void PedirFechamento(Window janela) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = janela;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, janela, False, NoEventMask, &e);
    XFlush(d_);
  }

 private:
  // The window's title as UTF-8 (_NET_WM_NAME, which Qt sets).
  std::string Titulo(Window janela) {
    Atom tipo = 0;
    int formato = 0;
    unsigned long n = 0, resto = 0;
    unsigned char* dados = nullptr;
    std::string r;
    if (XGetWindowProperty(d_, janela, XInternAtom(d_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d_, "UTF8_STRING", False), &tipo, &formato, &n, &resto,
                           &dados) == Success &&
        dados != nullptr) {
      r.assign(reinterpret_cast<const char*>(dados), n);
    }
    if (dados) XFree(dados);
    return r;
  }

  Display* d_;
};

// Variables of this process that the program gets set otherwise.
const char* const kTrocadas[] = {"DISPLAY=", "QT_QPA_PLATFORM=", "FISCORRA_HOME=", "XDG_DATA_HOME=",
                                 "FSC_PKCS11_MODULE="};

// True when the process `pid` has the shared library `nome` mapped.
bool Carregou(pid_t pid, const std::string& nome) {
  std::string mapas;
  try {
    mapas = LerArquivo("/proc/" + std::to_string(pid) + "/maps");
  } catch (const std::exception&) {
    return false;
  }
  return mapas.find(nome) != std::string::npos;
}

TEST(SaidaDoPrograma, FechadoDepoisDeAbrirOStoreComTokenSaiComCodigoZero) {
  FSC_REQUIRE_TOOL("Xvfb");
  auto& material = MaterialCertificados::Instancia();
  if (!material.TemToken()) GTEST_SKIP() << "SoftHSM not installed (scripts/setup installs softhsm2)";
  ServidorX x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  ClienteX cliente(x.Display());
  ASSERT_TRUE(cliente.Pronto());

  TempDir casa;
  // One issuer profile whose certificate is the token's: opening the settings looks it up.
  core::GravarArquivo((casa / "dados.xml").string(),
                      "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><ROWDATA>"
                      "<ROW TX_EMITENTE=\"Mercearia Boa Vista\" TX_UF=\"SP\" TP_AMBIENTE=\"2\" CD_CERTIFICADO=\"" +
                          std::string(MaterialCertificados::kSerieToken) + "\"/></ROWDATA></DATAPACKET>");

  // The program's environment: this one's, on the new display, with the token reached as the
  // user's programs reach it (p11-kit and the modules it knows, SoftHSM's configuration naming
  // the test token).
  std::vector<std::string> ambiente;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    const auto trocada = [&v](const char* nome) { return v.starts_with(nome); };
    if (std::none_of(std::begin(kTrocadas), std::end(kTrocadas), trocada)) ambiente.push_back(v);
  }
  ambiente.push_back("DISPLAY=" + x.Display());
  ambiente.push_back("QT_QPA_PLATFORM=xcb");
  ambiente.push_back("FISCORRA_HOME=" + casa.path().string());
  ambiente.push_back("XDG_DATA_HOME=" + (casa / "usuario").string());
  std::vector<char*> envp;
  for (auto& v : ambiente) envp.push_back(v.data());
  envp.push_back(nullptr);

  const std::string programa = std::string(FSC_PASTA_PROGRAMA) + "/fiscorra";
  ASSERT_TRUE(fs::exists(programa));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execle(programa.c_str(), programa.c_str(), static_cast<char*>(nullptr), envp.data());
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  int estado = 0;
  bool terminou = false;
  auto terminouSozinho = [&] {
    if (!terminou && ::waitpid(pid, &estado, WNOHANG) == pid) terminou = true;
    return terminou;
  };

  Window janela = 0, configuracoes = 0;
  EXPECT_TRUE(EsperarAte([&] { return terminouSozinho() || (janela = cliente.Janela("Fiscorra")) != 0; }, 30s))
      << "the main window did not appear";
  EXPECT_FALSE(terminou) << "fiscorra ended before its window was closed";
  if (janela != 0 && !terminou) {
    // Ctrl+S: the settings; pressed again every second while the dialog has not shown up.
    int tentativa = 0;
    EXPECT_TRUE(EsperarAte(
        [&] {
          if (terminouSozinho()) return true;
          configuracoes = cliente.Janela("Configurações");
          if (configuracoes == 0 && tentativa++ % 10 == 0) cliente.Teclar(janela, XK_s, ControlMask);
          return configuracoes != 0;
        },
        30s))
        << "the settings dialog did not open";
    EXPECT_TRUE(Carregou(pid, "libp11-kit.so")) << "the store was not opened";
    EXPECT_TRUE(Carregou(pid, "libsofthsm2.so")) << "the token module was not loaded";
    // Each close is asked again every second until it is done.
    int vez = 0;
    if (configuracoes != 0) {
      EXPECT_TRUE(EsperarAte(
          [&] {
            if (terminouSozinho() || cliente.Janela("Configurações") == 0) return true;
            if (vez++ % 10 == 0) cliente.PedirFechamento(configuracoes);
            return false;
          },
          30s))
          << "the settings dialog did not close";
    }
    vez = 0;
    EXPECT_TRUE(EsperarAte(
        [&] {
          if (terminouSozinho()) return true;
          if (vez++ % 10 == 0) cliente.PedirFechamento(janela);
          return false;
        },
        30s))
        << "fiscorra did not end when its window was closed";
  }
  if (!terminou) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &estado, 0);
    FAIL() << "fiscorra was still running and was killed";
  }
  EXPECT_TRUE(WIFEXITED(estado)) << "ended by signal " << (WIFSIGNALED(estado) ? WTERMSIG(estado) : 0);
  if (WIFEXITED(estado)) {
    EXPECT_EQ(WEXITSTATUS(estado), 0);
  }
}

}  // namespace
}  // namespace fiscorra::test
