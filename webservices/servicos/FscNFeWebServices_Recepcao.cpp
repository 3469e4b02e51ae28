// Batch submission (enviNFe) and the part it shares with the receipt polling and query: the
// batch's own version and address, and the attaching of a protocol to an invoice.

#include "webservices/servicos/FscNFeWebServices.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/FscDFeException.h"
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
  VersaoDoServico.clear();
  EnderecoServico.clear();
  Layout = LayoutDoServico(NFe().UsaAutorizacao(VersaoDF, modelo, UF));

  std::string secao;
  if (c.Geral().FormaEmissao == core::TfcTipoEmissao::teSVCAN)
    secao = "SVC-AN";
  else if (c.Geral().FormaEmissao == core::TfcTipoEmissao::teSVCRS)
    secao = "SVC-RS";
  else
    secao = core::SiglaDoCodigoUFTabela(UF);
  NFe().ResolverServico(core::ModeloDFParaSigla(modelo), secao, c.WebServices().Ambiente,
                        core::LayoutServicoNFeParaStr(Layout), versao, EnderecoServico,
                        NamespaceServico, AcaoSoap);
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
  try {
    resposta = LerRetConsReciDFe(LerResposta().Elemento(), "NFe");
  } catch (const core::Exception& e) {
    throw core::EFscNFeException("A resposta da consulta do recibo " + core::Trim(nRec) +
                                 " não pôde ser lida (" + e.Message() +
                                 "); nenhuma nota foi alterada.");
  }
}

void TNFeLoteWebService::ExigirNotasDosProtocolos(const std::vector<std::string>& chaves) const {
  std::string alheias;
  for (const std::string& chave : chaves) {
    bool enviada = false;
    for (int i = 0; i < NotasFiscais->Count() && !enviada; ++i)
      enviada = document::MesmaChave(NotasFiscais->ObterNota(i).ChaveDeAcesso(), chave);
    if (!enviada)
      alheias += (alheias.empty() ? "" : ", ") +
                 (core::Trim(chave).empty() ? std::string("sem chave") : core::Trim(chave));
  }
  if (!alheias.empty())
    throw core::EFscNFeException("A resposta é de outra chave: protocolo de " + alheias +
                                 ", que não é de nenhuma nota enviada; nenhuma nota foi "
                                 "alterada.");
}

void TNFeLoteWebService::AnexarProtocolo(NotaFiscal& nota, const document::TProcNFe& prot,
                                         const std::string& xmlProtocolo) {
  nota.XmlAtual();  // an invoice sent unsigned was signed for the batch
  if (!AnexarProtocoloANota(nota, prot, xmlProtocolo, VersaoDoServico)) return;

  const TConfiguracoesNFe& c = *ConfiguracoesNFe;
  if (!c.Arquivos().Salvar || (c.Arquivos().SalvarApenasNFeProcessadas && !nota.TratadaPelaSefaz()))
    return;
  std::string regravado;
  std::error_code erro;
  if (!nota.ArquivoDaNota.empty() && std::filesystem::exists(nota.ArquivoDaNota, erro)) {
    // A file shared with other documents is left as it was; this one gets its own.
    regravado = nota.ArquivoParaRegravar();
    NFe().SalvarXmlEmDisco(regravado, nota.XmlDaNota, true);
  }
  if (regravado.empty() || nota.CaminhoDoArquivo() != regravado) nota.GuardarXml();
}

// --- TNFeRecepcao -----------------------------------------------------------------------------

TNFeRecepcao::TNFeRecepcao(TComponenteNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeLoteWebService(AOwner, ANotasFiscais) {
  TNFeRecepcao::Reiniciar();
}

void TNFeRecepcao::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stNFeRecepcao;
  Layout = TLayoutServicoNFe::svNfeRecepcao;
  SufixoEnvio = "env-lot";
  SufixoResposta = "rec";
  // A synchronous answer may come as either of the first two, or as a status answer.
  ElementosDaResposta = {"retEnviNFe", "retConsReciNFe", "retConsSitNFe"};
  RespostaLote = RespostaInicial<TretEnvNFe>();
  RespostaSincrona = TRetConsSitNFe();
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
  integ->Parametros.SetValue("versaoDados",
                             core::ValorParaTexto(primeira.infNFe.Versao(), '.', "0.00"));
  integ->Parametros.SetValue("NumeroNFCe", core::ApenasDigitos(primeira.infNFe.ID));
  integ->Parametros.SetValue("DataHoraNFCeGerado", core::DataHoraCompacta(primeira.Ide.dEmi));
  integ->Parametros.SetValue("ValorNFCe",
                             core::ValorParaTexto(primeira.Total.ICMSTot.vNF, '.', "0.00"));
  integ->AjustarNomeMetodo("NfeAutorizacaoLote12", ConfiguracoesNFe->WebServices().Ambiente ==
                                                        core::TfcTipoAmbiente::taHomologacao);
}

void TNFeRecepcao::DefinirDadosMsg() {
  std::string indicador;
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
  if (EnviarCompactado) MensagemDados = CompactarLote(MensagemDados);

  const std::size_t tamanho = core::Utf8Tamanho(MensagemDados);
  if (tamanho > kTamanhoMaximoLote)
    LevantarErro("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                 std::to_string(tamanho / 1024) + " Kbytes");
}

bool TNFeRecepcao::LeituraSincrona() const {
  return indSinc && !(ConfiguracoesNFe->Geral().ModeloDF() != core::TfcModeloDF::moNFCe &&
                      VersaoDF < TfcVersaoDF::ve310);
}

bool TNFeRecepcao::TratarResposta() {
  const TRespostaSefaz resposta = LerResposta();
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
  // Every protocol the answer carries must be of an invoice of this batch, or none is believed.
  std::vector<std::string> chaves;
  for (const TElementoResposta& prot : resposta.Elemento().Grupos("protNFe"))
    chaves.push_back(prot.Grupo("infProt").Texto("chNFe"));
  try {
    ExigirNotasDosProtocolos(chaves);
  } catch (const core::Exception&) {
    RespostaLote = TretEnvNFe();
    RespostaSincrona = TRetConsSitNFe();
    throw;
  }
  const TRetConsSitNFe& r = RespostaSincrona;
  cStat = r.protNFe.cStat > 0 ? r.protNFe.cStat : r.cStat;
  xMotivo = !r.protNFe.xMotivo.empty() ? r.protNFe.xMotivo : r.xMotivo;
  TextoResumo = xMotivo;

  const bool autorizado = r.cStat == 104 && NFe().StatusDeTratamento(r.protNFe.cStat);
  if (autorizado) {
    const std::string chave = core::Trim(r.protNFe.chNFe);
    NotaFiscal* nota =
        NotasFiscais->NotaDoProtocolo(chave, r.protNFe.digVal, r.protNFe.cStat, r.tpAmb);
    if (nota) {
      document::TProcNFe prot(r.protNFe);
      prot.tpAmb = r.tpAmb;
      prot.verAplic = r.verAplic;
      AnexarProtocolo(*nota, prot, r.XMLprotNFe);
    }
  }
  return autorizado;
}

std::string TNFeRecepcao::TextoDeRetorno() {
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
  if (!indSinc) return core::Trim(idLote);
  // The request is saved under the batch number (the receipt was cleared while building
  // it), a synchronous answer under the receipt when SEFAZ gave one.
  const std::string recibo = core::Trim(nRec);
  SufixoResposta = recibo.empty() ? "pro-lot" : "pro-rec";
  return recibo.empty() ? core::Trim(idLote) : recibo;
}

}  // namespace fiscorra::webservices

