// The batch-submission answer reader: is read or refused with core::Exception, a read answer holds
// its element, and what
// was read comes from the answer.
#include "fuzz/Resposta.h"
#include "webservices/mensagens/fcRetEnviNFe.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const fuzz::Resposta r = fuzz::PrepararResposta(entrada);
  const auto lido = fuzz::Ler(r, {"retEnviNFe"}, webservices::LerRetEnviNFe);
  if (!lido) return 0;
  const webservices::TretEnvNFe& ret = *lido;
  FSC_EXIGIR(fuzz::Contem(r, "retEnviNFe"));
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  fuzz::ExigirLido(r, ret.infRec.nRec, "nRec");
  return 0;
}
