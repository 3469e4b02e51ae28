// The service-status answer reader: any answer is read or refused with core::Exception, a read
// answer holds its element, and what was read comes from the answer.
#include "fuzz/Resposta.h"
#include "webservices/mensagens/fcRetConsStatServ.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const fuzz::Resposta r = fuzz::PrepararResposta(entrada);
  const auto lido = fuzz::Ler(r, {"retConsStatServ"}, webservices::LerRetConsStatServ);
  if (!lido) return 0;
  const webservices::TRetConsStatServ& ret = *lido;
  FSC_EXIGIR(fuzz::Contem(r, "retConsStatServ"));
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  fuzz::ExigirLido(r, ret.xObs, "xObs");
  return 0;
}
