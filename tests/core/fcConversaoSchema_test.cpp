// The codes our converters write, checked against the official layout 4.00 schemas: every code
// that can be written for a 4.00 field the schema restricts with an enumeration must be one
// the schema lists.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/fcConversao.h"
#include "core/fcConversaoNFe.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;
namespace fs = std::filesystem;

namespace {

constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema";

bool EhXs(const xmlNode* no, const char* nome) {
  return no && no->type == XML_ELEMENT_NODE && no->ns && no->ns->href &&
         xmlStrcmp(no->ns->href, BAD_CAST kXsd) == 0 && xmlStrcmp(no->name, BAD_CAST nome) == 0;
}

std::string Atributo(const xmlNode* no, const char* nome) {
  xmlChar* v = xmlGetProp(no, BAD_CAST nome);
  std::string texto = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return texto;
}

// A layout schema with the schemas it includes, read with libxml2 (no network).
class Esquema {
 public:
  explicit Esquema(const std::vector<fs::path>& arquivos) {
    for (const auto& a : arquivos) {
      xmlDocPtr doc = xmlReadFile(a.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
      if (!doc) throw std::runtime_error("cannot read " + a.string());
      docs_.emplace_back(doc, xmlFreeDoc);
      for (xmlNode* no = xmlDocGetRootElement(doc)->children; no; no = no->next)
        if (EhXs(no, "simpleType") || EhXs(no, "complexType")) tipos_[Atributo(no, "name")] = no;
    }
  }

  // Values listed for every declaration of the element `campo` under `pai`: "pai/campo" when
  // `pai` is the nearest named element or complex type around it, "pai//campo" when `pai`
  // encloses it at any depth. Empty when the field is not restricted by an enumeration.
  std::set<std::string> Valores(const std::string& caminho, int* declaracoes) const {
    const bool qualquerNivel = caminho.find("//") != std::string::npos;
    const std::string pai = caminho.substr(0, caminho.find('/'));
    const std::string campo = caminho.substr(caminho.rfind('/') + 1);
    std::set<std::string> valores;
    *declaracoes = 0;
    std::function<void(xmlNode*)> visitar = [&](xmlNode* no) {
      for (; no; no = no->next) {
        if (EhXs(no, "element") && Atributo(no, "name") == campo && Sob(no, pai, qualquerNivel)) {
          ++*declaracoes;
          Enumeracoes(no, valores, 0);
        }
        visitar(no->children);
      }
    };
    for (const auto& doc : docs_) visitar(xmlDocGetRootElement(doc.get()));
    return valores;
  }

 private:
  static bool Sob(const xmlNode* no, const std::string& pai, bool qualquerNivel) {
    for (const xmlNode* p = no->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent) {
      if (!EhXs(p, "element") && !EhXs(p, "complexType")) continue;
      const std::string nome = Atributo(p, "name");
      if (nome.empty()) continue;
      if (nome == pai) return true;
      if (!qualquerNivel) return false;
    }
    return false;
  }

  // Enumerations of a declaration, its inline simple type, or the named type it refers to,
  // following restriction bases.
  void Enumeracoes(const xmlNode* no, std::set<std::string>& valores, int nivel) const {
    if (nivel > 10) return;
    const auto porNome = [&](std::string nome) {
      nome = nome.substr(nome.find(':') == std::string::npos ? 0 : nome.find(':') + 1);
      if (auto t = tipos_.find(nome); t != tipos_.end()) Enumeracoes(t->second, valores, nivel + 1);
    };
    if (EhXs(no, "element") && !Atributo(no, "type").empty()) return porNome(Atributo(no, "type"));
    for (const xmlNode* f = no->children; f; f = f->next) {
      if (EhXs(f, "simpleType")) Enumeracoes(f, valores, nivel + 1);
      if (!EhXs(f, "restriction")) continue;
      bool listou = false;
      for (const xmlNode* e = f->children; e; e = e->next)
        if (EhXs(e, "enumeration")) {
          valores.insert(Atributo(e, "value"));
          listou = true;
        }
      if (!listou && !Atributo(f, "base").empty()) porNome(Atributo(f, "base"));
    }
  }

  std::vector<std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>> docs_;
  std::map<std::string, xmlNode*> tipos_;
};

// The codes a converter can write: one per value, the empty code left out (an empty value is
// not written as a code: the element is left out).
using Codigos = std::vector<std::string>;

template <class E>
std::function<Codigos()> Escritos(std::string (*paraStr)(E), E ultimo) {
  return [=] {
    Codigos codigos;
    for (int i = 0; i <= static_cast<int>(ultimo); ++i)
      if (auto c = paraStr(static_cast<E>(i)); !c.empty()) codigos.push_back(c);
    return codigos;
  };
}

template <class E>
std::function<Codigos()> SoDe(std::string (*paraStr)(E), E valor) {
  return [=] { return Codigos{paraStr(valor)}; };
}

struct Campo {
  std::string tabela;   // converter stem
  std::string caminho;  // field in the schema
  std::function<Codigos()> codigos;
};

// Codes we may write that the 4.00 schema does not list, each with its reason. Every entry
// must really be missing from the schema, so the list cannot hide a wrong code.
const std::set<std::pair<std::string, std::string>> kForaDoLeiaute400 = {
    // ipOutras: the payment indicator of the 3.10 identification group; the 4.00 payment
    // group lists only 0 and 1.
    {"IndicadorPagamento", "2"},
    // teSVCSP: a contingency form with no code in the layouts (1-7 and 9 are listed).
    {"TipoEmissao", "8"},
    // csosnVazio: the internal "no CSOSN" value; no Simples Nacional group is written for it.
    {"CSOSNIcms", "0"},
    // cstICMSSN: marks the Simples Nacional groups, which carry CSOSN instead of CST.
    {"CSTIcms", "SN"},
    // cst80, cst81: ICMS situations of transport documents (CT-e); no NF-e layout lists them.
    {"CSTIcms", "80"},
    {"CSTIcms", "81"},
    // mdiDeficienteFisico: an exemption reason of older layouts; neither 3.10 nor 4.00 lists it.
    {"MotivoDesoneracaoICMS", "2"},
    // RTISSNenhum: no special regime; the field is left out.
    {"RegTribISSQN", "0"},
};

// The 4.00 field of each converter. Not here: ISSQNcSitTrib (its field exists only in the
// 2.00 layout), VersaoDF and VersaoQrCode (versions restricted by patterns, not lists),
// IndOperacao, SituacaoDFe, ModalCTe and LayoutServicoNFe (no 4.00 document field).
std::vector<Campo> CamposDaNFe() {
  return {
      {"IndicadorPagamento", "detPag/indPag",
       Escritos(IndicadorPagamentoParaStr, TfcIndicadorPagamento::ipNenhum)},
      {"TipoImpressao", "ide/tpImp",
       Escritos(TipoImpressaoParaStr, TfcTipoImpressao::tiMsgEletronica)},
      {"TipoEmissao", "ide/tpEmis", Escritos(TipoEmissaoParaStr, TfcTipoEmissao::teOffLine)},
      {"TipoAmbiente", "ide/tpAmb", Escritos(TipoAmbienteParaStr, TfcTipoAmbiente::taHomologacao)},
      {"ProcessoEmissao", "ide/procEmi",
       Escritos(ProcessoEmissaoParaStr, TfcProcessoEmissao::peContribuinteAplicativoFisco)},
      {"OrigemMercadoria", "ICMS//orig",
       Escritos(OrigemMercadoriaParaStr,
                TfcOrigemMercadoria::oeNacionalConteudoImportacaoSuperior70)},
      {"CSOSNIcms", "ICMS//CSOSN", Escritos(CSOSNIcmsParaStr, TfcCSOSNIcms::csosn900)},
      {"CSTIcms", "ICMS//CST", Escritos(CSTIcmsParaStr, TfcCSTIcms::cstRep60)},
      {"DeterminacaoBaseIcms", "ICMS//modBC",
       Escritos(DeterminacaoBaseIcmsParaStr, TfcDeterminacaoBaseIcms::dbiNenhum)},
      {"DeterminacaoBaseIcmsST", "ICMS//modBCST",
       Escritos(DeterminacaoBaseIcmsSTParaStr, TfcDeterminacaoBaseIcmsST::dbisPauta)},
      {"MotivoDesoneracaoICMS", "ICMS//motDesICMS",
       Escritos(MotivoDesoneracaoICMSParaStr, TfcMotivoDesoneracaoICMS::mdiSolicitadoFisco)},
      {"CstIpi", "TIpi//CST", Escritos(CstIpiParaStr, TfcCstIpi::ipi55)},
      {"CstPis", "PIS//CST", Escritos(CstPisParaStr, TfcCstPis::pis99)},
      {"CstCofins", "COFINS//CST", Escritos(CstCofinsParaStr, TfcCstCofins::cof99)},
      {"IndicadorProcesso", "procRef/indProc",
       Escritos(IndicadorProcessoParaStr, TfcIndicadorProcesso::ipOutros)},
      {"CRT", "emit/CRT", Escritos(CRTParaStr, TfcCRT::crtRegimeNormal)},
      {"IndicadorTotal", "prod/indTot",
       Escritos(IndicadorTotalParaStr, TfcIndicadorTotal::itNaoSomaTotalNFe)},
      {"ECFModRef", "refECF/mod", Escritos(ECFModRefParaStr, TfcECFModRef::ECFModRef2D)},
      {"DestinoOperacao", "ide/idDest",
       Escritos(DestinoOperacaoParaStr, TfcDestinoOperacao::doExterior)},
      {"ConsumidorFinal", "ide/indFinal",
       Escritos(ConsumidorFinalParaStr, TfcConsumidorFinal::cfConsumidorFinal)},
      {"PresencaComprador", "ide/indPres",
       Escritos(PresencaCompradorParaStr, TfcPresencaComprador::pcOutros)},
      {"FormaPagamento", "detPag/tPag",
       Escritos(FormaPagamentoParaStr, TfcFormaPagamento::fpOutro)},
      {"BandeiraCartao", "card/tBand",
       Escritos(BandeiraCartaoParaStr, TfcBandeiraCartao::bcOutros)},
      {"TpIntegra", "card/tpIntegra", Escritos(TpIntegraParaStr, TtpIntegra::tiPagNaoIntegrado)},
      {"RegTribISSQN", "ISSQNtot/cRegTrib",
       Escritos(RegTribISSQNParaStr, TfcRegTribISSQN::RTISSNenhum)},
      {"IndIEDest", "dest/indIEDest", Escritos(IndIEDestParaStr, TfcindIEDest::inNaoContribuinte)},
      {"TipoViaTransp", "DI/tpViaTransp",
       Escritos(TipoViaTranspParaStr, TfcTipoViaTransp::tvHandcarry)},
      {"TipoIntermedio", "DI/tpIntermedio",
       Escritos(TipoIntermedioParaStr, TfcTipoIntermedio::tiEncomenda)},
      {"IndISS", "ISSQN/indISS", Escritos(IndISSParaStr, TfcindISS::iiExigSuspProcessoAdm)},
      {"IndIncentivo", "ISSQN/indIncentivo", Escritos(IndIncentivoParaStr, TfcindIncentivo::iiNao)},
      {"TipoNFe", "ide/tpNF", Escritos(TipoNFeParaStr, TfcTipoNFe::tnSaida)},
      {"FinalidadeNFe", "ide/finNFe",
       Escritos(FinalidadeNFeParaStr, TfcFinalidadeNFe::fnDevolucao)},
      {"ModeloDF", "ide/mod", Escritos(ModeloDFParaStr, TfcModeloDF::moNFCe)},
      {"TipoOperacao", "veicProd/tpOp", Escritos(TipoOperacaoParaStr, TfcTipoOperacao::toOutros)},
      {"CondicaoVeiculo", "veicProd/condVeic",
       Escritos(CondicaoVeiculoParaStr, TfcCondicaoVeiculo::cvSemiAcabado)},
      {"TipoArma", "arma/tpArma", Escritos(TipoArmaParaStr, TfcTipoArma::taUsoRestrito)},
      {"IndEscala", "prod/indEscala", Escritos(IndEscalaParaStr, TfcIndEscala::ieNenhum)},
      {"ModalidadeFrete", "transp/modFrete",
       Escritos(ModalidadeFreteParaStr, TfcModalidadeFrete::mfSemFrete)},
  };
}

void ConferirCampos(const Esquema& esquema, const std::vector<Campo>& campos,
                    std::set<std::pair<std::string, std::string>>& excecoesUsadas) {
  for (const auto& campo : campos) {
    SCOPED_TRACE(campo.tabela + " -> " + campo.caminho);
    int declaracoes = 0;
    const auto listados = esquema.Valores(campo.caminho, &declaracoes);
    ASSERT_GT(declaracoes, 0) << "field not found in the schema";
    ASSERT_FALSE(listados.empty()) << "field not restricted by an enumeration";
    for (const auto& codigo : campo.codigos()) {
      const std::pair chave{campo.tabela, codigo};
      if (kForaDoLeiaute400.count(chave)) {
        excecoesUsadas.insert(chave);
        EXPECT_FALSE(listados.count(codigo))
            << "\"" << codigo << "\" is listed: drop the exception";
      } else {
        EXPECT_TRUE(listados.count(codigo)) << "\"" << codigo << "\" is not listed by the schema";
      }
    }
  }
}

TEST(fcConversaoSchema, CodigosEscritosSaoOsDoLeiaute400) {
  FSC_REQUIRE_SHARED("schemas/PL_009_V4/leiauteNFe_v4.00.xsd");
  const fs::path pasta = fiscorra::test::SharedDir() / "schemas/PL_009_V4";
  const Esquema nfe({pasta / "leiauteNFe_v4.00.xsd", pasta / "tiposBasico_v4.00.xsd"});
  std::set<std::pair<std::string, std::string>> excecoesUsadas;
  ConferirCampos(nfe, CamposDaNFe(), excecoesUsadas);
  EXPECT_EQ(excecoesUsadas, kForaDoLeiaute400) << "an exception matches no written code";
}

// The substitution cancellation event fixes its event type and author in its own schema.
TEST(fcConversaoSchema, EventoDeCancelamentoPorSubstituicao) {
  FSC_REQUIRE_SHARED("schemas/PL_009_V4/leiauteEventoCancSubst_v1.00.xsd");
  const fs::path pasta = fiscorra::test::SharedDir() / "schemas/PL_009_V4";
  const Esquema evento(
      {pasta / "leiauteEventoCancSubst_v1.00.xsd", pasta / "tiposBasico_v1.03.xsd"});
  std::set<std::pair<std::string, std::string>> excecoesUsadas;
  ConferirCampos(
      evento,
      {{"TpEvento", "infEvento/tpEvento", SoDe(TpEventoParaStr, TfcTpEvento::teCancSubst)},
       {"TipoAutor", "detEvento/tpAutor", SoDe(TipoAutorParaStr, TTipoAutor::tpAutor1)},
       {"TipoAmbiente", "infEvento/tpAmb",
        Escritos(TipoAmbienteParaStr, TfcTipoAmbiente::taHomologacao)}},
      excecoesUsadas);
  EXPECT_TRUE(excecoesUsadas.empty());
}

}  // namespace
