#pragma once
// One NF-e (model 55) or NFC-e (model 65) document as a tree of groups named after the XML
// layout: NFe/infNFe with its groups, the signature and the authorisation protocol. The model
// only holds data: construction, deep copy, typed list access and a few computed reads.

#include "core/fcSignature.h"
#include "document/fcNFe_Det.h"
#include "document/fcNFe_Fechamento.h"
#include "document/fcNFe_Ide.h"
#include "document/fcProcNFe.h"

namespace fiscorra::document {

class TNFe {
 public:
  // Builds the whole tree with the issuer's and recipient's addresses set to Brazil
  // ("BRASIL", 1058).
  TNFe();
  // Copies follow CopiarDe.
  TNFe(const TNFe& origem) : TNFe() { CopiarDe(origem); }
  TNFe& operator=(const TNFe& origem) {
    CopiarDe(origem);
    return *this;
  }

  TInfNFe infNFe;
  TIde Ide;
  TEmit Emit;
  TAvulsa Avulsa;
  TDest Dest;
  TRetirada Retirada;
  TEntrega Entrega;
  TautXMLCollection autXML;
  TDetCollection Det;
  TTotal Total;
  TTransp Transp;
  TCobr Cobr;
  TpagCollection pag;
  TInfAdic InfAdic;
  TExporta exporta;
  TCompra compra;
  TCana cana;
  TinfNFeSupl infNFeSupl;
  core::TSignature signature;
  TProcNFe procNFe;
  TinfRespTec infRespTec;

  // Deep copy of every member, each through its own copy.
  void CopiarDe(const TNFe& origem);
};

}  // namespace fiscorra::document
