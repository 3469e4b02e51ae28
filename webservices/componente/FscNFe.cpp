#include "webservices/componente/FscNFe.h"

#include <algorithm>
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

// Fixed middle part of the substitute CSC used when none is configured. The substitute is
// built from the access key printed on the receipt, so it protects nothing; it only lets a
// QR code be drawn for a test or a receipt printed without a CSC.
constexpr std::string_view kParteFixaCSCSubstituto = "FC";

std::string TextoMoeda(core::Currency v) { return v.Texto(2, '.'); }

std::string EmMinusculas(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

template <class T>
void Liberar(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

// --- TWebServices ---------------------------------------------------------------------------------

TWebServices::TWebServices(TFscNFe& AOwner) : FFscNFe(&AOwner) {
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
  if (AValue == FDANFE) return;
  IImpressoraDANFE* anterior = FDANFE;
  if (FComponenteDANFE) RemoveFreeNotification(FComponenteDANFE);
  FDANFE = AValue;
  // A printer is a component too: its destruction clears the link (Notification). Its
  // component side is kept apart, because while it is being destroyed it is no printer any more.
  FComponenteDANFE = dynamic_cast<core::TFscComponent*>(AValue);
  if (anterior && anterior->ComponenteNFe()) anterior->VincularComponenteNFe(nullptr);
  if (AValue) {
    if (FComponenteDANFE) FreeNotification(FComponenteDANFE);
    AValue->VincularComponenteNFe(this);
  }
}

void TFscNFe::Notification(core::TFscComponent* AComponent, core::TOperation Operation) {
  TFscDFe::Notification(AComponent, Operation);
  if (Operation == core::TOperation::opRemove && FDANFE && AComponent &&
      (AComponent == FComponenteDANFE || dynamic_cast<IImpressoraDANFE*>(AComponent))) {
    FDANFE = nullptr;
    FComponenteDANFE = nullptr;
  }
}

void TFscNFe::MudarStatus(std::uint8_t AValue) {
  if (AValue == FCodigoStatus) return;
  FCodigoStatus = AValue;
  if (OnStatusChange) OnStatusChange(this);
}

// --- Names, schemas and versions ------------------------------------------------------------------

std::string TFscNFe::NomeSchemaDoServico(const std::string& servico) {
  bool ok = false;
  const core::TLayoutServicoNFe layout = core::StrParaLayoutServicoNFe(ok, servico);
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
  URL.clear();
  servicoNamespace.clear();
  soapAction.clear();
  ResolverServico(NomeModeloDFe(), UF, c.WebServices().Ambiente,
                  core::LayoutServicoNFeParaStr(layout), versao, URL, servicoNamespace,
                  soapAction);
}

bool TFscNFe::UsaAutorizacao(core::TfcVersaoDF versao, core::TfcModeloDF modelo, int UF) const {
  using core::TfcVersaoDF;
  if (versao < TfcVersaoDF::ve310) return false;
  if (modelo == core::TfcModeloDF::moNFCe && versao == TfcVersaoDF::ve310) return UF != 13;
  return true;
}

// --- Status-code sets -----------------------------------------------------------------------------

bool TFscNFe::StatusDeAceite(int cStat) const { return document::StatusRegistraNFe(cStat); }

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
    MudarStatus(status::stIdle);
    throw;
  }
  MudarStatus(status::stIdle);
}

// --- NFC-e addresses ------------------------------------------------------------------------------

TfcVersaoQrCode TFscNFe::VersaoQrCodeEfetiva(double versao) {
  bool ok = false;
  if (core::NumeroParaVersaoDF(ok, versao) <= core::TfcVersaoDF::ve310)
    return TfcVersaoQrCode::veqr000;
  return std::max(Configuracoes().Geral().VersaoQRCode, TfcVersaoQrCode::veqr100);
}

std::string TFscNFe::MontarURLConsultaNFCe(int CUF, TfcTipoAmbiente ambiente, double versao) {
  const TfcVersaoQrCode qr = VersaoQrCodeEfetiva(versao);
  return ObterURLServico("NFCe", core::SiglaDoCodigoUFTabela(CUF), ambiente, "URL-ConsultaNFCe",
                         core::VersaoQrCodeParaNumero(qr));
}

