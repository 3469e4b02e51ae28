/*
 * Tests the tables that turn each enumeration into its text codes and back. Par binds a writer
 * (ParaStr), a reader (StrPara) and the last enumerator into a Tabela, whose idaEVolta writes
 * every ordinal from 0 up to that last one, reads each code back and records both sides in a
 * Volta. The round-trip test joins the written codes to compare with Tabela::codigos, and checks
 * every read against kExcecoes or, failing that, against the value itself. The other tests pin
 * down single rules: case, whole-code comparison, fallbacks, read-only tables, event names, index
 * lookups, UF codes, descriptions, ICMS group suffixes and schema names.
 */
#include "core/fcConversao.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/FscDFeException.h"
#include "core/fcConversaoNFe.h"

using namespace fiscorra::core;

namespace {

// Ordinal of an enumerator, so that loops can count through a table and exception keys can be
// plain ints.
template <class E>
int O(E v) {
  return static_cast<int>(v);
}

// One value written and read back.
struct Volta {
  // Ordinal that was written.
  int valor;
  // Text the writer produced for that ordinal; it is the exact input given to the reader.
  std::string codigo;
  // Ordinal the reader returned; starts at -1 until the read overwrites it.
  int lido;
  // Flag the reader set: true when the code was found in its table.
  bool ok;
};

// One conversion table under test; nome is also the first half of each kExcecoes key.
struct Tabela {
  std::string nome;
  // The codes written for the values in ordinal order, joined with "|": the XML format.
  std::string codigos;
  // Runs the write-then-read pass only when called, so building the list of tables does no
  // conversion work.
  std::function<std::vector<Volta>()> idaEVolta;
};

// Assumes the enumerators run contiguously from 0 to ultimo; if ultimo is not the highest one, the
// later values are never written or read.
template <class E>
Tabela Par(std::string nome, std::string codigos, std::string (*paraStr)(E),
           E (*strPara)(bool&, std::string_view), E ultimo) {
  // Captures the function pointers and ultimo by copy, so the Tabela stays usable after Par
  // returns.
  return {std::move(nome), std::move(codigos), [=] {
            std::vector<Volta> voltas;
            // Inclusive bound: e.g. TipoAmbiente with ultimo taHomologacao (ordinal 1) makes two
            // passes, writing "1" and "2".
            for (int i = 0; i <= O(ultimo); ++i) {
              // lido and ok get placeholders here; the next line replaces both from the reader.
              Volta v{i, paraStr(static_cast<E>(i)), -1, false};
              // The reader reports success through v.ok, passed by reference, and returns the
              // value read.
              v.lido = O(strPara(v.ok, v.codigo));
              voltas.push_back(v);
            }
            return voltas;
          }};
}

// The values that do NOT come back as themselves, as the tables define: {table, value} ->
// {value read, ok}. Every other value of every table must read back as itself with ok true.
using Chave = std::tuple<std::string, int>;
// Each key must match a real table and ordinal, since the round-trip test counts the keys it meets
// and compares that count with the map size.
const std::map<Chave, std::tuple<int, bool>> kExcecoes = {
    // csosnVazio is written "0" but only the empty code reads as it.
    {{"CSOSNIcms", O(TfcCSOSNIcms::csosnVazio)}, {O(TfcCSOSNIcms::csosnVazio), false}},
    // No code at all: the empty text is not a readable code; fallback to the first entry.
    {{"CSTIcms", O(TfcCSTIcms::cst45)}, {O(TfcCSTIcms::cst00), false}},
    {{"CSTIcms", O(TfcCSTIcms::cstVazio)}, {O(TfcCSTIcms::cst00), false}},
    // Group variants are written with the document code of their CST.
    {{"CSTIcms", O(TfcCSTIcms::cstICMSOutraUF)}, {O(TfcCSTIcms::cst90), true}},
    {{"CSTIcms", O(TfcCSTIcms::cstPart10)}, {O(TfcCSTIcms::cst10), true}},
    {{"CSTIcms", O(TfcCSTIcms::cstPart90)}, {O(TfcCSTIcms::cst90), true}},
    {{"CSTIcms", O(TfcCSTIcms::cstRep41)}, {O(TfcCSTIcms::cst41), true}},
    {{"CSTIcms", O(TfcCSTIcms::cstRep60)}, {O(TfcCSTIcms::cst60), true}},
    // One service name for three event layouts; reading gives the last.
    {{"LayoutServicoNFe", O(TLayoutServicoNFe::svRecepcaoEvento)},
     {O(TLayoutServicoNFe::svRecepcaoEventoAN), true}},
    {{"LayoutServicoNFe", O(TLayoutServicoNFe::svRecepcaoEventoUF)},
     {O(TLayoutServicoNFe::svRecepcaoEventoAN), true}},
    // "110112" stands twice in the event table and the first row wins.
    {{"TpEvento", O(TfcTpEvento::teCancSubst)}, {O(TfcTpEvento::teEncerramento), true}},
};

// An empty code shows up as nothing between two bars. For example CSTIcms ordinal 6 (cst45) gives
// "41||50", an empty code at ordinal 0 gives a leading bar as in "|2B|2C|2D", and one at the last
// ordinal gives a trailing bar as in "0|1|2|".
std::vector<Tabela> Tabelas() {
  return {
      Par("IndicadorPagamento", "0|1|2|", IndicadorPagamentoParaStr, StrParaIndicadorPagamento,
          TfcIndicadorPagamento::ipNenhum),
      Par("TipoImpressao", "0|1|2|3|4|5", TipoImpressaoParaStr, StrParaTipoImpressao,
          TfcTipoImpressao::tiMsgEletronica),
      Par("TipoEmissao", "1|2|3|4|5|6|7|8|9", TipoEmissaoParaStr, StrParaTipoEmissao,
          TfcTipoEmissao::teOffLine),
      Par("TipoAmbiente", "1|2", TipoAmbienteParaStr, StrParaTipoAmbiente,
          TfcTipoAmbiente::taHomologacao),
      Par("ProcessoEmissao", "0|1|2|3", ProcessoEmissaoParaStr, StrParaProcessoEmissao,
          TfcProcessoEmissao::peContribuinteAplicativoFisco),
      Par("OrigemMercadoria", "0|1|2|3|4|5|6|7|8", OrigemMercadoriaParaStr, StrParaOrigemMercadoria,
          TfcOrigemMercadoria::oeNacionalConteudoImportacaoSuperior70),
      Par("CSOSNIcms", "0|101|102|103|201|202|203|300|400|500|900", CSOSNIcmsParaStr,
          StrParaCSOSNIcms, TfcCSOSNIcms::csosn900),
      Par("CSTIcms", "00|10|20|30|40|41||50|51|60|70|80|81|90|10|90|41||90|SN|60", CSTIcmsParaStr,
          StrParaCSTIcms, TfcCSTIcms::cstRep60),
      Par("DeterminacaoBaseIcms", "0|1|2|3|", DeterminacaoBaseIcmsParaStr,
          StrParaDeterminacaoBaseIcms, TfcDeterminacaoBaseIcms::dbiNenhum),
      Par("DeterminacaoBaseIcmsST", "0|1|2|3|4|5", DeterminacaoBaseIcmsSTParaStr,
          StrParaDeterminacaoBaseIcmsST, TfcDeterminacaoBaseIcmsST::dbisPauta),
      Par("MotivoDesoneracaoICMS", "1|2|3|4|5|6|7|8|9|10|11|12|16|90", MotivoDesoneracaoICMSParaStr,
          StrParaMotivoDesoneracaoICMS, TfcMotivoDesoneracaoICMS::mdiSolicitadoFisco),
      Par("CstIpi", "00|49|50|99|01|02|03|04|05|51|52|53|54|55", CstIpiParaStr, StrParaCstIpi,
          TfcCstIpi::ipi55),
      Par("CstPis",
          "01|02|03|04|05|06|07|08|09|49|50|51|52|53|54|55|56|60|61|62|63|64|65|66|67|70|71|72|"
          "73|74|75|98|99",
          CstPisParaStr, StrParaCstPis, TfcCstPis::pis99),
      Par("CstCofins",
          "01|02|03|04|05|06|07|08|09|49|50|51|52|53|54|55|56|60|61|62|63|64|65|66|67|70|71|72|"
          "73|74|75|98|99",
          CstCofinsParaStr, StrParaCstCofins, TfcCstCofins::cof99),
      Par("IndicadorProcesso", "0|1|2|3|9", IndicadorProcessoParaStr, StrParaIndicadorProcesso,
          TfcIndicadorProcesso::ipOutros),
      Par("CRT", "1|2|3", CRTParaStr, StrParaCRT, TfcCRT::crtRegimeNormal),
      Par("IndicadorTotal", "1|0", IndicadorTotalParaStr, StrParaIndicadorTotal,
          TfcIndicadorTotal::itNaoSomaTotalNFe),
      Par("ECFModRef", "|2B|2C|2D", ECFModRefParaStr, StrParaECFModRef, TfcECFModRef::ECFModRef2D),
      Par("ISSQNcSitTrib", "|N|R|S|I", ISSQNcSitTribParaStr, StrParaISSQNcSitTrib,
          TfcISSQNcSitTrib::ISSQNcSitTribISENTA),
      Par("DestinoOperacao", "1|2|3", DestinoOperacaoParaStr, StrParaDestinoOperacao,
          TfcDestinoOperacao::doExterior),
      Par("ConsumidorFinal", "0|1", ConsumidorFinalParaStr, StrParaConsumidorFinal,
          TfcConsumidorFinal::cfConsumidorFinal),
      Par("PresencaComprador", "0|1|2|3|4|5|9", PresencaCompradorParaStr, StrParaPresencaComprador,
          TfcPresencaComprador::pcOutros),
      Par("FormaPagamento", "01|02|03|04|05|10|11|12|13|14|15|90|99", FormaPagamentoParaStr,
          StrParaFormaPagamento, TfcFormaPagamento::fpOutro),
      Par("BandeiraCartao", "01|02|03|04|05|06|07|08|09|99", BandeiraCartaoParaStr,
          StrParaBandeiraCartao, TfcBandeiraCartao::bcOutros),
      Par("RegTribISSQN", "1|2|3|4|5|6|0", RegTribISSQNParaStr, StrParaRegTribISSQN,
          TfcRegTribISSQN::RTISSNenhum),
      Par("IndIEDest", "1|2|9", IndIEDestParaStr, StrParaIndIEDest,
          TfcindIEDest::inNaoContribuinte),
      Par("TipoViaTransp", "1|2|3|4|5|6|7|8|9|10|11|12", TipoViaTranspParaStr, StrParaTipoViaTransp,
          TfcTipoViaTransp::tvHandcarry),
      Par("TipoIntermedio", "1|2|3", TipoIntermedioParaStr, StrParaTipoIntermedio,
          TfcTipoIntermedio::tiEncomenda),
      Par("IndISS", "1|2|3|4|5|6|7", IndISSParaStr, StrParaIndISS,
          TfcindISS::iiExigSuspProcessoAdm),
      Par("IndIncentivo", "1|2", IndIncentivoParaStr, StrParaIndIncentivo, TfcindIncentivo::iiNao),
      Par("TipoAutor", "1|2|3|5|6|9", TipoAutorParaStr, StrParaTipoAutor, TTipoAutor::tpAutor9),
      Par("IndOperacao", "1|2|3", IndOperacaoParaStr, StrParaIndOperacao,
          TfcIndOperacao::ioRevogaCSC),
      Par("TpIntegra", "|1|2", TpIntegraParaStr, StrParaTpIntegra, TtpIntegra::tiPagNaoIntegrado),
      Par("TipoNFe", "0|1", TipoNFeParaStr, StrParaTipoNFe, TfcTipoNFe::tnSaida),
      Par("TpEvento",
          "-99999|110110|110111|210200|210210|210220|210240|110112|110113|110114|110160|310620|"
          "510620|110140|610600|610501|610550|610601|610611|990900|111500|111501|111502|111503|"
          "411500|411501|411502|411503|610500|990910|000000|610610|610110|110170|310610|110115|"
          "310611|610614|610510|610514|610554|610615|790700|240130|240131|240140|240150|240160|"
          "240170|440130|440140|440150|440160|110112",
          TpEventoParaStr, StrParaTpEvento, TfcTpEvento::teCancSubst),
      Par("LayoutServicoNFe",
          "NfeRecepcao|NfeRetRecepcao|NfeCancelamento|NfeInutilizacao|NfeConsultaProtocolo|"
          "NfeStatusServico|NfeConsultaCadastro|RecepcaoEvento|RecepcaoEvento|RecepcaoEvento|"
          "NfeConsultaDest|NfeDownloadNF|NfeAutorizacao|NfeRetAutorizacao|AdministrarCSCNFCe|"
          "NFeDistribuicaoDFe|EventoEPEC",
          LayoutServicoNFeParaStr, StrParaLayoutServicoNFe, TLayoutServicoNFe::svEventoEPEC),
      Par("FinalidadeNFe", "1|2|3|4", FinalidadeNFeParaStr, StrParaFinalidadeNFe,
          TfcFinalidadeNFe::fnDevolucao),
      Par("ModeloDF", "55|65", ModeloDFParaStr, StrParaModeloDF, TfcModeloDF::moNFCe),
      Par("TipoOperacao", "1|2|3|0", TipoOperacaoParaStr, StrParaTipoOperacao,
          TfcTipoOperacao::toOutros),
      Par("CondicaoVeiculo", "1|2|3", CondicaoVeiculoParaStr, StrParaCondicaoVeiculo,
          TfcCondicaoVeiculo::cvSemiAcabado),
      Par("TipoArma", "0|1", TipoArmaParaStr, StrParaTipoArma, TfcTipoArma::taUsoRestrito),
      Par("IndEscala", "S|N|", IndEscalaParaStr, StrParaIndEscala, TfcIndEscala::ieNenhum),
      Par("ModalidadeFrete", "0|1|2|3|4|9", ModalidadeFreteParaStr, StrParaModalidadeFrete,
          TfcModalidadeFrete::mfSemFrete),
  };
}

TEST(fcConversao, CadaTabelaEscreveSeusCodigosELeDeVolta) {
  // Counts exception hits, so an entry naming no written value makes the final check fail.
  std::size_t excecoesVistas = 0;
  for (const auto& tabela : Tabelas()) {
    SCOPED_TRACE(tabela.nome);
    std::string codigos;
    for (const auto& v : tabela.idaEVolta()) {
      // A bar goes before every code except ordinal 0's. For example "0", "1", "2", "" join to
      // "0|1|2|", which matches the XML-format string even when a code is empty.
      codigos += (v.valor ? "|" : "") + v.codigo;
      auto excecao = kExcecoes.find({tabela.nome, v.valor});
      // With no exception, the value must read back as itself with ok true.
      const auto [esperado, okEsperado] =
          excecao != kExcecoes.end() ? excecao->second : std::make_tuple(v.valor, true);
      // Adds 1 on a hit and 0 otherwise; table names are distinct and ordinals are unique within a
      // table, so each key can match at most once.
      excecoesVistas += excecao != kExcecoes.end();
      EXPECT_EQ(v.lido, esperado) << "value " << v.valor << " written as \"" << v.codigo << "\"";
      EXPECT_EQ(v.ok, okEsperado) << "value " << v.valor << " written as \"" << v.codigo << "\"";
    }
    // Whole-string comparison, so a changed, reordered or missing code in any table fails here.
    EXPECT_EQ(codigos, tabela.codigos);
  }
  // Equal counts mean every exception key was met exactly once.
  EXPECT_EQ(excecoesVistas, kExcecoes.size()) << "an exception names no table value";
}

// Reading: case ignored, ok flag, unknown codes give the FIRST entry of the table (which is
// not always ordinal 0), and where a code stands twice the last entry wins.
TEST(fcConversao, LeituraDeCodigos) {
  bool ok = false;
  EXPECT_EQ(StrParaTipoAmbiente(ok, "2"), TfcTipoAmbiente::taHomologacao);
  EXPECT_TRUE(ok);
  // "3" is not a TipoAmbiente code, so the reader falls back to taProducao and clears ok.
  EXPECT_EQ(StrParaTipoAmbiente(ok, "3"), TfcTipoAmbiente::taProducao);
  EXPECT_FALSE(ok);
  // Leading blanks are not trimmed before lookup.
  EXPECT_EQ(StrParaTipoAmbiente(ok, " 2"), TfcTipoAmbiente::taProducao);
  EXPECT_FALSE(ok) << "codes are compared whole";

  // Lowercase "n" matches the written "N".
  EXPECT_EQ(StrParaISSQNcSitTrib(ok, "n"), TfcISSQNcSitTrib::ISSQNcSitTribNORMAL);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrParaIndEscala(ok, "s"), TfcIndEscala::ieRelevante);
  EXPECT_TRUE(ok);
  // The empty code is a listed code here (ieNenhum writes ""), so ok is true.
  EXPECT_EQ(StrParaIndEscala(ok, ""), TfcIndEscala::ieNenhum);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrParaLayoutServicoNFe(ok, "nfestatusservico"), TLayoutServicoNFe::svNfeStatusServico);
  EXPECT_TRUE(ok);
  // "RecepcaoEvento" is written for three values; only one of them, svRecepcaoEventoAN, comes
  // back.
  EXPECT_EQ(StrParaLayoutServicoNFe(ok, "RecepcaoEvento"), TLayoutServicoNFe::svRecepcaoEventoAN);

  // The empty code is accepted for CRT, with ok true, although no CRT value writes it.
  EXPECT_EQ(StrParaCRT(ok, ""), TfcCRT::crtRegimeNormal);
  EXPECT_TRUE(ok);
  // The fallback for CRT is crtRegimeNormal, the last ordinal, and not ordinal 0.
  EXPECT_EQ(StrParaCRT(ok, "7"), TfcCRT::crtRegimeNormal);
  EXPECT_FALSE(ok);
  // The fallback here is itNaoSomaTotalNFe, written "0" and ordinal 1.
  EXPECT_EQ(StrParaIndicadorTotal(ok, "x"), TfcIndicadorTotal::itNaoSomaTotalNFe);
  EXPECT_FALSE(ok);
  EXPECT_EQ(StrParaRegTribISSQN(ok, "x"), TfcRegTribISSQN::RTISSNenhum);
  EXPECT_FALSE(ok);
  // csosnVazio writes "0", but reading "0" fails; only the empty code reads back as csosnVazio
  // with ok true.
  EXPECT_EQ(StrParaCSOSNIcms(ok, "0"), TfcCSOSNIcms::csosnVazio);
  EXPECT_FALSE(ok);
  EXPECT_EQ(StrParaCSOSNIcms(ok, ""), TfcCSOSNIcms::csosnVazio);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrParaModeloDF(ok, "65"), TfcModeloDF::moNFCe);
  EXPECT_TRUE(ok);
  // "57" is unknown; the result is moNFe, with ok cleared.
  EXPECT_EQ(StrParaModeloDF(ok, "57"), TfcModeloDF::moNFe);
  EXPECT_FALSE(ok);
}

