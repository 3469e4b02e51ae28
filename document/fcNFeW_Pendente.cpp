// Tax, totals and closing groups of the NF-e writer that are not written yet: each writes
// nothing, so a document comes out without them. Each body leaves this file when its group is
// implemented.

#include "document/fcNFeW.h"

namespace fiscorra::document {

void TNFeW::MontarICMS(int) {}
std::string TNFeW::SufixoGrupoICMS(core::TfcCSTIcms) const { return {}; }

void TNFeW::MontarImposto(int) {}
void TNFeW::MontarIPI(int) {}
void TNFeW::MontarII(int) {}
void TNFeW::MontarPIS(int) {}
void TNFeW::MontarPISST(int) {}
void TNFeW::MontarCOFINS(int) {}
void TNFeW::MontarCOFINSST(int) {}
void TNFeW::MontarISSQN(int) {}
void TNFeW::MontarImpostoDevol(int) {}
void TNFeW::MontarICMSUFDest(int) {}

void TNFeW::MontarTotal() {}
void TNFeW::MontarICMSTot() {}
void TNFeW::MontarISSQNtot() {}
void TNFeW::MontarRetTrib() {}
void TNFeW::MontarCobr() {}
void TNFeW::MontarFat() {}
void TNFeW::MontarDup() {}
void TNFeW::MontarTransp() {}
void TNFeW::MontarTransporta() {}
void TNFeW::MontarRetTransp() {}
void TNFeW::MontarVeicTransp() {}
void TNFeW::MontarReboque() {}
void TNFeW::MontarVol() {}
void TNFeW::MontarLacres(int) {}
void TNFeW::MontarInfAdic() {}
void TNFeW::MontarObsCont() {}
void TNFeW::MontarObsFisco() {}
void TNFeW::MontarProcRef() {}
void TNFeW::MontarExporta() {}
void TNFeW::MontarCompra() {}
void TNFeW::MontarCana() {}
void TNFeW::MontarForDia() {}
void TNFeW::MontarDeduc() {}
void TNFeW::MontarPag() {}
void TNFeW::MontarInfRespTec() {}

}  // namespace fiscorra::document
