#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/fcAuxiliar.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/servicos/FscNFeWebServices.h"
#include "webservices/mensagens/fcDistDFeInt.h"

namespace fiscorra::webservices {

using core::TSchemaDFe;

namespace {

// The file name of a distributed document; empty for a schema that is not saved. Keys and
// ids come from outside, so only their digits reach the name.
std::string NomeDoArquivo(const TdocZipCollectionItem& item) {
  switch (item.schema) {
    case TSchemaDFe::schresNFe:
      return core::ApenasDigitos(item.resDFe.chDFe) + "-resNFe.xml";
    case TSchemaDFe::schresEvento:
      return core::ApenasDigitos(core::TpEventoParaStr(item.resEvento.tpEvento) +
                                 item.resEvento.chDFe +
                                 core::InteiroComZeros(item.resEvento.nSeqEvento, 2)) +
             "-resEventoNFe.xml";
    case TSchemaDFe::schprocNFe:
      return core::ApenasDigitos(item.resDFe.chDFe) + "-nfe.xml";
    case TSchemaDFe::schprocEventoNFe:
      return core::ApenasDigitos(item.procEvento.Id) + "-procEventoNFe.xml";
    default:
      return {};
  }
}

// SEFAZ's answer to an issuer that asked too often: no request of it is served for an hour.
constexpr int kConsumoIndevido = 656;

bool EhEvento(TSchemaDFe schema) {
  return schema == TSchemaDFe::schresEvento || schema == TSchemaDFe::schprocEventoNFe;
}

}  // namespace

TDistribuicaoDFe::TDistribuicaoDFe(TComponenteNFe& AOwner) : TNFeWebService(AOwner) {
  TDistribuicaoDFe::Reiniciar();
}

void TDistribuicaoDFe::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stDistDFeInt;
  Layout = core::TLayoutServicoNFe::svNFeDistribuicaoDFe;
  SufixoEnvio = "con-dist-dfe";
  SufixoResposta = "dist-dfe";
  ElementoCorpo = "nfeDistDFeInteresse";
  ElementoCabecalho.clear();
  ElementosDaResposta = {"retDistDFeInt"};
  RespostaDistribuicao = TRetDistDFeInt();
  NomesArquivos = std::make_unique<core::TStringList>();
}

void TDistribuicaoDFe::DefinirURL() {
  VersaoDoServico.clear();
  EnderecoServico.clear();
  NamespaceServico.clear();
  AcaoSoap.clear();
  double versaoNum = core::VersaoDFParaNumero(ConfiguracoesNFe->Geral().VersaoDF);
  NFe().ResolverServico(NFe().NomeModeloDFe(), "AN", ConfiguracoesNFe->WebServices().Ambiente,
                        core::LayoutServicoNFeParaStr(Layout), versaoNum, EnderecoServico,
                        NamespaceServico, AcaoSoap);
  VersaoDoServico = core::ValorParaTexto(versaoNum, '.', "0.00");
}

void TDistribuicaoDFe::DefinirServicoEAction() {
  NamespaceServico = PrefixoWsdl() + "NFeDistribuicaoDFe";
  AcaoSoap = NamespaceServico + "/nfeDistDFeInteresse";
}

void TDistribuicaoDFe::DefinirDadosMsg() {
  // After a consumption limit, SEFAZ counts every request of the hour against the issuer again:
  // none goes out before the time it set.
  const std::string autor = core::ApenasDigitos(CNPJCPF);
  if (ProximaConsulta != 0 && autor == autorLimitado_ && core::Agora() < ProximaConsulta)
    throw core::EFscNFeException(
        "Consumo indevido (656): nova consulta da distribuição para " + autor +
        " só a partir de " + core::FormatarDataHoraBr(ProximaConsulta) +
        "; nenhum pedido foi enviado.");

  // An NSU that is not one (negative, not a number, more than 15 digits) would go out as 0 and
  // restart the download from the beginning: refused before anything is sent. An empty last
  // NSU is the first call.
  const std::string nsu = core::Trim(NSU);
  const std::string ultimo = core::Trim(ultNSU);
  if (!nsu.empty() && !NSUValido(nsu)) throw core::EFscNFeException("NSU inválido: " + nsu);
  if (nsu.empty() && core::Trim(chNFe).empty() && !ultimo.empty() && !NSUValido(ultimo))
    throw core::EFscNFeException("Último NSU inválido: " + ultimo);

  TDistDFeInt dist(VersaoDoServico, true, "chNFe", "consChNFe", "nfeDadosMsg",
                   "xmlns=\"" + NFe().NamespaceDFe() + "\"");
  dist.tpAmb = ConfiguracoesNFe->WebServices().Ambiente;
  dist.cUFAutor = cUFAutor;
  dist.CNPJCPF = CNPJCPF;
  dist.ultNSU = core::Trim(ultNSU);
  dist.NSU = core::Trim(NSU);
  dist.chDFe = core::Trim(chNFe);
  AplicarOpcoesGerador(dist.Gerador.Opcoes);
  dist.MontarXML();
  MensagemDados = dist.Gerador.ArquivoFormatoXML;
}

