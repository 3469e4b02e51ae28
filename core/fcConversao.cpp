/*
 * Pairs each fiscal enumeration with its document codes and builds from those tables the
 * converters declared in fcConversao.h. Each `FSC_CONVERSORES` line takes a writing table and then
 * a reading table; they differ only for CSOSN and CST, where writing and reading need different
 * rows. Event types use two parallel arrays indexed by ordinal, searched first-match by
 * `ProcurarCodigoTabela`. State letters, printed descriptions and ICMS group suffixes only map a
 * value to text, and `StrParaSchemaDFe` turns a schema file name into a `TSchemaDFe`. Row order in
 * every table is part of the behaviour: it decides duplicates and the value a failed read returns.
 */
#include "core/fcConversao.h"

#include "core/FscDFeException.h"
#include "core/fcConversao_Tabela.h"

namespace fiscorra::core {

namespace {

// ipNenhum pairs with the empty code, so it writes as "" and "" reads back as ipNenhum with ok =
// true. An unknown code such as "3" gives ipVista, the first row, with ok = false.
constexpr auto kIndicadorPagamento = FSC_TABELA(TfcIndicadorPagamento, {ipVista, "0"},
                                                {ipPrazo, "1"}, {ipOutras, "2"}, {ipNenhum, ""});

// Each code is the ordinal as one digit. An unknown code reads as tiSemGeracao with ok = false.
constexpr auto kTipoImpressao =
    FSC_TABELA(TfcTipoImpressao, {tiSemGeracao, "0"}, {tiRetrato, "1"}, {tiPaisagem, "2"},
               {tiSimplificado, "3"}, {tiNFCe, "4"}, {tiMsgEletronica, "5"});

// The code is the ordinal plus one: teSVCAN (ordinal 5) pairs with "6". No row holds "0", so "0"
// reads as teNormal with ok = false.
constexpr auto kTipoEmissao =
    FSC_TABELA(TfcTipoEmissao, {teNormal, "1"}, {teContingencia, "2"}, {teSCAN, "3"}, {teDPEC, "4"},
               {teFSDA, "5"}, {teSVCAN, "6"}, {teSVCRS, "7"}, {teSVCSP, "8"}, {teOffLine, "9"});

// Any code other than "1" or "2", the empty code included, reads as taProducao. ok = false is the
// only sign that the code was unknown.
constexpr auto kTipoAmbiente = FSC_TABELA(TfcTipoAmbiente, {taProducao, "1"}, {taHomologacao, "2"});

// The code is the ordinal as one digit, from "0" to "3".
constexpr auto kProcessoEmissao =
    FSC_TABELA(TfcProcessoEmissao, {peAplicativoContribuinte, "0"}, {peAvulsaFisco, "1"},
               {peAvulsaContribuinte, "2"}, {peContribuinteAplicativoFisco, "3"});

// The code is the ordinal as one digit, from "0" to "8". An unknown code reads as oeNacional.
constexpr auto kOrigemMercadoria = FSC_TABELA(
    TfcOrigemMercadoria, {oeNacional, "0"}, {oeEstrangeiraImportacaoDireta, "1"},
    {oeEstrangeiraAdquiridaBrasil, "2"}, {oeNacionalConteudoImportacaoSuperior40, "3"},
    {oeNacionalProcessosBasicos, "4"}, {oeNacionalConteudoImportacaoInferiorIgual40, "5"},
    {oeEstrangeiraImportacaoDiretaSemSimilar, "6"}, {oeEstrangeiraAdquiridaBrasilSemSimilar, "7"},
    {oeNacionalConteudoImportacaoSuperior70, "8"});

// csosnVazio is written as "0" but only the empty code reads back as it.
constexpr auto kCSOSNParaStr =
    FSC_TABELA(TfcCSOSNIcms, {csosnVazio, "0"}, {csosn101, "101"}, {csosn102, "102"},
               {csosn103, "103"}, {csosn201, "201"}, {csosn202, "202"}, {csosn203, "203"},
               {csosn300, "300"}, {csosn400, "400"}, {csosn500, "500"}, {csosn900, "900"});
// Reading "0" finds no row here. It still comes back as csosnVazio, through the first-row
// fallback, but with ok = false. The empty code reads as csosnVazio with ok = true.
constexpr auto kCSOSNParaEnum =
    FSC_TABELA(TfcCSOSNIcms, {csosnVazio, ""}, {csosn101, "101"}, {csosn102, "102"},
               {csosn103, "103"}, {csosn201, "201"}, {csosn202, "202"}, {csosn203, "203"},
               {csosn300, "300"}, {csosn400, "400"}, {csosn500, "500"}, {csosn900, "900"});

// Writing: the group variants carry the document code of their CST. Reading: the document
// codes plus the internal ones the NF-e reader forms from the group it found.
constexpr auto kCSTParaStr = FSC_TABELA(
    TfcCSTIcms, {cstVazio, ""}, {cst00, "00"}, {cst10, "10"}, {cst20, "20"}, {cst30, "30"},
    {cst40, "40"}, {cst41, "41"}, {cst50, "50"}, {cst51, "51"}, {cst60, "60"}, {cst70, "70"},
    {cst80, "80"}, {cst81, "81"}, {cst90, "90"}, {cstICMSOutraUF, "90"}, {cstICMSSN, "SN"},
    {cstPart10, "10"}, {cstPart90, "90"}, {cstRep41, "41"}, {cstRep60, "60"});
// No row holds the empty code, so "" and any unknown code read as cst00, the first row, with ok =
// false. cst45 has a row in neither table: it writes as empty text and no code reads back as it.
constexpr auto kCSTParaEnum = FSC_TABELA(
    TfcCSTIcms, {cst00, "00"}, {cst10, "10"}, {cst20, "20"}, {cst30, "30"}, {cst40, "40"},
    {cst41, "41"}, {cst50, "50"}, {cst51, "51"}, {cst60, "60"}, {cst70, "70"}, {cst80, "80"},
    {cst81, "81"}, {cst90, "90"}, {cstICMSOutraUF, "91"}, {cstICMSSN, "SN"}, {cstPart10, "10part"},
    {cstPart90, "90part"}, {cstRep41, "41rep"}, {cstRep60, "60rep"});

// dbiNenhum pairs with the empty code. An unknown code reads as dbiMargemValorAgregado.
constexpr auto kDeterminacaoBaseIcms =
    FSC_TABELA(TfcDeterminacaoBaseIcms, {dbiMargemValorAgregado, "0"}, {dbiPauta, "1"},
               {dbiPrecoTabelado, "2"}, {dbiValorOperacao, "3"}, {dbiNenhum, ""});

// No row holds the empty code, so "" reads as dbisPrecoTabelado with ok = false.
constexpr auto kDeterminacaoBaseIcmsST =
    FSC_TABELA(TfcDeterminacaoBaseIcmsST, {dbisPrecoTabelado, "0"}, {dbisListaNegativa, "1"},
               {dbisListaPositiva, "2"}, {dbisListaNeutra, "3"}, {dbisMargemValorAgregado, "4"},
               {dbisPauta, "5"});

// The codes follow the ordinal plus one only up to mdiOrgaoFomento ("12"); the last two rows jump
// to "16" and "90". So "13" finds no row and reads as mdiTaxi with ok = false.
constexpr auto kMotivoDesoneracaoICMS = FSC_TABELA(
    TfcMotivoDesoneracaoICMS, {mdiTaxi, "1"}, {mdiDeficienteFisico, "2"},
    {mdiProdutorAgropecuario, "3"}, {mdiFrotistaLocadora, "4"}, {mdiDiplomaticoConsular, "5"},
    {mdiAmazoniaLivreComercio, "6"}, {mdiSuframa, "7"}, {mdiVendaOrgaosPublicos, "8"},
    {mdiOutros, "9"}, {mdiDeficienteCondutor, "10"}, {mdiDeficienteNaoCondutor, "11"},
    {mdiOrgaoFomento, "12"}, {mdiOlimpiadaRio2016, "16"}, {mdiSolicitadoFisco, "90"});

// Rows follow the enumeration order, not the code order: ipi99 is ordinal 3 and ipi01 is ordinal
// 4. A code cannot be derived from the ordinal.
constexpr auto kCstIpi =
    FSC_TABELA(TfcCstIpi, {ipi00, "00"}, {ipi49, "49"}, {ipi50, "50"}, {ipi99, "99"}, {ipi01, "01"},
               {ipi02, "02"}, {ipi03, "03"}, {ipi04, "04"}, {ipi05, "05"}, {ipi51, "51"},
               {ipi52, "52"}, {ipi53, "53"}, {ipi54, "54"}, {ipi55, "55"});

// Codes always have two digits. "1" fails the length test against "01", so it reads as pis01 only
// through the first-row fallback, with ok = false.
constexpr auto kCstPis = FSC_TABELA(
    TfcCstPis, {pis01, "01"}, {pis02, "02"}, {pis03, "03"}, {pis04, "04"}, {pis05, "05"},
    {pis06, "06"}, {pis07, "07"}, {pis08, "08"}, {pis09, "09"}, {pis49, "49"}, {pis50, "50"},
    {pis51, "51"}, {pis52, "52"}, {pis53, "53"}, {pis54, "54"}, {pis55, "55"}, {pis56, "56"},
    {pis60, "60"}, {pis61, "61"}, {pis62, "62"}, {pis63, "63"}, {pis64, "64"}, {pis65, "65"},
    {pis66, "66"}, {pis67, "67"}, {pis70, "70"}, {pis71, "71"}, {pis72, "72"}, {pis73, "73"},
    {pis74, "74"}, {pis75, "75"}, {pis98, "98"}, {pis99, "99"});

// Row for row the same codes as the PIS table. "1" likewise reads as cof01 with ok = false.
constexpr auto kCstCofins = FSC_TABELA(
    TfcCstCofins, {cof01, "01"}, {cof02, "02"}, {cof03, "03"}, {cof04, "04"}, {cof05, "05"},
    {cof06, "06"}, {cof07, "07"}, {cof08, "08"}, {cof09, "09"}, {cof49, "49"}, {cof50, "50"},
    {cof51, "51"}, {cof52, "52"}, {cof53, "53"}, {cof54, "54"}, {cof55, "55"}, {cof56, "56"},
    {cof60, "60"}, {cof61, "61"}, {cof62, "62"}, {cof63, "63"}, {cof64, "64"}, {cof65, "65"},
    {cof66, "66"}, {cof67, "67"}, {cof70, "70"}, {cof71, "71"}, {cof72, "72"}, {cof73, "73"},
    {cof74, "74"}, {cof75, "75"}, {cof98, "98"}, {cof99, "99"});

// The codes jump from "3" to "9". "4" to "8" find no row and read as ipSEFAZ with ok = false.
constexpr auto kIndicadorProcesso =
    FSC_TABELA(TfcIndicadorProcesso, {ipSEFAZ, "0"}, {ipJusticaFederal, "1"},
               {ipJusticaEstadual, "2"}, {ipSecexRFB, "3"}, {ipOutros, "9"});

// The empty code and "3" both read as crtRegimeNormal, which is written as "3"; an unknown code
// falls back to crtRegimeNormal too (first entry).
constexpr auto kCRT = FSC_TABELA(TfcCRT, {crtRegimeNormal, ""}, {crtSimplesNacional, "1"},
                                 {crtSimplesExcessoReceita, "2"}, {crtRegimeNormal, "3"});

// Row order differs from the enumeration: "0" is itNaoSomaTotalNFe (ordinal 1) and "1" is
// itSomaTotalNFe (ordinal 0). An unknown code reads as itNaoSomaTotalNFe, the first row.
constexpr auto kIndicadorTotal =
    FSC_TABELA(TfcIndicadorTotal, {itNaoSomaTotalNFe, "0"}, {itSomaTotalNFe, "1"});

// Reading ignores letter case, so "2b" reads as ECFModRef2B with ok = true. It writes back as
// "2B".
constexpr auto kECFModRef = FSC_TABELA(TfcECFModRef, {ECFModRefVazio, ""}, {ECFModRef2B, "2B"},
                                       {ECFModRef2C, "2C"}, {ECFModRef2D, "2D"});

// The first-letter test ORs 0x20 into both first characters. 'N' (0x4E) becomes 'n' (0x6E), so "n"
// still passes and reads as ISSQNcSitTribNORMAL.
constexpr auto kISSQNcSitTrib = FSC_TABELA(
    TfcISSQNcSitTrib, {ISSQNcSitTribVazio, ""}, {ISSQNcSitTribNORMAL, "N"},
    {ISSQNcSitTribRETIDA, "R"}, {ISSQNcSitTribSUBSTITUTA, "S"}, {ISSQNcSitTribISENTA, "I"});

// An unknown code, "0" included, reads as doInterna with ok = false.
constexpr auto kDestinoOperacao =
    FSC_TABELA(TfcDestinoOperacao, {doInterna, "1"}, {doInterestadual, "2"}, {doExterior, "3"});

constexpr auto kConsumidorFinal =
    FSC_TABELA(TfcConsumidorFinal, {cfNao, "0"}, {cfConsumidorFinal, "1"});

// pcOutros is "9". The codes "6" to "8" have no row and read as pcNao.
constexpr auto kPresencaComprador =
    FSC_TABELA(TfcPresencaComprador, {pcNao, "0"}, {pcPresencial, "1"}, {pcInternet, "2"},
               {pcTeleatendimento, "3"}, {pcEntregaDomicilio, "4"},
               {pcPresencialForaEstabelecimento, "5"}, {pcOutros, "9"});

// Codes need their leading zero: "1" differs in length from "01" and fails, giving fpDinheiro with
// ok = false. "06" to "09" have no row.
constexpr auto kFormaPagamento =
    FSC_TABELA(TfcFormaPagamento, {fpDinheiro, "01"}, {fpCheque, "02"}, {fpCartaoCredito, "03"},
               {fpCartaoDebito, "04"}, {fpCreditoLoja, "05"}, {fpValeAlimentacao, "10"},
               {fpValeRefeicao, "11"}, {fpValePresente, "12"}, {fpValeCombustivel, "13"},
               {fpDuplicataMercantil, "14"}, {fpBoletoBancario, "15"}, {fpSemPagamento, "90"},
               {fpOutro, "99"});

// Codes "01" to "09" in enumeration order, then "99" for bcOutros.
constexpr auto kBandeiraCartao =
    FSC_TABELA(TfcBandeiraCartao, {bcVisa, "01"}, {bcMasterCard, "02"}, {bcAmericanExpress, "03"},
               {bcSorocred, "04"}, {bcDinersClub, "05"}, {bcElo, "06"}, {bcHipercard, "07"},
               {bcAura, "08"}, {bcCabal, "09"}, {bcOutros, "99"});

// RTISSNenhum is the last value of the enumeration (ordinal 6) but the first row here, with "0".
// So an unknown code reads as RTISSNenhum, and RTISSMicroempresaMunicipal (ordinal 0) writes as
// "1".
constexpr auto kRegTribISSQN =
    FSC_TABELA(TfcRegTribISSQN, {RTISSNenhum, "0"}, {RTISSMicroempresaMunicipal, "1"},
               {RTISSEstimativa, "2"}, {RTISSSociedadeProfissionais, "3"}, {RTISSCooperativa, "4"},
               {RTISSMEI, "5"}, {RTISSMEEPP, "6"});

// inNaoContribuinte is "9". "3" to "8" read as inContribuinte with ok = false.
constexpr auto kIndIEDest =
    FSC_TABELA(TfcindIEDest, {inContribuinte, "1"}, {inIsento, "2"}, {inNaoContribuinte, "9"});

// "10", "11" and "12" are two characters long. The length test keeps "1" from ever matching them,
// so "1" reads as tvMaritima.
constexpr auto kTipoViaTransp = FSC_TABELA(
    TfcTipoViaTransp, {tvMaritima, "1"}, {tvFluvial, "2"}, {tvLacustre, "3"}, {tvAerea, "4"},
    {tvPostal, "5"}, {tvFerroviaria, "6"}, {tvRodoviaria, "7"}, {tvConduto, "8"},
    {tvMeiosProprios, "9"}, {tvEntradaSaidaFicta, "10"}, {tvCourier, "11"}, {tvHandcarry, "12"});

constexpr auto kTipoIntermedio =
    FSC_TABELA(TfcTipoIntermedio, {tiContaPropria, "1"}, {tiContaOrdem, "2"}, {tiEncomenda, "3"});

constexpr auto kIndISS = FSC_TABELA(TfcindISS, {iiExigivel, "1"}, {iiNaoIncidencia, "2"},
                                    {iiIsencao, "3"}, {iiExportacao, "4"}, {iiImunidade, "5"},
                                    {iiExigSuspDecisaoJudicial, "6"}, {iiExigSuspProcessoAdm, "7"});

constexpr auto kIndIncentivo = FSC_TABELA(TfcindIncentivo, {iiSim, "1"}, {iiNao, "2"});

// The codes skip "4", "7" and "8". Reading "4" gives tpAutor1 with ok = false.
constexpr auto kTipoAutor =
    FSC_TABELA(TTipoAutor, {tpAutor1, "1"}, {tpAutor2, "2"}, {tpAutor3, "3"}, {tpAutor5, "5"},
               {tpAutor6, "6"}, {tpAutor9, "9"});

constexpr auto kIndOperacao =
    FSC_TABELA(TfcIndOperacao, {ioConsultaCSC, "1"}, {ioNovoCSC, "2"}, {ioRevogaCSC, "3"});

// This table and kModalCTe have no `FSC_CONVERSORES` line. Only the reading functions below use
// them, so neither enumeration has a writing converter here.
constexpr auto kSituacaoDFe =
    FSC_TABELA(TSituacaoDFe, {sitDFe1, "1"}, {sitDFe2, "2"}, {sitDFe3, "3"}, {sitDFe4, "4"});

constexpr auto kModalCTe =
    FSC_TABELA(TModalCTe, {modalCTe01, "01"}, {modalCTe02, "02"}, {modalCTe03, "03"},
               {modalCTe04, "04"}, {modalCTe05, "05"}, {modalCTe06, "06"});

// tiNaoInformado pairs with the empty code. An unknown code also reads as tiNaoInformado, but with
// ok = false.
constexpr auto kTpIntegra =
    FSC_TABELA(TtpIntegra, {tiNaoInformado, ""}, {tiPagIntegrado, "1"}, {tiPagNaoIntegrado, "2"});

constexpr auto kTipoNFe = FSC_TABELA(TfcTipoNFe, {tnEntrada, "0"}, {tnSaida, "1"});

}  // namespace

// Each line defines `<Stem>ParaStr` and `StrPara<Stem>` for the enumeration named second. The
// third table is used for writing and the fourth for reading.
FSC_CONVERSORES(IndicadorPagamento, TfcIndicadorPagamento, kIndicadorPagamento, kIndicadorPagamento)
FSC_CONVERSORES(TipoImpressao, TfcTipoImpressao, kTipoImpressao, kTipoImpressao)
FSC_CONVERSORES(TipoEmissao, TfcTipoEmissao, kTipoEmissao, kTipoEmissao)
FSC_CONVERSORES(TipoAmbiente, TfcTipoAmbiente, kTipoAmbiente, kTipoAmbiente)
FSC_CONVERSORES(ProcessoEmissao, TfcProcessoEmissao, kProcessoEmissao, kProcessoEmissao)
FSC_CONVERSORES(OrigemMercadoria, TfcOrigemMercadoria, kOrigemMercadoria, kOrigemMercadoria)
FSC_CONVERSORES(CSOSNIcms, TfcCSOSNIcms, kCSOSNParaStr, kCSOSNParaEnum)
FSC_CONVERSORES(CSTIcms, TfcCSTIcms, kCSTParaStr, kCSTParaEnum)
FSC_CONVERSORES(DeterminacaoBaseIcms, TfcDeterminacaoBaseIcms, kDeterminacaoBaseIcms,
                kDeterminacaoBaseIcms)
FSC_CONVERSORES(DeterminacaoBaseIcmsST, TfcDeterminacaoBaseIcmsST, kDeterminacaoBaseIcmsST,
                kDeterminacaoBaseIcmsST)
FSC_CONVERSORES(MotivoDesoneracaoICMS, TfcMotivoDesoneracaoICMS, kMotivoDesoneracaoICMS,
                kMotivoDesoneracaoICMS)
FSC_CONVERSORES(CstIpi, TfcCstIpi, kCstIpi, kCstIpi)
FSC_CONVERSORES(CstPis, TfcCstPis, kCstPis, kCstPis)
FSC_CONVERSORES(CstCofins, TfcCstCofins, kCstCofins, kCstCofins)
FSC_CONVERSORES(IndicadorProcesso, TfcIndicadorProcesso, kIndicadorProcesso, kIndicadorProcesso)
FSC_CONVERSORES(CRT, TfcCRT, kCRT, kCRT)
FSC_CONVERSORES(IndicadorTotal, TfcIndicadorTotal, kIndicadorTotal, kIndicadorTotal)
FSC_CONVERSORES(ECFModRef, TfcECFModRef, kECFModRef, kECFModRef)
FSC_CONVERSORES(ISSQNcSitTrib, TfcISSQNcSitTrib, kISSQNcSitTrib, kISSQNcSitTrib)
FSC_CONVERSORES(DestinoOperacao, TfcDestinoOperacao, kDestinoOperacao, kDestinoOperacao)
FSC_CONVERSORES(ConsumidorFinal, TfcConsumidorFinal, kConsumidorFinal, kConsumidorFinal)
FSC_CONVERSORES(PresencaComprador, TfcPresencaComprador, kPresencaComprador, kPresencaComprador)
FSC_CONVERSORES(FormaPagamento, TfcFormaPagamento, kFormaPagamento, kFormaPagamento)
FSC_CONVERSORES(BandeiraCartao, TfcBandeiraCartao, kBandeiraCartao, kBandeiraCartao)
FSC_CONVERSORES(RegTribISSQN, TfcRegTribISSQN, kRegTribISSQN, kRegTribISSQN)
FSC_CONVERSORES(IndIEDest, TfcindIEDest, kIndIEDest, kIndIEDest)
FSC_CONVERSORES(TipoViaTransp, TfcTipoViaTransp, kTipoViaTransp, kTipoViaTransp)
FSC_CONVERSORES(TipoIntermedio, TfcTipoIntermedio, kTipoIntermedio, kTipoIntermedio)
FSC_CONVERSORES(IndISS, TfcindISS, kIndISS, kIndISS)
FSC_CONVERSORES(IndIncentivo, TfcindIncentivo, kIndIncentivo, kIndIncentivo)
FSC_CONVERSORES(TipoAutor, TTipoAutor, kTipoAutor, kTipoAutor)
FSC_CONVERSORES(IndOperacao, TfcIndOperacao, kIndOperacao, kIndOperacao)
FSC_CONVERSORES(TpIntegra, TtpIntegra, kTpIntegra, kTpIntegra)
FSC_CONVERSORES(TipoNFe, TfcTipoNFe, kTipoNFe, kTipoNFe)

TSituacaoDFe StrParaSituacaoDFe(bool& ok, std::string_view s) {
  // The enumeration is given explicitly because the table parameter is wrapped in
  // std::type_identity_t, which blocks deduction from the table. An unknown code gives sitDFe1.
  return BuscarEnumeradoPorCodigo<TSituacaoDFe>(ok, s, kSituacaoDFe);
}

TModalCTe StrParaModalCTe(bool& ok, std::string_view s) {
  // An unknown code gives modalCTe01 with ok = false.
  return BuscarEnumeradoPorCodigo<TModalCTe>(ok, s, kModalCTe);
}

// --- Event table
// ----------------------------------------------------------------------------------

namespace {

// Rows in TfcTpEvento order. "110112" stands twice (teEncerramento and teCancSubst); reading
// stops at the first row, so the code reads as teEncerramento.
constexpr std::array<std::string_view, 54> kCodigosEvento{
    "-99999", "110110", "110111", "210200", "210210", "210220", "210240", "110112", "110113",
    "110114", "110160", "310620", "510620", "110140", "610600", "610501", "610550", "610601",
    "610611", "990900", "111500", "111501", "111502", "111503", "411500", "411501", "411502",
    "411503", "610500", "990910", "000000", "610610", "610110", "110170", "310610", "110115",
    "310611", "610614", "610510", "610514", "610554", "610615", "790700", "240130", "240131",
    "240140", "240150", "240160", "240170", "440130", "440140", "440150", "440160", "110112"};

// Parallel to kCodigosEvento: the entry at an event's ordinal is its name, read only by
// `TpEventoParaNome`.
constexpr std::array<std::string_view, 54> kNomesEvento{"NaoMapeado",
                                                        "CCe",
                                                        "Cancelamento",
                                                        "ManifDestConfirmacao",
                                                        "ManifDestCiencia",
                                                        "ManifDestDesconhecimento",
                                                        "ManifDestOperNaoRealizada",
                                                        "Encerramento",
                                                        "EPEC",
                                                        "InclusaoCondutor",
                                                        "MultiModal",
                                                        "RegistroPassagem",
                                                        "RegistroPassagemBRId",
                                                        "EPECNFe",
                                                        "RegistroCTe",
                                                        "RegistroPassagemNFeCancelado",
                                                        "RegistroPassagemNFeRFID",
                                                        "CTeCancelado",
                                                        "MDFeCancelado",
                                                        "VistoriaSuframa",
                                                        "PedProrrog1",
                                                        "PedProrrog2",
                                                        "CanPedProrrog1",
                                                        "CanPedProrrog2",
                                                        "EventoFiscoPP1",
                                                        "EventoFiscoPP2",
                                                        "EventoFiscoCPP1",
                                                        "EventoFiscoCPP2",
                                                        "RegistroPassagemNFe",
                                                        "ConfInternalizacao",
                                                        "CTeAutorizado",
                                                        "MDFeAutorizado",
                                                        "PrestDesacordo",
                                                        "GTV",
                                                        "MDFeAutorizado2",
                                                        "NaoEmbarque",
                                                        "MDFeCancelado2",
                                                        "MDFeAutorizadoComCTe",
                                                        "RegPasNfeProMDFe",
                                                        "RegPasNfeProMDFeCte",
                                                        "RegPasAutMDFeComCte",
                                                        "CancelamentoMDFeAutComCTe",
                                                        "AverbacaoExportacao",
                                                        "AutCteComplementar",
                                                        "CancCteComplementar",
                                                        "CTeSubstituicao",
                                                        "CTeAnulacao",
                                                        "LiberacaoEPEC",
                                                        "LiberacaoPrazoCanc",
                                                        "AutorizadoRedespacho",
                                                        "AutorizadoRedespIntermed",
                                                        "AutorizadoSubcontratacao",
                                                        "AutorizadoServMultimodal",
                                                        "CancelamentoPorSubstituicao"};

// Ties the declared size of kCodigosEvento to the number of event values. Adding a value after
// teCancSubst stops compilation until that size grows. A short initializer is not caught, since
// std::array fills missing rows with empty views.
static_assert(kCodigosEvento.size() == static_cast<std::size_t>(TfcTpEvento::teCancSubst) + 1);

}  // namespace

// Unlike `BuscarEnumeradoPorCodigo`, this stops at the first match, so a duplicated code always
// resolves to its earliest row.
int ProcurarCodigoTabela(bool& ok, std::string_view codigo,
                         std::span<const std::string_view> tabela) {
  for (std::size_t i = 0; i < tabela.size(); ++i)
    if (IgualSemCaixa(tabela[i], codigo)) {
      ok = true;
      // The index equals the event ordinal only because kCodigosEvento keeps TfcTpEvento order.
      return static_cast<int>(i);
    }
  // -1 is outside every table, so passing it on to `CodigoTabelaPorIndice` gives empty text.
  ok = false;
  return -1;
}

std::string CodigoTabelaPorIndice(int indice, std::span<const std::string_view> tabela) {
  // Rejects negative indices before the unsigned cast, which would otherwise turn -1 into a huge
  // index.
  if (indice < 0 || static_cast<std::size_t>(indice) >= tabela.size()) return {};
  return std::string(tabela[static_cast<std::size_t>(indice)]);
}

std::string TpEventoParaStr(TfcTpEvento v) {
  // teCancSubst (ordinal 53) and teEncerramento (ordinal 7) both write "110112". teNaoMapeado
  // writes "-99999".
  return CodigoTabelaPorIndice(static_cast<int>(v), kCodigosEvento);
}

TfcTpEvento StrParaTpEvento(bool& ok, std::string_view s) {
  const int i = ProcurarCodigoTabela(ok, s, kCodigosEvento);
  // "-99999" reads as teNaoMapeado with ok = true. An unknown code gives the same value with ok =
  // false.
  return ok ? static_cast<TfcTpEvento>(i) : TfcTpEvento::teNaoMapeado;
}

TfcTpEvento StrParaTpEventoNFe(bool& ok, std::string_view s) {
  const TfcTpEvento v = StrParaTpEvento(ok, s);
  // Only "110112" reads as teEncerramento, so only that code changes. ok stays as
  // `StrParaTpEvento` set it.
  return v == TfcTpEvento::teEncerramento ? TfcTpEvento::teCancSubst : v;
}

std::string TpEventoParaNome(TfcTpEvento v) {
  // The ordinal indexes kNomesEvento. For example, teCCe (ordinal 1) gives "CCe".
  return CodigoTabelaPorIndice(static_cast<int>(v), kNomesEvento);
}

// --- States
// -----------------------------------------------------------------------------------------

std::string SiglaDoCodigoUFTabela(int codigo) {
  struct UF {
    int codigo;
    std::string_view sigla;
  };
  // Rows follow the letters, not the numeric codes, so the lookup scans every row. For example, 35
  // gives "SP".
  static constexpr UF kUFs[] = {
      {12, "AC"}, {27, "AL"}, {16, "AP"}, {13, "AM"}, {29, "BA"}, {23, "CE"}, {53, "DF"},
      {32, "ES"}, {52, "GO"}, {21, "MA"}, {51, "MT"}, {50, "MS"}, {31, "MG"}, {15, "PA"},
      {25, "PB"}, {41, "PR"}, {26, "PE"}, {22, "PI"}, {33, "RJ"}, {24, "RN"}, {43, "RS"},
      {11, "RO"}, {14, "RR"}, {42, "SC"}, {35, "SP"}, {28, "SE"}, {17, "TO"}};
  for (const auto& uf : kUFs)
    if (uf.codigo == codigo) return std::string(uf.sigla);
  // Also reached for 0 or any negative code.
  return {};
}

// --- Printed descriptions
// -------------------------------------------------------------------------

std::string IndicadorProcessoParaDescricao(TfcIndicadorProcesso v) {
  static constexpr auto kDescricoes = FSC_TABELA(
      TfcIndicadorProcesso, {ipSEFAZ, "SEFAZ"}, {ipJusticaFederal, "JUSTIÇA FEDERAL"},
      {ipJusticaEstadual, "JUSTIÇA ESTADUAL"}, {ipSecexRFB, "SECEX / RFB"}, {ipOutros, "OUTROS"});
  // Here the table holds printed text in place of document codes. Every value has a row, so the
  // result is never empty for a value in the enumeration.
  return BuscarCodigoDoEnumerado<TfcIndicadorProcesso>(v, kDescricoes);
}

std::string FormaPagamentoParaDescricao(TfcFormaPagamento v) {
  static constexpr auto kDescricoes = FSC_TABELA(
      TfcFormaPagamento, {fpDinheiro, "Dinheiro"}, {fpCheque, "Cheque"},
      {fpCartaoCredito, "Cartão de Crédito"}, {fpCartaoDebito, "Cartão de Débito"},
      {fpCreditoLoja, "Crédito Loja"}, {fpValeAlimentacao, "Vale Alimentação"},
      {fpValeRefeicao, "Vale Refeição"}, {fpValePresente, "Vale Presente"},
      {fpValeCombustivel, "Vale Combustível"}, {fpDuplicataMercantil, "Duplicata Mercantil"},
      {fpBoletoBancario, "Boleto Bancário"}, {fpSemPagamento, "Sem Pagamento"}, {fpOutro, "Outro"});
  // Same lookup, with text for the DANFE. All thirteen values have a row.
  return BuscarCodigoDoEnumerado<TfcFormaPagamento>(v, kDescricoes);
}

std::string BandeiraCartaoParaDescricao(TfcBandeiraCartao v) {
  static constexpr auto kDescricoes =
      FSC_TABELA(TfcBandeiraCartao, {bcVisa, "Visa"}, {bcMasterCard, "MasterCard"},
                 {bcAmericanExpress, "AmericanExpress"}, {bcSorocred, "Sorocred"},
                 {bcDinersClub, "Diners Club"}, {bcElo, "Elo"}, {bcHipercard, "Hipercard"},
                 {bcAura, "Aura"}, {bcCabal, "Cabal"}, {bcOutros, "Outros"});
  // Same lookup. The texts need not match the enumerator spelling: bcDinersClub prints as "Diners
  // Club".
  return BuscarCodigoDoEnumerado<TfcBandeiraCartao>(v, kDescricoes);
}

// --- ICMS group suffixes
// ----------------------------------------------------------------------------

std::string CSOSNIcmsParaGrupoSN(TfcCSOSNIcms v) {
  // Several CSOSNs share a group: 102, 103, 300 and 400 all give "102", and 202 and 203 give
  // "202". csosnVazio has no row and gives empty text.
  static constexpr auto kGrupos =
      FSC_TABELA(TfcCSOSNIcms, {csosn101, "101"}, {csosn102, "102"}, {csosn103, "102"},
                 {csosn300, "102"}, {csosn400, "102"}, {csosn201, "201"}, {csosn202, "202"},
                 {csosn203, "202"}, {csosn500, "500"}, {csosn900, "900"});
  return BuscarCodigoDoEnumerado<TfcCSOSNIcms>(v, kGrupos);
}

std::string CSOSNIcmsParaIdGrupo(TfcCSOSNIcms v) {
  // Row for row parallel to the group table above: a CSOSN sharing group "102" also shares id
  // "10d". csosnVazio again gives empty text.
  static constexpr auto kIds =
      FSC_TABELA(TfcCSOSNIcms, {csosn101, "10c"}, {csosn102, "10d"}, {csosn103, "10d"},
                 {csosn300, "10d"}, {csosn400, "10d"}, {csosn201, "10e"}, {csosn202, "10f"},
                 {csosn203, "10f"}, {csosn500, "10g"}, {csosn900, "10h"});
  return BuscarCodigoDoEnumerado<TfcCSOSNIcms>(v, kIds);
}

// The layout id of each variant group, which is also the id of its TXT record. ICMS90 is N10
// (N12 is the id of the CST field).
std::string CSTIcmsParaIdGrupo(TfcCSTIcms v) {
  // cst40, cst41 and cst50 share "06", and cst80 and cst90 share "10". cst45, cstVazio,
  // cstICMSOutraUF and cstICMSSN have no row and give empty text.
  static constexpr auto kIds =
      FSC_TABELA(TfcCSTIcms, {cst00, "02"}, {cst10, "03"}, {cst20, "04"}, {cst30, "05"},
                 {cst40, "06"}, {cst41, "06"}, {cst50, "06"}, {cst51, "07"}, {cst60, "08"},
                 {cst70, "09"}, {cst80, "10"}, {cst81, "11"}, {cst90, "10"}, {cstPart10, "10a"},
                 {cstPart90, "10a"}, {cstRep41, "10b"}, {cstRep60, "10b"});
  return BuscarCodigoDoEnumerado<TfcCSTIcms>(v, kIds);
}

// --- Distribution schema names
// ----------------------------------------------------------------------

TSchemaDFe StrParaSchemaDFe(std::string_view nome) {
  // Keeps the text before the first underscore: "resNFe_v1.01.xsd" becomes "resNFe". With no
  // underscore, find returns npos and the whole name is kept.
  std::string nomeSchema(nome.substr(0, nome.find('_')));
  // "resNFe" becomes "schresNFe", while "schprocNFe" is left as it is. This prefix test is
  // case-sensitive.
  if (!nomeSchema.starts_with("sch")) nomeSchema.insert(0, "sch");
  TSchemaDFe schema{};
  // `ValorPorNome` ignores letter case, so "resnfe" still finds schresNFe. An empty name becomes
  // "sch", matches nothing and raises.
  if (!ValorPorNome(nomeSchema, schema))
    throw Exception("\"" + nomeSchema + "\" não é um valor TSchemaDFe válido.");
  return schema;
}

}  // namespace fiscorra::core
