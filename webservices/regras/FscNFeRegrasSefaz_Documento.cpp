// Document-level rules: identification and emission, parties and places, the restrictions of
// each model, billing and the parties authorised to obtain the XML.

#include "core/FscDFeUtil.h"
#include "core/fcAuxiliar.h"
#include "webservices/regras/FscNFeRegrasSefaz.h"
#include "webservices/regras/FscNFeRegrasSefaz_Regras.h"

namespace fiscorra::webservices::regras {

namespace {

using C = ContextoRegras;
using core::ChecarCNPJ;
using core::ChecarCodigoMunicipio;
using core::ChecarCPF;
using core::ChecarIE;
using core::CodigoDaSiglaUF;
using TE = core::TfcTipoEmissao;
using PE = core::TfcProcessoEmissao;
using PC = core::TfcPresencaComprador;
using DO = core::TfcDestinoOperacao;
using FN = core::TfcFinalidadeNFe;
using TI = core::TfcTipoImpressao;
using document::DadosLocal;
using document::TautXMLCollectionItem;
using document::TDupCollectionItem;

// A place abroad must carry exactly this code. Rules 513, 515 and 509 reject a UF of "EX" paired
// with any other value, so 0 fails as well as a real municipality.
constexpr int kMunicipioExterior = 9999999;

// This is the set of emission types that the contingency rules treat as SCAN or SVC. Rule 704 also
// uses it to decide which NFC-e emission types face the ten-minute limit.
bool Contingencia(TE t) { return t == TE::teSCAN || t == TE::teSVCAN || t == TE::teSVCRS; }
// This is the SVC subset of Contingencia, without SCAN. Rule 713 uses it to match the accessed SVC
// against the note's tpEmis, and rule 783 uses it to refuse SVC for an NFC-e.
bool SVC(TE t) { return t == TE::teSVCAN || t == TE::teSVCRS; }
// Both avulsa processes share the series band 890 to 899 (rule 451) and must use normal emission
// (rule 370).
bool Avulsa(PE p) { return p == PE::peAvulsaFisco || p == PE::peAvulsaContribuinte; }

// A place abroad carries the municipality code 9999999, so the state rule does not apply to it.
bool ExteriorSemCodigo(const DadosLocal& l) { return l.UF == "EX" && l.cMun != kMunicipioExterior; }
// Places abroad and places with no municipality name are skipped. Only a place in a state with a
// name must pass the municipality code check.
bool MunicipioInvalido(const DadosLocal& l) {
  return l.UF != "EX" && !Vazio(l.xMun) && !ChecarCodigoMunicipio(l.cMun);
}
// The check is skipped when there is no UF, when the UF is "EX" or when cMun is 0 or less.
// Otherwise PrefixoUF(cMun) must equal the numeric code of the UF.
bool MunicipioForaDaUF(const DadosLocal& l) {
  return !Vazio(l.UF) && l.UF != "EX" && l.cMun > 0 && PrefixoUF(l.cMun) != CodigoDaSiglaUF(l.UF);
}

// Any one of plate, UF or RNTC counts as a vehicle. Rule 756 forbids a vehicle on an NFC-e, and
// rule 868 forbids one on an interstate 4.00 NF-e.
bool TemVeiculo(const C& c) {
  const auto& v = c.nfe.Transp.veicTransp;
  return !Vazio(v.placa) || !Vazio(v.UF) || !Vazio(v.RNTC);
}

// States where an NFC-e may not be issued in off-line contingency, or delivered at home.
constexpr std::string_view kUFsSemOffLine[] = {"SP"};
// The list is read only through Consta by rule 785. A UF is affected only if it appears here
// verbatim, since the comparison is exact and case-sensitive.
constexpr std::string_view kUFsSemEntregaDomicilio[] = {"XX"};
// Consta does a linear scan over a fixed-size array, with N deduced at compile time. It returns
// true on the first exact match of the UF text.
template <std::size_t N>
bool Consta(const std::string_view (&lista)[N], std::string_view uf) {
  for (auto item : lista)
    if (item == uf) return true;
  return false;
}

// These rules run for every model before the model-specific tables. Each entry holds a rejection
// code, its message and a predicate that returns true when the document must be rejected.
const Regra<> kIdentificacao[] = {
    {701, "701-Rejeição: Versão inválida", [](const C& c) { return c.Versao() < 3.10; }},
    {502,
     "502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos "
     "campos correspondentes",
     [](const C& c) { return !ConferirChaveNFe(c.nfe); }},
    {226, "226-Rejeição: Código da UF do Emitente diverge da UF autorizadora",
     [](const C& c) {
       // The emitter's municipality code is turned into decimal text, and its first two characters
       // are compared with the authorising UF code. For example, cMun 3550308 gives "35", which
       // must equal to_string(ufCodigo).
       return std::to_string(c.nfe.Emit.EnderEmit.cMun).substr(0, 2) != std::to_string(c.ufCodigo);
     }},
    {503, "503-Rejeição: Série utilizada fora da faixa permitida no SCAN (900-999)",
     [](const C& c) { return c.nfe.Ide.serie > 899 && c.nfe.Ide.tpEmis != TE::teSCAN; }},
    {703, "703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento",
     [](const C& c) { return c.Emissao() > c.recebimento; }},
    {228, "228-Rejeição: Data de Emissão muito atrasada",
     [](const C& c) { return c.recebimento - c.Emissao() > 30; }},
    {253, "253-Rejeição: Digito Verificador da chave de acesso composta inválida",
     [](const C& c) { return !core::ChecarChaveAcesso(c.nfe.infNFe.ID); }},
    {270, "270-Rejeição: Código Município do Fato Gerador: dígito inválido",
     [](const C& c) { return !ChecarCodigoMunicipio(c.nfe.Ide.cMunFG); }},
    {271, "271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente",
     [](const C& c) {
       // The taxable-event municipality must lie in the emitter's state. The municipality's UF
       // prefix is compared with the numeric code of the emitter's UF abbreviation.
       return PrefixoUF(c.nfe.Ide.cMunFG) != CodigoDaSiglaUF(c.nfe.Emit.EnderEmit.UF);
     }},
    {570, "570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC",
     [](const C& c) { return Contingencia(c.nfe.Ide.tpEmis) && c.formaEmissao == TE::teNormal; }},
    {571, "571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN",
     [](const C& c) { return c.formaEmissao == TE::teSCAN && c.nfe.Ide.tpEmis != TE::teSCAN; }},
    {713, "713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada",
     [](const C& c) { return SVC(c.formaEmissao) && !SVC(c.nfe.Ide.tpEmis); }},
    {252,
     "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente "
     "da NF-e difere do ambiente do Web Service)",
     [](const C& c) { return c.ambiente != c.nfe.Ide.tpAmb; }},
    {266, "266-Rejeição: Série utilizada fora da faixa permitida no Web Service (0-889)",
     [](const C& c) { return !Avulsa(c.nfe.Ide.procEmi) && c.nfe.Ide.serie > 889; }},
    {451, "451-Rejeição: Processo de emissão informado inválido",
     [](const C& c) {
       // An avulsa note must use a series from 890 to 899. A non-avulsa series above 889 is caught
       // by 266 instead, and series 950 with teNormal fails both 503 and 266.
       return Avulsa(c.nfe.Ide.procEmi) && (c.nfe.Ide.serie < 890 || c.nfe.Ide.serie > 899);
     }},
    {370, "370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido",
     [](const C& c) { return Avulsa(c.nfe.Ide.procEmi) && c.nfe.Ide.tpEmis != TE::teNormal; }},
    {556,
     "556-Justificativa de entrada em contingência não deve ser informada para tipo de "
     "emissão normal",
     [](const C& c) {
       // Under normal emission, neither a justification nor a contingency time may be present. A
       // dhCont of 0 means no contingency time.
       return c.nfe.Ide.tpEmis == TE::teNormal && (!Vazio(c.nfe.Ide.xJust) || c.nfe.Ide.dhCont != 0);
     }},
    {557, "557-A Justificativa de entrada em contingência deve ser informada",
     [](const C& c) {
       // Only contingency, FSDA and off-line types require a justification. SCAN and SVC types are
       // not covered here.
       const auto t = c.nfe.Ide.tpEmis;
       return (t == TE::teContingencia || t == TE::teFSDA || t == TE::teOffLine) &&
              Vazio(c.nfe.Ide.xJust);
     }},
    {558, "558-Rejeição: Data de entrada em contingência posterior a data de recebimento",
     [](const C& c) { return c.nfe.Ide.dhCont != 0 && c.EntradaContingencia() > c.recebimento; }},
    {559, "559-Rejeição: Data de entrada em contingência muito atrasada",
     [](const C& c) {
       // This rejects a contingency entry more than 30 TDateTime units before receipt. Rule 558
       // covers the opposite case, an entry after receipt.
       return c.nfe.Ide.dhCont > 0 && c.recebimento - c.EntradaContingencia() > 30;
     }},
};

// These are the emitter, recipient, pickup and delivery places and carrier. They are checked for
// every model, after identification.
const Regra<> kPartes[] = {
    {207, "207-Rejeição: CNPJ do emitente inválido",
     [](const C& c) { return !ChecarCNPJ(c.nfe.Emit.CNPJCPF); }},
    {272, "272-Rejeição: Código Município do Emitente: dígito inválido",
     [](const C& c) { return !ChecarCodigoMunicipio(c.nfe.Emit.EnderEmit.cMun); }},
    {273, "273-Rejeição: Código Município do Emitente: difere da UF do emitente",
     [](const C& c) {
       // The emitter's municipality must belong to the emitter's own UF. The comparison uses the
       // same prefix test as rule 271.
       const auto& e = c.nfe.Emit.EnderEmit;
       return PrefixoUF(e.cMun) != CodigoDaSiglaUF(e.UF);
     }},
    {229, "229-Rejeição: IE do emitente não informada",
     [](const C& c) { return c.nfe.Emit.IE.empty(); }},
    {209, "209-Rejeição: IE do emitente inválida ",
     [](const C& c) { return !ChecarIE(c.nfe.Emit.IE, c.nfe.Emit.EnderEmit.UF); }},
    {208, "208-Rejeição: CNPJ do destinatário inválido",
     [](const C& c) {
       // Only documents with more than 13 digits once unmasked are validated as a CNPJ here.
       // Eleven digits or fewer are treated as a CPF by rule 237 in the NF-e table, and 12 or 13
       // digits meet neither check.
       return DocumentoSemMascara(c.nfe.Dest.CNPJCPF).size() > 13 && !ChecarCNPJ(c.nfe.Dest.CNPJCPF);
     }},
    {513, "513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada "
          "= \"EX\"",
     [](const C& c) { return ExteriorSemCodigo(c.nfe.Retirada); }},
    {276, "276-Rejeição: Código Município do Local de Retirada: dígito inválido",
     [](const C& c) { return MunicipioInvalido(c.nfe.Retirada); }},
    {277, "277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada",
     [](const C& c) { return MunicipioForaDaUF(c.nfe.Retirada); }},
    {515, "515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = "
          "\"EX\"",
     [](const C& c) { return ExteriorSemCodigo(c.nfe.Entrega); }},
    {278, "278-Rejeição: Código Município do Local de Entrega: dígito inválido",
     [](const C& c) { return MunicipioInvalido(c.nfe.Entrega); }},
    {279, "279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega",
     [](const C& c) { return MunicipioForaDaUF(c.nfe.Entrega); }},
    {542, "542-Rejeição: CNPJ do Transportador inválido",
     [](const C& c) {
       // The carrier document is sorted by digit count. More than 13 digits means a CNPJ, checked
       // by 542, and 11 or fewer means a CPF, checked by 543.
       const auto& doc = c.nfe.Transp.Transporta.CNPJCPF;
       return !Vazio(doc) && DocumentoSemMascara(doc).size() > 13 && !ChecarCNPJ(doc);
     }},
    {543, "543-Rejeição: CPF do Transportador inválido",
     [](const C& c) {
       // An empty document skips both carrier checks. A 12- or 13-digit document skips both as
       // well.
       const auto& doc = c.nfe.Transp.Transporta.CNPJCPF;
       return !Vazio(doc) && DocumentoSemMascara(doc).size() <= 11 && !ChecarCPF(doc);
     }},
    {559, "559-Rejeição: UF do Transportador não informada",
     [](const C& c) {
       // A carrier IE can only be validated against a UF, so an IE without a UF is rejected here.
       // If a UF is present, rule 544 then validates the IE.
       const auto& t = c.nfe.Transp.Transporta;
       return !Vazio(t.IE) && Vazio(t.UF);
     }},
    {544, "544-Rejeição: IE do Transportador inválida",
     [](const C& c) {
       // ChecarIE validates the IE against the carrier's own UF, not the emitter's UF.
       const auto& t = c.nfe.Transp.Transporta;
       return !Vazio(t.IE) && !ChecarIE(t.IE, t.UF);
     }},
};

// This table applies only to model 65. Most of its rules forbid groups that an NFC-e may not
// carry, and home delivery relaxes several of them.
const Regra<> kNFCe[] = {
    {704, "704-Rejeição: NFC-e com Data-Hora de emissão atrasada",
     [](const C& c) {
       const auto t = c.nfe.Ide.tpEmis;
       // The ten-minute window applies to normal, SCAN and SVC emission, while off-line notes are
       // exempt. For example, emission at 10:00 received at 10:11 with teNormal is rejected, but
       // the same times pass with teOffLine.
       return c.recebimento - 10 * kMinuto > c.Emissao() && (t == TE::teNormal || Contingencia(t));
     }},
    {705, "705-Rejeição: NFC-e com data de entrada/saída",
     [](const C& c) { return c.nfe.Ide.dSaiEnt != 0; }},
    {706, "706-Rejeição: NFC-e para operação de entrada",
     [](const C& c) { return c.nfe.Ide.tpNF == core::TfcTipoNFe::tnEntrada; }},
    {707, "707-NFC-e para operação interestadual ou com o exterior",
     [](const C& c) { return c.nfe.Ide.idDest != DO::doInterna; }},
    {709, "709-Rejeição: NFC-e com formato de DANFE inválido",
     [](const C& c) {
       // An NFC-e must use the NFC-e DANFE layout or the electronic-message layout. Rule 710
       // enforces the mirror rule for NF-e.
       return c.nfe.Ide.tpImp != TI::tiNFCe && c.nfe.Ide.tpImp != TI::tiMsgEletronica;
     }},
    {712, "712-Rejeição: NF-e com contingência off-line",
     [](const C& c) {
       // Off-line contingency is refused only when the emitter's UF is listed in kUFsSemOffLine.
       return c.nfe.Ide.tpEmis == TE::teOffLine && Consta(kUFsSemOffLine, c.nfe.Emit.EnderEmit.UF);
     }},
    {782, "782-Rejeição: NFC-e não é autorizada pelo SCAN",
     [](const C& c) { return c.nfe.Ide.tpEmis == TE::teSCAN; }},
    {783, "783-Rejeição: NFC-e não é autorizada pela SVC",
     [](const C& c) { return SVC(c.nfe.Ide.tpEmis); }},
    {715, "715-Rejeição: Rejeição: NFC-e com finalidade inválida",
     [](const C& c) { return c.nfe.Ide.finNFe != FN::fnNormal; }},
    {716, "716-Rejeição: NFC-e em operação não destinada a consumidor final",
     [](const C& c) { return c.nfe.Ide.indFinal == core::TfcConsumidorFinal::cfNao; }},
    {717, "717-Rejeição: NFC-e em operação não presencial",
     [](const C& c) {
       // Only in-person sales and home delivery are accepted as presence indicators.
       return c.nfe.Ide.indPres != PC::pcPresencial && c.nfe.Ide.indPres != PC::pcEntregaDomicilio;
     }},
    {785, "785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF",
     [](const C& c) {
       // Home delivery is refused only when the emitter's UF is listed in kUFsSemEntregaDomicilio.
       return c.nfe.Ide.indPres == PC::pcEntregaDomicilio &&
              Consta(kUFsSemEntregaDomicilio, c.nfe.Emit.EnderEmit.UF);
     }},
    {708, "708-Rejeição: NFC-e não pode referenciar documento fiscal",
     [](const C& c) { return c.nfe.Ide.NFref.Count() > 0; }},
    {718, "718-Rejeição: NFC-e não deve informar IE de Substituto Tributário",
     [](const C& c) { return !Vazio(c.nfe.Emit.IEST); }},
    {787, "787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário",
     [](const C& c) {
       // For home delivery, either a delivery street or a recipient street must be present. The
       // note is rejected only when both are empty.
       return c.nfe.Ide.indPres == PC::pcEntregaDomicilio && Vazio(c.nfe.Entrega.xLgr) &&
              Vazio(c.nfe.Dest.EnderDest.xLgr);
     }},
    {789, "789-Rejeição: NFC-e para destinatário contribuinte de ICMS",
     [](const C& c) { return c.nfe.Dest.indIEDest != core::TfcindIEDest::inNaoContribuinte; }},
    {729, "729-Rejeição: NFC-e com informação da IE do destinatário",
     [](const C& c) { return !Vazio(c.nfe.Dest.IE); }},
    {730, "730-Rejeição: NFC-e com Inscrição Suframa",
     [](const C& c) { return !Vazio(c.nfe.Dest.ISUF); }},
    {753, "753-Rejeição: NFC-e com Frete",
     [](const C& c) {
       // Any freight mode other than "no freight" is rejected, unless the sale is a home delivery.
       return c.nfe.Transp.modFrete != core::TfcModalidadeFrete::mfSemFrete &&
              c.nfe.Ide.indPres != PC::pcEntregaDomicilio;
     }},
    {754, "754-Rejeição: NFC-e com dados do Transportador",
     [](const C& c) {
       const auto& t = c.nfe.Transp.Transporta;
       // Outside home delivery, any single carrier field is enough to reject the note. Under home
       // delivery, rule 786 applies instead.
       return c.nfe.Ide.indPres != PC::pcEntregaDomicilio &&
              (!Vazio(t.CNPJCPF) || !Vazio(t.xNome) || !Vazio(t.IE) || !Vazio(t.xEnder) ||
               !Vazio(t.xMun) || !Vazio(t.UF));
     }},
    {786, "786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador",
     [](const C& c) {
       const auto& t = c.nfe.Transp.Transporta;
       // A home delivery needs the carrier's document and name. Other carrier fields are not
       // required.
       return c.nfe.Ide.indPres == PC::pcEntregaDomicilio && (Vazio(t.CNPJCPF) || Vazio(t.xNome));
     }},
    {755, "755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte",
     [](const C& c) {
       const auto& r = c.nfe.Transp.retTransp;
       // This rule counts any positive amount, a CFOP or a taxable-event municipality as a filled
       // ICMS retention group.
       return r.vServ > 0 || r.vBCRet > 0 || r.pICMSRet > 0 || r.vICMSRet > 0 || !Vazio(r.CFOP) ||
              r.cMunFG > 0;
     }},
    {756, "756-Rejeição: NFC-e com dados do veículo de Transporte", TemVeiculo},
    {757, "757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte",
     [](const C& c) { return c.nfe.Transp.Reboque.Count() > 0; }},
    {758, "758-Rejeição: NFC-e com dados do Vagão de Transporte",
     [](const C& c) { return !Vazio(c.nfe.Transp.vagao); }},
    {759, "759-Rejeição: NFC-e com dados da Balsa de Transporte",
     [](const C& c) { return !Vazio(c.nfe.Transp.balsa); }},
    {760, "760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)",
     [](const C& c) {
       const auto& f = c.nfe.Cobr.Fat;
       // A billing number, any positive invoice amount or at least one duplicate is enough to
       // reject the note.
       return !Vazio(f.nFat) || f.vOrig > 0 || f.vDesc > 0 || f.vLiq > 0 ||
              c.nfe.Cobr.Dup.Count() > 0;
     }},
    {769, "769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento",
     [](const C& c) { return c.nfe.pag.Count() == 0; }},
    {762, "762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)",
     [](const C& c) {
       const auto& k = c.nfe.compra;
       // Any one of commitment, order or contract text is enough to reject the note.
       return !Vazio(k.xNEmp) || !Vazio(k.xPed) || !Vazio(k.xCont);
     }},
    {763, "763-Rejeição: NFC-e com dados de aquisição de Cana",
     [](const C& c) {
       const auto& k = c.nfe.cana;
       // Any one of the sugarcane fields, or any daily-supply or deduction entry, is enough to
       // reject the note.
       return !Vazio(k.safra) || !Vazio(k.ref) || k.fordia.Count() > 0 || k.deduc.Count() > 0;
     }},
};

// A complementary invoice refers to exactly one paper invoice or producer's invoice.
const document::TNFrefCollectionItem* ReferenciaDaComplementar(const C& c) {
  // This helper returns the single reference of a complementary note, or nullptr otherwise.
  // Because of that, rules 269 and 678 stay silent when 254 or 255 already reject the reference
  // count.
  const auto& ide = c.nfe.Ide;
  // A non-complementary note, or a complementary note with zero or several references, yields
  // nullptr.
  if (ide.finNFe != FN::fnComplementar || ide.NFref.Count() != 1) return nullptr;
  // The pointer refers into c.nfe's reference collection, so it is valid only while that note is.
  return &ide.NFref.Items(0);
}

// This table applies only to model 55. The 4.00-specific rules are kept in kNFe400.
const Regra<> kNFe[] = {
    {504, "504-Rejeição: Data de Entrada/Saída posterior ao permitido",
     [](const C& c) { return c.nfe.Ide.dSaiEnt != 0 && c.SaidaEntrada() - c.recebimento > 30; }},
    {505, "505-Rejeição: Data de Entrada/Saída anterior ao permitido",
     [](const C& c) { return c.nfe.Ide.dSaiEnt != 0 && c.recebimento - c.SaidaEntrada() > 30; }},
    {506, "506-Rejeição: Data de Saída menor que a Data de Emissão",
     [](const C& c) { return c.nfe.Ide.dSaiEnt != 0 && c.SaidaEntrada() < c.Emissao(); }},
    {710, "710-Rejeição: NF-e com formato de DANFE inválido",
     [](const C& c) {
       // An NF-e may not use either layout reserved for NFC-e.
       return c.nfe.Ide.tpImp == TI::tiNFCe || c.nfe.Ide.tpImp == TI::tiMsgEletronica;
     }},
    {711, "711-Rejeição: NF-e com contingência off-line",
     [](const C& c) { return c.nfe.Ide.tpEmis == TE::teOffLine; }},
    {254, "254-Rejeição: NF-e complementar não possui NF referenciada",
     [](const C& c) {
       // Rules 254 and 255 together require a complementary note to carry exactly one reference.
       return c.nfe.Ide.finNFe == FN::fnComplementar && c.nfe.Ide.NFref.Count() == 0;
     }},
    {255, "255-Rejeição: NF-e complementar possui mais de uma NF referenciada",
     [](const C& c) {
       return c.nfe.Ide.finNFe == FN::fnComplementar && c.nfe.Ide.NFref.Count() > 1;
     }},
    {269, "269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada",
     [](const C& c) {
       // The rule does nothing unless the note is complementary and has exactly one reference.
       const auto* ref = ReferenciaDaComplementar(c);
       if (!ref) return false;
       const auto& emitente = c.nfe.Emit.CNPJCPF;
       // Each reference group is tested only when its CNPJ is filled. The values are compared as
       // text with the emitter's CNPJCPF, with no mask removal.
       return (!Vazio(ref->RefNF.CNPJ) && ref->RefNF.CNPJ != emitente) ||
              (!Vazio(ref->RefNFP.CNPJCPF) && ref->RefNFP.CNPJCPF != emitente);
     }},
    {678, "678-Rejeição: NF referenciada com UF diferente da NF-e complementar",
     [](const C& c) {
       const auto* ref = ReferenciaDaComplementar(c);
       if (!ref) return false;
       // The emitter's UF abbreviation is turned into a numeric code, so it can be compared with
       // the numeric cUF of the reference.
       const int uf = CodigoDaSiglaUF(c.nfe.Emit.EnderEmit.UF);
       // A positive nNF marks which of the two reference groups is filled. For example, RefNF with
       // nNF 123 and cUF 35 rejects an emitter whose UF code is 33.
       return (ref->RefNF.nNF > 0 && ref->RefNF.cUF != uf) ||
              (ref->RefNFP.nNF > 0 && ref->RefNFP.cUF != uf);
     }},
    {321, "321-Rejeição: NF-e devolução não possui NF referenciada",
     [](const C& c) {
       return c.nfe.Ide.finNFe == FN::fnDevolucao && c.nfe.Ide.NFref.Count() == 0;
     }},
    {794, "794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio",
     [](const C& c) { return c.nfe.Ide.indPres == PC::pcEntregaDomicilio; }},
    {237, "237-Rejeição: CPF do destinatário inválido",
     [](const C& c) {
       const auto documento = DocumentoSemMascara(c.nfe.Dest.CNPJCPF);
       // An empty recipient document is not checked here. Eleven digits or fewer are validated as
       // a CPF.
       return !documento.empty() && documento.size() <= 11 && !ChecarCPF(c.nfe.Dest.CNPJCPF);
     }},
    {721, "721-Rejeição: Operação interestadual deve informar CNPJ ou CPF",
     [](const C& c) {
       return c.nfe.Ide.idDest == DO::doInterestadual && Vazio(c.nfe.Dest.CNPJCPF);
     }},
    {723,
     "723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor "
     "final",
     [](const C& c) {
       return c.nfe.Ide.idDest == DO::doInterna && !Vazio(c.nfe.Dest.idEstrangeiro) &&
              c.nfe.Ide.indFinal != core::TfcConsumidorFinal::cfConsumidorFinal;
     }},
    {724, "724-Rejeição: NF-e sem o nome do destinatário",
     [](const C& c) { return Vazio(c.nfe.Dest.xNome); }},
    {726, "726-Rejeição: NF-e sem a informação de endereço do destinatário",
     [](const C& c) { return Vazio(c.nfe.Dest.EnderDest.xLgr); }},
    {509,
     "509-Rejeição: Informado código de município diferente de \"9999999\" para operação "
     "com o exterior",
     [](const C& c) {
       const auto& e = c.nfe.Dest.EnderDest;
       // This is the same "EX" rule as 513 and 515, applied to the recipient's address.
       return e.UF == "EX" && e.cMun != kMunicipioExterior;
     }},
    {727, "727-Rejeição: Operação com Exterior e UF diferente de EX",
     [](const C& c) {
       return c.nfe.Ide.idDest == DO::doExterior && c.nfe.Dest.EnderDest.UF != "EX";
     }},
    {771, "771-Rejeição: Operação Interestadual e UF de destino com EX",
     [](const C& c) {
       return c.nfe.Ide.idDest == DO::doInterestadual && c.nfe.Dest.EnderDest.UF == "EX";
     }},
    {773,
     "773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não "
     "presencial",
     [](const C& c) {
       // An internal operation may have a recipient in another UF only when the sale is in person.
       return c.nfe.Ide.idDest == DO::doInterna &&
              c.nfe.Dest.EnderDest.UF != c.nfe.Emit.EnderEmit.UF &&
              c.nfe.Ide.indPres != PC::pcPresencial;
     }},
    {790, "790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS",
     [](const C& c) {
       return c.nfe.Ide.idDest == DO::doExterior &&
              c.nfe.Dest.indIEDest != core::TfcindIEDest::inNaoContribuinte;
     }},
    {769, "769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento",
     [](const C& c) { return c.Layout400() && c.nfe.pag.Count() == 0; }},
    {768, "768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento",
     [](const C& c) { return !c.Layout400() && c.nfe.pag.Count() > 0; }},
};

// These are extra NF-e rules for layout 4.00. They run after kNFe, only when Layout400() holds.
const Regra<> kNFe400[] = {
    {864, "864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e "
          "não informada NF referenciada",
     [](const C& c) {
       return c.nfe.Ide.indPres == PC::pcPresencialForaEstabelecimento &&
              c.nfe.Ide.NFref.Count() == 0;
     }},
    {868, "868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados",
     [](const C& c) {
       // An interstate operation may carry neither a vehicle, as TemVeiculo tests it, nor any
       // trailer.
       return c.nfe.Ide.idDest == DO::doInterestadual &&
              (TemVeiculo(c) || c.nfe.Transp.Reboque.Count() > 0);
     }},
};

// The invoice amounts must agree. These rules run even when the note has no billing data, and
// all-zero amounts pass.
const Regra<> kFatura[] = {
    {895, "895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura",
     [](const C& c) { return c.nfe.Cobr.Fat.vOrig < c.nfe.Cobr.Fat.vDesc; }},
    {896, "896-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do "
          "Desconto",
     [](const C& c) {
       const auto& f = c.nfe.Cobr.Fat;
       // This is an exact Currency equality test. For example, vOrig 100 and vDesc 10 require vLiq
       // 90.
       return f.vLiq != f.vOrig - f.vDesc;
     }},
};

// A duplicate with the due date it must not precede: the previous duplicate's, or the
// emission date for the first one.
struct Parcela {
  // This holds a reference to the collection item. A Parcela lives only for the Avaliar call that
  // ConferirCobranca makes with it.
  const TDupCollectionItem& dup;
  // This is the emission date for the first duplicate, and afterwards the dVenc of the previous
  // duplicate.
  TDateTime vencimentoAnterior;
};

// These rules are evaluated once per duplicate, in collection order.
const Regra<Parcela> kParcela[] = {
    {857, "857-Rejeição: Número da parcela inválido ou não informado",
     [](const C&, const Parcela& p) { return p.dup.nDup.empty(); }},
    {894, "894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão",
     [](const C& c, const Parcela& p) { return p.dup.dVenc < core::SomenteData(c.nfe.Ide.dEmi); }},
    {867, "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de "
          "vencimento da parcela anterior",
     [](const C&, const Parcela& p) { return p.dup.dVenc < p.vencimentoAnterior; }},
};

// This rule compares the sum of all duplicates with the invoice amounts. It is skipped when there
// are no duplicates.
const Regra<> kParcelas[] = {
    {872, "872-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura",
     [](const C& c) {
       const auto& cobr = c.nfe.Cobr;
       if (cobr.Dup.Count() == 0) return false;
       // This accumulates vDup over every duplicate.
       Currency soma;
       for (const auto& dup : cobr.Dup) soma += dup.vDup;
       const auto& f = cobr.Fat;
       // The note is rejected when the sum falls short of a positive vLiq, or short of vOrig minus
       // vDesc. A larger sum is not rejected. For example, with vOrig 100, vDesc 10 and duplicates
       // of 50 and 30, the sum 80 < 90 is rejected.
       return (f.vLiq > 0 && f.vLiq > soma) || soma < f.vOrig - f.vDesc;
     }},
};

// These rules are evaluated once per autXML entry, by ConferirDocumento.
const Regra<TautXMLCollectionItem> kAutXML[] = {
    {325, "325-Rejeição: CPF autorizado para download inválido",
     [](const C&, const TautXMLCollectionItem& a) {
       // Eleven digits or fewer are validated as a CPF. Unlike the recipient rules, there is no
       // gap here, so 12 or 13 digits fall to the CNPJ rule.
       return DocumentoSemMascara(a.CNPJCPF).size() <= 11 && !ChecarCPF(a.CNPJCPF);
     }},
    {323, "323-Rejeição: CNPJ autorizado para download inválido",
     [](const C&, const TautXMLCollectionItem& a) {
       // More than 11 digits once unmasked are validated as a CNPJ.
       return DocumentoSemMascara(a.CNPJCPF).size() > 11 && !ChecarCNPJ(a.CNPJCPF);
     }},
};

// This function checks the invoice first, then each duplicate against its predecessor, then the
// sum of all duplicates.
void ConferirCobranca(C& c) {
  Avaliar(c, kFatura, {});
  // Only the date part of the emission is used, so a duplicate due on the emission day passes
  // rules 894 and 867.
  TDateTime anterior = core::SomenteData(c.nfe.Ide.dEmi);
  for (const auto& dup : c.nfe.Cobr.Dup) {
    // The first duplicate is compared with the emission date under both 894 and 867. A first due
    // date before emission therefore fails twice.
    Avaliar(c, kParcela, {}, Parcela{dup, anterior});
    // The previous date is updated after each check. For example, with emission on day 10 and
    // duplicates due on days 15 and 12, the second duplicate fails 867 because 12 < 15.
    anterior = dup.dVenc;
  }
  // The sum rule runs after every duplicate has been checked on its own.
  Avaliar(c, kParcelas, {});
}

}  // namespace

// This function checks everything in the note except the items. Identification and parties run
// first, then the model's own table, then each autXML entry.
void ConferirDocumento(ContextoRegras& c) {
  Avaliar(c, kIdentificacao, {});
  Avaliar(c, kPartes, {});
  // Model 65 gets only the NFC-e table, and model 55 gets the NF-e tables. Any other model gets
  // only identification, parties and autXML.
  if (c.Modelo() == 65) {
    Avaliar(c, kNFCe, {});
  } else if (c.Modelo() == 55) {
    Avaliar(c, kNFe, {});
    // The 4.00-specific rules and the billing checks run only under layout 4.00.
    if (c.Layout400()) {
      Avaliar(c, kNFe400, {});
      const auto fin = c.nfe.Ide.finNFe;
      // Billing is checked only for normal and complementary notes. Other purposes, such as return
      // or adjustment, skip it.
      if (fin == FN::fnNormal || fin == FN::fnComplementar) ConferirCobranca(c);
    }
  }
  // Each authorised party is checked on its own, so one note may yield one rejection per invalid
  // entry.
  for (const auto& autorizado : c.nfe.autXML) Avaliar(c, kAutXML, {}, autorizado);
}

}  // namespace fiscorra::webservices::regras
