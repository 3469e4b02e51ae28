// The CSC administration answer reader: refuses only with core::Exception; a read answer holds
// its element and at
// least one CSC item, no more than the dadosCsc groups (or one empty item without any); what
// was read comes from the answer.
#include <algorithm>

#include "fuzz/Resposta.h"
#include "webservices/mensagens/fcRetAdmCscNFCe.h"

using namespace fiscorra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const fuzz::Resposta r = fuzz::PrepararResposta(entrada);
  const auto lido = fuzz::Ler(r, {"retAdmCscNFCe"}, webservices::LerRetAdmCSCNFCe);
  if (!lido) return 0;
  const webservices::TRetAdmCSCNFCe& ret = *lido;
  const auto itens = static_cast<std::size_t>(ret.dadosCsc.Count());
  FSC_EXIGIR(itens <= std::max<std::size_t>(1, fuzz::Grupos(r, "dadosCsc")));
  FSC_EXIGIR(fuzz::Contem(r, "retAdmCscNFCe"));
  FSC_EXIGIR(itens >= 1);
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  for (int i = 0; i < ret.dadosCsc.Count(); ++i)
    fuzz::ExigirLido(r, ret.dadosCsc.Items(i).codigoCsc, "codigoCsc");
  return 0;
}
