// The field tables of the NF-e groups held to the official schema of each layout they name, read
// from the XSD files: the same elements in the same order, and of each one the occurrence, the
// sizes and the decimal places, so the writer refuses nothing the schema admits and rounds
// nothing it allows. The TXT records of the tables' groups hold the same fields.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/DataHora.h"
#include "document/fcLayoutTXT.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"
#include "document/fcNFeW.h"
#include "document/fcNFe_Campos.h"
#include "tests/document/EsquemaXsd.h"
#include "tests/document/NotasExemplo.h"
#include "tests/document/TodasAsTabelas.h"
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

// --- Every row of every table, written and read ------------------------------------------------
//
// For each row, in each layout it belongs to: a value set through the model (and the field
// marked present, so that a field of a block goes out as its block) is written in its tag under
// its group's path with the text its kind makes of it, and read back equal. The tables are
// listed below with how to reach their group in the model and what makes the group written.

namespace {

using fiscorra::test::CadaTabela;

constexpr TLeiauteNFe kTodosOsLeiautesDoTeste[] = {lnf110, lnf200, lnf300, lnf310, lnf400};

double VersaoDo(TLeiauteNFe l) {
  switch (l) {
    case lnf110:
      return 1.10;
    case lnf200:
      return 2.00;
    case lnf300:
      return 3.00;
    case lnf310:
      return 3.10;
    default:
      return 4.00;
  }
}

// A text of digits the row's sizes take: written as it stands by every kind of text.
std::string DigitosDoTamanho(int min, int max) {
  const int n = std::max(1, std::min(max > 0 ? max : 5, std::max(min, 5)));
  std::string r;
  for (int i = 0; i < n; ++i) r += static_cast<char>('1' + i % 9);
  return r;
}

// A code of the row's list other than the one the model starts with.
template <class G>
std::string OutroCodigo(const TCampoNFe<G>& f, G& g) {
  const std::string inicial = f.codigo->escrever(g);
  for (const char* c :
       {"1", "2", "3", "01", "02", "10", "S", "N", "9", "99", "0", "00", "4", "5", "2B", "2C"}) {
    G teste = g;
    if (f.codigo->ler(teste, c) && f.codigo->escrever(teste) == c && c != inicial) {
      f.codigo->ler(g, c);
      return c;
    }
  }
  return {};
}

// Sets the row's value in `g` and returns the text the element must hold (for a date and time,
// what it begins with).
template <class G>
std::string Atribuir(const TCampoNFe<G>& f, G& g, TLeiauteNFe l) {
  using T = TTipoCampoNFe;
  g.Presencas.Marcar(f.tag.texto);
  switch (f.tipo) {
    case T::Valor2:
      g.*f.moeda = core::Currency(12.34);
      return "12.34";
    case T::Percentual:
      g.*f.moeda = core::Currency(12.34);
      return l == lnf310 || l == lnf400 ? "12.3400" : "12.34";
    case T::Decimal4:
      g.*f.moeda = core::Currency(1.2345);
      return "1.2345";
    case T::Decimal3:
      g.*f.moeda = core::Currency(1.234);
      return "1.234";
    case T::Decimal10:
      g.*f.real = 1.5;
      return "1.5000000000";
    case T::Texto:
    case T::Digitos:
      g.*f.texto = DigitosDoTamanho(f.min, f.max);
      return g.*f.texto;
    case T::Inteiro: {
      const std::string d = DigitosDoTamanho(std::max<int>(f.min, 1), std::max<int>(f.min, 1));
      g.*f.inteiro = std::stoi(d);
      return d;
    }
    case T::Codigo:
      return OutroCodigo(f, g);
    case T::Data:
      g.*f.real = core::CodificarData(2021, 3, 4);
      return "2021-03-04";
    case T::DataHora:
      g.*f.real = core::CodificarDataHora(2021, 3, 4, 5, 6, 7);
      return "2021-03-04T05:06:07";
    case T::Hora:
      g.*f.real = core::CodificarHora(5, 6, 7);
      return "05:06:07";
    case T::CNPJCPF:
      g.*f.texto = f.tag.texto == "CPF" ? "12345678909" : "11222333000181";
      return g.*f.texto;
  }
  return {};
}

// Whether the row's value read back is the one set.
template <class G>
bool LidoIgual(const TCampoNFe<G>& f, const G& escrito, const G& lido) {
  using T = TTipoCampoNFe;
  switch (f.tipo) {
    case T::Valor2:
    case T::Percentual:
    case T::Decimal4:
    case T::Decimal3:
      return lido.*f.moeda == escrito.*f.moeda;
    case T::Decimal10:
    case T::Data:
    case T::DataHora:
    case T::Hora:
      return lido.*f.real == escrito.*f.real;
    case T::Texto:
    case T::Digitos:
    case T::CNPJCPF:
      return lido.*f.texto == escrito.*f.texto;
    case T::Inteiro:
      return lido.*f.inteiro == escrito.*f.inteiro;
    case T::Codigo:
      return f.codigo->escrever(lido) == f.codigo->escrever(escrito);
  }
  return false;
}

// The element a path names under infNFe, each step the first child of that name; null when
// absent.
xmlNode* Elemento(xmlNode* infNFe, const std::string& caminho) {
  xmlNode* atual = infNFe;
  for (std::size_t p = 0; atual && p <= caminho.size();) {
    const std::size_t fim = std::min(caminho.find('/', p), caminho.size());
    const std::string passo = caminho.substr(p, fim - p);
    xmlNode* achado = nullptr;
    for (xmlNode* c = atual->children; c && !achado; c = c->next)
      if (c->type == XML_ELEMENT_NODE && passo == reinterpret_cast<const char*>(c->name))
        achado = c;
    atual = achado;
    p = fim + 1;
  }
  return atual;
}

xmlNode* InfNFe(xmlNode* n) {
  for (; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE &&
        std::string(reinterpret_cast<const char*>(n->name)) == "infNFe")
      return n;
    if (xmlNode* d = InfNFe(n->children)) return d;
  }
  return nullptr;
}

