#pragma once
// Fiscal enumerations and their XML codes. Every classification the NF-e carries as a short
// code ("1", "101", "SN" ...) is an enumeration inside the system; each has one pair of
// converters, value -> code (`<Stem>ParaStr`) and code -> value (`StrPara<Stem>`), all built on
// one table mechanism:
//   - a table is an ordered list of {value, code} pairs; the ORDER is part of the format;
//   - writing scans the whole table and the LAST entry holding the value gives the code
//     (a value without an entry gives the empty text);
//   - reading compares codes without regard to letter case and the LAST matching entry wins;
//     no match gives ok = false and the value of the FIRST entry (not necessarily ordinal 0).
// The event table is the one exception: reading stops at the FIRST matching row.
// No converter raises; `StrParaSchemaDFe` is the only operation here that does.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/Texto.h"

namespace fiscorra::core {

// --- Generic table mechanism ------------------------------------------------------------------

// One entry of a code table.
template <class E>
struct ParCodigo {
  E valor;
  std::string_view codigo;
};

// The code paired with `valor`; the last matching entry wins; empty when none holds it.
template <class E>
std::string BuscarCodigoDoEnumerado(E valor,
                                    std::type_identity_t<std::span<const ParCodigo<E>>> tabela) {
  for (auto par = tabela.rbegin(); par != tabela.rend(); ++par)
    if (par->valor == valor) return std::string(par->codigo);
  return {};
}

// The value paired with `codigo` (case-insensitive); the last matching entry wins. No match:
// ok = false and the value of the table's first entry.
template <class E>
E BuscarEnumeradoPorCodigo(bool& ok, std::string_view codigo,
                           std::type_identity_t<std::span<const ParCodigo<E>>> tabela) {
  ok = false;
  E valor = tabela.empty() ? E{} : tabela.front().valor;
  // Codes are short: most entries differ in length or first letter, told apart here.
  const auto primeira = [](std::string_view s) { return s.empty() ? 0 : s[0] | 0x20; };
  const int inicio = primeira(codigo);
  for (const auto& par : tabela)
    if (par.codigo.size() == codigo.size() && primeira(par.codigo) == inicio &&
        IgualSemCaixa(par.codigo, codigo)) {
      valor = par.valor;
      ok = true;
    }
  return valor;
}

// Name tables: the system's name of each value of an enumeration, in ordinal order, for the
// enumerations whose value names appear as text (messages, schema names, settings).
// Specialise with `static constexpr std::array<std::string_view, N> nomes`.
template <class E>
struct TabelaDeNomes;

// Number of values of an enumeration that has a name table.
template <class E>
inline constexpr std::size_t NumeroDeValores = TabelaDeNomes<E>::nomes.size();

// The value's name; empty for a value outside the enumeration.
template <class E>
constexpr std::string_view NomeDoValor(E valor) {
  const auto& nomes = TabelaDeNomes<E>::nomes;
  const auto i = static_cast<std::size_t>(valor);
  return i < nomes.size() ? nomes[i] : std::string_view{};
}

// The value of that name, compared without regard to letter case; false when none.
template <class E>
bool ValorPorNome(std::string_view nome, E& valor) {
  const auto& nomes = TabelaDeNomes<E>::nomes;
  for (std::size_t i = 0; i < nomes.size(); ++i)
    if (IgualSemCaixa(nomes[i], nome)) {
      valor = static_cast<E>(i);
      return true;
    }
  return false;
}

// --- Enumerations (values in the system's ordinal order) --------------------------------------

enum class TDetFormato : std::uint8_t { tdetInteger, tdetMascara };

enum class TfcTagAssinatura : std::uint8_t {
  taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada
};

enum class TfcIndicadorPagamento : std::uint8_t { ipVista, ipPrazo, ipOutras, ipNenhum };

enum class TfcTipoImpressao : std::uint8_t {
  tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica
};

enum class TfcTipoEmissao : std::uint8_t {
  teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine
};

enum class TfcTipoAmbiente : std::uint8_t { taProducao, taHomologacao };

enum class TfcProcessoEmissao : std::uint8_t {
  peAplicativoContribuinte, peAvulsaFisco, peAvulsaContribuinte, peContribuinteAplicativoFisco
};

enum class TfcOrigemMercadoria : std::uint8_t {
  oeNacional,
  oeEstrangeiraImportacaoDireta,
  oeEstrangeiraAdquiridaBrasil,
  oeNacionalConteudoImportacaoSuperior40,
  oeNacionalProcessosBasicos,
  oeNacionalConteudoImportacaoInferiorIgual40,
  oeEstrangeiraImportacaoDiretaSemSimilar,
  oeEstrangeiraAdquiridaBrasilSemSimilar,
  oeNacionalConteudoImportacaoSuperior70
};

enum class TfcCSTIcms : std::uint8_t {
  cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81,
  cst90, cstPart10, cstPart90, cstRep41, cstVazio, cstICMSOutraUF, cstICMSSN, cstRep60
};

enum class TfcCSOSNIcms : std::uint8_t {
  csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400,
  csosn500, csosn900
};

enum class TfcDeterminacaoBaseIcms : std::uint8_t {
  dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao, dbiNenhum
};

enum class TfcDeterminacaoBaseIcmsST : std::uint8_t {
  dbisPrecoTabelado, dbisListaNegativa, dbisListaPositiva, dbisListaNeutra,
  dbisMargemValorAgregado, dbisPauta
};

enum class TfcMotivoDesoneracaoICMS : std::uint8_t {
  mdiTaxi, mdiDeficienteFisico, mdiProdutorAgropecuario, mdiFrotistaLocadora,
  mdiDiplomaticoConsular, mdiAmazoniaLivreComercio, mdiSuframa, mdiVendaOrgaosPublicos,
  mdiOutros, mdiDeficienteCondutor, mdiDeficienteNaoCondutor, mdiOrgaoFomento,
  mdiOlimpiadaRio2016, mdiSolicitadoFisco
};

enum class TfcCstIpi : std::uint8_t {
  ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53, ipi54,
  ipi55
};

enum class TfcCstPis : std::uint8_t {
  pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09,
  pis49, pis50, pis51, pis52, pis53, pis54, pis55, pis56,
  pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67,
  pis70, pis71, pis72, pis73, pis74, pis75,
  pis98, pis99
};

enum class TfcCstCofins : std::uint8_t {
  cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09,
  cof49, cof50, cof51, cof52, cof53, cof54, cof55, cof56,
  cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67,
  cof70, cof71, cof72, cof73, cof74, cof75,
  cof98, cof99
};

enum class TfcIndicadorProcesso : std::uint8_t {
  ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipOutros
};

enum class TfcCRT : std::uint8_t { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };

enum class TfcIndicadorTotal : std::uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };

