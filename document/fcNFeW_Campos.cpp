/*
 * Checks one attribute written into a start tag by size and presence, registering at most one
 * generator alert, the same three messages a field gets.
 */
#include "document/fcNFeW_Campos.h"

namespace fiscorra::document {

using core::TTipoCampoXml;

void CamposNFe::ConferirAtributo(std::string_view id, std::string_view tag, int min, int max,
                                 int ocorrencia, std::string_view valor,
                                 std::string_view descricao) {
  const int tamanho = core::TamanhoTexto(valor);
  // The checks are exclusive and run in order. An empty optional attribute (ocorrencia 0) raises
  // nothing, and the minimum applies only to a non-empty value: with min 2 and max 44, "A" is too
  // short.
  if (tamanho > max)
    w_.Gerador.RegistrarAlerta(id, tag, descricao, "Tamanho maior que o máximo permitido");
  else if (tamanho == 0 && ocorrencia != 0)
    w_.Gerador.RegistrarAlerta(id, tag, descricao, "Nenhum valor informado");
  else if (tamanho > 0 && tamanho < min)
    w_.Gerador.RegistrarAlerta(id, tag, descricao, "Tamanho menor que o mínimo permitido");
}

}  // namespace fiscorra::document
