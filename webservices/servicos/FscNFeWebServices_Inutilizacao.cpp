#include <cctype>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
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

std::string EmitenteQueAInutilizacaoNaoAdmite(std::string_view cnpj) {
  const std::string emitente = core::CNPJCPFSemMascara(core::Trim(cnpj));
  if (!emitente.empty() && !core::TextoNumerico(emitente))
    return "o CNPJ " + emitente +
           " tem letras, e o leiaute da inutilização de numeração admite apenas CNPJ de 14 dígitos";
  if (emitente.size() == 11)
    return "o emitente " + emitente +
           " é um CPF, e o leiaute da inutilização de numeração admite apenas CNPJ de 14 dígitos";
  return {};
}

void TNFeInutilizacao::DefinirDadosMsg() {
  std::string recusa = EmitenteQueAInutilizacaoNaoAdmite(CNPJ);
  if (!recusa.empty()) recusa = "O" + recusa.substr(1) + "; nada foi enviado.";
  // The proof goes to the voiding folder: one that cannot be made is found before anything is
  // done at SEFAZ, not after.
  if (recusa.empty() && (ConfiguracoesNFe->Arquivos().Salvar || ConfiguracoesNFe->Geral().Salvar)) {
    try {
      PastaDeInutilizacao();
    } catch (const std::exception& e) {
      recusa = std::string("A pasta das inutilizações não pode ser usada (") + e.what() +
               "); nada foi enviado.";
    }
  }
  if (!recusa.empty()) {
    LevantarErro(recusa);
    throw core::EAbort();
  }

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

std::string TNFeInutilizacao::PrefixoDeArquivo() { return NomeDoId(Id); }

void TNFeInutilizacao::GuardarRequisicao() {
  TNFeWebService::GuardarRequisicao();
  if (ConfiguracoesNFe->Geral().Salvar)
    SalvarArquivo(SufixoEnvio, false, MensagemDados, true, [this] { return PastaDeInutilizacao(); });
}

void TNFeInutilizacao::GuardarRetorno() {
  // Copies of the answer never replace those of an earlier request of the same range (the
  // engine's saving gives a later one a name of its own): the earlier one may be the accepted
  // voiding, and a range sent again is answered 563.
  TNFeWebService::GuardarRetorno();
  if (ConfiguracoesNFe->Geral().Salvar)
    SalvarCopiaDaResposta(SufixoResposta, false, RespostaExtraida,
                          [this] { return PastaDeInutilizacao(); });
}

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
      DiferencasDaInutilizacao(pedido.Elemento().Grupo("infInut"), respondida);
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
    const std::string base =
        PrefixoDeArquivo() + (cStat == 102 ? std::string() : "-" + std::to_string(cStat));
    const std::string final = "-procInutNFe.xml";
    if (ConfiguracoesNFe->Arquivos().Salvar) {
      // Never written over: a second acceptance of the range (another protocol) goes beside
      // the first, under a name of its own.
      const TProvaGuardada g = GuardarProvaDaResposta([this] { return PastaDeInutilizacao(); },
                                                      base, final, XmlProcInutNFe);
      ArquivoProcInut = g.Arquivo;
      if (!g.Falha.empty())
        throw core::EFscNFeException(
            "A SEFAZ respondeu " + std::to_string(cStat) + " à inutilização " + Id +
            (nProt.empty() ? std::string() : " (protocolo " + nProt + ")") +
            ", mas o documento processado não pôde ser gravado na pasta das inutilizações: " +
            g.Falha + (g.Guardada() ? "; ele foi guardado em " + g.Arquivo : std::string()) +
            ".");
    } else {
      try {
        ArquivoProcInut = core::PastaComBarra(PastaDeInutilizacao()) + base + final;
      } catch (const std::exception&) {
        ArquivoProcInut = base + final;
      }
    }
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
