// The field tables of the NF-e groups held to the official schema of each layout they name, read
// from the XSD files: the same elements in the same order, and of each one the occurrence, the
// sizes and the decimal places, so the writer refuses nothing the schema admits and rounds
// nothing it allows. The TXT records of the tables' groups hold the same fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/fcLayoutTXT.h"
#include "document/fcNFe_Campos.h"
#include "tests/document/EsquemaXsd.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra;
using namespace fiscorra::document;
using fiscorra::test::ElementoXsd;
using fiscorra::test::EsquemaXsd;

namespace {

struct LeiauteComEsquema {
  TLeiauteNFe leiaute;
  const char* arquivo;  // under data/Schemas
};
const LeiauteComEsquema kLeiautes[] = {{lnf310, "leiauteNFe_v3.10.xsd"},
                                       {lnf400, "leiauteNFe_v4.00.xsd"}};

const EsquemaXsd& Esquema(const char* arquivo) {
  static std::map<std::string, std::unique_ptr<EsquemaXsd>> cache;
  auto& e = cache[arquivo];
  if (!e)
    e = std::make_unique<EsquemaXsd>(fiscorra::test::TestsDir().parent_path() / "data" /
                                     "Schemas" / arquivo);
  return *e;
}

const char* NomeDoTipo(TTipoCampoNFe t) {
  switch (t) {
    case TTipoCampoNFe::Valor2: return "Valor2";
    case TTipoCampoNFe::Percentual: return "Percentual";
    case TTipoCampoNFe::Decimal4: return "Decimal4";
    case TTipoCampoNFe::Texto: return "Texto";
    case TTipoCampoNFe::Digitos: return "Digitos";
    case TTipoCampoNFe::Inteiro: return "Inteiro";
    case TTipoCampoNFe::Decimal3: return "Decimal3";
    case TTipoCampoNFe::Decimal10: return "Decimal10";
    case TTipoCampoNFe::Data: return "Data";
    case TTipoCampoNFe::DataHora: return "DataHora";
    case TTipoCampoNFe::Hora: return "Hora";
    case TTipoCampoNFe::Codigo: return "Codigo";
    case TTipoCampoNFe::CNPJCPF: return "CNPJCPF";
  }
  return "?";
}

// Every row of the table against the schema of each layout it belongs to that has a schema.
// A layout none of whose rows is in the table has not the group; `caminho310` is the group's
// path in 3.10 where it differs. `outra`, when given, is a table at the same path holding the
// group's repeated fields (the product's customs codes): the two together hold every field, each
// in the schema's order.
template <class G, class O = G>
void ConferirComEsquema(const TTabelaCamposNFe<G>& tabela, const char* caminho310 = nullptr,
                        const TTabelaCamposNFe<O>* outra = nullptr) {
  for (const auto& l : kLeiautes) {
    const bool temLinhas = std::any_of(tabela.campos.begin(), tabela.campos.end(),
                                       [&](const auto& c) { return c.NoLeiaute(l.leiaute); });
    if (!temLinhas) continue;
    const std::string caminho =
        l.leiaute == lnf310 && caminho310 ? caminho310 : tabela.caminho;
    SCOPED_TRACE(caminho + " in " + l.arquivo);
    const std::vector<ElementoXsd> filhos = Esquema(l.arquivo).Filhos(caminho);
    ASSERT_FALSE(filhos.empty()) << "the schema has no such group";

    // The same values in the same order: a field the schema added is missing from the table,
    // one it dropped is still there.
    std::vector<std::string> doEsquema, daTabela, daOutra, doEsquemaNaOutra;
    if (outra)
      for (const auto& c : outra->campos)
        if (c.NoLeiaute(l.leiaute)) daOutra.push_back(std::string(c.tag.texto));
    for (const auto& e : filhos)
      if (e.simples)
        (std::find(daOutra.begin(), daOutra.end(), e.nome) != daOutra.end() ? doEsquemaNaOutra
                                                                               : doEsquema)
            .push_back(e.nome);
    for (const auto& c : tabela.campos)
      if (c.NoLeiaute(l.leiaute)) daTabela.push_back(std::string(c.tag.texto));
    EXPECT_EQ(daTabela, doEsquema);
    EXPECT_EQ(daOutra, doEsquemaNaOutra);

    for (const auto& c : tabela.campos) {
      if (!c.NoLeiaute(l.leiaute)) continue;
      const std::string tag(c.tag.texto);
      SCOPED_TRACE(std::string(c.id) + "/" + tag + " " + NomeDoTipo(c.tipo));
      const ElementoXsd* e = nullptr;
      for (const auto& f : filhos)
        if (f.nome == tag) e = &f;
      if (!e) continue;  // reported above
      EXPECT_EQ(static_cast<int>(c.ocorrencia), e->minOccurs > 0 ? 1 : 0)
          << "minOccurs " << e->minOccurs;
      // An attribute is a row of an attribute, a text, a whole number or a code.
      EXPECT_EQ(c.atributo, e->atributo);
      if (c.atributo) {
        EXPECT_TRUE(c.tipo == TTipoCampoNFe::Texto || c.tipo == TTipoCampoNFe::Inteiro ||
                    c.tipo == TTipoCampoNFe::Codigo);
      }
      switch (c.tipo) {
        case TTipoCampoNFe::Valor2:
        case TTipoCampoNFe::Decimal4:
        case TTipoCampoNFe::Decimal3:
        case TTipoCampoNFe::Decimal10: {
          const int casas = c.tipo == TTipoCampoNFe::Valor2     ? 2
                            : c.tipo == TTipoCampoNFe::Decimal3 ? 3
                            : c.tipo == TTipoCampoNFe::Decimal4 ? 4
                                                                : 10;
          if (!e->valores.empty()) {
            // A list of values: each one written with the row's places and size.
            for (const std::string& v : e->valores) {
              const std::size_t ponto = v.find('.');
              EXPECT_NE(ponto, std::string::npos) << v;
              EXPECT_EQ(static_cast<int>(v.size() - ponto - 1), casas) << v;
              EXPECT_LE(static_cast<int>(v.size() - 1), c.max) << v;
            }
            break;
          }
          EXPECT_EQ(casas, e->casasMax) << e->tipo;
          EXPECT_EQ(c.max, e->max) << e->tipo;
          break;
        }
        case TTipoCampoNFe::Percentual:
          // Four places and three integer digits in every layout with a schema (3.10 on).
          EXPECT_EQ(e->casasMax, 4) << e->tipo;
          EXPECT_EQ(e->max, 7) << e->tipo;
          break;
        case TTipoCampoNFe::Data:
          EXPECT_EQ(e->tipo, "TData");
          EXPECT_EQ(c.min, 10);
          EXPECT_EQ(c.max, 10);
          break;
        case TTipoCampoNFe::DataHora:
          // With the offset: 2024-01-31T10:00:00-03:00.
          EXPECT_EQ(e->tipo, "TDateTimeUTC");
          EXPECT_EQ(c.min, 25);
          EXPECT_EQ(c.max, 25);
          break;
        case TTipoCampoNFe::Hora:
          ADD_FAILURE() << "no layout with a schema has a time apart";
          break;
        case TTipoCampoNFe::CNPJCPF:
          // CNPJ then CPF, of 14 and 11 digits.
          EXPECT_EQ(c.max, tag == "CNPJ" ? 14 : 11);
          EXPECT_TRUE(tag == "CNPJ" || tag == "CPF");
          break;
        case TTipoCampoNFe::Codigo:
          // Each code of the list fits the row's sizes.
          for (const std::string& v : e->valores) {
            EXPECT_GE(static_cast<int>(v.size()), c.min) << v;
            EXPECT_LE(static_cast<int>(v.size()), c.max) << v;
          }
          if (e->valores.empty() && e->max >= 0) {
            EXPECT_EQ(c.max, e->max) << e->tipo;
          }
          break;
        case TTipoCampoNFe::Texto:
        case TTipoCampoNFe::Digitos:
        case TTipoCampoNFe::Inteiro: {
          EXPECT_EQ(e->casasMax, -1) << e->tipo;
          // Binary in base 64: the schema counts bytes, the row characters.
          const int max = e->tipo == "base64Binary" && e->max >= 0 ? (e->max + 2) / 3 * 4 : e->max;
          if (max >= 0) {
            EXPECT_EQ(c.max, max) << e->tipo;
          }
          // The values a list admits fit the row's sizes.
          for (const std::string& v : e->valores) {
            EXPECT_GE(static_cast<int>(v.size()), c.min) << v;
            EXPECT_LE(static_cast<int>(v.size()), c.max) << v;
          }
          // A text type sets its shortest size, or takes one character at least; a pattern the
          // sizes cannot be read from holds alone (the writer's schema check applies it).
          if (e->valores.empty() && (e->min >= 0 || e->padroes.empty())) {
            EXPECT_EQ(c.min, e->min >= 0 ? (e->tipo == "base64Binary" ? max : e->min) : 1)
                << e->tipo;
          }
          break;
        }
      }
      if (c.tipo == TTipoCampoNFe::Digitos || c.tipo == TTipoCampoNFe::Inteiro) {
        for (const std::string& p : e->padroes) {
          const bool letras = std::any_of(p.begin(), p.end(), [](char ch) {
            return std::isalpha(static_cast<unsigned char>(ch)) != 0;
          });
          EXPECT_FALSE(letras) << "the schema takes more than digits: " << p;
        }
      }
    }
  }
}

// The fields of a TXT record, in order, for one version of the TXT layout.
std::vector<std::string> CamposDoRegistroTXT(const std::string& versao, const std::string& id) {
  const std::string layout = MontarLayoutTXT(versao);
  const std::string inicio = "<" + id + ">";
  std::vector<std::string> r;
  for (std::size_t p = 0; (p = layout.find(inicio, p)) != std::string::npos; ++p) {
    if (p != 0 && layout[p - 1] != '\r') continue;
    const std::size_t fim = layout.find('\n', p);
    const std::string linha = layout.substr(p, fim - p);
    for (std::size_t b = linha.find('|'); b != std::string::npos; b = linha.find('|', b + 1)) {
      const std::size_t marca = linha.find("\xC2\xA8", b);
      r.push_back(linha.substr(b + 1, marca - b - 1));
    }
  }
  return r;
}

std::string Maiusculas(std::string_view s) {
  std::string r(s);
  for (auto& ch : r)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return r;
}

// The TXT record of a group holds the table's fields of that layout; `aParte` are fields with
// records of their own in that layout, `ordem` says whether the record keeps the table's order.
template <class G>
void ConferirTXT(const TTabelaCamposNFe<G>& tabela, const char* versao, TLeiauteNFe l,
                 const char* id, const std::vector<std::string>& aParte = {}, bool ordem = true) {
  SCOPED_TRACE(std::string(id) + " TXT " + versao);
  std::vector<std::string> esperado;
  for (const auto& c : tabela.campos) {
    const std::string tag(c.tag.texto);
    if (!c.NoLeiaute(l) || std::find(aParte.begin(), aParte.end(), tag) != aParte.end())
      continue;
    esperado.push_back(Maiusculas(tag));
  }
  std::vector<std::string> txt = CamposDoRegistroTXT(versao, id);
  if (!ordem) {
    std::sort(esperado.begin(), esperado.end());
    std::sort(txt.begin(), txt.end());
  }
  EXPECT_EQ(txt, esperado);
}

}  // namespace

