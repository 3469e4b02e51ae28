#pragma once
// Program entry: the data module first, then the main window, then the message loop.

class QApplication;

namespace fiscorra::app {

// Runs the program on an existing application object; returns the exit code. With
// `sairAoMostrar` the loop ends as soon as the window is shown (used by the headless start test).
int ExecutarPrograma(QApplication& aplicacao, bool sairAoMostrar = false);

}  // namespace fiscorra::app
