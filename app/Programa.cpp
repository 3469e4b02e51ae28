#include "app/Programa.h"

#include <QApplication>
#include <QTimer>

#include <memory>

#include "app/Dialogos.h"
#include "app/dmNFE.h"
#include "app/frmNFE.h"

namespace fiscorra::app {

int ExecutarPrograma(QApplication& aplicacao, bool sairAoMostrar) {
  aplicacao.setApplicationName("Fiscorra");
  std::unique_ptr<TdtmNFE> dm;
  ExecutarProtegido([&] { dm = std::make_unique<TdtmNFE>(); });
  if (!dm) return 1;
  TfrmNFE janela(*dm);
  janela.showMaximized();
  if (sairAoMostrar) QTimer::singleShot(0, &janela, [&janela] { janela.Sair1Click(); });
  return aplicacao.exec();
}

}  // namespace fiscorra::app
