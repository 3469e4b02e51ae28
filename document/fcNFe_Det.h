/*
 * Plain data classes for one NF-e item. TDetCollectionItem holds the product (TProd) and its taxes
 * (TImposto). TProd in turn holds collections of NVE codes, import declarations with their
 * additions, export details, batches, medicines and firearms, plus the single vehicle and fuel
 * groups. Each repeated group is an item class with an empty TCollection subclass over it. The
 * field tables for det, det/prod and its lists bind their rows to these members by member pointer,
 * so renaming or retyping a member means changing its table row too. Every class has a TPresencas
 * member and a CopiarDe that copies the whole object by assignment, Presencas included.
 */
#pragma once
// NF-e document model, items: one det per item with its product (prod and its specific
// subgroups) and its taxes (imposto). The tax groups hold the union of the fields of all their
// XML variants; the writer picks the variant from the situation code.

#include <string>

#include "document/fcNFe_Ide.h"

namespace fiscorra::document {

// One customs nomenclature code (NVE).
class TNVECollectionItem {
 public:
  // The field table treats this as optional text of exactly six characters in every layout.
  std::string NVE;

  TPresencas Presencas;

  void CopiarDe(const TNVECollectionItem& origem) { *this = origem; }
};

class TNVECollection : public TCollection<TNVECollectionItem> {};

// One addition of an import declaration (adi).
class TAdiCollectionItem {
 public:
  int nAdicao = 0;
  // Bound to the I27 row. Like nAdicao, it is a required whole number of one to three digits.
  int nSeqAdi = 0;  // XML nSeqAdic
  std::string cFabricante;
  Currency vDescDI;
  // Optional text of up to eleven characters. The export detail's nDraw uses the same description
  // and limits.
  std::string nDraw;

  TPresencas Presencas;

  void CopiarDe(const TAdiCollectionItem& origem) { *this = origem; }
};

class TAdiCollection : public TCollection<TAdiCollectionItem> {};

// One import declaration (DI).
class TDICollectionItem {
 public:
  // Required text of 1 to 12 characters. dDi and dDesemb are dates written in ten characters.
  std::string nDi;    // XML nDI
  TDateTime dDi = 0;  // XML dDI
  std::string xLocDesemb;
  std::string UFDesemb;
  TDateTime dDesemb = 0;
  Currency vAFRMM;
  std::string CNPJ;
  std::string UFTerceiro;
  std::string cExportador;
  // Its rows come from the table at det/prod/DI/adi, nested under this declaration.
  TAdiCollection adi;
  // tpViaTransp and tpIntermedio have rows only from layout 3.00 on, where both are required and
  // read as whole numbers before conversion, as indTot is. Under earlier layouts no row touches
  // them, so they keep their value-initialised default.
  core::TfcTipoViaTransp tpViaTransp{};
  core::TfcTipoIntermedio tpIntermedio{};

  TPresencas Presencas;

  void CopiarDe(const TDICollectionItem& origem) { *this = origem; }
};

class TDICollection : public TCollection<TDICollectionItem> {};

// One export detail (detExport; nRE, chNFe and qExport sit in exportInd).
class TdetExportCollectionItem {
 public:
  std::string nDraw;
  // All three are required rows of the exportInd table: nRE is up to 12 characters, chNFe exactly
  // 44, and qExport a four-decimal quantity. nDraw alone belongs to the detExport table, although
  // the same item class serves both.
  std::string nRE;
  std::string chNFe;
  Currency qExport;

  TPresencas Presencas;

  void CopiarDe(const TdetExportCollectionItem& origem) { *this = origem; }
};

class TdetExportCollection : public TCollection<TdetExportCollectionItem> {};

// Batch traceability (rastro).
class TrastroCollectionItem {
 public:
  std::string nLote;
  // Written with three decimals in up to 11 characters. Every batch field has a row only in layout
  // 4.00, so under older layouts this whole item is never read or written through its table.
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  std::string cAgreg;

  TPresencas Presencas;

  void CopiarDe(const TrastroCollectionItem& origem) { *this = origem; }
};

class TrastroCollection : public TCollection<TrastroCollectionItem> {};

// Medicine (med).
class TmedCollectionItem {
 public:
  std::string cProdANVISA;
  std::string xMotivoIsencao;
  std::string nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  Currency vPMC;

  TPresencas Presencas;

  void CopiarDe(const TmedCollectionItem& origem) { *this = origem; }
};

class TmedCollection : public TCollection<TmedCollectionItem> {};

// Firearm (arma).
class TarmaCollectionItem {
 public:
  std::string nSerie;
  std::string nCano;
  std::string descr;
  core::TfcTipoArma tpArma{};

  TPresencas Presencas;

