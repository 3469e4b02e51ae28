// The event answer reader (and the reader of a stored evento): any text is read or refused
// with core::Exception only; a read text holds evento, retEnvEvento or retEvento; the answers read are
// no more than the infEvento groups and each pending key list no longer than its groups; the
// groups kept are pieces of the text and what was read comes from it.
#include "fuzz/Resposta.h"
#include "webservices/mensagens/fcRetEnvEventoNFe.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const fuzz::Resposta r = fuzz::PrepararResposta(entrada);
  const auto lido = fuzz::Ler(r, {"retEnvEvento", "retEvento", "procEventoNFe", "evento"},
                              webservices::LerRetEventoNFe);
  if (!lido) return 0;
  const webservices::TRetEventoNFe& ret = *lido;
  FSC_EXIGIR(fuzz::Contem(r, "evento") || fuzz::Contem(r, "retEnvEvento") ||
             fuzz::Contem(r, "retEvento"));
  const std::size_t infEventos = fuzz::Grupos(r, "infEvento");
  FSC_EXIGIR(static_cast<std::size_t>(ret.retEvento.Count()) <= infEventos);
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  const auto& inf = ret.InfEvento;
  for (const std::string* t : {&inf.Id, &inf.CNPJ, &inf.chNFe, &inf.detEvento.xCorrecao,
                               &inf.detEvento.nProt, &inf.detEvento.xJust,
                               &inf.detEvento.verAplic, &inf.detEvento.IE,
                               &inf.detEvento.dest.UF, &inf.detEvento.dest.IE,
                               &inf.detEvento.dest.idEstrangeiro})
    fuzz::ExigirLido(r, *t, "evento");
  fuzz::ExigirLido(r, ret.signature.URI, "Reference URI");
  fuzz::ExigirLido(r, ret.signature.DigestValue, "DigestValue");
  fuzz::ExigirLido(r, ret.signature.SignatureValue, "SignatureValue");
  fuzz::ExigirLido(r, ret.signature.X509Certificate, "X509Certificate");
  const std::size_t pendentes = fuzz::Grupos(r, "chNFePend");
  for (int i = 0; i < ret.retEvento.Count(); ++i) {
    const auto& e = ret.retEvento.Items(i).RetInfEvento;
    fuzz::ExigirGrupo(r, e.XML, "infEvento", "infEvento");
    for (const std::string* t : {&e.Id, &e.verAplic, &e.xMotivo, &e.chNFe, &e.xEvento,
                                 &e.CNPJDest, &e.emailDest, &e.nProt})
      fuzz::ExigirLido(r, *t, "retEvento/infEvento");
    FSC_EXIGIR(static_cast<std::size_t>(e.chNFePend.Count()) <= pendentes);
    for (int j = 0; j < e.chNFePend.Count(); ++j)
      fuzz::ExigirLido(r, e.chNFePend.Items(j).ChavePend, "chNFePend");
  }
  return 0;
}
