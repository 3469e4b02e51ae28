// The NF-e TXT record layouts of the versions 1.10, 2.00, 3.10 and 4.00, as one table in layout
// order: each record says in which versions it exists and which fields it holds there. The field
// names are the XML tags the writer passes to the generator (letter case does not matter to it).
// A record's id is the id the writer gives the XML group (or the lone field) whose values it
// holds, so that every group written gets its records; the id never reaches the TXT itself.

#include "document/fcLayoutTXT.h"

#include <cstdint>
#include <utility>

#include "core/Texto.h"
#include "document/fcNFe_Campos.h"

namespace fiscorra::document {

namespace {

// Versions a record belongs to.
enum : std::uint8_t { V110 = 1, V200 = 2, V310 = 4, V400 = 8 };
constexpr std::uint8_t A12 = V110 | V200, A34 = V310 | V400, A234 = V200 | V310 | V400,
                       TODAS = V110 | V200 | V310 | V400;

constexpr std::string_view kMarcaCampo = "\xC2\xA8";  // "¨": closes a field placeholder

struct Registro {
  std::uint8_t versoes;
  const char* id;      // layout id of the XML group (without the angle brackets)
  const char* nome;    // record name
  const char* campos;  // field names separated by "|"; null: those of the group's field table
  int largura = 11;    // id in brackets, blanks and record name together
  std::string (*tabela)(TLeiauteNFe) = nullptr;  // the fields of the group's table in a layout
};

// A record whose fields are those of a group's field table, in its order.
template <auto Tabela>
std::string CamposDaTabela(TLeiauteNFe l) {
  return NomesTXT(Tabela(), l);
}

// A record of an ICMS group: the fields of its table.
template <TGrupoIcms G>
std::string CamposIcms(TLeiauteNFe l) {
  return NomesTXT(CamposICMS(G), l);
}

// A record of a PIS or COFINS group, or of the rows of one of its blocks (0: of none).
template <TGrupoPisCofins G, int Bloco = -1>
std::string CamposPis(TLeiauteNFe l) {
  return NomesTXT(CamposPIS(G), l, Bloco);
}
template <TGrupoPisCofins G, int Bloco = -1>
std::string CamposCofins(TLeiauteNFe l) {
  return NomesTXT(CamposCOFINS(G), l, Bloco);
}
template <auto Tabela, int Bloco>
std::string CamposDoBloco(TLeiauteNFe l) {
  return NomesTXT(Tabela(), l, Bloco);
}

// The one field of a record of its own (a CNPJ or CPF, a foreign id): the k-th field of the
// table with a record of its own in that layout.
template <auto Tabela, int K>
std::string CampoProprio(TLeiauteNFe l) {
  return std::string(NomeTXTProprio(Tabela(), l, K));
}

// A payment's record holds its card's fields too.
std::string CamposPagamento(TLeiauteNFe l) {
  return NomesTXT(CamposDetPag(), l) + "|" + NomesTXT(CamposCard(), l);
}

// The RECOPI number's own record.
std::string CampoRECOPI(TLeiauteNFe l) {
  for (const auto& c : CamposProd().campos)
    if (c.NoTXT(l) && c.texto == &TProd::nRECOPI) return std::string(c.tag.texto);
  return {};
}

// The totals' record of the 4.00 file: the table's fields, but the values shared between the
// states (records of their own in 3.10) follow the poverty fund there, not the ICMS exemption.
std::string CamposTotais400(TLeiauteNFe l) {
  std::string r, partilha;
  for (const auto& c : CamposICMSTot().campos) {
    if (!c.NoTXT(l)) continue;
    (c.RegistroTXTProprio(lnf310) ? partilha : r) += std::string(c.tag.texto) + '|';
    if (c.moeda == &TICMSTot::vFCP) r += std::exchange(partilha, {});
  }
  r += partilha;
  if (!r.empty()) r.pop_back();  // the last separator
  return r;
}

// The returned goods' record holds its IPI group's value too.
std::string CamposDevolucao(TLeiauteNFe l) {
  return NomesTXT(CamposImpostoDevol(), l) + "|" + NomesTXT(CamposIPIDevol(), l);
}


// The first two lines (NOTA FISCAL and A) are built apart: they carry no placeholders.
constexpr Registro kRegistros[] = {
    {TODAS, "B01", "B", nullptr, 11, CamposDaTabela<CamposIde>},
    // Referenced documents.
    {A12, "B12a", "B13", nullptr, 11, CampoProprio<CamposNFref, 0>},
    {A12, "B14", "B14", nullptr, 11, CamposDaTabela<CamposRefNF>},
    {V200, "B20a", "B20a", nullptr, 11, CamposDaTabela<CamposRefNFP>},
    {V200, "B20a", "B20d", nullptr, 11, CampoProprio<CamposRefNFP, 0>},
    {V200, "B20a", "B20e", nullptr, 11, CampoProprio<CamposRefNFP, 1>},
    {V200, "B12a", "B20i", nullptr, 11, CampoProprio<CamposNFref, 1>},
    {V200, "B20j", "B20j", nullptr, 11, CamposDaTabela<CamposRefECF>},
    {A34, "B12a", "BA02", nullptr, 11, CamposDaTabela<CamposNFref>},
    {A34, "B14", "BA03", nullptr, 11, CamposDaTabela<CamposRefNF>},
    {A34, "B20a", "BA10", nullptr, 11, CamposDaTabela<CamposRefNFP>},
    {A34, "B20a", "BA13", nullptr, 11, CampoProprio<CamposRefNFP, 0>},
    {A34, "B20a", "BA14", nullptr, 11, CampoProprio<CamposRefNFP, 1>},
    {A34, "B20j", "BA20", nullptr, 11, CamposDaTabela<CamposRefECF>},
    // Issuer, tax office, recipient, pick-up and delivery places, authorised parties.
    {TODAS, "C01", "C", nullptr, 11, CamposDaTabela<CamposEmit>},
    {TODAS, "C01", "C02", nullptr, 11, CampoProprio<CamposEmit, 0>},
    {TODAS, "C01", "C02a", nullptr, 11, CampoProprio<CamposEmit, 1>},
    {TODAS, "C05", "C05", nullptr, 11, CamposDaTabela<CamposEnderEmit>},
    {TODAS, "D01", "D", nullptr, 11, CamposDaTabela<CamposAvulsa>},
    {TODAS, "E01", "E", nullptr, 11, CamposDaTabela<CamposDest>},
    {TODAS, "E01", "E02", nullptr, 11, CampoProprio<CamposDest, 0>},
    {TODAS, "E01", "E03", nullptr, 11, CampoProprio<CamposDest, 1>},
    {A34, "E01", "E03a", nullptr, 10, CampoProprio<CamposDest, 2>},
    {TODAS, "E05", "E05", nullptr, 11, CamposDaTabela<CamposEnderDest>},
    {TODAS, "F01", "F", nullptr, 11, CamposDaTabela<CamposRetirada>},
    {A234, "F01", "F02", nullptr, 11, CampoProprio<CamposRetirada, 0>},
    {A234, "F01", "F02a", nullptr, 11, CampoProprio<CamposRetirada, 1>},
    {TODAS, "G01", "G", nullptr, 11, CamposDaTabela<CamposEntrega>},
    {A234, "G01", "G02", nullptr, 11, CampoProprio<CamposEntrega, 0>},
    {A234, "G01", "G02a", nullptr, 11, CampoProprio<CamposEntrega, 1>},
    {A34, "G50", "GA02", nullptr, 11, CampoProprio<CamposAutXML, 0>},
    {A34, "G50", "GA03", nullptr, 11, CampoProprio<CamposAutXML, 1>},
    // Item and product.
    {TODAS, "H01", "H", nullptr, 11, CamposDaTabela<CamposDet>},
    {TODAS, "I01", "I", nullptr, 11, CamposDaTabela<CamposProd>},
    {A34, "I05A", "I05a", nullptr, 11, CamposDaTabela<CamposNVE>},
    {V310, "I05c", "I05c", nullptr, 11, CampoProprio<CamposProd, 0>},
    {V400, "I05c", "I05c", nullptr, 11, CamposDoBloco<CamposProd, kBlocoCEST>},
    {TODAS, "I18", "I18", nullptr, 11, CamposDaTabela<CamposDI>},
    {TODAS, "I25", "I25", nullptr, 11, CamposDaTabela<CamposAdi>},
    {A34, "I50", "I50", nullptr, 11, CamposDaTabela<CamposDetExport>},
    {A34, "I52", "I52", nullptr, 11, CamposDaTabela<CamposExportInd>},
    {V400, "I80", "I80", nullptr, 11, CamposDaTabela<CamposRastro>},
    {A12, "J01", "J", nullptr, 11, CamposDaTabela<CamposVeicProd>},
    {A34, "J01", "JA", nullptr, 11, CamposDaTabela<CamposVeicProd>},
    {TODAS, "K01", "K", nullptr, 11, CamposDaTabela<CamposMed>},
    // Weapons and fuel.
    {A12, "L01", "L", nullptr, 11, CamposDaTabela<CamposArma>},
    {A12, "L01", "L01", nullptr, 11, CamposDaTabela<CamposComb>},
    {A12, "L105", "L105", nullptr, 11, CamposDaTabela<CamposCIDE>},
    {A12, "L109", "L109", nullptr, 11, CamposDaTabela<CamposICMSComb>},
    {A12, "L114", "L114", nullptr, 11, CamposDaTabela<CamposICMSInter>},
    {A12, "L117", "L117", nullptr, 11, CamposDaTabela<CamposICMSCons>},
    {A34, "L01", "L", nullptr, 11, CamposDaTabela<CamposArma>},
    {A34, "L01", "LA", nullptr, 11, CamposDaTabela<CamposComb>},
    {A34, "L105", "LA07", nullptr, 11, CamposDaTabela<CamposCIDE>},
    {V400, "LA11", "LA11", nullptr, 11, CamposDaTabela<CamposEncerrante>},
    {A34, "LB", "LB", nullptr, 11, CampoRECOPI},
    // Taxes of the item: ICMS.
    {TODAS, "M01", "M", nullptr, 11, CamposDaTabela<CamposImposto>},
    {TODAS, "N01", "N", ""},
    {TODAS, "N02", "N02", nullptr, 11, CamposIcms<TGrupoIcms::ICMS00>},
    {TODAS, "N03", "N03", nullptr, 11, CamposIcms<TGrupoIcms::ICMS10>},
    {TODAS, "N04", "N04", nullptr, 11, CamposIcms<TGrupoIcms::ICMS20>},
    {TODAS, "N05", "N05", nullptr, 11, CamposIcms<TGrupoIcms::ICMS30>},
    {TODAS, "N06", "N06", nullptr, 11, CamposIcms<TGrupoIcms::ICMS40>},
    {TODAS, "N07", "N07", nullptr, 11, CamposIcms<TGrupoIcms::ICMS51>},
    {TODAS, "N08", "N08", nullptr, 11, CamposIcms<TGrupoIcms::ICMS60>},
    {TODAS, "N09", "N09", nullptr, 11, CamposIcms<TGrupoIcms::ICMS70>},
    {TODAS, "N10", "N10", nullptr, 11, CamposIcms<TGrupoIcms::ICMS90>},
    {A234, "N10a", "N10a", nullptr, 11, CamposIcms<TGrupoIcms::ICMSPart>},
    {A234, "N10b", "N10b", nullptr, 11, CamposIcms<TGrupoIcms::ICMSST>},
    {A234, "N10c", "N10c", nullptr, 11, CamposIcms<TGrupoIcms::ICMSSN101>},
    {A234, "N10d", "N10d", nullptr, 11, CamposIcms<TGrupoIcms::ICMSSN102>},
    {A234, "N10e", "N10e", nullptr, 11, CamposIcms<TGrupoIcms::ICMSSN201>},
    {A234, "N10f", "N10f", nullptr, 11, CamposIcms<TGrupoIcms::ICMSSN202>},
    {A234, "N10g", "N10g", nullptr, 11, CamposIcms<TGrupoIcms::ICMSSN500>},
    {A234, "N10h", "N10h", nullptr, 11, CamposIcms<TGrupoIcms::ICMSSN900>},
    {A34, "NA01", "NA", nullptr, 11, CamposDaTabela<CamposICMSUFDest>},
    // IPI, import tax, PIS and COFINS.
    {TODAS, "O01", "O", nullptr, 11, CamposDaTabela<CamposIPI>},
    {TODAS, "O07", "O07", nullptr, 11, CamposDoBloco<CamposIPITrib, 0>},
    {TODAS, "O07", "O10", nullptr, 11, CamposDoBloco<CamposIPITrib, kBlocoAliquota>},
    {TODAS, "O07", "O11", nullptr, 11, CamposDoBloco<CamposIPITrib, kBlocoQuantidade>},
    {TODAS, "O08", "O08", nullptr, 11, CamposDaTabela<CamposIPINT>},
    {TODAS, "P01", "P", nullptr, 11, CamposDaTabela<CamposII>},
    {TODAS, "Q01", "Q", ""},
    {TODAS, "Q02", "Q02", nullptr, 11, CamposPis<TGrupoPisCofins::Aliq>},
    {TODAS, "Q03", "Q03", nullptr, 11, CamposPis<TGrupoPisCofins::Qtde>},
    {TODAS, "Q04", "Q04", nullptr, 11, CamposPis<TGrupoPisCofins::NT>},
    {TODAS, "Q05", "Q05", nullptr, 11, CamposPis<TGrupoPisCofins::Outr, 0>},
    {TODAS, "Q05", "Q07", nullptr, 11, CamposPis<TGrupoPisCofins::Outr, kBlocoAliquota>},
    {TODAS, "Q05", "Q10", nullptr, 11, CamposPis<TGrupoPisCofins::Outr, kBlocoQuantidade>},
    {TODAS, "R01", "R", nullptr, 11, CamposDoBloco<CamposPISST, 0>},
    {TODAS, "R01", "R02", nullptr, 11, CamposDoBloco<CamposPISST, kBlocoAliquota>},
    {TODAS, "R01", "R04", nullptr, 11, CamposDoBloco<CamposPISST, kBlocoQuantidade>},
    {TODAS, "S01", "S", ""},
    {TODAS, "S02", "S02", nullptr, 11, CamposCofins<TGrupoPisCofins::Aliq>},
    {TODAS, "S03", "S03", nullptr, 11, CamposCofins<TGrupoPisCofins::Qtde>},
    {TODAS, "S04", "S04", nullptr, 11, CamposCofins<TGrupoPisCofins::NT>},
    {TODAS, "S05", "S05", nullptr, 11, CamposCofins<TGrupoPisCofins::Outr, 0>},
    {TODAS, "S05", "S07", nullptr, 11, CamposCofins<TGrupoPisCofins::Outr, kBlocoAliquota>},
    {TODAS, "S05", "S09", nullptr, 11, CamposCofins<TGrupoPisCofins::Outr, kBlocoQuantidade>},
    {TODAS, "T01", "T", nullptr, 11, CamposDoBloco<CamposCOFINSST, 0>},
    {TODAS, "T01", "T02", nullptr, 11, CamposDoBloco<CamposCOFINSST, kBlocoAliquota>},
    {TODAS, "T01", "T04", nullptr, 11, CamposDoBloco<CamposCOFINSST, kBlocoQuantidade>},
    // ISSQN and the returned goods.
    {TODAS, "U01", "U", nullptr, 11, CamposDaTabela<CamposISSQN>},
    {A34, "U50", "UA", nullptr, 11, CamposDevolucao},
    // Totals.
    {TODAS, "W01", "W", ""},
    {A12 | V310, "W02", "W02", nullptr, 11, CamposDaTabela<CamposICMSTot>},
    {V400, "W02", "W02", nullptr, 11, CamposTotais400},
    {V310, "W04c", "W04c", nullptr, 11, CampoProprio<CamposICMSTot, 0>},
    {V310, "W04e", "W04e", nullptr, 11, CampoProprio<CamposICMSTot, 1>},
    {V310, "W04g", "W04g", nullptr, 11, CampoProprio<CamposICMSTot, 2>},
    {TODAS, "W17", "W17", nullptr, 11, CamposDaTabela<CamposISSQNtot>},
    {TODAS, "W23", "W23", nullptr, 11, CamposDaTabela<CamposRetTrib>},
    // Transport.
    {TODAS, "X01", "X", nullptr, 11, CamposDaTabela<CamposTransp>},
    {TODAS, "X03", "X03", nullptr, 11, CamposDaTabela<CamposTransporta>},
    {TODAS, "X03", "X04", nullptr, 11, CampoProprio<CamposTransporta, 0>},
    {TODAS, "X03", "X05", nullptr, 11, CampoProprio<CamposTransporta, 1>},
    {TODAS, "X11", "X11", nullptr, 11, CamposDaTabela<CamposRetTransp>},
    {TODAS, "X18", "X18", nullptr, 11, CamposDaTabela<CamposVeicTransp>},
    {TODAS, "X22", "X22", nullptr, 11, CamposDaTabela<CamposReboque>},
    {TODAS, "X26", "X26", nullptr, 11, CamposDaTabela<CamposVol>},
    {TODAS, "X33", "X33", nullptr, 11, CamposDaTabela<CamposLacres>},
    // Billing and payment.
    {TODAS, "Y01", "Y", ""},
    {TODAS, "Y02", "Y02", nullptr, 11, CamposDaTabela<CamposFat>},
    {TODAS, "Y07", "Y07", nullptr, 11, CamposDaTabela<CamposDup>},
    {V310, "YA01", "YA", nullptr, 11, CamposPagamento},
    {V400, "YA01a", "YA", nullptr, 11, CamposPagamento},
    {V400, "YA09", "YA09", nullptr, 11, CamposDaTabela<CamposPag>},
    // Additional information, export, purchase and sugar cane.
    {TODAS, "Z01", "Z", nullptr, 11, CamposDaTabela<CamposInfAdic>},
    {TODAS, "Z04", "Z04", nullptr, 11, CamposDaTabela<CamposObsCont>},
    {A234, "Z07", "Z07", nullptr, 11, CamposDaTabela<CamposObsFisco>},
    {TODAS, "Z10", "Z10", nullptr, 11, CamposDaTabela<CamposProcRef>},
    {TODAS, "ZA01", "ZA", nullptr, 11, CamposDaTabela<CamposExporta>},
    {TODAS, "ZB01", "ZB", nullptr, 11, CamposDaTabela<CamposCompra>},
    {A34, "ZC01", "ZC", nullptr, 11, CamposDaTabela<CamposCana>},
    {A34, "ZC04", "ZC04", nullptr, 11, CamposDaTabela<CamposForDia>},
    {A34, "ZC10", "ZC10", nullptr, 11, CamposDaTabela<CamposDeduc>},
};


// "<id>", blanks and the record name, `largura` characters together (at least one blank).
std::string Cabecalho(std::string_view id, std::string_view nome, int largura) {
  std::string linha = "<" + std::string(id) + ">";
  const int usados = static_cast<int>(linha.size() + nome.size());
  linha.append(static_cast<std::size_t>(largura > usados ? largura - usados : 1), ' ');
  linha += nome;
  return linha;
}

std::string LinhaDoRegistro(const Registro& r, TLeiauteNFe leiaute) {
  std::string linha = Cabecalho(r.id, r.nome, r.largura);
  const std::string daTabela = r.campos ? std::string() : r.tabela(leiaute);
  const std::string_view campos = r.campos ? std::string_view(r.campos) : daTabela;
  std::size_t inicio = 0;
  while (inicio < campos.size()) {
    std::size_t fim = campos.find('|', inicio);
    if (fim == std::string_view::npos) fim = campos.size();
    linha += '|';
    linha += campos.substr(inicio, fim - inicio);
    linha += kMarcaCampo;
    inicio = fim + 1;
  }
  return linha;
}

}  // namespace

void AcrescentarLinhaLayout(std::string_view linha, std::string& layout) {
  layout += core::MaiusculasAscii(linha);
  layout += "\n\r";
}

std::string MontarLayoutTXT(std::string_view versao) {
  std::uint8_t mascara = 0;
  if (versao == "1.10") mascara = V110;
  else if (versao == "2.00") mascara = V200;
  else if (versao == "3.10") mascara = V310;
  else if (versao == "4.00") mascara = V400;
  else return {};
  const TLeiauteNFe leiaute = mascara == V400   ? lnf400
                              : mascara == V310 ? lnf310
                              : mascara == V200 ? lnf200
                                                : lnf110;

  std::string layout;
  // The file header (the number of documents in the file) and the record that carries the
  // version and, once the document is complete, its Id in place of the marker.
  AcrescentarLinhaLayout("<B01>       NOTA FISCAL|1", layout);
  AcrescentarLinhaLayout(Cabecalho("B01", "A", 11) + "|" + std::string(versao) + "|^id^", layout);
  for (const Registro& r : kRegistros)
    if (r.versoes & mascara) AcrescentarLinhaLayout(LinhaDoRegistro(r, leiaute), layout);
  return layout;
}

}  // namespace fiscorra::document