// Covers codes that the reader accepts but no value writes ("91", the part and rep suffixes,
// "sn"), in any letter case.
TEST(fcConversao, CSTIcmsLeCodigosInternosDosGrupos) {
  struct Caso {
    const char* codigo;
    TfcCSTIcms valor;
    bool ok;
  };
  const Caso casos[] = {
      {"90", TfcCSTIcms::cst90, true},         {"91", TfcCSTIcms::cstICMSOutraUF, true},
      {"10part", TfcCSTIcms::cstPart10, true}, {"90PART", TfcCSTIcms::cstPart90, true},
      {"41rep", TfcCSTIcms::cstRep41, true},   {"60rep", TfcCSTIcms::cstRep60, true},
      {"sn", TfcCSTIcms::cstICMSSN, true},     {"45", TfcCSTIcms::cst00, false},
      {"", TfcCSTIcms::cst00, false},
  };
  for (const auto& c : casos) {
    // ok starts at the opposite of the expected flag, so a reader that never sets it fails the
    // check.
    bool ok = !c.ok;
    EXPECT_EQ(StrParaCSTIcms(ok, c.codigo), c.valor) << c.codigo;
    EXPECT_EQ(ok, c.ok) << c.codigo;
  }
}

// SituacaoDFe and ModalCTe are only read here, never written.
TEST(fcConversao, SomenteLeitura) {
  bool ok = false;
  const std::pair<const char*, TSituacaoDFe> situacoes[] = {{"1", TSituacaoDFe::sitDFe1},
                                                            {"2", TSituacaoDFe::sitDFe2},
                                                            {"3", TSituacaoDFe::sitDFe3},
                                                            {"4", TSituacaoDFe::sitDFe4}};
  for (const auto& [codigo, valor] : situacoes) {
    EXPECT_EQ(StrParaSituacaoDFe(ok, codigo), valor);
    EXPECT_TRUE(ok);
  }
  // Unknown "5" falls back to sitDFe1.
  EXPECT_EQ(StrParaSituacaoDFe(ok, "5"), TSituacaoDFe::sitDFe1);
  EXPECT_FALSE(ok);
  for (int i = 1; i <= 6; ++i) {
    // Builds two-digit codes: i = 3 gives "03", which must read as ordinal 2.
    EXPECT_EQ(StrParaModalCTe(ok, "0" + std::to_string(i)), static_cast<TModalCTe>(i - 1));
    EXPECT_TRUE(ok);
  }
  // The one-digit form falls back to modalCTe01 with ok false.
  EXPECT_EQ(StrParaModalCTe(ok, "1"), TModalCTe::modalCTe01);
  EXPECT_FALSE(ok) << "only the two-digit code is listed";
}

