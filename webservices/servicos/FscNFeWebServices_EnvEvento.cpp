#include <cstdint>
#include <string>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/fcAuxiliar.h"
#include "core/fcLeitor.h"
#include "document/fcProcNFe.h"
#include "document/fcSituacaoNFe.h"
#include "integrador/FscIntegrador.h"
#include "security/FscDFeSSL.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/servicos/FscNFeWebServices.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {

using core::TfcTpEvento;

namespace {

// Kinds sent to the authoriser of the key's state; every other kind goes to the national one.
bool EventoDaUF(TfcTpEvento tipo) {
  switch (tipo) {
    case TfcTpEvento::teCCe:
    case TfcTpEvento::teCancelamento:
    case TfcTpEvento::tePedProrrog1:
    case TfcTpEvento::tePedProrrog2:
    case TfcTpEvento::teCanPedProrrog1:
    case TfcTpEvento::teCanPedProrrog2:
    case TfcTpEvento::teCancSubst:
      return true;
    default:
      return false;
  }
}

// The n-th (from 0) element named `nome` of an indexed text (inside element `dentro`, or in the
// whole text for npos); npos when there are fewer.
std::size_t ElementoNaPosicao(const core::TIndiceXml& x, std::size_t dentro, std::string_view nome,
                              int n) {
  const std::size_t de = dentro == core::TIndiceXml::npos ? 0 : dentro + 1;
  const std::size_t ate = dentro == core::TIndiceXml::npos ? x.Quantidade() : x[dentro].depois;
  for (std::size_t i = de; i < ate; ++i)
    if (x.NomeLocal(i) == nome && n-- == 0) return i;
  return core::TIndiceXml::npos;
}

// Copies of an event with only what its kind writes; the signature stays behind.
void CopiarEvento(const TInfEvento& origem, TInfEvento& destino, core::TfcTipoAmbiente tpAmb) {
  destino.tpAmb = tpAmb;
  destino.CNPJ = origem.CNPJ;
  destino.cOrgao = origem.OrgaoDoEvento();
  destino.chNFe = origem.chNFe;
  destino.dhEvento = origem.dhEvento;
  destino.tpEvento = origem.tpEvento;
  destino.nSeqEvento = origem.nSeqEvento;
  destino.versaoEvento = origem.versaoEvento;
  const TDetEvento& o = origem.detEvento;
  TDetEvento& d = destino.detEvento;
  switch (origem.tpEvento) {
    case TfcTpEvento::teCCe:
      d.xCorrecao = o.xCorrecao;
      d.DefinirCondicaoUso(o.xCondUso);
      break;
    case TfcTpEvento::teCancelamento:
      d.nProt = o.nProt;
      d.xJust = o.xJust;
      break;
    case TfcTpEvento::teManifDestOperNaoRealizada:
      d.xJust = o.xJust;
      break;
    case TfcTpEvento::teEPECNFe:
      d.cOrgaoAutor = o.cOrgaoAutor;
      d.tpAutor = o.tpAutor;
      d.verAplic = o.verAplic;
      d.dhEmi = o.dhEmi;
      d.tpNF = o.tpNF;
      d.IE = o.IE;
      d.dest = o.dest;
      d.vNF = o.vNF;
      d.vICMS = o.vICMS;
      d.vST = o.vST;
      break;
    case TfcTpEvento::tePedProrrog1:
    case TfcTpEvento::tePedProrrog2:
      d.nProt = o.nProt;
      d.itemPedido = o.itemPedido;
      break;
    case TfcTpEvento::teCanPedProrrog1:
    case TfcTpEvento::teCanPedProrrog2:
      d.idPedidoCancelado = o.idPedidoCancelado;
      d.nProt = o.nProt;
      break;
    case TfcTpEvento::teCancSubst:
      d.cOrgaoAutor = o.cOrgaoAutor;
      d.tpAutor = o.tpAutor;
      d.verAplic = o.verAplic;
      d.nProt = o.nProt;
      d.xJust = o.xJust;
      d.chNFeRef = o.chNFeRef;
      break;
    default:
      break;
  }
}

// Keys compare as they stand: two keys that differ only in a CNPJ's letters are two documents.
bool MesmaChave(const std::string& a, const std::string& b) {
  return !core::Trim(a).empty() && document::MesmaChave(core::CaracteresDaChave(b), a);
}

// What an answer item says of the event it answers: SEFAZ's rejection of a single event may
// leave out its type and sequence number (an unknown type reads as none, a sequence starts at 1).
bool TemTipo(const TRetInfEvento& r) { return r.tpEvento != TfcTpEvento::teNaoMapeado; }
bool TemSequencia(const TRetInfEvento& r) { return r.nSeqEvento > 0; }

// For every event of the batch, the index of its answer item (-1 for none). An item answers the
// event it names by everything it carries: the key, event type and sequence number, so a
// correction letter and a cancellation of one invoice, or two letters of one invoice, get their
// own answers. An item that leaves out the type or the sequence answers the first event of its
// key still unanswered that agrees with what it does carry, in batch order (several events of
// one key take such items in the order they were sent); complete items are matched first, so a
// terse one never takes the event a complete one names. Each item answers one event. An item
// that names no key at all answers the event at its own position when the answer has one item
// per event and that event is still unanswered.
std::vector<int> AssociarRespostas(const TEventoNFe& pedido, const TRetEventoNFe& resposta) {
  const int eventos = pedido.Evento.Count();
  const int itens = resposta.retEvento.Count();
  std::vector<int> associada(static_cast<std::size_t>(eventos), -1);
  std::vector<bool> usado(static_cast<std::size_t>(itens), false);
  auto associar = [&](int j, auto&& responde) {
    for (int i = 0; i < eventos; ++i) {
      if (associada[static_cast<std::size_t>(i)] >= 0 ||
          !responde(pedido.Evento.Items(i).InfEvento))
        continue;
      associada[static_cast<std::size_t>(i)] = j;
      usado[static_cast<std::size_t>(j)] = true;
      return;
    }
  };
  for (const bool completos : {true, false}) {
    for (int j = 0; j < itens; ++j) {
      const TRetInfEvento& r = resposta.retEvento.Items(j).RetInfEvento;
      if (usado[static_cast<std::size_t>(j)] || core::Trim(r.chNFe).empty() ||
          (TemTipo(r) && TemSequencia(r)) != completos)
        continue;
      associar(j, [&](const TInfEvento& ev) {
        return MesmaChave(r.chNFe, ev.chNFe) && (!TemTipo(r) || r.tpEvento == ev.tpEvento) &&
               (!TemSequencia(r) || r.nSeqEvento == ev.nSeqEvento);
      });
    }
  }
  if (itens == eventos) {
    for (int i = 0; i < eventos; ++i) {
      const auto pos = static_cast<std::size_t>(i);
      if (associada[pos] < 0 && !usado[pos] &&
          core::Trim(resposta.retEvento.Items(i).RetInfEvento.chNFe).empty()) {
        associada[pos] = i;
        usado[pos] = true;
      }
    }
  }
  return associada;
}

// An answer item that answers no event of the batch, told as the summary shows it.
std::string RespostaSemEvento(const TRetInfEvento& r) {
  std::string linha = "Resposta sem evento correspondente no lote: chave " +
                      (core::Trim(r.chNFe).empty() ? std::string("não informada") : r.chNFe);
  if (TemTipo(r)) linha += ", evento " + core::TpEventoParaStr(r.tpEvento);
  if (TemSequencia(r)) linha += ", sequência " + std::to_string(r.nSeqEvento);
  return linha + ": " + std::to_string(r.cStat) + " - " + r.xMotivo;
}

}  // namespace