std::string TDistribuicaoDFe::PastaDoDocumento(const TdocZipCollectionItem& item) {
  TArquivosConfNFe& arquivos = ConfiguracoesNFe->Arquivos();
  core::TDateTime data = core::Agora();
  if (arquivos.EmissaoPathNFe) {
    data = item.resDFe.dhEmi;
    if (data == 0) data = item.resEvento.dhEvento;
    if (data == 0) data = item.procEvento.dhEvento;
  }
  switch (item.schema) {
    case TSchemaDFe::schresEvento:
      return arquivos.PastaDosEventos(item.resEvento.tpEvento, item.resEvento.CNPJCPF, data);
    case TSchemaDFe::schprocEventoNFe:
      return arquivos.PastaDosEventos(item.procEvento.tpEvento, item.procEvento.CNPJ, data);
    case TSchemaDFe::schresNFe:
    case TSchemaDFe::schprocNFe:
      return arquivos.PastaDosDownloads(item.resDFe.xNome, item.resDFe.CNPJCPF, data);
    default:
      return {};
  }
}

bool TDistribuicaoDFe::TratarResposta() {
  RespostaDistribuicao = LerRetDistDFeInt(LerResposta().Elemento(), "NFe");
  TextoResumo = RespostaDistribuicao.xMotivo;

  // A consumption limit (656) answers with an NSU of its own (0, typically): the caller keeps
  // the one it sent, and learns when it may ask again (an hour on).
  ProximaConsulta = 0;
  autorLimitado_.clear();
  if (RespostaDistribuicao.cStat == kConsumoIndevido) {
    RespostaDistribuicao.ultNSU = NSUCom15Digitos(core::Trim(ultNSU));
    ProximaConsulta = core::Agora() + 1.0 / 24.0;
    autorLimitado_ = core::ApenasDigitos(CNPJCPF);
    TextoResumo += "\r\nNova consulta a partir de " + core::FormatarDataHoraBr(ProximaConsulta);
    return false;
  }

  const TArquivosConfNFe& arquivos = ConfiguracoesNFe->Arquivos();
  for (const TdocZipCollectionItem& item : RespostaDistribuicao.docZip) {
    NomeArquivoAtual.clear();
    if (item.XML.empty()) continue;  // unknown root, or a document that could not be read
    const std::string nome = NomeDoArquivo(item);
    if (nome.empty()) continue;
    NomeArquivoAtual = nome;
    NomesArquivos->Add(nome);
    if (arquivos.Salvar && (!EhEvento(item.schema) || arquivos.SalvarEvento))
      NFe().SalvarXmlEmDisco(nome, item.XML, true, PastaDoDocumento(item));
  }

  // Every document that could not be read is named with its NSU: the caller can ask for it
  // again by that NSU, and the answer as received is in the saved files.
  for (const TdocZipCollectionItem& item : RespostaDistribuicao.docZip) {
    if (item.Erro.empty()) continue;
    const std::string linha = "Documento de NSU " + item.NSU + " não lido: " + item.Erro;
    TextoResumo += "\r\n" + linha;
    RegistrarLog(linha, false);
  }
  return RespostaDistribuicao.cStat == 137 || RespostaDistribuicao.cStat == 138;
}

std::string TDistribuicaoDFe::TextoDeRetorno() {
  const TRetDistDFeInt& r = RespostaDistribuicao;
  return "Versão Layout: " + r.versao + " \r\n" +
         "Ambiente: " + core::TipoAmbienteParaStr(r.tpAmb) + " \r\n" +
         "Versão Aplicativo: " + r.verAplic + " \r\n" +
         "Status Código: " + std::to_string(r.cStat) + " \r\n" +
         "Status Descrição: " + r.xMotivo + " \r\n" +
         "Resposta: " + DataHoraOuVazio(r.dhResp) + " \r\n" +
         "Último NSU: " + r.ultNSU + " \r\n" +
         "Máximo NSU: " + r.maxNSU + " \r\n";
}

std::string TDistribuicaoDFe::TextoDeFalha(const core::Exception&) {
  // An answer that arrived and could not be taken says nothing about the service's state.
  if (!RespostaExtraida.empty()) return "WebService Distribuição de DFe:";
  return "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace fiscorra::webservices
