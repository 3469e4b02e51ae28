// The back-ends built into this library. Each back-end unit gets one registration line here:
// the reference from this unit is also what makes the linker take the back-end out of the
// static library. Choices without a line raise "Suporte a "<value>" foi desativado por
// compilação" when chosen.

#include "security/FscDFeSSL.h"

namespace fiscorra::security {

void RegistrarBackEndsEmbutidos() {
  // Crypto back-ends (SSLCryptLib).

  // Transports (SSLHttpLib).

  // XML signing (SSLXmlSignLib).
}

}  // namespace fiscorra::security