TNFeEnvEvento::TNFeEnvEvento(TComponenteNFe& AOwner, TEventoNFe& AEvento)
    : TNFeWebService(AOwner), EventoNFe(AEvento) {
  TNFeEnvEvento::Reiniciar();
}

void TNFeEnvEvento::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stNFeEvento;
  Layout = core::TLayoutServicoNFe::svRecepcaoEventoUF;
  SufixoEnvio = "ped-eve";
  SufixoResposta = "eve";
  ElementosDaResposta = {"retEnvEvento", "retEvento"};
  CNPJ.clear();
  RespostaEvento = RespostaInicial<TRetEventoNFe>();
}

std::string TNFeEnvEvento::PastaDoEvento(const std::string& cnpj) {
  const TfcTpEvento tipo = EventoNFe.Evento.Count() > 0
                               ? EventoNFe.Evento.Items(0).InfEvento.tpEvento
                               : TfcTpEvento::teNaoMapeado;
  return ConfiguracoesNFe->Arquivos().PastaDosEventos(tipo, cnpj, 0);
}

void TNFeEnvEvento::DefinirURL() {
  if (EventoNFe.Evento.Count() == 0)
    throw core::EFscNFeException("Nenhum evento informado");  // nothing to route by
  const TInfEvento& primeiro = EventoNFe.Evento.Items(0).InfEvento;
  const TConfiguracoesNFe& c = *ConfiguracoesNFe;

  Layout = core::TLayoutServicoNFe::svRecepcaoEventoUF;
  double versao = core::VersaoDFParaNumero(c.Geral().VersaoDF);
  CNPJ = primeiro.CNPJ;
  RespostaEvento.tpAmb = primeiro.tpAmb;

  bool ok = false;
  const std::string modelo =
      core::ModeloDFParaSigla(core::StrParaModeloDF(ok, core::ModeloNaChave(primeiro.chNFe)));
  std::string uf;
  if (c.Geral().FormaEmissao == core::TfcTipoEmissao::teSVCAN)
    uf = "SVC-AN";
  else if (c.Geral().FormaEmissao == core::TfcTipoEmissao::teSVCRS)
    uf = "SVC-RS";
  else
    uf = core::SiglaDoCodigoUFTabela(core::UFNaChave(primeiro.chNFe));

  if (primeiro.tpEvento == TfcTpEvento::teEPECNFe && c.WebServices().UFCodigo() == 35 &&
      c.Geral().ModeloDF() == core::TfcModeloDF::moNFCe) {
    Layout = core::TLayoutServicoNFe::svEventoEPEC;
  } else if (!EventoDaUF(primeiro.tpEvento)) {
    Layout = core::TLayoutServicoNFe::svRecepcaoEventoAN;
    uf = "AN";
  }

  EnderecoServico.clear();
  NFe().ResolverServico(modelo, uf, tpAmb, core::LayoutServicoNFeParaStr(Layout), versao,
                        EnderecoServico, NamespaceServico, AcaoSoap);
  VersaoDoServico = core::ArredondarDecimal(versao, 2, '.');
}

