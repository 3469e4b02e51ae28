#pragma once
// The integrator's command XML:
//   <Integrador><Identificador><Valor>session</Valor></Identificador>
//   <Componente Nome="..."><Metodo Nome="..."><Parametros>
//   <Parametro><Nome>...</Nome><Valor>...</Valor></Parametro> ...
//   </Parametros></Metodo></Componente></Integrador>
// written through a generator that the caller owns.

#include <cstdint>
#include <string_view>

#include "core/fcGerador.h"

namespace fiscorra::integrador {

class TMetodo {
public:
  explicit TMetodo(core::TGerador& gerador) : gerador_(&gerador) {}

  bool ComParametros = true;

  // Starts a new command in the generator's ArquivoFormatoXML (cleared first).
  void AbrirComando(std::int32_t numeroSessao, std::string_view nomeComponente,
                    std::string_view nomeMetodo);
  void FecharComando();

private:
  core::TGerador* gerador_;
};

class TParametro {
public:
  explicit TParametro(core::TGerador& gerador) : gerador_(&gerador) {}

  // One Parametro group. Without `escapar` the value is written as it is (a CDATA section).
  void EscreverParametro(std::string_view nome, std::string_view valor, bool escapar = true,
                         core::TTipoCampoXml tipo = core::TTipoCampoXml::ctTexto);

private:
  core::TGerador* gerador_;
};

}  // namespace fiscorra::integrador
