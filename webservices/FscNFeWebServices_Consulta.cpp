/*
 * Asks SEFAZ for the situation of one invoice by its access key and brings the answer into the
 * matching loaded invoice. DefinirChave checks the key and stores its digits. DefinirURL takes the
 * model and state from that key and the environment from the invoice set or the settings, then
 * resolves address and version. TratarResposta reads retConsSitNFe and fills the status members.
 * It takes the protocol number and time from a cancellation answer, a cancellation event or the
 * authorisation protocol, then calls AtualizarNota, which rebuilds the invoice's nfeProc, sets its
 * procNFe status, builds the NFeDFe text and saves files. TextoDeRetorno reports the members
 * TratarResposta filled.
 */
#include <filesystem>
#include <string>

#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "integrador/FscIntegrador.h"
#include "webservices/FscNFe.h"
#include "webservices/FscNFeConfiguracoes.h"
#include "webservices/FscNFeNotasFiscais.h"
#include "webservices/FscNFeWebServices.h"
#include "webservices/fcConsSitNFe.h"

namespace fiscorra::webservices {

TNFeConsulta::TNFeConsulta(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), ComponenteNFe(&AOwner), NotasFiscais(ANotasFiscais) {
  TNFeConsulta::Reiniciar();
}

void TNFeConsulta::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stNFeConsulta;
  Layout = core::TLayoutServicoNFe::svNfeConsultaProtocolo;
  SufixoEnvio = "ped-sit";
  SufixoResposta = "sit";
  verAplic.clear();
  cStat = 0;
  xMotivo.clear();
  nProt.clear();
  dhRecbto = 0;
  versao.clear();
  XmlNFeDFe.clear();
  // Without settings, tpAmb and cUF keep whatever values they had.
  if (ConfiguracoesNFe) {
    tpAmb = ConfiguracoesNFe->WebServices().Ambiente;
    cUF = ConfiguracoesNFe->WebServices().UFCodigo();
  }
  protNFe = std::make_unique<document::TProcNFe>();
  retCancNFe = std::make_unique<TRetCancNFe>();
  procEventoNFe = std::make_unique<TRetEventoNFeCollection>();
}

void TNFeConsulta::DefinirChave(const std::string& chave) {
  // ChaveConsultada holds only digits, so a key written with separators does not match here and is
  // checked again.
  if (chave == ChaveConsultada) return;
  const std::string digitos = core::ApenasDigitos(chave);
  // On an invalid key the exception leaves the previous key in place.
  if (!core::ChecarChaveAcesso(digitos))
    throw core::EFscNFeException("Chave \"" + chave + "\" inválida.");
  ChaveConsultada = digitos;
}

void TNFeConsulta::DefinirURL() {
  VersaoDoServico.clear();
  EnderecoServico.clear();
  const TConfiguracoesNFe& c = *ConfiguracoesNFe;
  bool ok = false;
  const std::string modelo =
      core::ModeloDFParaSigla(core::StrParaModeloDF(ok, core::ModeloNaChave(ChaveConsultada)));
  cUF = core::UFNaChave(ChaveConsultada);
  double versao = core::VersaoDFParaNumero(c.Geral().VersaoDF);
  // The environment of the first loaded invoice wins over the configured one; with no invoice
  // loaded, the settings decide.
  tpAmb = NotasFiscais.Count() > 0 ? NotasFiscais.ObterNota(0).NFe().Ide.tpAmb
                                   : c.WebServices().Ambiente;
  std::string uf;
  // The contingency forms send the query to the contingency authoriser instead of the key's state.
  if (c.Geral().FormaEmissao == core::TfcTipoEmissao::teSVCAN)
    uf = "SVC-AN";
  else if (c.Geral().FormaEmissao == core::TfcTipoEmissao::teSVCRS)
    uf = "SVC-RS";
  else
    uf = core::SiglaDoCodigoUFTabela(cUF);
  NFe().ResolverServico(modelo, uf, tpAmb, core::LayoutServicoNFeParaStr(Layout), versao,
                        EnderecoServico, NamespaceServico, AcaoSoap);
  // Example: version 4 becomes "4.00".
  VersaoDoServico = core::ArredondarDecimal(versao, 2, '.');
}

