/*
 * Builds the consStatServ service-status request. The constructor fixes the root suffix, the raw
 * namespace attribute, the version and whether cUF appears, and MontarXML writes them with tpAmb
 * into the generator.
 */
#include "webservices/mensagens/fcConsStatServ.h"

#include <utility>

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

TConsStatServ::TConsStatServ(std::string versao_, std::string atributoNamespace,
                             std::string sufixoTag, bool gerarcUF)
    : versao(std::move(versao_)),
      AtributoNamespace(std::move(atributoNamespace)),
      SufixoTag(std::move(sufixoTag)),
      GerarcUF(gerarcUF) {}

bool TConsStatServ::MontarXML() {
  Gerador.ArquivoFormatoXML.clear();
  // The root name is kept so the closing tag matches: suffix "NFe" gives consStatServNFe at both
  // ends.
  const std::string raiz = "consStatServ" + SufixoTag;
  Gerador.GerarGrupo(raiz + " " + AtributoNamespace + " versao=\"" +
                     core::EscaparAtributoXml(versao) + "\"");
  Gerador.GerarCampo(ctTexto, "FP03", "tpAmb", 1, 1, 1, core::TipoAmbienteParaStr(tpAmb),
                     "Identificação do Ambiente");
  if (GerarcUF)
    Gerador.GerarCampo(ctInteiro, "FP04", "cUF", 2, 2, 1, cUF,
                       "Código do UF (Unidade da Federação)");
  Gerador.GerarCampo(ctTexto, "FP05", "xServ", 6, 6, 1, "STATUS", "Descrição do serviço");
  Gerador.GerarGrupo("/" + raiz);
  return Gerador.ListaDeAlertas.Count() == 0;
}

}  // namespace fiscorra::webservices
