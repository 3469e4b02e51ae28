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

namespace {

std::string TextoDoAmbiente(TfcTipoAmbiente ambiente) {
  return ambiente == TfcTipoAmbiente::taProducao ? "produção" : "homologação";
}

// The characters a query of the state's QR-code page is made of (key, version, environment,
// hexadecimal, decimal values, the separators): anything else is encoded text ("%70" is a
// "p", "+" a blank) or a fragment, which the page would read otherwise than this check.
bool CaractereDaConsulta(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '|' || c == '.' || c == '-' || c == '_' || c == '=' || c == '&';
}

// The parameters of a version 1 query, each of which the state's page reads once.
constexpr std::string_view kParametrosQrCodeV1[] = {"chNFe", "nVersao", "tpAmb",    "cDest",
                                                    "dhEmi", "vNF",     "vICMS",    "digVal",
                                                    "cIdToken", "cHashQRCode"};

// Why the query after "?" is not the one the document's key and environment make, empty when
// it is: either the version 2 form, one "p" whose fields start with the key, the version and
// the environment, or the version 1 form, known parameters each once, "chNFe" the key and
// "tpAmb" the environment.
std::string RecusaDaConsultaDoQRCode(std::string_view consulta, const std::string& chave,
                                     TfcTipoAmbiente ambiente) {
  for (char c : consulta)
    if (!CaractereDaConsulta(c)) {
      const auto u = static_cast<unsigned char>(c);
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", u);
      return "o QR Code tem caracteres codificados ou fora do formato da consulta (" +
             (u > 0x20 && u < 0x7F ? "\"" + std::string(1, c) + "\"" : std::string(byte)) + ")";
    }
  const std::string tpAmb = core::TipoAmbienteParaStr(ambiente);
  std::vector<std::pair<std::string_view, std::string_view>> pares;
  for (std::size_t i = 0; i <= consulta.size();) {
    const std::size_t fim = std::min(consulta.find('&', i), consulta.size());
    const std::string_view par = consulta.substr(i, fim - i);
    i = fim + 1;
    if (par.empty()) continue;  // "?&chNFe=", as a page address ending in "?" gives
    const std::size_t igual = par.find('=');
    if (igual == std::string_view::npos || igual == 0)
      return "o QR Code tem um parâmetro sem nome ou sem valor (\"" + std::string(par) + "\")";
    pares.emplace_back(par.substr(0, igual), par.substr(igual + 1));
  }
  if (pares.empty()) return "o QR Code não diz qual documento consulta";
  if (pares.front().first == "p") {
    if (pares.size() != 1) return "o QR Code tem outros parâmetros além de \"p\"";
    std::vector<std::string_view> campos;
    for (std::string_view v = pares.front().second;;) {
      const std::size_t barra = v.find('|');
      campos.push_back(v.substr(0, barra));
      if (barra == std::string_view::npos) break;
      v.remove_prefix(barra + 1);
    }
    if (campos.size() < 3 || campos[0] != chave)
      return "o QR Code consulta outro documento, não a chave " + chave;
    if (campos[2] != tpAmb)
      return "o QR Code consulta o ambiente de " +
             std::string(campos[2] == "1" ? "produção" : campos[2] == "2" ? "homologação" : "?") +
             ", não o do documento (" + TextoDoAmbiente(ambiente) + ")";
    return {};
  }
  std::string_view chNFe, ambienteDaConsulta;
  for (std::size_t i = 0; i < pares.size(); ++i) {
    const std::string_view nome = pares[i].first;
    if (std::find(std::begin(kParametrosQrCodeV1), std::end(kParametrosQrCodeV1), nome) ==
        std::end(kParametrosQrCodeV1))
      return "o QR Code tem um parâmetro que a consulta não prevê (\"" + std::string(nome) + "\")";
    for (std::size_t j = 0; j < i; ++j)
      if (pares[j].first == nome)
        return "o QR Code repete o parâmetro \"" + std::string(nome) + "\"";
    if (nome == "chNFe") chNFe = pares[i].second;
    if (nome == "tpAmb") ambienteDaConsulta = pares[i].second;
  }
  if (chNFe != chave) return "o QR Code consulta outro documento, não a chave " + chave;
  if (ambienteDaConsulta != tpAmb)
    return "o QR Code consulta o ambiente \"" + std::string(ambienteDaConsulta) +
           "\", não o do documento (" + TextoDoAmbiente(ambiente) + ")";
  return {};
}

// An address as a reader types it: its scheme, letter case and a final "/" make no other page.
std::string EnderecoComparavel(std::string_view endereco) {
  std::string e = core::MinusculasAscii(core::Trim(endereco));
  for (std::string_view esquema : {"https://", "http://"})
    if (e.rfind(esquema, 0) == 0) {
      e.erase(0, esquema.size());
      break;
    }
  while (!e.empty() && e.back() == '/') e.pop_back();
  return e;
}

}  // namespace

std::vector<std::string> TFscNFe::EnderecosOficiaisNFCe(int CUF, TfcTipoAmbiente ambiente,
                                                        const std::string& servico) {
  std::vector<std::string> r;
  const std::string sigla = core::SiglaDoCodigoUFTabela(CUF);
  for (TfcVersaoQrCode versao : {TfcVersaoQrCode::veqr100, TfcVersaoQrCode::veqr200}) {
    std::string base;
    try {
      base = ObterURLServico("NFCe", sigla, ambiente, servico, core::VersaoQrCodeParaNumero(versao));
    } catch (const core::Exception&) {
      continue;  // no address of this version for the state
    }
    base = core::Trim(base);
    if (!base.empty() && std::find(r.begin(), r.end(), base) == r.end()) r.push_back(base);
  }
  return r;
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
  for (std::string base : EnderecosOficiaisNFCe(CUF, ambiente, "URL-QRCode")) {
    base = core::Trim(base.substr(0, base.find('?')));
    if (base.empty()) continue;
    if (core::CompararSemCaixa(base, endereco) == 0) oficial = true;
    if (oficiais.find(base) == std::string::npos) oficiais += (oficiais.empty() ? "" : ", ") + base;
  }
  if (!oficial)
    return "o QR Code aponta para " + (endereco.empty() ? std::string("endereço nenhum") : endereco) +
           ", que não é o endereço de consulta da SEFAZ de " + (sigla.empty() ? "?" : sigla) +
           " em " + TextoDoAmbiente(ambiente) +
           (oficiais.empty() ? std::string() : " (" + oficiais + ")");
  if (chave.empty()) return "o documento não tem chave de acesso";
  return RecusaDaConsultaDoQRCode(consulta, chave, ambiente);
}

std::string TFscNFe::RecusaDaUrlChave(const std::string& urlChave, int CUF,
                                      TfcTipoAmbiente ambiente) {
  const std::vector<std::string> oficiais =
      EnderecosOficiaisNFCe(CUF, ambiente, "URL-ConsultaNFCe");
  for (const std::string& oficial : oficiais)
    if (EnderecoComparavel(oficial) == EnderecoComparavel(urlChave)) return {};
  std::string lista;
  for (const std::string& oficial : oficiais) lista += (lista.empty() ? "" : ", ") + oficial;
  const std::string sigla = core::SiglaDoCodigoUFTabela(CUF);
  return "o endereço de consulta pela chave (urlChave) " + core::Trim(urlChave) +
         " não é o da SEFAZ de " + (sigla.empty() ? "?" : sigla) + " em " +
         TextoDoAmbiente(ambiente) + (lista.empty() ? std::string() : " (" + lista + ")");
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

  const std::string chave = core::CaracteresDaChave(chaveNFe);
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