std::string TextoDe(xmlNode* no, const TTagNFe& tag, bool atributo) {
  xmlChar* v =
      atributo ? xmlGetProp(no, BAD_CAST std::string(tag.texto).c_str()) : xmlNodeGetContent(no);
  std::string r = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return r;
}

// A table, how to reach its group in a document and what makes the group written.
template <class G>
struct GrupoDaTabela {
  const TTabelaCamposNFe<G>& tabela;
  G& (*alvo)(TNFe&);
  void (*preparar)(TNFe&, TLeiauteNFe) = nullptr;
  // Rows whose text the writer makes of more than the value (the access key's parts, a code
  // the layout fixes): their tags.
  std::vector<std::string_view> feitosPeloEscritor = {};
  int modelo = 55;
  const char* caminhoAntes400 = nullptr;  // the group's path before 4.00, where it differs
};

// The rows of a table in one layout, in one document with all their values set, or one by one
// (`so`): a row whose value the others' change (two rows of one member, a block another turns
// off, a code that changes the group's rule) is judged in a document of its own. Returns the
// rows that fail; alone, each failure is reported.
template <class G>
std::vector<const TCampoNFe<G>*> ConferirNoDocumento(const GrupoDaTabela<G>& grupo,
                                                     TLeiauteNFe l,
                                                     const std::vector<const TCampoNFe<G>*>& linhas,
                                                     bool so) {
  std::vector<const TCampoNFe<G>*> falhas;
  TNFe nfe;
  fiscorra::test::NFe400(nfe);
  nfe.infNFe.SetVersao(VersaoDo(l));
  nfe.Ide.tpAmb = core::TfcTipoAmbiente::taProducao;
  nfe.Ide.modelo = grupo.modelo;
  if (grupo.preparar) grupo.preparar(nfe, l);
  G& g = grupo.alvo(nfe);
  std::vector<std::string> esperados;
  for (const auto* f : linhas) {
    // A block inside another goes out with that one.
    if (f->dentroDe)
      for (const auto& o : grupo.tabela.campos)
        if (o.bloco == f->dentroDe) g.Presencas.Marcar(o.tag.texto);
    esperados.push_back(Atribuir(*f, g, l));
    if (so) {
      EXPECT_FALSE(esperados.back().empty()) << "no value for the row";
    }
  }
  const G escrito = g;

  TNFeW w(nfe);
  w.EscreverXML();
  const std::string& xml = w.Gerador.ArquivoFormatoXML;
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET),
      xmlFreeDoc);
  if (so) {
    EXPECT_TRUE(doc) << xml;
  }
  const std::string caminho =
      l != lnf400 && grupo.caminhoAntes400 ? grupo.caminhoAntes400 : grupo.tabela.caminho;
  xmlNode* pai = doc ? Elemento(InfNFe(xmlDocGetRootElement(doc.get())), caminho) : nullptr;
  if (so) {
    EXPECT_TRUE(pai) << "group not written\n" << xml;
  }

  TNFe lido;
  TNFeR leitor(lido);
  leitor.Leitor.SetArquivo(xml);
  bool leu = false;
  try {
    leu = leitor.InterpretarXML();
  } catch (const core::Exception& e) {
    if (so) ADD_FAILURE() << e.Message();
  }

  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const auto& f = *linhas[i];
    const std::string_view tag = f.tag.texto;
    xmlNode* no = f.atributo ? pai : nullptr;
    if (pai && !f.atributo)
      for (xmlNode* c = pai->children; c && !no; c = c->next)
        if (c->type == XML_ELEMENT_NODE && tag == reinterpret_cast<const char*>(c->name)) no = c;
    std::string esperado = esperados[i];
    // The unit values had four places before 2.00.
    if (f.tipo == TTipoCampoNFe::Decimal10 && l == lnf110 &&
        std::string_view(grupo.tabela.caminho) == "det/prod")
      esperado = "1.5000";
    const std::string texto = no ? TextoDe(no, f.tag, f.atributo) : std::string();
    const bool textoCerto =
        f.tipo == TTipoCampoNFe::DataHora ? texto.starts_with(esperado) : texto == esperado;
    const bool lidoCerto = leu && LidoIgual(f, escrito, grupo.alvo(lido));
    if (no && !esperado.empty() && textoCerto && lidoCerto) continue;
    falhas.push_back(&f);
    if (!so) continue;
    SCOPED_TRACE(std::string(f.id) + "/" + std::string(tag));
    EXPECT_TRUE(no) << "field not written\n" << xml;
    EXPECT_TRUE(!no || textoCerto) << texto << " written, " << esperado << " expected";
    EXPECT_TRUE(lidoCerto) << "read back otherwise";
  }
  return falhas;
}

