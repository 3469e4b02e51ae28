// The document-status answer reader: any answer is read or refused with core::Exception; the
// events are no more than the procEventoNFe groups, each kept as a piece of the answer, and a
// second reading gives the same; what was read comes from the answer.
#include "fuzz/Resposta.h"
#include "webservices/mensagens/fcRetConsSitNFe.h"

using namespace fiscorra;

namespace {
void ExigirEvento(const fuzz::Resposta& r, const webservices::TRetEventoNFe& e) {
  fuzz::ExigirGrupo(r, e.XML, "procEventoNFe", "procEventoNFe");
  fuzz::ExigirLido(r, e.versao, "evento/versao");
  fuzz::ExigirLido(r, e.verAplic, "evento/verAplic");
  fuzz::ExigirLido(r, e.xMotivo, "evento/xMotivo");
  fuzz::ExigirLido(r, e.InfEvento.Id, "evento/Id");
  fuzz::ExigirLido(r, e.InfEvento.chNFe, "evento/chNFe");
  fuzz::ExigirLido(r, e.InfEvento.detEvento.xJust, "evento/xJust");
  fuzz::ExigirLido(r, e.InfEvento.detEvento.nProt, "evento/nProt");
  fuzz::ExigirLido(r, e.signature.DigestValue, "evento/DigestValue");
  for (int i = 0; i < e.retEvento.Count(); ++i) {
    const auto& inf = e.retEvento.Items(i).RetInfEvento;
    fuzz::ExigirGrupo(r, inf.XML, "retEvento/infEvento", "infEvento");
    fuzz::ExigirLido(r, inf.xMotivo, "retEvento/xMotivo");
    fuzz::ExigirLido(r, inf.nProt, "retEvento/nProt");
    fuzz::ExigirLido(r, inf.chNFe, "retEvento/chNFe");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const fuzz::Resposta r = fuzz::PrepararResposta(entrada);
  const auto lido = fuzz::Ler(r, {"retConsSitNFe"}, webservices::LerRetConsSitNFe);
  if (!lido) return 0;
  const webservices::TRetConsSitNFe& ret = *lido;
  const int eventos = ret.procEventoNFe.Count();
  FSC_EXIGIR(fuzz::Contem(r, "retConsSitNFe"));
  FSC_EXIGIR(static_cast<std::size_t>(eventos) <= fuzz::Grupos(r, "procEventoNFe"));
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.nRec, "nRec");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  fuzz::ExigirLido(r, ret.chNfe, "chNFe");
  fuzz::ExigirGrupo(r, ret.XMLprotNFe, "protNFe", "protNFe");
  fuzz::ExigirLido(r, ret.protNFe.verAplic, "protNFe/verAplic");
  fuzz::ExigirLido(r, ret.protNFe.chNFe, "protNFe/chNFe");
  fuzz::ExigirLido(r, ret.protNFe.nProt, "protNFe/nProt");
  fuzz::ExigirLido(r, ret.protNFe.digVal, "protNFe/digVal");
  fuzz::ExigirLido(r, ret.protNFe.xMotivo, "protNFe/xMotivo");
  fuzz::ExigirLido(r, ret.retCancNFe.xMotivo, "infCanc/xMotivo");
  fuzz::ExigirLido(r, ret.retCancNFe.chNFE, "infCanc/chNFe");
  fuzz::ExigirLido(r, ret.retCancNFe.nProt, "infCanc/nProt");
  for (int i = 0; i < eventos; ++i) ExigirEvento(r, ret.procEventoNFe.Items(i).RetEventoNFe);

  // A second reading of the same answer gives the same result and the same events.
  const auto outra = fuzz::Ler(r, {"retConsSitNFe"}, webservices::LerRetConsSitNFe);
  FSC_EXIGIR(outra && outra->procEventoNFe.Count() == eventos && outra->cStat == ret.cStat);
  return 0;
}
