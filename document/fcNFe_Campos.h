#pragma once
// The fields of the NF-e groups, each listed once: its layout id, tag, kind, sizes, decimals,
// occurrence, the layouts it belongs to and the model member that holds it. The writer and the
// reader walk these tables, and so does the TXT layout's record of the group; what stays with
// each group is only what is truly its own (which variant, version conditions, computed values,
// alerts). A new field of a layout is one model member and one row, and a test holds every row
// to the national schema of each layout it names.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/fcLeitor.h"
#include "document/fcNFe_Det.h"
#include "document/fcNFe_Fechamento.h"

namespace fiscorra::document {

// The layouts of the document, as a set of bits.
enum TLeiauteNFe : std::uint8_t {
  lnf200 = 1,  // 2.00 (and 1.10, but for the fields that came with 2.00)
  lnf300 = 2,
  lnf310 = 4,
  lnf400 = 8,
  // 1.10 and the ones before it: the rows of 2.00 but those that came with it (`desde200`),
  // and the rows of 1.10 alone, whose layouts hold this bit.
  lnf110 = 16,
};
inline constexpr std::uint8_t kTodosOsLeiautes = lnf200 | lnf300 | lnf310 | lnf400;
inline constexpr std::uint8_t kDesde310 = lnf310 | lnf400;

// The layout bit of a document version.
constexpr TLeiauteNFe LeiauteDaVersao(double versao) {
  if (versao >= 4.0 - 1e-9) return lnf400;
  if (versao >= 3.10 - 1e-9) return lnf310;
  if (versao >= 3.0 - 1e-9) return lnf300;
  if (versao >= 2.0 - 1e-9) return lnf200;
  return lnf110;
}

// How a field's value is written and read, and the member that holds it.
enum class TTipoCampoNFe : std::uint8_t {
  Valor2,      // decimal of two places (money); a Currency member
  Percentual,  // rate: four places from layout 3.10, two before; a Currency member
  Decimal4,    // decimal of four places; a Currency member
  Decimal3,    // decimal of three places (weights); a Currency member
  Decimal10,   // decimal of up to ten places (sugar-cane quantities); a double member
  Texto,       // text; a std::string member
  Digitos,     // text of digits only; a std::string member
  Inteiro,     // integer; an int member
  Codigo,      // a code of an enumeration, written and read through the row's converters
  Data,        // date, yyyy-mm-dd; a TDateTime (double) member
  DataHora,    // date and time, yyyy-mm-ddThh:mm:ss, with the offset of the group's rule
  Hora,        // time of day, hh:mm:ss; a TDateTime (double) member
  CNPJCPF,     // CNPJ or CPF by the number of digits: two rows, CNPJ then CPF, one std::string
};

// How the code of an enumeration member is written and read. `ler` stores the value of a code
// and returns false for a code the model has no value for (it then stores the list's fallback).
// `numerico`: the element is read as a whole number first ("0101" is 101), as codes the layout
// writes as numbers are.
template <class G>
struct TCodigoNFe {
  std::string (*escrever)(const G&);
  bool (*ler)(G&, std::string_view);
  bool numerico = false;
};

// A tag with the hashes the reader's index and the model's presence marks keep of it, worked
// out when compiling.
struct TTagNFe {
  constexpr TTagNFe() = default;
  template <std::size_t N>
  consteval TTagNFe(const char (&s)[N])
      : texto(s, N - 1),
        chave(core::TIndiceXml::Chave(std::string_view(s, N - 1))),
        presenca(ChaveDePresenca(std::string_view(s, N - 1))) {}
  std::string_view texto;
  std::uint32_t chave = 0;
  std::uint32_t presenca = 0;
};

// One field of group G, a row of its table. `min` and `max` are the sizes the generator checks:
// characters of a text, digits of an integer, digits of a decimal (integer part and places,
// without the point). For a Percentual they are those of the layout (1-7 from 3.10, 1-5 before)
// and stay 0 here. Rows are made by Campo (below) and shaped by the modifiers that follow it.
template <class G>
struct TCampoNFe {
  std::string_view id;
  TTagNFe tag;
  TTipoCampoNFe tipo = TTipoCampoNFe::Texto;
  std::int16_t min = 0, max = 0;
  std::uint8_t ocorrencia = 0;  // 0: optional (an empty or zero value is left out); 1: required
  std::uint8_t leiautes = 0;    // TLeiauteNFe bits
  std::string_view descricao;
  core::Currency G::*moeda = nullptr;
  std::string G::*texto = nullptr;
  int G::*inteiro = nullptr;
  double G::*real = nullptr;  // Decimal10, Data, DataHora and Hora
  const TCodigoNFe<G>* codigo = nullptr;
  // Fields the layout takes together or not at all: a row of block `bloco` (0: none) is written
  // only when the block is on: a row that `aciona` it holds a value above zero, or, in a group
  // read from a document, one of its rows was there; a block nested in another (`dentroDe`) is
  // on only with that one.
  std::uint8_t bloco = 0, aciona = 0, dentroDe = 0;
  // An attribute of the group's element (a Texto, an Inteiro, or a Codigo whose converters reach
  // a member the group holds in a subgroup) rather than an element inside it: written in the
  // group's start tag, read from it, and the first fields of its TXT record.
  bool atributo = false;
  // A field of lnf200 that came with 2.00: layout 1.10 has it not.
  bool desde200 = false;
  // The layouts (TLeiauteNFe bits) in which the field has a TXT record of its own instead of a
  // place in its group's record (a CNPJ or CPF; in the 3.10 file the totals' sharing values).
  std::uint8_t registroTXT = 0;
  // The layouts (TLeiauteNFe bits) whose TXT records carry the field; kComoNoXML: those of its
  // XML. They differ where the XML layout gained a field after its TXT file was fixed, or the
  // TXT file kept a record for a group the XML layout had dropped.
  static constexpr std::uint8_t kComoNoXML = 0xFF;
  std::uint8_t leiautesTXT = kComoNoXML;

