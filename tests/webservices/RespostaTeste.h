#pragma once
// An answer text read the way the services read one: its answer element found by name, wherever
// the text puts it, then read into its record.

#include <string>
#include <string_view>
#include <vector>

#include "webservices/mensagens/fcRespostaSefaz.h"

namespace fiscorra::test {

template <class Leitor>
auto LerResposta(std::string_view texto, const std::vector<std::string>& nomes, Leitor ler) {
  const webservices::TRespostaSefaz resposta(texto, nomes);
  return ler(resposta.Elemento());
}

}  // namespace fiscorra::test
