/*
 * Reads a number-voiding answer, and compares an answer with the request it answers. LerRetInutNFe
 * takes the Id from a request inutNFe when one is present. It then reads the fields from
 * retInutNFe or, lacking it, from infInut. DiferencasDaInutilizacao normalises the issuer through
 * EmitenteDaInutilizacao and reads the integer fields by value before comparing, listing only
 * fields the answer fills.
 */
#include "webservices/mensagens/fcRetInutNFe.h"

#include <cstdint>
#include <string_view>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"

namespace fiscorra::webservices {

TRetInutNFe LerRetInutNFe(const TElementoResposta& e) {
  TRetInutNFe r;
  // A processed voiding holds the request (inutNFe) before the answer.
  if (const TElementoResposta pedido = e.ProprioOuGrupo("inutNFe"))
    r.Id = pedido.Grupo("infInut").Atributo("Id");

  TElementoResposta g = e.ProprioOuGrupo("retInutNFe");
  // Without a retInutNFe, an infInut is read in its place.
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
  // xJust comes from an infInut of `e`, not from `g`, so it is read from the same place whichever
  // group supplied the other fields.
  r.xJust = e.ProprioOuGrupo("infInut").Texto("xJust");
  return r;
}

std::string EmitenteDaInutilizacao(const TElementoResposta& infInut) {
  const std::string d = core::CNPJCPFSemMascara(infInut.CNPJCPF());
  // Example: an 11-digit CPF gains three leading zeros; a 14-digit CNPJ, or one with letters, is
  // returned as it stands.
  if (!d.empty() && core::TextoNumerico(d) && d.size() < 14) return core::ZerosEsquerda(d, 14);
  return d;
}

std::string DiferencasDaInutilizacao(const TElementoResposta& pedido,
                                     const TElementoResposta& resposta) {
  std::string diferencas;
  auto comparar = [&](std::string_view rotulo, const std::string& pedida,
                      const std::string& respondida) {
    // A field the answer leaves empty is never a difference; an empty request value is shown as
    // "nenhum".
    if (respondida.empty() || respondida == pedida) return;
    diferencas += (diferencas.empty() ? "" : ", ") + std::string(rotulo) + " " + respondida +
                  " (pedido: " + (pedida.empty() ? "nenhum" : pedida) + ")";
  };
  // Integers compare by value: a series or a year may come with or without leading zeros.
  auto numero = [](const TElementoResposta& inf, std::string_view nome) {
    const std::string t = core::Trim(inf.Texto(nome));
    if (t.empty()) return t;
    std::int64_t v = 0;
    // Text that is not an integer is compared as trimmed text. Example: a serie of "007" and one
    // of "7" both give "7".
    if (!core::LerInteiro(t, v)) return t;
    return std::to_string(nome == "ano" ? v % 100 : v);  // the year goes with two digits
  };
  comparar("CNPJ/CPF", EmitenteDaInutilizacao(pedido), EmitenteDaInutilizacao(resposta));
  // tpAmb is compared as a number too, like the five fields after it.
  for (const char* campo : {"tpAmb", "ano", "mod", "serie", "nNFIni", "nNFFin"})
    comparar(campo, numero(pedido, campo), numero(resposta, campo));
  return diferencas;
}

}  // namespace fiscorra::webservices
