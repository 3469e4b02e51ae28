#pragma once
// Header of an integrator answer: the session it belongs to and the integrator's own code and
// value ("EE" marks an error answer).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/fcLeitor.h"

namespace fiscorra::integrador {

class TIntegradorResposta {
public:
  core::TLeitor Leitor;
  std::int32_t Identificador = 0;
  std::string Codigo;
  std::string Valor;

  void Zerar();
  // Reads the Integrador group of the answer, when there is one; the fields keep their values
  // otherwise.
  void AnalisarResposta(std::string_view resposta);
};

}  // namespace fiscorra::integrador