void TNFeConsulta::DefinirServicoEAction() {
  const TGeralConfNFe& geral = ConfiguracoesNFe->Geral();
  const std::string P = PrefixoWsdl();
  // For layout 4.00 and later, the names ResolverServico found are kept, and only empty ones get
  // the default.
  if (geral.VersaoDF >= core::TfcVersaoDF::ve400) {
    if (NamespaceServico.empty()) NamespaceServico = P + "NFeConsultaProtocolo4";
    if (AcaoSoap.empty()) AcaoSoap = NamespaceServico + "/nfeConsultaNF";
    return;
  }
  // Before 4.00, state code 29 with NF-e model, layout 3.10 and normal emission uses
  // "NfeConsulta"; every other case uses "NfeConsulta2", with the action equal to the namespace.
  if (ConfiguracoesNFe->WebServices().UFCodigo() == 29 &&
      geral.ModeloDF() == core::TfcModeloDF::moNFe && geral.VersaoDF == core::TfcVersaoDF::ve310 &&
      geral.FormaEmissao == core::TfcTipoEmissao::teNormal)
    NamespaceServico = P + "NfeConsulta";
  else
    NamespaceServico = P + "NfeConsulta2";
  AcaoSoap = NamespaceServico;
}

std::string TNFeConsulta::MontarUFSoap() { return "<cUF>" + std::to_string(cUF) + "</cUF>"; }

void TNFeConsulta::PrepararIntegrador() {
  PrepararIntegradorDoMetodo("NfeConsulta2Soap12");
}

void TNFeConsulta::DefinirDadosMsg() {
  TConsSitNFe cons;
  cons.tpAmb = tpAmb;
  cons.chNFe = ChaveConsultada;
  cons.versao = VersaoDoServico;
  AplicarOpcoesGerador(cons.Gerador.Opcoes);
  cons.MontarXML();
  MensagemDados = cons.Gerador.ArquivoFormatoXML;
}

// The saved request and answer files are named after the key.
std::string TNFeConsulta::PrefixoDeArquivo() { return core::Trim(ChaveConsultada); }

bool TNFeConsulta::TratarResposta() {
  // The first of the three result elements found in the raw answer is taken.
  RespostaExtraida = core::ExtrairPrimeiraTag(
      {"NfeConsultaNF2Result", "NfeConsultaNFResult", "nfeResultMsg"}, RespostaBruta, false);
  ExigirRetorno();

  TRetConsSitNFe resposta;
  // The answer group comes as markup, or escaped as the text of the result element: only the
  // escaped form is decoded, so the protocol keeps its exact text and a field keeps its own
  // escapes for the reader to decode once.
  resposta.Leitor.SetArquivo(RespostaExtraida.find("<retConsSitNFe") != std::string::npos
                                 ? RespostaExtraida
                                 : core::ConverterEntidadesXml(RespostaExtraida, true, true));
  // An answer that cannot be read tells nothing about the document: nothing is copied and
  // the loaded invoice keeps its status.
  if (!resposta.AnalisarRetorno() || resposta.cStat <= 0)
    throw core::EFscNFeException(
        "A resposta da consulta da NF-e " + ChaveConsultada +
        " não pôde ser lida (retConsSitNFe ausente ou incompleto); a situação da nota não foi "
        "alterada.");

  // These members change only after a readable answer.
  versao = resposta.versao;
  tpAmb = resposta.tpAmb;
  verAplic = resposta.verAplic;
  cStat = resposta.cStat;
  xMotivo = resposta.xMotivo;
  cUF = resposta.cUF;
  TextoResumo = xMotivo;

  bool protocoloAchado = false;
  // A cancellation answer gives the first protocol number and time.
  if (resposta.retCancNFe.cStat > 0) {
    *retCancNFe = resposta.retCancNFe;
    nProt = resposta.retCancNFe.nProt;
    dhRecbto = resposta.retCancNFe.dhRecbto;
    protocoloAchado = true;
  }
  *protNFe = resposta.protNFe;

  // Each cancellation or cancellation-by-substitution event overrides the number, time and
  // summary, whatever its cStat, so the last such event in the answer wins.
  if (resposta.procEventoNFe.Count() > 0) {
    *procEventoNFe = resposta.procEventoNFe;
    for (const TRetEventoNFeCollectionItem& evento : *procEventoNFe)
      for (const TRetInfEventoCollectionItem& item : evento.RetEventoNFe->retEvento) {
        const TRetInfEvento& r = item.RetInfEvento;
        if (r.tpEvento == core::TfcTpEvento::teCancelamento ||
            r.tpEvento == core::TfcTpEvento::teCancSubst) {
          nProt = r.nProt;
          dhRecbto = r.dhRegEvento;
          TextoResumo = r.xMotivo;
          protocoloAchado = true;
        }
      }
  }

  // The authorisation protocol is used only when no cancellation supplied a protocol.
  if (!protocoloAchado && !protNFe->nProt.empty()) {
    nProt = protNFe->nProt;
    dhRecbto = protNFe->dhRecbto;
    TextoResumo = protNFe->xMotivo;
  }

  // AtualizarNota runs even when the status is neither processed nor cancelled; the result only
  // limits what it saves.
  const bool resultado = NFe().StatusDeTratamento(cStat) || NFe().StatusDeCancelamento(cStat);
  AtualizarNota(resposta, resultado);
  return resultado;
}