  void CopiarDe(const TarmaCollectionItem& origem) { *this = origem; }
};

class TarmaCollection : public TCollection<TarmaCollectionItem> {};

// New vehicle (veicProd).
class TveicProd {
 public:
  std::string chassi;
  std::string cCor;
  std::string xCor;
  std::string pot;
  std::string Cilin;  // XML cilin
  std::string pesoL;
  std::string pesoB;
  std::string nSerie;
  std::string tpComb;
  std::string nMotor;
  std::string CMT;
  std::string dist;
  std::string tpPint;
  std::string VIN;
  std::string cMod;
  std::string cCorDENATRAN;
  int anoMod = 0;
  int anoFab = 0;
  int tpVeic = 0;
  int espVeic = 0;
  int lota = 0;
  int tpRest = 0;
  core::TfcTipoOperacao tpOP{};  // XML tpOp
  core::TfcCondicaoVeiculo condVeic{};

  // Printable fuel description: codes 1 to 18 (as a whole decimal number, "02" or "2") give
  // their fixed text, anything else gives tpComb unchanged.
  std::string LerCombDescricao() const;
  std::string CombDescricao() const { return LerCombDescricao(); }

  TPresencas Presencas;

  void CopiarDe(const TveicProd& origem) { *this = origem; }
};

class TCIDE {
 public:
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCIDE;

  TPresencas Presencas;

  void CopiarDe(const TCIDE& origem) { *this = origem; }
};

class TICMSComb {
 public:
  Currency vBCICMS;
  Currency vICMS;
  Currency vBCICMSST;
  Currency vICMSST;

  TPresencas Presencas;

  void CopiarDe(const TICMSComb& origem) { *this = origem; }
};

class TICMSInter {
 public:
  Currency vBCICMSSTDest;
  Currency vICMSSTDest;

  TPresencas Presencas;

  void CopiarDe(const TICMSInter& origem) { *this = origem; }
};

class TICMSCons {
 public:
  Currency vBCICMSSTCons;
  Currency vICMSSTCons;
  std::string UFcons;

  TPresencas Presencas;

  void CopiarDe(const TICMSCons& origem) { *this = origem; }
};

// Pump meter readings.
class Tencerrante {
 public:
  Currency vEncIni;
  Currency vEncFin;
  int nBico = 0;
  int nBomba = 0;
  int nTanque = 0;

  TPresencas Presencas;

  void CopiarDe(const Tencerrante& origem) { *this = origem; }
};

// Fuel (comb).
class TComb {
 public:
  Currency pMixGN;
  std::string descANP;
  Currency pGLP;
  Currency pGNn;
  Currency pGNi;
  Currency vPart;
  std::string CODIF;
  Currency qTemp;
  std::string UFcons;  // XML UFCons
  TCIDE CIDE;
  TICMSComb ICMS;  // XML ICMSComb
  TICMSInter ICMSInter;
  TICMSCons ICMSCons;
  Tencerrante encerrante;
  int cProdANP = 0;

  TPresencas Presencas;

  void CopiarDe(const TComb& origem) { *this = origem; }
};

// Product or service (prod).
class TProd {
 public:
  std::string cProd;
  std::string cEAN;
  std::string xProd;
  // Two table rows share this member, both 2 to 8 characters: one is optional and applies only to
  // layout 1.10, the other is required from 2.00 on.
  std::string NCM;
  TNVECollection NVE;
  std::string EXTIPI;
  std::string CFOP;
  std::string uCom;
  Currency qCom;
  // A double rather than Currency, because the table writes it as Decimal10, with ten decimals in
  // up to 21 characters. vUnTrib below is the same.
  double vUnCom = 0;
  Currency vProd;
  std::string cEANTrib;
  std::string uTrib;
  Currency qTrib;
  double vUnTrib = 0;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vOutro;
  TDICollection DI;
  std::string xPed;
  std::string nItemPed;
  TdetExportCollection detExport;
  TrastroCollection rastro;
  TveicProd veicProd;
  TmedCollection med;
  TarmaCollection arma;
  TComb comb;
  // Exactly 20 characters. It is required only within the RECOPI block.
  std::string nRECOPI;
  std::string nFCI;
  // Exactly seven digits in both of its table rows. indEscala below starts at ieNenhum, so a
  // product read without a scale indicator still holds a defined value.
  std::string CEST;
  std::string CNPJFab;
  std::string cBenef;
  // The det table writes this as the H02 attribute through InteiroParaTexto. The row's read
  // callback returns true without storing anything, so reading a document never sets this member
  // through that row.
  int nItem = 0;  // attribute nItem of det
  core::TfcIndicadorTotal IndTot{};  // XML indTot
  core::TfcIndEscala indEscala = core::TfcIndEscala::ieNenhum;

  // Stores the value unchanged. The field table describes CFOP as exactly four digits, required in
  // every layout.
  void DefinirCFOP(const std::string& valor) { CFOP = valor; }

  TPresencas Presencas;