void TNFeEnvEvento::DefinirServicoEAction() {
  const std::string P = PrefixoWsdl();
  if (ConfiguracoesNFe->Geral().VersaoDF < core::TfcVersaoDF::ve400) {
    NamespaceServico = P + "RecepcaoEvento";
    AcaoSoap = NamespaceServico;
    return;
  }
  if (NamespaceServico.empty()) NamespaceServico = P + "NFeRecepcaoEvento4";
  if (AcaoSoap.empty()) AcaoSoap = NamespaceServico + "/nfeRecepcaoEvento";
}

void TNFeEnvEvento::PrepararIntegrador() {
  TNFeWebService::PrepararIntegrador();
  integrador::TFscIntegrador* integ = NFe().Integrador();
  if (!integ) return;
  TNotasFiscais& notas = NFe().NotasFiscais();
  if (EventoNFe.Evento.Count() > 0 &&
      EventoNFe.Evento.Items(0).InfEvento.tpEvento == TfcTpEvento::teCancelamento &&
      notas.Count() > 0) {
    const document::TNFe& nota = notas.ObterNota(0).NFe();
    integ->Parametros.SetValue("versaoDados", "1.00");
    integ->Parametros.SetValue("NumeroNFCe", core::CaracteresDaChave(nota.infNFe.ID));
    integ->Parametros.SetValue("DataHoraNFCeGerado",
                               core::DataHoraCompacta(nota.Ide.dEmi));
    integ->Parametros.SetValue("ValorNFCe",
                               core::ValorParaTexto(nota.Total.ICMSTot.vNF, '.', "0.00"));
  }
  integ->AjustarNomeMetodo("RecepcaoEvento", ConfiguracoesNFe->WebServices().Ambiente ==
                                                 core::TfcTipoAmbiente::taHomologacao);
}