template <class G>
void ConferirLinhas(const GrupoDaTabela<G>& grupo, std::set<const void*>& vistas) {
  vistas.insert(&grupo.tabela);
  SCOPED_TRACE(grupo.tabela.caminho);
  for (const TLeiauteNFe l : kTodosOsLeiautesDoTeste) {
    SCOPED_TRACE(std::to_string(VersaoDo(l)).substr(0, 4));
    std::vector<const TCampoNFe<G>*> linhas;
    for (const auto& f : grupo.tabela.campos)
      if (f.NoLeiaute(l) && std::find(grupo.feitosPeloEscritor.begin(),
                                      grupo.feitosPeloEscritor.end(),
                                      f.tag.texto) == grupo.feitosPeloEscritor.end())
        linhas.push_back(&f);
    if (linhas.empty()) continue;
    for (const auto* f : ConferirNoDocumento(grupo, l, linhas, false))
      ConferirNoDocumento(grupo, l, {f}, true);
  }
}

TDetCollectionItem& Item(TNFe& n) { return n.Det.ObterItem(0); }
TImposto& Imposto(TNFe& n) { return Item(n).Imposto; }

// An ICMS group of the normal regime or of the Simples Nacional, chosen by its code.
template <TGrupoIcms Grupo>
void PrepararIcms(TNFe& n, TLeiauteNFe) {
  using core::TfcCSOSNIcms;
  using core::TfcCSTIcms;
  auto& i = Imposto(n).ICMS;
  i = TICMS();
  constexpr TfcCSTIcms cst[] = {TfcCSTIcms::cst00,     TfcCSTIcms::cst10,   TfcCSTIcms::cst20,
                                TfcCSTIcms::cst30,     TfcCSTIcms::cst40,   TfcCSTIcms::cst51,
                                TfcCSTIcms::cst60,     TfcCSTIcms::cst70,   TfcCSTIcms::cst90,
                                TfcCSTIcms::cstPart10, TfcCSTIcms::cstRep41};
  constexpr TfcCSOSNIcms csosn[] = {TfcCSOSNIcms::csosn101, TfcCSOSNIcms::csosn102,
                                    TfcCSOSNIcms::csosn201, TfcCSOSNIcms::csosn202,
                                    TfcCSOSNIcms::csosn500, TfcCSOSNIcms::csosn900};
  const int g = static_cast<int>(Grupo);
  if (g < 11) {
    n.Emit.CRT = core::TfcCRT::crtRegimeNormal;
    i.CST = cst[g];
  } else {
    n.Emit.CRT = core::TfcCRT::crtSimplesNacional;
    i.CSOSN = csosn[g - 11];
  }
}

template <TGrupoPisCofins Grupo>
void PrepararPisCofins(TNFe& n, TLeiauteNFe) {
  constexpr core::TfcCstPis pis[] = {core::TfcCstPis::pis01, core::TfcCstPis::pis03,
                                     core::TfcCstPis::pis04, core::TfcCstPis::pis99};
  constexpr core::TfcCstCofins cofins[] = {core::TfcCstCofins::cof01, core::TfcCstCofins::cof03,
                                           core::TfcCstCofins::cof04, core::TfcCstCofins::cof99};
  Imposto(n).PIS = TPIS();
  Imposto(n).PIS.CST = pis[static_cast<int>(Grupo)];
  Imposto(n).COFINS = TCOFINS();
  Imposto(n).COFINS.CST = cofins[static_cast<int>(Grupo)];
}

