// The NF-e reader against an independent parser: every fixture is read by TNFeR and, field by
// field, compared with what xmllint's XPath finds in the same file. Then the reading rules that
// differ from a plain parse (item numbering, ICMS kinds, IPI default, fallbacks ...) and the
// failures.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/Numero.h"
#include "core/fcConversao.h"
#include "core/fcConversaoNFe.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"
#include "tests/support/TestSupport.h"

namespace fiscorra::document {
namespace {

using namespace fiscorra::core;
using fiscorra::test::Aspas;
using fiscorra::test::DataDir;
using fiscorra::test::LerArquivo;
using fiscorra::test::RunCommand;

// Reads the given XML text into nfe through a fresh TNFeR bound to it and requires InterpretarXML
// to report true; an exception thrown by the reader is not caught here and goes on to the calling
// test.
void Ler(TNFe& nfe, const std::string& xml) {
  TNFeR leitor(nfe);
  leitor.Leitor.SetArquivo(xml);
  ASSERT_TRUE(leitor.InterpretarXML());
}

// --- the comparison table -------------------------------------------------------------------

// How a value is compared: both sides are brought to one text form.
enum class K { Texto, Inteiro, Moeda, Real, Data, DataHora, Hora };

// Turns a model value or an xmllint string value into one comparable text. Empty input keeps the
// zero or default value, so an empty element equals a zero field. Text that does not parse becomes
// a marked text that matches nothing.
std::string Normalizar(K k, const std::string& s) {
  switch (k) {
    case K::Texto:
      return s;
    case K::Inteiro: {
      std::int64_t v = 0;
      if (!s.empty() && !LerInteiro(s, v)) return "<not an integer: " + s + ">";
      return InteiroParaTexto(v);
    }
    // A Currency is read and written back with Texto(4), so "1.5" on one side and "1.50" on the
    // other end in the same text whenever both read as the same amount.
    case K::Moeda: {
      Currency c;
      if (!s.empty() && !Currency::Ler(s, c)) return "<not a decimal: " + s + ">";
      return c.Texto(4);
    }
    // DoubleParaTexto with 17 as the argument is used for both sides, so a double read by the
    // reader and one parsed here from the XML text compare by value, not by how they were written.
    case K::Real: {
      double d = 0;
      if (!s.empty() && !LerDouble(s, d)) return "<not a number: " + s + ">";
      return DoubleParaTexto(d, 17);
    }
    // Only the date prefix is kept. For example "2016-06-01T18:00:00-03:00" becomes "2016-06-01",
    // and a plain "2016-06-01" is unchanged because substr stops at the end of a shorter string.
    case K::Data:
      return s.substr(0, 10);
    // The first 19 characters drop any time zone offset. For example "2016-06-01T18:00:00-03:00"
    // gives "2016-06-01T18:00:00", which is the form IsoDataHora builds from the model.
    case K::DataHora:
      return s.substr(0, 19);
    case K::Hora:
      return s.substr(0, 8);
  }
  // Reached only for a K value outside the listed cases; it returns the text unchanged.
  return s;
}

// Pads a value below ten with a leading zero, so 7 becomes "07" and 12 stays "12". This gives the
// two-digit month, day and time parts of the ISO forms.
std::string Dois(int v) { return (v < 10 ? "0" : "") + InteiroParaTexto(v); }
// Writes a TDateTime as "yyyy-mm-dd", built from its decoded parts, so model dates match the
// prefix that K::Data keeps from the XML text.
std::string IsoData(TDateTime t) {
  const auto c = DecodificarDataHora(t);
  return InteiroParaTexto(c.ano) + "-" + Dois(c.mes) + "-" + Dois(c.dia);
}
// Writes the time part of a TDateTime as "hh:mm:ss", the same eight characters that K::Hora keeps
// from an hSaiEnt text.
std::string IsoHora(TDateTime t) {
  const auto c = DecodificarDataHora(t);
  return Dois(c.hora) + ":" + Dois(c.minuto) + ":" + Dois(c.segundo);
}
// Joins date and time with "T" into the 19-character form that K::DataHora compares against.
std::string IsoDataHora(TDateTime t) { return IsoData(t) + "T" + IsoHora(t); }

// One row of the comparison: where xmllint looks, how both sides are normalized, and how the same
// value is taken from a read TNFe.
struct Caso {
  std::string caminho;  // relative to infNFe; "//X/..." starts at any X; "a|b" is a union
  // Decides which branch of Normalizar both sides go through before they are compared.
  K tipo;
  // Produces the model side as text. When it throws, for example because an index has no entry,
  // the test reports the path as missing from the model instead of comparing it.
  std::function<std::string(const TNFe&)> modelo;
};

// Each macro builds a Caso whose lambda names its parameter n, so the expression e is written
// against the TNFe as n; captures are by copy, so loop variables such as x and r keep their
// values.
#define TX(p, e)                                               \
  Caso {                                                       \
    p, K::Texto, [=](const TNFe& n) { return std::string(e); } \
  }
// The model holds an integer; it is written with InteiroParaTexto and both sides are then compared
// as integers.
#define IN(p, e)                                                      \
  Caso {                                                              \
    p, K::Inteiro, [=](const TNFe& n) { return InteiroParaTexto(e); } \
  }
// An integer compare where the model already holds text, as with RefNFP.modelo. Normalizar parses
// both sides, so a model "4" equals an XML "04".
#define IT(p, e)                                                 \
  Caso {                                                         \
    p, K::Inteiro, [=](const TNFe& n) { return std::string(e); } \
  }
// The model holds a Currency, written with Texto(4) to match how Normalizar writes the XML side.
#define MO(p, e)                                             \
  Caso {                                                     \
    p, K::Moeda, [=](const TNFe& n) { return (e).Texto(4); } \
  }
// The model holds a double, written with 17 as the argument, the same form the XML side gets.
#define RE(p, e)                                                      \
  Caso {                                                              \
    p, K::Real, [=](const TNFe& n) { return DoubleParaTexto(e, 17); } \
  }
// These three write a model TDateTime in ISO form so it compares with the prefix cut from the XML
// text.
#define DT(p, e)                                          \
  Caso {                                                  \
    p, K::Data, [=](const TNFe& n) { return IsoData(e); } \
  }
#define DH(p, e)                                                  \
  Caso {                                                          \
    p, K::DataHora, [=](const TNFe& n) { return IsoDataHora(e); } \
  }
#define HR(p, e)                                          \
  Caso {                                                  \
    p, K::Hora, [=](const TNFe& n) { return IsoHora(e); } \
  }
// conv turns an enumerated model value into its code text, and that text is compared as it stands
// with the element's text.
#define EN(p, conv, e)                                  \
  Caso {                                                \
    p, K::Texto, [=](const TNFe& n) { return conv(e); } \
  }

// Adds an XPath position predicate, so I("det", 3) is "det[3]". XPath counts from one while the
// model lists count from zero, which is why the loops below keep both k and x = k - 1.
std::string I(const std::string& prefixo, int k) {
  return prefixo + "[" + InteiroParaTexto(k) + "]";
}

// Every field the reader fills, for every fixture; a fixture without the element skips it.
std::vector<Caso> Tabela() {
  // Paths are relative to infNFe unless they start with "//". An entry is compared only when
  // xmllint counts at least one node for it, so one table serves all layouts.
  std::vector<Caso> t = {
      TX("@Id", n.infNFe.ID),
      RE("@versao", n.infNFe.Versao()),
      // ide
      IN("ide/cUF", n.Ide.cUF),
      IN("ide/cNF[. != '00000000']", n.Ide.cNF),
      TX("ide/natOp", n.Ide.natOp),
      EN("ide/indPag", IndicadorPagamentoParaStr, n.Ide.indPag),
      IN("ide/mod", n.Ide.modelo),
      IN("ide/serie", n.Ide.serie),
      IN("ide/nNF", n.Ide.nNF),
      DT("ide/dEmi", n.Ide.dEmi),
      DT("ide/dSaiEnt", n.Ide.dSaiEnt),
      HR("ide/hSaiEnt", n.Ide.hSaiEnt),
      DH("ide/dhEmi", n.Ide.dEmi),
      DH("ide/dhSaiEnt", n.Ide.dSaiEnt),
      EN("ide/tpNF", TipoNFeParaStr, n.Ide.tpNF),
      EN("ide/idDest", DestinoOperacaoParaStr, n.Ide.idDest),
      IN("ide/cMunFG", n.Ide.cMunFG),
      EN("ide/tpImp", TipoImpressaoParaStr, n.Ide.tpImp),
      EN("ide/tpEmis", TipoEmissaoParaStr, n.Ide.tpEmis),
      IN("ide/cDV", n.Ide.cDV),
      EN("ide/tpAmb", TipoAmbienteParaStr, n.Ide.tpAmb),
      EN("ide/finNFe", FinalidadeNFeParaStr, n.Ide.finNFe),
      EN("ide/indFinal", ConsumidorFinalParaStr, n.Ide.indFinal),
      EN("ide/indPres", PresencaCompradorParaStr, n.Ide.indPres),
      EN("ide/procEmi", ProcessoEmissaoParaStr, n.Ide.procEmi),
      TX("ide/verProc", n.Ide.verProc),
      DH("ide/dhCont", n.Ide.dhCont),
      TX("ide/xJust", n.Ide.xJust),
      // emit, avulsa
      TX("emit/CNPJ|emit/CPF", n.Emit.CNPJCPF),
      TX("emit/xNome", n.Emit.xNome),
      TX("emit/xFant", n.Emit.xFant),
      TX("emit/IE", n.Emit.IE),
      TX("emit/IEST", n.Emit.IEST),
      TX("emit/IM", n.Emit.IM),
      TX("emit/CNAE", n.Emit.CNAE),
      EN("emit/CRT", CRTParaStr, n.Emit.CRT),
      TX("emit/enderEmit/xLgr", n.Emit.EnderEmit.xLgr),
      TX("emit/enderEmit/nro", n.Emit.EnderEmit.nro),
      TX("emit/enderEmit/xCpl", n.Emit.EnderEmit.xCpl),
      TX("emit/enderEmit/xBairro", n.Emit.EnderEmit.xBairro),
      IN("emit/enderEmit/cMun", n.Emit.EnderEmit.cMun),
      TX("emit/enderEmit/xMun", n.Emit.EnderEmit.xMun),
      TX("emit/enderEmit/UF", n.Emit.EnderEmit.UF),
      IN("emit/enderEmit/CEP", n.Emit.EnderEmit.CEP),
      IN("emit/enderEmit/cPais", n.Emit.EnderEmit.cPais),
      TX("emit/enderEmit/xPais", n.Emit.EnderEmit.xPais),
      TX("emit/enderEmit/fone", n.Emit.EnderEmit.fone),
      TX("avulsa/CNPJ", n.Avulsa.CNPJ),
      TX("avulsa/xOrgao", n.Avulsa.xOrgao),
      TX("avulsa/matr", n.Avulsa.matr),
      TX("avulsa/xAgente", n.Avulsa.xAgente),
      TX("avulsa/fone", n.Avulsa.fone),
      TX("avulsa/UF", n.Avulsa.UF),
      TX("avulsa/nDAR", n.Avulsa.nDAR),
      DT("avulsa/dEmi", n.Avulsa.dEmi),
      MO("avulsa/vDAR", n.Avulsa.vDAR),
      TX("avulsa/repEmi", n.Avulsa.repEmi),
      DT("avulsa/dPag", n.Avulsa.dPag),
      // dest
      TX("dest/CNPJ|dest/CPF", n.Dest.CNPJCPF),
      TX("dest/idEstrangeiro", n.Dest.idEstrangeiro),
      TX("dest/xNome", n.Dest.xNome),
      EN("dest/indIEDest", IndIEDestParaStr, n.Dest.indIEDest),
      TX("dest/IE", n.Dest.IE),
      TX("dest/ISUF", n.Dest.ISUF),
      TX("dest/IM", n.Dest.IM),
      TX("dest/email", n.Dest.Email),
      TX("dest/enderDest/xLgr", n.Dest.EnderDest.xLgr),
      TX("dest/enderDest/nro", n.Dest.EnderDest.nro),
      TX("dest/enderDest/xCpl", n.Dest.EnderDest.xCpl),
      TX("dest/enderDest/xBairro", n.Dest.EnderDest.xBairro),
      IN("dest/enderDest/cMun", n.Dest.EnderDest.cMun),
      TX("dest/enderDest/xMun", n.Dest.EnderDest.xMun),
      TX("dest/enderDest/UF", n.Dest.EnderDest.UF),
      IN("dest/enderDest/CEP", n.Dest.EnderDest.CEP),
      IN("dest/enderDest/cPais", n.Dest.EnderDest.cPais),
      TX("dest/enderDest/xPais", n.Dest.EnderDest.xPais),
      TX("dest/enderDest/fone", n.Dest.EnderDest.fone),
      // total
      MO("total/ICMSTot/vBC", n.Total.ICMSTot.vBC),
      MO("total/ICMSTot/vICMS", n.Total.ICMSTot.vICMS),
      MO("total/ICMSTot/vICMSDeson", n.Total.ICMSTot.vICMSDeson),
      MO("total/ICMSTot/vFCPUFDest", n.Total.ICMSTot.vFCPUFDest),
      MO("total/ICMSTot/vICMSUFDest", n.Total.ICMSTot.vICMSUFDest),
      MO("total/ICMSTot/vICMSUFRemet", n.Total.ICMSTot.vICMSUFRemet),
      MO("total/ICMSTot/vFCP", n.Total.ICMSTot.vFCP),
      MO("total/ICMSTot/vBCST", n.Total.ICMSTot.vBCST),
      MO("total/ICMSTot/vST", n.Total.ICMSTot.vST),
      MO("total/ICMSTot/vFCPST", n.Total.ICMSTot.vFCPST),
      MO("total/ICMSTot/vFCPSTRet", n.Total.ICMSTot.vFCPSTRet),
      MO("total/ICMSTot/vProd", n.Total.ICMSTot.vProd),
      MO("total/ICMSTot/vFrete", n.Total.ICMSTot.vFrete),
      MO("total/ICMSTot/vSeg", n.Total.ICMSTot.vSeg),
      MO("total/ICMSTot/vDesc", n.Total.ICMSTot.vDesc),
      MO("total/ICMSTot/vII", n.Total.ICMSTot.vII),
      MO("total/ICMSTot/vIPI", n.Total.ICMSTot.vIPI),
      MO("total/ICMSTot/vIPIDevol", n.Total.ICMSTot.vIPIDevol),
      MO("total/ICMSTot/vPIS", n.Total.ICMSTot.vPIS),
      MO("total/ICMSTot/vCOFINS", n.Total.ICMSTot.vCOFINS),
      MO("total/ICMSTot/vOutro", n.Total.ICMSTot.vOutro),
      MO("total/ICMSTot/vNF", n.Total.ICMSTot.vNF),
      MO("total/ICMSTot/vTotTrib", n.Total.ICMSTot.vTotTrib),
      MO("total/ISSQNtot/vServ", n.Total.ISSQNtot.vServ),
      MO("total/ISSQNtot/vBC", n.Total.ISSQNtot.vBC),
      MO("total/ISSQNtot/vISS", n.Total.ISSQNtot.vISS),
      MO("total/ISSQNtot/vPIS", n.Total.ISSQNtot.vPIS),
      MO("total/ISSQNtot/vCOFINS", n.Total.ISSQNtot.vCOFINS),
      DT("total/ISSQNtot/dCompet", n.Total.ISSQNtot.dCompet),
      MO("total/ISSQNtot/vDeducao", n.Total.ISSQNtot.vDeducao),
      MO("total/ISSQNtot/vOutro", n.Total.ISSQNtot.vOutro),
      MO("total/ISSQNtot/vDescIncond", n.Total.ISSQNtot.vDescIncond),
      MO("total/ISSQNtot/vDescCond", n.Total.ISSQNtot.vDescCond),
      MO("total/ISSQNtot/vISSRet", n.Total.ISSQNtot.vISSRet),
      EN("total/ISSQNtot/cRegTrib", RegTribISSQNParaStr, n.Total.ISSQNtot.cRegTrib),
      MO("total/retTrib/vRetPIS", n.Total.retTrib.vRetPIS),
      MO("total/retTrib/vRetCOFINS", n.Total.retTrib.vRetCOFINS),
      MO("total/retTrib/vRetCSLL", n.Total.retTrib.vRetCSLL),
      MO("total/retTrib/vBCIRRF", n.Total.retTrib.vBCIRRF),
      MO("total/retTrib/vIRRF", n.Total.retTrib.vIRRF),
      MO("total/retTrib/vBCRetPrev", n.Total.retTrib.vBCRetPrev),
      MO("total/retTrib/vRetPrev", n.Total.retTrib.vRetPrev),
      // transp
      EN("transp/modFrete", ModalidadeFreteParaStr, n.Transp.modFrete),
      TX("transp/vagao", n.Transp.vagao),
      TX("transp/balsa", n.Transp.balsa),
      TX("transp/transporta/CNPJ|transp/transporta/CPF", n.Transp.Transporta.CNPJCPF),
      TX("transp/transporta/xNome", n.Transp.Transporta.xNome),
      TX("transp/transporta/IE", n.Transp.Transporta.IE),
      TX("transp/transporta/xEnder", n.Transp.Transporta.xEnder),
      TX("transp/transporta/xMun", n.Transp.Transporta.xMun),
      TX("transp/transporta/UF", n.Transp.Transporta.UF),
      MO("transp/retTransp/vServ", n.Transp.retTransp.vServ),
      MO("transp/retTransp/vBCRet", n.Transp.retTransp.vBCRet),
      MO("transp/retTransp/pICMSRet", n.Transp.retTransp.pICMSRet),
      MO("transp/retTransp/vICMSRet", n.Transp.retTransp.vICMSRet),
      TX("transp/retTransp/CFOP", n.Transp.retTransp.CFOP),
      IN("transp/retTransp/cMunFG", n.Transp.retTransp.cMunFG),
      TX("transp/veicTransp/placa", n.Transp.veicTransp.placa),
      TX("transp/veicTransp/UF", n.Transp.veicTransp.UF),
      TX("transp/veicTransp/RNTC", n.Transp.veicTransp.RNTC),
      // cobr, pag (4.00) and vTroco
      TX("cobr/fat/nFat", n.Cobr.Fat.nFat),
      MO("cobr/fat/vOrig", n.Cobr.Fat.vOrig),
      MO("cobr/fat/vDesc", n.Cobr.Fat.vDesc),
      MO("cobr/fat/vLiq", n.Cobr.Fat.vLiq),
      MO("pag/vTroco", n.pag.vTroco),
      // infAdic, exporta, compra, cana, infRespTec
      TX("infAdic/infAdFisco", n.InfAdic.infAdFisco),
      TX("infAdic/infCpl", n.InfAdic.infCpl),
      TX("exporta/UFEmbarq", n.exporta.UFembarq),
      TX("exporta/xLocEmbarq", n.exporta.xLocEmbarq),
      TX("exporta/UFSaidaPais", n.exporta.UFSaidaPais),
      TX("exporta/xLocExporta", n.exporta.xLocExporta),
      TX("exporta/xLocDespacho", n.exporta.xLocDespacho),
      TX("compra/xNEmp", n.compra.xNEmp),
      TX("compra/xPed", n.compra.xPed),
      TX("compra/xCont", n.compra.xCont),
      TX("cana/safra", n.cana.safra),
      TX("cana/ref", n.cana.ref),
      RE("cana/qTotMes", n.cana.qTotMes),
      RE("cana/qTotAnt", n.cana.qTotAnt),
      RE("cana/qTotGer", n.cana.qTotGer),
      MO("cana/vFor", n.cana.vFor),
      MO("cana/vTotDed", n.cana.vTotDed),
      MO("cana/vLiqFor", n.cana.vLiqFor),
      TX("infRespTec/CNPJ", n.infRespTec.CNPJ),
      TX("infRespTec/xContato", n.infRespTec.xContato),
      TX("infRespTec/email", n.infRespTec.email),
      TX("infRespTec/fone", n.infRespTec.fone),
      IN("infRespTec/idCSRT", n.infRespTec.idCSRT),
      TX("infRespTec/hashCSRT", n.infRespTec.hashCSRT),
      // signature, supplementary data, protocol
      TX("//Signature/SignedInfo/Reference/@URI", n.signature.URI),
      TX("//Signature/SignedInfo/Reference/DigestValue", n.signature.DigestValue),
      TX("//Signature/SignatureValue", n.signature.SignatureValue),
      TX("//Signature/KeyInfo/X509Data/X509Certificate", n.signature.X509Certificate),
      TX("//infNFeSupl/qrCode", n.infNFeSupl.qrCode),
      TX("//infNFeSupl/urlChave", n.infNFeSupl.urlChave),
      EN("//protNFe/infProt/tpAmb", TipoAmbienteParaStr, n.procNFe.tpAmb),
      TX("//protNFe/infProt/verAplic", n.procNFe.verAplic),
      TX("//protNFe/infProt/chNFe", n.procNFe.chNFe),
      DH("//protNFe/infProt/dhRecbto", n.procNFe.dhRecbto),
      TX("//protNFe/infProt/nProt", n.procNFe.nProt),
      TX("//protNFe/infProt/digVal", n.procNFe.digVal),
      IN("//protNFe/infProt/cStat", n.procNFe.cStat),
      TX("//protNFe/infProt/xMotivo", n.procNFe.xMotivo),
  };
  // Appends a batch of rows. It keeps the repeating groups below written inline next to the
  // indices they use.
  auto mais = [&t](std::initializer_list<Caso> casos) { t.insert(t.end(), casos); };

  // Up to five referenced documents are checked, each under NFref[k] in the XML and NFref[k-1] in
  // the model.
  for (int k = 1; k <= 5; ++k) {
    const int x = k - 1;
    const std::string r = I("ide/NFref", k);
    mais({TX(r + "/refNFe", n.Ide.NFref[x].refNFe), TX(r + "/refCTe", n.Ide.NFref[x].refCTe),
          IN(r + "/refNF/cUF", n.Ide.NFref[x].RefNF.cUF),
          TX(r + "/refNF/AAMM", n.Ide.NFref[x].RefNF.AAMM),
          TX(r + "/refNF/CNPJ", n.Ide.NFref[x].RefNF.CNPJ),
          IN(r + "/refNF/mod", n.Ide.NFref[x].RefNF.modelo),
          IN(r + "/refNF/serie", n.Ide.NFref[x].RefNF.serie),
          IN(r + "/refNF/nNF", n.Ide.NFref[x].RefNF.nNF),
          IN(r + "/refNFP/cUF", n.Ide.NFref[x].RefNFP.cUF),
          TX(r + "/refNFP/AAMM", n.Ide.NFref[x].RefNFP.AAMM),
          TX(r + "/refNFP/CNPJ|" + r + "/refNFP/CPF", n.Ide.NFref[x].RefNFP.CNPJCPF),
          TX(r + "/refNFP/IE", n.Ide.NFref[x].RefNFP.IE),
          IT(r + "/refNFP/mod", n.Ide.NFref[x].RefNFP.modelo),
          IN(r + "/refNFP/serie", n.Ide.NFref[x].RefNFP.serie),
          IN(r + "/refNFP/nNF", n.Ide.NFref[x].RefNFP.nNF),
          EN(r + "/refECF/mod", ECFModRefParaStr, n.Ide.NFref[x].RefECF.modelo),
          TX(r + "/refECF/nECF", n.Ide.NFref[x].RefECF.nECF),
          TX(r + "/refECF/nCOO", n.Ide.NFref[x].RefECF.nCOO)});
  }
  // Both groups fill the same DadosLocal fields, so one set of rows is built per element name and
  // g picks the matching model member.
  for (const char* local : {"retirada", "entrega"}) {
    const std::string r = local;
    auto g = [r](const TNFe& n) -> const DadosLocal& {
      // The cast gives both branches of the conditional one type, so the lambda can return a
      // single const DadosLocal reference.
      return r == "retirada" ? static_cast<const DadosLocal&>(n.Retirada) : n.Entrega;
    };
    mais({TX(r + "/CNPJ|" + r + "/CPF", g(n).CNPJCPF), TX(r + "/xNome", g(n).xNome),
          TX(r + "/xLgr", g(n).xLgr), TX(r + "/nro", g(n).nro), TX(r + "/xCpl", g(n).xCpl),
          TX(r + "/xBairro", g(n).xBairro), IN(r + "/cMun", g(n).cMun), TX(r + "/xMun", g(n).xMun),
          TX(r + "/UF", g(n).UF), IN(r + "/CEP", g(n).CEP), IN(r + "/cPais", g(n).cPais),
          TX(r + "/xPais", g(n).xPais), TX(r + "/fone", g(n).fone), TX(r + "/email", g(n).Email),
          TX(r + "/IE", g(n).IE)});
  }
  // Only the first two entries of each repeating group below are compared. A fixture with fewer
  // entries has count zero for the rest, and those rows are skipped.
  for (int k = 1; k <= 2; ++k) {
    const int x = k - 1;
    mais({TX(I("autXML", k) + "/CNPJ|" + I("autXML", k) + "/CPF", n.autXML[x].CNPJCPF)});
    const std::string rb = I("transp/reboque", k);
    mais({TX(rb + "/placa", n.Transp.Reboque[x].placa), TX(rb + "/UF", n.Transp.Reboque[x].UF),
          TX(rb + "/RNTC", n.Transp.Reboque[x].RNTC)});
    const std::string v = I("transp/vol", k);
    mais({IN(v + "/qVol", n.Transp.Vol[x].qVol), TX(v + "/esp", n.Transp.Vol[x].esp),
          TX(v + "/marca", n.Transp.Vol[x].marca), TX(v + "/nVol", n.Transp.Vol[x].nVol),
          MO(v + "/pesoL", n.Transp.Vol[x].pesoL), MO(v + "/pesoB", n.Transp.Vol[x].pesoB)});
    // Seals are nested inside each volume, so both indices are needed: x for the volume and j - 1
    // for the seal.
    for (int j = 1; j <= 2; ++j)
      mais({TX(I(v + "/lacres", j) + "/nLacre", n.Transp.Vol[x].Lacres[j - 1].nLacre)});
    const std::string d = I("cobr/dup", k);
    mais({TX(d + "/nDup", n.Cobr.Dup[x].nDup), DT(d + "/dVenc", n.Cobr.Dup[x].dVenc),
          MO(d + "/vDup", n.Cobr.Dup[x].vDup)});
    // The same model payment fields are mapped from both the 4.00 spelling (pag/detPag[k]) and the
    // older spelling (pag[k]). In a given document only one of them has nodes.
    for (const std::string& p : {I("pag/detPag", k), I("pag", k)}) {
      mais({EN(p + "/indPag", IndicadorPagamentoParaStr, n.pag[x].indPag),
            EN(p + "/tPag", FormaPagamentoParaStr, n.pag[x].tPag), MO(p + "/vPag", n.pag[x].vPag),
            EN(p + "/card/tpIntegra", TpIntegraParaStr, n.pag[x].tpIntegra),
            TX(p + "/card/CNPJ", n.pag[x].CNPJ),
            EN(p + "/card/tBand", BandeiraCartaoParaStr, n.pag[x].tBand),
            TX(p + "/card/cAut", n.pag[x].cAut)});
    }
    // Observation entries carry their field name in an xCampo attribute and their text in an
    // xTexto child; both are compared.
    const std::string oc = I("infAdic/obsCont", k), of = I("infAdic/obsFisco", k),
                      pr = I("infAdic/procRef", k);
    mais({TX(oc + "/@xCampo", n.InfAdic.obsCont[x].xCampo),
          TX(oc + "/xTexto", n.InfAdic.obsCont[x].xTexto),
          TX(of + "/@xCampo", n.InfAdic.obsFisco[x].xCampo),
          TX(of + "/xTexto", n.InfAdic.obsFisco[x].xTexto),
          TX(pr + "/nProc", n.InfAdic.procRef[x].nProc),
          EN(pr + "/indProc", IndicadorProcessoParaStr, n.InfAdic.procRef[x].indProc)});
    // The day of a daily supply is an attribute, dia, compared as an integer.
    const std::string fd = I("cana/forDia", k), de = I("cana/deduc", k);
    mais({IN(fd + "/@dia", n.cana.fordia[x].dia), RE(fd + "/qtde", n.cana.fordia[x].qtde),
          TX(de + "/xDed", n.cana.deduc[x].xDed), MO(de + "/vDed", n.cana.deduc[x].vDed)});
  }

  // Up to six items are checked, the most that any fixture instance expects.
  for (int k = 1; k <= 6; ++k) {
    const int x = k - 1;
    const std::string d = I("det", k), p = d + "/prod", im = d + "/imposto";
    // The accessors capture the model index x by value, so each row reads its own item long after
    // the loop has moved on.
    auto pr = [x](const TNFe& n) -> const TProd& { return n.Det[x].Prod; };
    auto ip = [x](const TNFe& n) -> const TImposto& { return n.Det[x].Imposto; };
    mais({IN(d + "/@nItem", pr(n).nItem),
          TX(d + "/infAdProd", n.Det[x].infAdProd),
          TX(p + "/cProd", pr(n).cProd),
          TX(p + "/cEAN", pr(n).cEAN),
          TX(p + "/xProd", pr(n).xProd),
          TX(p + "/NCM", pr(n).NCM),
          TX(p + "/CEST", pr(n).CEST),
          EN(p + "/indEscala", IndEscalaParaStr, pr(n).indEscala),
          TX(p + "/CNPJFab", pr(n).CNPJFab),
          TX(p + "/cBenef", pr(n).cBenef),
          TX(p + "/EXTIPI", pr(n).EXTIPI),
          TX(p + "/CFOP", pr(n).CFOP),
          TX(p + "/uCom", pr(n).uCom),
          MO(p + "/qCom", pr(n).qCom),
          RE(p + "/vUnCom", pr(n).vUnCom),
          MO(p + "/vProd", pr(n).vProd),
          TX(p + "/cEANTrib", pr(n).cEANTrib),
          TX(p + "/uTrib", pr(n).uTrib),
          MO(p + "/qTrib", pr(n).qTrib),
          RE(p + "/vUnTrib", pr(n).vUnTrib),
          MO(p + "/vFrete", pr(n).vFrete),
          MO(p + "/vSeg", pr(n).vSeg),
          MO(p + "/vDesc", pr(n).vDesc),
          MO(p + "/vOutro", pr(n).vOutro),
          EN(p + "/indTot", IndicadorTotalParaStr, pr(n).IndTot),
          TX(p + "/xPed", pr(n).xPed),
          TX(p + "/nItemPed", pr(n).nItemPed),
          TX(p + "/nRECOPI", pr(n).nRECOPI),
          TX(p + "/nFCI", pr(n).nFCI)});
    // For each item, two entries of each repeating product group are compared.
    for (int j = 1; j <= 2; ++j) {
      const int y = j - 1;
      mais({TX(I(p + "/NVE", j), pr(n).NVE[y].NVE)});
      const std::string r = I(p + "/rastro", j);
      mais({TX(r + "/nLote", pr(n).rastro[y].nLote), MO(r + "/qLote", pr(n).rastro[y].qLote),
            DT(r + "/dFab", pr(n).rastro[y].dFab), DT(r + "/dVal", pr(n).rastro[y].dVal),
            TX(r + "/cAgreg", pr(n).rastro[y].cAgreg)});
      const std::string e = I(p + "/detExport", j);
      mais({TX(e + "/nDraw", pr(n).detExport[y].nDraw),
            TX(e + "/exportInd/nRE", pr(n).detExport[y].nRE),
            TX(e + "/exportInd/chNFe", pr(n).detExport[y].chNFe),
            MO(e + "/exportInd/qExport", pr(n).detExport[y].qExport)});
      const std::string m = I(p + "/med", j);
      mais({TX(m + "/cProdANVISA", pr(n).med[y].cProdANVISA),
            TX(m + "/xMotivoIsencao", pr(n).med[y].xMotivoIsencao),
            TX(m + "/nLote", pr(n).med[y].nLote), MO(m + "/qLote", pr(n).med[y].qLote),
            DT(m + "/dFab", pr(n).med[y].dFab), DT(m + "/dVal", pr(n).med[y].dVal),
            MO(m + "/vPMC", pr(n).med[y].vPMC)});
      const std::string a = I(p + "/arma", j);
      mais({EN(a + "/tpArma", TipoArmaParaStr, pr(n).arma[y].tpArma),
            TX(a + "/nSerie", pr(n).arma[y].nSerie), TX(a + "/nCano", pr(n).arma[y].nCano),
            TX(a + "/descr", pr(n).arma[y].descr)});
      // Only the first import declaration is mapped, with its first two additions, so the XML side
      // is always DI[1] and the model side DI[0].
      const std::string di = I(p + "/DI", 1) + "/" + I("adi", j);
      mais({IN(di + "/nAdicao", pr(n).DI[0].adi[y].nAdicao),
            IN(di + "/nSeqAdic", pr(n).DI[0].adi[y].nSeqAdi),
            TX(di + "/cFabricante", pr(n).DI[0].adi[y].cFabricante),
            MO(di + "/vDescDI", pr(n).DI[0].adi[y].vDescDI),
            TX(di + "/nDraw", pr(n).DI[0].adi[y].nDraw)});
    }
    const std::string di = p + "/DI[1]";
    mais({TX(di + "/nDI", pr(n).DI[0].nDi), DT(di + "/dDI", pr(n).DI[0].dDi),
          TX(di + "/xLocDesemb", pr(n).DI[0].xLocDesemb),
          TX(di + "/UFDesemb", pr(n).DI[0].UFDesemb), DT(di + "/dDesemb", pr(n).DI[0].dDesemb),
          EN(di + "/tpViaTransp", TipoViaTranspParaStr, pr(n).DI[0].tpViaTransp),
          MO(di + "/vAFRMM", pr(n).DI[0].vAFRMM),
          EN(di + "/tpIntermedio", TipoIntermedioParaStr, pr(n).DI[0].tpIntermedio),
          TX(di + "/CNPJ", pr(n).DI[0].CNPJ), TX(di + "/UFTerceiro", pr(n).DI[0].UFTerceiro),
          TX(di + "/cExportador", pr(n).DI[0].cExportador)});
    // Vehicle rows read through ve. The XML tpOp is held as tpOP and cilin as Cilin in the model.
    const std::string v = p + "/veicProd";
    auto ve = [x](const TNFe& n) -> const TveicProd& { return n.Det[x].Prod.veicProd; };
    mais({EN(v + "/tpOp", TipoOperacaoParaStr, ve(n).tpOP),
          TX(v + "/chassi", ve(n).chassi),
          TX(v + "/cCor", ve(n).cCor),
          TX(v + "/xCor", ve(n).xCor),
          TX(v + "/pot", ve(n).pot),
          TX(v + "/cilin", ve(n).Cilin),
          TX(v + "/pesoL", ve(n).pesoL),
          TX(v + "/pesoB", ve(n).pesoB),
          TX(v + "/nSerie", ve(n).nSerie),
          TX(v + "/tpComb", ve(n).tpComb),
          TX(v + "/nMotor", ve(n).nMotor),
          TX(v + "/CMT", ve(n).CMT),
          TX(v + "/dist", ve(n).dist),
          IN(v + "/anoMod", ve(n).anoMod),
          IN(v + "/anoFab", ve(n).anoFab),
          TX(v + "/tpPint", ve(n).tpPint),
          IN(v + "/tpVeic", ve(n).tpVeic),
          IN(v + "/espVeic", ve(n).espVeic),
          TX(v + "/VIN", ve(n).VIN),
          EN(v + "/condVeic", CondicaoVeiculoParaStr, ve(n).condVeic),
          TX(v + "/cMod", ve(n).cMod),
          TX(v + "/cCorDENATRAN", ve(n).cCorDENATRAN),
          IN(v + "/lota", ve(n).lota),
          IN(v + "/tpRest", ve(n).tpRest)});
    // Fuel rows, including the nested CIDE, pump-reading and ICMS groups, all read from the item's
    // comb.
    const std::string c = p + "/comb";
    auto co = [x](const TNFe& n) -> const TComb& { return n.Det[x].Prod.comb; };
    mais({IN(c + "/cProdANP", co(n).cProdANP),
          MO(c + "/pMixGN", co(n).pMixGN),
          TX(c + "/descANP", co(n).descANP),
          MO(c + "/pGLP", co(n).pGLP),
          MO(c + "/pGNn", co(n).pGNn),
          MO(c + "/pGNi", co(n).pGNi),
          MO(c + "/vPart", co(n).vPart),
          TX(c + "/CODIF", co(n).CODIF),
          MO(c + "/qTemp", co(n).qTemp),
          TX(c + "/UFCons", co(n).UFcons),
          MO(c + "/CIDE/qBCProd", co(n).CIDE.qBCProd),
          MO(c + "/CIDE/vAliqProd", co(n).CIDE.vAliqProd),
          MO(c + "/CIDE/vCIDE", co(n).CIDE.vCIDE),
          IN(c + "/encerrante/nBico", co(n).encerrante.nBico),
          IN(c + "/encerrante/nBomba", co(n).encerrante.nBomba),
          IN(c + "/encerrante/nTanque", co(n).encerrante.nTanque),
          MO(c + "/encerrante/vEncIni", co(n).encerrante.vEncIni),
          MO(c + "/encerrante/vEncFin", co(n).encerrante.vEncFin),
          MO(c + "/ICMSComb/vBCICMS", co(n).ICMS.vBCICMS),
          MO(c + "/ICMSComb/vICMS", co(n).ICMS.vICMS),
          MO(c + "/ICMSComb/vBCICMSST", co(n).ICMS.vBCICMSST),
          MO(c + "/ICMSComb/vICMSST", co(n).ICMS.vICMSST),
          MO(c + "/ICMSInter/vBCICMSSTDest", co(n).ICMSInter.vBCICMSSTDest),
          MO(c + "/ICMSInter/vICMSSTDest", co(n).ICMSInter.vICMSSTDest),
          MO(c + "/ICMSCons/vBCICMSSTCons", co(n).ICMSCons.vBCICMSSTCons),
          MO(c + "/ICMSCons/vICMSSTCons", co(n).ICMSCons.vICMSSTCons),
          TX(c + "/ICMSCons/UFcons", co(n).ICMSCons.UFcons)});
    // Taxes: fields are read from the subgroup the document has, so "*" stands for it.
    const std::string ic = im + "/ICMS/*";
    // The ICMS subgroup is matched with a wildcard, so for example ICMS00, ICMSSN102 or ICMSPart
    // all map to the one TICMS; fields absent from the subgroup have count zero and are skipped.
    auto ic_ = [x](const TNFe& n) -> const TICMS& { return n.Det[x].Imposto.ICMS; };
    mais({MO(im + "/vTotTrib", ip(n).vTotTrib),
          EN(ic + "/orig", OrigemMercadoriaParaStr, ic_(n).orig),
          EN(ic + "/CSOSN", CSOSNIcmsParaStr, ic_(n).CSOSN),
          EN(ic + "/modBC", DeterminacaoBaseIcmsParaStr, ic_(n).modBC),
          MO(ic + "/pRedBC", ic_(n).pRedBC),
          MO(ic + "/vBC", ic_(n).vBC),
          MO(ic + "/pICMS", ic_(n).pICMS),
          MO(ic + "/vICMSOp", ic_(n).vICMSOp),
          MO(ic + "/pDif", ic_(n).pDif),
          MO(ic + "/vICMSDif", ic_(n).vICMSDif),
          MO(ic + "/vICMS", ic_(n).vICMS),
          MO(ic + "/vBCFCP", ic_(n).vBCFCP),
          MO(ic + "/pFCP", ic_(n).pFCP),
          MO(ic + "/vFCP", ic_(n).vFCP),
          EN(ic + "/modBCST", DeterminacaoBaseIcmsSTParaStr, ic_(n).modBCST),
          MO(ic + "/pMVAST", ic_(n).pMVAST),
          MO(ic + "/pRedBCST", ic_(n).pRedBCST),
          MO(ic + "/vBCST", ic_(n).vBCST),
          MO(ic + "/pICMSST", ic_(n).pICMSST),
          MO(ic + "/vICMSST", ic_(n).vICMSST),
          MO(ic + "/vBCFCPST", ic_(n).vBCFCPST),
          MO(ic + "/pFCPST", ic_(n).pFCPST),
          MO(ic + "/vFCPST", ic_(n).vFCPST),
          TX(ic + "/UFST", ic_(n).UFST),
          MO(ic + "/pBCOp", ic_(n).pBCOp),
          MO(ic + "/vBCSTRet", ic_(n).vBCSTRet),
          MO(ic + "/vICMSSTRet", ic_(n).vICMSSTRet),
          MO(ic + "/vICMSDeson", ic_(n).vICMSDeson),
          MO(ic + "/vBCFCPSTRet", ic_(n).vBCFCPSTRet),
          MO(ic + "/pFCPSTRet", ic_(n).pFCPSTRet),
          MO(ic + "/vFCPSTRet", ic_(n).vFCPSTRet),
          MO(ic + "/pST", ic_(n).pST),
          MO(ic + "/vICMSSubstituto", ic_(n).vICMSSubstituto),
          EN(ic + "/motDesICMS", MotivoDesoneracaoICMSParaStr, ic_(n).motDesICMS),
          MO(ic + "/pCredSN", ic_(n).pCredSN),
          MO(ic + "/vCredICMSSN", ic_(n).vCredICMSSN),
          MO(ic + "/vBCSTDest", ic_(n).vBCSTDest),
          MO(ic + "/vICMSSTDest", ic_(n).vICMSSTDest),
          MO(ic + "/pRedBCEfet", ic_(n).pRedBCEfet),
          MO(ic + "/vBCEfet", ic_(n).vBCEfet),
          MO(ic + "/pICMSEfet", ic_(n).pICMSEfet),
          MO(ic + "/vICMSEfet", ic_(n).vICMSEfet)});
    // The destination-state ICMS group has a fixed name, so no wildcard is needed here.
    const std::string u = im + "/ICMSUFDest";
    mais({MO(u + "/vBCUFDest", ip(n).ICMSUFDest.vBCUFDest),
          MO(u + "/vBCFCPUFDest", ip(n).ICMSUFDest.vBCFCPUFDest),
          MO(u + "/pFCPUFDest", ip(n).ICMSUFDest.pFCPUFDest),
          MO(u + "/pICMSUFDest", ip(n).ICMSUFDest.pICMSUFDest),
          MO(u + "/pICMSInter", ip(n).ICMSUFDest.pICMSInter),
          MO(u + "/pICMSInterPart", ip(n).ICMSUFDest.pICMSInterPart),
          MO(u + "/vFCPUFDest", ip(n).ICMSUFDest.vFCPUFDest),
          MO(u + "/vICMSUFDest", ip(n).ICMSUFDest.vICMSUFDest),
          MO(u + "/vICMSUFRemet", ip(n).ICMSUFDest.vICMSUFRemet)});
    // IPI holds one of several subgroups; the CST row uses a wildcard for it, while value rows
    // name IPITrib because only that subgroup carries them.
    const std::string ipi = im + "/IPI";
    mais({TX(ipi + "/clEnq", ip(n).IPI.clEnq),
          TX(ipi + "/CNPJProd", ip(n).IPI.CNPJProd),
          TX(ipi + "/cSelo", ip(n).IPI.cSelo),
          IN(ipi + "/qSelo", ip(n).IPI.qSelo),
          TX(ipi + "/cEnq", ip(n).IPI.cEnq),
          EN(ipi + "/*/CST", CstIpiParaStr, ip(n).IPI.CST),
          MO(ipi + "/IPITrib/vBC", ip(n).IPI.vBC),
          MO(ipi + "/IPITrib/qUnid", ip(n).IPI.qUnid),
          MO(ipi + "/IPITrib/vUnid", ip(n).IPI.vUnid),
          MO(ipi + "/IPITrib/pIPI", ip(n).IPI.pIPI),
          MO(ipi + "/IPITrib/vIPI", ip(n).IPI.vIPI),
          MO(im + "/II/vBC", ip(n).II.vBc),
          MO(im + "/II/vDespAdu", ip(n).II.vDespAdu),
          MO(im + "/II/vII", ip(n).II.vII),
          MO(im + "/II/vIOF", ip(n).II.vIOF),
          EN(im + "/PIS/*/CST", CstPisParaStr, ip(n).PIS.CST),
          MO(im + "/PIS/*/vBC", ip(n).PIS.vBC),
          MO(im + "/PIS/*/pPIS", ip(n).PIS.pPIS),
          MO(im + "/PIS/*/vPIS", ip(n).PIS.vPIS),
          MO(im + "/PIS/*/qBCProd", ip(n).PIS.qBCProd),
          MO(im + "/PIS/*/vAliqProd", ip(n).PIS.vAliqProd),
          MO(im + "/PISST/vBC", ip(n).PISST.vBc),
          MO(im + "/PISST/pPIS", ip(n).PISST.pPis),
          MO(im + "/PISST/qBCProd", ip(n).PISST.qBCProd),
          MO(im + "/PISST/vAliqProd", ip(n).PISST.vAliqProd),
          MO(im + "/PISST/vPIS", ip(n).PISST.vPIS),
          EN(im + "/COFINS/*/CST", CstCofinsParaStr, ip(n).COFINS.CST),
          MO(im + "/COFINS/*/vBC", ip(n).COFINS.vBC),
          MO(im + "/COFINS/*/pCOFINS", ip(n).COFINS.pCOFINS),
          MO(im + "/COFINS/*/qBCProd", ip(n).COFINS.qBCProd),
          MO(im + "/COFINS/*/vAliqProd", ip(n).COFINS.vAliqProd),
          MO(im + "/COFINS/*/vCOFINS", ip(n).COFINS.vCOFINS),
          MO(im + "/COFINSST/vBC", ip(n).COFINSST.vBC),
          MO(im + "/COFINSST/pCOFINS", ip(n).COFINSST.pCOFINS),
          MO(im + "/COFINSST/qBCProd", ip(n).COFINSST.qBCProd),
          MO(im + "/COFINSST/vAliqProd", ip(n).COFINSST.vAliqProd),
          MO(im + "/COFINSST/vCOFINS", ip(n).COFINSST.vCOFINS)});
    // The ISSQN rows close the item, and the two return rows come from impostoDevol, which sits on
    // the det itself rather than under imposto.
    const std::string is = im + "/ISSQN";
    mais({MO(is + "/vBC", ip(n).ISSQN.vBC), MO(is + "/vAliq", ip(n).ISSQN.vAliq),
          MO(is + "/vISSQN", ip(n).ISSQN.vISSQN), IN(is + "/cMunFG", ip(n).ISSQN.cMunFG),
          TX(is + "/cListServ", ip(n).ISSQN.cListServ),
          EN(is + "/cSitTrib", ISSQNcSitTribParaStr, ip(n).ISSQN.cSitTrib),
          MO(is + "/vDeducao", ip(n).ISSQN.vDeducao), MO(is + "/vOutro", ip(n).ISSQN.vOutro),
          MO(is + "/vDescIncond", ip(n).ISSQN.vDescIncond),
          MO(is + "/vDescCond", ip(n).ISSQN.vDescCond), MO(is + "/vISSRet", ip(n).ISSQN.vISSRet),
          EN(is + "/indISS", IndISSParaStr, ip(n).ISSQN.indISS),
          TX(is + "/cServico", ip(n).ISSQN.cServico), IN(is + "/cMun", ip(n).ISSQN.cMun),
          IN(is + "/cPais", ip(n).ISSQN.cPais), TX(is + "/nProcesso", ip(n).ISSQN.nProcesso),
          EN(is + "/indIncentivo", IndIncentivoParaStr, ip(n).ISSQN.indIncentivo),
          MO(d + "/impostoDevol/pDevol", n.Det[x].pDevol),
          MO(d + "/impostoDevol/IPI/vIPIDevol", n.Det[x].vIPIDevol)});
  }
  return t;
}

// "ide/cUF" -> an XPath that ignores the default namespace, from infNFe.
std::string XPath(const std::string& caminho) {
  std::string r;
  std::size_t inicio = 0;
  // Using <= lets the last part, which has no '|' after it, be read as well. Setting inicio to fim
  // + 1 then moves past the end and stops the loop.
  while (inicio <= caminho.size()) {
    auto fim = caminho.find('|', inicio);
    if (fim == std::string::npos) fim = caminho.size();
    std::string parte = caminho.substr(inicio, fim - inicio);
    std::string x = "//*[local-name()='infNFe']";
    if (parte.rfind("//", 0) == 0) {
      x.clear();
      parte = parte.substr(1);  // each step below adds its own "/", so the first gives "//"
      x = "/";
    }
    std::size_t p = 0;
    while (p < parte.size()) {
      // Skips the slash between steps, so each step is read without it.
      if (parte[p] == '/') ++p;
      auto q = parte.find('/', p);
      if (q == std::string::npos) q = parte.size();
      const std::string passo = parte.substr(p, q - p);
      // Attribute steps such as "@Id" and wildcard steps such as "*" or "*[...]" are passed
      // through unchanged, because local-name() matching only applies to element names.
      if (passo[0] == '@' || passo == "*" || passo.rfind("*[", 0) == 0) {
        x += "/" + passo;
      } else {
        // A position or filter predicate is cut off before the name test and put back after it, so
        // "det[3]" gives *[local-name()='det'][3].
        const auto colchete = passo.find('[');
        x += "/*[local-name()='" + passo.substr(0, colchete) + "']";
        if (colchete != std::string::npos) x += passo.substr(colchete);
      }
      p = q;
    }
    r += (r.empty() ? "" : " | ") + x;
    inicio = fim + 1;
  }
  return r;
}

// For each XPath its node count and its string value, in one xmllint run per batch (an
// argument may not exceed 128 KiB).
std::vector<std::string> AvaliarXPath(const std::string& arquivo,
                                      const std::vector<std::string>& caminhos) {
  // The separator is placed after every value and is expected never to occur in field text; a
  // value that held it would break the value count checked below.
  const std::string sep = "|~|";
  std::vector<std::string> partes;
  // Paths are packed into concat() expressions until one passes 60000 characters, and each batch
  // is one xmllint run. The outer loop continues from the index where the inner loop stopped.
  for (std::size_t i = 0; i < caminhos.size();) {
    std::string expr = "concat(''";
    std::size_t n = 0;
    // Each path adds two values, its node count and its string value. The string value of a
    // node-set is that of its first node in document order.
    for (; i < caminhos.size() && expr.size() < 60000; ++i, ++n)
      expr += ",count(" + caminhos[i] + "),'" + sep + "',string(" + caminhos[i] + "),'" + sep + "'";
    expr += ")";
    std::string saida;
    // The expression and the file are quoted with Aspas so they reach xmllint as single arguments.
    // Any nonzero exit ends the whole evaluation with an empty result.
    if (RunCommand("xmllint --nonet --xpath " + Aspas(expr) + " " + Aspas(arquivo), &saida,
                   false) != 0) {
      ADD_FAILURE() << "xmllint failed: " << saida;
      return {};
    }
    std::size_t lidos = 0;
    // Only text that ends in a separator is counted as a value, so anything after the last
    // separator, such as a trailing line end, is dropped.
    for (std::size_t p = 0;; ++lidos) {
      const auto q = saida.find(sep, p);
      if (q == std::string::npos) break;
      partes.push_back(saida.substr(p, q - p));
      p = q + sep.size();
    }
    // Each batch must give exactly two values per path. Otherwise the result is empty and the size
    // check in the test fails, instead of pairing values with the wrong rows.
    if (lidos != 2 * n) {
      ADD_FAILURE() << "xmllint gave " << lidos << " values for " << 2 * n;
      return {};
    }
  }
  return partes;
}

// One parameter of the comparison test: the fixture file under the document data directory and the
// number of det items it should yield.
struct Fixture {
  const char* arquivo;
  int itens;
};

class LeitorContraXmllint : public ::testing::TestWithParam<Fixture> {};

// Reads one fixture with TNFeR and compares every table row for which xmllint finds a node. It
// checks the item count first, so a wrong count stops the test before the field compares.
TEST_P(LeitorContraXmllint, CadaCampoComoOXPathVe) {
  FSC_REQUIRE_TOOL("xmllint");
  const auto arquivo = DataDir("document") / GetParam().arquivo;
  TNFe nfe;
  Ler(nfe, LerArquivo(arquivo));
  ASSERT_EQ(nfe.Det.Count(), GetParam().itens);

  const auto tabela = Tabela();
  std::vector<std::string> caminhos;
  for (const auto& c : tabela) caminhos.push_back(XPath(c.caminho));
  const auto partes = AvaliarXPath(arquivo.string(), caminhos);
  // Two values per table row; an empty result from AvaliarXPath also stops the test here.
  ASSERT_EQ(partes.size(), 2 * tabela.size());

  int comparados = 0;
  for (std::size_t i = 0; i < tabela.size(); ++i) {
    // A count of "0" means the element is not in this fixture, so its model value is not checked
    // at all.
    if (partes[2 * i] == "0") continue;
    const auto& c = tabela[i];
    std::string modelo;
    try {
      modelo = c.modelo(nfe);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.caminho << ": model has no such entry (" << e.what() << ")";
      continue;
    }
    // Both sides pass through Normalizar with the row's kind, and a mismatch is reported under the
    // row's path.
    EXPECT_EQ(Normalizar(c.tipo, modelo), Normalizar(c.tipo, partes[2 * i + 1])) << c.caminho;
    ++comparados;
  }
  // A floor on compared fields catches a run where paths stopped matching and almost every row was
  // skipped as absent.
  EXPECT_GT(comparados, 40);
  RecordProperty("campos_comparados", comparados);
}

// Five layouts are covered: NF-e with protocol at 4.00, 3.10 and 2.00, and NFC-e at 4.00 and 3.10,
// each with the det count it is expected to hold.
INSTANTIATE_TEST_SUITE_P(Fixtures, LeitorContraXmllint,
                         ::testing::Values(Fixture{"leitor-nfe-400-proc.xml", 6},
                                           Fixture{"leitor-nfce-400.xml", 2},
                                           Fixture{"leitor-nfe-310-proc.xml", 5},
                                           Fixture{"leitor-nfce-310.xml", 1},
                                           Fixture{"leitor-nfe-200-proc.xml", 2}),
                         [](const auto& info) {
                           // Test names drop the 7-character "leitor-" prefix and the 4-character
                           // ".xml" suffix, and dashes become underscores. For example
                           // "leitor-nfe-400-proc.xml" becomes "nfe_400_proc".
                           std::string n = info.param.arquivo;
                           n = n.substr(7, n.size() - 11);
                           for (auto& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

// The fixtures are what they claim to be: valid against the official schemas.
TEST(LeitorFixtures, ValidamNosSchemasOficiais) {
  FSC_REQUIRE_TOOL("xmllint");
  // Each fixture is paired with the schema it claims to follow: procNFe for documents with a
  // protocol, nfe for bare documents.
  const struct {
    const char* arquivo;
    const char* schema;
  } casos[] = {{"leitor-nfe-400-proc.xml", "PL_009_V4/procNFe_v4.00.xsd"},
               {"leitor-nfce-400.xml", "PL_009_V4/nfe_v4.00.xsd"},
               {"leitor-nfe-310-proc.xml", "PL_008i2/procNFe_v3.10.xsd"},
               {"leitor-nfce-310.xml", "PL_008i2/nfe_v3.10.xsd"}};
  for (const auto& c : casos) {
    FSC_REQUIRE_SHARED(std::string("schemas/") + c.schema);
    std::string saida;
    // xmllint validates without network access, and its output is shown when validation fails.
    EXPECT_EQ(RunCommand("xmllint --noout --nonet --schema " +
                             Aspas((fiscorra::test::SharedDir() / "schemas" / c.schema).string()) +
                             " " + Aspas((DataDir("document") / c.arquivo).string()),
                         &saida),
              0)
        << saida;
  }
}

// --- reading rules ----------------------------------------------------------------------------

// A small document of the given layout around `corpo` (the groups inside infNFe).
std::string Documento(const std::string& versao, const std::string& corpo, char q = '"') {
  // q is the quote character used for the namespace, versao and Id attributes, so the same builder
  // makes double-quoted and single-quoted documents.
  const std::string a(1, q);
  return "<NFe xmlns=" + a + "http://www.portalfiscal.inf.br/nfe" + a + "><infNFe versao=" + a +
         versao + a + " Id=" + a + "NFe35190511222333000181550010000012341123456780" + a + ">" +
         corpo + "</infNFe></NFe>";
}

std::string Item(int nItem, const std::string& prod, const std::string& imposto, char q = '"') {
  const std::string a(1, q);
  // Only the nItem attribute follows q; prod and imposto are written as given, and an empty string
  // leaves the group empty.
  return "<det nItem=" + a + InteiroParaTexto(nItem) + a + "><prod>" + prod + "</prod><imposto>" +
         imposto + "</imposto></det>";
}

// A minimal total that most rule tests add after their items.
const std::string kTotal = "<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total>";

// Items are numbered by position: nItem 5 and 9 in the XML are read as 1 and 2, while the product
// data keeps its order.
TEST(LeitorNFe, ItensNumeradosPelaPosicao) {
  TNFe nfe;
  Ler(nfe, Documento("4.00",
                     Item(5, "<cProd>A</cProd>", "") + Item(9, "<cProd>B</cProd>", "") + kTotal));
  ASSERT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.Det[0].Prod.nItem, 1);
  EXPECT_EQ(nfe.Det[0].Prod.cProd, "A");
  EXPECT_EQ(nfe.Det[1].Prod.nItem, 2);
  EXPECT_EQ(nfe.Det[1].Prod.cProd, "B");
}

// An all-zero cNF is held as -2, which is why the table row filters it out. Reading into the same
// nfe again replaces that value, here with 1234.
TEST(LeitorNFe, CodigoNumericoZeradoViraMenosDois) {
  TNFe nfe;
  Ler(nfe, Documento("4.00", "<ide><cNF>00000000</cNF></ide>"));
  EXPECT_EQ(nfe.Ide.cNF, -2);
  Ler(nfe, Documento("4.00", "<ide><cNF>00001234</cNF></ide>"));
  EXPECT_EQ(nfe.Ide.cNF, 1234);
}

// The group name decides the ICMS kind as well as the CST. For example CST 10 inside ICMSPart is
// cstPart10 but inside ICMS10 it is cst10, and CST 41 inside ICMSST is cstRep41.
TEST(LeitorNFe, TipoDoGrupoIcms) {
  const struct {
    const char* icms;
    TfcCSTIcms cst;
  } casos[] = {
      {"<ICMSPart><orig>0</orig><CST>10</CST></ICMSPart>", TfcCSTIcms::cstPart10},
      {"<ICMSPart><orig>0</orig><CST>90</CST></ICMSPart>", TfcCSTIcms::cstPart90},
      {"<ICMSST><orig>0</orig><CST>41</CST></ICMSST>", TfcCSTIcms::cstRep41},
      {"<ICMSST><orig>0</orig><CST>60</CST></ICMSST>", TfcCSTIcms::cstRep60},
      {"<ICMS10><orig>0</orig><CST>10</CST></ICMS10>", TfcCSTIcms::cst10},
      {"<ICMS90><orig>0</orig><CST>90</CST></ICMS90>", TfcCSTIcms::cst90},
      {"<ICMS40><orig>0</orig><CST>41</CST></ICMS40>", TfcCSTIcms::cst41},
      {"<ICMS60><orig>0</orig><CST>60</CST></ICMS60>", TfcCSTIcms::cst60},
      {"<ICMS00><orig>0</orig><CST>00</CST></ICMS00>", TfcCSTIcms::cst00},
  };
  for (const auto& c : casos) {
    TNFe nfe;
    Ler(nfe, Documento("4.00", Item(1, "", std::string("<ICMS>") + c.icms + "</ICMS>") + kTotal));
    ASSERT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CST, c.cst) << c.icms;
  }
}

// With no IPI subgroup, the CST follows tpNF: 1 gives ipi53 and 0 gives ipi03. A subgroup that is
// present supplies its own CST, whatever tpNF is.
TEST(LeitorNFe, IpiSemTributacaoSegueOTipoDaNota) {
  const struct {
    const char* tpNF;
    const char* ipi;
    TfcCstIpi cst;
  } casos[] = {
      {"1", "<IPI><cEnq>999</cEnq></IPI>", TfcCstIpi::ipi53},
      {"0", "<IPI><cEnq>999</cEnq></IPI>", TfcCstIpi::ipi03},
      {"1", "<IPI><cEnq>999</cEnq><IPINT><CST>52</CST></IPINT></IPI>", TfcCstIpi::ipi52},
      {"0", "<IPI><cEnq>999</cEnq><IPITrib><CST>00</CST><vIPI>1.00</vIPI></IPITrib></IPI>",
       TfcCstIpi::ipi00},
  };
  for (const auto& c : casos) {
    TNFe nfe;
    Ler(nfe, Documento("4.00", std::string("<ide><tpNF>") + c.tpNF + "</tpNF></ide>" +
                                   Item(1, "", c.ipi) + kTotal));
    ASSERT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.Det[0].Imposto.IPI.CST, c.cst) << c.tpNF << " " << c.ipi;
  }
}

// An Id with nothing after "NFe" counts as missing, like no Id at all. A versao that is not a
// number, or is negative, counts as missing versao. After the failure the reader still returns the
// text it was given.
TEST(LeitorNFe, AtributosObrigatoriosDeInfNFe) {
  const struct {
    const char* xml;
    const char* mensagem;
  } casos[] = {
      {"<NFe><infNFe versao=\"4.00\" Id=\"NFe\"></infNFe></NFe>", "Não encontrei o atributo: Id"},
      {"<NFe><infNFe versao=\"4.00\"></infNFe></NFe>", "Não encontrei o atributo: Id"},
      {"<NFe><infNFe Id=\"NFe3519\"></infNFe></NFe>", "Não encontrei o atributo: versao"},
      {"<NFe><infNFe versao=\"quatro\" Id=\"NFe3519\"></infNFe></NFe>",
       "Não encontrei o atributo: versao"},
      {"<NFe><infNFe versao=\"-1\" Id=\"NFe3519\"></infNFe></NFe>",
       "Não encontrei o atributo: versao"},
  };
  for (const auto& c : casos) {
    TNFe nfe;
    TNFeR leitor(nfe);
    leitor.Leitor.SetArquivo(c.xml);
    try {
      leitor.InterpretarXML();
      ADD_FAILURE() << "no exception for " << c.xml;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.mensagem) << c.xml;
    }
    EXPECT_EQ(leitor.Leitor.Arquivo(), c.xml);
  }
}

// Each text must raise EConvertError: a non-numeric, too-large or unterminated nItem, or a forDia
// day that is malformed or missing. Any other exception type fails the test.
TEST(LeitorNFe, NumeroDeItemOuDiaInvalidoInterrompeALeitura) {
  for (const std::string& xml :
       {Documento("4.00", "<det nItem=\"x1\"><prod/></det>" + kTotal),
        Documento("4.00", "<det nItem=\"99999999999\"><prod/></det>" + kTotal),
        Documento("4.00", "<det nItem=\"1><prod/></det>" + kTotal),
        Documento("4.00", "<cana><forDia dia=\"3a\"><qtde>1</qtde></forDia></cana>"),
        Documento("4.00", "<cana><forDia><qtde>1</qtde></forDia></cana>")}) {
    TNFe nfe;
    TNFeR leitor(nfe);
    leitor.Leitor.SetArquivo(xml);
    try {
      leitor.InterpretarXML();
      ADD_FAILURE() << "no error for " << xml;
    } catch (const EConvertError& e) {
      // An item's error names its element.
      if (xml.find("<det") != std::string::npos) {
        EXPECT_NE(e.Message().find("<det>"), std::string::npos) << e.Message();
      }
    }
    EXPECT_EQ(leitor.Leitor.Arquivo(), xml) << "the document's text is given back";
  }
}

// Every attribute here uses single quotes; versao "3.10" is read as 3.1 and both items are found.
TEST(LeitorNFe, AspasSimplesNosAtributos) {
  TNFe nfe;
  Ler(nfe, Documento("3.10",
                     Item(1, "<cProd>A</cProd>", "", '\'') + Item(2, "<cProd>B</cProd>", "", '\'') +
                         kTotal,
                     '\''));
  EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), 3.1);
  ASSERT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.Det[1].Prod.cProd, "B");
}

