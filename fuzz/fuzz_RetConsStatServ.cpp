// The service-status answer reader: any answer is read or refused without raising, a read
// answer holds its group, and what was read comes from the answer.
#include "fuzz/Resposta.h"
#include "webservices/fcRetConsStatServ.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const fuzz::Resposta r = fuzz::PrepararResposta(entrada);
  webservices::TRetConsStatServ ret;
  ret.Leitor.SetArquivo(r.texto);
  if (!ret.AnalisarRetorno()) return 0;
  FSC_EXIGIR(fuzz::Contem(r.texto, "retConsStatServ"));
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  fuzz::ExigirLido(r, ret.xObs, "xObs");
  return 0;
}
