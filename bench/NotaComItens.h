#pragma once
// A processed NF-e 4.00 with n items for the reader and writer benchmarks: the reader's richest
// fixture (written by hand, not by our writer) with its six items repeated in turn and
// renumbered.

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Arquivos.h"

namespace fiscorra::bench {

inline std::string NotaComItens(int n) {
  const std::string modelo = Fixture("document/data/leitor-nfe-400-proc.xml");
  const std::size_t inicio = modelo.find("<det ");
  const std::size_t fimUltimo = modelo.rfind("</det>");
  if (inicio == std::string::npos || fimUltimo == std::string::npos)
    throw std::runtime_error("fixture without items");
  const std::size_t fim = fimUltimo + 6;
  std::vector<std::string> itens;  // each without its start tag
  for (std::size_t p = inicio; p < fim;) {
    const std::size_t corpo = modelo.find('>', p) + 1;
    const std::size_t f2 = modelo.find("</det>", corpo) + 6;
    itens.push_back(modelo.substr(corpo, f2 - corpo));
    p = modelo.find("<det ", f2);
    if (p == std::string::npos || p > fim) break;
  }
  std::string r = modelo.substr(0, inicio);
  for (int i = 0; i < n; ++i)
    r += "<det nItem=\"" + std::to_string(i + 1) + "\">" +
         itens[static_cast<std::size_t>(i) % itens.size()] + "\n";
  r += modelo.substr(fim);
  return r;
}

}  // namespace fiscorra::bench