// Line ends read as XML reads them, inside the items and outside: a CR LF pair or a lone CR is
// one line feed; a CR written as a reference stays.
TEST(LeitorNFe, QuebrasDeLinhaComoNoXml) {
  TNFe nfe;
  Ler(nfe, Documento("4.00",
                     "<det nItem=\"1\">\r\n<prod><cProd>A</cProd></prod>\r\n<infAdProd>linha "
                     "1\r\nlinha 2\nlinha 3\rlinha 4&#13;&#10;linha 5"
                     "</infAdProd></det>\r\n" +
                         kTotal + "<infAdic><infCpl>fora 1\r\nfora 2</infCpl></infAdic>"));
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.Det[0].infAdProd, "linha 1\nlinha 2\nlinha 3\nlinha 4\r\nlinha 5");
  EXPECT_EQ(nfe.InfAdic.infCpl, "fora 1\nfora 2");
}

// The items are the document's det elements, with or without a total after them.
TEST(LeitorNFe, SemTotalOsItensAindaSaoLidos) {
  // Two entries added to the list before reading must not survive: the read list holds only the
  // document's single det.
  TNFe nfe;
  nfe.Det.Incluir();
  nfe.Det.Incluir();
  Ler(nfe, Documento("4.00", Item(1, "<cProd>A</cProd>", "")));
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.Det[0].Prod.cProd, "A");
}

