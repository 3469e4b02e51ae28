/*
 * NF-e branches of the configuration tree. TConfiguracoesNFe builds its branches only after its
 * own factories can dispatch, so Geral and Arquivos become the NF-e subclasses. Each subclass
 * first writes or reads the common keys through its base, then handles its own keys under
 * SecaoIni, and does nothing more when that section is empty. On reading, each refused value is
 * skipped and recorded through persistencia::LerChave. TArquivosConfNFe turns its per-kind paths
 * into storage folders through MontarPasta.
 */
#include "webservices/configuracao/FscNFeConfiguracoes.h"

#include <charconv>
#include <functional>

#include "core/FscUtil.h"

namespace fiscorra::webservices {

using persistencia::LerEnum;

// --- TGeralConfNFe ----------------------------------------------------------------------------------

TGeralConfNFe::TGeralConfNFe(TConfiguracoes* AOwner) : TGeralConf(AOwner) {}

void TGeralConfNFe::SetModeloDF(core::TfcModeloDF valor) {
  FModeloDF = valor;
  // The numeric code is derived from the model's text form, with 0 as the fallback when that text
  // gives no number.
  FModeloDFCodigo = static_cast<int>(core::TextoParaValorOuPadrao(core::ModeloDFParaStr(valor), 0));
}

void TGeralConfNFe::SetIdCSC(const std::string& valor) {
  if (valor == FIdCSC) return;
  // The number of the text; anything that is not a plain non-negative number counts as 0.
  const std::string t = core::Trim(valor);
  std::int64_t n = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // "12a" (text after the digits) and "-3" (negative) both count as 0; " 12 " becomes 12 after
  // trimming and is stored padded to width 6.
  if (ec != std::errc() || p != t.data() + t.size() || n < 0) n = 0;
  FIdCSC = core::InteiroComZeros(n, 6);
}

void TGeralConfNFe::SetCSC(const std::string& valor) {
  if (valor == FCSC) return;
  FCSC = core::Trim(valor);
}

void TGeralConfNFe::GuardarIni(TIniMemoria& ini) const {
  TGeralConf::GuardarIni(ini);
  const std::string secao = fpConfiguracoes ? fpConfiguracoes->SecaoIni : std::string();
  // Without a section only the common keys are written; the NF-e keys are left out.
  if (secao.empty()) return;
  ini.GravarTexto(secao, "IdCSC", FIdCSC);
  persistencia::GravarSegredo(ini, fpConfiguracoes, secao, "CSC", FCSC);
  // Enumerations are written by ordinal, the form LerEnum reads back with a range check.
  ini.GravarInteiro(secao, "ModeloDF", static_cast<int>(FModeloDF));
  ini.GravarInteiro(secao, "VersaoDF", static_cast<int>(VersaoDF));
  ini.GravarBooleano(secao, "AtualizarXMLCancelado", AtualizarXMLCancelado);
  ini.GravarInteiro(secao, "VersaoQRCode", static_cast<int>(VersaoQRCode));
  ini.GravarBooleano(secao, "CamposFatObrigatorios", CamposFatObrigatorios);
}

void TGeralConfNFe::RecuperarIni(const TIniMemoria& ini) {
  TGeralConf::RecuperarIni(ini);
  const std::string secao = fpConfiguracoes ? fpConfiguracoes->SecaoIni : std::string();
  if (secao.empty()) return;
  // Wraps each key's reading so that one refused value is skipped and recorded while the rest keep
  // loading.
  const auto ler = [&](std::string_view k, const std::function<void()>& f) {
    persistencia::LerChave(fpConfiguracoes, secao, k, f);
  };
  ler("IdCSC", [&] { SetIdCSC(ini.LerTexto(secao, "IdCSC", FIdCSC)); });
  // Older versions wrote the code in clear.
  ler("CSC", [&] { SetCSC(persistencia::LerSegredo(ini, fpConfiguracoes, secao, "CSC").value_or(FCSC)); });
  // A total of 2 accepts ordinals 0 and 1; VersaoDF below accepts 0 to 3 and VersaoQRCode 0 to 2.
  // Anything else is recorded in ChavesIgnoradas and leaves the current value.
  ler("ModeloDF", [&] { SetModeloDF(LerEnum(ini, secao, "ModeloDF", FModeloDF, 2)); });
  ler("VersaoDF", [&] { VersaoDF = LerEnum(ini, secao, "VersaoDF", VersaoDF, 4); });
  ler("AtualizarXMLCancelado", [&] {
    AtualizarXMLCancelado =
        persistencia::LerBooleano(ini, secao, "AtualizarXMLCancelado", AtualizarXMLCancelado);
  });
  ler("VersaoQRCode", [&] { VersaoQRCode = LerEnum(ini, secao, "VersaoQRCode", VersaoQRCode, 3); });
  ler("CamposFatObrigatorios", [&] {
    CamposFatObrigatorios =
        persistencia::LerBooleano(ini, secao, "CamposFatObrigatorios", CamposFatObrigatorios);
  });
}

// --- TArquivosConfNFe -------------------------------------------------------------------------------

TArquivosConfNFe::TArquivosConfNFe(TConfiguracoes* AOwner) : TArquivosConf(AOwner) {}

void TArquivosConfNFe::GuardarIni(TIniMemoria& ini) const {
  TArquivosConf::GuardarIni(ini);
  const std::string secao = fpConfiguracoes ? fpConfiguracoes->SecaoIni : std::string();
  if (secao.empty()) return;
  ini.GravarBooleano(secao, "SalvarEvento", SalvarEvento);
  ini.GravarBooleano(secao, "SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
  ini.GravarBooleano(secao, "EmissaoPathNFe", EmissaoPathNFe);
  ini.GravarBooleano(secao, "NormatizarMunicipios", NormatizarMunicipios);
  ini.GravarTexto(secao, "PathNFe", PathNFe);
  ini.GravarTexto(secao, "PathInu", PathInu);
  ini.GravarTexto(secao, "PathEvento", PathEvento);
  ini.GravarTexto(secao, "PathArquivoMunicipios", PathArquivoMunicipios);
  ini.GravarTexto(secao, "Download.PathDownload", DownloadNFe.PathDownload);
  ini.GravarBooleano(secao, "Download.SepararPorNome", DownloadNFe.SepararPorNome);
}

void TArquivosConfNFe::RecuperarIni(const TIniMemoria& ini) {
  TArquivosConf::RecuperarIni(ini);
  const std::string secao = fpConfiguracoes ? fpConfiguracoes->SecaoIni : std::string();
  if (secao.empty()) return;
  const auto booleano = [&](std::string_view k, bool& campo) {
    persistencia::LerChave(fpConfiguracoes, secao, k,
                           [&] { campo = persistencia::LerBooleano(ini, secao, k, campo); });
  };
  booleano("SalvarEvento", SalvarEvento);
  booleano("SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
  booleano("EmissaoPathNFe", EmissaoPathNFe);
  booleano("NormatizarMunicipios", NormatizarMunicipios);
  // Path keys are read without LerChave, so they are never listed among the skipped keys.
  PathNFe = ini.LerTexto(secao, "PathNFe", PathNFe);
  PathInu = ini.LerTexto(secao, "PathInu", PathInu);
  PathEvento = ini.LerTexto(secao, "PathEvento", PathEvento);
  PathArquivoMunicipios = ini.LerTexto(secao, "PathArquivoMunicipios", PathArquivoMunicipios);
  DownloadNFe.PathDownload = ini.LerTexto(secao, "Download.PathDownload", DownloadNFe.PathDownload);
  booleano("Download.SepararPorNome", DownloadNFe.SepararPorNome);
}

std::string TArquivosConfNFe::PastaDaNota(const std::string& CNPJ, int modelo,
                                          core::TDateTime data) {
  std::string nome;
  // Model 0 takes the owner's document kind, which may be empty, or "NFe" without an owner. Any
  // code other than 0, 55 or 65 leaves the name empty.
  if (modelo == 0)
    nome = (fpConfiguracoes && fpConfiguracoes->Dono()) ? fpConfiguracoes->Dono()->NomeModeloDFe()
                                                        : "NFe";
  else if (modelo == 55)
    nome = "NFe";
  else if (modelo == 65)
    nome = "NFCe";
  // The name serves as both the literal and the model part: model 65 builds MontarPasta(PathNFe,
  // "NFCe", CNPJ, data, "NFCe").
  return MontarPasta(PathNFe, nome, CNPJ, data, nome);
}

std::string TArquivosConfNFe::PastaDosEventos(core::TfcTpEvento tipoEvento,
                                              const std::string& CNPJ, core::TDateTime data) {
  std::string dir = MontarPasta(PathEvento, "Evento", CNPJ, data, "");
  if (AdicionarLiteral) {
    dir = core::PastaComBarra(dir) + core::TpEventoParaNome(tipoEvento);
    // MontarPasta created only the parent folder, so the event-type sub-folder is created here.
    GarantirPasta(dir);
  }
  return dir;
}

std::string TArquivosConfNFe::PastaDasInutilizacoes(const std::string& CNPJ) {
  return MontarPasta(PathInu, "Inu", CNPJ, 0, "");
}

std::string TArquivosConfNFe::PastaDosDownloads(const std::string& nome, const std::string& CNPJ,
                                                core::TDateTime data) {
  // The fallback is written back and kept, so later calls and GuardarIni see PathSalvar as the
  // download path.
  if (DownloadNFe.PathDownload.empty()) DownloadNFe.PathDownload = PathSalvar();
  std::string base = DownloadNFe.PathDownload;
  if (DownloadNFe.SepararPorNome && !nome.empty())
    base = core::PastaComBarra(base) + core::ApenasAlfanumericos(nome);
  return MontarPasta(base, "Down", CNPJ, data, "");
}

// --- TConfiguracoesNFe ------------------------------------------------------------------------------

TConfiguracoesNFe::TConfiguracoesNFe(core::TFscComponent* AOwner)
    : TConfiguracoes(AOwner, SemRamos{}) {
  // Calling CriarRamos here, rather than in the base constructor, is what lets the overrides below
  // take effect; the other three branches still come from the base factories.
  CriarRamos();
  SecaoIni = "NFe";
  // This must come after CriarRamos, since WebServices() dereferences a branch that exists only
  // from then on.
  WebServices().NomeRecursoServicos = "FscNFeServicos";
}

TGeralConf* TConfiguracoesNFe::CriarGeral() { return new TGeralConfNFe(this); }
TArquivosConf* TConfiguracoesNFe::CriarArquivos() { return new TArquivosConfNFe(this); }

}  // namespace fiscorra::webservices
