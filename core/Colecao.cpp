/*
 * Raises the list's out-of-bounds Exception, with the rejected index in its message.
 */
#include "core/Colecao.h"

#include "core/Numero.h"

namespace fiscorra::core {

void ErroIndiceLista(long long indice) {
  throw Exception("List index out of bounds (" + InteiroParaTexto(indice) + ")");
}

}  // namespace fiscorra::core
