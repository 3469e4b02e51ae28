#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/fcAuxiliar.h"
#include "integrador/FscIntegrador.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/servicos/FscNFeWebServices.h"
#include "webservices/mensagens/fcInutNFe.h"

namespace fiscorra::webservices {

TNFeInutilizacao::TNFeInutilizacao(TComponenteNFe& AOwner) : TNFeWebService(AOwner) {
  TNFeInutilizacao::Reiniciar();
}

void TNFeInutilizacao::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stNFeInutilizacao;
  Layout = core::TLayoutServicoNFe::svNfeInutilizacao;
  SufixoEnvio = "ped-inu";
  SufixoResposta = "inu";
  ElementosDaResposta = {"retInutNFe"};
  RespostaInutilizacao = RespostaInicial<TRetInutNFe>();
  XmlProcInutNFe.clear();
}

namespace {

constexpr const char* kJustificativaCurta =
    "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no "
    "minimo 15 caracteres";

}  // namespace

std::size_t TNFeInutilizacao::TamanhoJustificativaEnviada(const std::string& texto) {
  TinutNFe inut;
  AplicarOpcoesGerador(inut.Gerador.Opcoes);
  inut.xJust = texto;
  return inut.TamanhoJustificativaEscrita();
}

void TNFeInutilizacao::DefinirJustificativa(const std::string& texto) {
  const std::string aparado = core::Trim(texto);
  // The minimum holds for the text that goes out, after blanks and line breaks are cleaned.
  if (aparado.empty())
    LevantarErro("Informar uma Justificativa para Inutilização de numeração da Nota Fiscal "
                 "Eletronica");
  else if (TamanhoJustificativaEnviada(aparado) < 15)
    LevantarErro(kJustificativaCurta);
  xJust = aparado;
}

std::string TNFeInutilizacao::PastaDeInutilizacao() {
  TArquivosConfNFe& arquivos = ConfiguracoesNFe->Arquivos();
  return arquivos.PastaDasInutilizacoes(arquivos.SepararPorCNPJ ? CNPJ : std::string());
}

void TNFeInutilizacao::DefinirURL() {
  VersaoDoServico.clear();
  EnderecoServico.clear();
  std::string nomeModelo;
  if (modelo == 55)
    nomeModelo = "NFe";
  else if (modelo == 65)
    nomeModelo = "NFCe";
  else
    throw core::EFscNFeException("Modelo Inválido: " + std::to_string(modelo));

  const TConfiguracoesNFe& c = *ConfiguracoesNFe;
  double versao = core::VersaoDFParaNumero(c.Geral().VersaoDF);
  NFe().ResolverServico(nomeModelo, c.WebServices().UF(), c.WebServices().Ambiente,
                        core::LayoutServicoNFeParaStr(Layout), versao, EnderecoServico,
                        NamespaceServico, AcaoSoap);
  VersaoDoServico = core::ArredondarDecimal(versao, 2, '.');
}

void TNFeInutilizacao::DefinirServicoEAction() {
  const TGeralConfNFe& geral = ConfiguracoesNFe->Geral();
  const std::string P = PrefixoWsdl();
  if (geral.VersaoDF >= core::TfcVersaoDF::ve400) {
    if (NamespaceServico.empty()) NamespaceServico = P + "NFeInutilizacao4";
    if (AcaoSoap.empty()) AcaoSoap = NamespaceServico + "/nfeInutilizacaoNF";
    return;
  }
  if (ConfiguracoesNFe->WebServices().UFCodigo() == 29 && modelo == 55 &&
      geral.VersaoDF == core::TfcVersaoDF::ve310 &&
      geral.FormaEmissao == core::TfcTipoEmissao::teNormal) {
    if (NamespaceServico.empty()) NamespaceServico = P + "NfeInutilizacao";
    AcaoSoap = NamespaceServico + "/NfeInutilizacao";
  } else {
    NamespaceServico = P + "NfeInutilizacao2";
    AcaoSoap = NamespaceServico;
  }
}

