// Background sending: a clone of the component sends on a worker thread, one at a time in the
// process, and its events run on the GUI thread, the worker waiting for each.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "mail/FscMail.h"

namespace fiscorra::mail {

namespace {

// The thread that started the program runs the GUI.
const std::thread::id kThreadPrincipal = std::this_thread::get_id();

// Process-wide state lives as long as the process: a send may still be running when static
// objects are destroyed at exit.
struct Sincronizacao {
  struct Pedido {
    std::function<void()> tarefa;
    bool feito = false;
    std::exception_ptr erro;
  };
  std::mutex trava;
  std::condition_variable cv;
  std::deque<Pedido*> fila;
  std::function<void()> aviso;

  std::mutex travaEnvio;  // held by a background send for its whole duration
  int enviosAtivos = 0;    // guarded by `trava`
};

Sincronizacao& Estado() {
  static auto* estado = new Sincronizacao;
  return *estado;
}

// Runs `tarefa` on the GUI thread and waits for it; an exception it raises comes back here.
void Synchronize(const std::function<void()>& tarefa) {
  if (std::this_thread::get_id() == kThreadPrincipal) {
    tarefa();
    return;
  }
  auto& s = Estado();
  Sincronizacao::Pedido pedido;
  pedido.tarefa = tarefa;
  std::function<void()> aviso;
  {
    std::lock_guard lk(s.trava);
    s.fila.push_back(&pedido);
    aviso = s.aviso;
  }
  s.cv.notify_all();
  if (aviso) aviso();
  std::unique_lock lk(s.trava);
  s.cv.wait(lk, [&] { return pedido.feito; });
  if (pedido.erro) std::rethrow_exception(pedido.erro);
}

}  // namespace

bool CheckSynchronize(int esperaMs) {
  auto& s = Estado();
  std::unique_lock lk(s.trava);
  if (s.fila.empty() && esperaMs > 0)
    s.cv.wait_for(lk, std::chrono::milliseconds(esperaMs), [&] { return !s.fila.empty(); });
  bool algum = false;
  while (!s.fila.empty()) {
    auto* pedido = s.fila.front();
    s.fila.pop_front();
    lk.unlock();
    try {
      pedido->tarefa();
    } catch (...) {
      pedido->erro = std::current_exception();
    }
    lk.lock();
    pedido->feito = true;
    algum = true;
    s.cv.notify_all();
  }
  return algum;
}

void DefinirAvisoDeSincronizacao(std::function<void()> aviso) {
  auto& s = Estado();
  std::lock_guard lk(s.trava);
  s.aviso = std::move(aviso);
}

bool AguardarEnviosEmSegundoPlano(int esperaMs) {
  auto& s = Estado();
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(esperaMs);
  const bool principal = std::this_thread::get_id() == kThreadPrincipal;
  while (true) {
    {
      std::unique_lock lk(s.trava);
      if (s.enviosAtivos == 0) return true;
      if (std::chrono::steady_clock::now() >= limite) return false;
      if (!principal) {
        s.cv.wait_until(lk, std::min(limite, std::chrono::steady_clock::now() +
                                                 std::chrono::milliseconds(20)));
        continue;
      }
    }
    CheckSynchronize(20);
  }
}

// The worker of one background send. It owns the clone and frees it, and itself, at the end.
class TFscMailThread {
public:
  static void Iniciar(std::unique_ptr<TFscMail> clone) {
    auto* t = new TFscMailThread(std::move(clone));
    {
      std::lock_guard lk(Estado().trava);
      ++Estado().enviosAtivos;
    }
    try {
      std::thread([t] {
        t->Execute();
        delete t;
        auto& s = Estado();
        {
          std::lock_guard lk(s.trava);
          --s.enviosAtivos;
        }
        s.cv.notify_all();
      }).detach();
    } catch (...) {
      delete t;
      std::lock_guard lk(Estado().trava);
      --Estado().enviosAtivos;
      throw;
    }
  }

private:
  explicit TFscMailThread(std::unique_ptr<TFscMail> clone) : clone_(std::move(clone)) {}

  void Execute() noexcept {
    onMailProcess_ = clone_->OnMailProcess;
    onMailException_ = clone_->OnMailException;
    onAfter_ = clone_->OnAfterMailProcess;
    onBefore_ = clone_->OnBeforeMailProcess;
    std::lock_guard envio(Estado().travaEnvio);
    try {
      clone_->OnMailProcess = [this](TFscMail* mail, TMailStatus status) {
        status_ = status;
        if (onMailProcess_) Synchronize([&] { onMailProcess_(mail, status_); });
      };
      clone_->OnBeforeMailProcess = [this](TFscMail* mail) {
        if (onBefore_) Synchronize([&] { onBefore_(mail); });
      };
      clone_->OnAfterMailProcess = [this](TFscMail* mail) {
        if (onAfter_) Synchronize([&] { onAfter_(mail); });
      };
      clone_->OnMailException = [this](TFscMail* mail, const core::Exception& E, bool& ThrowIt) {
        Relatar(mail, E);
        ThrowIt = false;  // the clone never raises to this thread
      };
      clone_->UseThread = false;
      if (!terminated_) clone_->TransmitMessage();
    } catch (const core::EAbort&) {
      // the failure has been reported
    } catch (const std::exception& e) {
      // A failure that did not pass through the exception event (a handler that raised, no
      // memory) is reported through it too, unless it came from that handler itself.
      if (!relatando_) Relatar(clone_.get(), core::Exception(e.what()));
    } catch (...) {
      if (!relatando_) Relatar(clone_.get(), core::Exception("Unknown error sending mail"));
    }
    clone_.reset();
    terminated_ = true;
  }

  void Relatar(TFscMail* mail, const core::Exception& E) noexcept {
    excecao_ = E;
    throwIt_ = false;
    if (!onMailException_) return;
    relatando_ = true;
    try {
      Synchronize([&] { onMailException_(mail, excecao_, throwIt_); });
    } catch (...) {
      // a handler that raises cannot make the thread raise
    }
    relatando_ = false;
  }

  std::unique_ptr<TFscMail> clone_;
  TMailStatusEvent onMailProcess_;
  TMailExceptionEvent onMailException_;
  TMailNotifyEvent onAfter_;
  TMailNotifyEvent onBefore_;
  core::Exception excecao_{""};
  TMailStatus status_ = TMailStatus::pmsStartProcess;
  bool throwIt_ = false;
  bool relatando_ = false;
  bool terminated_ = false;
};

void TFscMail::DeliverInBackground(TFscMail* Mail) {
  if (!Mail) throw core::Exception("MailToClone not specified");
  auto clone = std::make_unique<TFscMail>(nullptr);
  clone->Assign(Mail);
  TFscMailThread::Iniciar(std::move(clone));
}

}  // namespace fiscorra::mail
