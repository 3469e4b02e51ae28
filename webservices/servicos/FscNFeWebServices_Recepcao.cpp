// Batch submission (enviNFe) and the part it shares with the receipt polling and query: the
// batch's own version and address, and the attaching of a protocol to an invoice.

#include "webservices/servicos/FscNFeWebServices.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "core/fcLeitor.h"
#include "document/fcProcNFe.h"
#include "document/fcSituacaoNFe.h"
#include "integrador/FscIntegrador.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/notas/FscNFeNotasFiscais.h"
#include "webservices/mensagens/fcConsReciNFe.h"
#include "webservices/mensagens/fcEnviNFe.h"
#include "webservices/mensagens/fcRetConsReciNFe.h"
#include "webservices/mensagens/fcRetConsSitNFe.h"
#include "webservices/mensagens/fcRetEnviNFe.h"

namespace fiscorra::webservices {

using core::TfcVersaoDF;
using core::TLayoutServicoNFe;

namespace {

// SEFAZ refuses a data message above 500 KB.
constexpr std::size_t kTamanhoMaximoLote = 500u * 1024u;

}  // namespace

// --- TNFeLoteWebService -----------------------------------------------------------------------

TNFeLoteWebService::TNFeLoteWebService(TComponenteNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), NotasFiscais(&ANotasFiscais) {}

// The batch's version is read from the first invoice's infNFe version, and the configured one is
// used only when the set is empty. It is set before the base preparation runs, and the header
// choice below depends on it.
void TNFeLoteWebService::PrepararServico() {
  if (NotasFiscais->Count() > 0) {
    bool ok = false;
    VersaoDF = core::NumeroParaVersaoDF(ok, NotasFiscais->ObterNota(0).NFe().infNFe.Versao());
  } else {
    VersaoDF = ConfiguracoesNFe->Geral().VersaoDF;
  }
  TNFeWebService::PrepararServico();
  // The batch's own version, not the configured one, decides whether there is a header.
  if (VersaoDF < TfcVersaoDF::ve400)
    ElementoCabecalho = ElementoCabecalhoAnterior;
  else
    ElementoCabecalho.clear();
}

// Model and UF come from the configuration unless there is an invoice; the first invoice then
// overrides both and also sets the component's UF. An invoice whose tpAmb differs from the
// configured environment stops the call before any address is resolved.
void TNFeLoteWebService::DefinirURL() {
  const TConfiguracoesNFe& c = *ConfiguracoesNFe;
  core::TfcModeloDF modelo = c.Geral().ModeloDF();
  int UF = c.WebServices().UFCodigo();
  if (NotasFiscais->Count() > 0) {
    const document::TNFe& primeira = NotasFiscais->ObterNota(0).NFe();
    bool ok = false;
    modelo = core::StrParaModeloDF(ok, std::to_string(primeira.Ide.modelo));
    UF = primeira.Ide.cUF;
    DefinirUF(UF);
    if (primeira.Ide.tpAmb != c.WebServices().Ambiente)
      throw core::EFscNFeException(
          "Ambiente do XML (tpAmb) é diferente do configurado no Componente "
          "(Configuracoes.WebServices.Ambiente)");
  }
  DefinirAmbiente(c.WebServices().Ambiente);
  double versao = core::VersaoDFParaNumero(VersaoDF);
  // Cleared first so that an address or version from an earlier call cannot outlive this
  // resolution.
  VersaoDoServico.clear();
  EnderecoServico.clear();
  // Each subclass maps "this UF and model use the authorization service" to its own layout;
  // TNFeRecepcao, for example, picks autorização or the old recepção.
  Layout = LayoutDoServico(NFe().UsaAutorizacao(VersaoDF, modelo, UF));

  std::string secao;
  // In SVC-AN or SVC-RS contingency the service is resolved in that section; otherwise it is
  // resolved in the UF's own section of the table.
  if (c.Geral().FormaEmissao == core::TfcTipoEmissao::teSVCAN)
    secao = "SVC-AN";
  else if (c.Geral().FormaEmissao == core::TfcTipoEmissao::teSVCRS)
    secao = "SVC-RS";
  else
    secao = core::SiglaDoCodigoUFTabela(UF);
  NFe().ResolverServico(core::ModeloDFParaSigla(modelo), secao, c.WebServices().Ambiente,
                        core::LayoutServicoNFeParaStr(Layout), versao, EnderecoServico,
                        NamespaceServico, AcaoSoap);
  // The numeric version is written with a dot and the "0.00" mask, and it is this text that goes
  // into the consReciNFe and enviNFe messages.
  VersaoDoServico = core::ValorParaTexto(versao, '.', "0.00");
}

void TNFeLoteWebService::DefinirServicoEActionRetorno() {
  const std::string P = PrefixoWsdl();
  if (Layout == TLayoutServicoNFe::svNfeRetRecepcao) {
    NamespaceServico = P + "NfeRetRecepcao2";
    AcaoSoap = NamespaceServico;
  } else if (VersaoDF < TfcVersaoDF::ve400) {
    NamespaceServico = P + "NfeRetAutorizacao";
    AcaoSoap = NamespaceServico;
  } else {
    if (NamespaceServico.empty()) NamespaceServico = P + "NFeRetAutorizacao4";
    if (AcaoSoap.empty()) AcaoSoap = NamespaceServico + "/nfeRetAutorizacaoLote";
  }
}

void TNFeLoteWebService::PrepararIntegradorRetorno() {
  PrepararIntegradorDoMetodo("NfeRetAutorizacaoLote12");
}

// The consReciNFe carries the batch's service version and the NFe namespace. Generator options are
// applied before MontarXML so they shape the XML that becomes MensagemDados.
void TNFeLoteWebService::MontarConsultaRecibo(const std::string& nRec,
                                              core::TfcTipoAmbiente ambiente) {
  TConsReciDFe cons(VersaoDoServico, "NFe", "xmlns=\"" + NFe().NamespaceDFe() + "\"");
  cons.tpAmb = ambiente;
  cons.nRec = nRec;
  AplicarOpcoesGerador(cons.Gerador.Opcoes);
  cons.MontarXML();
  MensagemDados = cons.Gerador.ArquivoFormatoXML;
}

void TNFeLoteWebService::LerRespostaRecibo(TRetConsReciDFe& resposta, const std::string& nRec) {
  // An answer read only in part tells nothing sure about any document: nothing of it is kept,
  // so no protocol of it reaches an invoice or a file.
  resposta = TRetConsReciDFe();
  // On a parse failure the emptied answer from the line above stays, and the error is rethrown
  // with the receipt number, so the caller never sees a half-filled result.
  try {
    resposta = LerRetConsReciDFe(LerResposta().Elemento(), "NFe");
  } catch (const core::Exception& e) {
    throw core::EFscNFeException("A resposta da consulta do recibo " + core::Trim(nRec) +
                                 " não pôde ser lida (" + e.Message() +
                                 "); nenhuma nota foi alterada.");
  }
}

namespace {

// Two protocols of one key that say the same: the same number, status and digest.
bool MesmoProtocolo(const document::TProcNFe& a, const document::TProcNFe& b) {
  // The environment is compared too, so the same number and digest from production and
  // homologation count as different protocols.
  return core::Trim(a.nProt) == core::Trim(b.nProt) && a.cStat == b.cStat &&
         core::Trim(a.digVal) == core::Trim(b.digVal) && a.tpAmb == b.tpAmb;
}

std::string DescreverProtocolo(const document::TProcNFe& p) {
  // Example: nProt " 123 " with cStat 100 gives "123 (100)"; a blank nProt gives "sem número
  // (100)".
  return (core::Trim(p.nProt).empty() ? std::string("sem número") : core::Trim(p.nProt)) + " (" +
         std::to_string(p.cStat) + ")";
}

}  // namespace

TNFeLoteWebService::TProtocoloDoLote TNFeLoteWebService::ProtocoloDoItem(
    const TProtDFeCollectionItem& item) {
  // Every field is copied from the collection item. TratarResposta then overwrites tpAmb and
  // verAplic with the answer's own values for a synchronous reply.
  TProtocoloDoLote p;
  p.prot.tpAmb = item.tpAmb;
  p.prot.verAplic = item.verAplic;
  p.prot.chNFe = item.chDFe;
  p.prot.dhRecbto = item.dhRecbto;
  p.prot.nProt = item.nProt;
  p.prot.digVal = item.digVal;
  p.prot.cStat = item.cStat;
  p.prot.xMotivo = item.xMotivo;
  p.xml = item.XmlDoProtocolo;
  return p;
}

TNFeLoteWebService::TJulgamentoDoLote TNFeLoteWebService::JulgarProtocolos(
    const std::vector<TProtocoloDoLote>& protocolos) {
  // Keys are trimmed once up front so every comparison below uses the same form.
  TJulgamentoDoLote j;
  std::vector<std::string> chaves;
  chaves.reserve(protocolos.size());
  for (const TProtocoloDoLote& p : protocolos) chaves.push_back(core::Trim(p.prot.chNFe));
  std::vector<std::string> recusadas;  // keys answered twice, told once
  for (std::size_t i = 0; i < protocolos.size(); ++i) {
    const document::TProcNFe& prot = protocolos[i].prot;
    const std::string& chave = chaves[i];
    // A key answered more than once: the same protocol again counts once; different ones
    // leave SEFAZ's word on that invoice unknown, and none of them is attached.
    bool repetido = false, divergente = false;
    std::string todos;
    // Example: for keys A, A, B where both A protocols match, i=0 finds no earlier twin and
    // attaches, i=1 is a repeat and is skipped, and B attaches. If the two A protocols differ, i=0
    // records one refusal listing both and i=1 finds A in recusadas and adds nothing.
    for (std::size_t k = 0; k < protocolos.size(); ++k) {
      if (k == i || !document::MesmaChave(chave, chaves[k])) continue;
      if (k < i && MesmoProtocolo(protocolos[k].prot, prot)) repetido = true;
      if (!MesmoProtocolo(protocolos[k].prot, prot)) divergente = true;
    }
    if (divergente) {
      if (std::find(recusadas.begin(), recusadas.end(), chave) != recusadas.end()) continue;
      recusadas.push_back(chave);
      for (std::size_t k = 0; k < protocolos.size(); ++k)
        if (document::MesmaChave(chave, chaves[k]))
          todos += (todos.empty() ? "" : ", ") + DescreverProtocolo(protocolos[k].prot);
      j.recusas.push_back("chave " + chave + " respondida mais de uma vez, com protocolos " +
                          "diferentes (" + todos + "): nenhum foi anexado");
      continue;
    }
    if (repetido) continue;
    // The invoice must match the key, digest, status and environment. When none does, the protocol
    // is refused instead of being attached to a look-alike.
    NotaFiscal* nota = NotasFiscais->NotaDoProtocolo(chave, prot.digVal, prot.cStat, prot.tpAmb);
    if (!nota) {
      j.recusas.push_back("protocolo " + DescreverProtocolo(prot) + " da chave " +
                          (chave.empty() ? std::string("(sem chave)") : chave) +
                          ", que não é de nenhuma nota enviada");
      continue;
    }
    // A failure to attach becomes a refusal for this key alone. The loop goes on, and only indexes
    // attached without error enter anexados, which TratarResposta reads.
    try {
      AnexarProtocolo(*nota, prot, protocolos[i].xml, j);
      j.anexados.push_back(i);
    } catch (const core::EFscNFeException& e) {
      j.recusas.push_back(e.Message());
    }
  }
  return j;
}

std::string TNFeLoteWebService::NotasNaoConfirmadas(const std::vector<TProtocoloDoLote>& protocolos,
                                                    int& semProtocolo) const {
  // Only invoices not yet accepted by SEFAZ are listed. semProtocolo counts those whose key had no
  // protocol at all in the answer, and it is zeroed even when the list comes out empty.
  std::string linhas;
  semProtocolo = 0;
  for (int i = 0; i < NotasFiscais->Count(); ++i) {
    const NotaFiscal& nota = NotasFiscais->ObterNota(i);
    if (nota.AceitaPelaSefaz()) continue;
    bool respondida = false;
    for (const TProtocoloDoLote& p : protocolos)
      respondida = respondida || document::MesmaChave(nota.ChaveDeAcesso(), p.prot.chNFe);
    if (!respondida) ++semProtocolo;
    // Each line is the invoice number followed by the status and motive, or by a note that there
    // was no protocol. For example, nNF 12 answered 301 gives "12->301-" and then its motive.
    linhas += std::to_string(std::as_const(nota).NFe().Ide.nNF) + "->" +
              (respondida ? std::to_string(nota.StatusDoProtocolo()) + "-" + nota.MotivoDoProtocolo()
                          : std::string("sem protocolo na resposta")) +
              "\r\n";
  }
  // An empty result means every invoice of the set is already accepted, so no heading is added.
  return linhas.empty() ? linhas : "Nota(s) não confirmadas:\r\n" + linhas;
}

void TNFeLoteWebService::ExigirLoteSemRecusas(const TJulgamentoDoLote& julgamento,
                                              const std::string& resumo, bool depoisDaChamada) {
  // Nothing refused and nothing left unsaved is the only case that returns; every other case ends
  // in an exception carrying all the reasons.
  if (julgamento.recusas.empty() && julgamento.naoGuardados.empty()) return;
  std::string texto;
  if (!julgamento.recusas.empty()) {
    texto = "Protocolo(s) recusado(s) (os demais foram anexados às suas notas):";
    for (const std::string& r : julgamento.recusas) texto += "\r\n- " + r;
  }
  if (!julgamento.naoGuardados.empty()) {
    texto += std::string(texto.empty() ? "" : "\r\n") +
             "A SEFAZ autorizou, mas o nfeProc não pôde ser gravado onde deveria:\r\n" +
             julgamento.naoGuardados;
    // Inside the call the engine's failure route says where the answer is.
    if (depoisDaChamada) texto += OndeEstaAResposta();
  }
  // The list of unconfirmed invoices, when given, is appended last so that it follows the reasons.
  if (!resumo.empty()) texto += "\r\n" + resumo;
  throw core::EFscNFeException(texto);
}

void TNFeLoteWebService::AnexarProtocolo(NotaFiscal& nota, const document::TProcNFe& prot,
                                         const std::string& xmlProtocolo,
                                         TJulgamentoDoLote& julgamento) {
  // Called for its effect before attaching, so that the protocol joins the signed XML that went in
  // the batch.
  nota.XmlAtual();  // an invoice sent unsigned was signed for the batch
  std::string rival;
  // rival is filled when the invoice already holds a different processed document. That one is
  // saved aside and reported as a warning, not a refusal.
  const bool novo = AnexarProtocoloANota(nota, prot, xmlProtocolo, VersaoDoServico, &rival);
  if (!rival.empty()) julgamento.avisos.push_back(GuardarNFeProcRival(nota, rival, prot.nProt));
  // A protocol the invoice already had creates no new file.
  if (!novo) return;

  const TConfiguracoesNFe& c = *ConfiguracoesNFe;
  // Saving is skipped when file saving is off, or when only processed invoices are saved and this
  // one was not processed by SEFAZ.
  if (!c.Arquivos().Salvar || (c.Arquivos().SalvarApenasNFeProcessadas && !nota.TratadaPelaSefaz()))
    return;
  // A save failure does not undo the attachment. It is gathered as "- key: reason" for
  // ExigirLoteSemRecusas to report.
  if (const std::string falha = GuardarNFeProc(nota, true); !falha.empty())
    julgamento.naoGuardados += (julgamento.naoGuardados.empty() ? "" : "\r\n") + std::string("- ") +
                               nota.ChaveDeAcesso() + ": " + falha;
}

// --- TNFeRecepcao -----------------------------------------------------------------------------

TNFeRecepcao::TNFeRecepcao(TComponenteNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeLoteWebService(AOwner, ANotasFiscais) {
  TNFeRecepcao::Reiniciar();
}

void TNFeRecepcao::Reiniciar() {
  // The base reset runs first, and then this service's status, layout and file suffixes are set on
  // top of it.
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stNFeRecepcao;
  Layout = TLayoutServicoNFe::svNfeRecepcao;
  SufixoEnvio = "env-lot";
  SufixoResposta = "rec";
  // A synchronous answer may come as either of the first two, or as a status answer.
  ElementosDaResposta = {"retEnviNFe", "retConsReciNFe", "retConsSitNFe"};
  RespostaLote = RespostaInicial<TretEnvNFe>();
  RespostaSincrona = TRetConsSitNFe();
  // Reset here because TratarResposta fills these from either the batch answer or the chosen
  // protocol.
  cStat = 0;
  xMotivo.clear();
}

TLayoutServicoNFe TNFeRecepcao::LayoutDoServico(bool autorizacao) const {
  return autorizacao ? TLayoutServicoNFe::svNfeAutorizacao : TLayoutServicoNFe::svNfeRecepcao;
}

void TNFeRecepcao::DefinirServicoEAction() {
  const std::string P = PrefixoWsdl();
  if (Layout == TLayoutServicoNFe::svNfeRecepcao) {
    NamespaceServico = P + "NfeRecepcao2";
    AcaoSoap = NamespaceServico;
  } else if (VersaoDF < TfcVersaoDF::ve400) {
    NamespaceServico = P + "NfeAutorizacao";
    AcaoSoap = NamespaceServico;
  } else {
    if (NamespaceServico.empty()) NamespaceServico = P + "NFeAutorizacao4";
    if (AcaoSoap.empty()) AcaoSoap = NamespaceServico + "/nfeAutorizacaoLote";
  }
  // Compression changes both the action and the body element. Example: the default 4.00 action
  // ".../nfeAutorizacaoLote" becomes ".../nfeAutorizacaoLoteZIP", and a pre-4.00 one gets
  // "LoteZip" appended instead.
  if (EnviarCompactado) {
    AcaoSoap += VersaoDF < TfcVersaoDF::ve400 ? "LoteZip" : "ZIP";
    ElementoCorpo = "nfeDadosMsgZip";
  } else {
    ElementoCorpo = "nfeDadosMsg";
  }
}

void TNFeRecepcao::PrepararIntegrador() {
  TNFeWebService::PrepararIntegrador();
  integrador::TFscIntegrador* integ = NFe().Integrador();
  if (!integ) return;
  // Taken from the first invoice: an empty set fails here with the collection's index error.
  const document::TNFe& primeira = NotasFiscais->ObterNota(0).NFe();
  // Every parameter describes the first invoice only: its version, access key digits, compact
  // emission date-time and total vNF.
  integ->Parametros.SetValue("versaoDados",
                             core::ValorParaTexto(primeira.infNFe.Versao(), '.', "0.00"));
  integ->Parametros.SetValue("NumeroNFCe", core::CaracteresDaChave(primeira.infNFe.ID));
  integ->Parametros.SetValue("DataHoraNFCeGerado", core::DataHoraCompacta(primeira.Ide.dEmi));
  integ->Parametros.SetValue("ValorNFCe",
                             core::ValorParaTexto(primeira.Total.ICMSTot.vNF, '.', "0.00"));
  // The method name is adjusted by environment, with homologation selecting the test variant.
  integ->AjustarNomeMetodo("NfeAutorizacaoLote12", ConfiguracoesNFe->WebServices().Ambiente ==
                                                        core::TfcTipoAmbiente::taHomologacao);
}

void TNFeRecepcao::DefinirDadosMsg() {
  std::string indicador;
  // indSinc is sent for the authorization layout, for NFC-e, or from version 3.10 on. For example,
  // indSinc true writes "<indSinc>1</indSinc>", and in the other cases the element is left out.
  if (Layout == TLayoutServicoNFe::svNfeAutorizacao ||
      ConfiguracoesNFe->Geral().ModeloDF() == core::TfcModeloDF::moNFCe ||
      VersaoDF >= TfcVersaoDF::ve310)
    indicador = std::string("<indSinc>") + (indSinc ? "1" : "0") + "</indSinc>";

  std::vector<std::string> documentos;
  documentos.reserve(static_cast<std::size_t>(NotasFiscais->Count()));
  for (int i = 0; i < NotasFiscais->Count(); ++i)
    documentos.push_back(NotasFiscais->ObterNota(i).XmlAtual());

  MensagemDados =
      MontarEnviNFe(NFe().NamespaceDFe(), VersaoDoServico, idLote, indicador, documentos);
  // Compression happens before the size check, so the limit is measured on what actually goes out.
  if (EnviarCompactado) MensagemDados = CompactarLote(MensagemDados);

  // Size is counted in UTF-8 bytes and reported in whole KB. For example, 600000 bytes exceeds the
  // 512000-byte limit and reports 585.
  const std::size_t tamanho = core::Utf8Tamanho(MensagemDados);
  if (tamanho > kTamanhoMaximoLote)
    LevantarErro("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                 std::to_string(tamanho / 1024) + " Kbytes");
}

bool TNFeRecepcao::LeituraSincrona() const {
  // Synchronous reading needs indSinc, and it is ruled out only for NF-e model invoices below
  // 3.10. With indSinc set, NFC-e is always read synchronously.
  return indSinc && !(ConfiguracoesNFe->Geral().ModeloDF() != core::TfcModeloDF::moNFCe &&
                      VersaoDF < TfcVersaoDF::ve310);
}

bool TNFeRecepcao::TratarResposta() {
  const TRespostaSefaz resposta = LerResposta();
  // An asynchronous answer is read only as a batch receipt, and success means cStat 103 alone.
  if (!LeituraSincrona()) {
    RespostaLote = LerRetEnviNFe(resposta.Elemento());
    cStat = RespostaLote.cStat;
    xMotivo = RespostaLote.xMotivo;
    TextoResumo = xMotivo;
    return cStat == 103;
  }

  // A synchronous answer carries the protocol the way a status query does: it is read as one,
  // and as the batch answer it is for the rest. An answer read only in part is no protocol:
  // nothing of it is kept or attached.
  try {
    RespostaLote = LerRetEnviNFe(resposta.Elemento());
    RespostaSincrona = LerRetConsSitNFe(resposta.Elemento());
  } catch (const core::Exception& e) {
    RespostaLote = TretEnvNFe();
    RespostaSincrona = TRetConsSitNFe();
    throw core::EFscNFeException("A resposta da autorização do lote " + core::Trim(idLote) +
                                 " não pôde ser lida (" + e.Message() +
                                 "); nenhuma nota foi alterada.");
  }
  // Each protocol is judged on its own: one of a key never sent, or a key answered twice, is
  // refused and told, and the others are still attached.
  const TRetConsSitNFe& r = RespostaSincrona;
  std::vector<TProtocoloDoLote> protocolos;
  // Protocols are taken by reading the same element the way a receipt query answer is read. The
  // answer's environment and application then replace each item's own values.
  for (const TProtDFeCollectionItem& item : LerRetConsReciDFe(resposta.Elemento(), "NFe").ProtDFe) {
    TProtocoloDoLote p = ProtocoloDoItem(item);
    p.prot.tpAmb = r.tpAmb;  // the answer's environment and application, as for every protocol
    p.prot.verAplic = r.verAplic;
    protocolos.push_back(std::move(p));
  }
  TJulgamentoDoLote julgamento;
  // Protocols are judged only when the answer's status is 104; any other status attaches nothing
  // and lists no unconfirmed invoices.
  if (r.cStat == 104) julgamento = JulgarProtocolos(protocolos);

  // What the call states is the protocol it attached, never one it refused.
  const TProtocoloDoLote* anexado =
      julgamento.anexados.empty() ? nullptr : &protocolos[julgamento.anexados.front()];
  // Status and motive come from the first protocol actually attached, falling back to the answer's
  // own. An empty protocol motive also falls back to the answer's motive.
  cStat = anexado ? anexado->prot.cStat : r.cStat;
  xMotivo = anexado && !anexado->prot.xMotivo.empty() ? anexado->prot.xMotivo : r.xMotivo;
  // When protocols came but none was attached, the single protocol read from the status view is
  // cleared so it cannot be shown or used.
  if (!anexado && !protocolos.empty()) {
    RespostaSincrona.protNFe = document::TProcNFe();
    RespostaSincrona.XMLprotNFe.clear();
  }
  TextoResumo = xMotivo;
  for (const std::string& aviso : julgamento.avisos) TextoResumo += "\r\n" + aviso;

  int semProtocolo = 0;
  const std::string naoConfirmadas = r.cStat == 104 ? NotasNaoConfirmadas(protocolos, semProtocolo)
                                                    : std::string();
  if (!naoConfirmadas.empty()) {
    TextoResumo += "\r\n" + naoConfirmadas;
    RegistrarLog(naoConfirmadas, false);
  }
  // Refusals and unsaved documents throw only after TextoResumo and the log are written, so the
  // summary survives the exception.
  ExigirLoteSemRecusas(julgamento, naoConfirmadas, false);
  // True only when the batch was processed, a protocol was attached, its status counts as
  // processed, and every invoice was answered.
  return r.cStat == 104 && anexado && NFe().StatusDeTratamento(cStat) && semProtocolo == 0;
}

std::string TNFeRecepcao::TextoDeRetorno() {
  // With indSinc the text shows the synchronous protocol's status, not the batch answer's;
  // otherwise it shows the receipt data.
  if (indSinc) {
    const TRetConsSitNFe& r = RespostaSincrona;
    return "Versão Layout: " + r.versao + " \r\n" +
           "Ambiente: " + core::TipoAmbienteParaStr(r.tpAmb) + " \r\n" +
           "Versão Aplicativo: " + r.verAplic + " \r\n" +
           "Status Código: " + std::to_string(r.protNFe.cStat) + " \r\n" +
           "Status Descrição: " + r.protNFe.xMotivo + " \r\n" +
           "UF: " + core::SiglaDoCodigoUF(r.cUF) + " \r\n" +
           "dhRecbto: " + core::FormatarDataHoraBr(r.dhRecbto) + " \r\n" +
           "chNFe: " + r.chNfe + " \r\n";
  }
  const TretEnvNFe& r = RespostaLote;
  return "Versão Layout: " + r.versao + " \r\n" +
         "Ambiente: " + core::TipoAmbienteParaStr(r.tpAmb) + " \r\n" +
         "Versão Aplicativo: " + r.verAplic + " \r\n" +
         "Status Código: " + std::to_string(r.cStat) + " \r\n" +
         "Status Descrição: " + r.xMotivo + " \r\n" +
         "UF: " + core::SiglaDoCodigoUF(r.cUF) + " \r\n" +
         "Recibo: " + r.infRec.nRec + " \r\n" +
         "Recebimento: " + DataHoraOuVazio(r.infRec.dhRecbto) + " \r\n" +
         "Tempo Médio: " + std::to_string(r.infRec.tMed) + " \r\n";
}

std::string TNFeRecepcao::PrefixoDeArquivo() {
  // As a side effect this also picks SufixoResposta. Example: nRec " 351 " gives prefix "351" with
  // "pro-rec", while a blank receipt gives the trimmed batch number with "pro-lot".
  if (!indSinc) return core::Trim(idLote);
  // The request is saved under the batch number (the receipt was cleared while building
  // it), a synchronous answer under the receipt when SEFAZ gave one.
  const std::string recibo = core::Trim(nRec);
  SufixoResposta = recibo.empty() ? "pro-lot" : "pro-rec";
  return recibo.empty() ? core::Trim(idLote) : recibo;
}

}  // namespace fiscorra::webservices

