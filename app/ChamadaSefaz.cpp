#include "app/ChamadaSefaz.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

#include "core/FscDFeException.h"

namespace fiscorra::app {

namespace {
thread_local bool tNaChamada = false;
}  // namespace

bool NaThreadDaChamadaSefaz() { return tNaChamada; }

void TChamadaSefaz::Executar(const std::string& descricao, const std::function<void()>& trabalho) {
  if (FEmAndamento)
    throw core::Exception(tr("Aguarde o fim da chamada à SEFAZ em andamento.").toStdString());
  if (QCoreApplication::instance() == nullptr) {
    trabalho();
    return;
  }
  FEmAndamento = true;
  struct Fim {
    TChamadaSefaz& c;
    ~Fim() {
      c.FEmAndamento = false;
      if (c.AoMudarEstado) c.AoMudarEstado(false);
    }
  } fim{*this};
  if (AoMudarEstado) AoMudarEstado(true);
  if (AoProgredir) AoProgredir(descricao, 0);

  std::atomic<bool> terminou{false};
  std::exception_ptr erro;
  std::thread executor([&] {
    tNaChamada = true;
    try {
      trabalho();
    } catch (...) {
      erro = std::current_exception();
    }
    terminou = true;
  });
  // The window goes on with its events until the call ends; the loop looks at the call a
  // few times a second and tells how long it has been running.
  QEventLoop espera;
  QElapsedTimer relogio;
  relogio.start();
  QTimer vigia;
  int segundos = 0;
  QObject::connect(&vigia, &QTimer::timeout, &espera, [&] {
    if (terminou) {
      espera.quit();
      return;
    }
    const int agora = static_cast<int>(relogio.elapsed() / 1000);
    if (agora != segundos && AoProgredir) AoProgredir(descricao, agora);
    segundos = agora;
  });
  vigia.start(50);
  if (!terminou) espera.exec();
  executor.join();
  if (erro) std::rethrow_exception(erro);
}

}  // namespace fiscorra::app