std::string TFscNFe::RecusaDoQRCode(const std::string& qrCode, int CUF,
                                    TfcTipoAmbiente ambiente, const std::string& chave) {
  const std::string texto = core::Trim(qrCode);
  const std::size_t interrogacao = texto.find('?');
  const std::string endereco = texto.substr(0, interrogacao);
  const std::string consulta =
      interrogacao == std::string::npos ? std::string() : texto.substr(interrogacao + 1);
  const std::string sigla = core::SiglaDoCodigoUFTabela(CUF);
  bool oficial = false;
  std::string oficiais;
  for (TfcVersaoQrCode versao : {TfcVersaoQrCode::veqr100, TfcVersaoQrCode::veqr200}) {
    std::string base;
    try {
      base = ObterURLServico("NFCe", sigla, ambiente, "URL-QRCode",
                             core::VersaoQrCodeParaNumero(versao));
    } catch (const core::Exception&) {
      continue;  // no address of this version for the state
    }
    base = core::Trim(base.substr(0, base.find('?')));
    if (base.empty()) continue;
    if (core::CompararSemCaixa(base, endereco) == 0) oficial = true;
    if (oficiais.find(base) == std::string::npos) oficiais += (oficiais.empty() ? "" : ", ") + base;
  }
  const std::string ambienteTexto =
      ambiente == TfcTipoAmbiente::taProducao ? "produção" : "homologação";
  if (!oficial)
    return "o QR Code aponta para " + (endereco.empty() ? std::string("endereço nenhum") : endereco) +
           ", que não é o endereço de consulta da SEFAZ de " + (sigla.empty() ? "?" : sigla) +
           " em " + ambienteTexto +
           (oficiais.empty() ? std::string() : " (" + oficiais + ")");
  // Its parameters: "p=" (version 2) or "chNFe=" (version 1), each the first of its name.
  const auto parametro = [&](std::string_view nome) -> std::optional<std::string> {
    std::size_t i = 0;
    while (i <= consulta.size()) {
      const std::size_t fim = std::min(consulta.find('&', i), consulta.size());
      const std::string_view par = std::string_view(consulta).substr(i, fim - i);
      if (par.substr(0, nome.size()) == nome && par.size() > nome.size() && par[nome.size()] == '=')
        return std::string(par.substr(nome.size() + 1));
      i = fim + 1;
    }
    return std::nullopt;
  };
  const auto p = parametro("p");
  const auto chNFe = parametro("chNFe");
  const bool daChave = !chave.empty() && (p ? p->rfind(chave + "|", 0) == 0 : chNFe && *chNFe == chave);
  if (!daChave)
    return "o QR Code consulta outro documento, não a chave " + chave;
  return {};
}

std::string TFscNFe::MontarURLQRCode(int CUF, TfcTipoAmbiente ambiente,
                                     const std::string& chaveNFe,
                                     const std::string& destinatario,
                                     core::TDateTime dataHoraEmissao,
                                     core::Currency valorTotalNF, core::Currency valorTotalICMS,
                                     const std::string& digestValue, double versao) {
  const TfcVersaoQrCode qr = VersaoQrCodeEfetiva(versao);
  const bool qrVersao2 = qr == TfcVersaoQrCode::veqr200;
  const std::string sigla = core::SiglaDoCodigoUFTabela(CUF);
  const std::string base = ObterURLServico("NFCe", sigla, ambiente, "URL-QRCode",
                                           core::VersaoQrCodeParaNumero(qr));

  const std::string chave = core::ApenasDigitos(chaveNFe);
  const std::string cDest = core::Trim(destinatario);
  std::string dhEmiHex = core::BinarioParaHex(core::DataHoraIsoSemFuso(dataHoraEmissao) +
                                              core::FusoHorarioDaUF(sigla, dataHoraEmissao));
  std::string digValHex = core::BinarioParaHex(digestValue);
  if (CUF == 35 || CUF == 41 || CUF == 50) {
    dhEmiHex = EmMinusculas(std::move(dhEmiHex));
    digValHex = EmMinusculas(std::move(digValHex));
  }

  const TConfiguracoesNFe& c = Configuracoes();
  std::string CSC = c.Geral().CSC();
  if (CSC.empty() && chave.size() >= 14)
    CSC = chave.substr(6, 8) + std::string(kParteFixaCSCSubstituto) + chave.substr(2, 2);

  std::int64_t idCSC = 0;
  if (!core::LerInteiro(core::Trim(c.Geral().IdCSC()), idCSC)) idCSC = 0;
  std::string cIdToken = core::InteiroParaTexto(idCSC);
  if (!qrVersao2 && cIdToken.size() < 6) cIdToken.insert(0, 6 - cIdToken.size(), '0');

  const std::string vNF = TextoMoeda(valorTotalNF);
  const std::string vICMS = TextoMoeda(valorTotalICMS);
  const std::string tpAmb = core::TipoAmbienteParaStr(ambiente);

  std::string parametros;
  if (!qrVersao2) {
    parametros = "chNFe=" + chave + "&nVersao=100&tpAmb=" + tpAmb;
    if (!cDest.empty()) parametros += "&cDest=" + cDest;
    parametros += "&dhEmi=" + dhEmiHex + "&vNF=" + vNF + "&vICMS=" + vICMS + "&digVal=" +
                  digValHex + "&cIdToken=";
  } else {
    parametros = chave + "|" + core::VersaoQrCodeParaStr(qr) + "|" + tpAmb + "|";
    if (core::TipoEmissaoNaChave(chave) == 9) {
      const int dia = core::DecodificarDataHora(dataHoraEmissao).dia;
      parametros += std::string(dia < 10 ? "0" : "") + core::InteiroParaTexto(dia) + "|" + vNF +
                    "|" + digValHex + "|";
    }
  }

  const std::string hash =
      core::BinarioParaHex(core::Sha1DeTextos(parametros + cIdToken, CSC));

  if (!qrVersao2)
    return base + (base.find('?') != std::string::npos ? "&" : "?") + parametros + cIdToken +
           "&cHashQRCode=" + hash;
  return base + (base.find("?p=") == std::string::npos ? "?p=" : "") + parametros + cIdToken +
         "|" + hash;
}

}  // namespace fiscorra::webservices