enum class TfcECFModRef : std::uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };

enum class TfcISSQNcSitTrib : std::uint8_t {
  ISSQNcSitTribVazio, ISSQNcSitTribNORMAL, ISSQNcSitTribRETIDA, ISSQNcSitTribSUBSTITUTA,
  ISSQNcSitTribISENTA
};

// One value per row of the event table (fcConversao.cpp), in the same order.
enum class TfcTpEvento : std::uint8_t {
  teNaoMapeado,
  teCCe,
  teCancelamento,
  teManifDestConfirmacao,
  teManifDestCiencia,
  teManifDestDesconhecimento,
  teManifDestOperNaoRealizada,
  teEncerramento,
  teEPEC,
  teInclusaoCondutor,
  teMultiModal,
  teRegistroPassagem,
  teRegistroPassagemBRId,
  teEPECNFe,
  teRegistroCTe,
  teRegistroPassagemNFeCancelado,
  teRegistroPassagemNFeRFID,
  teCTeCancelado,
  teMDFeCancelado,
  teVistoriaSuframa,
  tePedProrrog1,
  tePedProrrog2,
  teCanPedProrrog1,
  teCanPedProrrog2,
  teEventoFiscoPP1,
  teEventoFiscoPP2,
  teEventoFiscoCPP1,
  teEventoFiscoCPP2,
  teRegistroPassagemNFe,
  teConfInternalizacao,
  teCTeAutorizado,
  teMDFeAutorizado,
  tePrestDesacordo,
  teGTV,
  teMDFeAutorizado2,
  teNaoEmbarque,
  teMDFeCancelado2,
  teMDFeAutorizadoComCTe,
  teRegPasNfeProMDFe,
  teRegPasNfeProMDFeCte,
  teRegPasAutMDFeComCte,
  teCancelamentoMDFeAutComCTe,
  teAverbacaoExportacao,
  teAutCteComplementar,
  teCancCteComplementar,
  teCTeSubstituicao,
  teCTeAnulacao,
  teLiberacaoEPEC,
  teLiberacaoPrazoCanc,
  teAutorizadoRedespacho,
  teautorizadoRedespIntermed,
  teAutorizadoSubcontratacao,
  teautorizadoServMultimodal,
  teCancSubst
};