void TNFeConsulta::AtualizarNota(const TRetConsSitNFe& resposta, bool resultado) {
  NotaFiscal* achada = nullptr;
  // The invoice is matched by the digits of its access key; with no match nothing changes.
  for (auto& nota : NotasFiscais)
    if (nota->ChaveDeAcesso() == core::ApenasDigitos(ChaveConsultada)) {
      achada = nota.get();
      break;
    }
  if (!achada) return;
  NotaFiscal& nota = *achada;
  document::TNFe& nfe = nota.NFe();
  const TGeralConfNFe& geral = ConfiguracoesNFe->Geral();
  const std::string chave = nota.ChaveDeAcesso();
  // An answer about another document changes nothing of this one.
  if (!core::Trim(resposta.chNfe).empty() && core::ApenasDigitos(resposta.chNfe) != chave) return;

  // A cancellation registered as an event counts as much as the answer's own status.
  const TRetInfEvento* eventoCancelamento = nullptr;
  // Only events with cStat 135, 136 or 155 count, and the last one in order wins.
  for (const TRetEventoNFeCollectionItem& evento : *procEventoNFe)
    for (const TRetInfEventoCollectionItem& item : evento.RetEventoNFe->retEvento) {
      const TRetInfEvento& r = item.RetInfEvento;
      if ((r.tpEvento == core::TfcTpEvento::teCancelamento ||
           r.tpEvento == core::TfcTpEvento::teCancSubst) &&
          (r.cStat == 135 || r.cStat == 136 || r.cStat == 155))
        eventoCancelamento = &r;
    }
  const bool canceladaNaResposta = NFe().StatusDeCancelamento(cStat);
  const bool cancelada = canceladaNaResposta || eventoCancelamento;
  // The status the invoice will show: the answer's cStat when it is itself a cancellation status,
  // otherwise the event's cStat, otherwise 0, which is never applied because cancelada is then
  // false.
  const int statusCancelamento = canceladaNaResposta ? cStat
                                 : eventoCancelamento ? eventoCancelamento->cStat
                                                      : 0;
  const std::string motivoCancelamento =
      canceladaNaResposta || !eventoCancelamento ? xMotivo : eventoCancelamento->xMotivo;

  // Only an authorisation protocol of this very document can make its nfeProc.
  const bool protocoloDaNota = !resposta.XMLprotNFe.empty() &&
                               !core::Trim(protNFe->nProt).empty() &&
                               core::ApenasDigitos(protNFe->chNFe) == chave;
  const bool atualizar = protocoloDaNota;

  // The digest comparison ignores letter case and runs before anything changes, so a mismatch
  // leaves the invoice untouched.
  if (geral.ValidarDigest && !protNFe->digVal.empty() && !nfe.signature.DigestValue.empty() &&
      core::MaiusculasAscii(protNFe->digVal) != core::MaiusculasAscii(nfe.signature.DigestValue))
    throw core::EFscNFeException("DigestValue do documento " + nota.ChaveDeAcesso() +
                                 " não confere.");

  // The new text is made before anything of the invoice changes: a document that cannot be
  // put together with its protocol stays as it was, in memory and on disk.
  std::string montado;
  bool textoNovo = false;
  if (atualizar) {
    const std::size_t protAtual = nota.XmlDaNota.find("<protNFe");
    // The nProt after the invoice's first <protNFe> is compared with the answer's; when they
    // match, the text is not rebuilt and textoNovo stays false.
    const bool jaTemEsteProtocolo =
        protAtual != std::string::npos &&
        core::Trim(core::TrechoEntre(nota.XmlDaNota.substr(protAtual), "<nProt>", "</nProt>",
                                     false)) == core::Trim(protNFe->nProt);
    if (!jaTemEsteProtocolo) {
      montado = MontarNFeProc(nota.XmlDaNota, resposta.XMLprotNFe,
                              protNFe->Versao.empty() ? VersaoDoServico : protNFe->Versao, chave);
      textoNovo = true;
    }
  }

  if (atualizar) {
    // With AtualizarXMLCancelado, a cancelled invoice's procNFe takes the query's fields, so nProt
    // and dhRecbto may be the cancellation's; otherwise they come from the authorisation protocol.
    if (cancelada && geral.AtualizarXMLCancelado) {
      nfe.procNFe.tpAmb = tpAmb;
      nfe.procNFe.verAplic = verAplic;
      nfe.procNFe.chNFe = resposta.chNfe;
      nfe.procNFe.dhRecbto = dhRecbto;
      nfe.procNFe.nProt = nProt;
    } else {
      nfe.procNFe.tpAmb = protNFe->tpAmb;
      nfe.procNFe.verAplic = protNFe->verAplic;
      nfe.procNFe.chNFe = protNFe->chNFe;
      nfe.procNFe.dhRecbto = protNFe->dhRecbto;
      nfe.procNFe.nProt = protNFe->nProt;
    }
    nfe.procNFe.cStat = protNFe->cStat;
    nfe.procNFe.xMotivo = protNFe->xMotivo;
    // The file keeps the authorisation protocol; the cancellation is kept beside it.
    if (textoNovo) nota.AtribuirXml(std::move(montado));
  } else {
    // Without a protocol of its own, the invoice's procNFe changes only its cStat.
    nfe.procNFe.cStat = cStat;
  }
  // A cancelled invoice reads as cancelled, whatever the settings.
  if (cancelada) {
    nfe.procNFe.cStat = statusCancelamento;
    nfe.procNFe.xMotivo = motivoCancelamento;
  }

  XmlNFeDFe.clear();
  // The event part runs from the first procEventoNFe to the closing retConsSitNFe, or to the end
  // of the text when that is missing. It is wrapped with the invoice's nfeProc content, which may
  // have just been rebuilt.
  const std::size_t inicioEventos = RespostaExtraida.find("<procEventoNFe");
  if (inicioEventos != std::string::npos) {
    const std::size_t fim = RespostaExtraida.find("</retConsSitNFe", inicioEventos);
    const std::string eventos = RespostaExtraida.substr(
        inicioEventos, fim == std::string::npos ? std::string::npos : fim - inicioEventos);
    XmlNFeDFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"" + versao +
                "\">" + core::ExtrairConteudoTag(nota.XmlDaNota, "nfeProc", false) +
                "</procNFe><procEventoNFe versao=\"" + versao + "\">" + eventos +
                "</procEventoNFe></NFeDFe>";
  }

  // Files are written only for a processed or cancelled status, with saving on, and for an answer
  // that carries this invoice's own protocol.
  if (!resultado || !ConfiguracoesNFe->Arquivos().Salvar || !atualizar) return;
  TArquivosConfNFe& arquivos = ConfiguracoesNFe->Arquivos();
  // The folder depends on issuer and model, and on the emission date or the current time, as
  // EmissaoPathNFe decides.
  const std::string pasta = arquivos.PastaDaNota(
      nfe.Emit.CNPJCPF, nfe.Ide.modelo, arquivos.EmissaoPathNFe ? nfe.Ide.dEmi : core::Agora());
  if (!XmlNFeDFe.empty())
    NFe().SalvarXmlEmDisco(ChaveConsultada + "-NFeDFe.xml", XmlNFeDFe, true, pasta);

  std::string reescrito;
  std::error_code erro;
  // The error_code form of exists does not throw; an error counts as no file.
  if (!nota.ArquivoDaNota.empty() && std::filesystem::exists(nota.ArquivoDaNota, erro)) {
    // A file shared with other documents is left as it was; this one gets its own. A file
    // that already holds this very nfeProc is not written again.
    const std::string origem = nota.ArquivoDaNota;
    reescrito = nota.ArquivoParaRegravar();
    if (textoNovo || reescrito != origem) NFe().SalvarXmlEmDisco(reescrito, nota.XmlDaNota, true);
  }
  // When no existing file was rewritten, reescrito is empty, so GuardarXml runs unless the
  // invoice's path is empty too.
  if (reescrito != nota.CaminhoDoArquivo()) nota.GuardarXml();
}

std::string TNFeConsulta::TextoDeRetorno() {
  return "Versão Layout: " + versao + " \r\n" +
         "Identificador: " + ChaveConsultada + " \r\n" +
         "Ambiente: " + core::TipoAmbienteParaStr(tpAmb) + " \r\n" +
         "Versão Aplicativo: " + verAplic + " \r\n" +
         "Status Código: " + std::to_string(cStat) + " \r\n" +
         "Status Descrição: " + xMotivo + " \r\n" +
         "UF: " + core::SiglaDoCodigoUF(cUF) + " \r\n" +
         "Chave Acesso: " + ChaveConsultada + " \r\n" +
         "Recebimento: " + DataHoraOuVazio(dhRecbto) + " \r\n" +
         "Protocolo: " + nProt + " \r\n" +
         "Digest Value: " + protNFe->digVal + " \r\n";
}

}  // namespace fiscorra::webservices
