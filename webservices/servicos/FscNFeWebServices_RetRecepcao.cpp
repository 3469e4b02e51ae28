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
  const TProtDFeCollection& protocolos = RespostaRecibo.ProtDFe;
  // With the batch's invoices loaded, a protocol of none of them means the answer is of another
  // batch: nothing of it is attached. (Polled with no invoice loaded, the answer is only read.)
  if (NotasFiscais->Count() > 0) {
    std::vector<std::string> chaves;
    for (int i = 0; i < protocolos.Count(); ++i) chaves.push_back(protocolos[i].chDFe);
    ExigirNotasDosProtocolos(chaves);
  }
  if (protocolos.Count() > 0) TextoResumo = xMotivo = protocolos[0].xMotivo;

  // A protocol that cannot be attached (another document's content) does not keep the others
  // from theirs; the failures are raised together afterwards.
  std::string falhas;
  for (int i = 0; i < protocolos.Count(); ++i) {
    const TProtDFeCollectionItem& item = protocolos[i];
    const std::string chave = core::Trim(item.chDFe);
    NotaFiscal* nota = NotasFiscais->NotaDoProtocolo(chave, item.digVal, item.cStat, item.tpAmb);
    if (!nota) continue;
    document::TProcNFe prot;
    prot.tpAmb = item.tpAmb;
    prot.verAplic = item.verAplic;
    prot.chNFe = item.chDFe;
    prot.dhRecbto = item.dhRecbto;
    prot.nProt = item.nProt;
    prot.digVal = item.digVal;
    prot.cStat = item.cStat;
    prot.xMotivo = item.xMotivo;
    try {
      AnexarProtocolo(*nota, prot, item.XmlDoProtocolo);
    } catch (const core::EFscNFeException& e) {
      falhas += (falhas.empty() ? "" : "\r\n") + e.Message();
    }
  }

  bool algumaAceita = false;
  std::string naoConfirmadas;
  for (int j = 0; j < NotasFiscais->Count(); ++j) {
    const NotaFiscal& nota = NotasFiscais->ObterNota(j);
    if (nota.AceitaPelaSefaz()) {
      algumaAceita = true;
    } else {
      naoConfirmadas += std::to_string(nota.NFe().Ide.nNF) + "->" +
                        std::to_string(nota.StatusDoProtocolo()) + "-" +
                        nota.MotivoDoProtocolo() + "\r\n";
    }
  }
  if (!naoConfirmadas.empty()) TextoResumo = "Nota(s) não confirmadas:\r\n" + naoConfirmadas;

  if (protocolos.Count() > 0) {
    chNFe = protocolos[0].chDFe;
    nProt = protocolos[0].nProt;
    cStat = protocolos[0].cStat;
  }
  if (!falhas.empty()) throw core::EFscNFeException(falhas);
  return algumaAceita;
}

}  // namespace fiscorra::webservices

