#pragma once
// The numbers SEFAZ voided, as processed voidings (procInutNFe) tell them: those of a loaded
// folder, and those the program saved itself in its data folder when it voided them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/Numeracao.h"

namespace fiscorra::app {

struct TInutilizacaoRegistrada {
  TSerieDoEmitente Serie;
  int Inicial = 0, Final = 0;
  std::string nProt;
};

// The voidings a text registers: each top element procInutNFe (ProcInutNFe, as the component
// writes it) in the NF-e namespace that holds the issuer's signed request (inutNFe, whose
// signature refers to its infInut) and SEFAZ's answer (retInutNFe) registering it: a
// registering status with a protocol number and, where the answer names them, the request's
// issuer, state, environment, model, series and numbers. Anything else (a rejection, a request
// alone, a damaged or foreign text) voids nothing.
std::vector<TInutilizacaoRegistrada> InutilizacoesDoTexto(std::string_view texto);

// The processed-voiding files ("...-procInutNFe.xml", as the component names them, any letter
// case) under `pasta` and its sub-folders, at most `profundidade` levels down; links to folders
// are not followed. A folder that does not exist or cannot be read gives what was found.
std::vector<std::string> ArquivosDeInutilizacao(const std::string& pasta, std::size_t profundidade = 8);

}  // namespace fiscorra::app