  void CopiarDe(const TProd& origem) { *this = origem; }
};

// ICMS: the union of the fields of every ICMS, ICMSPart, ICMSST and ICMSSN group.
class TICMS {
 public:
  Currency pRedBC;
  Currency vBC;
  Currency pICMS;
  Currency vICMS;
  Currency pMVAST;
  Currency pRedBCST;
  Currency vBCST;
  Currency pICMSST;
  Currency vICMSST;
  std::string UFST;
  Currency pBCOp;
  Currency vBCSTRet;
  Currency vICMSSTRet;
  Currency pCredSN;
  Currency vCredICMSSN;
  Currency vBCSTDest;
  Currency vICMSSTDest;
  Currency vICMSDeson;
  Currency vICMSOp;
  Currency pDif;
  Currency vICMSDif;
  Currency vBCFCP;
  Currency pFCP;
  Currency vFCP;
  Currency vBCFCPST;
  Currency pFCPST;
  Currency vFCPST;
  Currency vBCFCPSTRet;
  Currency pFCPSTRet;
  Currency vFCPSTRet;
  Currency pST;
  Currency vICMSSubstituto;
  Currency pRedBCEfet;
  Currency vBCEfet;
  Currency pICMSEfet;
  Currency vICMSEfet;
  core::TfcOrigemMercadoria orig{};
  core::TfcCSTIcms CST{};
  core::TfcCSOSNIcms CSOSN{};
  core::TfcDeterminacaoBaseIcms modBC{};
  core::TfcDeterminacaoBaseIcmsST modBCST{};
  core::TfcMotivoDesoneracaoICMS motDesICMS{};

  TPresencas Presencas;

  void CopiarDe(const TICMS& origem) { *this = origem; }
};

// ICMS shared with the recipient's state.
class TICMSUFDest {
 public:
  Currency vBCUFDest;
  Currency vBCFCPUFDest;
  Currency pFCPUFDest;
  Currency pICMSUFDest;
  Currency pICMSInter;
  Currency pICMSInterPart;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;

  TPresencas Presencas;

  void CopiarDe(const TICMSUFDest& origem) { *this = origem; }
};

class TIPI {
 public:
  std::string clEnq;
  std::string CNPJProd;
  std::string cSelo;
  std::string cEnq;
  Currency vBC;
  Currency qUnid;
  Currency vUnid;
  Currency pIPI;
  Currency vIPI;
  int qSelo = 0;
  core::TfcCstIpi CST{};

  TPresencas Presencas;

  void CopiarDe(const TIPI& origem) { *this = origem; }
};

// Import tax.
class TII {
 public:
  Currency vBc;  // XML vBC
  Currency vDespAdu;
  Currency vII;
  Currency vIOF;

  TPresencas Presencas;

  void CopiarDe(const TII& origem) { *this = origem; }
};

class TPIS {
 public:
  Currency vBC;
  Currency pPIS;
  Currency vPIS;
  Currency qBCProd;
  Currency vAliqProd;
  core::TfcCstPis CST{};

  TPresencas Presencas;

  void CopiarDe(const TPIS& origem) { *this = origem; }
};

class TPISST {
 public:
  Currency vBc;   // XML vBC
  Currency pPis;  // XML pPIS
  Currency qBCProd;
  Currency vAliqProd;
  Currency vPIS;

  TPresencas Presencas;

  void CopiarDe(const TPISST& origem) { *this = origem; }
};

class TCOFINS {
 public:
  Currency vBC;
  Currency pCOFINS;
  Currency vCOFINS;
  Currency vAliqProd;
  Currency qBCProd;
  core::TfcCstCofins CST{};

  TPresencas Presencas;

  void CopiarDe(const TCOFINS& origem) { *this = origem; }
};

class TCOFINSST {
 public:
  Currency vBC;
  Currency pCOFINS;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCOFINS;

  TPresencas Presencas;

  void CopiarDe(const TCOFINSST& origem) { *this = origem; }
};

// Service tax.
class TISSQN {
 public:
  Currency vBC;
  Currency vAliq;
  Currency vISSQN;
  std::string cListServ;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  Currency vISSRet;
  std::string cServico;
  std::string nProcesso;
  int cMunFG = 0;
  int cMun = 0;
  int cPais = 0;
  core::TfcISSQNcSitTrib cSitTrib{};
  core::TfcindISSRet indISSRet{};
  core::TfcindISS indISS{};
  core::TfcindIncentivo indIncentivo{};

  TPresencas Presencas;

  void CopiarDe(const TISSQN& origem) { *this = origem; }
};

class TImposto {
 public:
  // The table row allows 1 to 15 characters with two decimals and marks it optional. Its table
  // path is det/imposto, separate from the tax groups held below.
  Currency vTotTrib;
  TICMS ICMS;
  TIPI IPI;
  TII II;
  TPIS PIS;
  TPISST PISST;
  TCOFINS COFINS;
  TCOFINSST COFINSST;
  TISSQN ISSQN;
  TICMSUFDest ICMSUFDest;

  TPresencas Presencas;

  void CopiarDe(const TImposto& origem) { *this = origem; }
};

// One item (det); its number is Prod.nItem.
class TDetCollectionItem {
 public:
  TProd Prod;
  TImposto Imposto;
  Currency pDevol;     // impostoDevol/pDevol
  Currency vIPIDevol;  // impostoDevol/IPI/vIPIDevol
  // Optional text of 1 to 500 characters. It is the det table's second row, after the nItem
  // attribute.
  std::string infAdProd;

  TPresencas Presencas;

  void CopiarDe(const TDetCollectionItem& origem) { *this = origem; }
};

class TDetCollection : public TCollection<TDetCollectionItem> {};

}  // namespace fiscorra::document
