#include "webservices/mensagens/fcRetInutNFe.h"

#include "core/FscDFeException.h"

namespace fiscorra::webservices {

TRetInutNFe LerRetInutNFe(const TElementoResposta& e) {
  TRetInutNFe r;
  // A processed voiding holds the request (inutNFe) before the answer.
  if (const TElementoResposta pedido = e.ProprioOuGrupo("inutNFe"))
    r.Id = pedido.Grupo("infInut").Atributo("Id");

  TElementoResposta g = e.ProprioOuGrupo("retInutNFe");
  if (!g) g = e.ProprioOuGrupo("infInut");
  if (!g) throw core::Exception("Resposta sem retInutNFe nem infInut");

  LerCabecalhoDaResposta(g, r);
  r.ano = g.Inteiro("ano");
  r.CNPJ = g.Texto("CNPJ");
  r.CPF = g.Texto("CPF");
  r.Modelo = g.Inteiro("mod");
  r.Serie = g.Inteiro("serie");
  r.nNFIni = g.Inteiro("nNFIni");
  r.nNFFin = g.Inteiro("nNFFin");
  r.dhRecbto = g.DataHora("dhRecbto");
  r.nProt = g.Texto("nProt");
  r.xJust = e.ProprioOuGrupo("infInut").Texto("xJust");
  return r;
}

}  // namespace fiscorra::webservices
