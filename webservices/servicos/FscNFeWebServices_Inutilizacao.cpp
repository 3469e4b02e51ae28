#include <cctype>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/FscDFeException.h"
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
  sufixoDaChamada_ = false;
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
  // Copies of the answer never replace those of an earlier request of the same range: the
  // earlier one may be the accepted voiding, and a range sent again is answered 563.
  if (!sufixoDaChamada_) {
    sufixoDaChamada_ = true;
    const std::string prefixo = PrefixoDeArquivo();
    const std::vector<std::string> pastas = {
        core::PastaComBarra(ConfiguracoesNFe->Arquivos().PathSalvar()),
        core::PastaComBarra(PastaDeInutilizacao())};
    auto livre = [&](const std::string& sufixo) {
      std::error_code erro;
      for (const std::string& pasta : pastas)
        for (const char* fim : {".xml", "-soap.xml"})
          if (std::filesystem::exists(pasta + prefixo + "-" + sufixo + fim, erro)) return false;
      return true;
    };
    for (int n = 2; !livre(SufixoResposta); ++n) SufixoResposta = "inu-" + std::to_string(n);
  }
  TNFeWebService::GuardarRetorno();
  if (ConfiguracoesNFe->Geral().Salvar)
    NFe().SalvarXmlEmDisco(PrefixoDeArquivo() + "-" + SufixoResposta + ".xml", RespostaExtraida,
                           true, PastaDeInutilizacao());
}

namespace {

// The issuer as a voiding names it: a CNPJ (its letters too) or a CPF, digits zero-filled to 14
// so that either form of the same number compares equal.
std::string EmitenteDaInutilizacao(const TElementoResposta& inf) {
  std::string d;
  for (const char c : core::Trim(inf.CNPJCPF()))
    if (std::isalnum(static_cast<unsigned char>(c)))
      d += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!d.empty() && d.size() < 14 && core::ApenasDigitos(d) == d) d.insert(0, 14 - d.size(), '0');
  return d;
}

// What the answer says it voided against what the signed request asked, field by field: each
// field the answer names (SEFAZ echoes them when it processes a request) must be the one asked.
// Empty when they agree; else the fields that differ, for the failure's text.
std::string DiferencasDaFaixa(const TElementoResposta& pedido, const TElementoResposta& resposta) {
  std::string diferencas;
  auto comparar = [&](std::string_view rotulo, const std::string& pedida,
                      const std::string& respondida) {
    if (respondida.empty() || respondida == pedida) return;
    diferencas += (diferencas.empty() ? "" : ", ") + std::string(rotulo) + " " + respondida +
                  " (pedido: " + (pedida.empty() ? "nenhum" : pedida) + ")";
  };
  // Integers compare by value: a series or a year may come with or without leading zeros.
  auto numero = [](const TElementoResposta& inf, std::string_view nome) {
    const std::string t = core::Trim(inf.Texto(nome));
    if (t.empty()) return t;
    std::int64_t v = 0;
    if (!core::LerInteiro(t, v)) return t;
    return std::to_string(nome == "ano" ? v % 100 : v);  // the year goes with two digits
  };
  comparar("CNPJ/CPF", EmitenteDaInutilizacao(pedido), EmitenteDaInutilizacao(resposta));
  // The state is left out: the answer's cUF is the one of the authoriser that served it.
  for (const char* campo : {"tpAmb", "ano", "mod", "serie", "nNFIni", "nNFFin"})
    comparar(campo, numero(pedido, campo), numero(resposta, campo));
  return diferencas;
}

}  // namespace

bool TNFeInutilizacao::TratarResposta() {
  const TRespostaSefaz resposta = LerResposta();
  RespostaInutilizacao = LerRetInutNFe(resposta.Elemento());
  TextoResumo = xMotivo;

  // An answer is believed only for the range it was asked for: one of another issuer, model,
  // series, numbers, year or environment changes nothing and leaves no processed voiding.
  const TRespostaSefaz pedido(MensagemDados, {"inutNFe"});
  TElementoResposta respondida = resposta.Elemento().ProprioOuGrupo("infInut");
  if (!respondida) respondida = resposta.Elemento();
  const std::string diferencas =
      DiferencasDaFaixa(pedido.Elemento().Grupo("infInut"), respondida);
  if (!diferencas.empty()) {
    RespostaInutilizacao = RespostaInicial<TRetInutNFe>();
    TextoResumo.clear();
    throw core::EFscNFeException(
        "A resposta é de outra faixa de inutilização: " + diferencas +
        "; nenhuma inutilização foi registrada nem salva como processada.");
  }

  // 563 (already voided under another request) also gets its processed document, under a
  // name of its own: the accepted voiding of the same range, saved when it was answered 102,
  // is the legal proof and SEFAZ never gives its protocol again. The request and the answer
  // lose their own XML declarations inside it, which would make the document malformed.
  if (cStat == 102 || cStat == 563) {
    XmlProcInutNFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"" +
                     VersaoDoServico + "\" xmlns=\"" + NFe().NamespaceDFe() + "\">" +
                     core::RemoverCabecalhoXml(MensagemDados) +
                     core::RemoverCabecalhoXml(RespostaExtraida) + "</ProcInutNFe>";
    const std::string pasta = PastaDeInutilizacao();
    const std::string nome = PrefixoDeArquivo() + (cStat == 102 ? "" : "-" + std::to_string(cStat)) +
                             "-procInutNFe.xml";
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