// A service item: the service tax in place of the goods' taxes.
void PrepararServico(TNFe& n, TLeiauteNFe l) {
  auto& imp = Imposto(n);
  imp.ICMS = TICMS();
  imp.ISSQN.cMunFG = 3550308;
  imp.ISSQN.cListServ = l == lnf310 || l == lnf400 ? "14.01" : "1401";
  if (l == lnf200 || l == lnf300) imp.ISSQN.cSitTrib = core::TfcISSQNcSitTrib::ISSQNcSitTribNORMAL;
}

// A card payment (before 4.00 payments are the NFC-e's).
void PrepararCartao(TNFe& n, TLeiauteNFe) {
  n.pag.ObterItem(0).tPag = core::TfcFormaPagamento::fpCartaoCredito;
}

template <class L>
void UmItem(L& lista) {
  if (lista.Count() == 0) lista.Incluir();
}

}  // namespace

TEST(TabelasDeCampos, CadaLinhaEscritaNaSuaTagELidaIgualEmCadaLeiaute) {
  std::set<const void*> vistas;
  const auto conferir = [&](const auto& grupo) { ConferirLinhas(grupo, vistas); };
  // The identification: the numeric code and the check digit are the key's; the pieces of the
  // key (state, model, series, number) are written as they are.
  conferir(GrupoDaTabela<TIde>{CamposIde(),
                               [](TNFe& n) -> TIde& { return n.Ide; },
                               [](TNFe& n, TLeiauteNFe) {
                                 // The time of leaving goes with its date; the contingency's
                                 // reason with its time.
                                 n.Ide.dSaiEnt = core::CodificarDataHora(2021, 3, 4, 5, 6, 7);
                                 n.Ide.dhCont = core::CodificarDataHora(2021, 3, 4, 5, 6, 7);
                                 n.Ide.xJust = "Justificativa de teste";
                               },
                               {"cNF", "cDV"}});
  conferir(GrupoDaTabela<TNFrefCollectionItem>{
      CamposNFref(), [](TNFe& n) -> TNFrefCollectionItem& { return n.Ide.NFref.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(n.Ide.NFref); }});
  conferir(GrupoDaTabela<TRefNF>{CamposRefNF(),
                                 [](TNFe& n) -> TRefNF& { return n.Ide.NFref.ObterItem(0).RefNF; },
                                 [](TNFe& n, TLeiauteNFe) {
                                   UmItem(n.Ide.NFref);
                                   if (n.Ide.NFref.ObterItem(0).RefNF.nNF == 0)
                                     n.Ide.NFref.ObterItem(0).RefNF.nNF = 1;
                                 }});
  conferir(GrupoDaTabela<TRefNFP>{
      CamposRefNFP(), [](TNFe& n) -> TRefNFP& { return n.Ide.NFref.ObterItem(0).RefNFP; },
      [](TNFe& n, TLeiauteNFe) {
        UmItem(n.Ide.NFref);
        if (n.Ide.NFref.ObterItem(0).RefNFP.nNF == 0) n.Ide.NFref.ObterItem(0).RefNFP.nNF = 1;
      }});
  // The operation counter is written as a number of six digits.
  conferir(
      GrupoDaTabela<TRefECF>{CamposRefECF(),
                             [](TNFe& n) -> TRefECF& { return n.Ide.NFref.ObterItem(0).RefECF; },
                             [](TNFe& n, TLeiauteNFe) {
                               UmItem(n.Ide.NFref);
                               if (n.Ide.NFref.ObterItem(0).RefECF.nCOO.empty())
                                 n.Ide.NFref.ObterItem(0).RefECF.nCOO = "123456";
                             },
                             {"nCOO"}});
  // The activity goes with a municipal registration.
  conferir(GrupoDaTabela<TEmit>{CamposEmit(), [](TNFe& n) -> TEmit& { return n.Emit; },
                                [](TNFe& n, TLeiauteNFe) { n.Emit.IM = "12345"; }});
  // The issuer's country is Brazil's code whatever the model holds.
  conferir(GrupoDaTabela<DadosEndereco>{CamposEnderEmit(),
                                        [](TNFe& n) -> DadosEndereco& { return n.Emit.EnderEmit; },
                                        nullptr,
                                        {"cPais"}});
  conferir(GrupoDaTabela<TAvulsa>{CamposAvulsa(), [](TNFe& n) -> TAvulsa& { return n.Avulsa; },
                                  [](TNFe& n, TLeiauteNFe) {
                                    if (n.Avulsa.CNPJ.empty()) n.Avulsa.CNPJ = "11222333000181";
                                  }});
  // The foreign recipient's identification takes the place of the CNPJ (its own table row is
  // checked with a foreign recipient's document elsewhere); the IE follows its indicator.
  conferir(GrupoDaTabela<TDest>{CamposDest(),
                                [](TNFe& n) -> TDest& { return n.Dest; },
                                nullptr,
                                {"idEstrangeiro", "indIEDest"}});
  conferir(GrupoDaTabela<DadosEndereco>{CamposEnderDest(),
                                        [](TNFe& n) -> DadosEndereco& { return n.Dest.EnderDest; },
                                        nullptr,
                                        {"cPais"}});
  conferir(GrupoDaTabela<DadosLocal>{CamposRetirada(),
                                     [](TNFe& n) -> DadosLocal& { return n.Retirada; },
                                     [](TNFe& n, TLeiauteNFe) {
                                       if (n.Retirada.xLgr.empty())
                                         n.Retirada.xLgr = "Rua da Retirada";
                                     }});
  conferir(GrupoDaTabela<DadosLocal>{CamposEntrega(),
                                     [](TNFe& n) -> DadosLocal& { return n.Entrega; },
                                     [](TNFe& n, TLeiauteNFe) {
                                       if (n.Entrega.xLgr.empty())
                                         n.Entrega.xLgr = "Rua da Entrega";
                                     }});
  conferir(GrupoDaTabela<TautXMLCollectionItem>{
      CamposAutXML(), [](TNFe& n) -> TautXMLCollectionItem& { return n.autXML.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(n.autXML); }});
  // The item's number is its position.
  conferir(GrupoDaTabela<TDetCollectionItem>{CamposDet(), Item, nullptr, {"nItem"}});
  // The scale indicator and the maker go with the substitution code.
  conferir(GrupoDaTabela<TProd>{CamposProd(), [](TNFe& n) -> TProd& { return Item(n).Prod; },
                                [](TNFe& n, TLeiauteNFe) {
                                  if (Item(n).Prod.CEST.empty()) Item(n).Prod.CEST = "1234567";
                                }});
  conferir(GrupoDaTabela<TNVECollectionItem>{
      CamposNVE(), [](TNFe& n) -> TNVECollectionItem& { return Item(n).Prod.NVE.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(Item(n).Prod.NVE); }});
  conferir(GrupoDaTabela<TDICollectionItem>{
      CamposDI(), [](TNFe& n) -> TDICollectionItem& { return Item(n).Prod.DI.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(Item(n).Prod.DI); }});
  conferir(GrupoDaTabela<TAdiCollectionItem>{
      CamposAdi(),
      [](TNFe& n) -> TAdiCollectionItem& { return Item(n).Prod.DI.ObterItem(0).adi.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) {
        UmItem(Item(n).Prod.DI);
        UmItem(Item(n).Prod.DI.ObterItem(0).adi);
      }});
  conferir(GrupoDaTabela<TdetExportCollectionItem>{
      CamposDetExport(),
      [](TNFe& n) -> TdetExportCollectionItem& { return Item(n).Prod.detExport.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(Item(n).Prod.detExport); }});
  conferir(GrupoDaTabela<TdetExportCollectionItem>{
      CamposExportInd(),
      [](TNFe& n) -> TdetExportCollectionItem& { return Item(n).Prod.detExport.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) {
        UmItem(Item(n).Prod.detExport);
        auto& e = Item(n).Prod.detExport.ObterItem(0);
        if (e.chNFe.empty()) e.chNFe = std::string(44, '1');
      }});
  conferir(GrupoDaTabela<TrastroCollectionItem>{
      CamposRastro(),
      [](TNFe& n) -> TrastroCollectionItem& { return Item(n).Prod.rastro.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(Item(n).Prod.rastro); }});
  conferir(GrupoDaTabela<TveicProd>{CamposVeicProd(),
                                    [](TNFe& n) -> TveicProd& { return Item(n).Prod.veicProd; }});
  conferir(GrupoDaTabela<TmedCollectionItem>{
      CamposMed(), [](TNFe& n) -> TmedCollectionItem& { return Item(n).Prod.med.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(Item(n).Prod.med); }});
  conferir(GrupoDaTabela<TarmaCollectionItem>{
      CamposArma(), [](TNFe& n) -> TarmaCollectionItem& { return Item(n).Prod.arma.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(Item(n).Prod.arma); }});
  // A GLP's shares go with its product code.
  conferir(GrupoDaTabela<TComb>{CamposComb(), [](TNFe& n) -> TComb& { return Item(n).Prod.comb; },
                                [](TNFe& n, TLeiauteNFe) {
                                  auto& c = Item(n).Prod.comb;
                                  if (c.cProdANP == 0) c.cProdANP = 210203001;
                                }});
  conferir(GrupoDaTabela<TCIDE>{CamposCIDE(),
                                [](TNFe& n) -> TCIDE& { return Item(n).Prod.comb.CIDE; },
                                [](TNFe& n, TLeiauteNFe) { Item(n).Prod.comb.cProdANP = 1; }});
  conferir(GrupoDaTabela<Tencerrante>{
      CamposEncerrante(), [](TNFe& n) -> Tencerrante& { return Item(n).Prod.comb.encerrante; },
      [](TNFe& n, TLeiauteNFe) { Item(n).Prod.comb.cProdANP = 1; }});
  conferir(GrupoDaTabela<TICMSComb>{CamposICMSComb(),
                                    [](TNFe& n) -> TICMSComb& { return Item(n).Prod.comb.ICMS; },
                                    [](TNFe& n, TLeiauteNFe) { Item(n).Prod.comb.cProdANP = 1; }});
  conferir(GrupoDaTabela<TICMSInter>{
      CamposICMSInter(), [](TNFe& n) -> TICMSInter& { return Item(n).Prod.comb.ICMSInter; },
      [](TNFe& n, TLeiauteNFe) { Item(n).Prod.comb.cProdANP = 1; }});
  conferir(GrupoDaTabela<TICMSCons>{
      CamposICMSCons(), [](TNFe& n) -> TICMSCons& { return Item(n).Prod.comb.ICMSCons; },
      [](TNFe& n, TLeiauteNFe) {
        Item(n).Prod.comb.cProdANP = 1;
        Item(n).Prod.comb.ICMSCons.vICMSSTCons = 1;  // the 1.10 groups go with a value
      }});
  conferir(GrupoDaTabela<TImposto>{CamposImposto(), Imposto});
  // The situation code chooses the group: another code is another group's.
  const auto icms = [](TNFe& n) -> TICMS& { return Imposto(n).ICMS; };
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMS00), icms, PrepararIcms<TGrupoIcms::ICMS00>, {"CST"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMS10), icms, PrepararIcms<TGrupoIcms::ICMS10>, {"CST"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMS20), icms, PrepararIcms<TGrupoIcms::ICMS20>, {"CST"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMS30), icms, PrepararIcms<TGrupoIcms::ICMS30>, {"CST"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMS40), icms, PrepararIcms<TGrupoIcms::ICMS40>, {"CST"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMS51), icms, PrepararIcms<TGrupoIcms::ICMS51>, {"CST"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMS60), icms, PrepararIcms<TGrupoIcms::ICMS60>, {"CST"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMS70), icms, PrepararIcms<TGrupoIcms::ICMS70>, {"CST"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMS90), icms, PrepararIcms<TGrupoIcms::ICMS90>, {"CST"}});
  // The sharing group's state and share make a CST 10 one of sharing; its CST reads 10.
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMSPart), icms, PrepararIcms<TGrupoIcms::ICMSPart>, {"CST"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMSST), icms, PrepararIcms<TGrupoIcms::ICMSST>, {"CST"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMSSN101), icms, PrepararIcms<TGrupoIcms::ICMSSN101>, {"CSOSN"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMSSN102), icms, PrepararIcms<TGrupoIcms::ICMSSN102>, {"CSOSN"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMSSN201), icms, PrepararIcms<TGrupoIcms::ICMSSN201>, {"CSOSN"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMSSN202), icms, PrepararIcms<TGrupoIcms::ICMSSN202>, {"CSOSN"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMSSN500), icms, PrepararIcms<TGrupoIcms::ICMSSN500>, {"CSOSN"}});
  conferir(GrupoDaTabela<TICMS>{
      CamposICMS(TGrupoIcms::ICMSSN900), icms, PrepararIcms<TGrupoIcms::ICMSSN900>, {"CSOSN"}});
  // The situation code chooses the group: the code of another group is not this one's.
  const auto pis = [](TNFe& n) -> TPIS& { return Imposto(n).PIS; };
  const auto cofins = [](TNFe& n) -> TCOFINS& { return Imposto(n).COFINS; };
  conferir(GrupoDaTabela<TPIS>{
      CamposPIS(TGrupoPisCofins::Aliq), pis, PrepararPisCofins<TGrupoPisCofins::Aliq>, {"CST"}});
  conferir(GrupoDaTabela<TPIS>{
      CamposPIS(TGrupoPisCofins::Qtde), pis, PrepararPisCofins<TGrupoPisCofins::Qtde>, {"CST"}});
  conferir(GrupoDaTabela<TPIS>{
      CamposPIS(TGrupoPisCofins::NT), pis, PrepararPisCofins<TGrupoPisCofins::NT>, {"CST"}});
  conferir(GrupoDaTabela<TPIS>{
      CamposPIS(TGrupoPisCofins::Outr), pis, PrepararPisCofins<TGrupoPisCofins::Outr>, {"CST"}});
  conferir(GrupoDaTabela<TCOFINS>{CamposCOFINS(TGrupoPisCofins::Aliq),
                                  cofins,
                                  PrepararPisCofins<TGrupoPisCofins::Aliq>,
                                  {"CST"}});
  conferir(GrupoDaTabela<TCOFINS>{CamposCOFINS(TGrupoPisCofins::Qtde),
                                  cofins,
                                  PrepararPisCofins<TGrupoPisCofins::Qtde>,
                                  {"CST"}});
  conferir(GrupoDaTabela<TCOFINS>{
      CamposCOFINS(TGrupoPisCofins::NT), cofins, PrepararPisCofins<TGrupoPisCofins::NT>, {"CST"}});
  conferir(GrupoDaTabela<TCOFINS>{CamposCOFINS(TGrupoPisCofins::Outr),
                                  cofins,
                                  PrepararPisCofins<TGrupoPisCofins::Outr>,
                                  {"CST"}});
  conferir(
      GrupoDaTabela<TPISST>{CamposPISST(), [](TNFe& n) -> TPISST& { return Imposto(n).PISST; }});
  conferir(GrupoDaTabela<TCOFINSST>{CamposCOFINSST(),
                                    [](TNFe& n) -> TCOFINSST& { return Imposto(n).COFINSST; }});
  // A taxed IPI and a non-taxed one: the code chooses.
  const auto ipi = [](TNFe& n) -> TIPI& { return Imposto(n).IPI; };
  conferir(GrupoDaTabela<TIPI>{CamposIPI(), ipi,
                               [](TNFe& n, TLeiauteNFe) { Imposto(n).IPI.cEnq = "999"; }});
  conferir(GrupoDaTabela<TIPI>{CamposIPITrib(),
                               ipi,
                               [](TNFe& n, TLeiauteNFe) {
                                 Imposto(n).IPI.cEnq = "999";
                                 Imposto(n).IPI.CST = core::TfcCstIpi::ipi50;
                               },
                               {"CST"}});
  conferir(GrupoDaTabela<TIPI>{CamposIPINT(),
                               ipi,
                               [](TNFe& n, TLeiauteNFe) {
                                 Imposto(n).IPI.cEnq = "999";
                                 Imposto(n).IPI.CST = core::TfcCstIpi::ipi53;
                               },
                               {"CST"}});
  conferir(GrupoDaTabela<TII>{CamposII(), [](TNFe& n) -> TII& { return Imposto(n).II; }});
  // The service's situation code makes a service item of 2.00 and 3.00.
  conferir(GrupoDaTabela<TISSQN>{CamposISSQN(),
                                 [](TNFe& n) -> TISSQN& { return Imposto(n).ISSQN; },
                                 PrepararServico,
                                 {"cSitTrib"}});
  conferir(GrupoDaTabela<TICMSUFDest>{CamposICMSUFDest(),
                                      [](TNFe& n) -> TICMSUFDest& { return Imposto(n).ICMSUFDest; },
                                      [](TNFe& n, TLeiauteNFe) {
                                        if (Imposto(n).ICMSUFDest.pICMSInterPart == 0)
                                          Imposto(n).ICMSUFDest.pICMSInterPart = 1;
                                      }});
  const auto devolvido = [](TNFe& n, TLeiauteNFe) {
    if (Item(n).pDevol == 0) Item(n).pDevol = 1;
  };
  conferir(GrupoDaTabela<TDetCollectionItem>{CamposImpostoDevol(), Item, devolvido});
  conferir(GrupoDaTabela<TDetCollectionItem>{CamposIPIDevol(), Item, devolvido});
  conferir(GrupoDaTabela<TICMSTot>{CamposICMSTot(),
                                   [](TNFe& n) -> TICMSTot& { return n.Total.ICMSTot; }});
  conferir(GrupoDaTabela<TISSQNtot>{CamposISSQNtot(),
                                    [](TNFe& n) -> TISSQNtot& { return n.Total.ISSQNtot; },
                                    [](TNFe& n, TLeiauteNFe) {
                                      if (n.Total.ISSQNtot.vServ == 0) n.Total.ISSQNtot.vServ = 1;
                                    }});
  conferir(GrupoDaTabela<TretTrib>{CamposRetTrib(),
                                   [](TNFe& n) -> TretTrib& { return n.Total.retTrib; }});
  conferir(GrupoDaTabela<TTransp>{CamposTransp(), [](TNFe& n) -> TTransp& { return n.Transp; }});
  conferir(GrupoDaTabela<TTransporta>{CamposTransporta(),
                                      [](TNFe& n) -> TTransporta& { return n.Transp.Transporta; }});
  conferir(GrupoDaTabela<TretTransp>{CamposRetTransp(),
                                     [](TNFe& n) -> TretTransp& { return n.Transp.retTransp; }});
  conferir(GrupoDaTabela<TveicTransp>{CamposVeicTransp(),
                                      [](TNFe& n) -> TveicTransp& { return n.Transp.veicTransp; }});
  conferir(GrupoDaTabela<TreboqueCollectionItem>{
      CamposReboque(),
      [](TNFe& n) -> TreboqueCollectionItem& { return n.Transp.Reboque.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(n.Transp.Reboque); }});
  conferir(GrupoDaTabela<TVolCollectionItem>{
      CamposVol(), [](TNFe& n) -> TVolCollectionItem& { return n.Transp.Vol.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(n.Transp.Vol); }});
  conferir(GrupoDaTabela<TLacresCollectionItem>{CamposLacres(),
                                                [](TNFe& n) -> TLacresCollectionItem& {
                                                  return n.Transp.Vol.ObterItem(0).Lacres.ObterItem(
                                                      0);
                                                },
                                                [](TNFe& n, TLeiauteNFe) {
                                                  UmItem(n.Transp.Vol);
                                                  UmItem(n.Transp.Vol.ObterItem(0).Lacres);
                                                }});
  conferir(GrupoDaTabela<TFat>{CamposFat(), [](TNFe& n) -> TFat& { return n.Cobr.Fat; }});
  conferir(GrupoDaTabela<TDupCollectionItem>{
      CamposDup(), [](TNFe& n) -> TDupCollectionItem& { return n.Cobr.Dup.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(n.Cobr.Dup); }});
  conferir(
      GrupoDaTabela<TpagCollection>{CamposPag(), [](TNFe& n) -> TpagCollection& { return n.pag; }});
  // Before 4.00 payments are the NFC-e's, each a pag group of its own.
  conferir(GrupoDaTabela<TpagCollectionItem>{
      CamposDetPag(),
      [](TNFe& n) -> TpagCollectionItem& { return n.pag.ObterItem(0); },
      nullptr,
      {},
      65,
      "pag"});
  conferir(GrupoDaTabela<TpagCollectionItem>{
      CamposCard(),
      [](TNFe& n) -> TpagCollectionItem& { return n.pag.ObterItem(0); },
      PrepararCartao,
      {},
      65,
      "pag/card"});
  conferir(
      GrupoDaTabela<TInfAdic>{CamposInfAdic(), [](TNFe& n) -> TInfAdic& { return n.InfAdic; }});
  conferir(GrupoDaTabela<TobsContCollectionItem>{
      CamposObsCont(),
      [](TNFe& n) -> TobsContCollectionItem& { return n.InfAdic.obsCont.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(n.InfAdic.obsCont); }});
  conferir(GrupoDaTabela<TobsFiscoCollectionItem>{
      CamposObsFisco(),
      [](TNFe& n) -> TobsFiscoCollectionItem& { return n.InfAdic.obsFisco.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(n.InfAdic.obsFisco); }});
  conferir(GrupoDaTabela<TprocRefCollectionItem>{
      CamposProcRef(),
      [](TNFe& n) -> TprocRefCollectionItem& { return n.InfAdic.procRef.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) { UmItem(n.InfAdic.procRef); }});
  conferir(GrupoDaTabela<TExporta>{CamposExporta(), [](TNFe& n) -> TExporta& { return n.exporta; },
                                   [](TNFe& n, TLeiauteNFe) {
                                     // The group goes with its state and place of shipment.
                                     n.exporta.UFembarq = n.exporta.UFSaidaPais = "SP";
                                     n.exporta.xLocEmbarq = n.exporta.xLocExporta = "Santos";
                                   }});
  conferir(GrupoDaTabela<TCompra>{CamposCompra(), [](TNFe& n) -> TCompra& { return n.compra; }});
  conferir(GrupoDaTabela<TCana>{CamposCana(), [](TNFe& n) -> TCana& { return n.cana; },
                                [](TNFe& n, TLeiauteNFe) {
                                  if (n.cana.safra.empty()) n.cana.safra = "2021";
                                }});
  conferir(GrupoDaTabela<TForDiaCollectionItem>{
      CamposForDia(), [](TNFe& n) -> TForDiaCollectionItem& { return n.cana.fordia.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) {
        n.cana.safra = "2021";
        UmItem(n.cana.fordia);
      }});
  conferir(GrupoDaTabela<TDeducCollectionItem>{
      CamposDeduc(), [](TNFe& n) -> TDeducCollectionItem& { return n.cana.deduc.ObterItem(0); },
      [](TNFe& n, TLeiauteNFe) {
        n.cana.safra = "2021";
        UmItem(n.cana.deduc);
      }});
  // The security code's hash is made for one key: kept with its identifier.
  conferir(GrupoDaTabela<TinfRespTec>{CamposInfRespTec(),
                                      [](TNFe& n) -> TinfRespTec& { return n.infRespTec; },
                                      [](TNFe& n, TLeiauteNFe) {
                                        auto& r = n.infRespTec;
                                        r.CNPJ = "11222333000181";
                                        TNFeW(n).EscreverXML();  // the key the hash was made for
                                        r.idCSRT = 1;
                                        r.hashCSRT = std::string(28, 'A');
                                      }});

  // Every table of the tables' list is above.
  CadaTabela([&](const auto& t) {
    EXPECT_TRUE(vistas.count(&t)) << t.caminho << " is not checked row by row";
  });
}
