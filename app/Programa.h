#pragma once
// Program entry: the data module first, then the main window, then the message loop.

class QApplication;
class QCoreApplication;

namespace fiscorra::app {

// Name of the translator of Qt's own texts (qtbase_pt_BR) among the application's children.
inline constexpr const char* kTraducoesDoQt = "qtbase_pt_BR";
// Loads Qt's Brazilian Portuguese translations and installs them on the application, once.
void InstalarTraducoesDoQt(QCoreApplication& aplicacao);

// Runs the program on an existing application object; returns the exit code. With
// `sairAoMostrar` the loop ends as soon as the window is shown (used by the headless start test).
int ExecutarPrograma(QApplication& aplicacao, bool sairAoMostrar = false);

}  // namespace fiscorra::app
