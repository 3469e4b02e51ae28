#pragma once
// The program's data module: the NF-e component, the issuer profiles kept in "dados.xml"
// beside the program, the environment rows, the invoice list of the last folder load and the
// operations the main window runs on the current row.

#include <functional>
#include <memory>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/TabelaMemoria.h"
#include "document/fcNFe.h"
#include "danfe/FscDFeReportBanded.h"
#include "mail/FscMail.h"
#include "webservices/FscNFe.h"
#include "webservices/FscNFeNotasFiscais.h"

namespace fiscorra::app {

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
  // Declared before the NF-e component, which links to both.
  mail::TFscMail FscMail;
  danfe::TFscNFeDANFCeBanded FscNFeDANFCeBanded;
  webservices::TFscNFe FscNFe;

  void DataModuleCreate();
  // The mail component's OnMailException: the message in an error box, on the GUI thread.
  void FscMailMailException(const core::Exception& e);
  void dtsConfiguracoesDataChange();

  // Largest invoice file a folder load reads.
  static constexpr std::uintmax_t TamanhoMaximoArquivoNota = 10u * 1024 * 1024;

  // Reads one invoice file (a regular file up to TamanhoMaximoArquivoNota) into the
  // component's invoice set; the last invoice it added, or nullptr when it added none, and the
  // file's text in `texto` when given. Raises for a file that cannot be read or a rejected
  // document; the set is then left as it was before the call (no half-read invoice).
  webservices::NotaFiscal* CarregarArquivo(const std::string& arquivo, std::string* texto = nullptr);
  void LimparNotas();
  // Removes the invoices after the first `quantidade` of the set (those of a file that failed).
  void DescartarNotasDesde(int quantidade);
  // The loaded invoice with this access key (the last one of the set when several have it).
  webservices::NotaFiscal* NotaPorChave(const std::string& chave);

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
  webservices::NotaFiscal* LocalizarNotaCarregada();
  void ValidarNotaAtual() {}

 private:
  void tblConfiguracoesAfterPost();
  void tblConfiguracoesAfterDelete();
  void tblNotasFiscaisCalcFields(TTabelaMemoria& t);
  void LerConfiguracoesDeEmail();
  void IndexarNotas();

  // Access key -> position in the invoice set, so a row finds its invoice without a search.
  std::unordered_map<std::string, int> FNotasPorChave;
  int FNotasIndexadas = 0;
};

}  // namespace fiscorra::app
