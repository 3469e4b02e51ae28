#pragma once
// The numbers SEFAZ voided, as processed voidings (procInutNFe) tell them: those of a loaded
// folder, and those the program saved itself in its data folder when it voided them.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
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
// signature over its infInut verifies) and SEFAZ's answer (retInutNFe) registering it: a
// registering status with a protocol number and, where the answer names them, the request's
// issuer (as it stands, a CNPJ's letters kept), environment, year, model, series and numbers, by
// the rule the voiding service applies to the answer (the answer's cUF is the serving
// authoriser's and is not compared; the state is the signed request's). Anything else (a
// rejection, a request alone, a damaged or foreign text) voids nothing.
std::vector<TInutilizacaoRegistrada> InutilizacoesDoTexto(std::string_view texto);

// The answers the component saves, found by the names it gives them (any letter case) under
// `pastas` and their sub-folders, at most `profundidade` levels down, each file once; links to
// folders are not followed, and a folder that does not exist or cannot be read gives what was
// found.
struct TArquivosSalvos {
  std::vector<std::string> Inutilizacoes;  // "...-procInutNFe.xml"
  // With the access key their name carries: a status query's bundle ("<key>-NFeDFe.xml") and a
  // processed event ("<type><key><sequence>-procEventoNFe.xml").
  std::vector<std::pair<std::string, std::string>> Eventos;  // file, key
  // A document the component saved under its standard name ("<key>-nfe.xml", or "<key>-2-nfe.xml"
  // beside another): the nfeProc a status query or an authorisation built from SEFAZ's protocol.
  std::vector<std::pair<std::string, std::string>> Documentos;  // file, key
};
TArquivosSalvos ArquivosSalvos(const std::vector<std::string>& pastas, std::size_t profundidade = 8);

}  // namespace fiscorra::app
