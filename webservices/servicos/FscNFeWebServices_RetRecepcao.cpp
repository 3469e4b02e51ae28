// Receipt polling (consReciNFe repeated while the batch is in processing), then the
// protocols of the processed batch attached to the loaded invoices.

#include "webservices/servicos/FscNFeWebServices.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/FscUtil.h"
#include "core/FscDFeException.h"
#include "core/fcAuxiliar.h"
#include "document/fcProcNFe.h"
#include "security/FscDFeSSL.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/notas/FscNFeNotasFiscais.h"
#include "webservices/mensagens/fcRetConsReciNFe.h"

namespace fiscorra::webservices {

using core::TLayoutServicoNFe;

namespace {

void Pausar(std::uint32_t milissegundos) {
  if (TNFeRetRecepcao::Aguardar)
    TNFeRetRecepcao::Aguardar(milissegundos);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milissegundos));
}

}  // namespace

TNFeRetRecepcao::TNFeRetRecepcao(TComponenteNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeLoteWebService(AOwner, ANotasFiscais) {
  TNFeRetRecepcao::Reiniciar();
}

void TNFeRetRecepcao::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stNFeRetRecepcao;
  Layout = TLayoutServicoNFe::svNfeRetRecepcao;
  SufixoEnvio = "ped-rec";
  SufixoResposta = "pro-rec";
  ElementosDaResposta = {"retConsReciNFe"};
  RespostaRecibo = RespostaInicial<TRetConsReciDFe>();
  cStat = 0;
  xMotivo.clear();
}

TLayoutServicoNFe TNFeRetRecepcao::LayoutDoServico(bool autorizacao) const {
  return autorizacao ? TLayoutServicoNFe::svNfeRetAutorizacao
                     : TLayoutServicoNFe::svNfeRetRecepcao;
}

void TNFeRetRecepcao::DefinirServicoEAction() { DefinirServicoEActionRetorno(); }

void TNFeRetRecepcao::PrepararIntegrador() { PrepararIntegradorRetorno(); }

void TNFeRetRecepcao::DefinirDadosMsg() { MontarConsultaRecibo(nRec, tpAmb); }

bool TNFeRetRecepcao::TratarResposta() {
  LerRespostaRecibo(RespostaRecibo, nRec);
  cStat = RespostaRecibo.cStat;
  xMotivo = RespostaRecibo.xMotivo;
  TextoResumo = xMotivo;
  return cStat == 105;  // still in processing: ask again
}

void TNFeRetRecepcao::EncerrarServico() {
  // The status stays "polling" across the attempts; Processar puts it back to idle.
  NFe().SSL()->SSLType = TipoSSLAnterior;
  ElementoCabecalho = ElementoCabecalhoAnterior;
}

std::string TNFeRetRecepcao::TextoDeRetorno() {
  const TRetConsReciDFe& r = RespostaRecibo;
  return "Versão Layout: " + r.versao + " \r\n" +
         "Ambiente: " + core::TipoAmbienteParaStr(r.tpAmb) + " \r\n" +
         "Versão Aplicativo: " + r.verAplic + " \r\n" +
         "Recibo: " + r.nRec + " \r\n" +
         "Status Código: " + std::to_string(r.cStat) + " \r\n" +
         "Status Descrição: " + r.xMotivo + " \r\n" +
         "UF: " + core::SiglaDoCodigoUF(r.cUF) + " \r\n" +
         "cMsg: " + std::to_string(r.cMsg) + " \r\n" +
         "xMsg: " + r.xMsg + " \r\n";
}

std::string TNFeRetRecepcao::PrefixoDeArquivo() { return core::Trim(nRec); }

bool TNFeRetRecepcao::Processar() {
  NFe().MudarStatus(status::stNFeRetRecepcao);
  try {
    const TWebServicesConf& ws = ConfiguracoesNFe->WebServices();
    if (ws.AguardarConsultaRet > 0) Pausar(ws.AguardarConsultaRet);
    const std::uint32_t pausa = std::max<std::uint32_t>(1000u, ws.IntervaloTentativas());
    int tentativas = 0;
    while (TNFeWebService::Processar() && tentativas < ws.Tentativas()) {
      ++tentativas;
      Pausar(pausa);
    }
  } catch (...) {
    NFe().MudarStatus(status::stIdle);
    throw;
  }
  NFe().MudarStatus(status::stIdle);
  return RespostaRecibo.cStat == 104 && AnexarProtocolos();
}

bool TNFeRetRecepcao::AnexarProtocolos() {
  const TProtDFeCollection& lidos = RespostaRecibo.ProtDFe;
  std::vector<TProtocoloDoLote> protocolos;
  for (int i = 0; i < lidos.Count(); ++i) protocolos.push_back(ProtocoloDoItem(lidos[i]));
  // Polled with no invoice loaded, the answer is only read.
  if (NotasFiscais->Count() == 0) return false;

  // Each protocol is judged on its own: one that answers no invoice of the set, or a key
  // answered twice, is refused and told; the others are attached and saved.
  const TJulgamentoDoLote julgamento = JulgarProtocolos(protocolos);

  // What the call states is what it attached: the first protocol that reached its invoice.
  chNFe.clear();
  nProt.clear();
  if (!julgamento.anexados.empty()) {
    const document::TProcNFe& primeiro = protocolos[julgamento.anexados.front()].prot;
    chNFe = primeiro.chNFe;
    nProt = primeiro.nProt;
    cStat = primeiro.cStat;
    xMotivo = primeiro.xMotivo;
  }
  // The invoices left unconfirmed take the summary's place, as they name what is missing.
  int semProtocolo = 0;
  const std::string naoConfirmadas = NotasNaoConfirmadas(protocolos, semProtocolo);
  TextoResumo = naoConfirmadas.empty() ? xMotivo : naoConfirmadas;
  for (const std::string& aviso : julgamento.avisos) TextoResumo += "\r\n" + aviso;
  if (!naoConfirmadas.empty()) RegistrarLog(naoConfirmadas, false);
  ExigirLoteSemRecusas(julgamento, naoConfirmadas, true);

  // Accepted when some invoice is, and none was left without an answer of its own.
  bool algumaAceita = false;
  for (int i = 0; i < NotasFiscais->Count(); ++i)
    algumaAceita = algumaAceita || NotasFiscais->ObterNota(i).AceitaPelaSefaz();
  return algumaAceita && semProtocolo == 0;
}

}  // namespace fiscorra::webservices
