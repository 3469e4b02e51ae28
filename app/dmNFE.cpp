#include "app/dmNFE.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <filesystem>

#include "app/Dialogos.h"
#include "app/SeletorCertificado.h"
#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "document/fcNFeR.h"
#include "platform/ini/IniMemoria.h"
#include "security/FscDFeSSL.h"
#include "webservices/FscDFeConfiguracoes.h"
#include "webservices/FscNFeConfiguracoes.h"
#include "webservices/FscNFeWebServices.h"

namespace fiscorra::app {

namespace {

// dados.xml holds a few issuer profiles; anything near this size is not one.
constexpr std::uintmax_t kTamanhoMaximoDados = 16u * 1024 * 1024;

TCampo C(std::string nome, TTipoCampo tipo, int tamanho, std::string rotulo, int largura, bool visivel,
         bool calculado = false) {
  return TCampo{std::move(nome), tipo, tamanho, std::move(rotulo), largura, visivel, calculado};
}

using T = TTipoCampo;

// The official schemas: those of the data folder when it has them, else those the build put
// beside the program, else those of the source tree it was built from. A data folder apart from
// the program (FISCORRA_HOME, or the user's folder when the program's is read-only) has none of
// its own, and the component would then find no schema for any SEFAZ request.
std::string PastaDosSchemas(const std::string& pastaPrograma) {
  namespace fs = std::filesystem;
  std::error_code erro;
  const fs::path propria = fs::path(pastaPrograma) / "Schemas";
  if (fs::is_directory(propria, erro)) return propria.string();
  const fs::path executavel = fs::read_symlink("/proc/self/exe", erro);
  if (!erro && fs::is_directory(executavel.parent_path() / "Schemas", erro))
    return (executavel.parent_path() / "Schemas").string();
#ifdef FSC_DADOS_DIR
  const fs::path daFonte = fs::path(FSC_DADOS_DIR) / "Schemas";
  if (fs::is_directory(daFonte, erro)) return daFonte.string();
#endif
  return propria.string();
}

}  // namespace

TdtmNFE::TdtmNFE() {
  tblConfiguracoes.Campos = {
      C("TX_EMITENTE", T::ftTexto, 100, "", 100, true), C("TX_CNPJ", T::ftTexto, 18, "", 0, false),
      C("CD_CERTIFICADO", T::ftTexto, 60, "", 0, false), C("TX_UF", T::ftTexto, 2, "", 0, false),
      C("TP_AMBIENTE", T::ftInteiro, 0, "", 0, false)};
  tblAmbientes.Campos = {C("TX_AMBIENTE", T::ftTexto, 20, "", 20, true),
                         C("ID_AMBIENTE", T::ftInteiro, 0, "", 0, false)};
  tblNotasFiscais.Campos = {
      C("ID_NOTA", T::ftInteiro, 0, "Número", 7, true), C("CD_CHAVE", T::ftTexto, 50, "Chave", 45, true),
      C("DT_EMISSAO", T::ftDataHora, 0, "Emissão", 18, true),
      C("CD_PROTOCOLO", T::ftTexto, 20, "Protocolo", 16, true),
      C("DT_RECIBO", T::ftDataHora, 0, "Recibo", 18, true), C("VL_NOTA", T::ftMoeda, 0, "Valor", 12, true),
      C("TP_AMBIENTE", T::ftInteiro, 0, "Ambiente", 15, true),
      C("TX_JUSTIFICATIVA", T::ftTexto, 60, "Justificativa", 20, true),
      C("CD_INFPROT", T::ftTexto, 17, "InfProt ID", 20, true),
      C("NR_QUANTIDADE", T::ftInteiro, 0, "", 10, false, true),
      C("TP_CONFIRMADA", T::ftBooleano, 0, "", 5, false),
      C("TX_AMBIENTE", T::ftTexto, 20, "", 20, false, true), C("TP_EMISSAO", T::ftInteiro, 0, "", 10, false),
      C("TP_VALIDA", T::ftBooleano, 0, "", 0, false, true), C("NR_IND_IE_DEST", T::ftInteiro, 0, "", 0, false),
      C("NR_IDDEST", T::ftInteiro, 0, "", 0, false), C("CD_VERSAO", T::ftTexto, 15, "", 0, true)};
  tblNotasFiscais.NomeCampoIndice = "id_nota";
  tblNotasFiscais.DefinirFiltro("CD_PROTOCOLO <> ''");
  tblNotasFiscais.AoCalcularCampos = [this](TTabelaMemoria& t) { tblNotasFiscaisCalcFields(t); };

  tblConfiguracoes.AposIncluir = [this] { tblConfiguracoes.DefinirValor("TP_AMBIENTE", 0); };
  tblConfiguracoes.AposGravar = [this] { tblConfiguracoesAfterPost(); };
  tblConfiguracoes.AposApagar = [this] { tblConfiguracoesAfterDelete(); };
  tblConfiguracoes.AoMudarDados = [this] { dtsConfiguracoesDataChange(); };

  // The form's settings of the component.
  auto& conf = FscNFe.Configuracoes();
  conf.Geral().SetSSLLib(core::TSSLLib::libCapicom);
  conf.Geral().SetSSLCryptLib(core::TSSLCryptLib::cryCapicom);
  conf.Geral().SetSSLHttpLib(core::TSSLHttpLib::httpWinINet);
  conf.Geral().SetSSLXmlSignLib(core::TSSLXmlSignLib::xsMsXmlCapicom);
  conf.Geral().Salvar = false;
  conf.Geral().SetFormatoAlerta("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  conf.Geral().ValidarDigest = false;
  conf.Geral().SetModeloDF(core::TfcModeloDF::moNFCe);
  conf.Geral().VersaoQRCode = core::TfcVersaoQrCode::veqr000;
  conf.Arquivos().SepararPorCNPJ = true;
  conf.Arquivos().SepararPorAno = true;
  conf.Arquivos().SetSepararPorMes(true);
  conf.Arquivos().SalvarEvento = true;
  conf.WebServices().SetUF("SP");
  conf.WebServices().AguardarConsultaRet = 0;
  conf.WebServices().SetTentativas(20);
  conf.WebServices().QuebradeLinha = "|";

  FscNFe.VincularDANFE(&FscNFeDANFCeBanded);
  auto& danfe = FscNFeDANFCeBanded;
  danfe.SetTipoDANFE(core::TfcTipoImpressao::tiNFCe);
  danfe.ImprimeNomeFantasia = true;
  danfe.MargemInferior = 0.8;
  danfe.MargemSuperior = 0.8;
  danfe.MargemEsquerda = 0.6;
  danfe.MargemDireita = 0.51;
  danfe.CasasDecimais().Formato = core::TDetFormato::tdetInteger;
  danfe.CasasDecimais().SetqCom(2);
  danfe.CasasDecimais().SetvUnCom(2);
  danfe.CasasDecimais().MaskqCom = ",0.00";
  danfe.CasasDecimais().MaskvUnCom = ",0.00";
  danfe.TamanhoLogoHeight = 0;
  danfe.TamanhoLogoWidth = 0;
  // A fixed-pitch family every Debian install has (fonts-dejavu-core), so the item columns of
  // the one-line layout line up.
  danfe.FonteLinhaItem = platform::TFonteRelatorio{"DejaVu Sans Mono", 9, false, false, true};
  danfe.Sistema = "Fiscorra";

  FscNFe.VincularMAIL(&FscMail);
  FscMail.SetPort("25");
  FscMail.SetSetSSL(false);
  FscMail.SetSetTLS(false);
  FscMail.UseThread = true;
  FscMail.SetAttempts(3);
  FscMail.FromName = "Corvanto";
  FscMail.Subject = "Nota Fiscal";
  FscMail.DefaultCharset = mail::TMimeChar::UTF_8;
  FscMail.IDECharset = mail::TMimeChar::UTF_8;
  FscMail.OnMailException = [this](mail::TFscMail*, const core::Exception& e, bool&) { FscMailMailException(e); };
  // A background send runs its events on this (the GUI) thread: each one waiting is posted onto
  // Qt's event loop, so the worker never waits for nothing while it holds the send lock.
  // The certificate back-ends' picker and token PIN prompt are this program's dialogs.
  InstalarSeletorCertificado();
  mail::DefinirAvisoDeSincronizacao([] {
    if (auto* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [] { mail::CheckSynchronize(); }, Qt::QueuedConnection);
  });

  DataModuleCreate();
}

void TdtmNFE::FscMailMailException(const core::Exception& e) {
  // With UseThread the failure arrives on the sending thread; the box belongs to the GUI one.
  const std::string mensagem = e.Message();
  auto* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, [mensagem] { Dialogos().Erro(mensagem); }, Qt::QueuedConnection);
}

TdtmNFE::~TdtmNFE() {
  // A mail still on its way is let finish (its events call back into this module).
  mail::AguardarEnviosEmSegundoPlano(30000);
  mail::DefinirAvisoDeSincronizacao({});
  RemoverSeletorCertificado();
}

void TdtmNFE::DataModuleCreate() {
  PastaPrograma = core::PastaAplicacao();
  tblAmbientes.Fechar();
  tblAmbientes.CriarVazia();
  tblAmbientes.Incluir();
  tblAmbientes.DefinirValor("ID_AMBIENTE", 1);
  tblAmbientes.DefinirValor("TX_AMBIENTE", QString::fromUtf8("Produção"));
  tblAmbientes.Incluir();
  tblAmbientes.DefinirValor("ID_AMBIENTE", 2);
  tblAmbientes.DefinirValor("TX_AMBIENTE", QString::fromUtf8("Homologação"));
  tblAmbientes.Gravar();

  ArquivoConfiguracoes = PastaPrograma + "dados.xml";
  tblConfiguracoes.CriarVazia();
  if (std::filesystem::exists(std::filesystem::path(ArquivoConfiguracoes))) {
    try {
      tblConfiguracoes.CarregarPacoteXml(LerArquivoComum(ArquivoConfiguracoes, kTamanhoMaximoDados));
    } catch (const std::exception& e) {
      // The program goes on with no profiles. The next saved profile replaces the file, so the
      // unreadable one is kept aside first: nothing the operator had is lost.
      tblConfiguracoes.CriarVazia();
      const std::string copia = ArquivoConfiguracoes + ".ilegivel";
      std::error_code erro;
      std::filesystem::copy_file(ArquivoConfiguracoes, copia, std::filesystem::copy_options::overwrite_existing, erro);
      Dialogos().Erro("Não foi possível ler o arquivo de configurações " + ArquivoConfiguracoes + ": " +
                      e.what() + "\nO programa continua sem emitentes cadastrados." +
                      (erro ? std::string() : "\nUma cópia do arquivo foi guardada em " + copia + "."));
    }
  }

  FscNFe.Configuracoes().Arquivos().SetPathSchemas(PastaDosSchemas(PastaPrograma));
  LerConfiguracoesDeEmail();
}

void TdtmNFE::LerConfiguracoesDeEmail() {
  // The deployer's mail server and mailbox live in "fiscorra.ini" beside the program, section
  // [Email]. The password is kept there only in the protected form of the component's
  // secrets; one typed in clear is protected and written back at the first start. A file or a
  // password that cannot be read is reported and the program goes on without it.
  const std::string arquivo = PastaPrograma + "fiscorra.ini";
  if (!std::filesystem::exists(std::filesystem::path(arquivo))) return;
  platform::TIniMemoria ini;
  try {
    ini.CarregarTexto(LerArquivoComum(arquivo, kTamanhoMaximoDados));
  } catch (const std::exception& e) {
    Dialogos().Erro("Não foi possível ler as configurações de e-mail em " + arquivo + ": " + e.what());
    return;
  }
  FscMail.SetHost(ini.LerTexto("Email", "Host", ""));
  FscMail.SetPort(ini.LerTexto("Email", "Port", "25"));
  FscMail.SetSetTLS(ini.LerBooleano("Email", "TLS", false));
  FscMail.SetSetSSL(ini.LerBooleano("Email", "SSL", false));
  FscMail.SetUsername(ini.LerTexto("Email", "Username", ""));
  FscMail.From = ini.LerTexto("Email", "From", "");
  if (ini.ExisteChave("Email", "FromName")) FscMail.FromName = ini.LerTexto("Email", "FromName", "");
  const std::string guardada = ini.LerTexto("Email", "Password", "");
  try {
    FscMail.SetPassword(webservices::persistencia::LerSegredo(ini, nullptr, "Email", "Password").value_or(""));
  } catch (const std::exception& e) {
    // Protected under another user's key, or altered: the operator types it again.
    Dialogos().Erro("Não foi possível abrir a senha de e-mail guardada em " + arquivo + ": " + e.what());
    return;
  }
  if (!guardada.empty() && !webservices::persistencia::ValorProtegido(guardada)) {
    try {
      webservices::persistencia::GravarSegredo(ini, nullptr, "Email", "Password", FscMail.Password());
      ini.SalvarArquivo(arquivo);
      std::filesystem::permissions(arquivo, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    } catch (const std::exception& e) {
      Dialogos().Erro("Não foi possível guardar protegida a senha de e-mail em " + arquivo + ": " + e.what());
    }
  }
}

void TdtmNFE::dtsConfiguracoesDataChange() {
  if (tblConfiguracoes.Vazia() && tblConfiguracoes.Estado() != TEstadoTabela::dsIncluindo) return;
  auto& conf = FscNFe.Configuracoes();
  const std::string serie = tblConfiguracoes.Texto("CD_CERTIFICADO");
  if (serie != conf.Certificados().NumeroSerie()) conf.Certificados().SetNumeroSerie(serie);
  conf.WebServices().SetUF(core::MaiusculasAscii(tblConfiguracoes.Texto("TX_UF")));
  // A profile whose environment names no row (a new one, with 0) leaves the component's
  // environment as it is.
  switch (tblConfiguracoes.Inteiro("TP_AMBIENTE")) {
    case 1: conf.WebServices().Ambiente = core::TfcTipoAmbiente::taProducao; break;
    case 2: conf.WebServices().Ambiente = core::TfcTipoAmbiente::taHomologacao; break;
    default: break;
  }
}

void TdtmNFE::tblConfiguracoesAfterPost() { tblConfiguracoes.SalvarEmArquivo(ArquivoConfiguracoes); }

void TdtmNFE::tblConfiguracoesAfterDelete() {
  if (tblConfiguracoes.Vazia()) core::ApagarArquivos(ArquivoConfiguracoes, true);
}

std::string TdtmNFE::TextoAmbiente(long long id) const {
  for (int i = 0; i < tblAmbientes.Contagem(); ++i)
    if (tblAmbientes.ValorNaVisao(i, "ID_AMBIENTE").toLongLong() == id)
      return tblAmbientes.ValorNaVisao(i, "TX_AMBIENTE").toString().toStdString();
  return {};
}

std::string TdtmNFE::AmbienteDaConfiguracao() const {
  if (tblConfiguracoes.Vazia()) return {};
  return TextoAmbiente(tblConfiguracoes.Inteiro("TP_AMBIENTE"));
}

double TdtmNFE::ValidadeCertificado() {
  if (FscNFe.Configuracoes().Certificados().NumeroSerie().empty()) return 0;
  return FscNFe.SSL()->ValidadeCertificado();
}

webservices::NotaFiscal* TdtmNFE::CarregarArquivo(const std::string& arquivo, std::string* texto) {
  auto& notas = FscNFe.NotasFiscais();
  std::string lido = LerArquivoComum(arquivo, TamanhoMaximoArquivoNota);
  const int antes = notas.Count();
  try {
    if (!notas.CarregarTexto(lido, false) || notas.Count() == antes) return nullptr;
  } catch (...) {
    DescartarNotasDesde(antes);
    throw;
  }
  for (int i = antes; i < notas.Count(); ++i) {
    auto& nota = notas.ObterNota(i);
    nota.ArquivoDaNota = arquivo;
    if (FNotasIndexadas == i) {
      FNotasPorChave[nota.ChaveDeAcesso()] = i;
      FNotasIndexadas = i + 1;
    }
  }
  if (texto) *texto = std::move(lido);
  return &notas.ObterNota(notas.Count() - 1);
}

void TdtmNFE::LimparNotas() {
  FscNFe.NotasFiscais().Clear();
  FNotasPorChave.clear();
  FNotasIndexadas = 0;
}

void TdtmNFE::DescartarNotasDesde(int quantidade) {
  auto& notas = FscNFe.NotasFiscais();
  while (notas.Count() > std::max(quantidade, 0)) {
    const int ultima = notas.Count() - 1;
    const auto it = FNotasPorChave.find(notas.ObterNota(ultima).ChaveDeAcesso());
    // An earlier invoice of the same key is found again by NotaPorChave's rebuild.
    if (it != FNotasPorChave.end() && it->second == ultima) FNotasPorChave.erase(it);
    notas.Delete(ultima);
  }
  FNotasIndexadas = std::min(FNotasIndexadas, notas.Count());
}

void TdtmNFE::IndexarNotas() {
  FNotasPorChave.clear();
  auto& notas = FscNFe.NotasFiscais();
  for (int i = 0; i < notas.Count(); ++i) FNotasPorChave[notas.ObterNota(i).ChaveDeAcesso()] = i;
  FNotasIndexadas = notas.Count();
}

webservices::NotaFiscal* TdtmNFE::NotaPorChave(const std::string& chave) {
  auto& notas = FscNFe.NotasFiscais();
  const auto buscar = [&]() -> webservices::NotaFiscal* {
    const auto it = FNotasPorChave.find(chave);
    if (it == FNotasPorChave.end() || it->second >= notas.Count()) return nullptr;
    auto& nota = notas.ObterNota(it->second);
    return nota.ChaveDeAcesso() == chave ? &nota : nullptr;
  };
  // The index follows the loads; the set may also change elsewhere (the component's
  // services), so a miss or a stale entry has the index built again once.
  if (FNotasIndexadas == notas.Count()) {
    if (auto* nota = buscar()) return nota;
  }
  IndexarNotas();
  return buscar();
}

void TdtmNFE::tblNotasFiscaisCalcFields(TTabelaMemoria& t) {
  t.DefinirValor("NR_QUANTIDADE", t.Contagem());
  webservices::NotaFiscal* nota = NotaPorChave(t.Texto("CD_CHAVE"));
  // Without a matching invoice the rule check has nothing to check: not valid.
  t.DefinirValor("TP_VALIDA", nota != nullptr && nota->ConferirRegrasSefaz());
}

webservices::NotaFiscal* TdtmNFE::LocalizarNotaCarregada() {
  // By the row's access key: the number alone is shared by invoices of other series.
  if (tblNotasFiscais.Vazia()) return nullptr;
  return NotaPorChave(tblNotasFiscais.Texto("CD_CHAVE"));
}

void TdtmNFE::ConsultarNotaAtual() {
  if (tblNotasFiscais.Vazia()) return;
  auto* consulta = FscNFe.WebServices().Consulta;
  if (consulta == nullptr) throw core::Exception("Consulta de situação da nota indisponível nesta versão.");
  consulta->DefinirChave(tblNotasFiscais.Texto("CD_CHAVE"));
  if (consulta->Processar())
    Dialogos().Informacao(consulta->TextoResumo);
  else
    Dialogos().Erro(consulta->TextoResumo);
}

void TdtmNFE::ImprimirNotaAtual() {
  if (tblNotasFiscais.Vazia()) return;
  auto* nota = LocalizarNotaCarregada();
  if (nota == nullptr) throw core::Exception("Nenhuma nota carregada com a chave " + tblNotasFiscais.Texto("CD_CHAVE"));
  nota->EmitirDANFE();
}

bool TdtmNFE::InutilizarNumero(int numero) {
  auto* inut = FscNFe.WebServices().Inutilizacao;
  if (inut == nullptr) {
    Dialogos().Mensagem("");
    return false;
  }
  bool ok = false;
  try {
    inut->CNPJ = core::ApenasDigitos(tblConfiguracoes.Vazia() ? std::string() : tblConfiguracoes.Texto("TX_CNPJ"));
    inut->DefinirJustificativa("NÚMERO NÃO UTILIZADO POR FALHA TÉCNICA");
    inut->ano = core::DecodificarDataHora(core::Agora()).ano;
    inut->modelo = 65;
    inut->serie = 1;
    inut->nNFIni = numero;
    inut->nNFFin = numero;
    ok = inut->Processar();
  } catch (const std::exception&) {
    ok = false;  // the operator sees the (possibly empty) answer below
  }
  Dialogos().Mensagem(inut->RespostaExtraida);
  return ok;
}

void TdtmNFE::VerificarStatusServico() {
  auto* st = FscNFe.WebServices().StatusServico;
  if (st == nullptr) throw core::Exception("Serviço de status indisponível nesta versão.");
  st->Processar();
  Dialogos().Informacao(st->TextoResumo);
}

void TdtmNFE::EnviarNotaPorEmail(const std::string& email) {
  auto* nota = LocalizarNotaCarregada();
  // Before any load (or with no matching invoice) there is nothing to send.
  if (nota == nullptr) throw core::Exception("Nenhuma nota carregada para enviar por e-mail");
  core::TStringList linhas;
  linhas.Add("Segue em anexo a NFe emitida.");
  linhas.Add("");
  linhas.Add("");
  linhas.Add("Atenciosamente,");
  linhas.Add(tblConfiguracoes.Vazia() ? std::string() : tblConfiguracoes.Texto("TX_EMITENTE"));
  // The DANFE writes the PDF into its folder, which a fresh install does not have yet.
  const std::string pastaPDF = FscNFeDANFCeBanded.PathPDF();
  std::error_code erro;
  std::filesystem::create_directories(std::filesystem::path(pastaPDF), erro);
  if (erro || !std::filesystem::is_directory(std::filesystem::path(pastaPDF)))
    throw core::Exception("Não foi possível criar a pasta dos PDF " + pastaPDF +
                          (erro ? ": " + erro.message() : std::string()));
  nota->DespacharPorEmail(email, "Nota Fiscal", &linhas, true);
}

}  // namespace fiscorra::app
