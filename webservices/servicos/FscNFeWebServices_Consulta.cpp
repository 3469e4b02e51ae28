/*
 * Queries SEFAZ for the status of one NF-e access key and carries what it answers into the loaded
 * invoices. DefinirChave checks and stores the key, which DefinirURL then reads to pick the model,
 * UF and environment that resolve the endpoint; DefinirDadosMsg builds the consSitNFe message from
 * the same state. TratarResposta reads retConsSitNFe and trusts only the answer, cancellation,
 * events and protocol that name the queried key. When the answer is of that key, AtualizarNota
 * attaches the protocol, records the events on every loaded copy and, if files are saved, writes
 * the NFeDFe bundle and the processed invoice.
 */
#include <filesystem>
#include <string>
#include <utility>

#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "core/fcLeitor.h"
#include "document/fcProcNFe.h"
#include "document/fcSituacaoNFe.h"
#include "integrador/FscIntegrador.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/notas/FscNFeNotasFiscais.h"
#include "webservices/servicos/FscNFeWebServices.h"
#include "webservices/mensagens/fcConsSitNFe.h"

namespace fiscorra::webservices {

TNFeConsulta::TNFeConsulta(TComponenteNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), ComponenteNFe(&AOwner), NotasFiscais(ANotasFiscais) {
  // The qualified call runs this class's reset explicitly, so the query settings below are in
  // place once construction ends.
  TNFeConsulta::Reiniciar();
}

// Sets the query's layout, suffixes and expected answer element, and drops the last answer,
// protocol number, receipt time and bundle; the queried key is kept.
void TNFeConsulta::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stNFeConsulta;
  Layout = core::TLayoutServicoNFe::svNfeConsultaProtocolo;
  SufixoEnvio = "ped-sit";
  SufixoResposta = "sit";
  ElementosDaResposta = {"retConsSitNFe"};
  RespostaConsulta = RespostaInicial<TRetConsSitNFe>();
  nProt.clear();
  dhRecbto = 0;
  XmlNFeDFe.clear();
}

// Text equal to the stored key returns at once. Any other text is reduced by CaracteresDaChave and
// checked, and a key that fails leaves the stored key as it was.
void TNFeConsulta::DefinirChave(const std::string& chave) {
  if (chave == ChaveConsultada) return;
  const std::string digitos = core::CaracteresDaChave(chave);
  if (!core::ChecarChaveAcesso(digitos))
    throw core::EFscNFeException("Chave \"" + chave + "\" inválida.");
  ChaveConsultada = digitos;
}

// Version and address are cleared first, so a resolution that throws leaves them empty rather than
// holding a previous call's values.
void TNFeConsulta::DefinirURL() {
  VersaoDoServico.clear();
  EnderecoServico.clear();
  const TConfiguracoesNFe& c = *ConfiguracoesNFe;
  bool ok = false;
  const std::string modelo =
      core::ModeloDFParaSigla(core::StrParaModeloDF(ok, core::ModeloNaChave(ChaveConsultada)));
  RespostaConsulta.cUF = core::UFNaChave(ChaveConsultada);
  double versao = core::VersaoDFParaNumero(c.Geral().VersaoDF);
  // The environment comes from the first loaded invoice when there is one, otherwise from the
  // configuration.
  RespostaConsulta.tpAmb = NotasFiscais.Count() > 0 ? NotasFiscais.ObterNota(0).NFe().Ide.tpAmb
                                   : c.WebServices().Ambiente;
  std::string uf;
  // The SVC contingency forms query the contingency authority instead of the state named by the
  // key.
  if (c.Geral().FormaEmissao == core::TfcTipoEmissao::teSVCAN)
    uf = "SVC-AN";
  else if (c.Geral().FormaEmissao == core::TfcTipoEmissao::teSVCRS)
    uf = "SVC-RS";
  else
    uf = core::SiglaDoCodigoUFTabela(cUF);
  NFe().ResolverServico(modelo, uf, tpAmb, core::LayoutServicoNFeParaStr(Layout), versao,
                        EnderecoServico, NamespaceServico, AcaoSoap);
  VersaoDoServico = core::ArredondarDecimal(versao, 2, '.');
}