enum class TfcDestinoOperacao : std::uint8_t { doInterna, doInterestadual, doExterior };

enum class TfcConsumidorFinal : std::uint8_t { cfNao, cfConsumidorFinal };

enum class TfcPresencaComprador : std::uint8_t {
  pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio,
  pcPresencialForaEstabelecimento, pcOutros
};

enum class TfcFormaPagamento : std::uint8_t {
  fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja, fpValeAlimentacao,
  fpValeRefeicao, fpValePresente, fpValeCombustivel, fpDuplicataMercantil, fpBoletoBancario,
  fpSemPagamento, fpOutro
};

enum class TfcBandeiraCartao : std::uint8_t {
  bcVisa, bcMasterCard, bcAmericanExpress, bcSorocred, bcDinersClub, bcElo, bcHipercard, bcAura,
  bcCabal, bcOutros
};

enum class TfcRegTribISSQN : std::uint8_t {
  RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais, RTISSCooperativa,
  RTISSMEI, RTISSMEEPP, RTISSNenhum
};

enum class TfcindIEDest : std::uint8_t { inContribuinte, inIsento, inNaoContribuinte };

enum class TfcTipoViaTransp : std::uint8_t {
  tvMaritima, tvFluvial, tvLacustre, tvAerea, tvPostal, tvFerroviaria, tvRodoviaria, tvConduto,
  tvMeiosProprios, tvEntradaSaidaFicta, tvCourier, tvHandcarry
};

enum class TfcTipoIntermedio : std::uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };

enum class TfcindISSRet : std::uint8_t { iirSim, iirNao };

enum class TfcindISS : std::uint8_t {
  iiExigivel, iiNaoIncidencia, iiIsencao, iiExportacao, iiImunidade, iiExigSuspDecisaoJudicial,
  iiExigSuspProcessoAdm
};

enum class TfcindIncentivo : std::uint8_t { iiSim, iiNao };

enum class TfcIndOperacao : std::uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };

enum class TtpIntegra : std::uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };

enum class TfcTipoNFe : std::uint8_t { tnEntrada, tnSaida };

enum class TSchemaDFe : std::uint8_t {
  schresNFe, schresEvento, schprocNFe, schprocEventoNFe, schresCTe, schprocCTe, schprocCTeOS,
  schprocEventoCTe, schresMDFe, schprocMDFe, schprocEventoMDFe, schresBPe, schprocBPe,
  schprocEventoBPe
};

// Author of an event.
enum class TTipoAutor : std::uint8_t { tpAutor1, tpAutor2, tpAutor3, tpAutor5, tpAutor6, tpAutor9 };

// Situation of a document in a distribution summary.
enum class TSituacaoDFe : std::uint8_t { sitDFe1, sitDFe2, sitDFe3, sitDFe4 };

// Transport mode of a CT-e in distribution documents.
enum class TModalCTe : std::uint8_t {
  modalCTe01, modalCTe02, modalCTe03, modalCTe04, modalCTe05, modalCTe06
};

template <>
struct TabelaDeNomes<TSchemaDFe> {
  static constexpr std::array<std::string_view, 14> nomes{
      "schresNFe",  "schresEvento",     "schprocNFe", "schprocEventoNFe", "schresCTe",
      "schprocCTe", "schprocCTeOS",     "schprocEventoCTe", "schresMDFe", "schprocMDFe",
      "schprocEventoMDFe", "schresBPe", "schprocBPe", "schprocEventoBPe"};
};