TEST(TabelasDeCampos, ConferemComOEsquemaDeCadaLeiaute) {
  ConferirComEsquema(CamposICMSTot());
  ConferirComEsquema(CamposRetTrib());
  ConferirComEsquema(CamposRetTransp());
  ConferirComEsquema(CamposICMSUFDest());
  for (int g = 0; g < kGruposIcms; ++g) ConferirComEsquema(CamposICMS(static_cast<TGrupoIcms>(g)));
  for (const auto g : {TGrupoPisCofins::Aliq, TGrupoPisCofins::Qtde, TGrupoPisCofins::NT,
                       TGrupoPisCofins::Outr}) {
    ConferirComEsquema(CamposPIS(g));
    ConferirComEsquema(CamposCOFINS(g));
  }
  ConferirComEsquema(CamposPISST());
  ConferirComEsquema(CamposCOFINSST());
  ConferirComEsquema(CamposIPI());
  ConferirComEsquema(CamposIPITrib());
  ConferirComEsquema(CamposIPINT());
  ConferirComEsquema(CamposII());
  ConferirComEsquema(CamposISSQN());
  ConferirComEsquema(CamposImpostoDevol());
  ConferirComEsquema(CamposIPIDevol());
  ConferirComEsquema(CamposISSQNtot());
  ConferirComEsquema(CamposTransp());
  ConferirComEsquema(CamposTransporta());
  ConferirComEsquema(CamposVeicTransp());
  ConferirComEsquema(CamposReboque());
  ConferirComEsquema(CamposVol());
  ConferirComEsquema(CamposLacres());
  ConferirComEsquema(CamposFat());
  ConferirComEsquema(CamposDup());
  ConferirComEsquema(CamposInfAdic());
  ConferirComEsquema(CamposObsCont());
  ConferirComEsquema(CamposObsFisco());
  ConferirComEsquema(CamposProcRef());
  ConferirComEsquema(CamposExporta());
  ConferirComEsquema(CamposCompra());
  ConferirComEsquema(CamposCana());
  ConferirComEsquema(CamposForDia());
  ConferirComEsquema(CamposDeduc());
  ConferirComEsquema(CamposInfRespTec());
  ConferirComEsquema(CamposIde());
  ConferirComEsquema(CamposNFref());
  ConferirComEsquema(CamposRefNF());
  ConferirComEsquema(CamposRefNFP());
  ConferirComEsquema(CamposRefECF());
  ConferirComEsquema(CamposEmit());
  ConferirComEsquema(CamposEnderEmit());
  ConferirComEsquema(CamposAvulsa());
  ConferirComEsquema(CamposDest());
  ConferirComEsquema(CamposEnderDest());
  ConferirComEsquema(CamposRetirada());
  ConferirComEsquema(CamposEntrega());
  ConferirComEsquema(CamposAutXML());
  ConferirComEsquema(CamposPag());
  ConferirComEsquema(CamposDetPag(), "pag");
  ConferirComEsquema(CamposCard(), "pag/card");
  ConferirComEsquema(CamposVeicProd());
  ConferirComEsquema(CamposMed());
  ConferirComEsquema(CamposArma());
  ConferirComEsquema(CamposComb());
  ConferirComEsquema(CamposCIDE());
  ConferirComEsquema(CamposEncerrante());
}

