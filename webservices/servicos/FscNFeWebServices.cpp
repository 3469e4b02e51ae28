#include "webservices/servicos/FscNFeWebServices.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcLeitor.h"
#include "document/fcProcNFe.h"
#include "document/fcSituacaoNFe.h"
#include "integrador/FscIntegrador.h"
#include "security/FscDFeSSL.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {

std::string NomeDoId(std::string_view id) {
  std::string nome = core::ApenasAlfanumericos(core::Trim(id));
  if (nome.starts_with("ID")) nome.erase(0, 2);
  return nome;
}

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
                                          const std::string& versao, std::string* procRival) {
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
  // A document SEFAZ registered under one protocol keeps it: the nfeProc of another goes beside,
  // and which of the two counts is the loaders' to show, never decided here by order.
  if (registra && !core::Trim(antes.nProt).empty() && !core::Trim(prot.nProt).empty() &&
      core::Trim(antes.nProt) != core::Trim(prot.nProt)) {
    if (procRival) *procRival = MontarNFeProc(nota.XmlDaNota, xmlProtocolo, versao, chave);
    return false;
  }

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

namespace {

// Whether a text holds a protocol that registers a document (an nfeProc, say): such a file is a
// proof and is never written over.
bool TemProtocoloRegistrado(const std::string& texto) {
  const core::TIndiceXml x(texto);
  for (std::size_t i = 0; i < x.Quantidade(); ++i) {
    if (x.NomeLocal(i) != "protNFe") continue;
    std::int64_t cStat = 0;
    if (!core::Trim(document::CampoDoElemento(x, i, "nProt")).empty() &&
        core::LerInteiro(document::CampoDoElemento(x, i, "cStat"), cStat) &&
        document::StatusRegistraNFe(static_cast<int>(cStat)))
      return true;
  }
  return false;
}

// A file's name as the part a counter follows and the ending it keeps ("<key>" and "-nfe.xml",
// "nota" and ".xml").
std::pair<std::string, std::string> PartesDoNome(const std::string& nome) {
  for (const char* fim : {"-nfe.xml", ".xml"})
    if (nome.size() > std::strlen(fim) && nome.ends_with(fim))
      return {nome.substr(0, nome.size() - std::strlen(fim)), fim};
  return {nome, ""};
}

}  // namespace

std::string TNFeWebService::GuardarNFeProc(NotaFiscal& nota, bool textoNovo) {
  std::string falhas;
  const auto guardar = [&](const std::function<std::string()>& pasta, const std::string& nome) {
    const auto [base, final] = PartesDoNome(nome);
    const TProvaGuardada g = GuardarProvaDaResposta(
        pasta, base, final, nota.XmlDaNota,
        [](const std::string& existente) { return !TemProtocoloRegistrado(existente); });
    if (!g.Falha.empty())
      falhas += (falhas.empty() ? "" : "; ") + g.Falha +
                (g.Guardada() ? " (guardado em " + g.Arquivo + ")" : std::string());
    return g;
  };
  std::string regravado;
  std::error_code erro;
  if (!nota.ArquivoDaNota.empty() && std::filesystem::exists(nota.ArquivoDaNota, erro)) {
    // A file shared with other documents is left as it was; this one gets its own. A file that
    // already holds this very nfeProc is not written again.
    const std::string origem = nota.ArquivoDaNota;
    regravado = nota.ArquivoParaRegravar();
    const std::filesystem::path p(regravado);
    if (textoNovo || regravado != origem)
      guardar([pasta = p.parent_path().string()] { return pasta; }, p.filename().string());
  }
  // The standard place; a folder that cannot be made is a failure to keep it, told as such.
  std::string padrao;
  try {
    padrao = nota.CaminhoDoArquivo();
  } catch (const std::exception&) {
  }
  if (regravado.empty() || regravado != padrao) {
    const TProvaGuardada g = guardar([&nota] { return nota.PastaDoArquivo(); },
                                     nota.NomeDoArquivo());
    if (g.Falha.empty() && g.Guardada()) nota.ArquivoDaNota = g.Arquivo;
  }
  return falhas;
}

std::string TNFeWebService::GuardarNFeProcRival(NotaFiscal& nota, const std::string& proc,
                                                const std::string& nProtNovo) {
  const std::string chave = nota.ChaveDeAcesso();
  const std::string atual = core::Trim(nota.Situacao().nProt);
  std::string texto = "A NF-e " + chave + " já tem o protocolo " + atual + "; o protocolo " +
                      core::Trim(nProtNovo) + " que a SEFAZ deu agora não o substitui";
  if (!ConfiguracoesNFe->Arquivos().Salvar) return texto + ".";
  const TProvaGuardada g = GuardarProvaDaResposta(
      [&nota] { return nota.PastaDoArquivo(); }, chave, "-nfe.xml", proc);
  if (g.Guardada()) texto += " e foi guardado à parte em " + g.Arquivo;
  if (!g.Falha.empty()) texto += " (não pôde ser gravado na pasta da nota: " + g.Falha + ")";
  return texto + ".";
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
