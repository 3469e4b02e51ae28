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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// How a document that was read held one optional element (a field, or a group): present with a
// value the model alone cannot tell from none (a zero, an empty text), absent where the model
// holds a value (a code's first value, a country the reader supplied), or present with a code
// the model has no value for. pdNaoLido: nothing recorded, the writer's own rules decide.
enum class TPresencaNoDocumento : std::uint8_t {
  pdNaoLido,
  pdPresente,
  pdAusente,
  pdNaoReconhecido
};

// The key of an element name in TPresencas (FNV-1a of its bytes).
constexpr std::uint32_t ChaveDePresenca(std::string_view nome) {
  std::uint32_t h = 2166136261u;
  for (const char c : nome) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// What a group of the model knows of the document it was read from, so that the document is
// written again as it came: nothing dropped, nothing invented. `Grupo` is the group's own
// element: pdPresente when it was read from a document (each of its optional fields is then
// written exactly when the document held it), pdAusente where the reader found none and the
// writer would otherwise make one. The marks are per element name, and only where the values
// do not tell: a field present with an empty value, a field absent whose model value is not
// empty, a code the model does not know (its text is kept for the writer's alert), or an
// element of the layout that the group's class holds (a card, the returned goods).
//
// A group built in code has no marks and the writer's rules apply (an optional zero is left
// out); a caller marks a field present to have a zero written: Marcar("vTotTrib").
class TPresencas {
 public:
  TPresencaNoDocumento Grupo = TPresencaNoDocumento::pdNaoLido;

  bool SemMarcas() const { return marcas_.empty(); }
  TPresencaNoDocumento Estado(std::uint32_t chave) const {
    for (const Marca& m : marcas_)
      if (m.chave == chave) return m.estado;
    return TPresencaNoDocumento::pdNaoLido;
  }
  TPresencaNoDocumento Estado(std::string_view nome) const { return Estado(ChaveDePresenca(nome)); }
  // The text of a code the model did not know; empty when there is none.
  std::string_view CodigoLido(std::uint32_t chave) const {
    for (const Marca& m : marcas_)
      if (m.chave == chave) return m.lido;
    return {};
  }
  // Records how the document held element `nome` (pdNaoLido forgets it).
  void Marcar(std::uint32_t chave, TPresencaNoDocumento estado, std::string_view lido = {});
  void Marcar(std::string_view nome,
              TPresencaNoDocumento estado = TPresencaNoDocumento::pdPresente) {
    Marcar(ChaveDePresenca(nome), estado);
  }
  // Back to a group built in code.
  void Limpar() {
    marcas_.clear();
    Grupo = TPresencaNoDocumento::pdNaoLido;
  }

 private:
  struct Marca {
    std::uint32_t chave;
    TPresencaNoDocumento estado;
    std::string lido;
  };
  std::vector<Marca> marcas_;
};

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

  TPresencas Presencas;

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

  TPresencas Presencas;

  void CopiarDe(const TRefNFP& origem) { *this = origem; }
};

// Referenced fiscal-printer coupon (refECF).
class TRefECF {
 public:
  core::TfcECFModRef modelo{};  // XML mod
  std::string nECF;
  std::string nCOO;

  TPresencas Presencas;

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

  TPresencas Presencas;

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

  TPresencas Presencas;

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
  TPresencas Presencas;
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

  TPresencas Presencas;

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

  TPresencas Presencas;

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

  TPresencas Presencas;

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
  TPresencas Presencas;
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

  TPresencas Presencas;

  void CopiarDe(const TautXMLCollectionItem& origem) { *this = origem; }
};

class TautXMLCollection : public TCollection<TautXMLCollectionItem> {};

}  // namespace fiscorra::document
