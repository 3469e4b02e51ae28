/*
 * Builds the integrator's command XML in a caller-owned TGerador: AbrirComando clears the output
 * and opens the groups, EscreverParametro adds one Parametro group per call, and FecharComando
 * closes them in reverse order. ComParametros must hold the same value at both calls so the
 * Parametros tags match.
 */
#include "integrador/fcVFPe.h"

#include <string>

namespace fiscorra::integrador {

using core::TTipoCampoXml;

void TMetodo::AbrirComando(std::int32_t numeroSessao, std::string_view nomeComponente,
                           std::string_view nomeMetodo) {
  core::TGerador& g = *gerador_;
  g.ArquivoFormatoXML.clear();
  g.SetCaminhoDosGrupos("");
  g.GerarGrupo("Integrador");
  g.GerarGrupo("Identificador");
  g.GerarCampo(TTipoCampoXml::ctTexto, "", "Valor", 1, 99, 1, std::to_string(numeroSessao),
               "Valor do Identificador");
  g.GerarGrupo("/Identificador");
  // Both names are escaped for an attribute, so a quote inside a name cannot end the Nome
  // attribute early.
  g.GerarGrupo("Componente Nome=\"" + core::EscaparAtributoXml(nomeComponente) + "\"");
  g.GerarGrupo("Metodo Nome=\"" + core::EscaparAtributoXml(nomeMetodo) + "\"");
  if (ComParametros) g.GerarGrupo("Parametros");
}

void TMetodo::FecharComando() {
  core::TGerador& g = *gerador_;
  if (ComParametros) g.GerarGrupo("/Parametros");
  g.GerarGrupo("/Metodo");
  g.GerarGrupo("/Componente");
  g.GerarGrupo("/Integrador");
}

void TParametro::EscreverParametro(std::string_view nome, std::string_view valor, bool escapar,
                                   TTipoCampoXml tipo) {
  core::TGerador& g = *gerador_;
  g.GerarGrupo("Parametro");
  g.GerarCampo(TTipoCampoXml::ctTexto, "", "Nome", 1, 99, 1, nome, "Nome do Parâmetro");
  // Only the value takes the caller's tipo and escapar; the name is always escaped text.
  g.GerarCampo(tipo, "", "Valor", 1, 99, 1, valor, "Valor do Parâmetro", escapar);
  g.GerarGrupo("/Parametro");
}

}  // namespace fiscorra::integrador
