#pragma once
// NF-e document model, the groups after the items: totals, transport, billing, payments,
// additional information, export, purchase, sugar-cane supply, the supplementary NFC-e data
// and the technical-responsible group.

#include <string>

#include "document/fcNFe_Ide.h"

namespace fiscorra::document {

class TICMSTot {
 public:
  Currency vBC;
  Currency vICMS;
  Currency vICMSDeson;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
  Currency vFCP;
  Currency vBCST;
  Currency vST;
  Currency vFCPST;
  Currency vFCPSTRet;
  Currency vProd;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vII;
  Currency vIPI;
  Currency vIPIDevol;
  Currency vPIS;
  Currency vCOFINS;
  Currency vOutro;
  Currency vNF;
  Currency vTotTrib;

  TPresencas Presencas;

  void CopiarDe(const TICMSTot& origem) { *this = origem; }
};

class TISSQNtot {
 public:
  Currency vServ;
  Currency vBC;
  Currency vISS;
  Currency vPIS;
  Currency vCOFINS;
  TDateTime dCompet = 0;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  Currency vISSRet;
  core::TfcRegTribISSQN cRegTrib{};

  TPresencas Presencas;

  void CopiarDe(const TISSQNtot& origem) { *this = origem; }
};

class TretTrib {
 public:
  Currency vRetPIS;
  Currency vRetCOFINS;
  Currency vRetCSLL;
  Currency vBCIRRF;
  Currency vIRRF;
  Currency vBCRetPrev;
  Currency vRetPrev;

  TPresencas Presencas;

  void CopiarDe(const TretTrib& origem) { *this = origem; }
};

class TTotal {
 public:
  TICMSTot ICMSTot;
  TISSQNtot ISSQNtot;
  TretTrib retTrib;

  void CopiarDe(const TTotal& origem) { *this = origem; }
};

// The carrier (transporta).
class TTransporta {
 public:
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  std::string xEnder;
  std::string xMun;
  std::string UF;

  TPresencas Presencas;

  void CopiarDe(const TTransporta& origem) { *this = origem; }
};

// ICMS withheld on the transport service.
class TretTransp {
 public:
  Currency vServ;
  Currency vBCRet;
  Currency pICMSRet;
  Currency vICMSRet;
  std::string CFOP;
  int cMunFG = 0;

  TPresencas Presencas;

  void CopiarDe(const TretTransp& origem) { *this = origem; }
};

// The towing vehicle.
class TveicTransp {
 public:
  std::string placa;
  std::string UF;
  std::string RNTC;

  TPresencas Presencas;

  void CopiarDe(const TveicTransp& origem) { *this = origem; }
};

// One trailer.
class TreboqueCollectionItem {
 public:
  std::string placa;
  std::string UF;
  std::string RNTC;

  TPresencas Presencas;

  void CopiarDe(const TreboqueCollectionItem& origem) { *this = origem; }
};

class TreboqueCollection : public TCollection<TreboqueCollectionItem> {};

// One seal of a volume.
class TLacresCollectionItem {
 public:
  std::string nLacre;

  TPresencas Presencas;

  void CopiarDe(const TLacresCollectionItem& origem) { *this = origem; }
};

class TLacresCollection : public TCollection<TLacresCollectionItem> {};

// One volume (vol).
class TVolCollectionItem {
 public:
  int qVol = 0;
  std::string esp;
  std::string marca;
  std::string nVol;
  Currency pesoL;
  Currency pesoB;
  TLacresCollection Lacres;

  TPresencas Presencas;

  void CopiarDe(const TVolCollectionItem& origem) { *this = origem; }
};

class TVolCollection : public TCollection<TVolCollectionItem> {};

class TTransp {
 public:
  core::TfcModalidadeFrete modFrete{};
  TTransporta Transporta;
  TretTransp retTransp;
  TveicTransp veicTransp;
  TVolCollection Vol;
  TreboqueCollection Reboque;
  std::string vagao;
  std::string balsa;

  TPresencas Presencas;

  void CopiarDe(const TTransp& origem) { *this = origem; }
};

// Invoice of the billing (fat).
class TFat {
 public:
  std::string nFat;
  Currency vOrig;
  Currency vDesc;
  Currency vLiq;

  TPresencas Presencas;

  void CopiarDe(const TFat& origem) { *this = origem; }
};

// One instalment (dup).
class TDupCollectionItem {
 public:
  std::string nDup;
  TDateTime dVenc = 0;
  Currency vDup;

  TPresencas Presencas;

  void CopiarDe(const TDupCollectionItem& origem) { *this = origem; }
};

class TDupCollection : public TCollection<TDupCollectionItem> {};

class TCobr {
 public:
  TFat Fat;
  TDupCollection Dup;

