/*
 * Queries a taxpayer's registration at SEFAZ by state, IE, CNPJ or CPF, and reads the retConsCad
 * answer into RespostaCadastro. The endpoint is resolved from the queried state, falling back to
 * the configured one. For layout 4.00 and the state MT, the SOAP body element is swapped and the
 * message wrapped in nfeDadosMsg. PrepararServico must run before EncerrarServico, which restores
 * the body element that PrepararServico saved.
 */
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "integrador/FscIntegrador.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/servicos/FscNFeWebServices.h"
#include "webservices/mensagens/fcConsCad.h"

namespace fiscorra::webservices {

TNFeConsultaCadastro::TNFeConsultaCadastro(TComponenteNFe& AOwner) : TNFeWebService(AOwner) {
  TNFeConsultaCadastro::Reiniciar();
}

void TNFeConsultaCadastro::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stNFeCadastro;
  Layout = core::TLayoutServicoNFe::svNfeConsultaCadastro;
  SufixoEnvio = "ped-cad";
  SufixoResposta = "cad";
  ElementosDaResposta = {"retConsCad"};
  RespostaCadastro = RespostaInicial<TRetConsCad>();
}

// The state is compared after ASCII upper-casing, so "mt" qualifies as well; other versions never
// take the MT body.
bool TNFeConsultaCadastro::CorpoDeMT() const {
  return ConfiguracoesNFe->Geral().VersaoDF == core::TfcVersaoDF::ve400 &&
         core::MaiusculasAscii(UF) == "MT";
}

void TNFeConsultaCadastro::PrepararServico() {
  TNFeWebService::PrepararServico();
  // Kept so EncerrarServico can put it back; otherwise a later query of this object for another
  // state would still use the MT element.
  ElementoCorpoAnterior = ElementoCorpo;
  if (CorpoDeMT()) ElementoCorpo = "consultaCadastro";
}

void TNFeConsultaCadastro::EncerrarServico() {
  TNFeWebService::EncerrarServico();
  ElementoCorpo = ElementoCorpoAnterior;
}

void TNFeConsultaCadastro::DefinirURL() {
  VersaoDoServico.clear();
  EnderecoServico.clear();
  NamespaceServico.clear();
  AcaoSoap.clear();
  double versaoNum = core::VersaoDFParaNumero(ConfiguracoesNFe->Geral().VersaoDF);
  // The fallback is written into UF itself, so the cUF header and the message name the same state
  // the endpoint was resolved for.
  if (UF.empty()) UF = ConfiguracoesNFe->WebServices().UF();
  NFe().ResolverServico(NFe().NomeModeloDFe(), UF, ConfiguracoesNFe->WebServices().Ambiente,
                        core::LayoutServicoNFeParaStr(Layout), versaoNum, EnderecoServico,
                        NamespaceServico, AcaoSoap);
  VersaoDoServico = core::ValorParaTexto(versaoNum, '.', "0.00");
}

void TNFeConsultaCadastro::DefinirServicoEAction() {
  const std::string P = PrefixoWsdl();
  // Before 4.00 the namespace and action are always replaced; from 4.00 on, only what the
  // resolution left empty is filled.
  if (ConfiguracoesNFe->Geral().VersaoDF < core::TfcVersaoDF::ve400) {
    NamespaceServico = P + "CadConsultaCadastro2";
    AcaoSoap = NamespaceServico;
    return;
  }
  if (NamespaceServico.empty()) NamespaceServico = P + "CadConsultaCadastro4";
  if (AcaoSoap.empty()) AcaoSoap = NamespaceServico + "/consultaCadastro";
}

// The code of the queried state, not of the configured one.
std::string TNFeConsultaCadastro::MontarUFSoap() {
  return "<cUF>" + std::to_string(core::CodigoDaSiglaUF(UF)) + "</cUF>";
}

void TNFeConsultaCadastro::PrepararIntegrador() {
  PrepararIntegradorDoMetodo("CadConsultaCadastro2Soap12");
}

void TNFeConsultaCadastro::DefinirDadosMsg() {
  TConsCad cons;
  cons.UF = UF;
  cons.IE = IE;
  cons.CNPJ = CNPJ;
  cons.CPF = CPF;
  cons.Versao = VersaoDoServico;
  AplicarOpcoesGerador(cons.Gerador.Opcoes);
  cons.MontarXML();
  MensagemDados = cons.Gerador.ArquivoFormatoXML;
  // The wrapper is added after the XML is built, so it surrounds the whole generated document.
  if (CorpoDeMT()) MensagemDados = "<nfeDadosMsg>" + MensagemDados + "</nfeDadosMsg>";
}

bool TNFeConsultaCadastro::TratarResposta() {
  RespostaCadastro = LerRetConsCad(LerResposta().Elemento());
  TextoResumo = xMotivo;
  // Only status 111 or 112 counts as success; the summary text is set either way.
  return cStat == 111 || cStat == 112;
}

std::string TNFeConsultaCadastro::TextoDeRetorno() {
  const TRetConsCad& r = RespostaCadastro;
  return "Versão Layout: " + r.versao + " \r\n" +
         "Versão Aplicativo: " + r.verAplic + " \r\n" +
         "Status Código: " + std::to_string(r.cStat) + " \r\n" +
         "Status Descrição: " + r.xMotivo + " \r\n" +
         "UF: " + core::SiglaDoCodigoUF(r.cUF) + " \r\n" +
         "Consulta: " + core::FormatarDataHoraBr(r.dhCons) + " \r\n";
}

}  // namespace fiscorra::webservices
