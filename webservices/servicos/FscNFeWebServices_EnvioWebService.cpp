#include "core/FscUtil.h"
#include "core/fcLeitor.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/servicos/FscNFeWebServices.h"

namespace fiscorra::webservices {

TNFeEnvioWebService::TNFeEnvioWebService(TComponenteNFe& AOwner) : TNFeWebService(AOwner) {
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
  leitor.RestaurarGrupo(0);
  VersaoDados = leitor.LerAtributo("versao");
  MensagemDados = XmlParaEnviar;
}

std::string TNFeEnvioWebService::GerarVersaoDadosSoap() {
  return "<versaoDados>" + VersaoDados + "</versaoDados>";
}

bool TNFeEnvioWebService::TratarResposta() {
  // Servers name the SOAP prefix as they like ("soap", "soapenv", "env", "S", "SOAP-ENV"):
  // the body is the Body element of the SOAP 1.1 or 1.2 namespace. An answer that declares no
  // SOAP namespace is still read by the "soap:" prefix, as it always was.
  RespostaExtraida = core::ConteudoCorpoSoap(RespostaBruta);
  if (RespostaExtraida.empty())
    RespostaExtraida = core::ExtrairConteudoTag(RespostaBruta, "soap:Body", false);
  ExigirRetorno();
  return true;
}

std::string TNFeEnvioWebService::TextoDeFalha(const core::Exception&) {
  return "WebService: " + NamespaceServico + "\r\n- Inativo ou Inoperante tente novamente.";
}

bool TNFeEnvioWebService::Processar() { return TDFeWebService::Processar(); }

}  // namespace fiscorra::webservices