namespace {

// Why the event layout cannot carry an event as it stands (it admits keys and CNPJs of digits
// only): empty when it can. Sent otherwise, the event would name another document or author,
// or none.
std::string RecusaDoLeiaute(const TInfEvento& ev) {
  const std::string chave = core::CaracteresDaChave(ev.chNFe);
  if (!core::TextoNumerico(chave))
    return "a chave " + chave + " tem letras, e o leiaute de eventos admite apenas chaves de 44 "
           "dígitos";
  const std::string autor = core::CNPJCPFSemMascara(core::Trim(ev.CNPJ));
  if (!autor.empty() && !core::TextoNumerico(autor))
    return "o CNPJ " + autor + " do autor tem letras, e o leiaute de eventos admite apenas CNPJ "
           "de 14 dígitos ou CPF de 11";
  if (autor.size() != 14 && autor.size() != 11)
    return "o autor " + (autor.empty() ? std::string("(vazio)") : autor) +
           " não é um CNPJ de 14 dígitos nem um CPF de 11";
  const TDetEvento& d = ev.detEvento;
  if (ev.tpEvento == TfcTpEvento::teEPECNFe) {
    const std::string dest = core::CNPJCPFSemMascara(core::Trim(d.dest.CNPJCPF));
    if (!dest.empty() && !core::TextoNumerico(dest) && d.dest.idEstrangeiro.empty() &&
        d.dest.UF != "EX")
      return "o CNPJ " + dest + " do destinatário tem letras, e o leiaute do EPEC admite apenas "
             "CNPJ de 14 dígitos ou CPF de 11";
  }
  if (ev.tpEvento == TfcTpEvento::teCancSubst &&
      !core::TextoNumerico(core::CaracteresDaChave(d.chNFeRef)))
    return "a chave substituta " + core::CaracteresDaChave(d.chNFeRef) +
           " tem letras, e o leiaute de eventos admite apenas chaves de 44 dígitos";
  return {};
}

}  // namespace

