// The taxpayer-register answer reader: refuses only with core::Exception; a read answer holds
// infCons and at least
// one entry, no more than the infCad groups (or one empty entry without any); what was read
// comes from the answer (CNPJ and CPF are zero-filled on the left, so only their digits are).
#include <algorithm>

#include "fuzz/Resposta.h"
#include "webservices/mensagens/fcRetConsCad.h"

using namespace fiscorra;

namespace {
// A zero-filled document (filled up to its size in characters, not bytes): what follows the
// leading zeros (and any blanks among them) comes from the answer.
void ExigirDocumento(const fuzz::Resposta& r, const std::string& doc, const char* campo) {
  std::string_view s = doc;
  while (!s.empty() && (s.front() == '0' || fuzz::BrancoOuControle(s.front()))) s.remove_prefix(1);
  fuzz::ExigirLido(r, s, campo, true);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const fuzz::Resposta r = fuzz::PrepararResposta(entrada);
  const auto lido = fuzz::Ler(r, {"retConsCad"}, webservices::LerRetConsCad);
  if (!lido) return 0;
  const webservices::TRetConsCad& ret = *lido;
  const auto itens = static_cast<std::size_t>(ret.InfCad.Count());
  FSC_EXIGIR(itens <= std::max<std::size_t>(1, fuzz::Grupos(r, "infCad")));
  FSC_EXIGIR(fuzz::Contem(r, "infCons"));
  FSC_EXIGIR(itens >= 1);
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  fuzz::ExigirLido(r, ret.UF, "UF");
  fuzz::ExigirLido(r, ret.IE, "IE");
  ExigirDocumento(r, ret.CNPJ, "CNPJ");
  ExigirDocumento(r, ret.CPF, "CPF");
  for (int i = 0; i < ret.InfCad.Count(); ++i) {
    const auto& c = ret.InfCad.Items(i);
    ExigirDocumento(r, c.CNPJ, "infCad/CNPJ");
    ExigirDocumento(r, c.CPF, "infCad/CPF");
    for (const std::string* t : {&c.IE, &c.UF, &c.xNome, &c.xFant, &c.xRegApur, &c.IEUnica,
                                 &c.IEAtual, &c.xLgr, &c.nro, &c.xCpl, &c.xBairro, &c.xMun})
      fuzz::ExigirLido(r, *t, "infCad");
  }
  return 0;
}