// An item without indTot reads as itNaoSomaTotalNFe, the same as an explicit 0; only 1 gives
// itSomaTotalNFe.
TEST(LeitorNFe, IndicadorDeTotal) {
  TNFe nfe;
  Ler(nfe, Documento("4.00", Item(1, "<indTot>1</indTot>", "") + Item(2, "<cProd>X</cProd>", "") +
                                 Item(3, "<indTot>0</indTot>", "") + kTotal));
  ASSERT_EQ(nfe.Det.Count(), 3);
  EXPECT_EQ(nfe.Det[0].Prod.IndTot, TfcIndicadorTotal::itSomaTotalNFe);
  EXPECT_EQ(nfe.Det[1].Prod.IndTot, TfcIndicadorTotal::itNaoSomaTotalNFe);
  EXPECT_EQ(nfe.Det[2].Prod.IndTot, TfcIndicadorTotal::itNaoSomaTotalNFe);
}

// An item without a group reads that group as absent, not as the previous item's; an item
// whose number is written in another form ("03") is read like any other.
TEST(LeitorNFe, GrupoAusenteNoItemNaoHerdaDoItemAnterior) {
  // The first item fills NVE and an ICMS value. The next two lack those groups and must read them
  // empty, and nItem "03" must still be read as position 3.
  TNFe nfe;
  Ler(nfe,
      Documento(
          "4.00",
          Item(1, "<cProd>A</cProd><NVE>AA0001</NVE>",
               "<ICMS><ICMS00><orig>0</orig><CST>00</CST><vICMS>5.00</vICMS></ICMS00></ICMS>") +
              "<det nItem=\"2\"><infAdProd>sem grupos</infAdProd></det>" +
              "<det nItem=\"03\"><prod><cProd>C</cProd></prod></det>" + kTotal));
  ASSERT_EQ(nfe.Det.Count(), 3);
  // i runs over model indices 1 and 2, the second and third items, so their expected nItem is i +
  // 1.
  for (int i : {1, 2}) {
    const auto& item = nfe.Det[i];
    EXPECT_EQ(item.Prod.nItem, i + 1);
    EXPECT_EQ(item.Prod.NVE.Count(), 0) << i;
    EXPECT_EQ(item.Imposto.ICMS.vICMS, Currency()) << i;
  }
  EXPECT_EQ(nfe.Det[1].Prod.cProd, "");
  EXPECT_EQ(nfe.Det[1].infAdProd, "sem grupos");
  EXPECT_EQ(nfe.Det[2].Prod.cProd, "C");
}

