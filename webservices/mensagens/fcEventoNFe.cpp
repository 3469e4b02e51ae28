/*
 * Gives event data its derived values: the default CC-e condition of use, the issuing body, the
 * description and the type code text that the envEvento builder writes. An unknown type yields
 * empty texts, so a bad event shows up as alerts when the request is built.
 */
#include "webservices/mensagens/fcEventoNFe.h"

#include <exception>

#include "core/FscUtil.h"
#include "core/Numero.h"

namespace fiscorra::webservices {

using core::TfcTpEvento;

const char* const kCondicaoUsoCCe =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 "
    "de dezembro de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de "
    "documento fiscal, desde que o erro nao esteja relacionado com: I - as variaveis que "
    "determinam o valor do imposto tais como: base de calculo, aliquota, diferenca de preco, "
    "quantidade, valor da operacao ou da prestacao; II - a correcao de dados cadastrais que "
    "implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

void TDetEvento::DefinirCondicaoUso(const std::string& texto) {
  // An empty text selects the standard condition-of-use text above, so a caller can pass nothing
  // and still send a complete CC-e.
  xCondUso = texto.empty() ? std::string(kCondicaoUsoCCe) : texto;
}

int TInfEvento::OrgaoDoEvento() const {
  // A body code set on the event wins. Otherwise the key's first two characters are read as a
  // number, so a key starting "35" gives 35.
  if (cOrgao != 0) return cOrgao;
  const std::string uf = chNFe.substr(0, 2);
  // An empty key, or a non-digit among the first two characters, gives 0; a one-character key is
  // read as it stands.
  if (uf.empty() || core::ApenasDigitos(uf) != uf) return 0;
  int codigo = 0;
  for (char c : uf) codigo = codigo * 10 + (c - '0');
  return codigo;
}

std::string TInfEvento::DescricaoDoTipo() const {
  // Some types share a text (both EPEC forms, both MDF-e cancellations, both extension requests);
  // an unlisted type gives an empty description.
  switch (tpEvento) {
    case TfcTpEvento::teCCe: return "Carta de Correcao";
    case TfcTpEvento::teCancelamento: return "Cancelamento";
    case TfcTpEvento::teManifDestConfirmacao: return "Confirmacao da Operacao";
    case TfcTpEvento::teManifDestCiencia: return "Ciencia da Operacao";
    case TfcTpEvento::teManifDestDesconhecimento: return "Desconhecimento da Operacao";
    case TfcTpEvento::teManifDestOperNaoRealizada: return "Operacao nao Realizada";
    case TfcTpEvento::teEncerramento: return "Encerramento";
    case TfcTpEvento::teEPEC:
    case TfcTpEvento::teEPECNFe: return "EPEC";
    case TfcTpEvento::teInclusaoCondutor: return "Inclusao Condutor";
    case TfcTpEvento::teMultiModal: return "Registro Multimodal";
    case TfcTpEvento::teRegistroPassagem: return "Registro de Passagem";
    case TfcTpEvento::teRegistroPassagemBRId: return "Registro de Passagem BRId";
    case TfcTpEvento::teRegistroCTe: return "CT-e Autorizado para NF-e";
    case TfcTpEvento::teRegistroPassagemNFeCancelado:
      return "Registro de Passagem para NF-e Cancelado";
    case TfcTpEvento::teRegistroPassagemNFeRFID: return "Registro de Passagem para NF-e RFID";
    case TfcTpEvento::teCTeCancelado: return "CT-e Cancelado";
    case TfcTpEvento::teMDFeCancelado:
    case TfcTpEvento::teMDFeCancelado2: return "MDF-e Cancelado";
    case TfcTpEvento::teVistoriaSuframa: return "Vistoria SUFRAMA";
    case TfcTpEvento::tePedProrrog1:
    case TfcTpEvento::tePedProrrog2: return "Pedido de Prorrogacao";
    case TfcTpEvento::teCanPedProrrog1:
    case TfcTpEvento::teCanPedProrrog2: return "Cancelamento de Pedido de Prorrogacao";
    case TfcTpEvento::teEventoFiscoPP1:
    case TfcTpEvento::teEventoFiscoPP2:
    case TfcTpEvento::teEventoFiscoCPP1:
    case TfcTpEvento::teEventoFiscoCPP2: return "Evento Fisco";
    case TfcTpEvento::teRegistroPassagemNFe: return "Registro de Passagem NF-e";
    case TfcTpEvento::teConfInternalizacao:
      return "Confirmacao de Internalizacao da Mercadoria na SUFRAMA";
    case TfcTpEvento::teCTeAutorizado: return "CT-e Autorizado";
    case TfcTpEvento::teMDFeAutorizado:
    case TfcTpEvento::teMDFeAutorizado2: return "MDF-e Autorizado";
    case TfcTpEvento::teCancSubst: return "Cancelamento por substituicao";
    default: return {};
  }
}

std::string TInfEvento::TextoDoTipo() const {
  // A std::exception from the conversion becomes an empty text, which MontarXML turns into a short
  // Id and an HP07 alert.
  try {
    return core::TpEventoParaStr(tpEvento);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace fiscorra::webservices
