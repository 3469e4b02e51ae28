/*
 * Builds the ConsCad taxpayer-register query in the object's generator from UF and one identifying
 * document, to be read from Gerador.ArquivoFormatoXML after MontarXML.
 */
#include "webservices/mensagens/fcConsCad.h"

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

bool TConsCad::MontarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.GerarGrupo("ConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"" +
                     core::EscaparAtributoXml(Versao) + "\"");
  Gerador.GerarGrupo("infCons");
  Gerador.GerarCampo(ctTexto, "GP04", "xServ", 8, 8, 1, "CONS-CAD", "Descrição do serviço");
  Gerador.GerarCampo(ctTexto, "GP05", "UF", 2, 2, 1, UF, "Sigla da UF");
  // With IE and CNPJ both set, only IE is written; with none of the three, infCons holds just
  // xServ and UF.
  if (!IE.empty())
    Gerador.GerarCampo(ctTexto, "GP06", "IE", 2, 14, 1, IE, "Inscrição Estadual");
  else if (!CNPJ.empty())
    Gerador.GerarCNPJCPF("GP07", "CNPJ", CNPJ, 1, true);
  else if (!CPF.empty())
    Gerador.GerarCNPJCPF("GP08", "CPF", CPF, 1, true);
  Gerador.GerarGrupo("/infCons");
  Gerador.GerarGrupo("/ConsCad");
  return Gerador.ListaDeAlertas.Count() == 0;
}

}  // namespace fiscorra::webservices
