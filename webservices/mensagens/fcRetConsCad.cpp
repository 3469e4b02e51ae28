#include "webservices/mensagens/fcRetConsCad.h"

#include "core/FscDFeException.h"
#include "core/FscUtil.h"

namespace fiscorra::webservices {

namespace {

// A CNPJ or CPF as read: trimmed, and zero-filled on the left when shorter than its size.
std::string DocumentoCompleto(const std::string& valor, int tamanho) {
  std::string s = core::Trim(valor);
  if (!s.empty() && core::TamanhoTexto(s) < tamanho) s = core::CompletarEsquerda(s, tamanho, '0');
  return s;
}

}  // namespace

TRetConsCad LerRetConsCad(const TElementoResposta& e) {
  TRetConsCad r;
  r.versao = e.Atributo("versao");
  const TElementoResposta cons = e.ProprioOuGrupo("infCons");
  if (!cons) throw core::Exception("Resposta retConsCad sem infCons");
  r.CNPJ = DocumentoCompleto(cons.Texto("CNPJ"), 14);
  r.CPF = DocumentoCompleto(cons.Texto("CPF"), 11);
  r.verAplic = cons.Texto("verAplic");
  r.cStat = cons.Inteiro("cStat");
  r.xMotivo = cons.Texto("xMotivo");
  r.UF = cons.Texto("UF");
  r.IE = cons.Texto("IE");
  r.dhCons = cons.DataHora("dhCons");
  r.cUF = cons.Inteiro("cUF");

  for (const TElementoResposta& cad : cons.Grupos("infCad")) {
    r.CNPJ = DocumentoCompleto(cad.Texto("CNPJ"), 14);
    r.CPF = DocumentoCompleto(cad.Texto("CPF"), 11);
    TInfCadCollectionItem& item = r.InfCad.NovoItem();
    item.CNPJ = r.CNPJ;
    item.CPF = r.CPF;
    item.IE = cad.Texto("IE");
    item.UF = cad.Texto("UF");
    item.cSit = cad.Inteiro("cSit");
    item.indCredNFe = cad.Inteiro("indCredNFe");
    item.indCredCTe = cad.Inteiro("indCredCTe");
    item.xNome = cad.Texto("xNome");
    item.xFant = cad.Texto("xFant");
    item.xRegApur = cad.Texto("xRegApur");
    item.CNAE = cad.Inteiro("CNAE");
    item.dIniAtiv = cad.Data("dIniAtiv");
    item.dUltSit = cad.Data("dUltSit");
    item.dBaixa = cad.Data("dBaixa");
    item.IEUnica = cad.Texto("IEUnica");
    item.IEAtual = cad.Texto("IEAtual");
    item.xLgr = cad.Texto("xLgr");
    item.nro = cad.Texto("nro");
    item.xCpl = cad.Texto("xCpl");
    item.xBairro = cad.Texto("xBairro");
    item.cMun = cad.Inteiro("cMun");
    item.xMun = cad.Texto("xMun");
    item.CEP = cad.Inteiro("CEP");
  }
  if (r.InfCad.Count() == 0) r.InfCad.NovoItem();
  return r;
}

}  // namespace fiscorra::webservices