void TNFeEnvEvento::DefinirDadosMsg() {
  // What the layout cannot carry, and a folder that cannot keep the proofs, are found before
  // anything is done at SEFAZ.
  std::string recusa;
  for (const TInfEventoCollectionItem& item : EventoNFe.Evento)
    if (const std::string r = RecusaDoLeiaute(item.InfEvento); !r.empty()) {
      recusa = "Evento " + item.InfEvento.TextoDoTipo() + " da chave " +
               core::CaracteresDaChave(item.InfEvento.chNFe) + " não enviado: " + r +
               "; nada foi enviado.";
      break;
    }
  if (recusa.empty() &&
      (ConfiguracoesNFe->Arquivos().Salvar || ConfiguracoesNFe->Geral().Salvar)) {
    for (const TInfEventoCollectionItem& item : EventoNFe.Evento) {
      try {
        PastaDoEvento(item.InfEvento.CNPJ);
      } catch (const std::exception& e) {
        recusa = std::string("A pasta dos eventos não pode ser usada (") + e.what() +
                 "); nada foi enviado.";
        break;
      }
    }
  }
  if (!recusa.empty()) {
    LevantarErro(recusa);
    throw core::EAbort();
  }

  TEventoNFe local;
  local.idLote = idLote;
  for (const TInfEventoCollectionItem& item : EventoNFe.Evento)
    CopiarEvento(item.InfEvento, local.Evento.NovoItem().InfEvento, tpAmb);
  local.Versao = VersaoDoServico;
  AplicarOpcoesGerador(local.Gerador.Opcoes);
  local.MontarXML();  // alerts are SEFAZ's to reject

  const std::string& gerado = local.Gerador.ArquivoFormatoXML;
  const std::string cabecalho = gerado.substr(0, gerado.find("<evento "));
  std::string corpo = core::ExtrairConteudoTag(gerado, "envEvento", false);
  const std::size_t inicio = corpo.find("<evento ");
  corpo = inicio == std::string::npos ? std::string() : core::ParaUTF8(corpo.substr(inicio));

  static const std::string kFim = "</evento>";
  std::string assinados;
  for (std::size_t fim; (fim = corpo.find(kFim)) != std::string::npos;) {
    const std::string evento = corpo.substr(0, fim + kFim.size());
    corpo.erase(0, fim + kFim.size());
    AssinarMensagem(evento, "evento", "infEvento", "Falha ao assinar o Envio de Evento ");
    assinados += MensagemDados;
  }

  // A declaration the signing puts in front of the first event goes before the head.
  const std::size_t declaracao = assinados.find("?>");
  if (declaracao != std::string::npos)
    MensagemDados = assinados.substr(0, declaracao + 2) + cabecalho +
                    assinados.substr(declaracao + 2) + "</envEvento>";
  else
    MensagemDados = cabecalho + assinados + "</envEvento>";

  TextoResumo.clear();
  const std::string schema =
      NFe().SchemaDoLayout(Layout, core::TextoParaValorOuPadrao(VersaoDoServico, 0));
  // SEFAZ has the last word; a layout without a known schema (the EPEC service) is sent as is.
  if (!schema.empty()) NFe().SSL()->Validar(MensagemDados, schema, TextoResumo);

  for (int i = 0; i < local.Evento.Count() && i < EventoNFe.Evento.Count(); ++i)
    EventoNFe.Evento.Items(i).InfEvento.Id = local.Evento.Items(i).InfEvento.Id;
}

std::string TNFeEnvEvento::PrefixoDeArquivo() { return std::to_string(idLote); }

void TNFeEnvEvento::GuardarRequisicao() {
  if (SufixoEnvio.empty()) return;
  const auto pasta = [this] { return PastaDoEvento(CNPJ); };
  if (ConfiguracoesNFe->Geral().Salvar) SalvarArquivo(SufixoEnvio, false, MensagemDados, true, pasta);
  if (ConfiguracoesNFe->WebServices().Salvar)
    SalvarArquivo(SufixoEnvio, true, EnvelopeMontado, true, pasta);
}

void TNFeEnvEvento::GuardarRetorno() {
  // Each answer keeps copies of its own: a batch number sent again never writes over the
  // answer of an earlier batch of that number.
  if (SufixoResposta.empty()) return;
  const auto pasta = [this] { return PastaDoEvento(CNPJ); };
  if (ConfiguracoesNFe->Geral().Salvar)
    SalvarCopiaDaResposta(SufixoResposta, false, RespostaExtraida, pasta);
  if (ConfiguracoesNFe->WebServices().Salvar)
    SalvarCopiaDaResposta(SufixoResposta, true, RespostaBruta, pasta);
}

