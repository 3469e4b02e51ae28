/*
 * Builds the admCscNFCe request that queries or revokes an NFC-e CSC. The request goes into the
 * object's own generator. The caller fills the public fields, calls MontarXML and reads
 * Gerador.ArquivoFormatoXML.
 */
#include "webservices/mensagens/fcAdmCscNFCe.h"

#include "core/FscUtil.h"

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

bool TAdmCSCNFCe::MontarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.GerarGrupo("admCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"" +
                     core::EscaparAtributoXml(Versao) + "\"");
  Gerador.GerarCampo(ctTexto, "AP03", "tpAmb", 1, 1, 1, core::TipoAmbienteParaStr(tpAmb),
                     "Identificação do Ambiente");
  Gerador.GerarCampo(ctTexto, "AP04", "indOp", 1, 1, 1, core::IndOperacaoParaStr(indOP),
                     "Indicador de Operação");
  Gerador.GerarCampo(ctTexto, "AP05", "raizCNPJ", 8, 8, 1, raizCNPJ, "Raiz do CNPJ");
  // Only revocation carries dadosCsc; a query writes just tpAmb, indOp and raizCNPJ. idCsc is
  // padded to six digits, so 3 is written as "000003".
  if (indOP == core::TfcIndOperacao::ioRevogaCSC) {
    Gerador.GerarGrupo("dadosCsc");
    Gerador.GerarCampo(ctTexto, "AP07", "idCsc", 6, 6, 1, core::InteiroComZeros(idCsc, 6),
                       "Identificador do CSC");
    Gerador.GerarCampo(ctTexto, "AP08", "codigoCsc", 16, 16, 1, codigoCsc, "Código do CSC");
    Gerador.GerarGrupo("/dadosCsc");
  }
  Gerador.GerarGrupo("/admCscNFCe");
  return Gerador.ListaDeAlertas.Count() == 0;
}

}  // namespace fiscorra::webservices
