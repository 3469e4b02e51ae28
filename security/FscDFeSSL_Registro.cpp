// The back-ends built into this library. Each back-end unit gets one registration line here:
// the reference from this unit is also what makes the linker take the back-end out of the
// static library. Choices without a line raise "Suporte a "<value>" foi desativado por
// compilação" when chosen.

#include "security/FscDFeCapicom.h"
#include "security/FscDFeHttpIndy.h"
#include "security/FscDFeHttpOpenSSL.h"
#include "security/FscDFeHttpWinApi.h"
#include "security/FscDFeOpenSSL.h"
#include "security/FscDFeSSL.h"
#include "security/FscDFeWinCrypt.h"
#include "security/FscDFeXsLibXml2.h"
#include "security/FscDFeXsMsXml.h"
#include "security/FscDFeXsMsXmlCapicom.h"

namespace fiscorra::security {

void RegistrarBackEndsEmbutidos() {
  // Crypto back-ends (SSLCryptLib).
  RegistrarCryptClass(TSSLCryptLib::cryOpenSSL,
                      [](TDFeSSL& ssl) { return std::make_unique<TDFeOpenSSL>(ssl); });
  RegistrarCryptClass(TSSLCryptLib::cryCapicom,
                      [](TDFeSSL& ssl) { return std::make_unique<TDFeCapicom>(ssl); });
  RegistrarCryptClass(TSSLCryptLib::cryWinCrypt,
                      [](TDFeSSL& ssl) { return std::make_unique<TDFeWinCrypt>(ssl); });

  // Transports (SSLHttpLib). The WinAPI transport picks its request class from the setting.
  RegistrarHttpClass(TSSLHttpLib::httpWinINet, [](TDFeSSL& s) {
    return std::make_unique<TDFeHttpWinHttp>(s);
  });
  RegistrarHttpClass(TSSLHttpLib::httpWinHttp, [](TDFeSSL& s) {
    return std::make_unique<TDFeHttpWinHttp>(s);
  });
  RegistrarHttpClass(TSSLHttpLib::httpOpenSSL, [](TDFeSSL& s) {
    return std::make_unique<TDFeHttpOpenSSL>(s);
  });
  RegistrarHttpClass(TSSLHttpLib::httpIndy, [](TDFeSSL& s) {
    return std::make_unique<TDFeHttpIndy>(s);
  });

  // XML signing (SSLXmlSignLib).
  RegistrarXmlSignClass(TSSLXmlSignLib::xsLibXml2, [](TDFeSSL& s) {
    return std::make_unique<TDFeSSLXmlSignLibXml2>(s);
  });
  RegistrarXmlSignClass(TSSLXmlSignLib::xsMsXml, [](TDFeSSL& s) {
    return std::make_unique<TDFeSSLXmlSignMsXml>(s);
  });
  RegistrarXmlSignClass(TSSLXmlSignLib::xsMsXmlCapicom, [](TDFeSSL& s) {
    return std::make_unique<TDFeSSLXmlSignMsXmlCapicom>(s);
  });
}

}  // namespace fiscorra::security
