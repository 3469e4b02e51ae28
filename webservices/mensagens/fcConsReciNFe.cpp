/*
 * Builds the receipt query for one document family. The constructor fixes the element suffix, the
 * namespace attribute and the version, and MontarXML writes tpAmb and nRec into the generator.
 */
#include "webservices/mensagens/fcConsReciNFe.h"

#include <utility>

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

TConsReciDFe::TConsReciDFe(std::string versao, std::string documento,
                           std::string atributoNamespace)
    : Versao(std::move(versao)),
      Namespace(std::move(atributoNamespace)),
      Documento(std::move(documento)) {}

bool TConsReciDFe::MontarXML() {
  Gerador.ArquivoFormatoXML.clear();
  // With Documento "NFe" the root is consReciNFe, closed with the same suffix below; Namespace
  // goes in unescaped, so it must already be a whole attribute.
  Gerador.GerarGrupo("consReci" + Documento + " " + Namespace + " versao=\"" +
                     core::EscaparAtributoXml(Versao) + "\"");
  Gerador.GerarCampo(ctTexto, "BP03", "tpAmb", 1, 1, 1, core::TipoAmbienteParaStr(tpAmb),
                     "Identificação do Ambiente");
  Gerador.GerarCampo(ctDigitos, "BP04", "nRec", 15, 15, 1, nRec, "Numero do recibo");
  Gerador.GerarGrupo("/consReci" + Documento);
  return Gerador.ListaDeAlertas.Count() == 0;
}

}  // namespace fiscorra::webservices
