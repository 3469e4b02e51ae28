#pragma once
// NF-e enumerations (model, layout version, QR-code version, purpose, vehicle, weapon, scale and
// freight codes), the names of the SEFAZ services (the keys of the service-address table) and
// the names of the schemas requests are validated against. The converters follow the table
// rules of fcConversao.h.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fcConversao.h"

namespace fiscorra::core {

enum class TfcFinalidadeNFe : std::uint8_t { fnNormal, fnComplementar, fnAjuste, fnDevolucao };

enum class TSchemaNFe : std::uint8_t {
  schErro, schNfe, schcancNFe, schInutNFe, schEnvCCe, schEnvEventoCancNFe, schEnvConfRecebto,
  schEnvEPEC, schconsReciNFe, schconsSitNFe, schconsStatServ, schconsCad, schenvEvento,
  schconsNFeDest, schdownloadNFe, schretEnviNFe, schadmCscNFCe, schdistDFeInt, scheventoEPEC
};

enum class TfcModeloDF : std::uint8_t { moNFe, moNFCe };

enum class TfcVersaoDF : std::uint8_t { ve200, ve300, ve310, ve400 };

enum class TfcVersaoQrCode : std::uint8_t { veqr000, veqr100, veqr200 };

enum class TfcTipoOperacao : std::uint8_t {
  toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros
};

enum class TfcCondicaoVeiculo : std::uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };

enum class TfcTipoArma : std::uint8_t { taUsoPermitido, taUsoRestrito };

enum class TfcIndEscala : std::uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };

enum class TfcModalidadeFrete : std::uint8_t {
  mfContaEmitente, mfContaDestinatario, mfContaTerceiros, mfProprioRemetente,
  mfProprioDestinatario, mfSemFrete
};

// The service a web-service call addresses. The three event layouts share the service name
// "RecepcaoEvento" and differ only in where the event goes.
enum class TLayoutServicoNFe : std::uint8_t {
  svNfeRecepcao, svNfeRetRecepcao, svNfeCancelamento, svNfeInutilizacao,
  svNfeConsultaProtocolo, svNfeStatusServico, svNfeConsultaCadastro, svRecepcaoEvento,
  svRecepcaoEventoUF, svRecepcaoEventoAN, svNfeConsultaDest, svNfeDownloadNF, svNfeAutorizacao,
  svNfeRetAutorizacao, svAdministrarCSCNFCe, svNFeDistribuicaoDFe, svEventoEPEC
};

template <>
struct TabelaDeNomes<TSchemaNFe> {
  static constexpr std::array<std::string_view, 19> nomes{
      "schErro",        "schNfe",        "schcancNFe",      "schInutNFe",
      "schEnvCCe",      "schEnvEventoCancNFe", "schEnvConfRecebto", "schEnvEPEC",
      "schconsReciNFe", "schconsSitNFe", "schconsStatServ", "schconsCad",
      "schenvEvento",   "schconsNFeDest", "schdownloadNFe", "schretEnviNFe",
      "schadmCscNFCe",  "schdistDFeInt", "scheventoEPEC"};
};

std::string LayoutServicoNFeParaStr(TLayoutServicoNFe v);
TLayoutServicoNFe StrParaLayoutServicoNFe(bool& ok, std::string_view s);
std::string FinalidadeNFeParaStr(TfcFinalidadeNFe v);
TfcFinalidadeNFe StrParaFinalidadeNFe(bool& ok, std::string_view s);
std::string ModeloDFParaStr(TfcModeloDF v);
TfcModeloDF StrParaModeloDF(bool& ok, std::string_view s);
std::string TipoOperacaoParaStr(TfcTipoOperacao v);
TfcTipoOperacao StrParaTipoOperacao(bool& ok, std::string_view s);
std::string CondicaoVeiculoParaStr(TfcCondicaoVeiculo v);
TfcCondicaoVeiculo StrParaCondicaoVeiculo(bool& ok, std::string_view s);
std::string TipoArmaParaStr(TfcTipoArma v);
TfcTipoArma StrParaTipoArma(bool& ok, std::string_view s);
std::string IndEscalaParaStr(TfcIndEscala v);
TfcIndEscala StrParaIndEscala(bool& ok, std::string_view s);
std::string ModalidadeFreteParaStr(TfcModalidadeFrete v);
TfcModalidadeFrete StrParaModalidadeFrete(bool& ok, std::string_view s);
std::string VersaoQrCodeParaStr(TfcVersaoQrCode v);
std::string VersaoDFParaStr(TfcVersaoDF v);

// The schema a service's request is validated against; schErro for a value without one.
TSchemaNFe LayoutServicoNFeParaSchema(TLayoutServicoNFe v);
// Stem of the schema file name: the value's name without "sch" (schconsStatServ -> consStatServ).
std::string SchemaNFeParaNome(TSchemaNFe v);
// "NFCe" for moNFCe, "NFe" for every other value.
std::string ModeloDFParaSigla(TfcModeloDF v);

double VersaoQrCodeParaNumero(TfcVersaoQrCode v);
double VersaoDFParaNumero(TfcVersaoDF v);
// Layout version of a number: below 3 ve200, [3, 3.10) ve300, [3.10, 4) ve310, from 4 ve400.
// The double nearest 3.10 counts as 3.10. Not a number: ve310 with ok = false.
TfcVersaoDF NumeroParaVersaoDF(bool& ok, double numero);

}  // namespace fiscorra::core
