#pragma once
// The request class on the WinHTTP-style route.

#include "security/FscWinReqRespClass.h"

namespace fiscorra::security {

class TFscWinHTTPReqResp : public TFscWinReqResp {
public:
  std::string NomeDaClasse() const override { return "TFscWinHTTPReqResp"; }
  // An answer without body is no error here: the HTTP status decides.
  void Execute(std::string& resposta) override;
};

}  // namespace fiscorra::security