// The product and its lists. The customs codes are fields of the product repeated up to eight
// times: checked with its table, and alone.
TEST(TabelasDeCampos, OProdutoESuasListasConferemComOEsquema) {
  ConferirComEsquema(CamposProd(), nullptr, &CamposNVE());
  ConferirComEsquema(CamposNVE(), nullptr, &CamposProd());
  ConferirComEsquema(CamposDI());
  ConferirComEsquema(CamposAdi());
  ConferirComEsquema(CamposDetExport());
  ConferirComEsquema(CamposExportInd());
  ConferirComEsquema(CamposRastro());
  ConferirComEsquema(CamposDet());
  ConferirComEsquema(CamposImposto());
}

// The TXT record of the totals keeps an order of its own (the 3.10 file gives the sharing values
// between the states records of their own, the 4.00 one puts the poverty fund before them): it
// must still hold the table's fields of each layout.
TEST(TabelasDeCampos, RegistroTXTDosTotaisTemOsCamposDaTabela) {
  ConferirTXT(CamposICMSTot(), "2.00", lnf200, "W02");
  ConferirTXT(CamposICMSTot(), "3.10", lnf310, "W02", {"vFCPUFDest", "vICMSUFDest", "vICMSUFRemet"});
  ConferirTXT(CamposICMSTot(), "4.00", lnf400, "W02", {}, false);
}

