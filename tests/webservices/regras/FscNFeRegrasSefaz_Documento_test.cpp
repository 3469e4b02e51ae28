// Document-level rules: each case changes one thing of a valid document and expects exactly the
// lines named.

#include "tests/webservices/RegrasSefazTeste.h"

namespace fiscorra::test {
namespace {

using core::Currency;
using N = TNFe;
using K = TConfiguracoesNFe;
using TE = core::TfcTipoEmissao;
using PC = core::TfcPresencaComprador;
using DO = core::TfcDestinoOperacao;
using FN = core::TfcFinalidadeNFe;

// Runs parameterised rule checks against the RegrasSefaz fixture. Each CasoRegra holds a name, the
// Base document it starts from (NFe or NFCe), a lambda that edits the document N and the settings
// K, and the rejection texts it expects, with a trailing true given only in the two key-tampering
// cases. Five arrays group the cases and are each handed to INSTANTIATE_TEST_SUITE_P with
// NomeDoCaso as the naming function. The single TEST_P at the end sends every case to
// ConferirCaso. The helper functions fill whole groups so that a case can then override one field,
// and all of them read kAgora and kDataEmissao.
const core::TDateTime kAgora = AgoraDosTestes();
// Fixed date that Parcela adds days to, independent of kAgora; in kCobranca an offset of 0 passes
// while -1 draws 894, so due dates are judged against this base.
const core::TDateTime kDataEmissao = core::CodificarData(2019, 5, 10);

// Sets the three contingency fields together, with dhCont ten minutes before kAgora, a value that
// passes in every case that keeps it. Cases that test one of these fields call this first and
// overwrite that field afterwards, since calling it later would undo the change.
void Contingencia(N& n, TE tipo) {
  n.Ide.tpEmis = tipo;
  n.Ide.xJust = "Falha de comunicacao com a SEFAZ";
  n.Ide.dhCont = kAgora - 10 * kUmMinuto;
}

// Marks the document as issued by the tax authority with the given series; series 895 passes while
// series 10 draws 451, so the allowed series range depends on procEmi.
void Avulsa(N& n, int serie) {
  n.Ide.procEmi = core::TfcProcessoEmissao::peAvulsaFisco;
  n.Ide.serie = serie;
}

// Fills a place group with a fixed CNPJ and address, so in the Retirada and Entrega cases only uf
// and cMun vary and decide the outcome. For example, ("EX", 9999999) passes, while ("EX", 3550308)
// or ("EX", 0) draws the "must be 9999999" line.
void Local(document::DadosLocal& l, const char* uf, int cMun) {
  l.CNPJCPF = "11222333000181";
  l.xLgr = "Rua";
  l.nro = "1";
  l.xBairro = "Centro";
  l.xMun = "Cidade";
  l.UF = uf;
  l.cMun = cMun;
}

// Turns the document into a complementary NF-e that holds exactly one reference, a model-1 RefNF
// whose CNPJ and cUF come from the caller while the other fields are fixed. Callers may add a
// second reference or edit Items(0) after the call; both depend on this call having created that
// first item.
void Complementar(N& n, const std::string& cnpj, int cUF) {
  n.Ide.finNFe = FN::fnComplementar;
  auto& r = n.Ide.NFref.Incluir().RefNF;
  r.cUF = cUF;
  r.AAMM = "1905";
  r.CNPJ = cnpj;
  r.modelo = 1;
  r.serie = 1;
  r.nNF = 10;
}

// Sets only the fatura values, with no check of its own. In the cases, (100, 10, 100) draws 896
// because 100 - 10 = 90 differs from 100. (100, 150, -50) draws 895 alone: the discount exceeds
// the original even though -50 equals 100 - 150.
void Fatura(N& n, Currency vOrig, Currency vDesc, Currency vLiq) {
  n.Cobr.Fat.nFat = "1";
  n.Cobr.Fat.vOrig = vOrig;
  n.Cobr.Fat.vDesc = vDesc;
  n.Cobr.Fat.vLiq = vLiq;
}

// Appends one installment per call, so the order of calls is the order of the installments. dias
// is added to kDataEmissao; for example, a negative dias gives a due date before that base.
void Parcela(N& n, const char* numero, int dias, Currency valor) {
  auto& d = n.Cobr.Dup.Incluir();
  d.nDup = numero;
  d.dVenc = kDataEmissao + dias;
  d.vDup = valor;
}

// Kept in one place because both AmbienteDeProducao cases, the NF-e one and the NFC-e one, expect
// this text.
const std::string k252 =
    "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da "
    "NF-e difere do ambiente do Web Service)";

// Cases on identification, key and settings. Versao300 and Versao310Aceita clear pag because
// layout 3.10 with payments draws 768 (see PagamentoNoLayout310). With pag cleared, only the
// version rule speaks. Thresholds come in pairs: +6 minutes draws 703 while +3 passes, and kAgora
// - 30 draws 228 while six minutes later passes. Serie 900 draws both 503 and 266, and 890 draws
// 266 alone.
const CasoRegra kIdentificacao[] = {
    {"Versao300", Base::NFe, [](N& n, K&) { n.infNFe.SetVersao(3.00); n.pag.Clear(); },
     {"701-Rejeição: Versão inválida"}},
    {"Versao310Aceita", Base::NFe, [](N& n, K&) { n.infNFe.SetVersao(3.10); n.pag.Clear(); }, {}},
    {"ChaveDeOutroMes", Base::NFe,
     [](N& n, K&) {
       // Re-keys a copy with dEmi moved back 31, so n keeps its own dEmi while the key it receives
       // is built from different fields. Only 502 is expected, not 253, so the borrowed Id must
       // not also trip the check-digit rule.
       const N outra = [&] { N c = n; c.Ide.dEmi -= 31; AtualizarChave(c); return c; }();
       // Only the Id is taken from the copy; every other field of n stays as in the valid base.
       n.infNFe.ID = outra.infNFe.ID;
     },
     {"502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos "
      "campos correspondentes"},
     true},
    {"ChaveComDigitoErrado", Base::NFe,
     [](N& n, K&) { n.infNFe.ID.back() = n.infNFe.ID.back() == '0' ? '1' : '0'; },
     {"253-Rejeição: Digito Verificador da chave de acesso composta inválida"}, true},
    {"UFAutorizadoraDiferente", Base::NFe, [](N&, K& k) { k.WebServices().SetUF("RJ"); },
     {"226-Rejeição: Código da UF do Emitente diverge da UF autorizadora"}},
    {"Serie900ForaDoSCAN", Base::NFe, [](N& n, K&) { n.Ide.serie = 900; },
     {"503-Rejeição: Série utilizada fora da faixa permitida no SCAN (900-999)",
      "266-Rejeição: Série utilizada fora da faixa permitida no Web Service (0-889)"}},
    {"Serie890", Base::NFe, [](N& n, K&) { n.Ide.serie = 890; },
     {"266-Rejeição: Série utilizada fora da faixa permitida no Web Service (0-889)"}},
    {"EmissaoSeisMinutosAFrente", Base::NFe, [](N& n, K&) { n.Ide.dEmi = kAgora + 6 * kUmMinuto; },
     {"703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento"}},
    {"EmissaoTresMinutosAFrente", Base::NFe,
     [](N& n, K&) { n.Ide.dEmi = kAgora + 3 * kUmMinuto; }, {}},
    {"EmissaoHaTrintaDias", Base::NFe, [](N& n, K&) { n.Ide.dEmi = kAgora - 30; },
     {"228-Rejeição: Data de Emissão muito atrasada"}},
    {"EmissaoQuaseTrintaDias", Base::NFe,
     [](N& n, K&) { n.Ide.dEmi = kAgora - 30 + 6 * kUmMinuto; }, {}},
    {"MunicipioFGComDigitoErrado", Base::NFe, [](N& n, K&) { n.Ide.cMunFG = 3550307; },
     {"270-Rejeição: Código Município do Fato Gerador: dígito inválido"}},
    {"MunicipioFGDeOutraUF", Base::NFe, [](N& n, K&) { n.Ide.cMunFG = 3304557; },
     {"271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente"}},
    {"SVCSemContingencia", Base::NFe, [](N& n, K&) { n.Ide.tpEmis = TE::teSVCAN; },
     {"570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC"}},
    {"ContingenciaSCANComEmissaoNormal", Base::NFe,
     [](N&, K& k) { k.Geral().FormaEmissao = TE::teSCAN; },
     {"571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN"}},
    {"ContingenciaSVCComEmissaoNormal", Base::NFe,
     [](N&, K& k) { k.Geral().FormaEmissao = TE::teSVCRS; },
     {"713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada"}},
    {"ContingenciaSVCComEmissaoSVC", Base::NFe,
     [](N& n, K& k) {
       // The settings ask for SVC while the document carries teSVCAN, and no line is expected.
       // Compare ContingenciaSVCComEmissaoNormal, where a normal tpEmis under the same setting
       // draws 713.
       k.Geral().FormaEmissao = TE::teSVCRS;
       Contingencia(n, TE::teSVCAN);
     },
     {}},
    {"AmbienteDeProducao", Base::NFe,
     [](N&, K& k) { k.WebServices().Ambiente = core::TfcTipoAmbiente::taProducao; }, {k252}},
    {"AvulsaSerie895", Base::NFe, [](N& n, K&) { Avulsa(n, 895); }, {}},
    {"AvulsaSerie10", Base::NFe, [](N& n, K&) { Avulsa(n, 10); },
     {"451-Rejeição: Processo de emissão informado inválido"}},
    {"AvulsaEmContingencia", Base::NFe,
     [](N& n, K&) {
       // Contingencia runs second, so its tpEmis replaces the one Avulsa left. Series 895 passes
       // for this process, which leaves 370 as the only expected line.
       Avulsa(n, 895);
       Contingencia(n, TE::teContingencia);
     },
     {"370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido"}},
    {"JustificativaEmEmissaoNormal", Base::NFe, [](N& n, K&) { n.Ide.xJust = "Sem motivo"; },
     {"556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão "
      "normal"}},
    {"ContingenciaSemJustificativa", Base::NFe,
     [](N& n, K&) {
       Contingencia(n, TE::teFSDA);
       // Set after the helper: a justification of spaces only is treated as missing and draws 557.
       n.Ide.xJust = "  ";
     },
     {"557-A Justificativa de entrada em contingência deve ser informada"}},
    {"ContingenciaNoFuturo", Base::NFe,
     [](N& n, K&) {
       Contingencia(n, TE::teContingencia);
       // Overwrites the helper's past value with one six minutes ahead of kAgora, which draws 558.
       n.Ide.dhCont = kAgora + 6 * kUmMinuto;
     },
     {"558-Rejeição: Data de entrada em contingência posterior a data de recebimento"}},
    {"ContingenciaAntiga", Base::NFe,
     [](N& n, K&) {
       Contingencia(n, TE::teContingencia);
       // Thirty-one back from kAgora draws 559. This mirrors EmissaoHaTrintaDias, where thirty
       // back from kAgora draws 228 for dEmi.
       n.Ide.dhCont = kAgora - 31;
     },
     {"559-Rejeição: Data de entrada em contingência muito atrasada"}},
};
// gtest prefixes each case name with the instantiation name, so names repeated across arrays, such
// as AmbienteDeProducao and SemPagamento, stay distinct; inside one array they must be unique.
INSTANTIATE_TEST_SUITE_P(Identificacao, RegrasSefaz, ::testing::ValuesIn(kIdentificacao),
                         NomeDoCaso);

// Cases on the parties. The valid CNPJ in Local ends in 81, and CNPJDoDestinatario uses the same
// digits ending in 82, so its 208 follows from the check digit. The 209 text ends with a space in
// every case that names it, and the expected strings keep it. IEDoTransportadorSemUF draws 559 as
// well as 544 because the transporter's UF is left empty.
const CasoRegra kPartes[] = {
    {"CNPJDoEmitente", Base::NFe, [](N& n, K&) { n.Emit.CNPJCPF = "78393592000147"; },
     {"253-Rejeição: Digito Verificador da chave de acesso composta inválida",
      "207-Rejeição: CNPJ do emitente inválido"}},
    {"MunicipioDoEmitenteComDigitoErrado", Base::NFe,
     [](N& n, K&) { n.Emit.EnderEmit.cMun = 3550307; },
     {"272-Rejeição: Código Município do Emitente: dígito inválido"}},
    {"MunicipioDoEmitenteDeOutraUF", Base::NFe, [](N& n, K&) { n.Emit.EnderEmit.cMun = 3304557; },
     {"226-Rejeição: Código da UF do Emitente diverge da UF autorizadora",
      "273-Rejeição: Código Município do Emitente: difere da UF do emitente"}},
    {"IEDoEmitenteVazia", Base::NFe, [](N& n, K&) { n.Emit.IE.clear(); },
     {"229-Rejeição: IE do emitente não informada", "209-Rejeição: IE do emitente inválida "}},
    {"IEDoEmitenteInvalida", Base::NFe, [](N& n, K&) { n.Emit.IE = "110042490115"; },
     {"209-Rejeição: IE do emitente inválida "}},
    {"CNPJDoDestinatario", Base::NFe, [](N& n, K&) { n.Dest.CNPJCPF = " 11222333000182 "; },
     {"208-Rejeição: CNPJ do destinatário inválido"}},
    {"RetiradaNoExteriorSemCodigo", Base::NFe,
     [](N& n, K&) { Local(n.Retirada, "EX", 3550308); },
     {"513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = "
      "\"EX\""}},
    {"RetiradaNoExterior", Base::NFe, [](N& n, K&) { Local(n.Retirada, "EX", 9999999); }, {}},
    {"RetiradaComDigitoErrado", Base::NFe, [](N& n, K&) { Local(n.Retirada, "SP", 3550307); },
     {"276-Rejeição: Código Município do Local de Retirada: dígito inválido"}},
    {"RetiradaEmOutraUF", Base::NFe, [](N& n, K&) { Local(n.Retirada, "SP", 3304557); },
     {"277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada"}},
    {"EntregaNoExteriorSemCodigo", Base::NFe, [](N& n, K&) { Local(n.Entrega, "EX", 0); },
     {"515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = "
      "\"EX\""}},
    {"EntregaComDigitoErrado", Base::NFe, [](N& n, K&) { Local(n.Entrega, "RJ", 3304558); },
     {"278-Rejeição: Código Município do Local de Entrega: dígito inválido"}},
    {"EntregaEmOutraUF", Base::NFe, [](N& n, K&) { Local(n.Entrega, "RJ", 3550308); },
     {"279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega"}},
    {"CNPJDoTransportador", Base::NFe,
     [](N& n, K&) { n.Transp.Transporta.CNPJCPF = "11.222.333/0001-82"; },
     {"542-Rejeição: CNPJ do Transportador inválido"}},
    {"CPFDoTransportador", Base::NFe,
     [](N& n, K&) { n.Transp.Transporta.CNPJCPF = "12345678900"; },
     {"543-Rejeição: CPF do Transportador inválido"}},
    {"IEDoTransportadorSemUF", Base::NFe,
     [](N& n, K&) { n.Transp.Transporta.IE = "110042490114"; },
     {"559-Rejeição: UF do Transportador não informada",
      "544-Rejeição: IE do Transportador inválida"}},
    {"IEDoTransportadorInvalida", Base::NFe,
     [](N& n, K&) {
       n.Transp.Transporta.IE = "110042490115";
       // The UF is filled so that 544 is the only line, unlike IEDoTransportadorSemUF, which also
       // draws 559 for the missing UF.
       n.Transp.Transporta.UF = "SP";
     },
     {"544-Rejeição: IE do Transportador inválida"}},
    {"CPFAutorizadoInvalido", Base::NFe,
     [](N& n, K&) {
       // Three entries yield two 325 lines. 12345678900 is the CPF rejected in CPFDoTransportador,
       // and 12345678909 passes as the producer CPF in ComplementarDeOutroProdutorEUF, so the
       // empty third entry fits as the source of the second line.
       n.autXML.Incluir().CNPJCPF = "12345678909";
       n.autXML.Incluir().CNPJCPF = "12345678900";
       n.autXML.Incluir().CNPJCPF = "";
     },
     {"325-Rejeição: CPF autorizado para download inválido",
      "325-Rejeição: CPF autorizado para download inválido"}},
    {"CNPJAutorizadoInvalido", Base::NFCe,
     [](N& n, K&) { n.autXML.Incluir().CNPJCPF = "11222333000182"; },
     {"323-Rejeição: CNPJ autorizado para download inválido"}},
    // A CNPJ with letters is a CNPJ, judged by its own rule (never as the CPF-sized number its
    // digits make); in lower case, or with a wrong check digit, it is an invalid CNPJ.
    {"CNPJComLetrasDasPartes", Base::NFe,
     [](N& n, K&) {
       n.Dest.CNPJCPF = "12ABC34501DE35";
       n.Transp.Transporta.CNPJCPF = "1X2M3V450LY135";
       n.autXML.Incluir().CNPJCPF = "12.ABC.345/0002-69";
     },
     {}},
    {"CNPJComLetrasInvalidoDasPartes", Base::NFe,
     [](N& n, K&) {
       // Each party carries its own single fault, so each party accounts for one expected line:
       // 208 for the destinatário, 542 for the transporter and 323 for the download list.
       n.Dest.CNPJCPF = "12ABC34501DE36";
       n.Transp.Transporta.CNPJCPF = "12abc34501de35";
       n.autXML.Incluir().CNPJCPF = "1X2M3V450LY136";
     },
     {"208-Rejeição: CNPJ do destinatário inválido", "542-Rejeição: CNPJ do Transportador inválido",
      "323-Rejeição: CNPJ autorizado para download inválido"}},
};
// Same fixture and test body as the other suites; only the case list differs.
INSTANTIATE_TEST_SUITE_P(Partes, RegrasSefaz, ::testing::ValuesIn(kPartes), NomeDoCaso);

// Cases on NFC-e. Most add one group or value that an NFC-e may not carry and expect the one
// matching line. SemPagamento draws 865 as well as 769, because an empty payment list also totals
// less than the note. The NF-e case of the same name expects only 769.
const CasoRegra kNFCe[] = {
    {"AmbienteDeProducao", Base::NFCe,
     [](N&, K& k) { k.WebServices().Ambiente = core::TfcTipoAmbiente::taProducao; }, {k252}},
    {"EmitidaHaVinteMinutos", Base::NFCe, [](N& n, K&) { n.Ide.dEmi = kAgora - 20 * kUmMinuto; },
     {"704-Rejeição: NFC-e com Data-Hora de emissão atrasada"}},
    {"EmitidaHaVinteMinutosEmContingencia", Base::NFCe,
     [](N& n, K&) {
       // Twenty minutes late draws 704 in EmitidaHaVinteMinutos, but with contingency set here no
       // line is expected. EmitidaHaQuatroMinutos passes without contingency.
       n.Ide.dEmi = kAgora - 20 * kUmMinuto;
       Contingencia(n, TE::teContingencia);
     },
     {}},
    {"EmitidaHaQuatroMinutos", Base::NFCe, [](N& n, K&) { n.Ide.dEmi = kAgora - 4 * kUmMinuto; },
     {}},
    {"DataDeSaida", Base::NFCe, [](N& n, K&) { n.Ide.dSaiEnt = n.Ide.dEmi; },
     {"705-Rejeição: NFC-e com data de entrada/saída"}},
    {"Entrada", Base::NFCe, [](N& n, K&) { n.Ide.tpNF = core::TfcTipoNFe::tnEntrada; },
     {"706-Rejeição: NFC-e para operação de entrada"}},
    {"Interestadual", Base::NFCe, [](N& n, K&) { n.Ide.idDest = DO::doInterestadual; },
     {"707-NFC-e para operação interestadual ou com o exterior"}},
    {"DANFERetrato", Base::NFCe,
     [](N& n, K&) { n.Ide.tpImp = core::TfcTipoImpressao::tiRetrato; },
     {"709-Rejeição: NFC-e com formato de DANFE inválido"}},
    {"OffLineEmSP", Base::NFCe, [](N& n, K&) { Contingencia(n, TE::teOffLine); },
     {"712-Rejeição: NF-e com contingência off-line"}},
    {"OffLineEmOutraUF", Base::NFCe,
     [](N& n, K& k) {
       // Every field that names the state moves to the other UF together: the settings, cUF, both
       // municipality codes, the emitter UF and the IE. Leaving any one of them behind would add
       // mismatch lines such as the 226, 271 and 273 seen in other cases, hiding whether off-line
       // contingency is allowed there.
       k.WebServices().SetUF("PR");
       n.Ide.cUF = 41;
       n.Ide.cMunFG = 4106902;
       n.Emit.EnderEmit.cMun = 4106902;
       n.Emit.EnderEmit.UF = "PR";
       n.Emit.IE = "ISENTO";
       Contingencia(n, TE::teOffLine);
     },
     {}},
    {"SCAN", Base::NFCe,
     [](N& n, K& k) {
       // Settings and document agree on SCAN, so no 571-style mismatch line appears and only the
       // NFC-e-specific 782 remains.
       k.Geral().FormaEmissao = TE::teSCAN;
       Contingencia(n, TE::teSCAN);
     },
     {"782-Rejeição: NFC-e não é autorizada pelo SCAN"}},
    {"SVC", Base::NFCe,
     [](N& n, K& k) {
       // As in the SCAN case, settings and document match, so 783 is the only expected line.
       k.Geral().FormaEmissao = TE::teSVCAN;
       Contingencia(n, TE::teSVCAN);
     },
     {"783-Rejeição: NFC-e não é autorizada pela SVC"}},
    {"FinalidadeAjuste", Base::NFCe, [](N& n, K&) { n.Ide.finNFe = FN::fnAjuste; },
     {"715-Rejeição: Rejeição: NFC-e com finalidade inválida"}},
    {"NaoConsumidorFinal", Base::NFCe,
     [](N& n, K&) { n.Ide.indFinal = core::TfcConsumidorFinal::cfNao; },
     {"716-Rejeição: NFC-e em operação não destinada a consumidor final"}},
    {"PelaInternet", Base::NFCe, [](N& n, K&) { n.Ide.indPres = PC::pcInternet; },
     {"717-Rejeição: NFC-e em operação não presencial"}},
    {"ComReferencia", Base::NFCe,
     [](N& n, K&) { n.Ide.NFref.Incluir().refNFe = n.infNFe.ID.substr(3); },
     {"708-Rejeição: NFC-e não pode referenciar documento fiscal"}},
    {"IESubstituto", Base::NFCe, [](N& n, K&) { n.Emit.IEST = "123"; },
     {"718-Rejeição: NFC-e não deve informar IE de Substituto Tributário"}},
    {"EntregaADomicilioSemDestinatarioNemTransportador", Base::NFCe,
     [](N& n, K&) { n.Ide.indPres = PC::pcEntregaDomicilio; },
     {"787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário",
      "786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador"}},
    {"EntregaADomicilioCompleta", Base::NFCe,
     [](N& n, K&) {
       // Each group here answers one line of the previous case: Entrega answers 787 and the
       // transporter answers 786. With home delivery, modFrete and transporter data pass, even
       // though Frete and Transportador draw 753 and 754 on their own.
       n.Ide.indPres = PC::pcEntregaDomicilio;
       Local(n.Entrega, "SP", 3550308);
       n.Transp.modFrete = core::TfcModalidadeFrete::mfContaEmitente;
       n.Transp.Transporta.CNPJCPF = "11222333000181";
       n.Transp.Transporta.xNome = "Entregas";
     },
     {}},
    {"EntregaADomicilioEmUFQueNaoPermite", Base::NFCe,
     [](N& n, K&) {
       n.Ide.indPres = PC::pcEntregaDomicilio;
       Local(n.Entrega, "SP", 3550308);
       n.Transp.Transporta.CNPJCPF = "11222333000181";
       n.Transp.Transporta.xNome = "Entregas";
       // Changing only the UF also breaks every check that compares against it: the fact-generator
       // municipality (271), the emitter municipality (273) and the emitter IE (209) all disagree
       // with XX, so they are listed along with 785.
       n.Emit.EnderEmit.UF = "XX";  // the only entry of the list
     },
     {"271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente",
      "273-Rejeição: Código Município do Emitente: difere da UF do emitente",
      "209-Rejeição: IE do emitente inválida ",
      "785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF"}},
    {"DestinatarioContribuinte", Base::NFCe,
     [](N& n, K&) { n.Dest.indIEDest = core::TfcindIEDest::inContribuinte; },
     {"789-Rejeição: NFC-e para destinatário contribuinte de ICMS"}},
    {"IEDoDestinatario", Base::NFCe, [](N& n, K&) { n.Dest.IE = "110042490114"; },
     {"729-Rejeição: NFC-e com informação da IE do destinatário"}},
    {"Suframa", Base::NFCe, [](N& n, K&) { n.Dest.ISUF = "123456789"; },
     {"730-Rejeição: NFC-e com Inscrição Suframa"}},
    {"Frete", Base::NFCe,
     [](N& n, K&) { n.Transp.modFrete = core::TfcModalidadeFrete::mfContaEmitente; },
     {"753-Rejeição: NFC-e com Frete"}},
    {"Transportador", Base::NFCe, [](N& n, K&) { n.Transp.Transporta.xMun = "Santos"; },
     {"754-Rejeição: NFC-e com dados do Transportador"}},
    {"RetencaoNoTransporte", Base::NFCe, [](N& n, K&) { n.Transp.retTransp.cMunFG = 3550308; },
     {"755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte"}},
    {"Veiculo", Base::NFCe, [](N& n, K&) { n.Transp.veicTransp.RNTC = "123"; },
     {"756-Rejeição: NFC-e com dados do veículo de Transporte"}},
    {"Reboque", Base::NFCe, [](N& n, K&) { n.Transp.Reboque.Incluir().placa = "XYZ9876"; },
     {"757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte"}},
    {"Vagao", Base::NFCe, [](N& n, K&) { n.Transp.vagao = "V1"; },
     {"758-Rejeição: NFC-e com dados do Vagão de Transporte"}},
    {"Balsa", Base::NFCe, [](N& n, K&) { n.Transp.balsa = "B1"; },
     {"759-Rejeição: NFC-e com dados da Balsa de Transporte"}},
    {"Duplicata", Base::NFCe, [](N& n, K&) { Parcela(n, "001", 30, 100); },
     {"760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)"}},
    {"SemPagamento", Base::NFCe, [](N& n, K&) { n.pag.Clear(); },
     {"769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento",
      "865-Rejeição: Total dos pagamentos menor que o total da nota"}},
    {"Compra", Base::NFCe, [](N& n, K&) { n.compra.xCont = "C1"; },
     {"762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)"}},
    {"Cana", Base::NFCe, [](N& n, K&) { n.cana.deduc.Incluir().xDed = "Taxa"; },
     {"763-Rejeição: NFC-e com dados de aquisição de Cana"}},
};
// NFC-e-only rules; the NF-e suite that follows holds the opposite-side checks, such as 710 and
// 711.
INSTANTIATE_TEST_SUITE_P(NFCe, RegrasSefaz, ::testing::ValuesIn(kNFCe), NomeDoCaso);

// Cases that apply to NF-e only. SaidaAntesDoPermitido draws 506 along with 505 because kAgora -
// 31 also falls before dEmi. SaidaAntesDaEmissao, one minute earlier, draws 506 alone.
const CasoRegra kNFe[] = {
    {"SaidaDepoisDoPermitido", Base::NFe, [](N& n, K&) { n.Ide.dSaiEnt = kAgora + 31; },
     {"504-Rejeição: Data de Entrada/Saída posterior ao permitido"}},
    {"SaidaAntesDoPermitido", Base::NFe, [](N& n, K&) { n.Ide.dSaiEnt = kAgora - 31; },
     {"505-Rejeição: Data de Entrada/Saída anterior ao permitido",
      "506-Rejeição: Data de Saída menor que a Data de Emissão"}},
    {"SaidaAntesDaEmissao", Base::NFe,
     [](N& n, K&) { n.Ide.dSaiEnt = n.Ide.dEmi - kUmMinuto; },
     {"506-Rejeição: Data de Saída menor que a Data de Emissão"}},
    {"DANFEDeNFCe", Base::NFe,
     [](N& n, K&) { n.Ide.tpImp = core::TfcTipoImpressao::tiMsgEletronica; },
     {"710-Rejeição: NF-e com formato de DANFE inválido"}},
    {"OffLine", Base::NFe, [](N& n, K&) { Contingencia(n, TE::teOffLine); },
     {"711-Rejeição: NF-e com contingência off-line"}},
    {"ComplementarSemReferencia", Base::NFe,
     [](N& n, K&) { n.Ide.finNFe = FN::fnComplementar; },
     {"254-Rejeição: NF-e complementar não possui NF referenciada"}},
    {"ComplementarComDuasReferencias", Base::NFe,
     [](N& n, K&) {
       // substr(3) drops the three-character prefix of the Id, leaving the bare key as a second
       // reference. Combined with the one Complementar adds, this makes two references and draws
       // 255.
       Complementar(n, "78393592000146", 35);
       n.Ide.NFref.Incluir().refNFe = n.infNFe.ID.substr(3);
     },
     {"255-Rejeição: NF-e complementar possui mais de uma NF referenciada"}},
    {"ComplementarDoMesmoEmitente", Base::NFe,
     [](N& n, K&) { Complementar(n, "78393592000146", 35); }, {}},
    {"ComplementarDeOutroCNPJ", Base::NFe,
     [](N& n, K&) { Complementar(n, "11222333000181", 35); },
     {"269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada"}},
    {"ComplementarDeOutroProdutorEUF", Base::NFe,
     [](N& n, K&) {
       Complementar(n, "", 35);
       // Fills the RefNFP group of the same first reference, which Complementar created with an
       // empty CNPJ and cUF 35. The producer data's cUF 33 then draws 678, and the CNPJ mismatch
       // draws 269.
       auto& p = n.Ide.NFref.Items(0).RefNFP;
       p.CNPJCPF = "12345678909";
       p.cUF = 33;
       p.nNF = 5;
     },
     {"269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada",
      "678-Rejeição: NF referenciada com UF diferente da NF-e complementar"}},
    {"ComplementarDeOutraUF", Base::NFe,
     [](N& n, K&) { Complementar(n, "78393592000146", 33); },
     {"678-Rejeição: NF referenciada com UF diferente da NF-e complementar"}},
    {"DevolucaoSemReferencia", Base::NFe,
     [](N& n, K&) {
       n.Ide.finNFe = FN::fnDevolucao;
       // The payment form is switched as well, as in FaturaDeDevolucaoNaoEConferida, so that 321
       // is the only line expected.
       n.pag.Items(0).tPag = core::TfcFormaPagamento::fpSemPagamento;
     },
     {"321-Rejeição: NF-e devolução não possui NF referenciada"}},
    {"EntregaADomicilio", Base::NFe, [](N& n, K&) { n.Ide.indPres = PC::pcEntregaDomicilio; },
     {"794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio"}},
    {"CPFDoDestinatario", Base::NFe, [](N& n, K&) { n.Dest.CNPJCPF = "123.456.789-00"; },
     {"237-Rejeição: CPF do destinatário inválido"}},
    {"InterestadualSemDocumento", Base::NFe,
     [](N& n, K&) {
       // Interstate with CNPJCPF emptied; the UF is also set to RJ so that the destination UF
       // agrees with an interstate operation and only 721 is drawn.
       n.Ide.idDest = DO::doInterestadual;
       n.Dest.CNPJCPF.clear();
       n.Dest.EnderDest.UF = "RJ";
     },
     {"721-Rejeição: Operação interestadual deve informar CNPJ ou CPF"}},
    {"InternaComEstrangeiro", Base::NFe, [](N& n, K&) { n.Dest.idEstrangeiro = "AB1234"; },
     {"723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor "
      "final"}},
    {"DestinatarioSemNome", Base::NFe, [](N& n, K&) { n.Dest.xNome = " "; },
     {"724-Rejeição: NF-e sem o nome do destinatário"}},
    {"DestinatarioSemEndereco", Base::NFe, [](N& n, K&) { n.Dest.EnderDest.xLgr.clear(); },
     {"726-Rejeição: NF-e sem a informação de endereço do destinatário"}},
    {"DestinatarioNoExteriorSemCodigo", Base::NFe, [](N& n, K&) { n.Dest.EnderDest.UF = "EX"; },
     {"509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o "
      "exterior"}},
    {"ExportacaoParaContribuinte", Base::NFe,
     [](N& n, K&) {
       // UF and municipality are both made valid for abroad, so only the destinatário's indIEDest,
       // kept from the base, is left to draw 790.
       n.Ide.idDest = DO::doExterior;
       n.Dest.EnderDest.UF = "EX";
       n.Dest.EnderDest.cMun = 9999999;
     },
     {"790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS"}},
    {"ExportacaoComUFDoBrasil", Base::NFe,
     [](N& n, K&) {
       // The reverse of the previous case: the destinatário is made a non-contributor, but the
       // base UF stays, which draws 727.
       n.Ide.idDest = DO::doExterior;
       n.Dest.indIEDest = core::TfcindIEDest::inNaoContribuinte;
     },
     {"727-Rejeição: Operação com Exterior e UF diferente de EX"}},
    {"InterestadualParaOExterior", Base::NFe,
     [](N& n, K&) {
       // The destination is a valid foreign address while idDest says interstate, which draws 771.
       n.Ide.idDest = DO::doInterestadual;
       n.Dest.EnderDest.UF = "EX";
       n.Dest.EnderDest.cMun = 9999999;
     },
     {"771-Rejeição: Operação Interestadual e UF de destino com EX"}},
    {"InternaNaoPresencialParaOutraUF", Base::NFe,
     [](N& n, K&) {
       // idDest keeps the base's internal value, so a different UF together with a non-presential
       // indPres draws 773.
       n.Dest.EnderDest.UF = "RJ";
       n.Ide.indPres = PC::pcTeleatendimento;
     },
     {"773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não "
      "presencial"}},
    {"SemPagamento", Base::NFe, [](N& n, K&) { n.pag.Clear(); },
     {"769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento"}},
    {"PagamentoNoLayout310", Base::NFe, [](N& n, K&) { n.infNFe.SetVersao(3.10); },
     {"768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento"}},
    {"PresencialForaSemReferencia", Base::NFe,
     [](N& n, K&) { n.Ide.indPres = PC::pcPresencialForaEstabelecimento; },
     {"864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e não "
      "informada NF referenciada"}},
    {"InterestadualComReboque", Base::NFe,
     [](N& n, K&) {
       // Interstate to RJ is otherwise valid here; only the trailer added below draws 868.
       n.Ide.idDest = DO::doInterestadual;
       n.Dest.EnderDest.UF = "RJ";
       n.Transp.Reboque.Incluir().placa = "XYZ9876";
     },
     {"868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados"}},
};
// Instantiated like the others; a case name only needs to be unique within kNFe.
INSTANTIATE_TEST_SUITE_P(NFe, RegrasSefaz, ::testing::ValuesIn(kNFe), NomeDoCaso);

// Cases on billing (fatura and installments); Fatura and Parcela fill the groups used here.
const CasoRegra kCobranca[] = {
    {"DescontoMaiorQueOriginal", Base::NFe, [](N& n, K&) { Fatura(n, 100, 150, -50); },
     {"895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura"}},
    {"LiquidoErrado", Base::NFe, [](N& n, K&) { Fatura(n, 100, 10, 100); },
     {"896-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do "
      "Desconto"}},
    {"FaturaDeDevolucaoNaoEConferida", Base::NFe,
     [](N& n, K&) {
       // A return with its reference and no-payment form is otherwise valid. The fatura's 100 - 10
       // differs from 100, yet no 896 is expected, so fatura values are not checked on a return.
       n.Ide.finNFe = FN::fnDevolucao;
       n.Ide.NFref.Incluir().refNFe = n.infNFe.ID.substr(3);
       n.pag.Items(0).tPag = core::TfcFormaPagamento::fpSemPagamento;
       Fatura(n, 100, 10, 100);
     },
     {}},
    {"ParcelaSemNumero", Base::NFe,
     [](N& n, K&) {
       // The fatura total matches the single installment, so the empty number is the only fault
       // and draws 857.
       Fatura(n, 100, 0, 100);
       Parcela(n, "", 30, 100);
     },
     {"857-Rejeição: Número da parcela inválido ou não informado"}},
    {"ParcelaAntesDaEmissao", Base::NFe,
     [](N& n, K&) {
       // One installment due a day before the base draws both 894 and 867, so even the first
       // installment is measured by the previous-installment rule.
       Fatura(n, 100, 0, 100);
       Parcela(n, "001", -1, 100);
     },
     {"894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão",
      "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de "
      "vencimento da parcela anterior"}},
    {"ParcelaNoDiaDaEmissao", Base::NFe,
     [](N& n, K&) {
       // Same setup with offset 0: a due date on the base day itself passes.
       Fatura(n, 100, 0, 100);
       Parcela(n, "001", 0, 100);
     },
     {}},
    {"ParcelasDecrescentes", Base::NFe,
     [](N& n, K&) {
       // Due days 30, 20, 40: only the second falls before its predecessor, and a single 867 is
       // expected. The third is later than 20 and adds nothing. Values 50 + 50 + 0 = 100 match
       // vLiq, so 872 is not drawn.
       Fatura(n, 100, 0, 100);
       Parcela(n, "001", 30, 50);
       Parcela(n, "002", 20, 50);
       Parcela(n, "003", 40, 0);
     },
     {"867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de "
      "vencimento da parcela anterior"}},
    {"ParcelasSomamMenos", Base::NFe,
     [](N& n, K&) {
       // 90 against a liquid value of 100 draws 872. ParcelasSemFatura shows the same 90 passes
       // when no fatura is filled, so the sum is compared only when a fatura is present.
       Fatura(n, 100, 0, 100);
       Parcela(n, "001", 30, 90);
     },
     {"872-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura"}},
    {"ParcelasSemFatura", Base::NFe, [](N& n, K&) { Parcela(n, "001", 30, 90); }, {}},
};
// The last of the five suites, sharing the RegrasSefaz fixture.
INSTANTIATE_TEST_SUITE_P(Cobranca, RegrasSefaz, ::testing::ValuesIn(kCobranca), NomeDoCaso);

// One body serves every instantiated case: GetParam() yields the current CasoRegra, and
// ConferirCaso does the rest.
TEST_P(RegrasSefaz, ReportaExatamenteAsRegrasDoCaso) { ConferirCaso(GetParam()); }

}  // namespace
}  // namespace fiscorra::test