void TNFeInutilizacao::PrepararIntegrador() {
  PrepararIntegradorDoMetodo("NfeInutilizacao2Soap12");
}

void TNFeInutilizacao::DefinirDadosMsg() {
  TinutNFe inut;
  AplicarOpcoesGerador(inut.Gerador.Opcoes);
  inut.tpAmb = ConfiguracoesNFe->WebServices().Ambiente;
  inut.cUF = ConfiguracoesNFe->WebServices().UFCodigo();
  inut.ano = ano;
  inut.CNPJ = CNPJ;
  inut.modelo = modelo;
  inut.serie = serie;
  inut.nNFIni = nNFIni;
  inut.nNFFin = nNFFin;
  inut.xJust = xJust;
  inut.Versao = VersaoDoServico;
  // A justification kept after a handled error, or cleaned differently since (the options
  // changed), is still checked on what would be sent: SEFAZ's schema refuses it anyway.
  if (inut.TamanhoJustificativaEscrita() < 15) {
    LevantarErro(kJustificativaCurta);
    throw core::EAbort();
  }
  inut.MontarXML();  // the other alerts are SEFAZ's to reject

  AssinarMensagem(core::ParaUTF8(inut.Gerador.ArquivoFormatoXML), "inutNFe", "infInut",
                  "Falha ao assinar Inutilização Nota Fiscal Eletrônica ");
  Id = inut.ID;
}

std::string TNFeInutilizacao::PrefixoDeArquivo() { return core::Trim(core::ApenasDigitos(Id)); }

void TNFeInutilizacao::GuardarRequisicao() {
  TNFeWebService::GuardarRequisicao();
  if (ConfiguracoesNFe->Geral().Salvar)
    NFe().SalvarXmlEmDisco(PrefixoDeArquivo() + "-" + SufixoEnvio + ".xml", MensagemDados, true,
                           PastaDeInutilizacao());
}

void TNFeInutilizacao::GuardarRetorno() {
  TNFeWebService::GuardarRetorno();
  if (ConfiguracoesNFe->Geral().Salvar)
    NFe().SalvarXmlEmDisco(PrefixoDeArquivo() + "-" + SufixoResposta + ".xml", RespostaExtraida,
                           true, PastaDeInutilizacao());
}

bool TNFeInutilizacao::TratarResposta() {
  RespostaInutilizacao = LerRetInutNFe(LerResposta().Elemento());
  TextoResumo = xMotivo;

  // 563 (already voided under another request) also gets its processed document. The
  // request and the answer lose their own XML declarations inside it, which would make the
  // document malformed.
  if (cStat == 102 || cStat == 563) {
    XmlProcInutNFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"" +
                     VersaoDoServico + "\" xmlns=\"" + NFe().NamespaceDFe() + "\">" +
                     core::RemoverCabecalhoXml(MensagemDados) +
                     core::RemoverCabecalhoXml(RespostaExtraida) + "</ProcInutNFe>";
    const std::string pasta = PastaDeInutilizacao();
    const std::string nome = PrefixoDeArquivo() + "-procInutNFe.xml";
    ArquivoProcInut = core::PastaComBarra(pasta) + nome;
    if (ConfiguracoesNFe->Arquivos().Salvar)
      NFe().SalvarXmlEmDisco(nome, XmlProcInutNFe, true, pasta);
  }
  return cStat == 102;
}

std::string TNFeInutilizacao::TextoDeRetorno() {
  return "Versão Layout: " + versao + " \r\n" +
         "Ambiente: " + core::TipoAmbienteParaStr(tpAmb) + " \r\n" +
         "Versão Aplicativo: " + verAplic + " \r\n" +
         "Status Código: " + std::to_string(cStat) + " \r\n" +
         "Status Descrição: " + xMotivo + " \r\n" +
         "UF: " + core::SiglaDoCodigoUF(cUF) + " \r\n" +
         "Recebimento: " + DataHoraOuVazio(dhRecbto) + " \r\n";
}

}  // namespace fiscorra::webservices
