/*
 * Exposes the service table built into the program as a string view over the generated byte array.
 * It also registers a copy of that table as a resource under kNomeRecursoServicosNFe.
 */
#include "webservices/configuracao/FscNFeServicos.h"

#include <cstddef>
#include <mutex>
#include <string>

#include "webservices/configuracao/FscDFeConfiguracoes.h"

namespace fiscorra::recursos {
// Written at build time from webservices/configuracao/FscNFeServicos.ini.
extern const unsigned char kFscNFeServicos[];
extern const std::size_t kFscNFeServicosTamanho;
}  // namespace fiscorra::recursos

namespace fiscorra::webservices {

std::string_view TabelaServicosNFeEmbutida() {
  return {reinterpret_cast<const char*>(recursos::kFscNFeServicos),
          recursos::kFscNFeServicosTamanho};
}

void RegistrarTabelaServicosNFe() {
  // call_once makes repeated or concurrent calls register the table only once per process.
  static std::once_flag registrado;
  std::call_once(registrado, [] {
    RegistrarRecurso(std::string(kNomeRecursoServicosNFe),
                     std::string(TabelaServicosNFeEmbutida()));
  });
}

}  // namespace fiscorra::webservices