TEST(LeitorNFe, ValoresPadraoDeGruposAusentes) {
  TNFe nfe;
  // Values set before reading show which absent-group fields are kept and which are reset: xNome
  // stays, while indIEDest is expected to become inNaoContribuinte.
  nfe.Dest.xNome = "mantido";
  nfe.Dest.indIEDest = TfcindIEDest::inContribuinte;
  Ler(nfe,
      Documento(
          "4.00",
          "<ide><NFref><refNFP><cUF>35</cUF><AAMM>1901</AAMM><CPF>12345678909</CPF><IE>ISENTO</IE>"
          "<mod>04</mod><serie>0</serie><nNF>1</nNF></refNFP></NFref></ide>"
          "<emit><CNPJ>11222333000181</CNPJ><enderEmit><xLgr>Rua</xLgr></enderEmit></emit>"
          "<retirada><CNPJ>11222333000181</CNPJ><xLgr>Rua</xLgr></retirada>" +
              kTotal +
              "<transp><modFrete>9</modFrete><retTransp><vServ>1.00</vServ></retTransp></transp>"));
  EXPECT_EQ(nfe.Dest.xNome, "mantido");
  EXPECT_EQ(nfe.Dest.indIEDest, TfcindIEDest::inNaoContribuinte);
  // An emitter address without a country is expected to get 1058 and "BRASIL", while retirada
  // without one stays at zero and empty.
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Retirada.cPais, 0);
  EXPECT_EQ(nfe.Retirada.xPais, "");
  ASSERT_EQ(nfe.Ide.NFref.Count(), 1);
  // The refNFP mod "04" is held as the text "4", and a CPF is held in the same CNPJCPF field a
  // CNPJ would use.
  EXPECT_EQ(nfe.Ide.NFref[0].RefNFP.modelo, "4");
  EXPECT_EQ(nfe.Ide.NFref[0].RefNFP.CNPJCPF, "12345678909");
  EXPECT_EQ(nfe.Transp.retTransp.cMunFG, 0);
}