// --- Converters ---------------------------------------------------------------------------------

std::string IndicadorPagamentoParaStr(TfcIndicadorPagamento v);
TfcIndicadorPagamento StrParaIndicadorPagamento(bool& ok, std::string_view s);
std::string TipoImpressaoParaStr(TfcTipoImpressao v);
TfcTipoImpressao StrParaTipoImpressao(bool& ok, std::string_view s);
std::string TipoEmissaoParaStr(TfcTipoEmissao v);
TfcTipoEmissao StrParaTipoEmissao(bool& ok, std::string_view s);
std::string TipoAmbienteParaStr(TfcTipoAmbiente v);
TfcTipoAmbiente StrParaTipoAmbiente(bool& ok, std::string_view s);
std::string ProcessoEmissaoParaStr(TfcProcessoEmissao v);
TfcProcessoEmissao StrParaProcessoEmissao(bool& ok, std::string_view s);
std::string OrigemMercadoriaParaStr(TfcOrigemMercadoria v);
TfcOrigemMercadoria StrParaOrigemMercadoria(bool& ok, std::string_view s);
std::string CSOSNIcmsParaStr(TfcCSOSNIcms v);
TfcCSOSNIcms StrParaCSOSNIcms(bool& ok, std::string_view s);
std::string CSTIcmsParaStr(TfcCSTIcms v);
TfcCSTIcms StrParaCSTIcms(bool& ok, std::string_view s);
std::string DeterminacaoBaseIcmsParaStr(TfcDeterminacaoBaseIcms v);
TfcDeterminacaoBaseIcms StrParaDeterminacaoBaseIcms(bool& ok, std::string_view s);
std::string DeterminacaoBaseIcmsSTParaStr(TfcDeterminacaoBaseIcmsST v);
TfcDeterminacaoBaseIcmsST StrParaDeterminacaoBaseIcmsST(bool& ok, std::string_view s);
std::string MotivoDesoneracaoICMSParaStr(TfcMotivoDesoneracaoICMS v);
TfcMotivoDesoneracaoICMS StrParaMotivoDesoneracaoICMS(bool& ok, std::string_view s);
std::string CstIpiParaStr(TfcCstIpi v);
TfcCstIpi StrParaCstIpi(bool& ok, std::string_view s);
std::string CstPisParaStr(TfcCstPis v);
TfcCstPis StrParaCstPis(bool& ok, std::string_view s);
std::string CstCofinsParaStr(TfcCstCofins v);
TfcCstCofins StrParaCstCofins(bool& ok, std::string_view s);
std::string IndicadorProcessoParaStr(TfcIndicadorProcesso v);
TfcIndicadorProcesso StrParaIndicadorProcesso(bool& ok, std::string_view s);
std::string CRTParaStr(TfcCRT v);
TfcCRT StrParaCRT(bool& ok, std::string_view s);
std::string IndicadorTotalParaStr(TfcIndicadorTotal v);
TfcIndicadorTotal StrParaIndicadorTotal(bool& ok, std::string_view s);
std::string ECFModRefParaStr(TfcECFModRef v);
TfcECFModRef StrParaECFModRef(bool& ok, std::string_view s);
std::string ISSQNcSitTribParaStr(TfcISSQNcSitTrib v);
TfcISSQNcSitTrib StrParaISSQNcSitTrib(bool& ok, std::string_view s);
std::string DestinoOperacaoParaStr(TfcDestinoOperacao v);
TfcDestinoOperacao StrParaDestinoOperacao(bool& ok, std::string_view s);
std::string ConsumidorFinalParaStr(TfcConsumidorFinal v);
TfcConsumidorFinal StrParaConsumidorFinal(bool& ok, std::string_view s);
std::string PresencaCompradorParaStr(TfcPresencaComprador v);
TfcPresencaComprador StrParaPresencaComprador(bool& ok, std::string_view s);
std::string FormaPagamentoParaStr(TfcFormaPagamento v);
TfcFormaPagamento StrParaFormaPagamento(bool& ok, std::string_view s);
std::string BandeiraCartaoParaStr(TfcBandeiraCartao v);
TfcBandeiraCartao StrParaBandeiraCartao(bool& ok, std::string_view s);
std::string RegTribISSQNParaStr(TfcRegTribISSQN v);
TfcRegTribISSQN StrParaRegTribISSQN(bool& ok, std::string_view s);
std::string IndIEDestParaStr(TfcindIEDest v);
TfcindIEDest StrParaIndIEDest(bool& ok, std::string_view s);
std::string TipoViaTranspParaStr(TfcTipoViaTransp v);
TfcTipoViaTransp StrParaTipoViaTransp(bool& ok, std::string_view s);
std::string TipoIntermedioParaStr(TfcTipoIntermedio v);
TfcTipoIntermedio StrParaTipoIntermedio(bool& ok, std::string_view s);
std::string IndISSParaStr(TfcindISS v);
TfcindISS StrParaIndISS(bool& ok, std::string_view s);
std::string IndIncentivoParaStr(TfcindIncentivo v);
TfcindIncentivo StrParaIndIncentivo(bool& ok, std::string_view s);
std::string TipoAutorParaStr(TTipoAutor v);
TTipoAutor StrParaTipoAutor(bool& ok, std::string_view s);
std::string IndOperacaoParaStr(TfcIndOperacao v);
TfcIndOperacao StrParaIndOperacao(bool& ok, std::string_view s);
std::string TpIntegraParaStr(TtpIntegra v);
TtpIntegra StrParaTpIntegra(bool& ok, std::string_view s);
std::string TipoNFeParaStr(TfcTipoNFe v);
TfcTipoNFe StrParaTipoNFe(bool& ok, std::string_view s);
TSituacaoDFe StrParaSituacaoDFe(bool& ok, std::string_view s);
TModalCTe StrParaModalCTe(bool& ok, std::string_view s);

