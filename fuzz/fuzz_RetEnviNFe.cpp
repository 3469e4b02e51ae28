// The batch-submission answer reader: never raises, a read answer holds its group, and what
// was read comes from the answer.
#include "fuzz/Resposta.h"
#include "webservices/fcRetEnviNFe.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const fuzz::Resposta r = fuzz::PrepararResposta(entrada);
  webservices::TretEnvNFe ret;
  ret.Leitor.SetArquivo(r.texto);
  const bool lido = ret.AnalisarRetorno();
  if (lido) FSC_EXIGIR(fuzz::Contem(r.texto, "retEnviNFe"));
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  fuzz::ExigirLido(r, ret.infRec.nRec, "nRec");
  return 0;
}
