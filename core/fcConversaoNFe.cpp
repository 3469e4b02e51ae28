/*
 * Converts NF-e enumerations to and from their fixed codes and maps web-service layouts to schemas
 * and version enumerators to numbers. Each code table pairs values with codes through FSC_TABELA.
 * FSC_CONVERSORES turns each table into a writing and reading converter pair, and the lookups
 * follow the rules of fcConversao.h. The QR-code and layout versions get only a writing converter
 * here. Switch-based helpers give the schema, its file-name stem, the model's short name and the
 * numeric versions.
 */
#include "core/fcConversaoNFe.h"

#include "core/fcConversao_Tabela.h"

namespace fiscorra::core {

namespace {

// The three event layouts share one service name; reading it gives the last,
// svRecepcaoEventoAN.
constexpr auto kLayoutServico = FSC_TABELA(
    TLayoutServicoNFe, {svNfeRecepcao, "NfeRecepcao"}, {svNfeRetRecepcao, "NfeRetRecepcao"},
    {svNfeCancelamento, "NfeCancelamento"}, {svNfeInutilizacao, "NfeInutilizacao"},
    {svNfeConsultaProtocolo, "NfeConsultaProtocolo"}, {svNfeStatusServico, "NfeStatusServico"},
    {svNfeConsultaCadastro, "NfeConsultaCadastro"}, {svRecepcaoEvento, "RecepcaoEvento"},
    {svRecepcaoEventoUF, "RecepcaoEvento"}, {svRecepcaoEventoAN, "RecepcaoEvento"},
    {svNfeConsultaDest, "NfeConsultaDest"}, {svNfeDownloadNF, "NfeDownloadNF"},
    {svNfeAutorizacao, "NfeAutorizacao"}, {svNfeRetAutorizacao, "NfeRetAutorizacao"},
    {svAdministrarCSCNFCe, "AdministrarCSCNFCe"}, {svNFeDistribuicaoDFe, "NFeDistribuicaoDFe"},
    {svEventoEPEC, "EventoEPEC"});

constexpr auto kFinalidadeNFe = FSC_TABELA(TfcFinalidadeNFe, {fnNormal, "1"}, {fnComplementar, "2"},
                                           {fnAjuste, "3"}, {fnDevolucao, "4"});

constexpr auto kVersaoQrCode =
    FSC_TABELA(TfcVersaoQrCode, {veqr000, "0"}, {veqr100, "1"}, {veqr200, "2"});

constexpr auto kModeloDF = FSC_TABELA(TfcModeloDF, {moNFe, "55"}, {moNFCe, "65"});

constexpr auto kVersaoDF =
    FSC_TABELA(TfcVersaoDF, {ve200, "2.00"}, {ve300, "3.00"}, {ve310, "3.10"}, {ve400, "4.00"});

constexpr auto kTipoOperacao =
    FSC_TABELA(TfcTipoOperacao, {toVendaConcessionaria, "1"}, {toFaturamentoDireto, "2"},
               {toVendaDireta, "3"}, {toOutros, "0"});

constexpr auto kCondicaoVeiculo =
    FSC_TABELA(TfcCondicaoVeiculo, {cvAcabado, "1"}, {cvInacabado, "2"}, {cvSemiAcabado, "3"});

constexpr auto kTipoArma = FSC_TABELA(TfcTipoArma, {taUsoPermitido, "0"}, {taUsoRestrito, "1"});

constexpr auto kIndEscala =
    FSC_TABELA(TfcIndEscala, {ieRelevante, "S"}, {ieNaoRelevante, "N"}, {ieNenhum, ""});

// The codes jump from 4 to 9 for mfSemFrete, so writing follows the table and not the enumerator's
// position.
constexpr auto kModalidadeFrete = FSC_TABELA(
    TfcModalidadeFrete, {mfContaEmitente, "0"}, {mfContaDestinatario, "1"}, {mfContaTerceiros, "2"},
    {mfProprioRemetente, "3"}, {mfProprioDestinatario, "4"}, {mfSemFrete, "9"});

}  // namespace

// Each pair uses one table for both directions, so a code written by one converter is the code its
// partner reads back.
FSC_CONVERSORES(LayoutServicoNFe, TLayoutServicoNFe, kLayoutServico, kLayoutServico)
FSC_CONVERSORES(FinalidadeNFe, TfcFinalidadeNFe, kFinalidadeNFe, kFinalidadeNFe)
FSC_CONVERSORES(ModeloDF, TfcModeloDF, kModeloDF, kModeloDF)
FSC_CONVERSORES(TipoOperacao, TfcTipoOperacao, kTipoOperacao, kTipoOperacao)
FSC_CONVERSORES(CondicaoVeiculo, TfcCondicaoVeiculo, kCondicaoVeiculo, kCondicaoVeiculo)
FSC_CONVERSORES(TipoArma, TfcTipoArma, kTipoArma, kTipoArma)
FSC_CONVERSORES(IndEscala, TfcIndEscala, kIndEscala, kIndEscala)
FSC_CONVERSORES(ModalidadeFrete, TfcModalidadeFrete, kModalidadeFrete, kModalidadeFrete)

std::string VersaoQrCodeParaStr(TfcVersaoQrCode v) {
  // Only writing converters exist for the QR-code and layout versions; reading a number back goes
  // through NumeroParaVersaoDF for the layout version only.
  return BuscarCodigoDoEnumerado<TfcVersaoQrCode>(v, kVersaoQrCode);
}

std::string VersaoDFParaStr(TfcVersaoDF v) {
  return BuscarCodigoDoEnumerado<TfcVersaoDF>(v, kVersaoDF);
}

TSchemaNFe LayoutServicoNFeParaSchema(TLayoutServicoNFe v) {
  using enum TLayoutServicoNFe;
  // Every enumerator has a case and there is no default, so a compiler warning can flag a new
  // service left unmapped.
  switch (v) {
    // Sending and authorising both validate the whole NF-e document against schNfe.
    case svNfeRecepcao:
    case svNfeAutorizacao:
      return TSchemaNFe::schNfe;
    case svNfeRetRecepcao:
      return TSchemaNFe::schconsReciNFe;
    case svNfeCancelamento:
      return TSchemaNFe::schcancNFe;
    case svNfeInutilizacao:
      return TSchemaNFe::schInutNFe;
    case svNfeConsultaProtocolo:
      return TSchemaNFe::schconsSitNFe;
    case svNfeStatusServico:
      return TSchemaNFe::schconsStatServ;
    case svNfeConsultaCadastro:
      return TSchemaNFe::schconsCad;
    // All three event layouts share one schema, just as they share one service name in the table.
    case svRecepcaoEvento:
    case svRecepcaoEventoUF:
    case svRecepcaoEventoAN:
      return TSchemaNFe::schenvEvento;
    case svNfeConsultaDest:
      return TSchemaNFe::schconsNFeDest;
    case svNfeDownloadNF:
      return TSchemaNFe::schdownloadNFe;
    case svNfeRetAutorizacao:
      return TSchemaNFe::schretEnviNFe;
    case svAdministrarCSCNFCe:
      return TSchemaNFe::schadmCscNFCe;
    case svNFeDistribuicaoDFe:
      return TSchemaNFe::schdistDFeInt;
    case svEventoEPEC:
      return TSchemaNFe::scheventoEPEC;
  }
  // Reached only for a value outside the enumerators, such as an integer cast into the type.
  return TSchemaNFe::schErro;
}

std::string SchemaNFeParaNome(TSchemaNFe v) {
  const std::string_view nome = NomeDoValor(v);
  // The stem comes from the name in TabelaDeNomes, so that array must stay in enumerator order.
  // For example, schErro gives "Erro", and a name under three characters gives an empty stem.
  return std::string(nome.substr(nome.size() < 3 ? nome.size() : 3));
}

std::string ModeloDFParaSigla(TfcModeloDF v) { return v == TfcModeloDF::moNFCe ? "NFCe" : "NFe"; }

double VersaoQrCodeParaNumero(TfcVersaoQrCode v) {
  switch (v) {
    case TfcVersaoQrCode::veqr100:
      return 1;
    case TfcVersaoQrCode::veqr200:
      return 2;
    // veqr000 and any value outside the enumerators give 0.
    default:
      return 0;
  }
}

double VersaoDFParaNumero(TfcVersaoDF v) {
  switch (v) {
    case TfcVersaoDF::ve200:
      return 2.00;
    case TfcVersaoDF::ve300:
      return 3.00;
    case TfcVersaoDF::ve310:
      // The literal 3.10 is the same double that NumeroParaVersaoDF compares against, so each
      // enumerator round-trips through its number.
      return 3.10;
    case TfcVersaoDF::ve400:
      return 4.00;
  }
  return 0;
}

TfcVersaoDF NumeroParaVersaoDF(bool& ok, double numero) {
  // The double nearest 3.10 lies just above the real 3.10 and the double before it below, so
  // comparing doubles with 3.10 answers as a comparison at higher precision would: a version
  // read as 3.10 from a document lands in ve310.
  ok = true;
  // Negative numbers also land here, for example -1 gives ve200.
  if (numero < 3) return TfcVersaoDF::ve200;
  // For example, 3.05 falls in ve300 and 3.5 in ve310.
  if (numero >= 3 && numero < 3.10) return TfcVersaoDF::ve300;
  if (numero >= 3.10 && numero < 4) return TfcVersaoDF::ve310;
  if (numero >= 4) return TfcVersaoDF::ve400;
  ok = false;  // not a number: no comparison holds
  // ve310 is only a fallback value; callers must check ok before using it.
  return TfcVersaoDF::ve310;
}

}  // namespace fiscorra::core