TEST(LeitorNFe, DatasEPagamentosPorLayout) {
  // Two pag elements, the pre-4.00 form in which each pag is one payment.
  const std::string pag310 =
      "<pag><tPag>01</tPag><vPag>1.00</vPag></pag><pag><tPag>03</tPag><vPag>2.00</vPag></pag>";
  {
    TNFe nfe;
    nfe.pag.Incluir();
    // A 2.00 document with pag elements leaves the one entry added before reading untouched.
    Ler(nfe, Documento("2.00", "<ide><dEmi>2012-01-20</dEmi></ide>" + pag310));
    EXPECT_EQ(nfe.pag.Count(), 1) << "before 3.00 the payment list is left alone";
  }
  for (const char* versao : {"3.00", "3.10"}) {
    TNFe nfe;
    Ler(nfe, Documento(versao,
                       "<ide><dhEmi>2016-06-01T18:00:00-03:00</dhEmi><idDest>2</idDest>"
                       "<indFinal>1</indFinal><indPres>1</indPres></ide>" +
                           pag310));
    // For 3.00 and 3.10, dhEmi keeps its local time and drops the "-03:00" offset, so the decoded
    // value is 18:00:00.
    EXPECT_EQ(IsoDataHora(nfe.Ide.dEmi), "2016-06-01T18:00:00") << versao;
    EXPECT_EQ(nfe.Ide.idDest, TfcDestinoOperacao::doInterestadual) << versao;
    EXPECT_EQ(nfe.Ide.indFinal, TfcConsumidorFinal::cfConsumidorFinal) << versao;
    EXPECT_EQ(nfe.Ide.indPres, TfcPresencaComprador::pcPresencial) << versao;
    ASSERT_EQ(nfe.pag.Count(), 2) << versao;
    // The second pag element becomes the second list entry: tPag 03 maps to fpCartaoCredito and
    // vPag to 2.
    EXPECT_EQ(nfe.pag[1].tPag, TfcFormaPagamento::fpCartaoCredito);
    EXPECT_EQ(nfe.pag[1].vPag, Currency(2));
  }
  {
    TNFe nfe;
    Ler(nfe,
        Documento(
            "4.00",
            "<pag><detPag><tPag>01</tPag><vPag>5.00</vPag></detPag><vTroco>1.50</vTroco></pag>"));
    // In 4.00, payments come from detPag, and vTroco belongs to the list as a whole, not to an
    // entry.
    ASSERT_EQ(nfe.pag.Count(), 1);
    EXPECT_EQ(nfe.pag[0].vPag, Currency(5));
    EXPECT_EQ(nfe.pag.vTroco, Currency(1.5));
  }
}

