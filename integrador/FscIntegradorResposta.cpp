/*
 * Parses an integrator answer into TIntegradorResposta: AnalisarResposta loads the text into
 * Leitor and reads the Identificador and IntegradorResposta groups under Integrador, and Zerar
 * resets the three fields between answers.
 */
#include "integrador/FscIntegradorResposta.h"

#include <limits>

namespace fiscorra::integrador {

using core::TTipoCampoXml;

void TIntegradorResposta::Zerar() {
  Identificador = 0;
  Codigo.clear();
  Valor.clear();
}

void TIntegradorResposta::AnalisarResposta(std::string_view resposta) {
  Leitor.SetArquivo(std::string(resposta));
  if (Leitor.ExtrairGrupo(1, "Integrador").empty()) return;
  if (!Leitor.ExtrairGrupo(2, "Identificador").empty()) {
    // A number that does not fit the field is no session of ours.
    const std::int64_t v = Leitor.LerCampo(TTipoCampoXml::ctInteiro, "valor").Inteiro();
    // Example: a valor of 3000000000 is above 2147483647, so Identificador becomes 0 instead of a
    // wrapped number.
    Identificador = v < std::numeric_limits<std::int32_t>::min() ||
                            v > std::numeric_limits<std::int32_t>::max()
                        ? 0
                        : static_cast<std::int32_t>(v);
  }
  if (!Leitor.ExtrairGrupo(2, "IntegradorResposta").empty()) {
    Codigo = Leitor.LerCampo(TTipoCampoXml::ctTexto, "Codigo").Texto();
    Valor = Leitor.LerCampo(TTipoCampoXml::ctTexto, "Valor").Texto();
  }
}

}  // namespace fiscorra::integrador
