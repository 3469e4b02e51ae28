#pragma once
// The request class on the WinINet-style route.

#include "security/FscWinReqRespClass.h"

namespace fiscorra::security {

class TFscWinINetReqResp : public TFscWinReqResp {
public:
  std::string NomeDaClasse() const override { return "TFscWinINetReqResp"; }
  // Fails with "Erro: Requisição não enviada." when the send fails or the answer has no body.
  void Execute(std::string& resposta) override;
};

}  // namespace fiscorra::security