  bool NoLeiaute(TLeiauteNFe l) const {
    if (l == lnf110) return (leiautes & lnf110) != 0 || ((leiautes & lnf200) != 0 && !desde200);
    return (leiautes & l) != 0;
  }
  // Whether the TXT records of layout `l` carry the field.
  bool NoTXT(TLeiauteNFe l) const {
    return leiautesTXT == kComoNoXML ? NoLeiaute(l) : (leiautesTXT & l) != 0;
  }
  bool RegistroTXTProprio(TLeiauteNFe l) const { return (registroTXT & l) != 0; }
  // The same model member as `o` (a field whose occurrence differs between layouts has a row
  // for each, one after the other).
  bool MesmoMembro(const TCampoNFe& o) const {
    return moeda == o.moeda && texto == o.texto && inteiro == o.inteiro && codigo == o.codigo &&
           real == o.real;
  }

  // --- Modifiers: each gives the row changed in one respect. ------------------------------
  // The row of a field shared by several groups of one class (the ICMS groups), as one group
  // has it: its id there, occurrence and layouts.
  constexpr TCampoNFe Linha(std::string_view id_, std::uint8_t ocorrencia_,
                            std::uint8_t leiautes_ = lnf200 | lnf300 | lnf310 | lnf400) const {
    TCampoNFe c = *this;
    c.id = id_;
    c.ocorrencia = ocorrencia_;
    c.leiautes = leiautes_;
    return c;
  }
  // A member of block `b` (not turning it on by its value).
  constexpr TCampoNFe NoBloco(std::uint8_t b, std::uint8_t dentroDe_ = 0) const {
    TCampoNFe c = *this;
    c.bloco = b;
    c.dentroDe = dentroDe_;
    return c;
  }
  // A value above zero turns block `b` on.
  constexpr TCampoNFe Aciona(std::uint8_t b) const {
    TCampoNFe c = *this;
    c.aciona = b;
    return c;
  }
  // A member of block `b` whose value above zero turns it on.
  constexpr TCampoNFe AbreBloco(std::uint8_t b, std::uint8_t dentroDe_ = 0) const {
    return NoBloco(b, dentroDe_).Aciona(b);
  }
  constexpr TCampoNFe Atributo() const {
    TCampoNFe c = *this;
    c.atributo = true;
    return c;
  }
  constexpr TCampoNFe Desde200() const {
    TCampoNFe c = *this;
    c.desde200 = true;
    return c;
  }
  constexpr TCampoNFe ComRegistroTXT(std::uint8_t leiautes_ = 0xFF) const {
    TCampoNFe c = *this;
    c.registroTXT = leiautes_;
    return c;
  }
  // The TXT files of the layouts `leiautes_` (TLeiauteNFe bits; 0: of none) carry the field.
  constexpr TCampoNFe TXTEm(std::uint8_t leiautes_) const {
    TCampoNFe c = *this;
    c.leiautesTXT = leiautes_;
    return c;
  }
  constexpr TCampoNFe ComDescricao(std::string_view d) const {
    TCampoNFe c = *this;
    c.descricao = d;
    return c;
  }
};

// The class a member pointer belongs to.
template <class C, class M>
C ClasseDoMembro(M C::*);
template <auto Membro>
using ClasseDe = decltype(ClasseDoMembro(Membro));

namespace campos_detalhe {
// A row's kind fits its member; a table that mixes them up does not compile.
constexpr void Conferir(bool certo) {
  if (!certo) throw "the field's kind does not fit its member";
}
template <class G>
constexpr TCampoNFe<G> Linha(std::string_view id, TTagNFe tag, TTipoCampoNFe tipo, std::int16_t min,
                             std::int16_t max, std::uint8_t ocorrencia, std::uint8_t leiautes,
                             std::string_view descricao) {
  TCampoNFe<G> c;
  c.id = id;
  c.tag = tag;
  c.tipo = tipo;
  c.min = min;
  c.max = max;
  c.ocorrencia = ocorrencia;
  c.leiautes = leiautes;
  c.descricao = descricao;
  return c;
}
}  // namespace campos_detalhe

// A row: id, tag, kind, sizes, occurrence, layouts (TLeiauteNFe bits), description, and the
// member that holds the value; a code's row takes its member and converters as template
// arguments (a code the layout writes as a number: `Numerico`), or a converter of its own.
template <class G, class M>
constexpr TCampoNFe<G> Campo(std::string_view id, TTagNFe tag, TTipoCampoNFe tipo,
                             std::int16_t min, std::int16_t max, std::uint8_t ocorrencia,
                             std::uint8_t leiautes, std::string_view descricao, M G::*membro) {
  using T = TTipoCampoNFe;
  auto c = campos_detalhe::Linha<G>(id, tag, tipo, min, max, ocorrencia, leiautes, descricao);
  if constexpr (std::is_same_v<M, core::Currency>) {
    campos_detalhe::Conferir(tipo == T::Valor2 || tipo == T::Percentual ||
                             tipo == T::Decimal4 || tipo == T::Decimal3);
    c.moeda = membro;
  } else if constexpr (std::is_same_v<M, std::string>) {
    campos_detalhe::Conferir(tipo == T::Texto || tipo == T::Digitos || tipo == T::CNPJCPF);
    c.texto = membro;
  } else if constexpr (std::is_same_v<M, int>) {
    campos_detalhe::Conferir(tipo == T::Inteiro);
    c.inteiro = membro;
  } else {
    static_assert(std::is_same_v<M, double>, "a field is money, text, an integer or a double");
    campos_detalhe::Conferir(tipo == T::Decimal10 || tipo == T::Data || tipo == T::DataHora ||
                             tipo == T::Hora);
    c.real = membro;
  }
  return c;
}

template <class G>
constexpr TCampoNFe<G> Campo(std::string_view id, TTagNFe tag, std::int16_t min, std::int16_t max,
                             std::uint8_t ocorrencia, std::uint8_t leiautes,
                             std::string_view descricao, const TCodigoNFe<G>& conversor) {
  auto c = campos_detalhe::Linha<G>(id, tag, TTipoCampoNFe::Codigo, min, max, ocorrencia, leiautes,
                                    descricao);
  c.codigo = &conversor;
  return c;
}

// The converters of an enumeration member written with `ParaStr` and read with `StrPara` (the
// model's conversions of that list); `Numerico`: a code the layout writes as a number.
template <auto Membro, auto ParaStr, auto StrPara, bool Numerico = false>
inline constexpr TCodigoNFe<ClasseDe<Membro>> kCodigoDoMembro{
    [](const ClasseDe<Membro>& g) -> std::string { return ParaStr(g.*Membro); },
    [](ClasseDe<Membro>& g, std::string_view s) {
      bool ok = false;
      g.*Membro = StrPara(ok, s);
      return ok;
    },
    Numerico};

template <auto Membro, auto ParaStr, auto StrPara, bool Numerico = false>
constexpr TCampoNFe<ClasseDe<Membro>> Campo(std::string_view id, TTagNFe tag, std::int16_t min,
                                            std::int16_t max, std::uint8_t ocorrencia,
                                            std::uint8_t leiautes, std::string_view descricao) {
  return Campo(id, tag, min, max, ocorrencia, leiautes, descricao,
               kCodigoDoMembro<Membro, ParaStr, StrPara, Numerico>);
}

// Whether the group was read from a document (its optional fields then written as it held
// them).
template <class G>
bool GrupoLido(const G& g) {
  return g.Presencas.Grupo == TPresencaNoDocumento::pdPresente;
}

// Whether a row's value counts as none: a number or a date of zero, a blank text, a code whose
// converter writes nothing.
template <class G>
bool ValorVazio(const TCampoNFe<G>& f, const G& grupo) {
  switch (f.tipo) {
    case TTipoCampoNFe::Valor2:
    case TTipoCampoNFe::Percentual:
    case TTipoCampoNFe::Decimal4:
    case TTipoCampoNFe::Decimal3:
      return grupo.*f.moeda == core::Currency(0);
    case TTipoCampoNFe::Decimal10:
    case TTipoCampoNFe::Data:
    case TTipoCampoNFe::DataHora:
    case TTipoCampoNFe::Hora:
      return grupo.*f.real == 0;
    case TTipoCampoNFe::Texto:
    case TTipoCampoNFe::Digitos:
    case TTipoCampoNFe::CNPJCPF:
      for (const char ch : grupo.*f.texto)
        if (static_cast<unsigned char>(ch) > 32) return false;
      return true;
    case TTipoCampoNFe::Inteiro:
      return grupo.*f.inteiro == 0;
    case TTipoCampoNFe::Codigo:
      return f.codigo->escrever(grupo).empty();
  }
  return true;
}

// Whether the document a group was read from held the row's field: a value, or a mark.
template <class G>
bool PresenteNoDocumento(const TCampoNFe<G>& f, const G& grupo) {
  const TPresencaNoDocumento m = grupo.Presencas.Estado(f.tag.presenca);
  if (m == TPresencaNoDocumento::pdPresente || m == TPresencaNoDocumento::pdNaoReconhecido)
    return true;
  return m != TPresencaNoDocumento::pdAusente && !ValorVazio(f, grupo);
}

// The blocks of a table (bit b for block b) the group's values turn on in layout `l`: a value
// above zero in a row that turns its block on, a row marked present, or, in a group read from a
// document, any row of the block the document held.
template <class G>
std::uint32_t BlocosAtivos(std::span<const TCampoNFe<G>> campos, const G& grupo, TLeiauteNFe l) {
  std::uint32_t ativos = 0;
  const bool lido = GrupoLido(grupo);
  const bool marcas = !grupo.Presencas.SemMarcas();
  for (const auto& f : campos) {
    if (!f.NoLeiaute(l)) continue;
    if (f.aciona && f.moeda && grupo.*f.moeda > core::Currency(0)) ativos |= 1u << f.aciona;
    if (f.bloco && (lido || marcas) &&
        (lido ? PresenteNoDocumento(f, grupo)
              : grupo.Presencas.Estado(f.tag.presenca) == TPresencaNoDocumento::pdPresente))
      ativos |= 1u << f.bloco;
  }
  for (const auto& f : campos)
    if (f.bloco && f.dentroDe && (ativos & (1u << f.dentroDe)) == 0) ativos &= ~(1u << f.bloco);
  return ativos;
}

// A table and the path of its group's element under infNFe ("total/ICMSTot").
template <class G>
struct TTabelaCamposNFe {
  const char* caminho;
  std::span<const TCampoNFe<G>> campos;
};

// The tables.
const TTabelaCamposNFe<TICMSTot>& CamposICMSTot();
const TTabelaCamposNFe<TretTransp>& CamposRetTransp();
const TTabelaCamposNFe<TretTrib>& CamposRetTrib();
const TTabelaCamposNFe<TICMSUFDest>& CamposICMSUFDest();
// The groups around the items (fcNFe_CamposCabecalho.cpp). The places of pick-up and of
// delivery share one list of fields, whose ids are those of the pick-up place.
const TTabelaCamposNFe<TIde>& CamposIde();
const TTabelaCamposNFe<TNFrefCollectionItem>& CamposNFref();
const TTabelaCamposNFe<TRefNF>& CamposRefNF();
const TTabelaCamposNFe<TRefNFP>& CamposRefNFP();
const TTabelaCamposNFe<TRefECF>& CamposRefECF();
const TTabelaCamposNFe<TEmit>& CamposEmit();
const TTabelaCamposNFe<DadosEndereco>& CamposEnderEmit();
const TTabelaCamposNFe<TAvulsa>& CamposAvulsa();
const TTabelaCamposNFe<TDest>& CamposDest();
const TTabelaCamposNFe<DadosEndereco>& CamposEnderDest();
const TTabelaCamposNFe<DadosLocal>& CamposRetirada();
const TTabelaCamposNFe<DadosLocal>& CamposEntrega();
const TTabelaCamposNFe<TautXMLCollectionItem>& CamposAutXML();
const TTabelaCamposNFe<TpagCollection>& CamposPag();
const TTabelaCamposNFe<TpagCollectionItem>& CamposDetPag();
const TTabelaCamposNFe<TpagCollectionItem>& CamposCard();
const TTabelaCamposNFe<TISSQNtot>& CamposISSQNtot();
const TTabelaCamposNFe<TTransp>& CamposTransp();
const TTabelaCamposNFe<TTransporta>& CamposTransporta();
const TTabelaCamposNFe<TveicTransp>& CamposVeicTransp();
const TTabelaCamposNFe<TreboqueCollectionItem>& CamposReboque();
const TTabelaCamposNFe<TVolCollectionItem>& CamposVol();
const TTabelaCamposNFe<TLacresCollectionItem>& CamposLacres();
const TTabelaCamposNFe<TFat>& CamposFat();
const TTabelaCamposNFe<TDupCollectionItem>& CamposDup();
const TTabelaCamposNFe<TInfAdic>& CamposInfAdic();
const TTabelaCamposNFe<TobsContCollectionItem>& CamposObsCont();
const TTabelaCamposNFe<TobsFiscoCollectionItem>& CamposObsFisco();
const TTabelaCamposNFe<TprocRefCollectionItem>& CamposProcRef();
const TTabelaCamposNFe<TExporta>& CamposExporta();
const TTabelaCamposNFe<TCompra>& CamposCompra();
const TTabelaCamposNFe<TCana>& CamposCana();
const TTabelaCamposNFe<TForDiaCollectionItem>& CamposForDia();
const TTabelaCamposNFe<TDeducCollectionItem>& CamposDeduc();
const TTabelaCamposNFe<TinfRespTec>& CamposInfRespTec();

// The specific products of an item (fcNFe_CamposEspecificos.cpp): a new vehicle, a medicine, a
// firearm, and the fuel with its CIDE, its pump readings and the ICMS groups of the layouts
// before 2.00.
const TTabelaCamposNFe<TveicProd>& CamposVeicProd();
const TTabelaCamposNFe<TmedCollectionItem>& CamposMed();
const TTabelaCamposNFe<TarmaCollectionItem>& CamposArma();
const TTabelaCamposNFe<TComb>& CamposComb();
const TTabelaCamposNFe<TCIDE>& CamposCIDE();
const TTabelaCamposNFe<Tencerrante>& CamposEncerrante();
const TTabelaCamposNFe<TICMSComb>& CamposICMSComb();
const TTabelaCamposNFe<TICMSInter>& CamposICMSInter();
const TTabelaCamposNFe<TICMSCons>& CamposICMSCons();

// The product of an item and its lists (fcNFe_CamposProd.cpp). The customs codes (NVE) are
// fields of the product repeated up to eight times: a table of their own at the product's path.
// The tax-substitution code and, from 4.00, what goes with it (written only with the code) make
// a block of the product's table: one TXT record of their own in 3.10.
inline constexpr std::uint8_t kBlocoCEST = 1;
// The RECOPI number, a branch of the choice of the specific products, makes another.
inline constexpr std::uint8_t kBlocoRECOPI = 2;
const TTabelaCamposNFe<TProd>& CamposProd();
const TTabelaCamposNFe<TNVECollectionItem>& CamposNVE();
const TTabelaCamposNFe<TDICollectionItem>& CamposDI();
const TTabelaCamposNFe<TAdiCollectionItem>& CamposAdi();
const TTabelaCamposNFe<TdetExportCollectionItem>& CamposDetExport();
const TTabelaCamposNFe<TdetExportCollectionItem>& CamposExportInd();
const TTabelaCamposNFe<TrastroCollectionItem>& CamposRastro();
// The item's own fields (its number, an attribute kept with the product, and its additional
// information) and those of its taxes' group outside the taxes themselves.
const TTabelaCamposNFe<TDetCollectionItem>& CamposDet();
const TTabelaCamposNFe<TImposto>& CamposImposto();

// The ICMS of an item: one table for each group of the layout, chosen by the CST or CSOSN.
enum class TGrupoIcms : std::uint8_t {
  ICMS00, ICMS10, ICMS20, ICMS30, ICMS40, ICMS51, ICMS60, ICMS70, ICMS90, ICMSPart, ICMSST,
  ICMSSN101, ICMSSN102, ICMSSN201, ICMSSN202, ICMSSN500, ICMSSN900,
};
inline constexpr int kGruposIcms = static_cast<int>(TGrupoIcms::ICMSSN900) + 1;
const TTabelaCamposNFe<TICMS>& CamposICMS(TGrupoIcms grupo);
// The element name of a group ("ICMS00"), the last step of its table's path.
std::string_view NomeDoGrupoIcms(TGrupoIcms grupo);

// PIS and COFINS: a table for each group the situation code chooses. Their "other" group, and
// the ICMS-ST's PISST and COFINSST, take either the rate or the quantity block.
enum class TGrupoPisCofins : std::uint8_t { Aliq, Qtde, NT, Outr };
inline constexpr std::uint8_t kBlocoAliquota = 1, kBlocoQuantidade = 2;
const TTabelaCamposNFe<TPIS>& CamposPIS(TGrupoPisCofins grupo);
const TTabelaCamposNFe<TCOFINS>& CamposCOFINS(TGrupoPisCofins grupo);
const TTabelaCamposNFe<TPISST>& CamposPISST();
const TTabelaCamposNFe<TCOFINSST>& CamposCOFINSST();

// The IPI's framing, and its taxed (rate or unit block) and non-taxed groups.
const TTabelaCamposNFe<TIPI>& CamposIPI();
const TTabelaCamposNFe<TIPI>& CamposIPITrib();
const TTabelaCamposNFe<TIPI>& CamposIPINT();
const TTabelaCamposNFe<TII>& CamposII();
const TTabelaCamposNFe<TISSQN>& CamposISSQN();
// The returned goods: the share returned and, in its IPI group, the IPI returned.
const TTabelaCamposNFe<TDetCollectionItem>& CamposImpostoDevol();
const TTabelaCamposNFe<TDetCollectionItem>& CamposIPIDevol();

// The element name of a group, the last step of its table's path.
template <class G>
std::string_view NomeDoGrupo(const TTabelaCamposNFe<G>& t) {
  const std::string_view c = t.caminho;
  return c.substr(c.rfind('/') + 1);
}

// The field names of a table in one layout, joined by "|" in the table's order: the TXT record
// of the group (its attributes first), without the fields that have records of their own. With
// `bloco`, only the rows of that block (0: of none), for a group whose blocks have records of
// their own.
template <class G>
std::string NomesTXT(const TTabelaCamposNFe<G>& t, TLeiauteNFe l, int bloco = -1) {
  std::string r;
  for (const auto& c : t.campos)
    if (c.NoTXT(l) && (bloco < 0 || c.bloco == bloco) && !c.RegistroTXTProprio(l)) {
      if (!r.empty()) r += '|';
      r += c.tag.texto;
    }
  return r;
}

// The name of the k-th field (from 0) of a table with a TXT record of its own in one layout:
// that record's only field. Empty when there is none.
template <class G>
std::string_view NomeTXTProprio(const TTabelaCamposNFe<G>& t, TLeiauteNFe l, int k) {
  for (const auto& c : t.campos)
    if (c.NoTXT(l) && c.RegistroTXTProprio(l) && k-- == 0) return c.tag.texto;
  return {};
}

}  // namespace fiscorra::document
