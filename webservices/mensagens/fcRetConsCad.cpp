#include "webservices/mensagens/fcRetConsCad.h"

#include <cstdint>
#include <string_view>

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

// A text field of the header (infCons): the first of that name that lies in no infCad entry,
// so that the header's IE, CNPJ or CPF is never an entry's (a header that leaves one out has
// none), while a field that broken markup put one level deeper is still found.
std::string DoCabecalho(const TElementoResposta& cons, std::string_view nome) {
  const core::TIndiceXml& x = cons.Indice();
  for (const TElementoResposta& e : cons.Grupos(nome)) {
    bool emEntrada = false;
    for (std::int64_t p = x[e.Posicao()].pai;
         p >= 0 && static_cast<std::size_t>(p) != cons.Posicao() && !emEntrada;
         p = x[static_cast<std::size_t>(p)].pai)
      emEntrada = x.NomeLocal(static_cast<std::size_t>(p)) == "infCad";
    if (!emEntrada) return core::Trim(e.Valor());
  }
  return {};
}

}  // namespace

TRetConsCad LerRetConsCad(const TElementoResposta& e) {
  TRetConsCad r;
  r.versao = e.Atributo("versao");
  const TElementoResposta cons = e.ProprioOuGrupo("infCons");
  if (!cons) throw core::Exception("Resposta retConsCad sem infCons");
  // The header's own fields (the query as SEFAZ took it), never those of an entry: an entry
  // names its own IE, CNPJ or CPF, and a header that leaves one out has none.
  r.CNPJ = DocumentoCompleto(DoCabecalho(cons, "CNPJ"), 14);
  r.CPF = DocumentoCompleto(DoCabecalho(cons, "CPF"), 11);
  r.verAplic = DoCabecalho(cons, "verAplic");
  r.cStat = cons.Inteiro("cStat");
  r.xMotivo = DoCabecalho(cons, "xMotivo");
  r.UF = DoCabecalho(cons, "UF");
  r.IE = DoCabecalho(cons, "IE");
  r.dhCons = cons.DataHora("dhCons");
  r.cUF = cons.Inteiro("cUF");

  for (const TElementoResposta& cad : cons.Grupos("infCad")) {
    TInfCadCollectionItem& item = r.InfCad.NovoItem();
    item.CNPJ = DocumentoCompleto(cad.Texto("CNPJ"), 14);
    item.CPF = DocumentoCompleto(cad.Texto("CPF"), 11);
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
