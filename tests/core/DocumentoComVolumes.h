#pragma once
// A document with `n` vol groups, each with two lacres: the reader's scaling test and its
// benchmark read the same text.

#include <string>

namespace fiscorra::test {

inline std::string DocumentoComVolumes(int n) {
  std::string s = "<NFe><infNFe><transp><modFrete>0</modFrete>";
  for (int i = 1; i <= n; ++i)
    s += "<vol><qVol>" + std::to_string(i) + "</qVol><esp>CAIXA</esp><pesoL>1.500</pesoL>"
         "<lacres><nLacre>A" + std::to_string(i) + "</nLacre></lacres>"
         "<lacres><nLacre>B" + std::to_string(i) + "</nLacre></lacres></vol>";
  return s + "</transp></infNFe></NFe>";
}

}  // namespace fiscorra::test
