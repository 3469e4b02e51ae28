#pragma once
// The NF-e web services: TNFeWebService, the layer between the engine and the services (the
// address by layout, version, contingency and model, the component's status, no SOAP header
// for layout 4.00, NF-e documents kept away from the integrator), and the services built on
// it, each in its own unit (FscNFeWebServices_<Service>.cpp).
//
// Each service class present defines FSC_NFE_WS_<NAME> so that the component creates it.

#include <cstdint>
#include <memory>
#include <string>

#include "core/DataHora.h"
#include "core/FscSSLTipos.h"
#include "core/fcConversao.h"
#include "core/fcConversaoNFe.h"
#include "webservices/FscDFeWebService.h"

namespace fiscorra::webservices {

class TFscNFe;
class TRetConsCad;
class TConfiguracoesNFe;

class TNFeWebService : public TDFeWebService {
public:
  explicit TNFeWebService(TFscNFe& AOwner);
  std::string NomeDaClasse() const override { return "TNFeWebService"; }

  core::TSSLType TipoSSLAnterior = core::TSSLType::LT_all;
  std::string ElementoCabecalhoAnterior;
  std::uint8_t CodigoStatus = 0;
  core::TLayoutServicoNFe Layout = core::TLayoutServicoNFe::svNfeStatusServico;
  TConfiguracoesNFe* ConfiguracoesNFe = nullptr;  // not owned

  void PrepararServico() override;
  void DefinirURL() override;
  void PrepararIntegrador() override;
  void TransmitirEnvelope() override;
  void EncerrarServico() override;
  std::string GerarVersaoDadosSoap() override;
  void Reiniciar() override;

protected:
  TFscNFe& NFe() const { return *FFscNFe; }

private:
  TFscNFe* FFscNFe;
};

// --- Service status ---------------------------------------------------------------------------

#define FSC_NFE_WS_STATUSSERVICO 1

class TNFeStatusServico : public TNFeWebService {
public:
  explicit TNFeStatusServico(TFscNFe& AOwner);
  std::string NomeDaClasse() const override { return "TNFeStatusServico"; }

  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taHomologacao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  core::TDateTime dhRecbto = 0;
  int TMed = 0;  // seconds
  core::TDateTime dhRetorno = 0;
  std::string xObs;

  void Reiniciar() override;
  void DefinirServicoEAction() override;
  void PrepararIntegrador() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoDeRetorno() override;
  std::string TextoDeFalha(const core::Exception& E) override;
};

// --- Number voiding ----------------------------------------------------------------------------

#define FSC_NFE_WS_INUTILIZACAO 1

class TNFeInutilizacao : public TNFeWebService {
public:
  explicit TNFeInutilizacao(TFscNFe& AOwner);
  std::string NomeDaClasse() const override { return "TNFeInutilizacao"; }

  std::string Id;
  std::string nProt;
  int modelo = 0;
  int serie = 0;
  std::string CNPJ;
  int ano = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  std::string xJust;  // set through DefinirJustificativa
  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taHomologacao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  core::TDateTime dhRecbto = 0;
  std::string ArquivoProcInut;
  std::string XmlProcInutNFe;

  // Trims the text and takes it; empty or shorter than 15 characters goes to LevantarErro.
  void DefinirJustificativa(const std::string& texto);
  // The voiding folder (separated by CNPJ when Arquivos.SepararPorCNPJ is on).
  std::string PastaDeInutilizacao();

  void Reiniciar() override;
  void DefinirServicoEAction() override;
  void DefinirURL() override;
  void PrepararIntegrador() override;
  void DefinirDadosMsg() override;
  void GuardarRequisicao() override;
  bool TratarResposta() override;
  void GuardarRetorno() override;
  std::string TextoDeRetorno() override;
  std::string PrefixoDeArquivo() override;
};

// --- Generic envelope sender ---------------------------------------------------------------------

#define FSC_NFE_WS_ENVIOWEBSERVICE 1

// Sends a message the caller built to the address and SOAP action the caller gives, and hands
// back the content of the answer's SOAP body unread (RespostaExtraida).
class TNFeEnvioWebService : public TNFeWebService {
public:
  explicit TNFeEnvioWebService(TFscNFe& AOwner);
  std::string NomeDaClasse() const override { return "TNFeEnvioWebService"; }

  std::string XmlParaEnviar;    // the complete data message
  std::string EnderecoDeEnvio;  // the service address
  std::string VersaoDados;      // the first versao attribute of XmlParaEnviar

  void Reiniciar() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string GerarVersaoDadosSoap() override;
  bool TratarResposta() override;
  std::string TextoDeFalha(const core::Exception& E) override;
  bool Processar() override;
};


// --- Taxpayer-register query ----------------------------------------------------------------------

#define FSC_NFE_WS_CONSULTACADASTRO 1

// Asks a state's SEFAZ for the register entries of a taxpayer given by IE, CNPJ or CPF; true
// when entries were found (111 or 112).
class TNFeConsultaCadastro : public TNFeWebService {
public:
  explicit TNFeConsultaCadastro(TFscNFe& AOwner);
  ~TNFeConsultaCadastro() override;
  std::string NomeDaClasse() const override { return "TNFeConsultaCadastro"; }

  std::string ElementoCorpoAnterior;
  std::string versao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string UF;  // the state queried; empty takes the configured one (and keeps it)
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  int cUF = 0;
  core::TDateTime dhCons = 0;
  std::unique_ptr<TRetConsCad> RespostaCadastro;  // replaced at every restart

  void PrepararServico() override;
  void DefinirServicoEAction() override;
  void DefinirURL() override;
  void DefinirDadosMsg() override;
  void PrepararIntegrador() override;
  bool TratarResposta() override;
  void EncerrarServico() override;
  std::string TextoDeRetorno() override;
  std::string MontarUFSoap() override;
  void Reiniciar() override;

private:
  // MT answers the 4.00 query under its own body element and a wrapped message.
  bool CorpoDeMT() const;
};

}  // namespace fiscorra::webservices
