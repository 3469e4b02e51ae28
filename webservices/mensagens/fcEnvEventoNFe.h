#pragma once
// The event request envEvento: a batch of events, each with its signature and, once sent,
// SEFAZ's answer to it.

#include <cstdint>
#include <string>

#include "core/Colecao.h"
#include "core/fcGerador.h"
#include "core/fcSignature.h"
#include "webservices/mensagens/fcEventoNFe.h"

namespace fiscorra::webservices {

class TInfEventoCollectionItem {
public:
  TInfEvento InfEvento;
  core::TSignature signature;
  TRetInfEvento RetInfEvento;  // SEFAZ's answer to this event once sent
};

class TInfEventoCollection : public core::TCollection<TInfEventoCollectionItem> {
public:
  TInfEventoCollectionItem& NovoItem() { return Add(); }
  TInfEventoCollectionItem& ItemNaPosicao(int indice) { return Items(indice); }
  const TInfEventoCollectionItem& ItemNaPosicao(int indice) const { return Items(indice); }
};

class TEventoNFe {
public:
  core::TGerador Gerador;
  std::int64_t idLote = 0;  // up to 15 digits
  TInfEventoCollection Evento;
  std::string Versao;  // written into versao and verEvento

  // Writes envEvento into Gerador.ArquivoFormatoXML and each event's Id into its InfEvento;
  // true when no alert was registered.
  bool MontarXML();

private:
  void MontarDetalhe(const TInfEvento& ev, const std::string& modelo);
  void MontarDestEPEC(const TDetEvento& det);
  void MontarDestEPECNFCe(const TDetEvento& det);
  void MontarIdentificacaoDest(const TDestinatario& dest);
};

}  // namespace fiscorra::webservices