// The schema reader the checks above rely on sees what the files say, through named types,
// inline restrictions and patterns, so a row one size too narrow or one place short is caught.
TEST(TabelasDeCampos, OLeitorDoEsquemaVeOQueOArquivoDiz) {
  const EsquemaXsd& e = Esquema("leiauteNFe_v4.00.xsd");
  const auto filhos = e.Filhos("transp/retTransp");
  std::map<std::string, ElementoXsd> porNome;
  for (const auto& f : filhos) porNome[f.nome] = f;
  ASSERT_EQ(porNome.count("pICMSRet"), 1u);
  EXPECT_EQ(porNome["pICMSRet"].casasMax, 4);
  EXPECT_EQ(porNome["pICMSRet"].max, 7);
  EXPECT_EQ(porNome["vServ"].casasMax, 2);
  EXPECT_EQ(porNome["vServ"].max, 15);
  EXPECT_EQ(porNome["cMunFG"].min, 7);
  EXPECT_EQ(porNome["cMunFG"].max, 7);
  const auto tot = e.Filhos("total/ICMSTot");
  ASSERT_FALSE(tot.empty());
  EXPECT_EQ(tot.back().nome, "vTotTrib");
  EXPECT_EQ(tot.back().minOccurs, 0);
  // Groups reached through named types and choices.
  const auto fone = e.Filhos("infRespTec");
  bool achou = false;
  for (const auto& f : fone)
    if (f.nome == "fone") {
      achou = true;
      EXPECT_EQ(f.min, 6);
      EXPECT_EQ(f.max, 14);
    }
  EXPECT_TRUE(achou);
  const auto veiculo = e.Filhos("det/prod/veicProd");
  std::map<std::string, ElementoXsd> v;
  for (const auto& f : veiculo) v[f.nome] = f;
  EXPECT_EQ(v["cilin"].min, 1);
  EXPECT_EQ(v["cilin"].max, 4);
  EXPECT_EQ(v["CMT"].max, 9);
}
