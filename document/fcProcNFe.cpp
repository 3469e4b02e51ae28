#include "document/fcProcNFe.h"

namespace fiscorra::document {

void TProcNFe::CopiarDe(const TProcNFe& origem) {
  if (this == &origem) return;
  PathNFe = origem.PathNFe;
  PathRetConsReciNFe = origem.PathRetConsReciNFe;
  PathRetConsSitNFe = origem.PathRetConsSitNFe;
  tpAmb = origem.tpAmb;
  verAplic = origem.verAplic;
  chNFe = origem.chNFe;
  dhRecbto = origem.dhRecbto;
  nProt = origem.nProt;
  digVal = origem.digVal;
  cStat = origem.cStat;
  xMotivo = origem.xMotivo;
  Versao = origem.Versao;
  cMsg = origem.cMsg;
  xMsg = origem.xMsg;
  XML_NFe = origem.XML_NFe;
  XML_prot = origem.XML_prot;
}

}  // namespace fiscorra::document