bool TNFeEnvEvento::TratarResposta() {
  EventoNFe.idLote = idLote;
  const core::TfcTipoAmbiente ambienteDoPedido = RespostaEvento.tpAmb;
  const TRespostaSefaz lida = LerResposta();
  RespostaEvento = LerRetEventoNFe(lida.Elemento());
  TRetEventoNFe& resposta = RespostaEvento;
  TextoResumo = xMotivo;

  // The answer of a batch names the batch and its environment: one of another batch, or of
  // the other environment, registers nothing.
  const auto recusarTudo = [&](const std::string& motivo) {
    RespostaEvento = TRetEventoNFe();
    RespostaEvento.tpAmb = ambienteDoPedido;
    TextoResumo.clear();
    throw core::EFscNFeException(motivo + "; nenhum evento foi registrado.");
  };
  const TElementoResposta loteRespondido = lida.Elemento().Filho("idLote");
  std::int64_t numeroDoLote = 0;
  const std::string lote = loteRespondido ? core::Trim(loteRespondido.Valor()) : std::string();
  if (loteRespondido && !(core::LerInteiro(lote, numeroDoLote) && numeroDoLote == idLote))
    recusarTudo("A resposta é de outro lote de eventos: idLote " +
                (lote.empty() ? std::string("vazio") : lote) + " (pedido: " +
                std::to_string(idLote) + ")");
  const std::string ambienteDoPedidoTexto = core::TipoAmbienteParaStr(ambienteDoPedido);
  if (const TElementoResposta amb = lida.Elemento().Filho("tpAmb");
      amb && core::Trim(amb.Valor()) != ambienteDoPedidoTexto)
    recusarTudo("A resposta é de outro ambiente: tpAmb " + core::Trim(amb.Valor()) +
                " (pedido: " + ambienteDoPedidoTexto + ")");
  if (cStat != 128) return false;

  const std::string V = NFe().VersaoDoLayout(core::TLayoutServicoNFe::svRecepcaoEventoUF);
  const std::vector<int> respostas = AssociarRespostas(EventoNFe, resposta);
  std::vector<bool> respondeu(static_cast<std::size_t>(resposta.retEvento.Count()), false);
  for (const int j : respostas)
    if (j >= 0) respondeu[static_cast<std::size_t>(j)] = true;

  // The signed request and the answer by structure: each registered event is saved as the
  // evento that was signed and sent and the retEvento SEFAZ answered, both as they stand
  // (signatures included), never rebuilt from their parts.
  const core::TIndiceXml pedido(MensagemDados);
  const core::TIndiceXml retorno(RespostaExtraida);
  std::size_t raizRetorno = ElementoNaPosicao(retorno, core::TIndiceXml::npos, "retEnvEvento", 0);
  if (raizRetorno == core::TIndiceXml::npos)
    raizRetorno = ElementoNaPosicao(retorno, core::TIndiceXml::npos, "retEvento", 0);
  const std::string ns(document::kUriNamespaceNFe);
  // Each item is judged on its own: one that does not answer its event (another environment)
  // is refused with its reason, and the others keep their proofs.
  std::vector<std::string> recusadas, naoGuardadas;
  for (int i = 0; i < EventoNFe.Evento.Count(); ++i) {
    TInfEventoCollectionItem& evento = EventoNFe.Evento.Items(i);
    // An event without its own answer is not registered: nothing of an earlier run stays.
    evento.RetInfEvento = TRetInfEvento();
    const int j = respostas[static_cast<std::size_t>(i)];
    if (j < 0) continue;

    TRetInfEvento& item = resposta.retEvento.Items(j).RetInfEvento;
    const std::size_t respondido =
        raizRetorno == core::TIndiceXml::npos
            ? core::TIndiceXml::npos
            : ElementoNaPosicao(retorno, raizRetorno, "infEvento", j);
    const std::string ambiente = respondido == core::TIndiceXml::npos
                                     ? std::string()
                                     : document::CampoDoElemento(retorno, respondido, "tpAmb");
    const bool registra = document::StatusRegistraEvento(item.cStat);
    if ((!ambiente.empty() || registra) && ambiente != ambienteDoPedidoTexto) {
      recusadas.push_back("Resposta do evento " + evento.InfEvento.TextoDoTipo() + " da chave " +
                          core::CaracteresDaChave(evento.InfEvento.chNFe) + " (sequência " +
                          std::to_string(evento.InfEvento.nSeqEvento) + ") recusada: ambiente " +
                          (ambiente.empty() ? std::string("não informado") : ambiente) +
                          " (pedido: " + ambienteDoPedidoTexto + "): " +
                          std::to_string(item.cStat) + " - " + item.xMotivo);
      continue;
    }

    TRetInfEvento& ret = evento.RetInfEvento;
    ret.tpAmb = item.tpAmb;
    ret.nProt = item.nProt;
    ret.dhRegEvento = item.dhRegEvento;
    ret.cStat = item.cStat;
    ret.xMotivo = item.xMotivo;

    std::string proc;
    const std::size_t enviado = ElementoNaPosicao(pedido, core::TIndiceXml::npos, "evento", i);
    // 155 registers a cancellation out of time, and nothing else.
    if (document::StatusRegistraEvento(item.cStat,
                                       core::TpEventoParaStr(evento.InfEvento.tpEvento)) &&
        enviado != core::TIndiceXml::npos && respondido != core::TIndiceXml::npos) {
      const auto pai = retorno[respondido].pai;
      const std::string registro =
          pai >= 0 && retorno.NomeLocal(static_cast<std::size_t>(pai)) == "retEvento"
              ? core::ElementoIndependente(retorno, static_cast<std::size_t>(pai), ns)
              : "<retEvento versao=\"" + V + "\">" +
                    core::ElementoIndependente(retorno, respondido, ns) + "</retEvento>";
      proc = "<procEventoNFe versao=\"" + V + "\" xmlns=\"" + ns + "\">" +
             core::ElementoIndependente(pedido, enviado, ns) + registro + "</procEventoNFe>";
      if (ConfiguracoesNFe->Arquivos().Salvar) {
        // Never written over: a second registration of the event (another protocol) goes
        // beside the first, under a name of its own.
        const std::string autor = evento.InfEvento.CNPJ;
        const TProvaGuardada g =
            GuardarProvaDaResposta([this, autor] { return PastaDoEvento(autor); },
                                   NomeDoId(evento.InfEvento.Id), "-procEventoNFe.xml", proc);
        item.NomeArquivo = g.Arquivo;
        ret.NomeArquivo = g.Arquivo;
        if (!g.Falha.empty())
          naoGuardadas.push_back("evento " + evento.InfEvento.TextoDoTipo() + " da chave " +
                                 core::CaracteresDaChave(evento.InfEvento.chNFe) +
                                 " (protocolo " + item.nProt + "): " + g.Falha +
                                 (g.Guardada() ? "; guardado em " + g.Arquivo : std::string()));
      }
    }
    // Kept as saved: decoding its entities would turn an escaped "&" or "<" of a text field
    // into markup and leave the document malformed.
    item.XML = proc;
    ret.XML = proc;
    // A loaded invoice of the key learns what SEFAZ registered for it (a cancellation makes it
    // read cancelled). An answer that left out the type is of the event it answers.
    document::TRegistroDeEvento registrado = RegistroDoEvento(item);
    if (!TemTipo(item)) registrado.tpEvento = core::TpEventoParaStr(evento.InfEvento.tpEvento);
    for (auto& nota : NFe().NotasFiscais()) nota->RegistrarEvento(registrado);
  }

  // An answer no event of the batch takes (another key, type or sequence) registers nothing
  // and is told, never dropped; it stays in RespostaEvento.
  for (int j = 0; j < resposta.retEvento.Count(); ++j)
    if (!respondeu[static_cast<std::size_t>(j)])
      recusadas.push_back(RespostaSemEvento(resposta.retEvento.Items(j).RetInfEvento));
  for (const std::string& linha : recusadas) {
    TextoResumo += "\r\n" + linha;
    RegistrarLog(linha, false);
  }
  if (!naoGuardadas.empty()) {
    std::string texto = "A SEFAZ registrou, mas não foi possível gravar na pasta dos eventos:";
    for (const std::string& linha : naoGuardadas) texto += "\r\n- " + linha;
    throw core::EFscNFeException(texto);
  }
  return true;
}

std::string TNFeEnvEvento::TextoDeRetorno() {
  const TRetEventoNFe& r = RespostaEvento;
  std::string texto = "Versão Layout: " + r.versao + " \r\n" +
                      "Ambiente: " + core::TipoAmbienteParaStr(r.tpAmb) + " \r\n" +
                      "Versão Aplicativo: " + r.verAplic + " \r\n" +
                      "Status Código: " + std::to_string(r.cStat) + " \r\n" +
                      "Status Descrição: " + r.xMotivo + " \r\n";
  if (r.retEvento.Count() > 0)
    texto += "Recebimento: " + DataHoraOuVazio(r.retEvento.Items(0).RetInfEvento.dhRegEvento) +
             " \r\n";
  return texto;
}

}  // namespace fiscorra::webservices
