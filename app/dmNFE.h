#pragma once
// The program's data module: the NF-e component, the issuer profiles kept in "dados.xml"
// beside the program, the environment rows, the invoice list of the last folder load and the
// operations the main window runs on the current row.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TabelaMemoria.h"
#include "document/fcNFe.h"
#include "mail/FscMail.h"
#include "webservices/FscNFe.h"

namespace fiscorra::app {

// An invoice read from a file of the loaded folder.
struct TNotaCarregada {
  document::TNFe NFe;
  std::string Arquivo;
  std::string ChaveDeAcesso() const;  // the 44 digits of infNFe.ID
  bool AceitaPelaSefaz() const;       // protocol status 100, 110, 150, 301, 302 or 303
};

class TdtmNFE {
 public:
  TdtmNFE();  // runs DataModuleCreate
  ~TdtmNFE();
  TdtmNFE(const TdtmNFE&) = delete;
  TdtmNFE& operator=(const TdtmNFE&) = delete;

  std::string PastaPrograma;         // with its trailing "/"
  std::string ArquivoConfiguracoes;  // PastaPrograma + "dados.xml"

  TTabelaMemoria tblConfiguracoes;
  TTabelaMemoria tblAmbientes;
  TTabelaMemoria tblNotasFiscais;
  mail::TFscMail FscMail;  // declared first: the NF-e component links to it
  webservices::TFscNFe FscNFe;
  // The invoices of the last folder load, in loading order.
  std::vector<std::unique_ptr<TNotaCarregada>> NotasFiscais;

  void DataModuleCreate();
  // The mail component's OnMailException: the message in an error box, on the GUI thread.
  void FscMailMailException(const core::Exception& e);
  void dtsConfiguracoesDataChange();

  // Reads one invoice file into NotasFiscais; the new invoice, or nullptr when the file holds
  // no invoice. Raises for a file that cannot be read or a document the reader rejects.
  TNotaCarregada* CarregarArquivo(const std::string& arquivo);
  void LimparNotas() { NotasFiscais.clear(); }

  // Lookup text of an environment id ("" when none).
  std::string TextoAmbiente(long long id) const;
  // The current profile's TX_AMBIENTE.
  std::string AmbienteDaConfiguracao() const;
  // Expiry date of the configured certificate (0 when no serial number is set).
  double ValidadeCertificado();

  void ConsultarNotaAtual();
  void ImprimirNotaAtual();
  bool InutilizarNumero(int numero);
  void VerificarStatusServico();
  void EnviarNotaPorEmail(const std::string& email);
  TNotaCarregada* LocalizarNotaCarregada();
  void ValidarNotaAtual() {}

 private:
  void tblConfiguracoesAfterPost();
  void tblConfiguracoesAfterDelete();
  void tblNotasFiscaisCalcFields(TTabelaMemoria& t);
};

}  // namespace fiscorra::app
