#pragma once
// The answer of the DF-e distribution (retDistDFeInt): the status, the NSU range and the
// documents, each unpacked (Base64 + gzip/zlib) and read by its schema into summary objects.

#include <cstdint>
#include <string>

#include "core/Colecao.h"
#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "webservices/mensagens/fcRespostaSefaz.h"

// The answer's group `emit` keeps its name although Qt defines `emit` as a macro: the macro is
// set aside while this header is read, and comes back after it.
#pragma push_macro("emit")
#undef emit

namespace fiscorra::webservices {

// Summary of a document, from resNFe or from nfeProc.
class TresDFe {
public:
  std::string chDFe;
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  core::TDateTime dhEmi = 0;
  core::TfcTipoNFe tpNF = core::TfcTipoNFe::tnEntrada;
  core::Currency vNF;
  std::string digVal;
  core::TDateTime dhRecbto = 0;
  std::string nProt;
  core::TSituacaoDFe cSitDFe = core::TSituacaoDFe::sitDFe1;
};

// Summary of an event.
class TresEvento {
public:
  int cOrgao = 0;
  std::string CNPJCPF;
  std::string chDFe;
  core::TDateTime dhEvento = 0;
  core::TfcTpEvento tpEvento = core::TfcTpEvento::teNaoMapeado;
  std::uint8_t nSeqEvento = 0;
  std::string xEvento;
  core::TDateTime dhRecbto = 0;
  std::string nProt;
};

class TDetEventoCTe {
public:
  std::string chCTe;
  core::TModalCTe modal = core::TModalCTe::modalCTe01;
  core::TDateTime dhEmi = 0;
  std::string nProt;
  core::TDateTime dhRecbto = 0;
};

class TDetEventoEmit {
public:
  std::string CNPJ;
  std::string IE;
  std::string xNome;
};

class TprocEvento_DetEvento {
public:
  std::string versao;
  std::string descEvento;
  std::string nProt;
  std::string xJust;
  std::string xCorrecao;
  TDetEventoCTe CTe;
  TDetEventoEmit emit;
};

class TprocEvento_RetInfEvento {
public:
  std::string Id;
  std::string tpAmb;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chDFe;
  core::TfcTpEvento tpEvento = core::TfcTpEvento::teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;  // the recipient: a CNPJ or a CPF
  core::TDateTime dhRegEvento = 0;
  std::string nProt;
};

// A processed event.
class TprocEvento {
public:
  std::string Id;
  int cOrgao = 0;
  std::string tpAmb;
  std::string CNPJ;  // the author: a CNPJ or a CPF
  std::string chDFe;
  core::TDateTime dhEvento = 0;
  core::TfcTpEvento tpEvento = core::TfcTpEvento::teNaoMapeado;
  int nSeqEvento = 0;
  std::string verEvento;
  TprocEvento_DetEvento detEvento;
  TprocEvento_RetInfEvento RetInfEvento;
};

// One distributed document.
class TdocZipCollectionItem {
public:
  std::string NSU;
  core::TSchemaDFe schema = core::TSchemaDFe::schresNFe;
  std::string docZip;  // the Base64 content as received
  TresDFe resDFe;
  TresEvento resEvento;
  TprocEvento procEvento;
  std::string XML;  // the unpacked document with a declaration; empty without a known root
  // Why the document could not be read (an unknown schema, broken Base64 or compressed data,
  // a document cut short or not closed, a field that cannot be read); empty when it was read.
  // Such a document has no XML.
  std::string Erro;
  // A document that could not be read: its docZip element as received (a text of its own), so
  // that what SEFAZ sent can be kept and read again; empty otherwise.
  std::string Bruto;
};

class TdocZipCollection : public core::TCollection<TdocZipCollectionItem> {
public:
  TdocZipCollectionItem& NovoItem() { return Add(); }
  TdocZipCollectionItem& ItemNaPosicao(int indice) { return Items(indice); }
};

class TRetDistDFeInt {
public:
  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  core::TDateTime dhResp = 0;
  std::string ultNSU;  // 15 digits, as received
  std::string maxNSU;  // 15 digits, as received
  std::string XML;     // the answer as read, a text of its own
  TdocZipCollection docZip;

  // An answer holds at most 50 documents (the schema's limit), and all of them together unpack
  // to at most this much.
  static constexpr int kMaximoDocumentos = 50;
  static constexpr std::size_t kLimiteDescompactadoTotal = 64u * 1024u * 1024u;
};

// Reads a retDistDFeInt element and unpacks and reads each of its documents by its schema
// (`documento` names the kind: "NFe"). A document that cannot be read keeps its NSU and its
// reason in Erro, and the others are still read. An answer beyond the bounds above raises
// core::Exception with a clear text, and so does a field of the answer's own that cannot be
// read.
TRetDistDFeInt LerRetDistDFeInt(const TElementoResposta& e, const std::string& documento = "NFe");

}  // namespace fiscorra::webservices

#pragma pop_macro("emit")
