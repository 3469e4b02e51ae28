// The number-voiding answer reader: any answer is read or refused with core::Exception, a read
// answer holds retInutNFe or infInut, and what was read comes from the answer.
#include "fuzz/Resposta.h"
#include "webservices/mensagens/fcRetInutNFe.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const fuzz::Resposta r = fuzz::PrepararResposta(entrada);
  const auto lido = fuzz::Ler(r, {"retInutNFe", "procInutNFe", "inutNFe"}, webservices::LerRetInutNFe);
  if (!lido) return 0;
  const webservices::TRetInutNFe& ret = *lido;
  FSC_EXIGIR(fuzz::Contem(r, "retInutNFe") || fuzz::Contem(r, "infInut"));
  fuzz::ExigirLido(r, ret.Id, "Id");
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  fuzz::ExigirLido(r, ret.CNPJ, "CNPJ");
  fuzz::ExigirLido(r, ret.nProt, "nProt");
  fuzz::ExigirLido(r, ret.xJust, "xJust");
  return 0;
}
