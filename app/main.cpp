/*
 * Builds the Qt application and returns ExecutarPrograma's result as the process's exit status.
 */
#include <QApplication>

#include "app/Programa.h"

int main(int argc, char** argv) {
  QApplication aplicacao(argc, argv);
  return fiscorra::app::ExecutarPrograma(aplicacao);
}