TEST(LeitorNFe, DecimaisGuardadosNoValorMaisProximo) {
  TNFe nfe;
  // 2.00025 is held by the double just below it, 1.00045 by one just above: nearest, not half up.
  Ler(nfe, Documento("4.00",
                     Item(1, "<qCom>2.00025</qCom><qTrib>1.00045</qTrib><vUnCom>1,5</vUnCom>", "") +
                         kTotal));
  ASSERT_EQ(nfe.Det.Count(), 1);
  // Currency holds ten-thousandths, so 20002 units is 2.0002 and 10005 units is 1.0005. A comma as
  // the decimal mark is accepted for the double field.
  EXPECT_EQ(nfe.Det[0].Prod.qCom, Currency::DeUnidades(20002));
  EXPECT_EQ(nfe.Det[0].Prod.qTrib, Currency::DeUnidades(10005));
  EXPECT_DOUBLE_EQ(nfe.Det[0].Prod.vUnCom, 1.5);
}

// Every spelling of a number a field may carry reads as the number it writes: plain texts of
// up to fifteen digits straight from the text, the others (exponents, signs, references, more
// digits or places) through the general reading, with the same result either way.
TEST(LeitorNFe, NumerosEmTodaGrafia) {
  struct Caso {
    const char* texto;
    std::int64_t qCom;  // ten-thousandths held by the Currency field
    double vUnCom;      // the double field
  };
  // Each text goes into both qCom and vUnCom. For example "12345678901.1234" is 123456789011234
  // units. Text that cannot be read, such as "abc", "1 000" or "", gives zero in both fields.
  const Caso casos[] = {
      {"10.5", 105000, 10.5},
      {"10,5", 105000, 10.5},
      {"-3.25", -32500, -3.25},
      {"0007.1000", 71000, 7.1},
      {"-0", 0, -0.0},
      {"12345678901.1234", 123456789011234, 12345678901.1234},
      {"123456789012.5", 1234567890125000, 123456789012.5},
      {"1.23456", 12346, 1.23456},
      {"0.00005", 1, 0.00005},  // the double just above 0.00005: nearest is 0.0001
      {"2.00025", 20002, 2.00025},
      {"1e2", 1000000, 100},
      {"+5", 50000, 5},
      {"1&#46;5", 15000, 1.5},
      {" 7.5 ", 75000, 7.5},
      {"12.", 120000, 12},
      {".5", 5000, 0.5},
      {"abc", 0, 0},
      {"1 000", 0, 0},
      {"1.2.3", 0, 0},
      {"", 0, 0},
      // Beyond what the field holds: the largest amount.
      {"1234567890123456", std::numeric_limits<std::int64_t>::max(), 1234567890123456.0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    TNFe nfe;
    Ler(nfe, Documento("4.00", Item(1,
                                    std::string("<qCom>") + c.texto + "</qCom><vUnCom>" + c.texto +
                                        "</vUnCom>",
                                    "") +
                                   kTotal));
    ASSERT_EQ(nfe.Det.Count(), 1);
    // The Currency field is checked by its whole units and the double by exact equality, so -0.0
    // and 0.0 compare equal, as IEEE doubles do.
    EXPECT_EQ(nfe.Det[0].Prod.qCom.Unidades(), c.qCom);
    EXPECT_EQ(nfe.Det[0].Prod.vUnCom, c.vUnCom);
  }

  struct CasoInteiro {
    const char* texto;
    int valor;
  };
  // nNF readings: a sign is expected to be dropped ("-7" gives 7), letters skipped ("12a3" gives
  // 123), and a value past the int range gives 0.
  const CasoInteiro inteiros[] = {
      {"000123", 123},   {"-7", 7},          {"12a3", 123},         {"2147483647", 2147483647},
      {"2147483648", 0}, {"99999999999", 0}, {"123456789", 123456789}, {"", 0},
      {"1&#50;3", 123},  {"abc", 0},
  };
  for (const CasoInteiro& c : inteiros) {
    SCOPED_TRACE(c.texto);
    TNFe nfe;
    // Only nNF is set, inside an otherwise empty ide, for each text.
    Ler(nfe, Documento("4.00", std::string("<ide><nNF>") + c.texto + "</nNF></ide>"));
    EXPECT_EQ(nfe.Ide.nNF, c.valor);
  }
}

// Reading the same text twice into one nfe must leave one autXML entry and one NVE, not two, so
// each read clears the lists first.
TEST(LeitorNFe, ReleituraLimpaAsListas) {
  TNFe nfe;
  const std::string xml = Documento("4.00", "<autXML><CNPJ>11222333000181</CNPJ></autXML>" +
                                                Item(1, "<NVE>AA0001</NVE>", "") + kTotal);
  Ler(nfe, xml);
  Ler(nfe, xml);
  EXPECT_EQ(nfe.autXML.Count(), 1);
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.Det[0].Prod.NVE.Count(), 1);
}

