/*
 * Sends an XML the caller supplies, unchanged, to an address and SOAP action the caller gives, and
 * hands back the body of the reply. DefinirDadosMsg reads the root element's versao attribute for
 * the versaoDados header. TratarResposta returns true whenever a reply is present.
 */
#include "core/FscUtil.h"
#include "core/fcLeitor.h"
#include "webservices/FscNFe.h"
#include "webservices/FscNFeWebServices.h"

namespace fiscorra::webservices {

TNFeEnvioWebService::TNFeEnvioWebService(TFscNFe& AOwner) : TNFeWebService(AOwner) {
  TNFeEnvioWebService::Reiniciar();
}

void TNFeEnvioWebService::Reiniciar() {
  TNFeWebService::Reiniciar();
  VersaoDados.clear();
  CodigoStatus = status::stEnvioWebService;
}

void TNFeEnvioWebService::DefinirURL() { EnderecoServico = EnderecoDeEnvio; }

// The caller's SOAP action is also the namespace of the body (and header) element.
void TNFeEnvioWebService::DefinirServicoEAction() { NamespaceServico = AcaoSoap; }

void TNFeEnvioWebService::DefinirDadosMsg() {
  core::TLeitor leitor;
  leitor.SetArquivo(XmlParaEnviar);
  // Group 0 is the root element, so versao is read from the root.
  leitor.RestaurarGrupo(0);
  VersaoDados = leitor.LerAtributo("versao");
  MensagemDados = XmlParaEnviar;
}

std::string TNFeEnvioWebService::GerarVersaoDadosSoap() {
  return "<versaoDados>" + VersaoDados + "</versaoDados>";
}

bool TNFeEnvioWebService::TratarResposta() {
  // Only the content of soap:Body is kept; nothing inside it is read.
  RespostaExtraida = core::ExtrairConteudoTag(RespostaBruta, "soap:Body", false);
  ExigirRetorno();
  // Any reply counts as success; ExigirRetorno is the only check.
  return true;
}

std::string TNFeEnvioWebService::TextoDeFalha(const core::Exception&) {
  return "WebService: " + NamespaceServico + "\r\n- Inativo ou Inoperante tente novamente.";
}

bool TNFeEnvioWebService::Processar() { return TDFeWebService::Processar(); }

}  // namespace fiscorra::webservices
