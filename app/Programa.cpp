#include "app/Programa.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <memory>

#include "app/Dialogos.h"
#include "app/dmNFE.h"
#include "app/frmNFE.h"

namespace fiscorra::app {

void InstalarTraducoesDoQt(QCoreApplication& aplicacao) {
  if (aplicacao.findChild<QTranslator*>(kTraducoesDoQt, Qt::FindDirectChildrenOnly)) return;
  // Qt's own texts (standard buttons, the file and colour pickers, the print dialogs) in the
  // program's language. Without Debian's translations Qt speaks English and the program goes on.
  auto* traducoes = new QTranslator(&aplicacao);
  traducoes->setObjectName(kTraducoesDoQt);
  if (traducoes->load(QLocale(QLocale::Portuguese, QLocale::Brazil), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    aplicacao.installTranslator(traducoes);
    return;
  }
  delete traducoes;
}

int ExecutarPrograma(QApplication& aplicacao, bool sairAoMostrar) {
  aplicacao.setApplicationName("Fiscorra");
  InstalarTraducoesDoQt(aplicacao);
  std::unique_ptr<TdtmNFE> dm;
  ExecutarProtegido([&] { dm = std::make_unique<TdtmNFE>(); });
  if (!dm) return 1;
  TfrmNFE janela(*dm);
  janela.showMaximized();
  if (sairAoMostrar) QTimer::singleShot(0, &janela, [&janela] { janela.Sair1Click(); });
  return aplicacao.exec();
}

}  // namespace fiscorra::app