// From layout 4.00 on, a namespace or action already filled by ResolverServico is kept and only
// missing ones get defaults.
void TNFeConsulta::DefinirServicoEAction() {
  const TGeralConfNFe& geral = ConfiguracoesNFe->Geral();
  const std::string P = PrefixoWsdl();
  if (geral.VersaoDF >= core::TfcVersaoDF::ve400) {
    if (NamespaceServico.empty()) NamespaceServico = P + "NFeConsultaProtocolo4";
    if (AcaoSoap.empty()) AcaoSoap = NamespaceServico + "/nfeConsultaNF";
    return;
  }
  // Before 4.00, UF code 29 with model NFe, layout 3.10 and normal emission uses the namespace
  // without the 2 suffix; in every case below 4.00 the action equals the namespace.
  if (ConfiguracoesNFe->WebServices().UFCodigo() == 29 &&
      geral.ModeloDF() == core::TfcModeloDF::moNFe && geral.VersaoDF == core::TfcVersaoDF::ve310 &&
      geral.FormaEmissao == core::TfcTipoEmissao::teNormal)
    NamespaceServico = P + "NfeConsulta";
  else
    NamespaceServico = P + "NfeConsulta2";
  AcaoSoap = NamespaceServico;
}

// The UF code travels in the SOAP header as a cUF element.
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

// The request and answer files are named after the queried key.
std::string TNFeConsulta::PrefixoDeArquivo() { return core::Trim(ChaveConsultada); }

bool TNFeConsulta::TratarResposta() {
  // An answer that cannot be read tells nothing about the document: nothing of it is kept and
  // the loaded invoice keeps its status.
  TRetConsSitNFe lida;
  try {
    lida = LerRetConsSitNFe(LerResposta().Elemento());
  } catch (const core::Exception& e) {
    throw core::EFscNFeException("A resposta da consulta da NF-e " + ChaveConsultada +
                                 " não pôde ser lida (" + e.Message() +
                                 "); a situação da nota não foi alterada.");
  }
  // A parsed answer with no positive cStat is treated like an unreadable one: it is not stored and
  // the invoice keeps its status.
  if (lida.cStat <= 0)
    throw core::EFscNFeException(
        "A resposta da consulta da NF-e " + ChaveConsultada +
        " não pôde ser lida (retConsSitNFe sem cStat); a situação da nota não foi alterada.");
  RespostaConsulta = std::move(lida);
  TextoResumo = xMotivo;

  // Only what names the queried key says anything about it: an answer, a protocol or an
  // event of another key is reported as read and counts for nothing.
  const std::string chave = core::CaracteresDaChave(ChaveConsultada);
  const auto daChave = [&](const std::string& c) { return document::MesmaChave(chave, c); };
  const TRetConsSitNFe& resposta = RespostaConsulta;
  // An answer with a blank chNfe is taken as being about the queried key.
  const bool respostaDaChave = core::Trim(resposta.chNfe).empty() || daChave(resposta.chNfe);

  bool protocoloAchado = false;
  // A cancellation in the answer counts when its key is blank or the queried one, and supplies the
  // protocol number and receipt time.
  if (retCancNFe.cStat > 0 && (core::Trim(retCancNFe.chNFE).empty() || daChave(retCancNFe.chNFE))) {
    nProt = retCancNFe.nProt;
    dhRecbto = retCancNFe.dhRecbto;
    protocoloAchado = true;
  }

  // Cancelling events of the key override that; when several match, the last one in the answer
  // wins.
  for (const TRetEventoNFeCollectionItem& evento : procEventoNFe)
    for (const TRetInfEventoCollectionItem& item : evento.RetEventoNFe.retEvento) {
      const TRetInfEvento& r = item.RetInfEvento;
      if (daChave(r.chNFe) && RegistroDoEvento(r).Cancela()) {
        nProt = r.nProt;
        dhRecbto = r.dhRegEvento;
        TextoResumo = r.xMotivo;
        protocoloAchado = true;
      }
    }

  const bool protocoloDaChave = !resposta.XMLprotNFe.empty() &&
                                !core::Trim(protNFe.nProt).empty() && daChave(protNFe.chNFe);
  // The authorisation protocol is used only when no cancellation supplied a protocol.
  if (!protocoloAchado && protocoloDaChave) {
    nProt = protNFe.nProt;
    dhRecbto = protNFe.dhRecbto;
    TextoResumo = protNFe.xMotivo;
  }

  // SEFAZ states the document's own status (processed or cancelled); an authorisation without
  // this key's protocol is no evidence of it. Anything else rejects the request and says
  // nothing about the document: the caller reads the answer's status and reason.
  const bool situacaoDaNota =
      respostaDaChave && (NFe().StatusDeTratamento(cStat) || NFe().StatusDeCancelamento(cStat));
  // For example, a cancellation status succeeds with no protocol, while a processed status whose
  // protocol names another key fails.
  const bool resultado =
      situacaoDaNota && (protocoloDaChave || NFe().StatusDeCancelamento(cStat));
  if (!respostaDaChave)
    TextoResumo = "A resposta da SEFAZ (" + std::to_string(cStat) + " - " + xMotivo +
                  ") é da chave " + core::CaracteresDaChave(resposta.chNfe) + ", não da consultada " +
                  chave + "; a situação da nota não foi alterada.";
  else if (situacaoDaNota && !resultado)
    TextoResumo = "A SEFAZ respondeu " + std::to_string(cStat) + " (" + xMotivo +
                  ") sem o protocolo de autorização da chave " + chave +
                  "; a situação da nota não foi alterada.";
  // Only a summary rewritten above, or taken from a protocol or event, is logged; a plain
  // rejection is left to the caller through xMotivo.
  if (!resultado && TextoResumo != xMotivo) RegistrarLog(TextoResumo, false);
  // A failed query still updates the invoice when the answer is about its key, so registered
  // events are recorded.
  if (respostaDaChave) AtualizarNota(resultado, protocoloDaChave);
  return resultado;
}