// --- Event table -------------------------------------------------------------------------------

// Index of the FIRST entry equal to `codigo` (case-insensitive); no match: ok = false and -1.
int ProcurarCodigoTabela(bool& ok, std::string_view codigo,
                         std::span<const std::string_view> tabela);
// The entry at `indice`; empty for an index outside the table.
std::string CodigoTabelaPorIndice(int indice, std::span<const std::string_view> tabela);

std::string TpEventoParaStr(TfcTpEvento v);
// First row wins ("110112" reads as teEncerramento); no match: teNaoMapeado, ok = false.
TfcTpEvento StrParaTpEvento(bool& ok, std::string_view s);
// An NF-e event type: as StrParaTpEvento, except that "110112" is the NF-e's cancellation by
// substitution (teCancSubst), never the closing of another kind of document.
TfcTpEvento StrParaTpEventoNFe(bool& ok, std::string_view s);
// Short name of the event (used as a folder name).
std::string TpEventoParaNome(TfcTpEvento v);

// --- Other tables ------------------------------------------------------------------------------

// Letters of one of the 27 state codes; empty for any other code (90 and 91 included).
std::string SiglaDoCodigoUFTabela(int codigo);

// Printed texts of the DANFE.
std::string IndicadorProcessoParaDescricao(TfcIndicadorProcesso v);
std::string FormaPagamentoParaDescricao(TfcFormaPagamento v);
std::string BandeiraCartaoParaDescricao(TfcBandeiraCartao v);

// Suffixes the NF-e writer appends to ICMS group names and layout ids.
std::string CSOSNIcmsParaGrupoSN(TfcCSOSNIcms v);
std::string CSOSNIcmsParaIdGrupo(TfcCSOSNIcms v);
std::string CSTIcmsParaIdGrupo(TfcCSTIcms v);

// The schema of a distributed document from its schema name ("resNFe_v1.01.xsd", "procNFe").
// Raises Exception ("\"schabc\" não é um valor TSchemaDFe válido.") for an unknown name.
TSchemaDFe StrParaSchemaDFe(std::string_view nome);

}  // namespace fiscorra::core
