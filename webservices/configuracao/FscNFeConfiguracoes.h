#pragma once
// Configuration of the NF-e component: the generic tree with the NF-e model, version, NFC-e
// CSC and QR-code settings (Geral) and the NF-e storage folders (Arquivos).

#include <cstdint>
#include <string>

#include "core/fcConversao.h"
#include "core/fcConversaoNFe.h"
#include "webservices/configuracao/FscDFeConfiguracoes.h"

namespace fiscorra::webservices {

class TGeralConfNFe : public TGeralConf {
public:
  explicit TGeralConfNFe(TConfiguracoes* AOwner);
  std::string NomeDaClasse() const override { return "TGeralConfNFe"; }

  core::TfcModeloDF ModeloDF() const { return FModeloDF; }
  void SetModeloDF(core::TfcModeloDF valor);
  int ModeloDFCodigo() const { return FModeloDFCodigo; }  // 55 or 65
  core::TfcVersaoDF VersaoDF = core::TfcVersaoDF::ve400;
  bool AtualizarXMLCancelado = false;
  const std::string& IdCSC() const { return FIdCSC; }
  // Stored as the number of the text in six digits with leading zeros ("000000" when the
  // text is not a number).
  void SetIdCSC(const std::string& valor);
  const std::string& CSC() const { return FCSC; }
  void SetCSC(const std::string& valor);  // stored trimmed
  core::TfcVersaoQrCode VersaoQRCode = core::TfcVersaoQrCode::veqr000;
  bool CamposFatObrigatorios = true;

  void GuardarIni(TIniMemoria& ini) const override;
  void RecuperarIni(const TIniMemoria& ini) override;

private:
  core::TfcModeloDF FModeloDF = core::TfcModeloDF::moNFe;
  int FModeloDFCodigo = 55;
  std::string FIdCSC;
  std::string FCSC;
};

struct TDownloadConfNFe {
  std::string PathDownload;
  bool SepararPorNome = false;
};

class TArquivosConfNFe : public TArquivosConf {
public:
  explicit TArquivosConfNFe(TConfiguracoes* AOwner);
  std::string NomeDaClasse() const override { return "TArquivosConfNFe"; }

  bool EmissaoPathNFe = false;
  bool SalvarEvento = false;
  bool SalvarApenasNFeProcessadas = false;
  bool NormatizarMunicipios = false;
  std::string PathNFe;
  std::string PathInu;
  std::string PathEvento;
  std::string PathArquivoMunicipios;
  TDownloadConfNFe DownloadNFe;

  void GuardarIni(TIniMemoria& ini) const override;
  void RecuperarIni(const TIniMemoria& ini) override;

  // Folder of an invoice; model code 0 takes the component's model name, 55 "NFe", 65 "NFCe".
  std::string PastaDaNota(const std::string& CNPJ, int modelo, core::TDateTime data);
  // Folder of the events; with AdicionarLiteral the event's short name is a further folder.
  std::string PastaDosEventos(core::TfcTpEvento tipoEvento, const std::string& CNPJ,
                              core::TDateTime data);
  std::string PastaDasInutilizacoes(const std::string& CNPJ);
  // Folder of the downloads; PathDownload empty takes PathSalvar (kept).
  std::string PastaDosDownloads(const std::string& nome, const std::string& CNPJ,
                                core::TDateTime data);
};

class TConfiguracoesNFe : public TConfiguracoes {
public:
  explicit TConfiguracoesNFe(core::TFscComponent* AOwner = nullptr);
  std::string NomeDaClasse() const override { return "TConfiguracoesNFe"; }

  TGeralConfNFe& Geral() const { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
  TArquivosConfNFe& Arquivos() const {
    return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos());
  }

protected:
  TGeralConf* CriarGeral() override;
  TArquivosConf* CriarArquivos() override;
};

}  // namespace fiscorra::webservices