// 990 items, each with its own cProd and vProd. Spot checks at both ends and in the middle confirm
// the order and the values.
TEST(LeitorNFe, MuitosItensNaOrdem) {
  std::string itens;
  for (int i = 1; i <= 990; ++i)
    itens += Item(
        i,
        "<cProd>P" + InteiroParaTexto(i) + "</cProd><vProd>" + InteiroParaTexto(i) + ".00</vProd>",
        "<ICMS><ICMS00><CST>00</CST></ICMS00></ICMS>");
  TNFe nfe;
  Ler(nfe, Documento("4.00", itens + kTotal));
  ASSERT_EQ(nfe.Det.Count(), 990);
  for (int i : {0, 1, 500, 989}) {
    EXPECT_EQ(nfe.Det[i].Prod.cProd, "P" + InteiroParaTexto(i + 1));
    EXPECT_EQ(nfe.Det[i].Prod.vProd, Currency(i + 1));
  }
}

// --- spellings the XML standard allows ------------------------------------------------------

// What xmllint finds in a text: the string value of an XPath expression.
std::string XPathDoTexto(const std::string& xml, const std::string& expressao) {
  // The text is written to a file in a temporary directory because xmllint reads its document from
  // a path.
  test::TempDir dir;
  test::GravarArquivo(dir / "doc.xml", xml);
  std::string saida;
  EXPECT_EQ(RunCommand("xmllint --nonet --xpath " + Aspas(expressao) + " " +
                           Aspas((dir / "doc.xml").string()),
                       &saida, false),
            0)
      << xml;
  while (!saida.empty() && (saida.back() == '\n' || saida.back() == '\r')) saida.pop_back();
  return saida;
}

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kId = "NFe35190511222333000181550010000012341123456780";

// An NF-e whose items are written as given, each holding <prod><cProd>, with a total after.
std::string NotaComItens(const std::string& itens, const std::string& versao = "versao=\"4.00\"") {
  // versao is given as the whole attribute text, quotes included, so a test can switch its quote
  // character. The total is 3.00 so the test can check it was read after the items.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NFe xmlns=\"" + kNs + "\"><infNFe " +
         versao + " Id=\"" + kId + "\">" + itens +
         "<total><ICMSTot><vNF>3.00</vNF></ICMSTot></total></infNFe></NFe>";
}

// Each case spells the same two items a different way. The reader must find as many det elements
// as xmllint counts, and read their cProd values and the total that follows.
TEST(LeitorNFe, TodaGrafiaDeItemQueOXmlAdmite) {
  FSC_REQUIRE_TOOL("xmllint");
  const std::string a = "<prod><cProd>A</cProd></prod></det>";
  const std::string b = "<prod><cProd>B</cProd></prod></det>";
  const struct {
    const char* nome;
    std::string xml;
  } casos[] = {
      {"blanks around =", NotaComItens("<det nItem = \"1\">" + a + "<det nItem =\"2\">" + b)},
      {"line break before nItem",
       NotaComItens("<det\nnItem=\"1\">" + a + "<det\r\n   nItem=\"2\">" + b)},
      {"two blanks and a tab", NotaComItens("<det  nItem=\"1\">" + a + "<det\tnItem=\"2\">" + b)},
      {"double-quoted nItem, single-quoted versao",
       NotaComItens("<det nItem=\"1\">" + a + "<det nItem=\"2\">" + b, "versao='4.00'")},
      {"single-quoted nItem, double-quoted versao",
       NotaComItens("<det nItem='1'>" + a + "<det nItem='2'>" + b)},
      {"another attribute first",
       NotaComItens("<det xmlns:x=\"urn:x\" x:a=\"z\" nItem=\"1\">" + a +
                    "<det x:b='y' xmlns:x=\"urn:x\" nItem=\"2\">" + b)},
      {"blanks before > in every tag",
       NotaComItens("<det nItem=\"1\" ><prod ><cProd >A</cProd ></prod ></det >" +
                    std::string("<det nItem=\"2\"\n><prod>\n<cProd>B</cProd></prod></det\n>"))},
      {"markup in a comment, a CDATA section and a processing instruction",
       NotaComItens("<det nItem=\"1\">" + a + "<!-- <det nItem=\"7\"><prod><cProd>X</cProd>"
                    "</prod></det> --><?nota <det nItem=\"8\"></det>?>" +
                    "<det nItem=\"2\"><infAdProd><![CDATA[<det nItem=\"9\"></det>]]></infAdProd>" +
                    b)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string contagem = XPathDoTexto(
        c.xml, "count(//*[local-name()='infNFe']/*[local-name()='det'])");
    TNFe nfe;
    Ler(nfe, c.xml);
    // Comparing with xmllint's count comes first, so a disagreement shows both numbers before the
    // fixed count of two is checked.
    ASSERT_EQ(InteiroParaTexto(nfe.Det.Count()), contagem);
    ASSERT_EQ(nfe.Det.Count(), 2);
    EXPECT_EQ(nfe.Det[0].Prod.cProd, "A");
    EXPECT_EQ(nfe.Det[1].Prod.cProd, "B");
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, Currency(3));
  }
}

// A namespace inherited from nfeProc is the default namespace too.
TEST(LeitorNFe, NamespaceHerdadoDoNfeProc) {
  // The namespace is declared only on nfeProc. NFe, infNFe and protNFe inherit it, and all three
  // groups must still be found.
  TNFe nfe;
  Ler(nfe, "<nfeProc xmlns=\"" + kNs + "\" versao=\"4.00\"><NFe><infNFe versao=\"4.00\" Id=\"" +
               kId + "\"><det nItem=\"1\"><prod><cProd>A</cProd></prod></det>" +
               "<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total></infNFe></NFe>" +
               "<protNFe versao=\"4.00\"><infProt><nProt>135190000000001</nProt></infProt>" +
               "</protNFe></nfeProc>");
  EXPECT_EQ(nfe.infNFe.ID, kId);
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.procNFe.nProt, "135190000000001");
}

// Documents that are not NF-e: an error naming the element, never an empty document and true.
TEST(LeitorNFe, DocumentoDeOutroTipoEhErro) {
  // Each case is refused with an exception whose message contains the element named in the case,
  // or the text for non-XML input, and no item is read.
  const std::string infNFe = "versao=\"4.00\" Id=\"" + kId + "\"";
  const struct {
    std::string xml;
    const char* mensagem;
  } casos[] = {
      {"<procEventoNFe xmlns=\"" + kNs + "\" versao=\"1.00\"><evento><infEvento "
           "Id=\"ID1101113519051122233300018155001000001234112345678001\"/></evento>"
           "</procEventoNFe>",
       "<procEventoNFe>"},
      {"<CTe xmlns=\"http://www.portalfiscal.inf.br/cte\"><infCte versao=\"4.00\" "
           "Id=\"CTe35190511222333000181570010000012341123456780\"/></CTe>",
       "<CTe>"},
      {"<NFe xmlns=\"urn:outro\"><infNFe " + infNFe + "/></NFe>", "<NFe>"},
      {"<x:NFe><x:infNFe " + infNFe + "/></x:NFe>", "<x:NFe>"},
      {"<nfeProc xmlns=\"" + kNs + "\"><infNFe " + infNFe + "/><NFe><infNFe " + infNFe +
           "/></NFe></nfeProc>",
       "<nfeProc>"},
      {"texto sem marcação", "não é uma NF-e"},
  };
  for (const auto& c : casos) {
    TNFe nfe;
    TNFeR leitor(nfe);
    leitor.Leitor.SetArquivo(c.xml);
    try {
      leitor.InterpretarXML();
      ADD_FAILURE() << "read as an NF-e: " << c.xml;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.mensagem), std::string::npos) << e.Message();
    }
    EXPECT_EQ(nfe.Det.Count(), 0);
  }
}

// Names are matched by namespace and local name: prefixes, a namespace declared again on a
// field, or spelled with a reference, read as the plain document does.
TEST(LeitorNFe, PrefixosENamespacesRedeclarados) {
  const std::string ds = "http://www.w3.org/2000/09/xmldsig#";
  // The signature uses its own default namespace, so it checks that a namespace change inside NFe
  // is followed.
  const std::string assinatura =
      "<Signature xmlns=\"" + ds + "\"><SignedInfo><Reference URI=\"#" + kId +
      "\"><DigestValue>ZGlnZXN0</DigestValue></Reference></SignedInfo><SignatureValue>c2ln"
      "</SignatureValue><KeyInfo><X509Data><X509Certificate>Y2VydA==</X509Certificate>"
      "</X509Data></KeyInfo></Signature>";
  const std::string corpo = "<emit><CNPJ>11222333000181</CNPJ><xNome>Comercio</xNome></emit>" +
                            Item(1, "<cProd>A</cProd><vProd>10.00</vProd>", "") + kTotal;
  const std::string simples = "<NFe xmlns=\"" + kNs + "\"><infNFe versao=\"4.00\" Id=\"" + kId +
                              "\">" + corpo + "</infNFe>" + assinatura + "</NFe>";
  // The unprefixed document is read first as a baseline. If it fails, the variants below would be
  // meaningless.
  TNFe base;
  Ler(base, simples);
  ASSERT_EQ(base.Emit.xNome, "Comercio");
  ASSERT_EQ(base.signature.DigestValue, "ZGlnZXN0");

  // Replaces every occurrence, resuming after the inserted text so that a replacement is never
  // searched again.
  auto trocar = [](std::string s, const std::string& de, const std::string& para) {
    for (std::size_t p = s.find(de); p != std::string::npos; p = s.find(de, p + para.size()))
      s.replace(p, de.size(), para);
    return s;
  };
  // Every element of the NF-e namespace written with the prefix nfe:.
  std::string prefixado = simples;
  // Plain start and end tags of these elements get the nfe: prefix. Start tags that carry
  // attributes are rewritten one by one below.
  for (const char* nome : {"NFe", "infNFe", "emit", "CNPJ", "xNome", "det", "prod", "cProd",
                           "vProd", "total", "ICMSTot", "vNF"})
    prefixado = trocar(trocar(prefixado, "<" + std::string(nome) + ">",
                              "<nfe:" + std::string(nome) + ">"),
                       "</" + std::string(nome) + ">", "</nfe:" + std::string(nome) + ">");
  prefixado = trocar(prefixado, "<NFe xmlns=", "<nfe:NFe xmlns:nfe=");
  prefixado = trocar(prefixado, "<infNFe ", "<nfe:infNFe ");
  prefixado = trocar(prefixado, "<det ", "<nfe:det ");
  // Five spellings of one document: the nfe: prefix, a ds: prefixed signature, a default namespace
  // declared again on xNome, a namespace URI written with a character reference, and a foreign
  // attribute on vNF.
  const std::string casos[] = {
      prefixado,
      trocar(simples, "<Signature xmlns=\"" + ds + "\">", "<ds:Signature xmlns:ds=\"" + ds + "\">"),
      trocar(simples, "<xNome>", "<xNome xmlns=\"" + kNs + "\">"),
      trocar(simples, "<NFe xmlns=\"" + kNs + "\">",
             "<NFe xmlns=\"http://www.portalfiscal.inf.br/&#110;fe\">"),
      trocar(simples, "<vNF>", "<vNF xmlns:x=\"urn:x\" x:y=\"1\">"),
  };
  for (std::string xml : casos) {
    // The ds: prefix closes the signature too.
    if (xml.find("<ds:Signature") != std::string::npos) {
      // In the ds: case only the Signature start tag was rewritten by the case itself. Here the
      // end tags and the other plain start tags get the prefix, and Reference is handled
      // separately because its start tag has a URI attribute.
      for (const char* nome : {"SignedInfo", "Reference", "DigestValue", "SignatureValue",
                               "KeyInfo", "X509Data", "X509Certificate", "Signature"}) {
        xml = trocar(xml, "</" + std::string(nome) + ">", "</ds:" + std::string(nome) + ">");
        xml = trocar(xml, "<" + std::string(nome) + ">", "<ds:" + std::string(nome) + ">");
      }
      xml = trocar(xml, "<Reference ", "<ds:Reference ");
    }
    SCOPED_TRACE(xml);
    TNFe nfe;
    Ler(nfe, xml);
    // Every variant must give the same fields as the baseline, from infNFe, emit, the item, the
    // total and the signature.
    EXPECT_EQ(nfe.infNFe.ID, kId);
    EXPECT_EQ(nfe.Emit.CNPJCPF, "11222333000181");
    EXPECT_EQ(nfe.Emit.xNome, "Comercio");
    ASSERT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.Det[0].Prod.vProd, Currency(10));
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, Currency(1));
    EXPECT_EQ(nfe.signature.URI, "#" + kId);
    EXPECT_EQ(nfe.signature.DigestValue, "ZGlnZXN0");
    EXPECT_EQ(nfe.signature.X509Certificate, "Y2VydA==");
  }
}

