#pragma once
// What SEFAZ registered about one document, decided in one place from the document's own
// evidence: its authorisation protocol (the same access key, the document's environment, and
// the digest of the content its signature was verified to sign) and the cancellations
// registered for its key. An answer that rejects a request
// (a rate limit, a malformed request, a document unknown to the service asked) is no evidence
// and never enters here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataHora.h"
#include "core/fcConversao.h"

namespace fiscorra::document {

class TNFe;

// Status codes that register the document at SEFAZ: authorised (100, 150 out of time) or
// denied use (110, 301 to 303).
bool StatusRegistraNFe(int cStat);
// Authorised: 100, 150.
bool StatusAutorizaNFe(int cStat);
// The document cancelled, as a status answer states it: 101, 151, 155.
bool StatusCancelaNFe(int cStat);
// Event types that cancel an NF-e: cancellation (110111) and cancellation by substitution
// (110112).
bool EventoCancelaNFe(std::string_view tpEvento);
// An event registered: 135, 136, 155.
bool StatusRegistraEvento(int cStat);
// An event of this type registered: 135 or 136 for any type; 155 (a cancellation registered out
// of time) only for a type that cancels the NF-e.
bool StatusRegistraEvento(int cStat, std::string_view tpEvento);

// One registration SEFAZ made for a document's key, as an answer or a stored file gave it.
struct TRegistroDeEvento {
  std::string chNFe;
  // The event type's code ("110111"); empty for a cancellation an answer stated as the
  // document's own status (101, 151, 155), with or without its old cancellation protocol.
  std::string tpEvento;
  int cStat = 0;
  std::string nProt;
  core::TDateTime dhRegEvento = 0;
  std::string xMotivo;
  // The environment the event was registered in, when the evidence proved it (a processed
  // event whose request and answer agree on it); an invoice of the other environment ignores
  // the registration.
  std::optional<core::TfcTipoAmbiente> tpAmb;

  bool Cancela() const;  // a registered cancellation (either form)
};

// What checking the document's signature found, given by whoever holds the document's text
// (this layer reads no signature itself). The digest is the one computed from the canonical
// content of the infNFe the document shows, and is given only when the whole signature holds:
// its reference names that infNFe, the digest matches and the SignatureValue verifies with the
// certificate of KeyInfo. A document whose signature was never checked (one built in memory,
// say) has none, and no protocol makes it authorised.
struct TAssinaturaNFe {
  bool Valida = false;
  std::string Digest;  // Base64, as digVal writes it; empty unless Valida
  std::string Motivo;  // why the signature does not hold ("assinatura inválida: ...")
  // Who the signing certificate names as its holder (CNPJ, or CPF for a person); given only
  // when the signature verifies.
  std::string CNPJAssinante;
  std::string CPFAssinante;
  // What the document's content is, whatever its signature: the SHA-1 digest (Base64) of the
  // canonical form of the infNFe it shows, as a valid SHA-1 signature's Digest is. Kept only
  // where it differs from Digest (a signature that does not hold, or of another algorithm);
  // read it through DigestDoConteudo. Empty both when the content could not be put in canonical
  // form.
  std::string Conteudo;

  const std::string& DigestDoConteudo() const { return Conteudo.empty() ? Digest : Conteudo; }

