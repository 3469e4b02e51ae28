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
constexpr std::uint8_t kTodos = kTodosOsLeiautes;
constexpr std::uint8_t kDesde400 = lnf400;
constexpr std::uint8_t kAte300 = lnf200 | lnf300;

constexpr const char* kDescXNome = "Razão Social ou Nome";
constexpr const char* kDescIE = "Inscrição Estadual";
constexpr const char* kDescUF = "Sigla da UF";
constexpr const char* kDescPlaca = "Placa do Veículo";
constexpr const char* kDescRNTC = "Registro Nacional de Transportador de Carga (ANTT)";
constexpr const char* kDescFone = "Telefone";
constexpr const char* kDescEmail = "Endereço de Email";

constexpr const char* kDescCodUF = "Código do UF (Unidade da Federação)";
constexpr const char* kDescModelo = "Modelo";
constexpr const char* kDescSerie = "Série do Documento Fiscal";
constexpr const char* kDescNumero = "Número do Documento Fiscal";
constexpr const char* kDescAnoMes = "Ano e Mês";
constexpr const char* kDescDataEmissao = "Data de emissão";
constexpr const char* kDescDataSaida = "Data de saída ou entrada da mercadoria/produto";
constexpr const char* kDescContingencia = "Data e Hora de entrada em contingencia";
constexpr const char* kDescIM = "Inscrição Municipal";
constexpr const char* kDescMunicipio = "Código do Município";
constexpr const char* kDescNomeMunicipio = "Nome do Município";
constexpr const char* kDescPais = "Código do País";
constexpr const char* kDescNomePais = "Nome do País";
constexpr const char* kDescLogradouro = "Logradouro";
constexpr const char* kDescNro = "Número";
constexpr const char* kDescCpl = "Complemento (Endereço)";
constexpr const char* kDescBairro = "Bairro";
constexpr std::uint8_t kDesde300 = lnf300 | lnf310 | lnf400;

// ---------------------------------------------------------------------------------------------
// Identification. The time of leaving and the entry into contingency came with 2.00 (and the
// issuer's tax regime). The dates took the time and its offset with 3.00, which also brought the
// destination, the final consumer and the buyer's presence; the payment indicator moved to the
// payments with 4.00. The referenced documents (NFref) come after the place of the taxable
// event up to 2.00 and at the end from 3.00.

constexpr TCampoNFe<TIde> kIde[] = {
    {"B02", "cUF", T::Inteiro, 2, 2, 1, kTodos, kDescCodUF, nullptr, nullptr, &TIde::cUF},
    {"B03", "cNF", T::Inteiro, 8, 8, 1, kTodos, "Número da Nota Fiscal Eletrônica", nullptr,
     nullptr, &TIde::cNF},
    {"B04", "natOp", T::Texto, 1, 60, 1, kTodos, "Descrição da Natureza da Operação", nullptr,
     &TIde::natOp},
    CampoCodigo<&TIde::indPag, IndicadorPagamentoParaStr, StrParaIndicadorPagamento>(
        "B05", "indPag", 1, 1, 1, lnf200 | lnf300 | lnf310, "Indicador da forma de pagamento"),
    {"B06", "mod", T::Inteiro, 2, 2, 1, kTodos, kDescModelo, nullptr, nullptr, &TIde::modelo},
    {"B07", "serie", T::Inteiro, 1, 3, 1, kTodos, kDescSerie, nullptr, nullptr, &TIde::serie},
    {"B08", "nNF", T::Inteiro, 1, 9, 1, kTodos, kDescNumero, nullptr, nullptr, &TIde::nNF},
    CampoReal<TIde>("B09", "dEmi", T::Data, 10, 10, 1, lnf200, kDescDataEmissao, &TIde::dEmi),
    CampoReal<TIde>("B09", "dhEmi", T::DataHora, 25, 25, 1, kDesde300, kDescDataEmissao,
                    &TIde::dEmi),
    CampoReal<TIde>("B10", "dSaiEnt", T::Data, 10, 10, 0, lnf200, kDescDataSaida,
                    &TIde::dSaiEnt),
    Desde200(CampoReal<TIde>("B10a", "hSaiEnt", T::Hora, 8, 8, 0, lnf200,
                             "Hora de saída ou entrada da mercadoria/produto", &TIde::hSaiEnt)),
    CampoReal<TIde>("B10", "dhSaiEnt", T::DataHora, 25, 25, 0, kDesde300, kDescDataSaida,
                    &TIde::dSaiEnt),
    CampoCodigo<&TIde::tpNF, TipoNFeParaStr, StrParaTipoNFe>("B11", "tpNF", 1, 1, 1, kTodos,
                                                             "Tipo do Documento Fiscal"),
    CampoCodigo<&TIde::idDest, DestinoOperacaoParaStr, StrParaDestinoOperacao>(
        "B11a", "idDest", 1, 1, 1, kDesde300, "Destino da Operação"),
    {"B12", "cMunFG", T::Inteiro, 7, 7, 1, kTodos, "Código do Município FG", nullptr, nullptr,
     &TIde::cMunFG},
    CampoCodigo<&TIde::tpImp, TipoImpressaoParaStr, StrParaTipoImpressao>(
        "B21", "tpImp", 1, 1, 1, kTodos, "Formato de Impressão do Documento Auxiliar"),
    CampoCodigo<&TIde::tpEmis, TipoEmissaoParaStr, StrParaTipoEmissao>(
        "B22", "tpEmis", 1, 1, 1, kTodos, "Forma de Emissão do DF-e"),
    {"B23", "cDV", T::Inteiro, 1, 1, 1, kTodos, "Digito Verificador", nullptr, nullptr,
     &TIde::cDV},
    CampoCodigo<&TIde::tpAmb, TipoAmbienteParaStr, StrParaTipoAmbiente>(
        "B24", "tpAmb", 1, 1, 1, kTodos, "Identificação do Ambiente"),
    CampoCodigo<&TIde::finNFe, FinalidadeNFeParaStr, StrParaFinalidadeNFe>(
        "B25", "finNFe", 1, 1, 1, kTodos, "Finalidade de emissão da NFe"),
    CampoCodigo<&TIde::indFinal, ConsumidorFinalParaStr, StrParaConsumidorFinal>(
        "B25a", "indFinal", 1, 1, 1, kDesde300, "Indicador de Operação com Consumidor Final"),
    CampoCodigo<&TIde::indPres, PresencaCompradorParaStr, StrParaPresencaComprador>(
        "B25b", "indPres", 1, 1, 1, kDesde300, "Indicador de Presença do Consumidor Final"),
    CampoCodigo<&TIde::procEmi, ProcessoEmissaoParaStr, StrParaProcessoEmissao>(
        "B26", "procEmi", 1, 1, 1, kTodos, "Processo de emissão do DF-e"),
    {"B27", "verProc", T::Texto, 1, 20, 1, kTodos, "Versão do Processo de emissão do DF-e",
     nullptr, &TIde::verProc},
    // The entry into contingency: both or neither (from 2.00).
    Desde200(CampoReal<TIde>("B28", "dhCont", T::DataHora, 19, 19, 1, lnf200,
                             kDescContingencia, &TIde::dhCont)),
    CampoReal<TIde>("B28", "dhCont", T::DataHora, 25, 25, 1, kDesde300, kDescContingencia,
                    &TIde::dhCont),
    Desde200<TIde>({"B29", "xJust", T::Texto, 15, 256, 1, kTodos,
                    "Justificativa de entrada em contingencia", nullptr, &TIde::xJust}),
};

