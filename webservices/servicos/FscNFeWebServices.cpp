#include "webservices/servicos/FscNFeWebServices.h"

#include <utility>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "document/fcProcNFe.h"
#include "document/fcSituacaoNFe.h"
#include "integrador/FscIntegrador.h"
#include "security/FscDFeSSL.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {

TNFeWebService::TNFeWebService(TComponenteNFe& AOwner) : TDFeWebService(&AOwner), FFscNFe(&AOwner) {
  ConfiguracoesNFe = &AOwner.Configuracoes();
  Layout = core::TLayoutServicoNFe::svNfeStatusServico;
  TNFeWebService::Reiniciar();
}

core::TfcTipoAmbiente TNFeWebService::AmbienteConfigurado() const {
  return ConfiguracoesNFe->WebServices().Ambiente;
}

int TNFeWebService::UFConfigurada() const { return ConfiguracoesNFe->WebServices().UFCodigo(); }

void TNFeWebService::Reiniciar() {
  TDFeWebService::Reiniciar();
  CodigoStatus = status::stIdle;
  if (security::TDFeSSL* ssl = NFe().SSL()) ssl->UseCertificateHTTP = true;
}

void TNFeWebService::PrepararServico() {
  TDFeWebService::PrepararServico();
  TipoSSLAnterior = NFe().SSL()->SSLType;
  ElementoCabecalhoAnterior = ElementoCabecalho;
  // Layout 4.00 has no SOAP header; 2.00 to 3.10 send it.
  if (ConfiguracoesNFe->Geral().VersaoDF == core::TfcVersaoDF::ve400) ElementoCabecalho.clear();
  NFe().MudarStatus(CodigoStatus);
}

void TNFeWebService::DefinirURL() {
  VersaoDoServico.clear();
  EnderecoServico.clear();
  NamespaceServico.clear();
  AcaoSoap.clear();
  double versao = 0;
  NFe().ResolverServicoDoLayout(Layout, versao, EnderecoServico, NamespaceServico, AcaoSoap);
  VersaoDoServico = core::ArredondarDecimal(versao, 2, '.');
}

void TNFeWebService::PrepararIntegrador() {
  TDFeWebService::PrepararIntegrador();
  if (integrador::TFscIntegrador* integ = NFe().Integrador())
    integ->NomeComponente = core::MaiusculasAscii(NFe().NomeModeloDFe());
}

void TNFeWebService::PrepararIntegradorDoMetodo(const std::string& metodo) {
  TNFeWebService::PrepararIntegrador();
  if (integrador::TFscIntegrador* integ = NFe().Integrador()) {
    integ->Parametros.SetValue("versaoDados",
                               core::VersaoDFParaStr(ConfiguracoesNFe->Geral().VersaoDF));
    integ->AjustarNomeMetodo(metodo, ConfiguracoesNFe->WebServices().Ambiente ==
                                         core::TfcTipoAmbiente::taHomologacao);
  }
}

std::string TNFeWebService::MontarNFeProc(const std::string& xmlNFe,
                                          const std::string& xmlProtocolo,
                                          const std::string& versao, const std::string& chave) {
  document::TProcNFe proc;
  proc.XML_NFe = core::RemoverCabecalhoXml(xmlNFe);
  proc.XML_prot = xmlProtocolo;
  proc.Versao = versao;
  AplicarOpcoesGerador(proc.Gerador.Opcoes);
  if (!proc.MontarNFeProc())
    throw core::EFscNFeException("Não foi possível montar o nfeProc da NF-e " + chave +
                                 "; o documento e o seu arquivo não foram alterados.\r\n" +
                                 proc.Gerador.ListaDeAlertas.Text());
  return std::move(proc.Gerador.ArquivoFormatoXML);
}

bool TNFeWebService::AnexarProtocoloANota(NotaFiscal& nota, const document::TProcNFe& prot,
                                          const std::string& xmlProtocolo,
                                          const std::string& versao) {
  const std::string chave = nota.ChaveDeAcesso();
  const bool registra = document::StatusRegistraNFe(prot.cStat);
  if (!document::MesmaChave(chave, prot.chNFe))
    throw core::EFscNFeException("O protocolo " + prot.nProt + " é da chave " +
                                 core::Trim(prot.chNFe) + ", não da NF-e " + chave +
                                 "; a nota e o seu arquivo não foram alterados.");
  // Read only until the protocol is taken: a refused one leaves the invoice as it was.
  const document::TNFe& lida = std::as_const(nota).NFe();
  if (const std::string recusa = document::RecusaDoProtocolo(
          lida, nota.Assinatura(), prot.chNFe, prot.digVal, prot.cStat, prot.tpAmb);
      !recusa.empty())
    throw core::EFscNFeException(
        "DigestValue do documento " + chave + " não confere. O protocolo " + prot.nProt +
        " não é deste conteúdo: " + recusa +
        "; o protocolo não foi anexado e a nota e o seu arquivo não foram alterados.");
  const document::TSituacaoNFe antes = nota.Situacao();
  if (!registra && !antes.nProt.empty()) return false;

  // The nfeProc is made before anything of the invoice changes: without it there is nothing to
  // write, and the invoice keeps its status, its text and its file.
  std::string montado;
  if (registra &&
      (core::Trim(prot.nProt).empty() || core::Trim(antes.nProt) != core::Trim(prot.nProt)))
    montado = MontarNFeProc(nota.XmlDaNota, xmlProtocolo, versao, chave);

  document::TProcNFe& p = nota.NFe().procNFe;
  p.tpAmb = prot.tpAmb;
  p.verAplic = prot.verAplic;
  p.chNFe = prot.chNFe;
  p.dhRecbto = prot.dhRecbto;
  p.nProt = prot.nProt;
  p.digVal = prot.digVal;
  p.cStat = prot.cStat;
  p.xMotivo = prot.xMotivo;
  if (montado.empty()) return false;
  nota.AtribuirXml(std::move(montado));
  return true;
}

void TNFeWebService::TransmitirEnvelope() {
  integrador::TFscIntegrador* integ = NFe().Integrador();
  // Only NFC-e requests go through the integrator: for an NF-e the link is set aside for the
  // one send.
  if (!integ || ConfiguracoesNFe->Geral().ModeloDF() != core::TfcModeloDF::moNFe) {
    TDFeWebService::TransmitirEnvelope();
    return;
  }
  NFe().VincularIntegrador(nullptr);
  try {
    TDFeWebService::TransmitirEnvelope();
  } catch (...) {
    NFe().VincularIntegrador(integ);
    throw;
  }
  NFe().VincularIntegrador(integ);
}

void TNFeWebService::EncerrarServico() {
  NFe().SSL()->SSLType = TipoSSLAnterior;
  ElementoCabecalho = ElementoCabecalhoAnterior;
  NFe().MudarStatus(status::stIdle);
}

std::string TNFeWebService::GerarVersaoDadosSoap() {
  if (VersaoDoServico.empty()) VersaoDoServico = NFe().VersaoDoLayout(Layout);
  return "<versaoDados>" + VersaoDoServico + "</versaoDados>";
}

}  // namespace fiscorra::webservices
