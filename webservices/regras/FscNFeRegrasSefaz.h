#pragma once
// The SEFAZ business rules an NF-e or NFC-e is checked against before it is sent, without
// contacting SEFAZ. Every rule is named by the rejection code whose text it reports; the checks
// read only the document and three settings (emission form, environment and the authorising
// state) and never raise.

#include <string>

#include "document/fcNFe.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"

namespace fiscorra::webservices {

// True when infNFe.ID agrees, as text, with the fields the access key is made of: state,
// year and month of emission, issuer's document, model, series, number, emission type and
// numeric code. The check digit is not examined here.
bool ConferirChaveNFe(const document::TNFe& nfe);

// Evaluates every rule in order. `erros` receives the result text: empty when every rule
// passes, else "Erro(s) nas Regras de negócios da nota: " with the invoice number, CR LF, and
// one line (ended by CR LF) per failure. True when no rule failed. The start instant comes
// from core::Agora(); the reception instant is 5 minutes later.
bool ConferirRegrasSefaz(const document::TNFe& nfe, const TConfiguracoesNFe& conf,
                         std::string& erros);

}  // namespace fiscorra::webservices