TEST(fcConversao, Eventos) {
  // teNaoMapeado is ordinal 0 and writes the negative code; teCTeAutorizado writes six zeros.
  EXPECT_EQ(TpEventoParaStr(TfcTpEvento::teNaoMapeado), "-99999");
  EXPECT_EQ(TpEventoParaStr(TfcTpEvento::teCTeAutorizado), "000000");
  EXPECT_EQ(TpEventoParaStr(TfcTpEvento::teCancSubst), "110112");
  // Names come from a separate table from the codes; the same enumerator yields both "110112" and
  // this name.
  EXPECT_EQ(TpEventoParaNome(TfcTpEvento::teCancSubst), "CancelamentoPorSubstituicao");
  EXPECT_EQ(TpEventoParaNome(TfcTpEvento::teCCe), "CCe");
  EXPECT_EQ(TpEventoParaNome(TfcTpEvento::teautorizadoRedespIntermed), "AutorizadoRedespIntermed");
  EXPECT_EQ(TpEventoParaNome(TfcTpEvento::teNaoMapeado), "NaoMapeado");
  EXPECT_EQ(TpEventoParaNome(TfcTpEvento::teautorizadoServMultimodal), "AutorizadoServMultimodal");

  bool ok = false;
  // "110112" stands at ordinal 7 and again at ordinal 53 (teCancSubst); the read returns
  // teEncerramento.
  EXPECT_EQ(StrParaTpEvento(ok, "110112"), TfcTpEvento::teEncerramento);
  EXPECT_TRUE(ok);
  // "-99999" is a listed code, so ok is true; the unknown "123456" on the next call returns the
  // same value with ok false, and only the flag tells the two apart.
  EXPECT_EQ(StrParaTpEvento(ok, "-99999"), TfcTpEvento::teNaoMapeado);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrParaTpEvento(ok, "123456"), TfcTpEvento::teNaoMapeado);
  EXPECT_FALSE(ok);
  EXPECT_EQ(StrParaTpEvento(ok, ""), TfcTpEvento::teNaoMapeado);
  EXPECT_FALSE(ok);

  // Values outside the table never index past it.
  EXPECT_EQ(TpEventoParaStr(static_cast<TfcTpEvento>(200)), "");
  // The event table holds 54 codes (ordinals 0 to 53), so 54 is the first ordinal past its end; it
  // yields an empty name, as 200 yields an empty code.
  EXPECT_EQ(TpEventoParaNome(static_cast<TfcTpEvento>(54)), "");
}

