// The field tables of an item's product proper and of its lists: the customs nomenclature
// codes, the import declarations and their additions, the export details and the batches.

#include "core/fcConversao.h"
#include "core/Numero.h"
#include "core/fcConversaoNFe.h"
#include "document/fcNFe_Campos.h"

namespace fiscorra::document {

using namespace fiscorra::core;

namespace {

using T = TTipoCampoNFe;
constexpr std::uint8_t kTodos = kTodosOsLeiautes;
constexpr std::uint8_t kDesde300 = lnf300 | lnf310 | lnf400;
constexpr std::uint8_t kDesde400 = lnf400;
constexpr std::uint8_t kAte310 = lnf200 | lnf300 | lnf310;

constexpr const char* kDescDrawback = "Número do Drawback";
constexpr const char* kDescCEST = "Código Identificador da Substitução Tributária";

// The product. Up to 3.10 the tax-substitution code (CEST) is one optional field; 4.00 gives it
// the scale indicator and the maker's CNPJ, written only with the code: the block of the code.
// The customs codes (NVE) follow NCM, the import declarations and export details indTot, the
// batches and the specific products nFCI; they have tables of their own. NCM became required and
// the total indicator came with 2.00; before it the unit values had four places (the writer's
// version rule). The RECOPI number is one branch of the choice of the specific products: a block
// of its own, required when chosen.
constexpr TCampoNFe<TProd> kProd[] = {
    Campo("I02", "cProd", T::Texto, 1, 60, 1, kTodos, "Código do produto ou serviço",
          &TProd::cProd),
    Campo("I03", "cEAN", T::Texto, 0, 14, 1, kTodos, "Código de Barra do Item", &TProd::cEAN),
    Campo("I04", "xProd", T::Texto, 1, 120, 1, kTodos, "Descrição do Produto ou Serviço",
          &TProd::xProd),
    Campo("I05", "NCM", T::Texto, 2, 8, 0, lnf110, "Código NCM", &TProd::NCM),
    Campo("I05", "NCM", T::Texto, 2, 8, 1, kTodos, "Código NCM", &TProd::NCM).Desde200(),
    Campo("I05w", "CEST", T::Digitos, 7, 7, 0, kAte310, kDescCEST, &TProd::CEST)
        .NoBloco(kBlocoCEST)
        .ComRegistroTXT(lnf310),
    Campo("I05c", "CEST", T::Digitos, 7, 7, 1, kDesde400, kDescCEST, &TProd::CEST)
        .NoBloco(kBlocoCEST),
    Campo<&TProd::indEscala, IndEscalaParaStr, StrParaIndEscala>(
        "I05d", "indEscala", 1, 1, 0, kDesde400, "Indicador de Escala de Produção")
        .NoBloco(kBlocoCEST),
    Campo("I05e", "CNPJFab", T::Texto, 14, 14, 0, kDesde400, "CNPJ do Fabricante da Mercadoria",
          &TProd::CNPJFab)
        .NoBloco(kBlocoCEST),
    Campo("I05f", "cBenef", T::Texto, 8, 10, 0, kDesde400,
          "Código de Benefício Fiscal na UF aplicado ao item", &TProd::cBenef),
    Campo("I06", "EXTIPI", T::Texto, 2, 3, 0, kTodos, "EX_TIPI", &TProd::EXTIPI),
    Campo("I08", "CFOP", T::Digitos, 4, 4, 1, kTodos, "CFOP", &TProd::CFOP),
    Campo("I09", "uCom", T::Texto, 1, 6, 1, kTodos, "Unidade Comercial", &TProd::uCom),
    Campo("I10", "qCom", T::Decimal4, 0, 15, 1, kTodos, "Quantidade Comercial", &TProd::qCom),
    Campo("I10a", "vUnCom", T::Decimal10, 0, 21, 1, kTodos, "Valor Unitário de Comercialização",
          &TProd::vUnCom),
    Campo("I11", "vProd", T::Valor2, 0, 15, 1, kTodos, "Valor Total Bruto dos Produtos ou Serviços",
          &TProd::vProd),
    Campo("I12", "cEANTrib", T::Texto, 0, 14, 1, kTodos, "Código de Barra do Item Tributação",
          &TProd::cEANTrib),
    Campo("I13", "uTrib", T::Texto, 1, 6, 1, kTodos, "Unidade Tributável", &TProd::uTrib),
    Campo("I14", "qTrib", T::Decimal4, 0, 15, 1, kTodos, "Quantidade Tributável", &TProd::qTrib),
    Campo("I14a", "vUnTrib", T::Decimal10, 0, 21, 1, kTodos, "Valor unitário de Tributação",
          &TProd::vUnTrib),
    Campo("I15", "vFrete", T::Valor2, 0, 15, 0, kTodos, "Valor Total do Frete", &TProd::vFrete),
    Campo("I16", "vSeg", T::Valor2, 0, 15, 0, kTodos, "Valor Total do Seguro", &TProd::vSeg),
    Campo("I17", "vDesc", T::Valor2, 0, 15, 0, kTodos, "Valor do desconto", &TProd::vDesc),
    Campo("I17a", "vOutro", T::Valor2, 0, 15, 0, kTodos, "Outras Despesas Acessórias",
          &TProd::vOutro),
    // Codes the layout writes as numbers (here and below) are read as whole numbers first.
    Campo<&TProd::IndTot, IndicadorTotalParaStr, StrParaIndicadorTotal, true>(
        "I17b", "indTot", 1, 1, 1, kTodos, "Indicador de soma no total da NFe")
        .Desde200(),
    Campo("I30", "xPed", T::Texto, 1, 15, 0, kTodos, "Pedido", &TProd::xPed),
    Campo("I31", "nItemPed", T::Digitos, 1, 6, 0, kTodos, "Item do Pedido de Compra da DI – adição",
          &TProd::nItemPed),
    Campo("I70", "nFCI", T::Texto, 36, 36, 0, kTodos, "Número de Controle da FCI", &TProd::nFCI),
    Campo("L109", "nRECOPI", T::Texto, 20, 20, 1, kTodos, "Número do RECOPI", &TProd::nRECOPI)
        .NoBloco(kBlocoRECOPI)
        .ComRegistroTXT(kDesde310),
};

// One customs nomenclature code; the product holds up to eight.
constexpr TCampoNFe<TNVECollectionItem> kNVE[] = {
    Campo("I05a", "NVE", T::Texto, 6, 6, 0, kTodos, "Nomenclatura de Valor Aduaneiro e Estatística",
          &TNVECollectionItem::NVE),
};

// An import declaration: the transport, the kind of import and the third party came with 3.00.
constexpr TCampoNFe<TDICollectionItem> kDI[] = {
    Campo("I19", "nDI", T::Texto, 1, 12, 1, kTodos, "Numero do Documento de Importação DI/DSI/DA",
          &TDICollectionItem::nDi),
    Campo("I20", "dDI", T::Data, 10, 10, 1, kTodos, "Data de registro da DI/DSI/DA",
          &TDICollectionItem::dDi),
    Campo("I21", "xLocDesemb", T::Texto, 1, 60, 1, kTodos, "Local de Desembaraço",
          &TDICollectionItem::xLocDesemb),
    Campo("I22", "UFDesemb", T::Texto, 2, 2, 1, kTodos,
          "Sigla da UF onde ocorreu o Desembaraço Aduaneiro", &TDICollectionItem::UFDesemb),
    Campo("I23", "dDesemb", T::Data, 10, 10, 1, kTodos, "Data do Desembaraço Aduaneiro",
          &TDICollectionItem::dDesemb),
    Campo<&TDICollectionItem::tpViaTransp, TipoViaTranspParaStr, StrParaTipoViaTransp, true>(
        "I23a", "tpViaTransp", 1, 2, 1, kDesde300, "Via de Transporte Internacional"),
    // Required for transport by sea (the writer's rule, which knows whether a document read had
    // it).
    Campo("I23b", "vAFRMM", T::Valor2, 0, 15, 0, kDesde300, "Valor da AFRMM",
          &TDICollectionItem::vAFRMM),
    Campo<&TDICollectionItem::tpIntermedio, TipoIntermedioParaStr, StrParaTipoIntermedio, true>(
        "I23c", "tpIntermedio", 1, 1, 1, kDesde300, "Forma de Importação"),
    Campo("I23d", "CNPJ", T::Texto, 14, 14, 0, kDesde300, "CNPJ(MF)", &TDICollectionItem::CNPJ),
    Campo("I23e", "UFTerceiro", T::Texto, 2, 2, 0, kDesde300, "Sigla da UF",
          &TDICollectionItem::UFTerceiro),
    Campo("I24", "cExportador", T::Texto, 1, 60, 1, kTodos, "Código do exportador",
          &TDICollectionItem::cExportador),
};

// An addition of an import declaration.
constexpr TCampoNFe<TAdiCollectionItem> kAdi[] = {
    Campo("I26", "nAdicao", T::Inteiro, 1, 3, 1, kTodos, "Numero da Adição",
          &TAdiCollectionItem::nAdicao),
    Campo("I27", "nSeqAdic", T::Inteiro, 1, 3, 1, kTodos,
          "Numero seqüencial do item dentro da adição", &TAdiCollectionItem::nSeqAdi),
    Campo("I28", "cFabricante", T::Texto, 1, 60, 1, kTodos, "Fabricante",
          &TAdiCollectionItem::cFabricante),
    Campo("I29", "vDescDI", T::Valor2, 0, 15, 0, kTodos, "Valor do desconto do item da DI – adição",
          &TAdiCollectionItem::vDescDI),
    Campo("I29a", "nDraw", T::Texto, 0, 11, 0, kTodos, kDescDrawback, &TAdiCollectionItem::nDraw),
};

// An export detail, and its indirect export group (written when it holds a registration or a
// key).
constexpr TCampoNFe<TdetExportCollectionItem> kDetExport[] = {
    Campo("I51", "nDraw", T::Texto, 0, 11, 0, kTodos, kDescDrawback,
          &TdetExportCollectionItem::nDraw),
};
constexpr TCampoNFe<TdetExportCollectionItem> kExportInd[] = {
    Campo("I53", "nRE", T::Texto, 0, 12, 1, kTodos, "Número do Registro de Exportação",
          &TdetExportCollectionItem::nRE),
    // The key's letters are kept, as those of a CNPJ with letters.
    Campo("I54", "chNFe", T::Texto, 44, 44, 1, kTodos, "Chave de acesso das NF-e referenciadas",
          &TdetExportCollectionItem::chNFe),
    Campo("I55", "qExport", T::Decimal4, 0, 15, 1, kTodos, "Qtde Exportada",
          &TdetExportCollectionItem::qExport),
};

// A batch of the product (4.00).
constexpr TCampoNFe<TrastroCollectionItem> kRastro[] = {
    Campo("I81", "nLote", T::Texto, 1, 20, 1, kDesde400, "Número do Lote do medicamento",
          &TrastroCollectionItem::nLote),
    Campo("I82", "qLote", T::Decimal3, 0, 11, 1, kDesde400,
          "Quantidade de produto no Lote do medicamento", &TrastroCollectionItem::qLote),
    Campo("I83", "dFab", T::Data, 10, 10, 1, kDesde400, "Data de fabricação",
          &TrastroCollectionItem::dFab),
    Campo("I84", "dVal", T::Data, 10, 10, 1, kDesde400, "Data de validade",
          &TrastroCollectionItem::dVal),
    Campo("I85", "cAgreg", T::Texto, 1, 20, 0, kDesde400, "Código de Agregação",
          &TrastroCollectionItem::cAgreg),
};

// The item: its number, 1 to 990, is the det element's attribute (kept with the product); the
// reader numbers the items by their position and only checks that the attribute is a whole
// number, so reading it through the row keeps nothing.
constexpr TCodigoNFe<TDetCollectionItem> kNumeroDoItem{
    [](const TDetCollectionItem& d) { return InteiroParaTexto(d.Prod.nItem); },
    [](TDetCollectionItem&, std::string_view) { return true; }};
constexpr TCampoNFe<TDetCollectionItem> kDet[] = {
    Campo("H02", "nItem", 1, 3, 1, kTodos, "Numero do item", kNumeroDoItem).Atributo(),
    Campo("V01", "infAdProd", T::Texto, 1, 500, 0, kTodos, "Informações adicionais do Produto",
          &TDetCollectionItem::infAdProd),
};

// The taxes' group: the approximate total of the item's taxes, then the taxes.
constexpr TCampoNFe<TImposto> kImposto[] = {
    Campo("M02", "vTotTrib", T::Valor2, 1, 15, 0, kTodos, "Valor Aproximado Total de Tributos",
          &TImposto::vTotTrib),
};

}  // namespace

const TTabelaCamposNFe<TDetCollectionItem>& CamposDet() {
  static const TTabelaCamposNFe<TDetCollectionItem> t{"det", kDet};
  return t;
}

const TTabelaCamposNFe<TImposto>& CamposImposto() {
  static const TTabelaCamposNFe<TImposto> t{"det/imposto", kImposto};
  return t;
}

const TTabelaCamposNFe<TProd>& CamposProd() {
  static const TTabelaCamposNFe<TProd> t{"det/prod", kProd};
  return t;
}

const TTabelaCamposNFe<TNVECollectionItem>& CamposNVE() {
  static const TTabelaCamposNFe<TNVECollectionItem> t{"det/prod", kNVE};
  return t;
}

const TTabelaCamposNFe<TDICollectionItem>& CamposDI() {
  static const TTabelaCamposNFe<TDICollectionItem> t{"det/prod/DI", kDI};
  return t;
}

const TTabelaCamposNFe<TAdiCollectionItem>& CamposAdi() {
  static const TTabelaCamposNFe<TAdiCollectionItem> t{"det/prod/DI/adi", kAdi};
  return t;
}

const TTabelaCamposNFe<TdetExportCollectionItem>& CamposDetExport() {
  static const TTabelaCamposNFe<TdetExportCollectionItem> t{"det/prod/detExport", kDetExport};
  return t;
}

const TTabelaCamposNFe<TdetExportCollectionItem>& CamposExportInd() {
  static const TTabelaCamposNFe<TdetExportCollectionItem> t{"det/prod/detExport/exportInd",
                                                            kExportInd};
  return t;
}

const TTabelaCamposNFe<TrastroCollectionItem>& CamposRastro() {
  static const TTabelaCamposNFe<TrastroCollectionItem> t{"det/prod/rastro", kRastro};
  return t;
}

}  // namespace fiscorra::document
