/*
 * Sends the NFC-e CSC administration request and reads its answer, keeping the CSC code out of the
 * saved files. Reiniciar sets the status, layout, file suffixes and a fresh answer object.
 * DefinirServicoEAction and DefinirDadosMsg build the SOAP action and the admCscNFCe body from
 * raizCNPJ, indOP, idCsc and codigoCsc. Both saving steps run through GuardarMascarado: it puts
 * masked copies in the members the base step writes out, then puts the originals back, even when
 * the step throws.
 */
#include <utility>

#include "core/FscUtil.h"
#include "webservices/FscNFe.h"
#include "webservices/FscNFeConfiguracoes.h"
#include "webservices/FscNFeWebServices.h"
#include "webservices/fcAdmCscNFCe.h"
#include "webservices/fcRetAdmCscNFCe.h"

namespace fiscorra::webservices {

namespace {

// The text with the content of every codigoCsc element replaced by asterisks: the code is a
// secret of the issuer and stays out of the files kept on disk.
std::string SemCodigosCsc(const std::string& xml) {
  static constexpr std::string_view kInicio = "<codigoCsc>";
  static constexpr std::string_view kFim = "</codigoCsc>";
  std::string r = xml;
  // Example: "<codigoCsc>AB12</codigoCsc>" becomes "<codigoCsc>****</codigoCsc>". An opening tag
  // with no closing tag after it ends the loop, and the text from there on stays as it was.
  for (std::size_t p = r.find(kInicio); p != std::string::npos; p = r.find(kInicio, p)) {
    p += kInicio.size();
    const std::size_t f = r.find(kFim, p);
    if (f == std::string::npos) break;
    // The code is replaced by the same number of asterisks, so the text keeps its length and f
    // still points at the closing tag.
    r.replace(p, f - p, f - p, '*');
    p = f;
  }
  return r;
}

// Runs a saving step of the engine over masked copies of two exchanged texts.
template <class Passo>
void GuardarMascarado(std::string& a, std::string& b, Passo&& passo) {
  // The base step reads these members themselves, so the masking is done in place; std::exchange
  // hands back the unmasked text to restore later.
  std::string originalA = std::exchange(a, SemCodigosCsc(a));
  std::string originalB = std::exchange(b, SemCodigosCsc(b));
  try {
    passo();
  } catch (...) {
    a = std::move(originalA);
    b = std::move(originalB);
    throw;
  }
  a = std::move(originalA);
  b = std::move(originalB);
}

}  // namespace

TAdministrarCSCNFCe::TAdministrarCSCNFCe(TFscNFe& AOwner) : TNFeWebService(AOwner) {
  // Inside the constructor this class's own version runs.
  TAdministrarCSCNFCe::Reiniciar();
}

TAdministrarCSCNFCe::~TAdministrarCSCNFCe() = default;

void TAdministrarCSCNFCe::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stAdmCSCNFCe;
  Layout = core::TLayoutServicoNFe::svAdministrarCSCNFCe;
  SufixoEnvio = "ped-csc";
  SufixoResposta = "csc";
  // A new answer object on each reset drops the previous answer.
  RespostaCSC = std::make_unique<TRetAdmCSCNFCe>();
}

void TAdministrarCSCNFCe::DefinirServicoEAction() {
  NamespaceServico = PrefixoWsdl() + "CscNFCe";
  AcaoSoap = NamespaceServico + "/admCscNFCe";
}

void TAdministrarCSCNFCe::DefinirDadosMsg() {
  TAdmCSCNFCe adm;
  adm.tpAmb = ConfiguracoesNFe->WebServices().Ambiente;
  adm.raizCNPJ = raizCNPJ;
  adm.indOP = indOP;
  adm.idCsc = idCsc;
  adm.codigoCsc = codigoCsc;
  adm.Versao = VersaoDoServico;
  AplicarOpcoesGerador(adm.Gerador.Opcoes);
  adm.MontarXML();
  MensagemDados = adm.Gerador.ArquivoFormatoXML;
}

void TAdministrarCSCNFCe::GuardarRequisicao() {
  // The body and the envelope both carry codigoCsc, so both are masked.
  GuardarMascarado(MensagemDados, EnvelopeMontado,
                   [this] { TNFeWebService::GuardarRequisicao(); });
}

void TAdministrarCSCNFCe::GuardarRetorno() {
  GuardarMascarado(RespostaExtraida, RespostaBruta, [this] { TNFeWebService::GuardarRetorno(); });
}

bool TAdministrarCSCNFCe::TratarResposta() {
  RespostaExtraida = core::ExtrairPrimeiraTag({"cscNFCeResult", "nfeResultMsg"}, RespostaBruta,
                                              false);
  ExigirRetorno();
  RespostaCSC->Leitor.SetArquivo(core::ConverterEntidadesXml(RespostaExtraida, true, true));
  RespostaCSC->AnalisarRetorno();
  TextoResumo = RespostaCSC->xMotivo;
  // Success is any cStat from 150 to 153: 151 gives true, 149 or 154 gives false.
  return RespostaCSC->cStat >= 150 && RespostaCSC->cStat <= 153;
}

std::string TAdministrarCSCNFCe::TextoDeRetorno() {
  const TRetAdmCSCNFCe& r = *RespostaCSC;
  return "Versão Layout: " + r.versao + " \r\n" +
         "Ambiente: " + core::TipoAmbienteParaStr(r.tpAmb) + " \r\n" +
         "Status Código: " + std::to_string(r.cStat) + " \r\n" +
         "Status Descrição: " + r.xMotivo + " \r\n";
}

std::string TAdministrarCSCNFCe::TextoDeFalha(const core::Exception&) {
  return "WebService Administrar CSC da NFC-e:\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace fiscorra::webservices
