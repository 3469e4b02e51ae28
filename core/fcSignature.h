#pragma once
// The enveloped XML-DSig Signature element of signed fiscal documents: the empty template that
// the signing back-ends fill in, and TSignature, the data of a signature already made, which
// documents and requests carry and write back as a complete Signature block.

#include <string>
#include <string_view>

#include "core/FscSSLTipos.h"
#include "core/fcGerador.h"

namespace fiscorra::core {

// The empty Signature element for the signing back-ends. `uri` is the referenced Id without
// "#" (empty for the whole document); `comCertificado` gives KeyInfo an empty certificate
// slot; `nameSpace` goes verbatim into the Signature start tag after its xmlns attribute
// (leading blank included); the digest picks the algorithm identifiers (SHA-256, SHA-512,
// anything else SHA-1).
std::string ModeloElementoAssinatura(std::string_view uri, bool comCertificado,
                                     std::string_view nameSpace, TSSLDgst digest);

// Value of the first `atributo`="..." of the text (attribute "Id" when empty); empty when the
// attribute is absent. Raises EFscDFeException when its quotes cannot be found.
std::string UriDoAtributoId(std::string_view xml, std::string_view atributo = "Id");

// True when the text, in any letter case, holds "<signature".
bool DocumentoTemAssinatura(std::string_view xml);

class TSignature {
public:
  TGerador Gerador;             // the block is written into it; reused by each GerarBloco
  std::string URI;              // as it goes into Reference, with its leading "#"
  std::string DigestValue;      // Base64
  std::string SignatureValue;   // Base64
  std::string X509Certificate;  // Base64

  TSignature() = default;
  // Copies the four texts; the copy gets a generator of its own.
  TSignature(const TSignature& o) { Assign(o); }
  TSignature& operator=(const TSignature& o) {
    if (this != &o) Assign(o);
    return *this;
  }
  void Assign(const TSignature& o) {
    URI = o.URI;
    DigestValue = o.DigestValue;
    SignatureValue = o.SignatureValue;
    X509Certificate = o.X509Certificate;
  }

  // Writes the Signature block into Gerador (its XML text, alerts and group path cleared
  // first); true when the block raised no alert.
  bool GerarBloco();
};

}  // namespace fiscorra::core
