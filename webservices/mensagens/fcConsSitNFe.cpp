/*
 * Builds the consSitNFe status query for one access key into the object's generator; success is
 * reported as an empty alert list.
 */
#include "webservices/mensagens/fcConsSitNFe.h"

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

bool TConsSitNFe::MontarXML() {
  // Cleared first, so a second call on the same object holds only the new request.
  Gerador.ArquivoFormatoXML.clear();
  Gerador.GerarGrupo("consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"" +
                     core::EscaparAtributoXml(versao) + "\"");
  Gerador.GerarCampo(ctTexto, "EP03", "tpAmb", 1, 1, 1, core::TipoAmbienteParaStr(tpAmb),
                     "Identificação do Ambiente");
  Gerador.GerarCampo(ctTexto, "EP04", "xServ", 9, 9, 1, "CONSULTAR", "Descrição do serviço");
  Gerador.GerarCampo(ctDigitos, "EP05", "chNFe", 44, 44, 1, chNFe, "Chave da NFe");
  Gerador.GerarGrupo("/consSitNFe");
  return Gerador.ListaDeAlertas.Count() == 0;
}

}  // namespace fiscorra::webservices