void TNFeConsulta::AtualizarNota(bool resultado, bool protocoloDaChave) {
  const std::string chave = core::CaracteresDaChave(ChaveConsultada);
  // The target is chosen by key and protocol data; with no match nothing changes and nothing is
  // written.
  NotaFiscal* alvo =
      NotasFiscais.NotaDoProtocolo(chave, protNFe.digVal, protNFe.cStat, protNFe.tpAmb, protNFe.nProt);
  if (!alvo) return;
  NotaFiscal& nota = *alvo;

  // The protocol first: one that authorised other content raises here, before anything of
  // any invoice changed.
  const bool atualizar = protocoloDaChave && document::StatusRegistraNFe(protNFe.cStat);
  const std::string versaoProtocolo = protNFe.Versao.empty() ? VersaoDoServico : protNFe.Versao;
  std::string rival;
  const bool textoNovo = atualizar && AnexarProtocoloANota(nota, protNFe, RespostaConsulta.XMLprotNFe,
                                                           versaoProtocolo, &rival);
  // A differing processed document found while attaching is saved beside the invoice, and its
  // location is appended to the summary and logged.
  if (!rival.empty()) {
    TextoResumo += "\r\n" + GuardarNFeProcRival(nota, rival, protNFe.nProt);
    RegistrarLog(TextoResumo, false);
  }

  // What SEFAZ registered for the key holds for every loaded copy of the document.
  std::vector<document::TRegistroDeEvento> registros;
  // A cancellation status of the answer itself becomes a record for the key, alongside the
  // explicit cancellation and every event.
  if (NFe().StatusDeCancelamento(cStat))
    registros.push_back({chave, {}, cStat, nProt, dhRecbto, xMotivo, std::nullopt});
  if (retCancNFe.cStat > 0 &&
      (core::Trim(retCancNFe.chNFE).empty() || document::MesmaChave(chave, retCancNFe.chNFE)))
    registros.push_back({chave, {}, retCancNFe.cStat, retCancNFe.nProt, retCancNFe.dhRecbto,
                         retCancNFe.xMotivo, std::nullopt});
  for (const TRetEventoNFeCollectionItem& evento : procEventoNFe)
    for (const TRetInfEventoCollectionItem& item : evento.RetEventoNFe.retEvento)
      registros.push_back(RegistroDoEvento(item.RetInfEvento));
  // Each loaded invoice with the same key receives every record, not only the target.
  for (auto& outra : NotasFiscais)
    if (outra->ChaveDeAcesso() == chave)
      for (const document::TRegistroDeEvento& r : registros) outra->RegistrarEvento(r);

  // The bundle is built even when nothing will be saved, so XmlNFeDFe reflects this answer.
  XmlNFeDFe = MontarNFeDFe(nota.XmlDaNota, RespostaExtraida, chave, versao);

  // Files are written only for a successful query with saving on and a protocol attached.
  if (!resultado || !ConfiguracoesNFe->Arquivos().Salvar || !atualizar) return;
  const document::TNFe& nfe = std::as_const(nota).NFe();
  TArquivosConfNFe& arquivos = ConfiguracoesNFe->Arquivos();
  const auto pasta = [&] {
    return arquivos.PastaDaNota(nfe.Emit.CNPJCPF, nfe.Ide.modelo,
                                arquivos.EmissaoPathNFe ? nfe.Ide.dEmi : core::Agora());
  };
  std::string falhas;
  // The bundle holds the key's registered events: one of an earlier query is never written
  // over, a different one goes beside it.
  if (!XmlNFeDFe.empty()) {
    // Both writes are attempted before one exception reports every failure, so a failed bundle
    // does not stop the processed invoice being saved.
    const TProvaGuardada g = GuardarProvaDaResposta(pasta,
                                                    core::CaracteresDaChave(ChaveConsultada),
                                                    "-NFeDFe.xml", XmlNFeDFe);
    if (!g.Falha.empty())
      falhas = g.Falha + (g.Guardada() ? " (guardado em " + g.Arquivo + ")" : std::string());
  }
  if (const std::string f = GuardarNFeProc(nota, textoNovo); !f.empty())
    falhas += (falhas.empty() ? "" : "; ") + f;
  if (!falhas.empty())
    throw core::EFscNFeException("A consulta da NF-e " + chave +
                                 " foi respondida, mas não pôde ser gravada onde deveria: " +
                                 falhas);
}

