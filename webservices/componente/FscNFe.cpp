/*
 * Implements the NF-e component and the two holders it owns. TWebServices creates the eleven
 * service objects against the component's invoice set and event request, and deletes them. TFscNFe
 * registers the service table and initialises itself before creating its owned parts. It keeps a
 * two-way link with a DANFE printer, which is cleared when that component is removed. It reports
 * status changes and maps layouts to schema names, versions and service addresses, sending the
 * contingency forms to SVC-AN or SVC-RS. On destruction it unlinks the printer, then frees the
 * services before the parts they refer to.
 */
#include "webservices/componente/FscNFe.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/FscDFeException.h"
#include "core/FscDFeUtil.h"
#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "document/fcSituacaoNFe.h"
#include "webservices/configuracao/FscNFeServicos.h"

#include "webservices/notas/FscNFeNotasFiscais.h"
#include "webservices/mensagens/fcEnvEventoNFe.h"
#include "webservices/mensagens/fcInutNFe.h"
#include "webservices/servicos/FscNFeWebServices.h"

namespace fiscorra::webservices {

using core::TfcTipoAmbiente;
using core::TfcVersaoQrCode;

namespace {

template <class T>
void Liberar(T*& p) {
  // The pointer is set to null after deleting, so a second call deletes nothing.
  delete p;
  p = nullptr;
}

}  // namespace

// --- TWebServices ---------------------------------------------------------------------------------

TWebServices::TWebServices(TFscNFe& AOwner) : FFscNFe(&AOwner) {
  // The services take references to the invoice set and the event request, so the component
  // creates those before TWebServices.
  StatusServico = new TNFeStatusServico(AOwner);
  Recepcao = new TNFeRecepcao(AOwner, AOwner.NotasFiscais());
  RetRecepcao = new TNFeRetRecepcao(AOwner, AOwner.NotasFiscais());
  Recibo = new TNFeRecibo(AOwner, AOwner.NotasFiscais());
  Consulta = new TNFeConsulta(AOwner, AOwner.NotasFiscais());
  Inutilizacao = new TNFeInutilizacao(AOwner);
  ConsultaCadastro = new TNFeConsultaCadastro(AOwner);
  EnvEvento = new TNFeEnvEvento(AOwner, AOwner.EventoNFe());
  AdministrarCSCNFCe = new TAdministrarCSCNFCe(AOwner);
  DistribuicaoDFe = new TDistribuicaoDFe(AOwner);
  EnvioWebService = new TNFeEnvioWebService(AOwner);
}

TWebServices::~TWebServices() {
  Liberar(StatusServico);
  Liberar(Recepcao);
  Liberar(RetRecepcao);
  Liberar(Recibo);
  Liberar(Consulta);
  Liberar(Inutilizacao);
  Liberar(ConsultaCadastro);
  Liberar(EnvEvento);
  Liberar(AdministrarCSCNFCe);
  Liberar(DistribuicaoDFe);
  Liberar(EnvioWebService);
}

// --- TCartaCorrecao -------------------------------------------------------------------------------

TCartaCorrecao::TCartaCorrecao() {
  FEvento = new TEventoNFe();
}

TCartaCorrecao::~TCartaCorrecao() {
  Liberar(FEvento);
}

// --- TFscNFe: construction and links --------------------------------------------------------------

TFscNFe::TFscNFe(core::TFscComponent* AOwner) : TComponenteNFe(AOwner, SemInicializar{}) {
  RegistrarTabelaServicosNFe();
  Inicializar();
  FNotasFiscais = new TNotasFiscais(*this);
  FCartaCorrecao = new TCartaCorrecao();
  FEventoNFe = new TEventoNFe();
  FInutNFe = new TinutNFe();
  FWebServices = new TWebServices(*this);
}

TFscNFe::~TFscNFe() {
  // Clearing the printer link first drops its back-link and its free notification before the parts
  // go.
  VincularDANFE(nullptr);
  // The service objects hold the invoice set and the event request: they go first.
  Liberar(FWebServices);
  Liberar(FNotasFiscais);
  Liberar(FCartaCorrecao);
  Liberar(FEventoNFe);
  Liberar(FInutNFe);
}

TConfiguracoes* TFscNFe::CriarConfiguracoes() { return new TConfiguracoesNFe(this); }

void TFscNFe::VincularDANFE(IImpressoraDANFE* AValue) {
  // Linking the same printer again does nothing, so the link is not cleared and set again.
  if (AValue == FDANFE) return;
  IImpressoraDANFE* anterior = FDANFE;
  // The old printer no longer notifies this component of its removal.
  if (FComponenteDANFE) RemoveFreeNotification(FComponenteDANFE);
  FDANFE = AValue;
  // A printer is a component too: its destruction clears the link (Notification). Its
  // component side is kept apart, because while it is being destroyed it is no printer any more.
  FComponenteDANFE = dynamic_cast<core::TFscComponent*>(AValue);
  // The replaced printer's back-link is cleared only when it still has one.
  if (anterior && anterior->ComponenteNFe()) anterior->VincularComponenteNFe(nullptr);
  if (AValue) {
    if (FComponenteDANFE) FreeNotification(FComponenteDANFE);
    AValue->VincularComponenteNFe(this);
  }
}

void TFscNFe::Notification(core::TFscComponent* AComponent, core::TOperation Operation) {
  TFscDFe::Notification(AComponent, Operation);
  // A removal clears the link when it is the tracked component or any component that is a DANFE
  // printer.
  if (Operation == core::TOperation::opRemove && FDANFE && AComponent &&
      (AComponent == FComponenteDANFE || dynamic_cast<IImpressoraDANFE*>(AComponent))) {
    FDANFE = nullptr;
    FComponenteDANFE = nullptr;
  }
}

void TFscNFe::MudarStatus(std::uint8_t AValue) {
  // Setting the same value again fires no event.
  if (AValue == FCodigoStatus) return;
  FCodigoStatus = AValue;
  if (OnStatusChange) OnStatusChange(this);
}

// --- Names, schemas and versions ------------------------------------------------------------------

std::string TFscNFe::NomeSchemaDoServico(const std::string& servico) {
  bool ok = false;
  const core::TLayoutServicoNFe layout = core::StrParaLayoutServicoNFe(ok, servico);
  // An unknown service name gives an empty schema name, and SchemaDoLayout then gives an empty
  // path.
  if (!ok) return {};
  return core::SchemaNFeParaNome(core::LayoutServicoNFeParaSchema(layout));
}

std::string TFscNFe::NomeModeloDFe() {
  return core::ModeloDFParaSigla(Configuracoes().Geral().ModeloDF());
}

std::string TFscNFe::NamespaceDFe() { return "http://www.portalfiscal.inf.br/nfe"; }

std::string TFscNFe::SchemaDoLayout(core::TLayoutServicoNFe layout, double versao) {
  const std::string nomeSchema = NomeSchemaDoServico(core::LayoutServicoNFeParaStr(layout));
  if (nomeSchema.empty()) return {};
  return LocalizarArquivoSchema(nomeSchema, versao);
}

std::string TFscNFe::VersaoDoLayout(core::TLayoutServicoNFe layout) {
  const TConfiguracoesNFe& c = Configuracoes();
  const double versao = ObterVersaoServico(NomeModeloDFe(), c.WebServices().UF(),
                                           c.WebServices().Ambiente,
                                           core::LayoutServicoNFeParaStr(layout),
                                           core::VersaoDFParaNumero(c.Geral().VersaoDF));
  // The version is given as text, such as "4.00".
  return core::ArredondarDecimal(versao, 2, '.');
}

void TFscNFe::ResolverServicoDoLayout(core::TLayoutServicoNFe layout, double& versao,
                                      std::string& URL, std::string& servicoNamespace,
                                      std::string& soapAction) {
  const TConfiguracoesNFe& c = Configuracoes();
  std::string UF;
  switch (c.Geral().FormaEmissao) {
    case core::TfcTipoEmissao::teSVCAN: UF = "SVC-AN"; break;
    case core::TfcTipoEmissao::teSVCRS: UF = "SVC-RS"; break;
    default: UF = c.WebServices().UF(); break;
  }
  versao = core::VersaoDFParaNumero(c.Geral().VersaoDF);
  // The outputs start empty before ResolverServico fills them.
  URL.clear();
  servicoNamespace.clear();
  soapAction.clear();
  ResolverServico(NomeModeloDFe(), UF, c.WebServices().Ambiente,
                  core::LayoutServicoNFeParaStr(layout), versao, URL, servicoNamespace,
                  soapAction);
}

bool TFscNFe::UsaAutorizacao(core::TfcVersaoDF versao, core::TfcModeloDF modelo, int UF) const {
  using core::TfcVersaoDF;
  // Examples: NFC-e on layout 3.10 in state 13 gives false and in state 35 gives true; any model
  // on 4.00 gives true; below 3.10 gives false.
  if (versao < TfcVersaoDF::ve310) return false;
  if (modelo == core::TfcModeloDF::moNFCe && versao == TfcVersaoDF::ve310) return UF != 13;
  return true;
}

// --- Status-code sets -----------------------------------------------------------------------------

bool TFscNFe::StatusDeAceite(int cStat) const { return document::StatusRegistraNFe(cStat); }

// Acceptance and processing use the same status set.
bool TFscNFe::StatusDeTratamento(int cStat) const { return document::StatusRegistraNFe(cStat); }

bool TFscNFe::StatusDeCancelamento(int cStat) const { return document::StatusCancelaNFe(cStat); }

// --- E-mail ---------------------------------------------------------------------------------------

void TFscNFe::DespacharEmail(const std::string& sPara, const std::string& sAssunto,
                             const core::TStringList* sMensagem, const core::TStringList* sCC,
                             const core::TStringList* Anexos, std::istream* StreamNFe,
                             const std::string& NomeArq, const core::TStringList* sReplyTo) {
  MudarStatus(status::stNFeEmail);
  try {
    TFscDFe::DespacharEmail(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq,
                            sReplyTo);
  } catch (...) {
    // The status returns to idle before the error is rethrown.
    MudarStatus(status::stIdle);
    throw;
  }
  MudarStatus(status::stIdle);
}

// --- NFC-e addresses ------------------------------------------------------------------------------

TfcVersaoQrCode TFscNFe::VersaoQrCodeEfetiva(double versao) {
  bool ok = false;
  // Layout 3.10 or lower gives veqr000; later layouts take the configured QR-code version, at
  // least veqr100.
  if (core::NumeroParaVersaoDF(ok, versao) <= core::TfcVersaoDF::ve310)
    return TfcVersaoQrCode::veqr000;
  return std::max(Configuracoes().Geral().VersaoQRCode, TfcVersaoQrCode::veqr100);
}

std::string TFscNFe::MontarURLConsultaNFCe(int CUF, TfcTipoAmbiente ambiente, double versao) {
  const TfcVersaoQrCode qr = VersaoQrCodeEfetiva(versao);
  // The state comes from the numeric code through the table of acronyms, and the QR-code version
  // picks the table row.
  return ObterURLServico("NFCe", core::SiglaDoCodigoUFTabela(CUF), ambiente, "URL-ConsultaNFCe",
                         core::VersaoQrCodeParaNumero(qr));
}

}  // namespace fiscorra::webservices