  TPresencas Presencas;

  void CopiarDe(const TCobr& origem) { *this = origem; }
};

// One payment: detPag in layout 4.00, pag before.
class TpagCollectionItem {
 public:
  core::TfcIndicadorPagamento indPag = core::TfcIndicadorPagamento::ipNenhum;
  core::TfcFormaPagamento tPag{};
  Currency vPag;
  core::TtpIntegra tpIntegra{};     // card/tpIntegra
  std::string CNPJ;                 // card/CNPJ
  core::TfcBandeiraCartao tBand{};  // card/tBand
  std::string cAut;                 // card/cAut

  TPresencas Presencas;

  void CopiarDe(const TpagCollectionItem& origem) { *this = origem; }
};

// The payments, with the change given back (pag/vTroco, layout 4.00). Copying or assigning a
// whole TpagCollection copies vTroco with the payments; the base Assign copies only the
// payments.
class TpagCollection : public TCollection<TpagCollectionItem> {
 public:
  Currency vTroco;

  TPresencas Presencas;

  void CopiarDe(const TpagCollection& origem) { *this = origem; }
};

class TobsContCollectionItem {
 public:
  std::string xCampo;  // attribute xCampo
  std::string xTexto;

  TPresencas Presencas;

  void CopiarDe(const TobsContCollectionItem& origem) { *this = origem; }
};

class TobsContCollection : public TCollection<TobsContCollectionItem> {};

class TobsFiscoCollectionItem {
 public:
  std::string xCampo;  // attribute xCampo
  std::string xTexto;

  TPresencas Presencas;

  void CopiarDe(const TobsFiscoCollectionItem& origem) { *this = origem; }
};

class TobsFiscoCollection : public TCollection<TobsFiscoCollectionItem> {};

class TprocRefCollectionItem {
 public:
  std::string nProc;
  core::TfcIndicadorProcesso indProc{};

  TPresencas Presencas;

  void CopiarDe(const TprocRefCollectionItem& origem) { *this = origem; }
};

class TprocRefCollection : public TCollection<TprocRefCollectionItem> {};

class TInfAdic {
 public:
  std::string infAdFisco;
  std::string infCpl;
  TobsContCollection obsCont;
  TobsFiscoCollection obsFisco;
  TprocRefCollection procRef;

  TPresencas Presencas;

  void CopiarDe(const TInfAdic& origem) { *this = origem; }
};

class TExporta {
 public:
  std::string UFembarq;  // XML UFEmbarq
  std::string xLocEmbarq;
  std::string UFSaidaPais;
  std::string xLocExporta;
  std::string xLocDespacho;

  TPresencas Presencas;

  void CopiarDe(const TExporta& origem) { *this = origem; }
};

class TCompra {
 public:
  std::string xNEmp;
  std::string xPed;
  std::string xCont;

  TPresencas Presencas;

  void CopiarDe(const TCompra& origem) { *this = origem; }
};

// One daily supply (forDia).
class TForDiaCollectionItem {
 public:
  int dia = 0;  // attribute dia
  // Kilograms with up to ten decimals, as the month's totals: a Double, so that a daily
  // quantity read with more than four decimals is written back as it was.
  double qtde = 0;

  TPresencas Presencas;

  void CopiarDe(const TForDiaCollectionItem& origem) { *this = origem; }
};

class TForDiaCollection : public TCollection<TForDiaCollectionItem> {};

class TDeducCollectionItem {
 public:
  std::string xDed;
  Currency vDed;

  TPresencas Presencas;

  void CopiarDe(const TDeducCollectionItem& origem) { *this = origem; }
};

class TDeducCollection : public TCollection<TDeducCollectionItem> {};

// Sugar-cane supply.
class TCana {
 public:
  std::string safra;
  std::string ref;
  TForDiaCollection fordia;  // XML forDia
  double qTotMes = 0;
  double qTotAnt = 0;
  double qTotGer = 0;
  TDeducCollection deduc;
  Currency vFor;
  Currency vTotDed;
  Currency vLiqFor;

  TPresencas Presencas;

  void CopiarDe(const TCana& origem) { *this = origem; }
};

// Supplementary NFC-e data.
class TinfNFeSupl {
 public:
  std::string qrCode;  // without the CDATA markers
  std::string urlChave;

  void CopiarDe(const TinfNFeSupl& origem) { *this = origem; }
};

class TinfRespTec {
 public:
  std::string CNPJ;
  std::string xContato;
  std::string email;
  std::string fone;
  int idCSRT = 0;
  std::string hashCSRT;

  TPresencas Presencas;

  void CopiarDe(const TinfRespTec& origem) { *this = origem; }
};

}  // namespace fiscorra::document
