/*
 * Checks an NF-e model against the SEFAZ business rules without contacting SEFAZ.
 * ConferirRegrasSefaz builds one rule context holding the document, three settings, the current
 * UTC instant and an instant five minutes later. It then runs the document, items-and-totals and
 * payment rule groups in that order and turns the lines they collect into one error text.
 * ConferirChaveNFe compares infNFe.ID, piece by piece, with the fields the access key is built
 * from.
 */
#include "webservices/regras/FscNFeRegrasSefaz.h"

#include <charconv>

#include "core/FscDFeUtil.h"
#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/fcAuxiliar.h"
#include "core/fcConversao.h"
#include "webservices/regras/FscNFeRegrasSefaz_Regras.h"

namespace fiscorra::webservices {

namespace regras {

bool Vazio(std::string_view s) { return core::Trim(s).empty(); }

std::string DocumentoSemMascara(std::string_view s) { return core::CNPJCPFSemMascara(s); }

// Takes the first two decimal digits of the municipality code: 3550308 gives 35, while a one-digit
// code such as 7 gives 7; anything from_chars cannot fully read gives 0.
int PrefixoUF(int codigoMunicipio) {
  const std::string texto = std::to_string(codigoMunicipio).substr(0, 2);
  int valor = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (erro != std::errc() || fim != texto.data() + texto.size()) return 0;
  return valor;
}

// Prefers the offset read with the document for this local time and falls back to the issuing
// state's offset at that time before converting to UTC.
TDateTime Instante(const TNFe& nfe, TDateTime local, const core::TFusoLido& fuso) {
  std::string deslocamento = fuso.Para(local);
  if (deslocamento.empty())
    deslocamento = core::FusoHorarioDaUF(core::SiglaDoCodigoUF(nfe.Ide.cUF), local);
  return core::InstanteUtc(local, deslocamento);
}

}  // namespace regras

bool ConferirChaveNFe(const document::TNFe& nfe) {
  using core::Int64ComZeros;
  const std::string chave = "NFe" + core::CaracteresDaChave(nfe.infNFe.ID);
  const auto data = core::DecodificarDataHora(nfe.Ide.dEmi);
  const std::string partes[] = {
      Int64ComZeros(nfe.Ide.cUF, 2),
      Int64ComZeros(data.ano % 100, 2),
      Int64ComZeros(data.mes, 2),
      core::ZerosEsquerda(core::CNPJCPFSemMascara(nfe.Emit.CNPJCPF), 14),
      Int64ComZeros(nfe.Ide.modelo, 2),
      Int64ComZeros(nfe.Ide.serie, 3),
      Int64ComZeros(nfe.Ide.nNF, 9),
      core::TipoEmissaoParaStr(nfe.Ide.tpEmis),
      Int64ComZeros(nfe.Ide.cNF, 8),
  };
  std::size_t posicao = 3;  // after "NFe"
  for (const auto& parte : partes) {
    // The position check keeps compare from throwing when the ID is shorter than the parts; a
    // shorter remaining text compares unequal, so a truncated ID returns false.
    if (posicao > chave.size() || chave.compare(posicao, parte.size(), parte) != 0) return false;
    posicao += parte.size();
  }
  return true;
}

bool ConferirRegrasSefaz(const document::TNFe& nfe, const TConfiguracoesNFe& conf,
                         std::string& erros) {
  const core::TDateTime agora = core::AgoraUtc();
  regras::ContextoRegras c{nfe,
                           conf.Geral().FormaEmissao,
                           conf.WebServices().Ambiente,
                           conf.WebServices().UFCodigo(),
                           agora,
                           agora + 5 * regras::kMinuto,
                           {}};
  regras::ConferirDocumento(c);
  regras::ConferirItensETotais(c);
  regras::ConferirPagamentos(c);

  erros.clear();
  // Rule groups only append failure lines, so an empty buffer means every rule passed.
  if (c.linhas.empty()) return true;
  erros = "Erro(s) nas Regras de negócios da nota: " + std::to_string(nfe.Ide.nNF) + "\r\n" +
          c.linhas;
  return false;
}

}  // namespace fiscorra::webservices
