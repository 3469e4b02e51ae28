#include <string_view>
#include <utility>
#include <vector>

#include "core/FscUtil.h"
#include "core/fcLeitor.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/servicos/FscNFeWebServices.h"
#include "webservices/mensagens/fcAdmCscNFCe.h"

namespace fiscorra::webservices {

namespace {

// Every CSC code a text holds: the content of each codigoCsc element, whatever its prefix, and
// of those inside an answer sent escaped as the text of an element.
void ColetarCodigos(std::string_view xml, std::vector<std::string>& codigos, bool escapados) {
  const core::TIndiceXml x(xml);
  for (std::size_t i = 0; i < x.Quantidade(); ++i) {
    if (x.NomeLocal(i) == "codigoCsc") {
      if (std::string c = core::TextoDoConteudoXml(x.Conteudo(i)); !c.empty())
        codigos.push_back(std::move(c));
    } else if (escapados && x[i].depois == i + 1 &&
               x.Conteudo(i).find("codigoCsc") != std::string_view::npos) {
      ColetarCodigos(core::TextoDoConteudoXml(x.Conteudo(i)), codigos, false);
    }
  }
}

// The text with every CSC code it holds replaced by asterisks: the code is a secret of the
// issuer and stays out of the files kept on disk.
std::string SemCodigosCsc(const std::string& xml) {
  std::vector<std::string> codigos;
  ColetarCodigos(xml, codigos, true);
  std::string r = xml;
  for (const std::string& c : codigos)
    for (std::size_t p = r.find(c); p != std::string::npos; p = r.find(c, p + c.size()))
      r.replace(p, c.size(), c.size(), '*');
  return r;
}

// Runs a saving step of the engine over masked copies of two exchanged texts.
template <class Passo>
void GuardarMascarado(std::string& a, std::string& b, Passo&& passo) {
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

TAdministrarCSCNFCe::TAdministrarCSCNFCe(TComponenteNFe& AOwner) : TNFeWebService(AOwner) {
  TAdministrarCSCNFCe::Reiniciar();
}

void TAdministrarCSCNFCe::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stAdmCSCNFCe;
  Layout = core::TLayoutServicoNFe::svAdministrarCSCNFCe;
  SufixoEnvio = "ped-csc";
  SufixoResposta = "csc";
  ElementosDaResposta = {"retAdmCscNFCe"};
  RespostaCSC = TRetAdmCSCNFCe();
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
  GuardarMascarado(MensagemDados, EnvelopeMontado,
                   [this] { TNFeWebService::GuardarRequisicao(); });
}

void TAdministrarCSCNFCe::GuardarRetorno() {
  GuardarMascarado(RespostaExtraida, RespostaBruta, [this] { TNFeWebService::GuardarRetorno(); });
}

bool TAdministrarCSCNFCe::TratarResposta() {
  RespostaCSC = LerRetAdmCSCNFCe(LerResposta().Elemento());
  TextoResumo = RespostaCSC.xMotivo;
  return RespostaCSC.cStat >= 150 && RespostaCSC.cStat <= 153;
}

std::string TAdministrarCSCNFCe::TextoDeRetorno() {
  const TRetAdmCSCNFCe& r = RespostaCSC;
  return "Versão Layout: " + r.versao + " \r\n" +
         "Ambiente: " + core::TipoAmbienteParaStr(r.tpAmb) + " \r\n" +
         "Status Código: " + std::to_string(r.cStat) + " \r\n" +
         "Status Descrição: " + r.xMotivo + " \r\n";
}

std::string TAdministrarCSCNFCe::TextoDeFalha(const core::Exception&) {
  return "WebService Administrar CSC da NFC-e:\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace fiscorra::webservices
