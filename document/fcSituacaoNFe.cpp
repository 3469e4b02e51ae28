/*
 * Decides what SEFAZ registered about one NF-e from its own evidence. Status-code predicates
 * classify protocol and event answers, and ChaveDaNFe with MesmaChave ties each piece of evidence
 * to the document's key. RecusaDoProtocolo accepts the document's protocol only when the key, the
 * verified digest and the environment all match. SituacaoDoProtocolo builds the state from that
 * protocol, then SituacaoComEventos lays the first cancellation for the key over it. Running
 * ExigirAssinaturaDoEmitente on the signature check first makes a protocol signed by another
 * issuer's certificate refused.
 */
#include "document/fcSituacaoNFe.h"

#include <algorithm>

#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "document/fcNFe.h"

namespace fiscorra::document {

bool StatusRegistraNFe(int cStat) {
  return cStat == 100 || cStat == 110 || cStat == 150 || cStat == 301 || cStat == 302 ||
         cStat == 303;
}

bool StatusAutorizaNFe(int cStat) { return cStat == 100 || cStat == 150; }

bool StatusCancelaNFe(int cStat) { return cStat == 101 || cStat == 151 || cStat == 155; }

bool EventoCancelaNFe(std::string_view tpEvento) {
  return tpEvento == "110111" || tpEvento == "110112";
}

bool StatusRegistraEvento(int cStat) { return cStat == 135 || cStat == 136 || cStat == 155; }

// A 155 counts only for a cancelling type: (155, "110111") is true, while (155, any other type) is
// false; 135 and 136 count for every type.
bool StatusRegistraEvento(int cStat, std::string_view tpEvento) {
  return cStat == 135 || cStat == 136 || (cStat == 155 && EventoCancelaNFe(tpEvento));
}

// An empty tpEvento marks a cancellation stated as the document's status, so it is judged by the
// cancelled-status codes; otherwise it must be a cancelling event type with a registered-event
// status.
bool TRegistroDeEvento::Cancela() const {
  return tpEvento.empty() ? StatusCancelaNFe(cStat)
                          : EventoCancelaNFe(tpEvento) && StatusRegistraEvento(cStat);
}

std::string ChaveDaNFe(const TNFe& nfe) {
  const std::string_view id = nfe.infNFe.ID;
  // 47 is "NFe" plus a 44-character key: "NFe" followed by 44 digits returns those 44 digits
  // unchanged, and any other Id goes to CaracteresDaChave.
  if (id.size() == 47 && id.substr(0, 3) == "NFe") {
    const std::string_view chave = id.substr(3);
    // ASCII letters and digits whatever the locale the program runs in (a key's own
    // characters; the reading below keeps the same ones).
    if (std::all_of(chave.begin(), chave.end(),
                    [](char c) { return core::EhLetraOuDigito(static_cast<unsigned char>(c)); }))
      return std::string(chave);
  }
  return core::CaracteresDaChave(id);
}

bool MesmaChave(std::string_view chave, std::string_view chaveDaEvidencia) {
  // An empty key never matches, so a document with no usable Id accepts no evidence; only the
  // evidence side is trimmed.
  return !chave.empty() && core::TrimView(chaveDaEvidencia) == chave;
}

std::string RecusaDoAssinante(std::string_view emitente, const TAssinaturaNFe& a) {
  if (!a.Valida) return {};
  const std::string doc = core::Trim(emitente);
  // An 11-character document is a CPF and must match whole; otherwise both must be 14-character
  // CNPJs sharing their first 8 characters, so 12345678000199 accepts a certificate for
  // 12345678000270.
  const bool pessoa = doc.size() == 11;
  if (pessoa ? a.CPFAssinante == doc
             : doc.size() == 14 && a.CNPJAssinante.size() == 14 &&
                   a.CNPJAssinante.compare(0, 8, doc, 0, 8) == 0)
    return {};
  const std::string certificado =
      !a.CNPJAssinante.empty() ? "certificado do CNPJ " + a.CNPJAssinante
      : !a.CPFAssinante.empty() ? "certificado do CPF " + a.CPFAssinante
                                : std::string("certificado sem o CNPJ ou CPF do titular");
  return "assinatura de outro emitente (" + certificado + ", emitente " +
         (pessoa ? "CPF " : "CNPJ ") + (doc.empty() ? std::string("não informado") : doc) + ")";
}

void ExigirAssinaturaDoEmitente(const TNFe& nfe, TAssinaturaNFe& a) {
  std::string recusa = RecusaDoAssinante(nfe.Emit.CNPJCPF, a);
  if (recusa.empty()) return;
  a.Valida = false;
  // The digest is dropped with Valida so the rule that Digest is empty unless Valida still holds.
  a.Digest.clear();
  a.Motivo = std::move(recusa);
}

std::string RecusaDoProtocolo(const TNFe& nfe, const TAssinaturaNFe& assinatura,
                              std::string_view chNFe, std::string_view digVal, int cStat,
                              core::TfcTipoAmbiente tpAmb) {
  const std::string chave = ChaveDaNFe(nfe);
  // The key is checked first, so evidence for another document is refused whatever its status.
  if (!MesmaChave(chave, chNFe))
    return "protocolo de outra chave (" + core::Trim(chNFe) + ", não " + chave + ")";
  // A status that registers nothing (a rejection, say) is taken as the document's without any
  // signature, digest or environment check.
  if (!StatusRegistraNFe(cStat)) return {};
  if (!assinatura.Valida)
    return assinatura.Motivo.empty() ? std::string("assinatura não verificada") : assinatura.Motivo;
  if (assinatura.Digest.empty() || core::Trim(digVal) != assinatura.Digest)
    return "protocolo de outro conteúdo (digVal " + core::Trim(digVal) +
           ", digest do documento " + assinatura.Digest + ")";
  if (tpAmb != nfe.Ide.tpAmb)
    return std::string("protocolo de outro ambiente (") +
           (tpAmb == core::TfcTipoAmbiente::taProducao ? "produção" : "homologação") +
           " para um documento de " +
           (nfe.Ide.tpAmb == core::TfcTipoAmbiente::taProducao ? "produção" : "homologação") + ")";
  return {};
}

bool ProtocoloDaNFe(const TNFe& nfe, const TAssinaturaNFe& assinatura, std::string_view chNFe,
                    std::string_view digVal, int cStat, core::TfcTipoAmbiente tpAmb) {
  return RecusaDoProtocolo(nfe, assinatura, chNFe, digVal, cStat, tpAmb).empty();
}

TSituacaoNFe SituacaoDoProtocolo(const TNFe& nfe, const TAssinaturaNFe& assinatura) {
  TSituacaoNFe s;
  const TProcNFe& p = nfe.procNFe;
  // A protocol that registers the document names its number; one without is no protocol.
  const bool semNumero = StatusRegistraNFe(p.cStat) && core::Trim(p.nProt).empty();
  if (p.cStat != 0 && !semNumero)
    s.Recusa = RecusaDoProtocolo(nfe, assinatura, p.chNFe, p.digVal, p.cStat, p.tpAmb);
  // Only an accepted protocol sets cStat and xMotivo; a registering one also sets Estado, 100 or
  // 150 authorised and 110 or 301 to 303 denied.
  if (p.cStat != 0 && !semNumero && s.Recusa.empty()) {
    s.cStat = p.cStat;
    s.xMotivo = p.xMotivo;
    if (StatusRegistraNFe(p.cStat)) {
      s.Estado = StatusAutorizaNFe(p.cStat) ? TEstadoNFe::enAutorizada : TEstadoNFe::enDenegada;
      s.nProt = p.nProt;
      s.dhRecbto = p.dhRecbto;
    }
  }
  return s;
}

TSituacaoNFe SituacaoComEventos(TSituacaoNFe s, std::string_view chave,
                                const std::vector<TRegistroDeEvento>& eventos) {
  for (const TRegistroDeEvento& e : eventos) {
    // Events are scanned in order; the first cancellation for this key wins and overrides any
    // protocol state, denied included.
    if (!MesmaChave(chave, e.chNFe) || !e.Cancela()) continue;
    s.Estado = TEstadoNFe::enCancelada;
    s.cStat = e.cStat;
    s.xMotivo = e.xMotivo;
    s.nProtCancelamento = e.nProt;
    s.dhCancelamento = e.dhRegEvento;
    break;
  }
  return s;
}

TSituacaoNFe SituacaoDaNFe(const TNFe& nfe, const TAssinaturaNFe& assinatura,
                           const std::vector<TRegistroDeEvento>& eventos) {
  return SituacaoComEventos(SituacaoDoProtocolo(nfe, assinatura), ChaveDaNFe(nfe), eventos);
}

bool StatusRegistraInutilizacao(int cStat) { return cStat == 102; }

}  // namespace fiscorra::document