  // A signature that does not count, and why.
  static TAssinaturaNFe Recusada(std::string motivo) {
    TAssinaturaNFe a;
    a.Motivo = std::move(motivo);
    return a;
  }
};

// Why a signature that verifies does not count for a document of this issuer (CNPJ, or CPF
// for a person): the certificate's holder is another ("assinatura de outro emitente ...").
// SEFAZ authorises only documents signed with a certificate of their issuer, so a CNPJ counts
// when its base (the first 8 characters, letters included) is the issuer's, a CPF when it is
// the issuer's. Empty when it counts (or when the signature does not verify anyway).
std::string RecusaDoAssinante(std::string_view emitente, const TAssinaturaNFe& assinatura);
// The check above applied to the signature check of a document: one whose signer is not its
// issuer (TNFe::Emit) is not valid, and says why.
void ExigirAssinaturaDoEmitente(const TNFe& nfe, TAssinaturaNFe& assinatura);

enum class TEstadoNFe : std::uint8_t { enNaoAutorizada, enAutorizada, enDenegada, enCancelada };

struct TSituacaoNFe {
  TEstadoNFe Estado = TEstadoNFe::enNaoAutorizada;
  // The status as the evidence states it: the cancellation's code, else the document's own
  // protocol's; 0 and empty without either.
  int cStat = 0;
  std::string xMotivo;
  // The document's own protocol that counts (authorisation or denial); empty when none.
  std::string nProt;
  core::TDateTime dhRecbto = 0;
  // The cancellation that counts, when cancelled.
  std::string nProtCancelamento;
  core::TDateTime dhCancelamento = 0;

  // Why the document's protocol does not make it authorised, when it holds one that would
  // ("assinatura inválida: ...", "protocolo de outro conteúdo ..."); empty otherwise.
  std::string Recusa;

  bool Cancelada() const { return Estado == TEstadoNFe::enCancelada; }
  bool Autorizada() const { return Estado == TEstadoNFe::enAutorizada; }
};

// The access key of a document: its infNFe Id without the "NFe" in front, exactly as written
// when that is a key of 44 letters and digits (an alphanumeric CNPJ keeps its letters); the
// letters and digits from the Id's first digit on for an Id of any other form.
std::string ChaveDaNFe(const TNFe& nfe);
// Whether a key given by evidence (a protocol's or an event's chNFe) is this key: the same
// characters exactly, letters included (blanks around a field's text aside). Two keys that
// differ only in letters are two documents.
bool MesmaChave(std::string_view chave, std::string_view chaveDaEvidencia);

// Whether a protocol with this key, digest value, status and environment is the document's
// own: the same key and, for a status that registers the document, a verified signature whose
// digest equals digVal (exactly, as Base64 is written) and the document's environment
// (production evidence never stands for a test document, nor the reverse). A protocol of
// another document, or one that authorised other content, is never the document's.
bool ProtocoloDaNFe(const TNFe& nfe, const TAssinaturaNFe& assinatura, std::string_view chNFe,
                    std::string_view digVal, int cStat, core::TfcTipoAmbiente tpAmb);
// Why such a protocol is not the document's ("protocolo de outra chave", "assinatura
// inválida: ...", "protocolo de outro conteúdo", "protocolo de outro ambiente"); empty when it is.
std::string RecusaDoProtocolo(const TNFe& nfe, const TAssinaturaNFe& assinatura,
                              std::string_view chNFe, std::string_view digVal, int cStat,
                              core::TfcTipoAmbiente tpAmb);

// The one decision: the document's own protocol (TNFe::procNFe, when ProtocoloDaNFe holds with
// the signature check given) and the registrations of its key. A registered cancellation wins;
// the first one given counts.
TSituacaoNFe SituacaoDaNFe(const TNFe& nfe, const TAssinaturaNFe& assinatura,
                           const std::vector<TRegistroDeEvento>& eventos);
// The same decision in two steps, for a holder that keeps the first step's result instead of
// the document: what the protocol says, then what the registrations of the key add.
TSituacaoNFe SituacaoDoProtocolo(const TNFe& nfe, const TAssinaturaNFe& assinatura);
TSituacaoNFe SituacaoComEventos(TSituacaoNFe doProtocolo, std::string_view chave,
                                const std::vector<TRegistroDeEvento>& eventos);

// A voiding of numbers registered: 102. (563, a range already voided under another request, is
// a rejection of the request and registers nothing.)
bool StatusRegistraInutilizacao(int cStat);

}  // namespace fiscorra::document
