/*
 * Asks whether the NFe status service answers: it builds a consStatServ for the configured
 * environment and state, picks the WSDL namespace and SOAP action by schema version, and reads the
 * retConsStatServ reply. Reading the reply may move a received time from the shared virtual
 * authoriser back one hour. It may also copy the average time TMed into the wait used before
 * receipt polling. Success is reported only on code 107. Reiniciar clears the previous reply and
 * is called from the constructor.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/fcAuxiliar.h"
#include "integrador/FscIntegrador.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/servicos/FscNFeWebServices.h"
#include "webservices/mensagens/fcConsStatServ.h"

namespace fiscorra::webservices {

namespace {

// Host part shared by the addresses of the shared virtual authoriser, whose status answers
// may carry a clock one hour off.
constexpr const char* kHostSVRS = "svrs.rs.gov.br";

// Whole minutes between two moments, in either direction.
std::int64_t MinutosEntre(core::TDateTime a, core::TDateTime b) {
  // Days become milliseconds, which are rounded and then truncated to whole minutes: a gap of 1/48
  // day gives 1,800,000 ms, which is 30 minutes.
  const double milissegundos = std::round(std::fabs(a - b) * 86400000.0);
  return static_cast<std::int64_t>(milissegundos / 60000.0);
}

}  // namespace

TNFeStatusServico::TNFeStatusServico(TComponenteNFe& AOwner) : TNFeWebService(AOwner) {
  TNFeStatusServico::Reiniciar();
}

void TNFeStatusServico::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stNFeStatusServico;
  Layout = core::TLayoutServicoNFe::svNfeStatusServico;
  SufixoEnvio = "ped-sta";
  SufixoResposta = "sta";
  ElementosDaResposta = {"retConsStatServ"};
  RespostaStatus = RespostaInicial<TRetConsStatServ>();
  dhRecbto = 0;
}

void TNFeStatusServico::DefinirServicoEAction() {
  const TGeralConfNFe& geral = ConfiguracoesNFe->Geral();
  const std::string P = PrefixoWsdl();
  // From version 4.00 on, the namespace and action are filled only when empty, so values already
  // set are kept.
  if (geral.VersaoDF >= core::TfcVersaoDF::ve400) {
    if (NamespaceServico.empty()) NamespaceServico = P + "NFeStatusServico4";
    if (AcaoSoap.empty()) AcaoSoap = NamespaceServico + "/nfeStatusServicoNF";
    return;
  }
  // Below 4.00, code 29 with model NFe, version 3.10 and normal emission gets NfeStatusServico and
  // its own action; every other case uses NfeStatusServico2, with the action equal to the
  // namespace.
  if (ConfiguracoesNFe->WebServices().UFCodigo() == 29 &&
      geral.ModeloDF() == core::TfcModeloDF::moNFe && geral.VersaoDF == core::TfcVersaoDF::ve310 &&
      geral.FormaEmissao == core::TfcTipoEmissao::teNormal) {
    NamespaceServico = P + "NfeStatusServico";
    AcaoSoap = NamespaceServico + "/NfeStatusServicoNF";
  } else {
    NamespaceServico = P + "NfeStatusServico2";
    AcaoSoap = NamespaceServico;
  }
}

void TNFeStatusServico::PrepararIntegrador() {
  PrepararIntegradorDoMetodo("NfeStatusServico2Soap12");
}

void TNFeStatusServico::DefinirDadosMsg() {
  TConsStatServ cons(VersaoDoServico, "xmlns=\"" + NFe().NamespaceDFe() + "\"", "", true);
  cons.tpAmb = ConfiguracoesNFe->WebServices().Ambiente;
  cons.cUF = ConfiguracoesNFe->WebServices().UFCodigo();
  AplicarOpcoesGerador(cons.Gerador.Opcoes);
  cons.MontarXML();
  MensagemDados = cons.Gerador.ArquivoFormatoXML;
}

bool TNFeStatusServico::TratarResposta() {
  RespostaStatus = LerRetConsStatServ(LerResposta().Elemento());

  const core::TDateTime agora = core::Agora();
  const core::TDateTime recebido = RespostaStatus.dhRecbto;
  // One hour (1/24 of a day) is taken off only when four things hold: the address is SVRS, the
  // time is non-zero, it is more than 50 minutes from now, and that state is not in
  // daylight-saving time. A gap of 61 minutes qualifies; a gap of 50 does not.
  if (EnderecoServico.find(kHostSVRS) != std::string::npos && recebido != 0 &&
      MinutosEntre(recebido, agora) > 50 &&
      !core::EmHorarioDeVerao(core::SiglaDoCodigoUFTabela(cUF), agora))
    dhRecbto = recebido - 1.0 / 24.0;
  else
    dhRecbto = recebido;

  TextoResumo = xMotivo + "\r\n" + xObs;

  // TMed seconds become milliseconds, with negatives clamped to 0: TMed 3 gives a wait of 3000.
  if (ConfiguracoesNFe->WebServices().AjustaAguardaConsultaRet)
    ConfiguracoesNFe->WebServices().AguardarConsultaRet =
        static_cast<std::uint32_t>(TMed > 0 ? TMed : 0) * 1000u;

  return cStat == 107;
}

std::string TNFeStatusServico::TextoDeRetorno() {
  return "Versão Layout: " + versao + " \r\n" +
         "Ambiente: " + core::TipoAmbienteParaStr(tpAmb) + "\r\n" +
         "Versão Aplicativo: " + verAplic + " \r\n" +
         "Status Código: " + std::to_string(cStat) + "\r\n" +
         "Status Descrição: " + xMotivo + "\r\n" +
         "UF: " + core::SiglaDoCodigoUF(cUF) + "\r\n" +
         "Recebimento: " + DataHoraOuVazio(dhRecbto) + "\r\n" +
         "Tempo Médio: " + std::to_string(TMed) + "\r\n" +
         "Retorno: " + DataHoraOuVazio(dhRetorno) + "\r\n" +
         "Observação: " + xObs + "\r\n";
}

std::string TNFeStatusServico::TextoDeFalha(const core::Exception&) {
  return "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace fiscorra::webservices
