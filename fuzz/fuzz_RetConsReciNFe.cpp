// The receipt-query answer reader: refuses only with core::Exception; protocols are read only for a processed
// batch, one per protNFe group at most, each kept as a piece of the answer; what was read
// comes from the answer.
#include "fuzz/Resposta.h"
#include "webservices/mensagens/fcRetConsReciNFe.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const fuzz::Resposta r = fuzz::PrepararResposta(entrada);
  const auto lido = fuzz::Ler(r, {"retConsReciNFe"}, [](const webservices::TElementoResposta& e) {
    return webservices::LerRetConsReciDFe(e, "NFe");
  });
  if (!lido) return 0;
  const webservices::TRetConsReciDFe& ret = *lido;
  FSC_EXIGIR(fuzz::Contem(r, "retConsReciNFe"));
  if (ret.cStat != 104) FSC_EXIGIR(ret.ProtDFe.Count() == 0);
  FSC_EXIGIR(static_cast<std::size_t>(ret.ProtDFe.Count()) <= fuzz::Grupos(r, "protNFe"));
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.nRec, "nRec");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  fuzz::ExigirLido(r, ret.xMsg, "xMsg");
  for (int i = 0; i < ret.ProtDFe.Count(); ++i) {
    const auto& p = ret.ProtDFe.Items(i);
    fuzz::ExigirGrupo(r, p.XmlDoProtocolo, "protNFe", "protNFe");
    fuzz::ExigirLido(r, p.Id, "Id");
    fuzz::ExigirLido(r, p.verAplic, "verAplic");
    fuzz::ExigirLido(r, p.chDFe, "chNFe");
    fuzz::ExigirLido(r, p.nProt, "nProt");
    fuzz::ExigirLido(r, p.digVal, "digVal");
    fuzz::ExigirLido(r, p.xMotivo, "xMotivo");
  }
  return 0;
}
