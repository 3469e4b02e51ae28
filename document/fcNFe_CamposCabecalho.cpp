// The field tables of the groups around the items: identification and referenced documents,
// the parties and their addresses, transport, billing, payments, additional information,
// export, purchase, sugar cane and the technical-responsible group. The items and their taxes
// have theirs in fcNFe_Campos.cpp.

#include "core/fcConversao.h"
#include "core/fcConversaoNFe.h"
#include "document/fcNFe_Campos.h"

namespace fiscorra::document {

using namespace fiscorra::core;

namespace {

using T = TTipoCampoNFe;
// A row with these bits belongs to 1.10 as well as 2.00 through 4.00 unless it is marked Desde200,
// because NoLeiaute(lnf110) checks the lnf200 bit.
constexpr std::uint8_t kTodos = kTodosOsLeiautes;
constexpr std::uint8_t kDesde400 = lnf400;
// Covers 2.00 and 3.00, and 1.10 through its lnf200 bit. The old export names below are used
// there, and the kDesde310 rows take over from 3.10.
constexpr std::uint8_t kAte300 = lnf200 | lnf300;

// Shared by the name rows of the issuer, the recipient, the pick-up and delivery places and the
// carrier. Editing it changes all four tables.
constexpr const char* kDescXNome = "Razão Social ou Nome";
// Used by the IE rows of the producer's note, the issuer, the recipient, the places and the
// carrier.
constexpr const char* kDescIE = "Inscrição Estadual";
// Shared by every UF row of these tables: both addresses, the tax office, the places, the carrier,
// the vehicle and the trailer.
constexpr const char* kDescUF = "Sigla da UF";
// Used by the plate rows of the vehicle and of the trailer, which have separate tables because
// their ids differ (X19, X23).
constexpr const char* kDescPlaca = "Placa do Veículo";
// Used by the RNTC rows of the vehicle and of the trailer.
constexpr const char* kDescRNTC = "Registro Nacional de Transportador de Carga (ANTT)";
// Used by every phone row here: both addresses, the tax office, the places and the technical
// responsible.
constexpr const char* kDescFone = "Telefone";
// Used by the e-mail rows of the recipient, the places and the technical responsible.
constexpr const char* kDescEmail = "Endereço de Email";

// Used by the cUF rows of the identification and of the referenced NF and producer's note.
constexpr const char* kDescCodUF = "Código do UF (Unidade da Federação)";
// Used by the model rows of the identification, the referenced NF, the producer's note (a text
// member there) and the ECF (a code).
constexpr const char* kDescModelo = "Modelo";
// Used by the series rows of the identification, the referenced NF and the producer's note.
constexpr const char* kDescSerie = "Série do Documento Fiscal";
// Used by the nNF rows of the identification, the referenced NF and the producer's note.
constexpr const char* kDescNumero = "Número do Documento Fiscal";
// Used by the AAMM rows of the referenced NF and the producer's note, both Digitos of exactly four
// characters.
constexpr const char* kDescAnoMes = "Ano e Mês";
// Shared by the dEmi row of 2.00 (a Data), the dhEmi row from 3.00 (a DataHora) and the tax
// office's date of issue.
constexpr const char* kDescDataEmissao = "Data de emissão";
// Shared by dSaiEnt (2.00) and dhSaiEnt (from 3.00). Both rows hold TIde::dSaiEnt, so the same
// member is written as a date or as a date and time by layout.
constexpr const char* kDescDataSaida = "Data de saída ou entrada da mercadoria/produto";
// Shared by the two dhCont rows, which differ in size (19 in 2.00, 25 from 3.00) because the later
// one carries the offset.
constexpr const char* kDescContingencia = "Data e Hora de entrada em contingencia";
// Used by the IM rows of the issuer (required) and of the recipient (optional).
constexpr const char* kDescIM = "Inscrição Municipal";
// Used by the cMun rows of both addresses and of the places, each an Inteiro of seven digits.
constexpr const char* kDescMunicipio = "Código do Município";
// Used by the xMun rows of both addresses and of the places.
constexpr const char* kDescNomeMunicipio = "Nome do Município";
// Used by the cPais rows of both addresses and of the places.
constexpr const char* kDescPais = "Código do País";
// Used by the xPais rows of both addresses and of the places.
constexpr const char* kDescNomePais = "Nome do País";
// Used by the xLgr rows of both addresses and of the places.
constexpr const char* kDescLogradouro = "Logradouro";
// Used by the nro rows of both addresses and of the places.
constexpr const char* kDescNro = "Número";
// Used by the xCpl rows of both addresses and of the places, each optional.
constexpr const char* kDescCpl = "Complemento (Endereço)";
// Used by the xBairro rows of both addresses and of the places.
constexpr const char* kDescBairro = "Bairro";
// The lnf200 bit is not set, so NoLeiaute(lnf110) is false for these rows. The fields of 3.00 and
// later are out of 1.10 and 2.00 alike, unlike kTodos rows.
constexpr std::uint8_t kDesde300 = lnf300 | lnf310 | lnf400;

// ---------------------------------------------------------------------------------------------
// Identification. The time of leaving and the entry into contingency came with 2.00 (and the
// issuer's tax regime). The dates took the time and its offset with 3.00, which also brought the
// destination, the final consumer and the buyer's presence; the payment indicator moved to the
// payments with 4.00. The referenced documents (NFref) come after the place of the taxable
// event up to 2.00 and at the end from 3.00.

constexpr TCampoNFe<TIde> kIde[] = {
    Campo("B02", "cUF", T::Inteiro, 2, 2, 1, kTodos, kDescCodUF, &TIde::cUF),
    Campo("B03", "cNF", T::Inteiro, 8, 8, 1, kTodos, "Número da Nota Fiscal Eletrônica",
          &TIde::cNF),
    Campo("B04", "natOp", T::Texto, 1, 60, 1, kTodos, "Descrição da Natureza da Operação",
          &TIde::natOp),
    Campo<&TIde::indPag, IndicadorPagamentoParaStr, StrParaIndicadorPagamento>(
        "B05", "indPag", 1, 1, 1, lnf200 | lnf300 | lnf310, "Indicador da forma de pagamento"),
    Campo("B06", "mod", T::Inteiro, 2, 2, 1, kTodos, kDescModelo, &TIde::modelo),
    Campo("B07", "serie", T::Inteiro, 1, 3, 1, kTodos, kDescSerie, &TIde::serie),
    Campo("B08", "nNF", T::Inteiro, 1, 9, 1, kTodos, kDescNumero, &TIde::nNF),
    Campo("B09", "dEmi", T::Data, 10, 10, 1, lnf200, kDescDataEmissao, &TIde::dEmi),
    Campo("B09", "dhEmi", T::DataHora, 25, 25, 1, kDesde300, kDescDataEmissao, &TIde::dEmi),
    Campo("B10", "dSaiEnt", T::Data, 10, 10, 0, lnf200, kDescDataSaida, &TIde::dSaiEnt),
    Campo("B10a", "hSaiEnt", T::Hora, 8, 8, 0, lnf200,
          "Hora de saída ou entrada da mercadoria/produto", &TIde::hSaiEnt)
        .Desde200(),
    Campo("B10", "dhSaiEnt", T::DataHora, 25, 25, 0, kDesde300, kDescDataSaida, &TIde::dSaiEnt),
    Campo<&TIde::tpNF, TipoNFeParaStr, StrParaTipoNFe>("B11", "tpNF", 1, 1, 1, kTodos,
                                                       "Tipo do Documento Fiscal"),
    Campo<&TIde::idDest, DestinoOperacaoParaStr, StrParaDestinoOperacao>(
        "B11a", "idDest", 1, 1, 1, kDesde300, "Destino da Operação"),
    Campo("B12", "cMunFG", T::Inteiro, 7, 7, 1, kTodos, "Código do Município FG", &TIde::cMunFG),
    Campo<&TIde::tpImp, TipoImpressaoParaStr, StrParaTipoImpressao>(
        "B21", "tpImp", 1, 1, 1, kTodos, "Formato de Impressão do Documento Auxiliar"),
    Campo<&TIde::tpEmis, TipoEmissaoParaStr, StrParaTipoEmissao>("B22", "tpEmis", 1, 1, 1, kTodos,
                                                                 "Forma de Emissão do DF-e"),
    Campo("B23", "cDV", T::Inteiro, 1, 1, 1, kTodos, "Digito Verificador", &TIde::cDV),
    Campo<&TIde::tpAmb, TipoAmbienteParaStr, StrParaTipoAmbiente>("B24", "tpAmb", 1, 1, 1, kTodos,
                                                                  "Identificação do Ambiente"),
    Campo<&TIde::finNFe, FinalidadeNFeParaStr, StrParaFinalidadeNFe>(
        "B25", "finNFe", 1, 1, 1, kTodos, "Finalidade de emissão da NFe"),
    Campo<&TIde::indFinal, ConsumidorFinalParaStr, StrParaConsumidorFinal>(
        "B25a", "indFinal", 1, 1, 1, kDesde300, "Indicador de Operação com Consumidor Final"),
    Campo<&TIde::indPres, PresencaCompradorParaStr, StrParaPresencaComprador>(
        "B25b", "indPres", 1, 1, 1, kDesde300, "Indicador de Presença do Consumidor Final"),
    Campo<&TIde::procEmi, ProcessoEmissaoParaStr, StrParaProcessoEmissao>(
        "B26", "procEmi", 1, 1, 1, kTodos, "Processo de emissão do DF-e"),
    Campo("B27", "verProc", T::Texto, 1, 20, 1, kTodos, "Versão do Processo de emissão do DF-e",
          &TIde::verProc),
    // The entry into contingency: both or neither (from 2.00).
    Campo("B28", "dhCont", T::DataHora, 19, 19, 1, lnf200, kDescContingencia, &TIde::dhCont)
        .Desde200(),
    Campo("B28", "dhCont", T::DataHora, 25, 25, 1, kDesde300, kDescContingencia, &TIde::dhCont),
    Campo("B29", "xJust", T::Texto, 15, 256, 1, kTodos, "Justificativa de entrada em contingencia",
          &TIde::xJust)
        .Desde200(),
};

// A referenced document: an NF-e or a CT-e by its key, or one of the groups below. Up to 2.00
// each key has a TXT record of its own.
constexpr TCampoNFe<TNFrefCollectionItem> kNFref[] = {
    Campo("B13", "refNFe", T::Digitos, 44, 44, 1, kTodos, "Chave de acesso das NF-e referenciadas",
          &TNFrefCollectionItem::refNFe)
        .ComRegistroTXT(lnf110 | lnf200),
    Campo("B20i", "refCTe", T::Digitos, 44, 44, 1, kTodos, "Chave de acesso do CT-e referenciado",
          &TNFrefCollectionItem::refCTe)
        .ComRegistroTXT(lnf110 | lnf200),
};

// There is one CNPJ row, with no CPF row and no ComRegistroTXT. Unlike the producer's note, the
// CNPJ stays inside the group's record: NomesTXT gives cUF|AAMM|CNPJ|mod|serie|nNF in every
// layout, 1.10 included.
constexpr TCampoNFe<TRefNF> kRefNF[] = {
    Campo("B15", "cUF", T::Inteiro, 2, 2, 1, kTodos, kDescCodUF, &TRefNF::cUF),
    Campo("B16", "AAMM", T::Digitos, 4, 4, 1, kTodos, kDescAnoMes, &TRefNF::AAMM),
    Campo("B17", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", &TRefNF::CNPJ),
    Campo("B18", "mod", T::Inteiro, 2, 2, 1, kTodos, kDescModelo, &TRefNF::modelo),
    Campo("B19", "serie", T::Inteiro, 1, 3, 1, kTodos, kDescSerie, &TRefNF::serie),
    Campo("B20", "nNF", T::Inteiro, 1, 9, 1, kTodos, kDescNumero, &TRefNF::nNF),
};

// The producer's model ("04") is kept as text.
constexpr TCampoNFe<TRefNFP> kRefNFP[] = {
    Campo("B20b", "cUF", T::Inteiro, 2, 2, 1, kTodos, kDescCodUF, &TRefNFP::cUF),
    Campo("B20c", "AAMM", T::Digitos, 4, 4, 1, kTodos, kDescAnoMes, &TRefNFP::AAMM),
    Campo("B20d", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", &TRefNFP::CNPJCPF)
        .ComRegistroTXT(),
    Campo("B20e", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", &TRefNFP::CNPJCPF).ComRegistroTXT(),
    Campo("B20f", "IE", T::Texto, 1, 14, 1, kTodos, kDescIE, &TRefNFP::IE),
    Campo("B20f", "mod", T::Texto, 2, 2, 1, kTodos, kDescModelo, &TRefNFP::modelo),
    Campo("B20g", "serie", T::Inteiro, 1, 3, 1, kTodos, kDescSerie, &TRefNFP::serie),
    Campo("B20h", "nNF", T::Inteiro, 1, 9, 1, kTodos, kDescNumero, &TRefNFP::nNF),
};

// The printer's number and the operation counter are kept as text, written as numbers with
// zeros on the left to their full size.
constexpr TCampoNFe<TRefECF> kRefECF[] = {
    Campo<&TRefECF::modelo, ECFModRefParaStr, StrParaECFModRef>("B20k", "mod", 2, 2, 1, kTodos,
                                                                kDescModelo),
    Campo("B20l", "nECF", T::Texto, 1, 3, 1, kTodos, "Número de ordem seqüencial do ECF",
          &TRefECF::nECF),
    Campo("B20m", "nCOO", T::Texto, 1, 6, 1, kTodos,
          "Número do Contador de Ordem de Operação - COO", &TRefECF::nCOO),
};

// ---------------------------------------------------------------------------------------------
// The issuer (its municipal registration and activity go together or not at all), the tax
// office issuing on its behalf, the recipient, the places of pick-up and
// delivery and the parties allowed to download the document.

constexpr TCampoNFe<TEmit> kEmit[] = {
    Campo("C02", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", &TEmit::CNPJCPF).ComRegistroTXT(),
    Campo("C02a", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", &TEmit::CNPJCPF).ComRegistroTXT(),
    Campo("C03", "xNome", T::Texto, 2, 60, 1, kTodos, kDescXNome, &TEmit::xNome),
    Campo("C04", "xFant", T::Texto, 1, 60, 0, kTodos, "Nome de Fantasia", &TEmit::xFant),
    Campo("C17", "IE", T::Texto, 2, 14, 1, kTodos, kDescIE, &TEmit::IE),
    Campo("C18", "IEST", T::Texto, 2, 14, 0, kTodos, "Inscrição Estadual do Substituto tributário",
          &TEmit::IEST),
    Campo("C19", "IM", T::Texto, 1, 15, 1, kTodos, kDescIM, &TEmit::IM),
    Campo("C20", "CNAE", T::Texto, 7, 7, 0, kTodos,
          "Classificação Nacional de Atividades Econômicas", &TEmit::CNAE),
    Campo<&TEmit::CRT, CRTParaStr, StrParaCRT>("C21", "CRT", 1, 1, 1, kTodos,
                                               "Código de Regime Tributário")
        .Desde200(),
};

// The addresses of the issuer and of the recipient (the issuer's is always Brazilian).
constexpr TCampoNFe<DadosEndereco> kEnderEmit[] = {
    Campo("C06", "xLgr", T::Texto, 2, 60, 1, kTodos, kDescLogradouro, &DadosEndereco::xLgr),
    Campo("C07", "nro", T::Texto, 1, 60, 1, kTodos, kDescNro, &DadosEndereco::nro),
    Campo("C08", "xCpl", T::Texto, 1, 60, 0, kTodos, kDescCpl, &DadosEndereco::xCpl),
    Campo("C09", "xBairro", T::Texto, 2, 60, 1, kTodos, kDescBairro, &DadosEndereco::xBairro),
    Campo("C10", "cMun", T::Inteiro, 7, 7, 1, kTodos, kDescMunicipio, &DadosEndereco::cMun),
    Campo("C11", "xMun", T::Texto, 2, 60, 1, kTodos, kDescNomeMunicipio, &DadosEndereco::xMun),
    Campo("C12", "UF", T::Texto, 2, 2, 1, kTodos, kDescUF, &DadosEndereco::UF),
    Campo("C13", "CEP", T::Inteiro, 8, 8, 1, kTodos, "CEP", &DadosEndereco::CEP),
    Campo("C14", "cPais", T::Inteiro, 4, 4, 0, kTodos, kDescPais, &DadosEndereco::cPais),
    Campo("C15", "xPais", T::Texto, 1, 60, 0, kTodos, kDescNomePais, &DadosEndereco::xPais),
    Campo("C16", "fone", T::Digitos, 6, 14, 0, kTodos, kDescFone, &DadosEndereco::fone),
};

// This table has its own rows rather than reusing the issuer's, because its ids differ (E06 to
// E16). Its sizes and occurrences also differ: the CEP is optional, cPais takes 1 to 4 digits and
// xPais needs at least 2 characters.
constexpr TCampoNFe<DadosEndereco> kEnderDest[] = {
    Campo("E06", "xLgr", T::Texto, 2, 60, 1, kTodos, kDescLogradouro, &DadosEndereco::xLgr),
    Campo("E07", "nro", T::Texto, 1, 60, 1, kTodos, kDescNro, &DadosEndereco::nro),
    Campo("E08", "xCpl", T::Texto, 1, 60, 0, kTodos, kDescCpl, &DadosEndereco::xCpl),
    Campo("E09", "xBairro", T::Texto, 2, 60, 1, kTodos, kDescBairro, &DadosEndereco::xBairro),
    Campo("E10", "cMun", T::Inteiro, 7, 7, 1, kTodos, kDescMunicipio, &DadosEndereco::cMun),
    Campo("E11", "xMun", T::Texto, 2, 60, 1, kTodos, kDescNomeMunicipio, &DadosEndereco::xMun),
    Campo("E12", "UF", T::Texto, 2, 2, 1, kTodos, kDescUF, &DadosEndereco::UF),
    Campo("E13", "CEP", T::Inteiro, 8, 8, 0, kTodos, "CEP", &DadosEndereco::CEP),
    Campo("E14", "cPais", T::Inteiro, 1, 4, 0, kTodos, kDescPais, &DadosEndereco::cPais),
    Campo("E15", "xPais", T::Texto, 2, 60, 0, kTodos, kDescNomePais, &DadosEndereco::xPais),
    Campo("E16", "fone", T::Digitos, 6, 14, 0, kTodos, kDescFone, &DadosEndereco::fone),
};

// The CNPJ here is a plain Texto of 14 characters, not a CNPJCPF. It has no CPF companion and no
// TXT record of its own, so it is the first field of the group's record. An optional date of zero
// counts as none in ValorVazio and is left out.
constexpr TCampoNFe<TAvulsa> kAvulsa[] = {
    Campo("D02", "CNPJ", T::Texto, 14, 14, 1, kTodos, "CNPJ(MF)", &TAvulsa::CNPJ),
    Campo("D03", "xOrgao", T::Texto, 1, 60, 1, kTodos, "Orgão emitente", &TAvulsa::xOrgao),
    Campo("D04", "matr", T::Texto, 1, 60, 1, kTodos, "Matrícula do agente", &TAvulsa::matr),
    Campo("D05", "xAgente", T::Texto, 1, 60, 1, kTodos, "Nome do agente", &TAvulsa::xAgente),
    Campo("D06", "fone", T::Digitos, 6, 14, 0, kTodos, kDescFone, &TAvulsa::fone),
    Campo("D07", "UF", T::Texto, 2, 2, 1, kTodos, kDescUF, &TAvulsa::UF),
    Campo("D08", "nDAR", T::Texto, 1, 60, 0, kTodos, "Número do Documento Arrecadação de Receita",
          &TAvulsa::nDAR),
    Campo("D09", "dEmi", T::Data, 10, 10, 0, kTodos, kDescDataEmissao, &TAvulsa::dEmi),
    Campo("D10", "vDAR", T::Valor2, 1, 15, 0, kTodos,
          "Valor total constante no Documento de arrecadação de Receita", &TAvulsa::vDAR),
    Campo("D11", "repEmi", T::Texto, 1, 60, 1, kTodos, "Repartição Fiscal emitente",
          &TAvulsa::repEmi),
    Campo("D12", "dPag", T::Data, 10, 10, 0, kTodos,
          "Data de pagamento do Documento de Arrecadação", &TAvulsa::dPag),
};

// The identification of a foreign recipient took the place of the CNPJ/CPF with 3.00; the IE
// indicator came with 3.10.
constexpr TCampoNFe<TDest> kDest[] = {
    Campo("E02", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", &TDest::CNPJCPF).ComRegistroTXT(),
    Campo("E03", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", &TDest::CNPJCPF).ComRegistroTXT(),
    Campo("E03a", "idEstrangeiro", T::Texto, 0, 20, 1, kDesde300,
          "Documento de Identificação do Estrangeiro", &TDest::idEstrangeiro)
        .ComRegistroTXT(),
    Campo("E04", "xNome", T::Texto, 2, 60, 0, kTodos, kDescXNome, &TDest::xNome),
    Campo<&TDest::indIEDest, IndIEDestParaStr, StrParaIndIEDest>(
        "E16a", "indIEDest", 1, 1, 1, kDesde310, "Indicador da IE do Destinatário"),
    Campo("E17", "IE", T::Texto, 2, 14, 0, kTodos, kDescIE, &TDest::IE),
    Campo("E18", "ISUF", T::Texto, 8, 9, 0, kTodos, "Inscrição na SUFRAMA", &TDest::ISUF),
    Campo("E18a", "IM", T::Texto, 1, 15, 0, kTodos, kDescIM, &TDest::IM),
    Campo("E19", "email", T::Texto, 1, 60, 0, kTodos, kDescEmail, &TDest::Email),
};

// The place's name, postcode, country, phone, e-mail and IE came with 4.00. The CNPJ and CPF
// have TXT records of their own from 2.00.
constexpr TCampoNFe<DadosLocal> kLocal[] = {
    Campo("F02", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", &DadosLocal::CNPJCPF)
        .ComRegistroTXT(kTodos),
    Campo("F02a", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", &DadosLocal::CNPJCPF)
        .ComRegistroTXT(kTodos),
    Campo("F02b", "xNome", T::Texto, 2, 60, 0, kDesde400, kDescXNome, &DadosLocal::xNome),
    Campo("F03", "xLgr", T::Texto, 2, 60, 1, kTodos, kDescLogradouro, &DadosLocal::xLgr),
    Campo("F04", "nro", T::Texto, 1, 60, 1, kTodos, kDescNro, &DadosLocal::nro),
    Campo("F05", "xCpl", T::Texto, 1, 60, 0, kTodos, kDescCpl, &DadosLocal::xCpl),
    Campo("F06", "xBairro", T::Texto, 2, 60, 1, kTodos, kDescBairro, &DadosLocal::xBairro),
    Campo("F07", "cMun", T::Inteiro, 7, 7, 1, kTodos, kDescMunicipio, &DadosLocal::cMun),
    Campo("F08", "xMun", T::Texto, 2, 60, 1, kTodos, kDescNomeMunicipio, &DadosLocal::xMun),
    Campo("F09", "UF", T::Texto, 2, 2, 1, kTodos, kDescUF, &DadosLocal::UF),
    Campo("F10", "CEP", T::Inteiro, 8, 8, 0, kDesde400, "CEP", &DadosLocal::CEP),
    Campo("F11", "cPais", T::Inteiro, 1, 4, 0, kDesde400, kDescPais, &DadosLocal::cPais),
    Campo("F12", "xPais", T::Texto, 2, 60, 0, kDesde400, kDescNomePais, &DadosLocal::xPais),
    Campo("F13", "fone", T::Digitos, 6, 14, 0, kDesde400, kDescFone, &DadosLocal::fone),
    Campo("F14", "email", T::Texto, 1, 60, 0, kDesde400, kDescEmail, &DadosLocal::Email),
    Campo("F15", "IE", T::Texto, 2, 14, 0, kDesde400, kDescIE, &DadosLocal::IE),
};

// Both rows hold the one CNPJCPF member, CNPJ first as the CNPJCPF kind requires. Each has
// ComRegistroTXT(0xFF), so in every layout NomesTXT of this table is empty, and NomeTXTProprio(t,
// l, 0) and (t, l, 1) give "CNPJ" and "CPF".
constexpr TCampoNFe<TautXMLCollectionItem> kAutXML[] = {
    Campo("G51", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", &TautXMLCollectionItem::CNPJCPF)
        .ComRegistroTXT(),
    Campo("G52", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", &TautXMLCollectionItem::CNPJCPF)
        .ComRegistroTXT(),
};

// ---------------------------------------------------------------------------------------------
// Payments: from 4.00 each is a detPag of the one pag group, which also holds the change; in
// 3.10 each is a pag group of its own. The card's fields are each optional.

constexpr TCampoNFe<TpagCollection> kPag[] = {
    Campo("YA09", "vTroco", T::Valor2, 1, 15, 0, kDesde400, "Valor do Troco",
          &TpagCollection::vTroco),
};

// Together with the indPag row of kIde (2.00 to 3.10, and 1.10 through lnf200), the indicator has
// exactly one place in each layout. In 4.00, NomesTXT gives indPag|tPag|vPag; in 3.00 and 3.10,
// tPag|vPag; before 3.00 it gives an empty string.
constexpr TCampoNFe<TpagCollectionItem> kDetPag[] = {
    Campo<&TpagCollectionItem::indPag, IndicadorPagamentoParaStr, StrParaIndicadorPagamento>(
        "YA01b", "indPag", 1, 1, 0, kDesde400, "Indicador da forma de pagamento"),
    Campo<&TpagCollectionItem::tPag, FormaPagamentoParaStr, StrParaFormaPagamento>(
        "YA02", "tPag", 2, 2, 1, kDesde300, "Forma de Pagamento"),
    Campo("YA03", "vPag", T::Valor2, 1, 15, 1, kDesde300, "Valor do Pagamento",
          &TpagCollectionItem::vPag),
};

// The kind of integration became required with 4.00.
constexpr const char* kDescTpIntegra = "Tipo de Integração para pagamento";
// This table shares its group type with detPag, so each card is read from and written to the
// payment item itself under the path pag/detPag/card. The two tpIntegra rows name the same
// converter object, so MesmoMembro holds for them. NoLeiaute(lnf310) accepts only the optional
// row, and NoLeiaute(lnf400) only the required one.
constexpr TCampoNFe<TpagCollectionItem> kCard[] = {
    Campo<&TpagCollectionItem::tpIntegra, TpIntegraParaStr, StrParaTpIntegra>(
        "YA04a", "tpIntegra", 1, 1, 0, lnf300 | lnf310, kDescTpIntegra),
    Campo<&TpagCollectionItem::tpIntegra, TpIntegraParaStr, StrParaTpIntegra>(
        "YA04a", "tpIntegra", 1, 1, 1, kDesde400, kDescTpIntegra),
    Campo("YA05", "CNPJ", T::Texto, 14, 14, 0, kDesde300, "CNPJ(MF)", &TpagCollectionItem::CNPJ),
    Campo<&TpagCollectionItem::tBand, BandeiraCartaoParaStr, StrParaBandeiraCartao>(
        "YA06", "tBand", 2, 2, 0, kDesde300, "Bandeira da Operadora de Cartão"),
    Campo("YA07", "cAut", T::Texto, 1, 20, 0, kDesde300, "Número da Autorização",
          &TpagCollectionItem::cAut),
};

// ---------------------------------------------------------------------------------------------
// Totals of the services under the municipal tax. The competence date and the deductions came
// with 3.10.

constexpr TCampoNFe<TISSQNtot> kISSQNtot[] = {
    Campo("W18", "vServ", T::Valor2, 1, 15, 0, kTodos,
          "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do "
          "Serviço",
          &TISSQNtot::vServ),
    Campo("W19", "vBC", T::Valor2, 1, 15, 0, kTodos, "Valor da BC do ICMS", &TISSQNtot::vBC),
    Campo("W20", "vISS", T::Valor2, 1, 15, 0, kTodos, "Valor do Imposto sobre Serviço",
          &TISSQNtot::vISS),
    Campo("W21", "vPIS", T::Valor2, 1, 15, 0, kTodos, "Valor do PIS", &TISSQNtot::vPIS),
    Campo("W22", "vCOFINS", T::Valor2, 1, 15, 0, kTodos, "Valor do COFINS", &TISSQNtot::vCOFINS),
    Campo("W22a", "dCompet", T::Data, 10, 10, 1, kDesde310, "Data da Prestação do Serviço",
          &TISSQNtot::dCompet),
    Campo("W22b", "vDeducao", T::Valor2, 1, 15, 0, kDesde310, "Valor da Dedução",
          &TISSQNtot::vDeducao),
    Campo("W22c", "vOutro", T::Valor2, 1, 15, 0, kDesde310, "Valor Outras Deduções",
          &TISSQNtot::vOutro),
    Campo("W22d", "vDescIncond", T::Valor2, 1, 15, 0, kDesde310, "Valor Desconto Incondicionado",
          &TISSQNtot::vDescIncond),
    Campo("W22e", "vDescCond", T::Valor2, 1, 15, 0, kDesde310, "Valor Desconto Condicionado",
          &TISSQNtot::vDescCond),
    Campo("W22f", "vISSRet", T::Valor2, 1, 15, 0, kDesde310, "Valor Retenção ISS",
          &TISSQNtot::vISSRet),
    Campo<&TISSQNtot::cRegTrib, RegTribISSQNParaStr, StrParaRegTribISSQN>(
        "W22g", "cRegTrib", 1, 1, 0, kDesde310, "Código do Regime Especial de Tributação"),
};

// ---------------------------------------------------------------------------------------------
// Transport.

constexpr TCampoNFe<TTransp> kTransp[] = {
    Campo<&TTransp::modFrete, ModalidadeFreteParaStr, StrParaModalidadeFrete>(
        "X02", "modFrete", 1, 1, 1, kTodos, "Modalidade do Frete"),
    Campo("X25a", "vagao", T::Texto, 1, 20, 0, kTodos, "Identificação do vagão", &TTransp::vagao),
    Campo("X25b", "balsa", T::Texto, 1, 20, 0, kTodos, "Identificação da balsa", &TTransp::balsa),
};

// The CNPJ and CPF rows have TXT records of their own in every layout. The group's record is
// therefore xNome|IE|xEnder|xMun|UF, and those fields are all optional, so a blank text is left
// out.
constexpr TCampoNFe<TTransporta> kTransporta[] = {
    Campo("X04", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", &TTransporta::CNPJCPF)
        .ComRegistroTXT(),
    Campo("X05", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", &TTransporta::CNPJCPF)
        .ComRegistroTXT(),
    Campo("X06", "xNome", T::Texto, 2, 60, 0, kTodos, kDescXNome, &TTransporta::xNome),
    Campo("X07", "IE", T::Texto, 2, 14, 0, kTodos, kDescIE, &TTransporta::IE),
    Campo("X08", "xEnder", T::Texto, 1, 60, 0, kTodos, "Endereço Completo", &TTransporta::xEnder),
    Campo("X09", "xMun", T::Texto, 1, 60, 0, kTodos, "Nome do Município", &TTransporta::xMun),
    Campo("X10", "UF", T::Texto, 1, 2, 0, kTodos, kDescUF, &TTransporta::UF),
};

// The plate and UF are required and the RNTC optional. NomesTXT gives placa|UF|RNTC in every
// layout.
constexpr TCampoNFe<TveicTransp> kVeicTransp[] = {
    Campo("X19", "placa", T::Texto, 1, 7, 1, kTodos, kDescPlaca, &TveicTransp::placa),
    Campo("X20", "UF", T::Texto, 1, 2, 1, kTodos, kDescUF, &TveicTransp::UF),
    Campo("X21", "RNTC", T::Texto, 1, 20, 0, kTodos, kDescRNTC, &TveicTransp::RNTC),
};

// Same fields and sizes as the vehicle's, but kept as a separate array because the ids (X23 to
// X25) and the group type differ. Each trailer is a collection item under transp.
constexpr TCampoNFe<TreboqueCollectionItem> kReboque[] = {
    Campo("X23", "placa", T::Texto, 1, 7, 1, kTodos, kDescPlaca, &TreboqueCollectionItem::placa),
    Campo("X24", "UF", T::Texto, 1, 2, 1, kTodos, kDescUF, &TreboqueCollectionItem::UF),
    Campo("X25", "RNTC", T::Texto, 1, 20, 0, kTodos, kDescRNTC, &TreboqueCollectionItem::RNTC),
};

// Every row is optional, so a zero quantity or weight, or a blank text, is left out. The exception
// is a group read from a document, whose optional fields are written as it held them. The weights
// are Decimal3, held as Currency.
constexpr TCampoNFe<TVolCollectionItem> kVol[] = {
    Campo("X27", "qVol", T::Inteiro, 1, 15, 0, kTodos, "Quantidade de volumes transportados",
          &TVolCollectionItem::qVol),
    Campo("X28", "esp", T::Texto, 1, 60, 0, kTodos, "Espécie dos volumes transportados",
          &TVolCollectionItem::esp),
    Campo("X29", "marca", T::Texto, 1, 60, 0, kTodos, "Marca dos volumes transportados",
          &TVolCollectionItem::marca),
    Campo("X30", "nVol", T::Texto, 1, 60, 0, kTodos, "Numeração dos volumes transportados",
          &TVolCollectionItem::nVol),
    Campo("X31", "pesoL", T::Decimal3, 1, 15, 0, kTodos, "Peso Líquido (em kg)",
          &TVolCollectionItem::pesoL),
    Campo("X32", "pesoB", T::Decimal3, 1, 15, 0, kTodos, "Peso Bruto (em kg)",
          &TVolCollectionItem::pesoB),
};

// The seals are items nested in a volume (transp/vol/lacres), each with one required text.
constexpr TCampoNFe<TLacresCollectionItem> kLacres[] = {
    Campo("X34", "nLacre", T::Texto, 1, 60, 1, kTodos, "Número dos Lacres",
          &TLacresCollectionItem::nLacre),
};

// ---------------------------------------------------------------------------------------------
// Billing. The invoice's fields are optional in the schema; an option of the writer may ask
// for all of them (a rule of some states) from 4.00.

constexpr TCampoNFe<TFat> kFat[] = {
    Campo("Y03", "nFat", T::Texto, 1, 60, 0, kTodos, "Número da fatura", &TFat::nFat),
    Campo("Y04", "vOrig", T::Valor2, 1, 15, 0, kTodos, "Valor Original da Fatura", &TFat::vOrig),
    Campo("Y05", "vDesc", T::Valor2, 1, 15, 0, kTodos, "Valor do desconto", &TFat::vDesc),
    Campo("Y06", "vLiq", T::Valor2, 1, 15, 0, kTodos, "Valor Líquido da Fatura", &TFat::vLiq),
};

// The number and due date of an instalment became required with 4.00.
constexpr std::uint8_t kAte310 = lnf200 | lnf300 | lnf310;
// The two nDup rows hold the same member one after the other, so each layout accepts exactly one.
// The kAte310 row covers 1.10 through 3.10 (1.10 through its lnf200 bit), and the kDesde400 row
// covers 4.00.
constexpr TCampoNFe<TDupCollectionItem> kDup[] = {
    Campo("Y08", "nDup", T::Texto, 1, 60, 0, kAte310, "Número da duplicata",
          &TDupCollectionItem::nDup),
    Campo("Y08", "nDup", T::Texto, 1, 60, 0, kDesde400, "Número da duplicata",
          &TDupCollectionItem::nDup),
    Campo("Y09", "dVenc", T::Data, 10, 10, 0, kTodos, "Data de vencimento",
          &TDupCollectionItem::dVenc),
    Campo("Y10", "vDup", T::Valor2, 1, 15, 1, kTodos, "Valor da duplicata",
          &TDupCollectionItem::vDup),
};

// ---------------------------------------------------------------------------------------------
// Additional information.

constexpr TCampoNFe<TInfAdic> kInfAdic[] = {
    Campo("Z02", "infAdFisco", T::Texto, 1, 2000, 0, kTodos,
          "Informações adicionais de interesse do Fisco", &TInfAdic::infAdFisco),
    Campo("Z03", "infCpl", T::Texto, 1, 5000, 0, kTodos,
          "Informações complementares de interesse do contribuinte", &TInfAdic::infCpl),
};

// The field's name is an attribute of the group (xCampo). Its alerts have carried the ids ZO5
// and ZO8 (a letter O) for long; they are kept.
constexpr const char* kDescXCampo = "Identificação do Campo";
// The xCampo row is an attribute, written in the group's start tag. It is first in the table, so
// NomesTXT, which follows table order, gives xCampo|xTexto with the attribute first, as the TXT
// record needs.
constexpr TCampoNFe<TobsContCollectionItem> kObsCont[] = {
    Campo("ZO5", "xCampo", T::Texto, 1, 20, 1, kTodos, kDescXCampo, &TobsContCollectionItem::xCampo)
        .Atributo(),
    Campo("Z06", "xTexto", T::Texto, 1, 60, 1, kTodos, "Conteúdo do Campo",
          &TobsContCollectionItem::xTexto),
};
// A separate array from obsCont because the member pointers are typed by the group,
// TobsFiscoCollectionItem. Its layout is otherwise the same.
constexpr TCampoNFe<TobsFiscoCollectionItem> kObsFisco[] = {
    Campo("ZO8", "xCampo", T::Texto, 1, 20, 1, kTodos, kDescXCampo,
          &TobsFiscoCollectionItem::xCampo)
        .Atributo(),
    Campo("Z09", "xTexto", T::Texto, 1, 60, 1, kTodos, "Conteúdo do Campo",
          &TobsFiscoCollectionItem::xTexto),
};

// indProc is a code. Its converter's ler returns false for a code the model has no value for and
// stores the list's fallback.
constexpr TCampoNFe<TprocRefCollectionItem> kProcRef[] = {
    Campo("Z11", "nProc", T::Texto, 1, 60, 1, kTodos,
          "Identificador do processo ou ato concessório", &TprocRefCollectionItem::nProc),
    Campo<&TprocRefCollectionItem::indProc, IndicadorProcessoParaStr, StrParaIndicadorProcesso>(
        "Z12", "indProc", 1, 1, 1, kTodos, "Indicador da origem do processo"),
};

// ---------------------------------------------------------------------------------------------
// Export (the place of shipment was renamed with 3.10, which added the clearance place),
// purchase and sugar cane.

constexpr const char* kDescUFEmbarque = "Sigla da UF onde ocorrerá o embarque dos produtos";
// Shared by xLocEmbarq (up to 3.00) and xLocExporta (from 3.10).
constexpr const char* kDescLocEmbarque = "Local onde ocorrerá o embarque dos produtos";
// Unlike kDup, the rows split by layout hold different members and tags, so MesmoMembro is false
// between them. The ids ZA02 and ZA03 repeat so that alerts keep one id. NomesTXT gives
// UFEmbarq|xLocEmbarq for 3.00 and UFSaidaPais|xLocExporta|xLocDespacho for 3.10.
constexpr TCampoNFe<TExporta> kExporta[] = {
    Campo("ZA02", "UFEmbarq", T::Texto, 2, 2, 1, kAte300, kDescUFEmbarque, &TExporta::UFembarq),
    Campo("ZA03", "xLocEmbarq", T::Texto, 1, 60, 1, kAte300, kDescLocEmbarque,
          &TExporta::xLocEmbarq),
    Campo("ZA02", "UFSaidaPais", T::Texto, 1, 2, 1, kDesde310, kDescUFEmbarque,
          &TExporta::UFSaidaPais),
    Campo("ZA03", "xLocExporta", T::Texto, 1, 60, 1, kDesde310, kDescLocEmbarque,
          &TExporta::xLocExporta),
    Campo("ZA04", "xLocDespacho", T::Texto, 1, 60, 0, kDesde310, "Local de Despacho",
          &TExporta::xLocDespacho),
};

// All rows are optional texts, and ValorVazio treats a text of spaces or control characters (none
// above 32) as none. Such a field is then left out.
constexpr TCampoNFe<TCompra> kCompra[] = {
    Campo("ZB02", "xNEmp", T::Texto, 1, 22, 0, kTodos, "Nota de Empenho", &TCompra::xNEmp),
    Campo("ZB03", "xPed", T::Texto, 1, 60, 0, kTodos, "Pedido", &TCompra::xPed),
    Campo("ZB04", "xCont", T::Texto, 1, 60, 0, kTodos, "Contrato", &TCompra::xCont),
};

// The daily supplies (forDia) come after the reference month, the deductions (deduc) after the
// totals of quantity.
constexpr TCampoNFe<TCana> kCana[] = {
    Campo("ZC02", "safra", T::Texto, 4, 9, 1, kTodos, "Identificação da safra", &TCana::safra),
    Campo("ZC03", "ref", T::Texto, 1, 7, 1, kTodos, "Mês e ano de referência", &TCana::ref),
    Campo("ZC07", "qTotMes", T::Decimal10, 1, 21, 1, kTodos, "Quantidade Total do Mês",
          &TCana::qTotMes),
    Campo("ZC08", "qTotAnt", T::Decimal10, 1, 21, 1, kTodos, "Quantidade Total Anterior",
          &TCana::qTotAnt),
    Campo("ZC09", "qTotGer", T::Decimal10, 1, 21, 1, kTodos, "Quantidade Total Geral",
          &TCana::qTotGer),
    Campo("ZC13", "vFor", T::Valor2, 1, 15, 1, kTodos, "Valor dos Fornecimentos", &TCana::vFor),
    Campo("ZC14", "vTotDed", T::Valor2, 1, 15, 1, kTodos, "Valor Total da Dedução",
          &TCana::vTotDed),
    Campo("ZC15", "vLiqFor", T::Valor2, 1, 15, 1, kTodos, "Valor Líquido dos Fornecimentos",
          &TCana::vLiqFor),
};

// The day of the month is an attribute of the group (dia).
constexpr TCampoNFe<TForDiaCollectionItem> kForDia[] = {
    Campo("ZC05", "dia", T::Inteiro, 1, 2, 1, kTodos, "Número do dia", &TForDiaCollectionItem::dia)
        .Atributo(),
    Campo("ZC06", "qtde", T::Decimal10, 1, 21, 1, kTodos, "Quantidade",
          &TForDiaCollectionItem::qtde),
};

// Each deduction is an item under cana, with a required description and value. Its place after the
// quantity totals follows from the element order of the cana group, not from this table.
constexpr TCampoNFe<TDeducCollectionItem> kDeduc[] = {
    Campo("ZC11", "xDed", T::Texto, 1, 60, 1, kTodos, "Descrição da Dedução",
          &TDeducCollectionItem::xDed),
    Campo("ZC12", "vDed", T::Valor2, 1, 15, 1, kTodos, "Valor da Dedução",
          &TDeducCollectionItem::vDed),
};

// ---------------------------------------------------------------------------------------------
// The technical responsible (4.00). The code of its security hash and the hash itself go
// together or not at all.

constexpr const char* kDescCSRT = "Código de Segurança do Responsável Técnico";
// Every row is kDesde400 only, so NoLeiaute rejects them in 3.10 and earlier, 1.10 included
// because lnf200 is not set. The group then yields no fields and an empty TXT record name list.
// Within 4.00 all six rows are required.
constexpr TCampoNFe<TinfRespTec> kInfRespTec[] = {
    Campo("#082", "CNPJ", T::Texto, 14, 14, 1, kDesde400, "CNPJ", &TinfRespTec::CNPJ),
    Campo("#083", "xContato", T::Texto, 2, 60, 1, kDesde400, "Nome do Contato",
          &TinfRespTec::xContato),
    Campo("#084", "email", T::Texto, 6, 60, 1, kDesde400, kDescEmail, &TinfRespTec::email),
    Campo("#085", "fone", T::Digitos, 6, 14, 1, kDesde400, kDescFone, &TinfRespTec::fone),
    Campo("#086", "idCSRT", T::Inteiro, 2, 2, 1, kDesde400, kDescCSRT, &TinfRespTec::idCSRT),
    Campo("#087", "hashCSRT", T::Texto, 28, 28, 1, kDesde400, kDescCSRT, &TinfRespTec::hashCSRT),
};

}  // namespace

// Each accessor builds its table on the first call in a thread-safe function-local static and
// returns the same object afterwards. The path literal and the row array both have static storage,
// so the pointer and the span stay valid.
#define FSC_TABELA_CAMPOS(Nome, Grupo, caminho, linhas)      \
  const TTabelaCamposNFe<Grupo>& Nome() {                    \
    static const TTabelaCamposNFe<Grupo> t{caminho, linhas}; \
    return t;                                                \
  }

// Retirada and Entrega wrap the same kLocal rows under different paths, so the delivery place's
// alerts carry the pick-up place's F ids. DetPag and Card also share one group type, and
// NomeDoGrupo takes their element names ("detPag", "card") from the last step of the path.
FSC_TABELA_CAMPOS(CamposIde, TIde, "ide", kIde)
FSC_TABELA_CAMPOS(CamposNFref, TNFrefCollectionItem, "ide/NFref", kNFref)
FSC_TABELA_CAMPOS(CamposRefNF, TRefNF, "ide/NFref/refNF", kRefNF)
FSC_TABELA_CAMPOS(CamposRefNFP, TRefNFP, "ide/NFref/refNFP", kRefNFP)
FSC_TABELA_CAMPOS(CamposRefECF, TRefECF, "ide/NFref/refECF", kRefECF)
FSC_TABELA_CAMPOS(CamposEmit, TEmit, "emit", kEmit)
FSC_TABELA_CAMPOS(CamposEnderEmit, DadosEndereco, "emit/enderEmit", kEnderEmit)
FSC_TABELA_CAMPOS(CamposAvulsa, TAvulsa, "avulsa", kAvulsa)
FSC_TABELA_CAMPOS(CamposDest, TDest, "dest", kDest)
FSC_TABELA_CAMPOS(CamposEnderDest, DadosEndereco, "dest/enderDest", kEnderDest)
FSC_TABELA_CAMPOS(CamposRetirada, DadosLocal, "retirada", kLocal)
FSC_TABELA_CAMPOS(CamposEntrega, DadosLocal, "entrega", kLocal)
FSC_TABELA_CAMPOS(CamposAutXML, TautXMLCollectionItem, "autXML", kAutXML)
FSC_TABELA_CAMPOS(CamposPag, TpagCollection, "pag", kPag)
FSC_TABELA_CAMPOS(CamposDetPag, TpagCollectionItem, "pag/detPag", kDetPag)
FSC_TABELA_CAMPOS(CamposCard, TpagCollectionItem, "pag/detPag/card", kCard)
FSC_TABELA_CAMPOS(CamposISSQNtot, TISSQNtot, "total/ISSQNtot", kISSQNtot)
FSC_TABELA_CAMPOS(CamposTransp, TTransp, "transp", kTransp)
FSC_TABELA_CAMPOS(CamposTransporta, TTransporta, "transp/transporta", kTransporta)
FSC_TABELA_CAMPOS(CamposVeicTransp, TveicTransp, "transp/veicTransp", kVeicTransp)
FSC_TABELA_CAMPOS(CamposReboque, TreboqueCollectionItem, "transp/reboque", kReboque)
FSC_TABELA_CAMPOS(CamposVol, TVolCollectionItem, "transp/vol", kVol)
FSC_TABELA_CAMPOS(CamposLacres, TLacresCollectionItem, "transp/vol/lacres", kLacres)
FSC_TABELA_CAMPOS(CamposFat, TFat, "cobr/fat", kFat)
FSC_TABELA_CAMPOS(CamposDup, TDupCollectionItem, "cobr/dup", kDup)
FSC_TABELA_CAMPOS(CamposInfAdic, TInfAdic, "infAdic", kInfAdic)
FSC_TABELA_CAMPOS(CamposObsCont, TobsContCollectionItem, "infAdic/obsCont", kObsCont)
FSC_TABELA_CAMPOS(CamposObsFisco, TobsFiscoCollectionItem, "infAdic/obsFisco", kObsFisco)
FSC_TABELA_CAMPOS(CamposProcRef, TprocRefCollectionItem, "infAdic/procRef", kProcRef)
FSC_TABELA_CAMPOS(CamposExporta, TExporta, "exporta", kExporta)
FSC_TABELA_CAMPOS(CamposCompra, TCompra, "compra", kCompra)
FSC_TABELA_CAMPOS(CamposCana, TCana, "cana", kCana)
FSC_TABELA_CAMPOS(CamposForDia, TForDiaCollectionItem, "cana/forDia", kForDia)
FSC_TABELA_CAMPOS(CamposDeduc, TDeducCollectionItem, "cana/deduc", kDeduc)
FSC_TABELA_CAMPOS(CamposInfRespTec, TinfRespTec, "infRespTec", kInfRespTec)

#undef FSC_TABELA_CAMPOS

}  // namespace fiscorra::document
