// The number-voiding answer reader: any answer is read or refused without raising, a read
// answer holds retInutNFe or infInut, and what was read comes from the answer.
#include "fuzz/Resposta.h"
#include "webservices/fcRetInutNFe.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const fuzz::Resposta r = fuzz::PrepararResposta(entrada);
  webservices::TRetInutNFe ret;
  ret.Leitor.SetArquivo(r.texto);
  const bool lido = ret.AnalisarRetorno();
  if (lido)
    FSC_EXIGIR(fuzz::Contem(r.texto, "retInutNFe") || fuzz::Contem(r.texto, "infInut"));
  fuzz::ExigirLido(r, ret.Id, "Id");
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  fuzz::ExigirLido(r, ret.CNPJ, "CNPJ");
  fuzz::ExigirLido(r, ret.nProt, "nProt");
  fuzz::ExigirLido(r, ret.xJust, "xJust");
  return 0;
}