// A referenced document: an NF-e or a CT-e by its key, or one of the groups below. Up to 2.00
// each key has a TXT record of its own.
constexpr TCampoNFe<TNFrefCollectionItem> kNFref[] = {
    ComRegistroTXT<TNFrefCollectionItem>(
        {"B13", "refNFe", T::Digitos, 44, 44, 1, kTodos, "Chave de acesso das NF-e referenciadas",
         nullptr, &TNFrefCollectionItem::refNFe}, lnf110 | lnf200),
    ComRegistroTXT<TNFrefCollectionItem>(
        {"B20i", "refCTe", T::Digitos, 44, 44, 1, kTodos, "Chave de acesso do CT-e referenciado",
         nullptr, &TNFrefCollectionItem::refCTe}, lnf110 | lnf200),
};

constexpr TCampoNFe<TRefNF> kRefNF[] = {
    {"B15", "cUF", T::Inteiro, 2, 2, 1, kTodos, kDescCodUF, nullptr, nullptr, &TRefNF::cUF},
    {"B16", "AAMM", T::Digitos, 4, 4, 1, kTodos, kDescAnoMes, nullptr, &TRefNF::AAMM},
    {"B17", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", nullptr, &TRefNF::CNPJ},
    {"B18", "mod", T::Inteiro, 2, 2, 1, kTodos, kDescModelo, nullptr, nullptr, &TRefNF::modelo},
    {"B19", "serie", T::Inteiro, 1, 3, 1, kTodos, kDescSerie, nullptr, nullptr, &TRefNF::serie},
    {"B20", "nNF", T::Inteiro, 1, 9, 1, kTodos, kDescNumero, nullptr, nullptr, &TRefNF::nNF},
};

// The producer's model ("04") is kept as text.
constexpr TCampoNFe<TRefNFP> kRefNFP[] = {
    {"B20b", "cUF", T::Inteiro, 2, 2, 1, kTodos, kDescCodUF, nullptr, nullptr, &TRefNFP::cUF},
    {"B20c", "AAMM", T::Digitos, 4, 4, 1, kTodos, kDescAnoMes, nullptr, &TRefNFP::AAMM},
    ComRegistroTXT<TRefNFP>(
        {"B20d", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", nullptr, &TRefNFP::CNPJCPF}),
    ComRegistroTXT<TRefNFP>(
        {"B20e", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", nullptr, &TRefNFP::CNPJCPF}),
    {"B20f", "IE", T::Texto, 1, 14, 1, kTodos, kDescIE, nullptr, &TRefNFP::IE},
    {"B20f", "mod", T::Texto, 2, 2, 1, kTodos, kDescModelo, nullptr, &TRefNFP::modelo},
    {"B20g", "serie", T::Inteiro, 1, 3, 1, kTodos, kDescSerie, nullptr, nullptr, &TRefNFP::serie},
    {"B20h", "nNF", T::Inteiro, 1, 9, 1, kTodos, kDescNumero, nullptr, nullptr, &TRefNFP::nNF},
};

// The printer's number and the operation counter are kept as text, written as numbers with
// zeros on the left to their full size.
constexpr TCampoNFe<TRefECF> kRefECF[] = {
    CampoCodigo<&TRefECF::modelo, ECFModRefParaStr, StrParaECFModRef>("B20k", "mod", 2, 2, 1,
                                                                      kTodos, kDescModelo),
    {"B20l", "nECF", T::Texto, 1, 3, 1, kTodos, "Número de ordem seqüencial do ECF", nullptr,
     &TRefECF::nECF},
    {"B20m", "nCOO", T::Texto, 1, 6, 1, kTodos, "Número do Contador de Ordem de Operação - COO",
     nullptr, &TRefECF::nCOO},
};

// ---------------------------------------------------------------------------------------------
// The issuer (its municipal registration and activity go together or not at all), the tax
// office issuing on its behalf, the recipient, the places of pick-up and
// delivery and the parties allowed to download the document.

constexpr TCampoNFe<TEmit> kEmit[] = {
    ComRegistroTXT<TEmit>(
        {"C02", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", nullptr, &TEmit::CNPJCPF}),
    ComRegistroTXT<TEmit>(
        {"C02a", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", nullptr, &TEmit::CNPJCPF}),
    {"C03", "xNome", T::Texto, 2, 60, 1, kTodos, kDescXNome, nullptr, &TEmit::xNome},
    {"C04", "xFant", T::Texto, 1, 60, 0, kTodos, "Nome de Fantasia", nullptr, &TEmit::xFant},
    {"C17", "IE", T::Texto, 2, 14, 1, kTodos, kDescIE, nullptr, &TEmit::IE},
    {"C18", "IEST", T::Texto, 2, 14, 0, kTodos, "Inscrição Estadual do Substituto tributário",
     nullptr, &TEmit::IEST},
    {"C19", "IM", T::Texto, 1, 15, 1, kTodos, kDescIM, nullptr, &TEmit::IM},
    {"C20", "CNAE", T::Texto, 7, 7, 0, kTodos, "Classificação Nacional de Atividades Econômicas",
     nullptr, &TEmit::CNAE},
    Desde200(CampoCodigo<&TEmit::CRT, CRTParaStr, StrParaCRT>("C21", "CRT", 1, 1, 1, kTodos,
                                                              "Código de Regime Tributário")),
};

// The addresses of the issuer and of the recipient (the issuer's is always Brazilian).
constexpr TCampoNFe<DadosEndereco> kEnderEmit[] = {
    {"C06", "xLgr", T::Texto, 2, 60, 1, kTodos, kDescLogradouro, nullptr, &DadosEndereco::xLgr},
    {"C07", "nro", T::Texto, 1, 60, 1, kTodos, kDescNro, nullptr, &DadosEndereco::nro},
    {"C08", "xCpl", T::Texto, 1, 60, 0, kTodos, kDescCpl, nullptr, &DadosEndereco::xCpl},
    {"C09", "xBairro", T::Texto, 2, 60, 1, kTodos, kDescBairro, nullptr,
     &DadosEndereco::xBairro},
    {"C10", "cMun", T::Inteiro, 7, 7, 1, kTodos, kDescMunicipio, nullptr, nullptr,
     &DadosEndereco::cMun},
    {"C11", "xMun", T::Texto, 2, 60, 1, kTodos, kDescNomeMunicipio, nullptr,
     &DadosEndereco::xMun},
    {"C12", "UF", T::Texto, 2, 2, 1, kTodos, kDescUF, nullptr, &DadosEndereco::UF},
    {"C13", "CEP", T::Inteiro, 8, 8, 1, kTodos, "CEP", nullptr, nullptr, &DadosEndereco::CEP},
    {"C14", "cPais", T::Inteiro, 4, 4, 0, kTodos, kDescPais, nullptr, nullptr,
     &DadosEndereco::cPais},
    {"C15", "xPais", T::Texto, 1, 60, 0, kTodos, kDescNomePais, nullptr, &DadosEndereco::xPais},
    {"C16", "fone", T::Digitos, 6, 14, 0, kTodos, kDescFone, nullptr, &DadosEndereco::fone},
};

constexpr TCampoNFe<DadosEndereco> kEnderDest[] = {
    {"E06", "xLgr", T::Texto, 2, 60, 1, kTodos, kDescLogradouro, nullptr, &DadosEndereco::xLgr},
    {"E07", "nro", T::Texto, 1, 60, 1, kTodos, kDescNro, nullptr, &DadosEndereco::nro},
    {"E08", "xCpl", T::Texto, 1, 60, 0, kTodos, kDescCpl, nullptr, &DadosEndereco::xCpl},
    {"E09", "xBairro", T::Texto, 2, 60, 1, kTodos, kDescBairro, nullptr,
     &DadosEndereco::xBairro},
    {"E10", "cMun", T::Inteiro, 7, 7, 1, kTodos, kDescMunicipio, nullptr, nullptr,
     &DadosEndereco::cMun},
    {"E11", "xMun", T::Texto, 2, 60, 1, kTodos, kDescNomeMunicipio, nullptr,
     &DadosEndereco::xMun},
    {"E12", "UF", T::Texto, 2, 2, 1, kTodos, kDescUF, nullptr, &DadosEndereco::UF},
    {"E13", "CEP", T::Inteiro, 8, 8, 0, kTodos, "CEP", nullptr, nullptr, &DadosEndereco::CEP},
    {"E14", "cPais", T::Inteiro, 1, 4, 0, kTodos, kDescPais, nullptr, nullptr,
     &DadosEndereco::cPais},
    {"E15", "xPais", T::Texto, 2, 60, 0, kTodos, kDescNomePais, nullptr, &DadosEndereco::xPais},
    {"E16", "fone", T::Digitos, 6, 14, 0, kTodos, kDescFone, nullptr, &DadosEndereco::fone},
};

constexpr TCampoNFe<TAvulsa> kAvulsa[] = {
    {"D02", "CNPJ", T::Texto, 14, 14, 1, kTodos, "CNPJ(MF)", nullptr, &TAvulsa::CNPJ},
    {"D03", "xOrgao", T::Texto, 1, 60, 1, kTodos, "Orgão emitente", nullptr, &TAvulsa::xOrgao},
    {"D04", "matr", T::Texto, 1, 60, 1, kTodos, "Matrícula do agente", nullptr, &TAvulsa::matr},
    {"D05", "xAgente", T::Texto, 1, 60, 1, kTodos, "Nome do agente", nullptr,
     &TAvulsa::xAgente},
    {"D06", "fone", T::Digitos, 6, 14, 0, kTodos, kDescFone, nullptr, &TAvulsa::fone},
    {"D07", "UF", T::Texto, 2, 2, 1, kTodos, kDescUF, nullptr, &TAvulsa::UF},
    {"D08", "nDAR", T::Texto, 1, 60, 0, kTodos, "Número do Documento Arrecadação de Receita",
     nullptr, &TAvulsa::nDAR},
    CampoReal<TAvulsa>("D09", "dEmi", T::Data, 10, 10, 0, kTodos, kDescDataEmissao,
                       &TAvulsa::dEmi),
    {"D10", "vDAR", T::Valor2, 1, 15, 0, kTodos,
     "Valor total constante no Documento de arrecadação de Receita", &TAvulsa::vDAR},
    {"D11", "repEmi", T::Texto, 1, 60, 1, kTodos, "Repartição Fiscal emitente", nullptr,
     &TAvulsa::repEmi},
    CampoReal<TAvulsa>("D12", "dPag", T::Data, 10, 10, 0, kTodos,
                       "Data de pagamento do Documento de Arrecadação", &TAvulsa::dPag),
};

// The identification of a foreign recipient took the place of the CNPJ/CPF with 3.00; the IE
// indicator came with 3.10.
constexpr TCampoNFe<TDest> kDest[] = {
    ComRegistroTXT<TDest>(
        {"E02", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", nullptr, &TDest::CNPJCPF}),
    ComRegistroTXT<TDest>(
        {"E03", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", nullptr, &TDest::CNPJCPF}),
    ComRegistroTXT<TDest>(
        {"E03a", "idEstrangeiro", T::Texto, 0, 20, 1, kDesde300,
         "Documento de Identificação do Estrangeiro", nullptr, &TDest::idEstrangeiro}),
    {"E04", "xNome", T::Texto, 2, 60, 0, kTodos, kDescXNome, nullptr, &TDest::xNome},
    CampoCodigo<&TDest::indIEDest, IndIEDestParaStr, StrParaIndIEDest>(
        "E16a", "indIEDest", 1, 1, 1, kDesde310, "Indicador da IE do Destinatário"),
    {"E17", "IE", T::Texto, 2, 14, 0, kTodos, kDescIE, nullptr, &TDest::IE},
    {"E18", "ISUF", T::Texto, 8, 9, 0, kTodos, "Inscrição na SUFRAMA", nullptr, &TDest::ISUF},
    {"E18a", "IM", T::Texto, 1, 15, 0, kTodos, kDescIM, nullptr, &TDest::IM},
    {"E19", "email", T::Texto, 1, 60, 0, kTodos, kDescEmail, nullptr, &TDest::Email},
};

// The place's name, postcode, country, phone, e-mail and IE came with 4.00. The CNPJ and CPF
// have TXT records of their own from 2.00.
constexpr TCampoNFe<DadosLocal> kLocal[] = {
    ComRegistroTXT<DadosLocal>(
        {"F02", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", nullptr, &DadosLocal::CNPJCPF},
        kTodos),
    ComRegistroTXT<DadosLocal>(
        {"F02a", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", nullptr, &DadosLocal::CNPJCPF},
        kTodos),
    {"F02b", "xNome", T::Texto, 2, 60, 0, kDesde400, kDescXNome, nullptr, &DadosLocal::xNome},
    {"F03", "xLgr", T::Texto, 2, 60, 1, kTodos, kDescLogradouro, nullptr, &DadosLocal::xLgr},
    {"F04", "nro", T::Texto, 1, 60, 1, kTodos, kDescNro, nullptr, &DadosLocal::nro},
    {"F05", "xCpl", T::Texto, 1, 60, 0, kTodos, kDescCpl, nullptr, &DadosLocal::xCpl},
    {"F06", "xBairro", T::Texto, 2, 60, 1, kTodos, kDescBairro, nullptr, &DadosLocal::xBairro},
    {"F07", "cMun", T::Inteiro, 7, 7, 1, kTodos, kDescMunicipio, nullptr, nullptr,
     &DadosLocal::cMun},
    {"F08", "xMun", T::Texto, 2, 60, 1, kTodos, kDescNomeMunicipio, nullptr, &DadosLocal::xMun},
    {"F09", "UF", T::Texto, 2, 2, 1, kTodos, kDescUF, nullptr, &DadosLocal::UF},
    {"F10", "CEP", T::Inteiro, 8, 8, 0, kDesde400, "CEP", nullptr, nullptr, &DadosLocal::CEP},
    {"F11", "cPais", T::Inteiro, 1, 4, 0, kDesde400, kDescPais, nullptr, nullptr,
     &DadosLocal::cPais},
    {"F12", "xPais", T::Texto, 2, 60, 0, kDesde400, kDescNomePais, nullptr, &DadosLocal::xPais},
    {"F13", "fone", T::Digitos, 6, 14, 0, kDesde400, kDescFone, nullptr, &DadosLocal::fone},
    {"F14", "email", T::Texto, 1, 60, 0, kDesde400, kDescEmail, nullptr, &DadosLocal::Email},
    {"F15", "IE", T::Texto, 2, 14, 0, kDesde400, kDescIE, nullptr, &DadosLocal::IE},
};

constexpr TCampoNFe<TautXMLCollectionItem> kAutXML[] = {
    ComRegistroTXT<TautXMLCollectionItem>(
        {"G51", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", nullptr,
         &TautXMLCollectionItem::CNPJCPF}),
    ComRegistroTXT<TautXMLCollectionItem>(
        {"G52", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", nullptr,
         &TautXMLCollectionItem::CNPJCPF}),
};

// ---------------------------------------------------------------------------------------------
// Payments: from 4.00 each is a detPag of the one pag group, which also holds the change; in
// 3.10 each is a pag group of its own. The card's fields are each optional.

constexpr TCampoNFe<TpagCollection> kPag[] = {
    {"YA09", "vTroco", T::Valor2, 1, 15, 0, kDesde400, "Valor do Troco", &TpagCollection::vTroco},
};

constexpr TCampoNFe<TpagCollectionItem> kDetPag[] = {
    CampoCodigo<&TpagCollectionItem::indPag, IndicadorPagamentoParaStr,
                StrParaIndicadorPagamento>("YA01b", "indPag", 1, 1, 0, kDesde400,
                                           "Indicador da forma de pagamento"),
    CampoCodigo<&TpagCollectionItem::tPag, FormaPagamentoParaStr, StrParaFormaPagamento>(
        "YA02", "tPag", 2, 2, 1, kDesde300, "Forma de Pagamento"),
    {"YA03", "vPag", T::Valor2, 1, 15, 1, kDesde300, "Valor do Pagamento",
     &TpagCollectionItem::vPag},
};

// The kind of integration became required with 4.00.
constexpr const char* kDescTpIntegra = "Tipo de Integração para pagamento";
constexpr TCampoNFe<TpagCollectionItem> kCard[] = {
    CampoCodigo<&TpagCollectionItem::tpIntegra, TpIntegraParaStr, StrParaTpIntegra>(
        "YA04a", "tpIntegra", 1, 1, 0, lnf300 | lnf310, kDescTpIntegra),
    CampoCodigo<&TpagCollectionItem::tpIntegra, TpIntegraParaStr, StrParaTpIntegra>(
        "YA04a", "tpIntegra", 1, 1, 1, kDesde400, kDescTpIntegra),
    {"YA05", "CNPJ", T::Texto, 14, 14, 0, kDesde300, "CNPJ(MF)", nullptr,
     &TpagCollectionItem::CNPJ},
    CampoCodigo<&TpagCollectionItem::tBand, BandeiraCartaoParaStr, StrParaBandeiraCartao>(
        "YA06", "tBand", 2, 2, 0, kDesde300, "Bandeira da Operadora de Cartão"),
    {"YA07", "cAut", T::Texto, 1, 20, 0, kDesde300, "Número da Autorização", nullptr,
     &TpagCollectionItem::cAut},
};

// ---------------------------------------------------------------------------------------------
// Totals of the services under the municipal tax. The competence date and the deductions came
// with 3.10.

constexpr TCampoNFe<TISSQNtot> kISSQNtot[] = {
    {"W18", "vServ", T::Valor2, 1, 15, 0, kTodos,
     "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do "
     "Serviço",
     &TISSQNtot::vServ},
    {"W19", "vBC", T::Valor2, 1, 15, 0, kTodos, "Valor da BC do ICMS", &TISSQNtot::vBC},
    {"W20", "vISS", T::Valor2, 1, 15, 0, kTodos, "Valor do Imposto sobre Serviço",
     &TISSQNtot::vISS},
    {"W21", "vPIS", T::Valor2, 1, 15, 0, kTodos, "Valor do PIS", &TISSQNtot::vPIS},
    {"W22", "vCOFINS", T::Valor2, 1, 15, 0, kTodos, "Valor do COFINS", &TISSQNtot::vCOFINS},
    CampoReal<TISSQNtot>("W22a", "dCompet", T::Data, 10, 10, 1, kDesde310,
                         "Data da Prestação do Serviço", &TISSQNtot::dCompet),
    {"W22b", "vDeducao", T::Valor2, 1, 15, 0, kDesde310, "Valor da Dedução",
     &TISSQNtot::vDeducao},
    {"W22c", "vOutro", T::Valor2, 1, 15, 0, kDesde310, "Valor Outras Deduções",
     &TISSQNtot::vOutro},
    {"W22d", "vDescIncond", T::Valor2, 1, 15, 0, kDesde310, "Valor Desconto Incondicionado",
     &TISSQNtot::vDescIncond},
    {"W22e", "vDescCond", T::Valor2, 1, 15, 0, kDesde310, "Valor Desconto Condicionado",
     &TISSQNtot::vDescCond},
    {"W22f", "vISSRet", T::Valor2, 1, 15, 0, kDesde310, "Valor Retenção ISS",
     &TISSQNtot::vISSRet},
    CampoCodigo<&TISSQNtot::cRegTrib, RegTribISSQNParaStr, StrParaRegTribISSQN>(
        "W22g", "cRegTrib", 1, 1, 0, kDesde310, "Código do Regime Especial de Tributação"),
};

// ---------------------------------------------------------------------------------------------
// Transport.

constexpr TCampoNFe<TTransp> kTransp[] = {
    CampoCodigo<&TTransp::modFrete, ModalidadeFreteParaStr, StrParaModalidadeFrete>(
        "X02", "modFrete", 1, 1, 1, kTodos, "Modalidade do Frete"),
    {"X25a", "vagao", T::Texto, 1, 20, 0, kTodos, "Identificação do vagão", nullptr,
     &TTransp::vagao},
    {"X25b", "balsa", T::Texto, 1, 20, 0, kTodos, "Identificação da balsa", nullptr,
     &TTransp::balsa},
};

constexpr TCampoNFe<TTransporta> kTransporta[] = {
    ComRegistroTXT<TTransporta>(
        {"X04", "CNPJ", T::CNPJCPF, 14, 14, 1, kTodos, "CNPJ", nullptr, &TTransporta::CNPJCPF}),
    ComRegistroTXT<TTransporta>(
        {"X05", "CPF", T::CNPJCPF, 11, 11, 1, kTodos, "CPF", nullptr, &TTransporta::CNPJCPF}),
    {"X06", "xNome", T::Texto, 2, 60, 0, kTodos, kDescXNome, nullptr, &TTransporta::xNome},
    {"X07", "IE", T::Texto, 2, 14, 0, kTodos, kDescIE, nullptr, &TTransporta::IE},
    {"X08", "xEnder", T::Texto, 1, 60, 0, kTodos, "Endereço Completo", nullptr,
     &TTransporta::xEnder},
    {"X09", "xMun", T::Texto, 1, 60, 0, kTodos, "Nome do Município", nullptr,
     &TTransporta::xMun},
    {"X10", "UF", T::Texto, 1, 2, 0, kTodos, kDescUF, nullptr, &TTransporta::UF},
};

constexpr TCampoNFe<TveicTransp> kVeicTransp[] = {
    {"X19", "placa", T::Texto, 1, 7, 1, kTodos, kDescPlaca, nullptr, &TveicTransp::placa},
    {"X20", "UF", T::Texto, 1, 2, 1, kTodos, kDescUF, nullptr, &TveicTransp::UF},
    {"X21", "RNTC", T::Texto, 1, 20, 0, kTodos, kDescRNTC, nullptr, &TveicTransp::RNTC},
};

constexpr TCampoNFe<TreboqueCollectionItem> kReboque[] = {
    {"X23", "placa", T::Texto, 1, 7, 1, kTodos, kDescPlaca, nullptr,
     &TreboqueCollectionItem::placa},
    {"X24", "UF", T::Texto, 1, 2, 1, kTodos, kDescUF, nullptr, &TreboqueCollectionItem::UF},
    {"X25", "RNTC", T::Texto, 1, 20, 0, kTodos, kDescRNTC, nullptr,
     &TreboqueCollectionItem::RNTC},
};

constexpr TCampoNFe<TVolCollectionItem> kVol[] = {
    {"X27", "qVol", T::Inteiro, 1, 15, 0, kTodos, "Quantidade de volumes transportados", nullptr,
     nullptr, &TVolCollectionItem::qVol},
    {"X28", "esp", T::Texto, 1, 60, 0, kTodos, "Espécie dos volumes transportados", nullptr,
     &TVolCollectionItem::esp},
    {"X29", "marca", T::Texto, 1, 60, 0, kTodos, "Marca dos volumes transportados", nullptr,
     &TVolCollectionItem::marca},
    {"X30", "nVol", T::Texto, 1, 60, 0, kTodos, "Numeração dos volumes transportados", nullptr,
     &TVolCollectionItem::nVol},
    {"X31", "pesoL", T::Decimal3, 1, 15, 0, kTodos, "Peso Líquido (em kg)",
     &TVolCollectionItem::pesoL},
    {"X32", "pesoB", T::Decimal3, 1, 15, 0, kTodos, "Peso Bruto (em kg)",
     &TVolCollectionItem::pesoB},
};

constexpr TCampoNFe<TLacresCollectionItem> kLacres[] = {
    {"X34", "nLacre", T::Texto, 1, 60, 1, kTodos, "Número dos Lacres", nullptr,
     &TLacresCollectionItem::nLacre},
};

// ---------------------------------------------------------------------------------------------
// Billing. The invoice's fields are optional in the schema; an option of the writer may ask
// for all of them (a rule of some states) from 4.00.

constexpr TCampoNFe<TFat> kFat[] = {
    {"Y03", "nFat", T::Texto, 1, 60, 0, kTodos, "Número da fatura", nullptr, &TFat::nFat},
    {"Y04", "vOrig", T::Valor2, 1, 15, 0, kTodos, "Valor Original da Fatura", &TFat::vOrig},
    {"Y05", "vDesc", T::Valor2, 1, 15, 0, kTodos, "Valor do desconto", &TFat::vDesc},
    {"Y06", "vLiq", T::Valor2, 1, 15, 0, kTodos, "Valor Líquido da Fatura", &TFat::vLiq},
};

// The number and due date of an instalment became required with 4.00.
constexpr std::uint8_t kAte310 = lnf200 | lnf300 | lnf310;
constexpr TCampoNFe<TDupCollectionItem> kDup[] = {
    {"Y08", "nDup", T::Texto, 1, 60, 0, kAte310, "Número da duplicata", nullptr,
     &TDupCollectionItem::nDup},
    {"Y08", "nDup", T::Texto, 1, 60, 0, kDesde400, "Número da duplicata", nullptr,
     &TDupCollectionItem::nDup},
    CampoReal<TDupCollectionItem>("Y09", "dVenc", T::Data, 10, 10, 0, kTodos,
                                  "Data de vencimento", &TDupCollectionItem::dVenc),
    {"Y10", "vDup", T::Valor2, 1, 15, 1, kTodos, "Valor da duplicata", &TDupCollectionItem::vDup},
};

// ---------------------------------------------------------------------------------------------
// Additional information.

constexpr TCampoNFe<TInfAdic> kInfAdic[] = {
    {"Z02", "infAdFisco", T::Texto, 1, 2000, 0, kTodos,
     "Informações adicionais de interesse do Fisco", nullptr, &TInfAdic::infAdFisco},
    {"Z03", "infCpl", T::Texto, 1, 5000, 0, kTodos,
     "Informações complementares de interesse do contribuinte", nullptr, &TInfAdic::infCpl},
};

// The field's name is an attribute of the group (xCampo). Its alerts have carried the ids ZO5
// and ZO8 (a letter O) for long; they are kept.
constexpr const char* kDescXCampo = "Identificação do Campo";
constexpr TCampoNFe<TobsContCollectionItem> kObsCont[] = {
    CampoAtributo<TobsContCollectionItem>({"ZO5", "xCampo", T::Texto, 1, 20, 1, kTodos,
                                           kDescXCampo, nullptr,
                                           &TobsContCollectionItem::xCampo}),
    {"Z06", "xTexto", T::Texto, 1, 60, 1, kTodos, "Conteúdo do Campo", nullptr,
     &TobsContCollectionItem::xTexto},
};
constexpr TCampoNFe<TobsFiscoCollectionItem> kObsFisco[] = {
    CampoAtributo<TobsFiscoCollectionItem>({"ZO8", "xCampo", T::Texto, 1, 20, 1, kTodos,
                                            kDescXCampo, nullptr,
                                            &TobsFiscoCollectionItem::xCampo}),
    {"Z09", "xTexto", T::Texto, 1, 60, 1, kTodos, "Conteúdo do Campo", nullptr,
     &TobsFiscoCollectionItem::xTexto},
};

constexpr TCampoNFe<TprocRefCollectionItem> kProcRef[] = {
    {"Z11", "nProc", T::Texto, 1, 60, 1, kTodos, "Identificador do processo ou ato concessório",
     nullptr, &TprocRefCollectionItem::nProc},
    CampoCodigo<&TprocRefCollectionItem::indProc, IndicadorProcessoParaStr,
                StrParaIndicadorProcesso>("Z12", "indProc", 1, 1, 1, kTodos,
                                          "Indicador da origem do processo"),
};

// ---------------------------------------------------------------------------------------------
// Export (the place of shipment was renamed with 3.10, which added the clearance place),
// purchase and sugar cane.

constexpr const char* kDescUFEmbarque = "Sigla da UF onde ocorrerá o embarque dos produtos";
constexpr const char* kDescLocEmbarque = "Local onde ocorrerá o embarque dos produtos";
constexpr TCampoNFe<TExporta> kExporta[] = {
    {"ZA02", "UFEmbarq", T::Texto, 2, 2, 1, kAte300, kDescUFEmbarque, nullptr,
     &TExporta::UFembarq},
    {"ZA03", "xLocEmbarq", T::Texto, 1, 60, 1, kAte300, kDescLocEmbarque, nullptr,
     &TExporta::xLocEmbarq},
    {"ZA02", "UFSaidaPais", T::Texto, 1, 2, 1, kDesde310, kDescUFEmbarque, nullptr,
     &TExporta::UFSaidaPais},
    {"ZA03", "xLocExporta", T::Texto, 1, 60, 1, kDesde310, kDescLocEmbarque, nullptr,
     &TExporta::xLocExporta},
    {"ZA04", "xLocDespacho", T::Texto, 1, 60, 0, kDesde310, "Local de Despacho", nullptr,
     &TExporta::xLocDespacho},
};

constexpr TCampoNFe<TCompra> kCompra[] = {
    {"ZB02", "xNEmp", T::Texto, 1, 22, 0, kTodos, "Nota de Empenho", nullptr, &TCompra::xNEmp},
    {"ZB03", "xPed", T::Texto, 1, 60, 0, kTodos, "Pedido", nullptr, &TCompra::xPed},
    {"ZB04", "xCont", T::Texto, 1, 60, 0, kTodos, "Contrato", nullptr, &TCompra::xCont},
};

// The daily supplies (forDia) come after the reference month, the deductions (deduc) after the
// totals of quantity.
constexpr TCampoNFe<TCana> kCana[] = {
    {"ZC02", "safra", T::Texto, 4, 9, 1, kTodos, "Identificação da safra", nullptr,
     &TCana::safra},
    {"ZC03", "ref", T::Texto, 1, 7, 1, kTodos, "Mês e ano de referência", nullptr, &TCana::ref},
    CampoReal<TCana>("ZC07", "qTotMes", T::Decimal10, 1, 21, 1, kTodos,
                     "Quantidade Total do Mês", &TCana::qTotMes),
    CampoReal<TCana>("ZC08", "qTotAnt", T::Decimal10, 1, 21, 1, kTodos,
                     "Quantidade Total Anterior", &TCana::qTotAnt),
    CampoReal<TCana>("ZC09", "qTotGer", T::Decimal10, 1, 21, 1, kTodos,
                     "Quantidade Total Geral", &TCana::qTotGer),
    {"ZC13", "vFor", T::Valor2, 1, 15, 1, kTodos, "Valor dos Fornecimentos", &TCana::vFor},
    {"ZC14", "vTotDed", T::Valor2, 1, 15, 1, kTodos, "Valor Total da Dedução", &TCana::vTotDed},
    {"ZC15", "vLiqFor", T::Valor2, 1, 15, 1, kTodos, "Valor Líquido dos Fornecimentos",
     &TCana::vLiqFor},
};

// The day of the month is an attribute of the group (dia).
constexpr TCampoNFe<TForDiaCollectionItem> kForDia[] = {
    CampoAtributo<TForDiaCollectionItem>({"ZC05", "dia", T::Inteiro, 1, 2, 1, kTodos,
                                          "Número do dia", nullptr, nullptr,
                                          &TForDiaCollectionItem::dia}),
    CampoReal<TForDiaCollectionItem>("ZC06", "qtde", T::Decimal10, 1, 21, 1, kTodos,
                                     "Quantidade", &TForDiaCollectionItem::qtde),
};

constexpr TCampoNFe<TDeducCollectionItem> kDeduc[] = {
    {"ZC11", "xDed", T::Texto, 1, 60, 1, kTodos, "Descrição da Dedução", nullptr,
     &TDeducCollectionItem::xDed},
    {"ZC12", "vDed", T::Valor2, 1, 15, 1, kTodos, "Valor da Dedução", &TDeducCollectionItem::vDed},
};

// ---------------------------------------------------------------------------------------------
// The technical responsible (4.00). The code of its security hash and the hash itself go
// together or not at all.

constexpr const char* kDescCSRT = "Código de Segurança do Responsável Técnico";
constexpr TCampoNFe<TinfRespTec> kInfRespTec[] = {
    {"#082", "CNPJ", T::Texto, 14, 14, 1, kDesde400, "CNPJ", nullptr, &TinfRespTec::CNPJ},
    {"#083", "xContato", T::Texto, 2, 60, 1, kDesde400, "Nome do Contato", nullptr,
     &TinfRespTec::xContato},
    {"#084", "email", T::Texto, 6, 60, 1, kDesde400, kDescEmail, nullptr, &TinfRespTec::email},
    {"#085", "fone", T::Digitos, 6, 14, 1, kDesde400, kDescFone, nullptr, &TinfRespTec::fone},
    {"#086", "idCSRT", T::Inteiro, 2, 2, 1, kDesde400, kDescCSRT, nullptr, nullptr,
     &TinfRespTec::idCSRT},
    {"#087", "hashCSRT", T::Texto, 28, 28, 1, kDesde400, kDescCSRT, nullptr,
     &TinfRespTec::hashCSRT},
};

}  // namespace

#define FSC_TABELA_CAMPOS(Nome, Grupo, caminho, linhas)   \
  const TTabelaCamposNFe<Grupo>& Nome() {                 \
    static const TTabelaCamposNFe<Grupo> t{caminho, linhas}; \
    return t;                                             \
  }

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