std::string TNFeConsulta::MontarNFeDFe(const std::string& xmlNota, const std::string& resposta,
                                       const std::string& chave, const std::string& versao) {
  // The events of the key as the answer holds them, each carrying the namespace it inherits
  // from the answer, so that its signature still verifies inside the bundle.
  const core::TIndiceXml eventos(resposta);
  std::string e;
  for (std::size_t i = 0; i < eventos.Quantidade(); ++i) {
    if (eventos.NomeLocal(i) != "procEventoNFe") continue;
    const std::size_t ch = document::ElementoPorNomeLocal(eventos, i, "chNFe");
    if (ch != core::TIndiceXml::npos &&
        document::MesmaChave(chave, core::TextoDoConteudoXml(eventos.Conteudo(ch))))
      e += core::ElementoIndependente(eventos, i);
    // Jumping to the element's end skips anything nested inside it, so each event is taken once.
    i = eventos[i].depois - 1;
  }
  // No event of the key means no bundle, and AtualizarNota then writes none.
  if (e.empty()) return {};
  // The document as it is now: its NFe and its protocol, each standing on its own.
  const core::TIndiceXml nota(xmlNota);
  const auto documentos = document::DocumentosNFe(nota);
  std::string proc;
  // Only the first document found in the invoice text is bundled, with its protocol when it has
  // one.
  if (!documentos.empty()) {
    proc = core::ElementoIndependente(nota, documentos[0].nfe);
    if (documentos[0].protocolo != core::TIndiceXml::npos)
      proc += core::ElementoIndependente(nota, documentos[0].protocolo);
  }
  // The version is escaped for use as an attribute and is given to both wrappers.
  const std::string v = core::EscaparAtributoXml(versao);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"" + v + "\">" +
         proc + "</procNFe><procEventoNFe versao=\"" + v + "\">" + e +
         "</procEventoNFe></NFeDFe>";
}

// The key is listed twice, as identifier and as access key; the receipt time may be empty.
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
         "Digest Value: " + protNFe.digVal + " \r\n";
}

}  // namespace fiscorra::webservices