// Comments are outside the signed form of a document: markup written in them must never be
// read, however it is placed.
TEST(LeitorNFe, MarcacaoEmComentarioNaoEhLida) {
  FSC_REQUIRE_TOOL("xmllint");
  // Each commented-out group comes before the real one, so a reader that took the first match it
  // saw would get the wrong Id, emitter or values.
  const std::string xml =
      "<NFe xmlns=\"" + kNs + "\"><!--<infNFe versao=\"4.00\" Id=\"NFe99999999999999999999999"
      "999999999999999999999\">--><infNFe versao=\"4.00\" Id=\"" + kId + "\">"
      "<emit><!--<CNPJ>99999999000191</CNPJ><xNome>Emitente falso</xNome>--><CNPJ>11222333000181"
      "</CNPJ><xNome>Comercio Verdadeiro</xNome></emit>"
      "<det nItem=\"1\"><prod><cProd>A</cProd><!--<vProd>1.00</vProd>--><vProd>100.00</vProd>"
      "</prod></det><total><ICMSTot><!--<vNF>1.00</vNF>--><vNF>100.00</vNF></ICMSTot></total>"
      "<infAdic><infCpl>antes<!-- oculto -->depois</infCpl></infAdic></infNFe></NFe>";
  TNFe nfe;
  Ler(nfe, xml);
  EXPECT_EQ(nfe.infNFe.ID, kId);
  EXPECT_EQ(nfe.Emit.CNPJCPF, "11222333000181");
  // Expected values are taken from xmllint. For infCpl the comment is dropped and the text on
  // either side of it is joined.
  EXPECT_EQ(nfe.Emit.xNome, XPathDoTexto(xml, "string(//*[local-name()='xNome'])"));
  EXPECT_EQ(DoubleParaTexto(nfe.Total.ICMSTot.vNF.ParaDouble()),
            XPathDoTexto(xml, "number(//*[local-name()='vNF'])"));
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.Det[0].Prod.vProd, Currency(100));
  EXPECT_EQ(nfe.InfAdic.infCpl, XPathDoTexto(xml, "string(//*[local-name()='infCpl'])"));
}

TEST(LeitorNFe, ApostrofoECData) {
  TNFe nfe;
  Ler(nfe, Documento("4.00",
                     "<emit><xNome>D&apos;Avila &amp; Filhos</xNome><xFant><![CDATA[A <b> & C]]>"
                     "</xFant></emit>" +
                         Item(1, "<xProd>Caf&apos;e</xProd>", "") + kTotal +
                         "<infAdic><infCpl>x <![CDATA[&amp;]]> y</infCpl></infAdic>"));
  // &apos; and &amp; are replaced by their characters, and CDATA content is taken as written,
  // including "<b>".
  EXPECT_EQ(nfe.Emit.xNome, "D'Avila & Filhos");
  EXPECT_EQ(nfe.Emit.xFant, "A <b> & C");
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.Det[0].Prod.xProd, "Caf'e");
  EXPECT_EQ(nfe.InfAdic.infCpl, "x &amp; y");  // CDATA text stands as written
}

// Groups are read where the layout puts them: a total written inside an item is no total of
// the document.
TEST(LeitorNFe, GrupoDentroDeItemNaoEhDoDocumento) {
  FSC_REQUIRE_TOOL("xmllint");
  // The second item carries a total of 7.00 inside its det. The document's total of 9.00 is the
  // one to be read, and the item is still read as an item.
  const std::string xml = Documento(
      "4.00", Item(1, "<cProd>A</cProd>", "") +
                  "<det nItem=\"2\"><prod><cProd>B</cProd></prod><total><ICMSTot><vNF>7.00</vNF>"
                  "</ICMSTot></total></det>" +
                  Item(3, "<cProd>C</cProd>", "") +
                  "<total><ICMSTot><vNF>9.00</vNF></ICMSTot></total>");
  TNFe nfe;
  Ler(nfe, xml);
  ASSERT_EQ(nfe.Det.Count(), 3);
  EXPECT_EQ(nfe.Det[1].Prod.cProd, "B");
  EXPECT_EQ(nfe.Det[2].Prod.cProd, "C");
  // The expected value comes from a path fixed at infNFe under the root, which finds only the
  // document's own total.
  EXPECT_EQ(DoubleParaTexto(nfe.Total.ICMSTot.vNF.ParaDouble()),
            XPathDoTexto(xml, "number(/*/*[local-name()='infNFe']/*[local-name()='total']/"
                              "*[local-name()='ICMSTot']/*[local-name()='vNF'])"));
}

// Only the document's own infNFe is read: anything else placed in NFe or nfeProc (where the
// signature does not reach), a document type declaration, or an infNFe before the document's
// is refused with a text naming it, never read in place of the signed groups.
TEST(LeitorNFe, NadaForaDoInfNFeAssinadoEhLido) {
  // The signed infNFe; each case places it next to misplaced groups that would replace its emitter
  // or total if they were read.
  const std::string inf = "<infNFe versao=\"4.00\" Id=\"" + kId + "\"><emit><CNPJ>11222333000181"
                          "</CNPJ><xNome>Verdadeiro</xNome></emit>" + kTotal + "</infNFe>";
  const std::string falso =
      "<emit><CNPJ>99999999000191</CNPJ><xNome>EMITENTE FALSO</xNome></emit>"
      "<total><ICMSTot><vNF>0.01</vNF></ICMSTot></total>";
  const std::string prot = "<protNFe versao=\"4.00\"><infProt><nProt>1</nProt></infProt></protNFe>";
  const std::string abre = "<NFe xmlns=\"" + kNs + "\">";
  const struct {
    const char* nome;
    std::string xml;
    const char* mensagem;
  } casos[] = {
      {"groups before infNFe", abre + falso + inf + "</NFe>", "<emit> inesperado em <NFe>"},
      {"groups after infNFe", abre + inf + falso + "</NFe>", "<emit> inesperado em <NFe>"},
      {"a second infNFe", abre + inf + inf + "</NFe>", "<infNFe> repetido em <NFe>"},
      {"groups in nfeProc before NFe",
       "<nfeProc xmlns=\"" + kNs + "\">" + falso + "<NFe>" + inf + "</NFe>" + prot + "</nfeProc>",
       "<emit> inesperado em <nfeProc>"},
      {"an infNFe in the protocol before the NFe",
       "<nfeProc xmlns=\"" + kNs + "\"><protNFe>" + inf + "</protNFe><NFe>" + inf +
           "</NFe></nfeProc>",
       "não está dentro de <NFe>"},
      {"document type with markup in a literal",
       "<!DOCTYPE NFe SYSTEM \"x><NFe>" + falso + "</NFe>\">" + abre + inf + "</NFe>",
       "<!DOCTYPE>"},
      {"document type with an internal subset",
       "<!DOCTYPE NFe [<!ENTITY e \"]>\">]>" + abre + inf + "</NFe>", "<!DOCTYPE>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    TNFeR leitor(nfe);
    leitor.Leitor.SetArquivo(c.xml);
    try {
      leitor.InterpretarXML();
      ADD_FAILURE() << "read: " << nfe.Emit.xNome;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.mensagem), std::string::npos) << e.Message();
    }
    // Whatever happened, the misplaced emitter's name must not have been stored.
    EXPECT_NE(nfe.Emit.xNome, "EMITENTE FALSO");
  }
  // Its supplementary group, signature and protocol are read where the layout puts them.
  TNFe nfe;
  // The valid arrangement: infNFeSupl inside NFe after infNFe, and protNFe after NFe in nfeProc,
  // with all three read.
  Ler(nfe, "<nfeProc xmlns=\"" + kNs + "\"><NFe>" + inf +
               "<infNFeSupl><qrCode>q</qrCode></infNFeSupl></NFe>" + prot + "</nfeProc>");
  EXPECT_EQ(nfe.Emit.xNome, "Verdadeiro");
  EXPECT_EQ(nfe.infNFeSupl.qrCode, "q");
  EXPECT_EQ(nfe.procNFe.nProt, "1");
}

// References are read in every field and attribute, as any XML parser reads them.
TEST(LeitorNFe, ReferenciasEmTodoCampoEAtributo) {
  TNFe nfe;
  // Character references appear in the namespace, in both infNFe attributes, in nItem and in field
  // text, and each must read as the character it stands for.
  Ler(nfe, "<NFe xmlns=\"http://www.portalfiscal.inf.br/&#x6E;fe\"><infNFe versao=\"&#52;.00\" "
           "Id=\"&#78;Fe35190511222333000181550010000012341123456780\"><ide><cUF>&#51;5</cUF>"
           "<dhEmi>2019-05-10T14&#58;30:00&#45;03:00</dhEmi></ide><emit><CNPJ>1122233300018&#x31;"
           "</CNPJ></emit><det nItem=\"&#49;\"><prod><CFOP>51&#48;2</CFOP><vProd>1&#48;.5&#48;"
           "</vProd></prod></det><total><ICMSTot><vNF>&#49;0.50</vNF></ICMSTot></total>"
           "</infNFe></NFe>");
  EXPECT_EQ(nfe.infNFe.ID, kId);
  EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), 4.0);
  EXPECT_EQ(nfe.Ide.cUF, 35);
  // The time has a referenced colon and a referenced minus before the offset, and is expected to
  // read as 14:30 on that date with the offset dropped.
  EXPECT_DOUBLE_EQ(nfe.Ide.dEmi, CodificarData(2019, 5, 10) + CodificarHora(14, 30, 0));
  EXPECT_EQ(nfe.Emit.CNPJCPF, "11222333000181");
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.Det[0].Prod.CFOP, "5102");
  // "1&#48;.5&#48;" reads as 10.50, which is 105000 ten-thousandths.
  EXPECT_EQ(nfe.Det[0].Prod.vProd, Currency::DeUnidades(105000));
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, Currency::DeUnidades(105000));
}

// The layout allows 990 items; a document with more is refused before any is read.
TEST(LeitorNFe, MaisDe990ItensRecusados) {
  // Exactly kMaximoDeItens items are read in full and the list holds them all.
  std::string itens;
  for (int i = 1; i <= TNFeR::kMaximoDeItens; ++i)
    itens += "<det nItem=\"" + InteiroParaTexto(i) + "\"><prod><cProd>A</cProd></prod></det>";
  TNFe nfe;
  Ler(nfe, Documento("4.00", itens + kTotal));
  EXPECT_EQ(nfe.Det.Count(), TNFeR::kMaximoDeItens);

  TNFe demais;
  TNFeR leitor(demais);
  // One det more than the limit makes the whole document fail, and the list stays empty: nothing
  // is read before the check.
  leitor.Leitor.SetArquivo(Documento("4.00", itens + "<det nItem=\"991\"/>" + kTotal));
  try {
    leitor.InterpretarXML();
    ADD_FAILURE() << "991 items read";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("mais de 990 itens"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(demais.Det.Count(), 0);
}

}  // namespace
}  // namespace fiscorra::document
