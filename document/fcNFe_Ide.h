#pragma once
// NF-e document model, first groups: the infNFe attributes, the identification (ide) with its
// referenced documents, the issuer (emit), the tax-office issuer (avulsa), the recipient (dest),
// the pick-up and delivery places and the parties authorised to obtain the XML (autXML).
//
// Rules shared by every class of the model:
// - fields are public members named after their XML elements (odd spellings included);
// - groups are held by value and changed in place; lists are TCollection-based classes whose
//   items are owned by the list; assigning a whole list copies its items;
// - every field starts as zero, empty text or the first value of its enumeration unless a
//   class gives another initial value;
// - CopiarDe(origem) is the deep copy from an object of the same class. It takes only that
//   class, so copying from any other class is rejected when compiling.

#include <string>

#include "core/Colecao.h"
#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/FscTimeZone.h"
#include "core/fcConversao.h"
#include "core/fcConversaoNFe.h"

namespace fiscorra::document {

using core::Currency;
using core::TCollection;
using core::TDateTime;

// Whether a document that was read held an optional element whose model value has no empty
// state of its own (an enumeration, or a value the layout may require as zero). A model built in
// code leaves it at pdNaoLido and the writer's own rules decide; a reading records what the
// document had, so the document is written again as it came: nothing dropped, nothing invented.
enum class TPresencaNoDocumento : std::uint8_t { pdNaoLido, pdPresente, pdAusente };

// Attributes Id and versao of infNFe.
class TInfNFe {
 public:
  TInfNFe() = default;
  // Copies follow CopiarDe, so an unset version arrives as 2.00.
  TInfNFe(const TInfNFe& origem) { CopiarDe(origem); }
  TInfNFe& operator=(const TInfNFe& origem) {
    CopiarDe(origem);
    return *this;
  }

  std::string ID;  // "NFe" followed by the access key; set by the writer

  // Layout version (2.00, 3.00, 3.10, 4.00): the stored value when above 0, else 2.00.
  double LerVersao() const;
  double Versao() const { return LerVersao(); }
  // Stores the value unchanged (a value not above 0 reads back as 2.00).
  void SetVersao(double valor) { versao_ = valor; }

  // The versao attribute as written in tags: versao="4.00" (two decimals, point).
  std::string VersaoStr() const;

  // Copies ID and the source's version as read, so an unset version is stored as 2.00.
  void CopiarDe(const TInfNFe& origem);

 private:
  double versao_ = 0;
};

// Referenced model 1/1A paper invoice (refNF).
class TRefNF {
 public:
  int cUF = 0;
  std::string AAMM;
  std::string CNPJ;
  int modelo = 0;  // XML mod
  int serie = 0;
  int nNF = 0;

  void CopiarDe(const TRefNF& origem) { *this = origem; }
};

// Referenced rural producer's invoice (refNFP).
class TRefNFP {
 public:
  int cUF = 0;
  std::string AAMM;
  std::string CNPJCPF;
  std::string IE;
  std::string modelo;  // XML mod
  int serie = 0;
  int nNF = 0;

  void CopiarDe(const TRefNFP& origem) { *this = origem; }
};

// Referenced fiscal-printer coupon (refECF).
class TRefECF {
 public:
  core::TfcECFModRef modelo{};  // XML mod
  std::string nECF;
  std::string nCOO;

  void CopiarDe(const TRefECF& origem) { *this = origem; }
};

// One NFref: refers to one document through exactly one of its members.
class TNFrefCollectionItem {
 public:
  std::string refNFe;
  std::string refCTe;
  TRefNF RefNF;
  TRefNFP RefNFP;
  TRefECF RefECF;

  void CopiarDe(const TNFrefCollectionItem& origem) { *this = origem; }
};

class TNFrefCollection : public TCollection<TNFrefCollectionItem> {};

class TIde {
 public:
  int cUF = 0;
  int cNF = 0;  // 0 and -1 ask the key builder for a random code; -2 stands for the code 0
  std::string natOp;
  core::TfcIndicadorPagamento indPag{};
  int modelo = 0;  // XML mod
  int serie = 0;
  int nNF = 0;
  TDateTime dEmi = 0;
  TDateTime dSaiEnt = 0;
  TDateTime hSaiEnt = 0;
  core::TfcTipoNFe tpNF{};
  core::TfcDestinoOperacao idDest{};
  int cMunFG = 0;
  TNFrefCollection NFref;
  core::TfcTipoImpressao tpImp{};
  core::TfcTipoEmissao tpEmis{};
  int cDV = 0;
  core::TfcTipoAmbiente tpAmb{};
  core::TfcFinalidadeNFe finNFe{};
  core::TfcConsumidorFinal indFinal{};
  core::TfcPresencaComprador indPres{};
  core::TfcProcessoEmissao procEmi{};
  std::string verProc;
  TDateTime dhCont = 0;
  std::string xJust;
  // The offsets a read document carried with dhEmi, dhSaiEnt and dhCont (empty for a new one).
  core::TFusoLido FusoEmi;
  core::TFusoLido FusoSaiEnt;
  core::TFusoLido FusoCont;

  void CopiarDe(const TIde& origem) { *this = origem; }
};

// Fields shared by the issuer's and the recipient's address.
struct DadosEndereco {
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
  // A Brazilian address read without its country gets Brazil in the model; it is written again
  // without it.
  TPresencaNoDocumento cPaisPresenca{}, xPaisPresenca{};
};

class TenderEmit : public DadosEndereco {
 public:
  void CopiarDe(const TenderEmit& origem) { *this = origem; }
};

class TenderDest : public DadosEndereco {
 public:
  void CopiarDe(const TenderDest& origem) { *this = origem; }
};

class TEmit {
 public:
  std::string CNPJCPF;
  std::string xNome;
  std::string xFant;
  TenderEmit EnderEmit;
  std::string IE;
  std::string IEST;
  std::string IM;
  std::string CNAE;
  core::TfcCRT CRT = core::TfcCRT::crtRegimeNormal;

  void CopiarDe(const TEmit& origem) { *this = origem; }
};

// The tax office issuing on a taxpayer's behalf.
class TAvulsa {
 public:
  std::string CNPJ;
  std::string xOrgao;
  std::string matr;
  std::string xAgente;
  std::string fone;
  std::string UF;
  std::string nDAR;
  TDateTime dEmi = 0;
  Currency vDAR;
  std::string repEmi;
  TDateTime dPag = 0;

  void CopiarDe(const TAvulsa& origem) { *this = origem; }
};

class TDest {
 public:
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string xNome;
  TenderDest EnderDest;
  core::TfcindIEDest indIEDest{};
  std::string IE;
  std::string ISUF;
  std::string IM;
  std::string Email;  // XML email

  void CopiarDe(const TDest& origem) { *this = origem; }
};

// Fields shared by the pick-up and the delivery place.
struct DadosLocal {
  std::string CNPJCPF;
  std::string xNome;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
  std::string Email;  // XML email
  std::string IE;
};

class TRetirada : public DadosLocal {
 public:
  void CopiarDe(const TRetirada& origem) { *this = origem; }
};

class TEntrega : public DadosLocal {
 public:
  void CopiarDe(const TEntrega& origem) { *this = origem; }
};

// A party authorised to obtain the document's XML.
class TautXMLCollectionItem {
 public:
  std::string CNPJCPF;

  void CopiarDe(const TautXMLCollectionItem& origem) { *this = origem; }
};

class TautXMLCollection : public TCollection<TautXMLCollectionItem> {};

}  // namespace fiscorra::document