// The search ignores case and stops at the first match: "b" matches "B" at index 1 before the
// exact "b" at 2, and a miss returns -1 with ok false.
TEST(fcConversao, ProcurarCodigoTabelaParaNoPrimeiro) {
  const std::string_view tabela[] = {"a", "B", "b"};
  bool ok = false;
  EXPECT_EQ(ProcurarCodigoTabela(ok, "b", tabela), 1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ProcurarCodigoTabela(ok, "c", tabela), -1);
  EXPECT_FALSE(ok);
  // Indexing returns the stored text; 3 (the table size) and -1 are out of range and give an empty
  // code.
  EXPECT_EQ(CodigoTabelaPorIndice(2, tabela), "b");
  EXPECT_EQ(CodigoTabelaPorIndice(3, tabela), "");
  EXPECT_EQ(CodigoTabelaPorIndice(-1, tabela), "");
}

TEST(fcConversao, SiglaDoCodigoUFTabela) {
  const std::string siglas[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                                "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
  // Paired by position with siglas: e.g. codigos[24] = 35 gives "SP".
  const int codigos[] = {12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15,
                         25, 41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17};
  for (std::size_t i = 0; i < std::size(codigos); ++i)
    EXPECT_EQ(SiglaDoCodigoUFTabela(codigos[i]), siglas[i]) << codigos[i];
  // Unlisted codes, the negative of a listed one included, give an empty sigla.
  for (int outro : {0, 10, 90, 91, 99, -35}) EXPECT_EQ(SiglaDoCodigoUFTabela(outro), "") << outro;
}

TEST(fcConversao, Descricoes) {
  // Descriptions are compared byte for byte, accents and spacing included.
  EXPECT_EQ(IndicadorProcessoParaDescricao(TfcIndicadorProcesso::ipJusticaFederal),
            "JUSTIÇA FEDERAL");
  EXPECT_EQ(IndicadorProcessoParaDescricao(TfcIndicadorProcesso::ipSecexRFB), "SECEX / RFB");
  EXPECT_EQ(IndicadorProcessoParaDescricao(TfcIndicadorProcesso::ipOutros), "OUTROS");
  EXPECT_EQ(FormaPagamentoParaDescricao(TfcFormaPagamento::fpCartaoCredito), "Cartão de Crédito");
  EXPECT_EQ(FormaPagamentoParaDescricao(TfcFormaPagamento::fpBoletoBancario), "Boleto Bancário");
  EXPECT_EQ(FormaPagamentoParaDescricao(TfcFormaPagamento::fpOutro), "Outro");
  EXPECT_EQ(BandeiraCartaoParaDescricao(TfcBandeiraCartao::bcDinersClub), "Diners Club");
  EXPECT_EQ(BandeiraCartaoParaDescricao(TfcBandeiraCartao::bcAmericanExpress), "AmericanExpress");
  EXPECT_EQ(BandeiraCartaoParaDescricao(TfcBandeiraCartao::bcOutros), "Outros");
}

TEST(fcConversao, SufixosDosGruposIcms) {
  std::string grupos, ids;
  // Walks every CSOSN ordinal up to csosn900 and appends a bar after each result, so csosnVazio's
  // empty group makes the strings start with "|".
  for (int i = 0; i <= O(TfcCSOSNIcms::csosn900); ++i) {
    grupos += CSOSNIcmsParaGrupoSN(static_cast<TfcCSOSNIcms>(i)) + "|";
    ids += CSOSNIcmsParaIdGrupo(static_cast<TfcCSOSNIcms>(i)) + "|";
  }
  // csosnVazio, 101, 102, 103, 201, 202, 203, 300, 400, 500, 900
  EXPECT_EQ(grupos, "|101|102|102|201|202|202|102|102|500|900|");
  EXPECT_EQ(ids, "|10c|10d|10d|10e|10f|10f|10d|10d|10g|10h|");

  std::string cst;
  // Runs through all 21 CST ordinals; cst45, cstVazio, cstICMSOutraUF and cstICMSSN have no id and
  // leave empty slots.
  for (int i = 0; i <= O(TfcCSTIcms::cstRep60); ++i)
    cst += CSTIcmsParaIdGrupo(static_cast<TfcCSTIcms>(i)) + "|";
  // 00 10 20 30 40 41 45 50 51 60 70 80 81 90 Part10 Part90 Rep41 Vazio OutraUF SN Rep60
  // ICMS90 is N10, the id of its TXT record.
  EXPECT_EQ(cst, "02|03|04|05|06|06||06|07|08|09|10|11|10|10a|10a|10b||||10b|");
}

TEST(fcConversao, StrParaSchemaDFe) {
  // The reader drops the version and extension after the first underscore and adds the "sch"
  // prefix when it is missing. For example "resEvento_v1.01.xsd" becomes "schresEvento", while
  // "schresNFe_v1.01.xsd" keeps its single prefix.
  EXPECT_EQ(StrParaSchemaDFe("resEvento_v1.01.xsd"), TSchemaDFe::schresEvento);
  EXPECT_EQ(StrParaSchemaDFe("procNFe"), TSchemaDFe::schprocNFe);
  EXPECT_EQ(StrParaSchemaDFe("procEventoNFe_v1.00.xsd"), TSchemaDFe::schprocEventoNFe);
  EXPECT_EQ(StrParaSchemaDFe("schresNFe_v1.01.xsd"), TSchemaDFe::schresNFe);
  EXPECT_EQ(StrParaSchemaDFe("RESNFE_v1.01.xsd"), TSchemaDFe::schresNFe) << "name case ignored";

  // Returns the thrown Exception's message, or "no exception", so each failing name can be checked
  // with one string comparison.
  const auto mensagem = [](std::string_view nome) {
    try {
      StrParaSchemaDFe(nome);
    } catch (const Exception& e) {
      return e.Message();
    }
    return std::string("no exception");
  };
  // The message quotes the name after the prefix was added: "abc" becomes "schabc".
  EXPECT_EQ(mensagem("abc"), "\"schabc\" não é um valor TSchemaDFe válido.");
  EXPECT_EQ(mensagem(""), "\"sch\" não é um valor TSchemaDFe válido.");
  // Everything from the first underscore on is dropped, leaving only the prefix "sch".
  EXPECT_EQ(mensagem("_resNFe"), "\"sch\" não é um valor TSchemaDFe válido.");
  // The "sch" prefix test is case-sensitive; the name comparison is not.
  EXPECT_EQ(mensagem("SCHresNFe_v1.01.xsd"), "\"schSCHresNFe\" não é um valor TSchemaDFe válido.");
}

}  // namespace
