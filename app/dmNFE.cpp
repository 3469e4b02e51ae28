#include "app/dmNFE.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "app/Dialogos.h"
#include "app/SeletorCertificado.h"
#include "app/cadConfiguracoes.h"
#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "document/fcNFeR.h"
#include "platform/ini/IniMemoria.h"
#include "platform/smtp/Mime.h"
#include "platform/wincompat/certstore.h"
#include "platform/wincompat/httpcliente.h"
#include "security/FscDFeSSL.h"
#include "webservices/configuracao/FscDFeConfiguracoes.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/mensagens/fcRetEnvEventoNFe.h"
#include "webservices/servicos/FscNFeWebServices.h"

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
      C("NR_IDDEST", T::ftInteiro, 0, "", 0, false), C("CD_VERSAO", T::ftTexto, 15, "", 0, true),
      // Cancelled by a registered cancellation; the value counted as a sale (only for a proven
      // authorisation, not cancelled and not in conflict), which the footer's total sums.
      C("TP_CANCELADA", T::ftBooleano, 0, "", 0, false), C("VL_VENDA", T::ftMoeda, 0, "", 0, false),
      // Denied by SEFAZ (its number is used, it is no sale); the row's legal status in words,
      // empty exactly for the sales the footer sums (TfrmNFE::SituacaoDaLinha).
      C("TP_DENEGADA", T::ftBooleano, 0, "", 0, false), C("TX_SITUACAO", T::ftTexto, 250, "Situação", 20, true),
      // What the operator should know of the row besides its status: the files of its key that a
      // status query disproved.
      C("TX_OBSERVACAO", T::ftTexto, 250, "Observação", 30, true)};
  tblNotasFiscais.NomeCampoIndice = "id_nota";
  tblNotasFiscais.DefinirFiltro(FiltroDasEmitidas);
  tblNotasFiscais.AoCalcularCampos = [this](TTabelaMemoria& t) { tblNotasFiscaisCalcFields(t); };
  // A row is a sale until a registered cancellation says otherwise.
  tblNotasFiscais.AposIncluir = [this, cancelada = tblNotasFiscais.IndiceCampo("TP_CANCELADA"),
                                 denegada = tblNotasFiscais.IndiceCampo("TP_DENEGADA")] {
    tblNotasFiscais.DefinirValor(cancelada, false);
    tblNotasFiscais.DefinirValor(denegada, false);
  };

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
  FscMail.OnMailException = [this](mail::TFscMail* m, const core::Exception& e, bool&) {
    FscMailMailException(e, m != nullptr ? m->Tag : 0);
  };
  // A mail delivered is said in the status bar (on the GUI thread, as the component's events),
  // naming the invoice and the recipients it went to.
  FscMail.OnAfterMailProcess = [this](mail::TFscMail* m) {
    const auto envio = FEnvios.find(m->Tag);
    if (envio == FEnvios.end()) {
      std::string para;
      for (const auto& e : m->MimeMessage.Header.ToList) para += (para.empty() ? "" : ", ") + platform::GetEmailAddr(e);
      Informar(tr("E-mail enviado para %1.").arg(QString::fromStdString(para)).toStdString());
      return;
    }
    const std::string descricao = envio->second;
    FEnvios.erase(envio);
    QString texto = tr("E-mail da %1 enviado.").arg(QString::fromStdString(descricao));
    if (const auto r = FRessalvasDosEnvios.find(m->Tag); r != FRessalvasDosEnvios.end()) {
      texto = tr("E-mail da %1 enviado; %2").arg(QString::fromStdString(descricao), QString::fromStdString(r->second));
      FRessalvasDosEnvios.erase(r);
    }
    Informar(texto.toStdString());
  };
  // A background send runs its events on this (the GUI) thread: each one waiting is posted onto
  // Qt's event loop, so the worker never waits for nothing while it holds the send lock.
  // The certificate back-ends' picker and token PIN prompt are this program's dialogs.
  InstalarSeletorCertificado(static_cast<platform::LocalStore>(FscNFe.SSL()->StoreLocation), FscNFe.SSL()->StoreName);
  mail::DefinirAvisoDeSincronizacao([] {
    if (auto* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [] { mail::CheckSynchronize(); }, Qt::QueuedConnection);
  });

  DataModuleCreate();
}

std::string TdtmNFE::DescreverFalhaDeEmail(const std::string& texto, const std::string& arquivoIni) {
  // The mail component reports in English: the step that failed on the first line, then what
  // the server answered (its own text, kept as it is) or why no answer came.
  const std::size_t quebra = texto.find("\r\n");
  const std::string passo = core::Trim(texto.substr(0, quebra));
  std::string detalhe = quebra == std::string::npos ? std::string() : core::Trim(texto.substr(quebra + 2));
  // The message went whole to the server, which then closed or fell silent: no refusal came,
  // and the customer may already have it.
  if (detalhe.starts_with(mail::kSemRespostaAposMensagem)) {
    const std::string motivo = detalhe.substr(std::string_view(mail::kSemRespostaAposMensagem).size());
    QString porque = QString::fromStdString(motivo);
    if (motivo == "Connection closed by the server") porque = tr("a conexão foi encerrada pelo servidor");
    else if (motivo == "Connection timed out" || motivo == "Session time limit reached")
      porque = tr("o servidor não respondeu no tempo limite");
    return tr("O e-mail pode ter sido entregue: a mensagem foi passada inteira ao servidor de e-mail, mas ele não "
              "confirmou o recebimento (%1). Confira com o destinatário antes de enviar de novo.")
        .arg(porque)
        .toStdString();
  }
  struct TPasso {
    const char* ingles;
    const char* texto;
  };
  static const TPasso kPassos[] = {
      {"SMTP Error: Server not informed",
       QT_TR_NOOP("o servidor de e-mail não está configurado (arquivo %1, seção [Email], chave Host).")},
      {"SMTP Error: Unable to Login.", QT_TR_NOOP("o servidor de e-mail não aceitou a conexão ou o login.")},
      {"SMTP Error: The SMTP Server does not support Delivery Status Notification",
       QT_TR_NOOP("o servidor de e-mail não oferece confirmação de entrega.")},
      {"SMTP Error: Unable to send MailFrom.", QT_TR_NOOP("o servidor de e-mail recusou o remetente.")},
      {"SMTP Error: Unable to send MailTo.", QT_TR_NOOP("o servidor de e-mail recusou o destinatário.")},
      {"SMTP Error: Unable to send CC list.", QT_TR_NOOP("o servidor de e-mail recusou um destinatário em cópia.")},
      {"SMTP Error: Unable to send BCC list.",
       QT_TR_NOOP("o servidor de e-mail recusou um destinatário em cópia oculta.")},
      {"SMTP Error: Unable to send Mail data.", QT_TR_NOOP("o servidor de e-mail recusou a mensagem.")},
      {"SMTP Error: Unable to Logout.",
       QT_TR_NOOP("o servidor de e-mail não encerrou a sessão; a mensagem pode ter sido entregue.")},
  };
  QString r = tr("Não foi possível enviar o e-mail.");
  bool conhecido = false;
  for (const auto& p : kPassos)
    if (passo == p.ingles) {
      r = tr("Não foi possível enviar o e-mail: %1").arg(tr(p.texto).replace("%1", QString::fromStdString(arquivoIni)));
      conhecido = true;
    }
  const std::string& resto = conhecido ? detalhe : texto;
  if (resto.empty()) return r.toStdString();
  const auto comeca = [&](const char* prefixo) { return resto.rfind(prefixo, 0) == 0; };
  const bool respostaDoServidor = resto.size() >= 3 && resto[0] >= '1' && resto[0] <= '5' &&
                                  std::isdigit(static_cast<unsigned char>(resto[1])) &&
                                  std::isdigit(static_cast<unsigned char>(resto[2]));
  QString linha;
  if (respostaDoServidor) {
    linha = tr("Resposta do servidor: %1").arg(QString::fromStdString(resto));
  } else if (comeca("Unable to connect to ")) {
    // "Unable to connect to HOST:PORT: reason"
    const std::string alvo = resto.substr(21);
    const std::size_t dois = alvo.rfind(": ");
    std::string motivo = dois == std::string::npos ? std::string() : alvo.substr(dois + 2);
    static const std::pair<const char*, const char*> kMotivos[] = {
        {"Connection refused", QT_TR_NOOP("conexão recusada")},
        {"Connection timed out", QT_TR_NOOP("tempo esgotado")},
        {"No route to host", QT_TR_NOOP("sem rota até o servidor")},
        {"Network is unreachable", QT_TR_NOOP("rede inacessível")},
    };
    QString traduzido = QString::fromStdString(motivo);
    for (const auto& [ingles, pt] : kMotivos)
      if (motivo == ingles) traduzido = tr(pt);
    linha = tr("Não foi possível conectar a %1: %2")
                .arg(QString::fromStdString(alvo.substr(0, dois)), traduzido);
  } else if (comeca("Unable to resolve ")) {
    const std::string alvo = resto.substr(18);
    linha = tr("O nome do servidor não foi encontrado: %1").arg(QString::fromStdString(alvo));
  } else if (comeca("The server does not offer STARTTLS")) {
    linha = tr("O servidor não oferece STARTTLS: o usuário e a senha não são enviados sem criptografia.");
  } else if (comeca("Connection timed out")) {
    linha = tr("O servidor não respondeu no tempo limite.");
  } else if (comeca("Invalid character in the sender address")) {
    linha = tr("Caractere inválido no endereço do remetente.");
  } else if (comeca("Invalid character in the recipient address")) {
    linha = tr("Caractere inválido no endereço do destinatário.");
  } else {
    linha = tr("Detalhe: %1").arg(QString::fromStdString(resto));
  }
  return (r + "\n" + linha).toStdString();
}

void TdtmNFE::FscMailMailException(const core::Exception& e, std::intptr_t envio) {
  std::string mensagem = DescreverFalhaDeEmail(e.Message(), ArquivoIni());
  // Which invoice, to whom: the operator may have sent several meanwhile.
  if (const auto it = FEnvios.find(envio); it != FEnvios.end()) {
    const QString qual = tr("E-mail da %1").arg(QString::fromStdString(it->second));
    FEnvios.erase(it);
    FRessalvasDosEnvios.erase(envio);
    // The status bar has room for the outcome; the box says the rest.
    std::string desfecho = mensagem.substr(0, std::min(mensagem.find(':'), mensagem.find('\n')));
    if (!desfecho.ends_with('.')) desfecho += '.';
    Informar((qual + ": " + QString::fromStdString(desfecho)).toStdString());
    mensagem = (qual + ":\n").toStdString() + mensagem;
  }
  // The box is shown from the event loop: the sending thread waits for this handler, not for
  // the operator to read the box.
  auto* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, [mensagem] { Dialogos().Erro(mensagem); }, Qt::QueuedConnection);
}

void TdtmNFE::Informar(const std::string& texto) {
  if (AoInformar) AoInformar(texto);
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

  FPerfilGravado = tblConfiguracoes.Posicao();
  FscNFe.Configuracoes().Arquivos().SetPathSchemas(PastaDosSchemas(PastaPrograma));
  LerConfiguracoesDeEmail();
  LerCSCs();
  AplicarCSCDoPerfil();
}

namespace {

// A secret of fiscorra.ini (a password, a CSC): kept there only in the protected form of the
// component's secrets. One typed in clear is read as it stands and written back protected; one
// that does not open raises (protected under another user's key, or altered).
std::string LerSegredoDoIni(platform::TIniMemoria& ini, const std::string& arquivo, const std::string& secao,
                            const std::string& chave) {
  const std::string guardada = ini.LerTexto(secao, chave, "");
  std::string valor = webservices::persistencia::LerSegredo(ini, nullptr, secao, chave).value_or("");
  if (!guardada.empty() && !webservices::persistencia::ValorProtegido(guardada)) {
    try {
      webservices::persistencia::GravarSegredo(ini, nullptr, secao, chave, valor);
      ini.SalvarArquivo(arquivo);
      std::filesystem::permissions(arquivo, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    } catch (const std::exception& e) {
      Dialogos().Erro("Não foi possível guardar protegido o valor " + chave + " da seção [" + secao + "] em " +
                      arquivo + ": " + e.what());
    }
  }
  return valor;
}

constexpr std::string_view kSecaoCSC = "CSC ";

// The section of fiscorra.ini that holds an issuer's CSC for an environment:
// "CSC <CNPJ> Producao" or "CSC <CNPJ> Homologacao".
std::string SecaoDoCSC(const std::string& cnpj, long long ambiente) {
  return std::string(kSecaoCSC) + cnpj + (ambiente == 1 ? " Producao" : " Homologacao");
}

}  // namespace

void TdtmNFE::LerCSCs() {
  // SEFAZ gives each NFC-e issuer a CSC per environment: "fiscorra.ini" holds them, one section
  // per CNPJ and environment, so the receipt can check the hash of the QR codes it prints.
  FCSCs.clear();
  const std::string arquivo = ArquivoIni();
  if (!std::filesystem::exists(std::filesystem::path(arquivo))) return;
  platform::TIniMemoria ini;
  try {
    ini.CarregarTexto(LerArquivoComum(arquivo, kTamanhoMaximoDados));
  } catch (const std::exception&) {
    return;  // the mail settings' reading says why
  }
  for (const std::string& secao : ini.Secoes()) {
    if (secao.size() <= kSecaoCSC.size() || core::CompararSemCaixa(secao.substr(0, kSecaoCSC.size()), kSecaoCSC) != 0)
      continue;
    const std::string resto = core::Trim(secao.substr(kSecaoCSC.size()));
    const std::size_t branco = resto.find(' ');
    const std::string ambiente = branco == std::string::npos ? std::string() : core::Trim(resto.substr(branco + 1));
    const long long amb = core::CompararSemCaixa(ambiente, "Producao") == 0      ? 1
                          : core::CompararSemCaixa(ambiente, "Homologacao") == 0 ? 2
                                                                                 : 0;
    if (amb == 0) {
      Dialogos().Erro("A seção [" + secao + "] de " + arquivo +
                      " não diz o ambiente do CSC: escreva [CSC <CNPJ> Producao] ou [CSC <CNPJ> Homologacao].");
      continue;
    }
    try {
      TCSCDoPerfil csc{ini.LerTexto(secao, "IdCSC", ""), LerSegredoDoIni(ini, arquivo, secao, "CSC")};
      FCSCs[{core::CNPJCPFSemMascara(resto.substr(0, branco)), amb}] = std::move(csc);
    } catch (const std::exception& e) {
      Dialogos().Erro("Não foi possível abrir o CSC guardado em " + arquivo + ", seção [" + secao + "]: " + e.what());
    }
  }
}

void TdtmNFE::AplicarCSCDoPerfil() {
  // The profile's company, state and environment choose its CSC; without one, no QR code's
  // hash is checked, and the receipt says so.
  auto& geral = FscNFe.Configuracoes().Geral();
  FscNFe.TitularDoCSC = {};
  geral.SetCSC("");
  geral.SetIdCSC("");
  if (tblConfiguracoes.Vazia()) return;
  const std::string cnpj = core::CNPJCPFSemMascara(tblConfiguracoes.Texto("TX_CNPJ"));
  const long long ambiente = tblConfiguracoes.Inteiro("TP_AMBIENTE");
  const auto it = FCSCs.find({cnpj, ambiente});
  if (cnpj.empty() || it == FCSCs.end() || it->second.CSC.empty()) return;
  geral.SetIdCSC(it->second.Id);
  geral.SetCSC(it->second.CSC);
  FscNFe.TitularDoCSC = {cnpj, core::CodigoDaSiglaUF(core::MaiusculasAscii(tblConfiguracoes.Texto("TX_UF"))),
                         ambiente == 1 ? core::TfcTipoAmbiente::taProducao : core::TfcTipoAmbiente::taHomologacao};
}

std::string TdtmNFE::RessalvaParaOOperador(const std::string& ressalva) const {
  if (ressalva.empty()) return {};
  std::string r = ressalva + ".";
  // Where the profile's own CSC would go.
  if (!FscNFe.TitularDoCSC.CNPJ.empty() || tblConfiguracoes.Vazia()) return r;
  const std::string cnpj = core::CNPJCPFSemMascara(tblConfiguracoes.Texto("TX_CNPJ"));
  if (cnpj.empty()) return r;
  return r + " " +
         tr("O CSC do emitente vai em %1, seção [%2], chaves IdCSC e CSC.")
             .arg(QString::fromStdString(ArquivoIni()),
                  QString::fromStdString(SecaoDoCSC(cnpj, tblConfiguracoes.Inteiro("TP_AMBIENTE"))))
             .toStdString();
}

void TdtmNFE::LerConfiguracoesDeEmail() {
  // The deployer's mail server and mailbox live in "fiscorra.ini" beside the program, section
  // [Email]. The password is kept there only in the protected form of the component's
  // secrets; one typed in clear is protected and written back at the first start. A file or a
  // password that cannot be read is reported and the program goes on without it.
  const std::string arquivo = ArquivoIni();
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
  // Seconds the server may stay silent at any step before the send is given up; without it the
  // mail client's own wait applies.
  if (const std::int64_t segundos = ini.LerInteiro("Email", "TimeOut", 0); segundos > 0)
    FscMail.TimeOut = static_cast<std::int32_t>(std::min<std::int64_t>(segundos, 3600) * 1000);
  if (ini.ExisteChave("Email", "FromName")) FscMail.FromName = ini.LerTexto("Email", "FromName", "");
  try {
    FscMail.SetPassword(LerSegredoDoIni(ini, arquivo, "Email", "Password"));
  } catch (const std::exception& e) {
    // Protected under another user's key, or altered: the operator types it again.
    Dialogos().Erro("Não foi possível abrir a senha de e-mail guardada em " + arquivo + ": " + e.what());
  }
}

void TdtmNFE::dtsConfiguracoesDataChange() {
  if (tblConfiguracoes.Vazia() && tblConfiguracoes.Estado() != TEstadoTabela::dsIncluindo) return;
  // Choosing another profile is kept at once: the next start works for the same company.
  if (FPerfilGravado != kPerfilNaoLido && tblConfiguracoes.Estado() == TEstadoTabela::dsNavegando &&
      tblConfiguracoes.Posicao() != FPerfilGravado)
    GravarConfiguracoes();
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
  AplicarCSCDoPerfil();
}

void TdtmNFE::GravarConfiguracoes() {
  FPerfilGravado = tblConfiguracoes.Posicao();
  tblConfiguracoes.SalvarEmArquivo(ArquivoConfiguracoes);
}

void TdtmNFE::tblConfiguracoesAfterPost() { GravarConfiguracoes(); }

void TdtmNFE::tblConfiguracoesAfterDelete() {
  // A deleted profile is gone from the file at once, so it never comes back at the next start.
  if (tblConfiguracoes.Vazia()) {
    FPerfilGravado = -1;
    core::ApagarArquivos(ArquivoConfiguracoes, true);
    return;
  }
  GravarConfiguracoes();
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

TPeriodoDeValidade TdtmNFE::PeriodoDoCertificado() {
  if (FscNFe.Configuracoes().Certificados().NumeroSerie().empty()) return {};
  auto* ssl = FscNFe.SSL();
  ssl->GarantirCertificadoCarregado();
  return PeriodoDeValidade(ssl->DadosCertificado());
}

namespace {
// How much a loaded invoice's evidence says about its key: its own protocol (authorisation or
// denial) over a signature that verifies over nothing (a signature that does not verify, over
// content edited after signing, is nothing); then a registered cancellation.
int PesoDaEvidencia(const webservices::NotaFiscal& nota) {
  const document::TSituacaoNFe s = nota.Situacao();
  return (s.nProt.empty() ? 0 : 4) + (nota.Assinatura().Valida ? 2 : 0) + (s.Cancelada() ? 1 : 0);
}

// Whether copy `a` of a key stands for it before copy `b`: the stronger evidence, and between
// copies whose evidence says as much, one told apart by its content (its signed digest, then
// its text), so that the choice never depends on the files' names or the order they were read.
bool EvidenciaAntes(const webservices::NotaFiscal& a, const webservices::NotaFiscal& b) {
  const int pa = PesoDaEvidencia(a), pb = PesoDaEvidencia(b);
  if (pa != pb) return pa > pb;
  if (a.Assinatura().Digest != b.Assinatura().Digest) return a.Assinatura().Digest < b.Assinatura().Digest;
  return a.XmlDaNota < b.XmlDaNota;
}

// What a copy holds, whatever its signature or protocol: the digest of its content, else (when
// no canonical form could be made of it) its whole text.
std::string ConteudoDaCopia(const webservices::NotaFiscal& nota) {
  const std::string& c = nota.Assinatura().DigestDoConteudo();
  return c.empty() ? "texto:" + nota.XmlDaNota : c;
}

// What a copy's own protocol registers, when it holds one that counts (a cancelled copy was
// authorised).
std::optional<TProtocoloDaCopia> RegistroDaCopia(const webservices::NotaFiscal& nota) {
  const document::TSituacaoNFe s = nota.Situacao();
  if (s.nProt.empty()) return std::nullopt;
  return TProtocoloDaCopia{s.Estado == document::TEstadoNFe::enDenegada, nota.Assinatura().Digest, s.nProt};
}
}  // namespace

webservices::NotaFiscal* TdtmNFE::CarregarArquivo(const std::string& arquivo, std::string* texto,
                                                  std::vector<document::TRegistroDeEvento>* eventos,
                                                  bool comumNaListagem) {
  auto& notas = FscNFe.NotasFiscais();
  std::string proprio;
  std::string& lido = texto ? *texto : proprio;
  lido = LerArquivoComum(arquivo, TamanhoMaximoArquivoNota, comumNaListagem);
  const int antes = notas.Count();
  try {
    if (!notas.CarregarTextoCedido(lido, false, eventos) || notas.Count() == antes) return nullptr;
  } catch (...) {
    DescartarNotasDesde(antes);
    throw;
  }
  for (int i = antes; i < notas.Count(); ++i) {
    auto& nota = notas.ObterNota(i);
    nota.ArquivoDaNota = arquivo;
    if (FNotasIndexadas == i) {
      FNotasPorChave[nota.ChaveDeAcesso()].push_back(i);
      FNotasIndexadas = i + 1;
    }
  }
  // The file's row stands for its last document; of several of that key in the file (an
  // nfeProc and the bare NFe), for the one the program uses.
  webservices::NotaFiscal* escolhida = &notas.ObterNota(notas.Count() - 1);
  if (notas.Count() - antes == 1) return escolhida;
  const std::string chave = escolhida->ChaveDeAcesso();
  for (int i = antes; i < notas.Count() - 1; ++i)
    if (notas.ObterNota(i).ChaveDeAcesso() == chave && EvidenciaAntes(notas.ObterNota(i), *escolhida))
      escolhida = &notas.ObterNota(i);
  return escolhida;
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
    if (it != FNotasPorChave.end()) {
      std::erase(it->second, ultima);
      if (it->second.empty()) FNotasPorChave.erase(it);
    }
    notas.Delete(ultima);
  }
  FNotasIndexadas = std::min(FNotasIndexadas, notas.Count());
}

void TdtmNFE::IndexarNotas() {
  FNotasPorChave.clear();
  auto& notas = FscNFe.NotasFiscais();
  for (int i = 0; i < notas.Count(); ++i) FNotasPorChave[notas.ObterNota(i).ChaveDeAcesso()].push_back(i);
  FNotasIndexadas = notas.Count();
}

webservices::NotaFiscal* TdtmNFE::NotaPorChave(const std::string& chave) {
  auto& notas = FscNFe.NotasFiscais();
  const auto buscar = [&]() -> webservices::NotaFiscal* {
    const auto it = FNotasPorChave.find(chave);
    if (it == FNotasPorChave.end()) return nullptr;
    webservices::NotaFiscal* escolhida = nullptr;
    if (it->second.size() == 1) {
      const int i = it->second.front();
      if (i >= notas.Count() || notas.ObterNota(i).ChaveDeAcesso() != chave) return nullptr;
      return &notas.ObterNota(i);
    }
    // What a status query proved for the key decides between copies that disagree.
    const auto comprovado = FComprovadas.find(chave);
    for (const int i : it->second) {
      if (i >= notas.Count() || notas.ObterNota(i).ChaveDeAcesso() != chave) return nullptr;
      auto& nota = notas.ObterNota(i);
      if (comprovado != FComprovadas.end() && RegistroDaCopia(nota) == comprovado->second) return &nota;
      if (!escolhida || EvidenciaAntes(nota, *escolhida)) escolhida = &nota;
    }
    return escolhida;
  };
  // The index follows the loads; the set may also change elsewhere (the component's
  // services), so a miss or a stale entry has the index built again once.
  if (FNotasIndexadas == notas.Count()) {
    if (auto* nota = buscar()) return nota;
  }
  IndexarNotas();
  return buscar();
}

std::string TdtmNFE::ConflitoDaChave(const std::string& chave) {
  auto& notas = FscNFe.NotasFiscais();
  if (FNotasIndexadas != notas.Count()) IndexarNotas();
  const auto it = FNotasPorChave.find(chave);
  if (chave.empty() || it == FNotasPorChave.end() || it->second.size() < 2) return {};
  // A status query that proved one of them settles the key.
  if (const auto c = FComprovadas.find(chave); c != FComprovadas.end())
    for (const int i : it->second)
      if (i < notas.Count() && RegistroDaCopia(notas.ObterNota(i)) == c->second) return {};
  // One key, one document: copies that differ in content conflict whatever signs or stamps
  // them (a copy edited and signed again by anyone, beside the issuer's), and so do protocols
  // that disagree about the same content.
  std::optional<TProtocoloDaCopia> primeiro;
  std::optional<std::string> conteudo;
  bool conteudosDiferentes = false;
  for (const int i : it->second) {
    if (i >= notas.Count()) continue;
    const webservices::NotaFiscal& nota = notas.ObterNota(i);
    const std::string c = ConteudoDaCopia(nota);
    if (!conteudo) conteudo = c;
    else if (c != *conteudo) conteudosDiferentes = true;
    const std::optional<TProtocoloDaCopia> r = RegistroDaCopia(nota);
    if (!r) continue;
    if (!primeiro) {
      primeiro = r;
      continue;
    }
    if (r->denegada != primeiro->denegada)
      return "um arquivo tem a autorização e outro a denegação desta chave";
    if (r->digest != primeiro->digest) return "dois arquivos têm protocolos desta chave para conteúdos diferentes";
    if (r->nProt != primeiro->nProt) return "dois arquivos têm protocolos diferentes desta chave";
  }
  if (conteudosDiferentes) return "dois arquivos desta chave têm conteúdos diferentes";
  return {};
}

std::vector<std::string> TdtmNFE::ArquivosDivergentes(const std::string& chave) {
  std::vector<std::string> r;
  const auto c = FComprovadas.find(chave);
  if (c == FComprovadas.end()) return r;
  auto& notas = FscNFe.NotasFiscais();
  if (FNotasIndexadas != notas.Count()) IndexarNotas();
  const auto it = FNotasPorChave.find(chave);
  if (it == FNotasPorChave.end()) return r;
  for (const int i : it->second) {
    if (i >= notas.Count()) continue;
    const webservices::NotaFiscal& nota = notas.ObterNota(i);
    // Another content than the one SEFAZ registered, or another protocol of it.
    const std::optional<TProtocoloDaCopia> registro = RegistroDaCopia(nota);
    if (registro ? *registro == c->second : ConteudoDaCopia(nota) == c->second.digest) continue;
    r.push_back(std::filesystem::path(nota.ArquivoDaNota).filename().string());
  }
  std::sort(r.begin(), r.end());
  r.erase(std::unique(r.begin(), r.end()), r.end());
  return r;
}

void TdtmNFE::ExigirSemConflito(const webservices::NotaFiscal& nota, const std::string& acao) {
  const std::string chave = nota.ChaveDeAcesso();
  if (const std::string conflito = ConflitoDaChave(chave); !conflito.empty())
    throw core::EFscNFeException("A chave " + chave + " tem arquivos em conflito (" + conflito +
                                 "): nenhum deles é " + acao +
                                 " como a venda até que a consulta à SEFAZ (\"Consultar\") comprove um.");
}

void TdtmNFE::RegistrarComprovacao(const std::string& chave, const document::TProcNFe& protocolo) {
  // Only SEFAZ's own protocol of this key, registering the document, proves which content it is.
  if (!document::MesmaChave(chave, protocolo.chNFe) || !document::StatusRegistraNFe(protocolo.cStat) ||
      core::Trim(protocolo.nProt).empty())
    return;
  FComprovadas[chave] = {!document::StatusAutorizaNFe(protocolo.cStat), core::Trim(protocolo.digVal),
                         core::Trim(protocolo.nProt)};
}

std::set<std::string> TdtmNFE::RegistrarEventos(const std::vector<document::TRegistroDeEvento>& eventos) {
  auto& notas = FscNFe.NotasFiscais();
  if (FNotasIndexadas != notas.Count()) IndexarNotas();
  std::set<std::string> alteradas;
  // What a copy's own file registered, for the other copies of its key.
  std::unordered_map<std::string, std::vector<document::TRegistroDeEvento>> porChave;
  for (const auto& [chave, posicoes] : FNotasPorChave)
    if (posicoes.size() > 1)
      for (const int i : posicoes)
        for (const auto& e : notas.ObterNota(i).EventosRegistrados) porChave[std::string(chave)].push_back(e);
  for (const auto& e : eventos) {
    // The invoices of the key the registration names (each one decides whether it is its own).
    std::string chave = core::Trim(e.chNFe);
    if (!FNotasPorChave.contains(chave)) chave = core::CaracteresDaChave(chave);
    if (FNotasPorChave.contains(chave)) porChave[chave].push_back(e);
  }
  for (const auto& [chave, registros] : porChave)
    for (const int i : FNotasPorChave[chave]) {
      auto& nota = notas.ObterNota(i);
      const std::size_t antes = nota.EventosRegistrados.size();
      for (const auto& r : registros) nota.RegistrarEvento(r);
      if (nota.EventosRegistrados.size() != antes) alteradas.insert(chave);
    }
  return alteradas;
}

void TdtmNFE::RegistrarInutilizacoes(const std::vector<TInutilizacaoRegistrada>& inutilizacoes) {
  for (const auto& i : inutilizacoes) Numeracao.RegistrarInutilizacao(i.Serie, i.Inicial, i.Final);
}

std::vector<std::string> TdtmNFE::PastasDasRespostasSalvas() {
  // Each of the component's folders is this one, or a folder under it by issuer and date.
  auto& arquivos = FscNFe.Configuracoes().Arquivos();
  std::vector<std::string> r{arquivos.PathSalvar()};
  for (const std::string& p : {arquivos.PathNFe, arquivos.PathEvento, arquivos.PathInu})
    if (!core::Trim(p).empty()) r.push_back(p);
  // Where the component keeps a proof that none of these would take (a full or broken disk):
  // read, so a voiding SEFAZ registered then is never offered again.
  if (std::string reserva = webservices::TFscDFe::PastaDeReserva(false); !reserva.empty())
    r.push_back(std::move(reserva));
  return r;
}

std::vector<std::string> TdtmNFE::LerRespostasSalvas(std::vector<document::TRegistroDeEvento>& eventos,
                                                      std::set<std::string>* chavesProvadas) {
  auto& notas = FscNFe.NotasFiscais();
  if (FNotasIndexadas != notas.Count()) IndexarNotas();
  std::vector<std::string> ilegiveis;
  const TArquivosSalvos salvos = ArquivosSalvos(PastasDasRespostasSalvas());
  const auto ler = [&](const std::string& arquivo, const auto& usar) {
    try {
      usar(LerArquivoComum(arquivo, TamanhoMaximoArquivoNota));
    } catch (const std::exception& e) {
      ilegiveis.push_back(arquivo + ": " + e.what());
    }
  };
  for (const std::string& arquivo : salvos.Inutilizacoes)
    ler(arquivo, [&](const std::string& texto) { RegistrarInutilizacoes(InutilizacoesDoTexto(texto)); });
  // Only the answers of the keys loaded are read: the data folder holds those of every folder.
  for (const auto& [arquivo, chave] : salvos.Eventos)
    if (FNotasPorChave.contains(chave))
      ler(arquivo, [&](const std::string& texto) {
        for (auto& e : webservices::RegistrosDeEventosDoTexto(texto)) eventos.push_back(std::move(e));
      });
  // The documents the component saved with SEFAZ's protocol (a status query's, an
  // authorisation's) prove which content SEFAZ holds for their key, after a restart as on the
  // day: each becomes a copy of its key and settles it, as the query did. Two saved proofs of one
  // key that disagree settle nothing: the key's copies are judged as they stand.
  std::unordered_map<std::string, std::optional<TProtocoloDaCopia>> provasSalvas;
  for (const auto& [salvo, chave] : salvos.Documentos) {
    const std::string& arquivo = salvo;
    const auto posicoes = FNotasPorChave.find(chave);
    if (posicoes == FNotasPorChave.end()) continue;
    const bool carregado = std::any_of(posicoes->second.begin(), posicoes->second.end(), [&](int i) {
      std::error_code erro;
      return i < notas.Count() && std::filesystem::equivalent(notas.ObterNota(i).ArquivoDaNota, arquivo, erro);
    });
    if (carregado) continue;  // the data folder itself was loaded
    const int antes = notas.Count();
    try {
      CarregarArquivo(arquivo);
    } catch (const std::exception& e) {
      ilegiveis.push_back(arquivo + ": " + e.what());
      continue;
    }
    std::optional<TProtocoloDaCopia> prova;
    bool soDaChave = notas.Count() > antes;
    for (int i = antes; i < notas.Count() && soDaChave; ++i) {
      const webservices::NotaFiscal& nota = notas.ObterNota(i);
      const std::optional<TProtocoloDaCopia> r = RegistroDaCopia(nota);
      soDaChave = nota.ChaveDeAcesso() == chave && r && (!prova || *prova == *r);
      prova = r;
    }
    // Anything else the file holds (a document without its protocol, another key's) is no proof.
    if (!soDaChave) {
      DescartarNotasDesde(antes);
      continue;
    }
    const auto [anterior, primeira] = provasSalvas.try_emplace(chave, prova);
    if (!primeira && anterior->second != prova) anterior->second.reset();
    if (chavesProvadas) chavesProvadas->insert(chave);
  }
  for (const auto& [chave, prova] : provasSalvas) {
    if (prova) FComprovadas[chave] = *prova;
    else FComprovadas.erase(chave);
  }
  return ilegiveis;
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

namespace {

// The text of a failure as the operator reads it. The status service's stock line ("Inativo ou
// Inoperante tente novamente") is left out: it is said of any failure, one of the certificate or
// of the program's own settings as much as one of SEFAZ; what follows it says what failed.
std::string TextoDaFalha(const std::exception& e) {
  std::string texto = e.what();
  if (const auto* f = dynamic_cast<const core::Exception*>(&e)) texto = f->Message();
  for (const std::string linha : {"\r\n- Inativo ou Inoperante tente novamente.", "- Inativo ou Inoperante tente novamente."})
    if (const auto p = texto.find(linha); p != std::string::npos) {
      texto.erase(p, linha.size());
      break;
    }
  return texto;
}

// The number after `rotulo` at the start of a line of `texto`; -1 when no line has it.
long long NumeroDaLinha(const std::string& texto, const std::string& rotulo) {
  for (std::size_t p = 0; p < texto.size();) {
    const std::size_t fim = std::min(texto.find('\n', p), texto.size());
    const std::string_view linha = std::string_view(texto).substr(p, fim - p);
    if (linha.starts_with(rotulo)) {
      std::int64_t n = 0;
      if (core::LerInteiro(core::Trim(std::string(linha.substr(rotulo.size()))), n)) return n;
    }
    p = fim + 1;
  }
  return -1;
}

// The addresses of a recipient field: separated by ";" or ",", blanks around them dropped.
std::vector<std::string> EnderecosDeEmail(const std::string& texto) {
  std::vector<std::string> r;
  std::size_t p = 0;
  while (p <= texto.size()) {
    const std::size_t fim = std::min(texto.find_first_of(";,", p), texto.size());
    std::string e = core::Trim(texto.substr(p, fim - p));
    if (!e.empty()) r.push_back(std::move(e));
    p = fim + 1;
  }
  return r;
}

std::string Juntar(const std::vector<std::string>& partes, const std::string& separador) {
  std::string r;
  for (const auto& p : partes) r += (r.empty() ? "" : separador) + p;
  return r;
}

// The transport's own line on the failure ("Erro: 12029 - Conexão com o Servidor falhou").
std::string LinhaDoErro(const std::string& texto) {
  std::string achada;
  for (std::size_t p = 0; p < texto.size();) {
    const std::size_t fim = std::min(texto.find('\n', p), texto.size());
    std::string linha = core::Trim(texto.substr(p, fim - p));
    const auto erro = linha.find("Erro: ");
    if (erro != std::string::npos) achada = linha.substr(erro + 6);
    p = fim + 1;
  }
  return achada;
}

}  // namespace

std::string TdtmNFE::DescreverFalhaSefaz(const std::exception& e) {
  const std::string texto = TextoDaFalha(e);
  // A failure of the transport says "Erro Interno: <code>" and "Erro HTTP: <status>"; anything
  // else (no service address, a signature that failed ...) says itself what happened.
  const long long interno = NumeroDaLinha(texto, "Erro Interno: ");
  const long long http = NumeroDaLinha(texto, "Erro HTTP: ");
  if (interno < 0 || http < 0) return core::Trim(core::TrocarQuebraLinha(texto, " "));
  auto* ssl = FscNFe.SSL();
  const int segundos = std::max(1, (ssl->TimeOut + 999) / 1000);
  const std::string detalhe = LinhaDoErro(texto);
  const QString comDetalhe = detalhe.empty() ? QString() : QString(" (%1)").arg(QString::fromStdString(detalhe));
  if (http != 0 && (http < 200 || http > 202))
    return tr("A SEFAZ recusou a requisição com o código HTTP %1.").arg(http).toStdString();
  if (ssl->RequisicaoEnviada()) {
    if (interno == static_cast<long long>(platform::erro_http::kTimeOut))
      return tr("A requisição foi enviada à SEFAZ e não houve resposta em %1 s; ela pode ter sido "
                "processada: consulte antes de repetir.")
          .arg(segundos)
          .toStdString();
    return (tr("A requisição foi enviada à SEFAZ, mas a resposta não chegou") + comDetalhe + ".").toStdString();
  }
  if (interno == static_cast<long long>(platform::erro_http::kTimeOut))
    return tr("A requisição não foi enviada: a SEFAZ não atendeu em %1 s.").arg(segundos).toStdString();
  return (tr("A requisição não foi enviada à SEFAZ") + comDetalhe + ".").toStdString();
}

std::string TdtmNFE::FaltaDeCertificado(bool assinaOPedido) {
  // The company's certificate opens the connection to SEFAZ (and signs the requests that are
  // signed): without one nothing can be sent, and what the security layer would say names its
  // own settings. A transmission hook of the component stands in for the connection.
  if (!assinaOPedido && FscNFe.OnTransmit) return {};
  const auto& c = FscNFe.Configuracoes().Certificados();
  if (c.NumeroSerie().empty() && c.ArquivoPFX().empty() && c.DadosPFX().empty())
    return tr("Nenhum certificado escolhido (Cadastro > Configurações)").toStdString();
  if (!c.VerificarValidade || c.NumeroSerie().empty()) return {};
  // A certificate that cannot be used is refused here, before any request is built: what
  // failed is the certificate, never SEFAZ.
  const QString depois = tr("nenhuma requisição foi enviada à SEFAZ. Escolha um certificado válido em Cadastro > "
                            "Configurações.");
  TPeriodoDeValidade periodo;
  try {
    periodo = PeriodoDoCertificado();
  } catch (const std::exception& e) {
    return tr("O certificado do emitente (série %1) não pôde ser lido (%2): %3")
        .arg(QString::fromStdString(c.NumeroSerie()), QString::fromStdString(core::Trim(core::TrocarQuebraLinha(e.what(), " "))),
             depois)
        .toStdString();
  }
  if (const std::string problema = ProblemaDeValidade(periodo, core::Agora()); !problema.empty())
    return tr("O certificado do emitente (série %1) %2: %3")
        .arg(QString::fromStdString(c.NumeroSerie()), QString::fromStdString(problema), depois)
        .toStdString();
  return {};
}

void TdtmNFE::ConsultarNotaAtual() {
  if (tblNotasFiscais.Vazia()) return;
  auto* consulta = FscNFe.WebServices().Consulta;
  if (consulta == nullptr) throw core::Exception("Consulta de situação da nota indisponível nesta versão.");
  if (const std::string falta = FaltaDeCertificado(false); !falta.empty()) throw core::Exception(falta);
  const std::string chave = tblNotasFiscais.Texto("CD_CHAVE");
  consulta->DefinirChave(chave);
  bool ok = false;
  try {
    Chamada.Executar(tr("Consultando a situação da nota na SEFAZ").toStdString(), [&] { ok = consulta->Processar(); });
  } catch (const std::exception& e) {
    // The answer may have been stored before the failure.
    AvisarAlteracao(chave);
    throw core::Exception(DescreverFalhaSefaz(e) + "\n\n" + tr("Detalhes:").toStdString() + "\n" + TextoDaFalha(e));
  }
  if (ok) RegistrarComprovacao(chave, consulta->protNFe);
  // The row shows what the answer registered before the operator reads it.
  AvisarAlteracao(chave);
  if (!ok) {
    Dialogos().Erro(consulta->TextoResumo);
    return;
  }
  // A cancellation is said as such: the reason of its event ("Evento registrado e vinculado a
  // NF-e") alone does not tell the operator that the sale is gone.
  bool cancelada = FscNFe.StatusDeCancelamento(consulta->cStat);
  for (const auto& evento : consulta->procEventoNFe)
    for (const auto& item : evento.RetEventoNFe.retEvento) {
      if (const document::TRegistroDeEvento r = webservices::RegistroDoEvento(item.RetInfEvento);
          document::MesmaChave(core::CaracteresDaChave(chave), r.chNFe) && r.Cancela())
        cancelada = true;
    }
  if (!cancelada) {
    Dialogos().Informacao(consulta->TextoResumo);
    return;
  }
  QString texto = tr("A NF-e %1 está cancelada na SEFAZ").arg(QString::fromStdString(chave));
  if (!core::Trim(consulta->nProt).empty())
    texto += tr(" (protocolo do cancelamento %1%2)")
                 .arg(QString::fromStdString(consulta->nProt),
                      consulta->dhRecbto == 0 ? QString()
                                              : QString::fromStdString(", " + core::FormatarDataHoraBr(consulta->dhRecbto)));
  texto += ".\n" + tr("Situação: %1 - %2").arg(consulta->cStat).arg(QString::fromStdString(consulta->xMotivo));
  if (!consulta->TextoResumo.empty() && consulta->TextoResumo != consulta->xMotivo)
    texto += "\n" + QString::fromStdString(consulta->TextoResumo);
  Dialogos().Informacao(texto.toStdString());
}

void TdtmNFE::ImprimirNotaAtual() {
  if (tblNotasFiscais.Vazia()) return;
  auto* nota = LocalizarNotaCarregada();
  if (nota == nullptr) throw core::Exception("Nenhuma nota carregada com a chave " + tblNotasFiscais.Texto("CD_CHAVE"));
  ExigirSemConflito(*nota, "impresso");
  const document::TNFe& nfe = std::as_const(*nota).NFe();
  if (nfe.Ide.modelo == 55)
    throw core::Exception(tr("A nota nº %1 é uma NF-e (modelo 55). Este programa imprime apenas o DANFE de "
                             "NFC-e (o cupom do consumidor), que não tem valor para uma NF-e.")
                              .arg(nfe.Ide.nNF)
                              .toStdString());
  // A cancelled sale is never printed as one: what it has is the cancellation voucher.
  if (nota->Situacao().Cancelada())
    FscNFeDANFCeBanded.ImprimirNotaCancelada(&nfe);
  else
    nota->EmitirDANFE();
  if (const std::string r = RessalvaParaOOperador(FscNFeDANFCeBanded.RessalvaDoQRCode); !r.empty() && AoInformar)
    AoInformar(tr("NFC-e nº %1: %2").arg(nfe.Ide.nNF).arg(QString::fromStdString(r)).toStdString());
}

std::string TdtmNFE::MotivoDeRecusaDaInutilizacao(const TSerieDoEmitente& serie) const {
  if (tblConfiguracoes.Vazia())
    return tr("nenhum emitente está ativo (Cadastro > Configurações)").toStdString();
  const QString emitente = QString::fromStdString(tblConfiguracoes.Texto("TX_EMITENTE"));
  const std::string cnpj = core::CNPJCPFSemMascara(tblConfiguracoes.Texto("TX_CNPJ"));
  if (cnpj != serie.CNPJ)
    return tr("as notas são do CNPJ %1 e o emitente ativo é %2, CNPJ %3")
        .arg(QString::fromStdString(FormatarCNPJ(serie.CNPJ)), emitente,
             QString::fromStdString(cnpj.empty() ? tr("não informado").toStdString() : FormatarCNPJ(cnpj)))
        .toStdString();
  // Said before the operator is asked to confirm, not as a failure after it.
  if (std::string motivo = webservices::EmitenteQueAInutilizacaoNaoAdmite(serie.CNPJ); !motivo.empty())
    return motivo;
  const std::string uf = core::MaiusculasAscii(tblConfiguracoes.Texto("TX_UF"));
  if (core::CodigoDaSiglaUF(uf) != serie.cUF)
    return tr("as notas são da UF %1 e o emitente ativo está configurado para a UF %2")
        .arg(QString::fromStdString(core::SiglaDoCodigoUF(serie.cUF)), QString::fromStdString(uf))
        .toStdString();
  const long long ambiente = tblConfiguracoes.Inteiro("TP_AMBIENTE");
  if (ambiente != serie.tpAmb)
    return tr("as notas são do ambiente de %1 e o emitente ativo está no de %2")
        .arg(QString::fromStdString(TextoAmbiente(serie.tpAmb)),
             ambiente == 1 || ambiente == 2 ? QString::fromStdString(TextoAmbiente(ambiente)) : tr("(nenhum)"))
        .toStdString();
  return {};
}

bool TdtmNFE::InutilizarNumero(const TSerieDoEmitente& serie, int numero, std::string& resultado) {
  // Voiding cannot be undone at SEFAZ: a number goes out only under the issuer of its own
  // documents, in their state and environment.
  if (const std::string motivo = MotivoDeRecusaDaInutilizacao(serie); !motivo.empty()) {
    resultado = tr("não enviado: %1").arg(QString::fromStdString(motivo)).toStdString();
    return false;
  }
  auto* inut = FscNFe.WebServices().Inutilizacao;
  if (inut == nullptr) {
    resultado = tr("serviço de inutilização indisponível nesta versão").toStdString();
    return false;
  }
  if (const std::string falta = FaltaDeCertificado(true); !falta.empty()) {
    resultado = falta;
    return false;
  }
  bool ok = false;
  try {
    inut->CNPJ = serie.CNPJ;
    inut->DefinirJustificativa("NÚMERO NÃO UTILIZADO POR FALHA TÉCNICA");
    inut->ano = core::DecodificarDataHora(core::Agora()).ano;
    inut->modelo = serie.modelo;
    inut->serie = serie.serie;
    inut->nNFIni = numero;
    inut->nNFFin = numero;
    Chamada.Executar(tr("Inutilizando na SEFAZ: %1 série %2 nº %3")
                         .arg(QString::fromStdString(TNumeracao::NomeDoModelo(serie.modelo)))
                         .arg(serie.serie)
                         .arg(numero)
                         .toStdString(),
                     [&] { ok = inut->Processar(); });
  } catch (const std::exception& e) {
    // SEFAZ may have voided the number although its proof could not be kept where it belongs:
    // the number is voided all the same (sent again it is answered 563), and the failure says
    // where the answer is.
    if (inut->cStat == 102 && !core::Trim(inut->nProt).empty()) {
      resultado = tr("inutilizado, protocolo %1; mas: %2")
                      .arg(QString::fromStdString(inut->nProt), QString::fromStdString(TextoDaFalha(e)))
                      .toStdString();
      Numeracao.RegistrarInutilizacao(serie, numero, numero);
      return true;
    }
    resultado = DescreverFalhaSefaz(e);
    return false;
  }
  if (ok) {
    resultado = tr("inutilizado, protocolo %1").arg(QString::fromStdString(inut->nProt)).toStdString();
    Numeracao.RegistrarInutilizacao(serie, numero, numero);
  }
  else
    resultado = tr("recusado pela SEFAZ: %1 - %2").arg(inut->cStat).arg(QString::fromStdString(inut->xMotivo)).toStdString();
  return ok;
}

void TdtmNFE::RegistrarNumeracaoDasNotas(int desde) {
  const auto& notas = FscNFe.NotasFiscais();
  for (int i = std::max(desde, 0); i < notas.Count(); ++i) {
    const auto& nota = notas.ObterNota(i);
    const auto& ide = nota.NFe().Ide;
    // As the document's fields state it (a CPF issuer's number zero-filled, as in the key).
    std::string documento = core::CNPJCPFSemMascara(nota.NFe().Emit.CNPJCPF);
    if (documento.size() < 14) documento.insert(0, 14 - documento.size(), '0');
    const TSerieDoEmitente pelosCampos{documento, ide.cUF, ide.modelo, ide.serie, static_cast<int>(ide.tpAmb) + 1};
    const std::string chave = nota.ChaveDeAcesso();
    if (!core::ChecarChaveAcesso(chave)) {
      Numeracao.RegistrarDocumento(pelosCampos, ide.nNF);
      continue;
    }
    // The access key is what SEFAZ authorises: its issuer, model, series and number place the
    // document. Fields that disagree with it still keep their number out of the gaps.
    // A checked key's fields other than the issuer are digits: read where they stand.
    const auto campo = [&chave](std::size_t de, std::size_t tamanho) {
      std::int64_t n = 0;
      core::LerInteiro(std::string_view(chave).substr(de, tamanho), n);
      return static_cast<int>(n);
    };
    const TSerieDoEmitente pelaChave{chave.substr(6, 14), campo(0, 2), campo(20, 2), campo(22, 3), pelosCampos.tpAmb};
    const int numero = campo(25, 9);
    Numeracao.RegistrarDocumento(pelaChave, numero);
    if (pelaChave != pelosCampos || numero != ide.nNF) Numeracao.RegistrarOcupado(pelosCampos, ide.nNF);
  }
}

void TdtmNFE::VerificarStatusServico() {
  auto* st = FscNFe.WebServices().StatusServico;
  if (st == nullptr) throw core::Exception("Serviço de status indisponível nesta versão.");
  if (const std::string falta = FaltaDeCertificado(false); !falta.empty()) throw core::Exception(falta);
  try {
    Chamada.Executar(tr("Verificando o serviço da SEFAZ").toStdString(), [&] { st->Processar(); });
  } catch (const std::exception& e) {
    throw core::Exception(DescreverFalhaSefaz(e) + "\n\n" + tr("Detalhes:").toStdString() + "\n" + TextoDaFalha(e));
  }
  Dialogos().Informacao(st->TextoResumo);
}

void TdtmNFE::EnviarNotaPorEmail(const std::string& email) {
  // Every address is checked before anything is composed or sent.
  const std::vector<std::string> enderecos = EnderecosDeEmail(email);
  for (const auto& e : enderecos)
    if (const std::string erro = core::ErroDeDocumento(core::TFscValTipoDocto::docEmail, e); !erro.empty())
      throw core::Exception(tr("Endereço de e-mail inválido: \"%1\" (%2)")
                                .arg(QString::fromStdString(e), QString::fromStdString(erro))
                                .toStdString());
  if (enderecos.empty()) throw core::Exception(tr("Informe o endereço de e-mail do destinatário.").toStdString());
  auto* nota = LocalizarNotaCarregada();
  // Before any load (or with no matching invoice) there is nothing to send.
  if (nota == nullptr) throw core::Exception("Nenhuma nota carregada para enviar por e-mail");
  ExigirSemConflito(*nota, "enviado por e-mail");
  core::TStringList linhas;
  linhas.Add("Segue em anexo a NFe emitida.");
  linhas.Add("");
  linhas.Add("");
  linhas.Add("Atenciosamente,");
  linhas.Add(tblConfiguracoes.Vazia() ? std::string() : tblConfiguracoes.Texto("TX_EMITENTE"));
  // The receipt this program prints is an NFC-e's: an NF-e goes with its XML alone.
  const bool comPDF = nota->NFe().Ide.modelo != 55;
  if (comPDF) {
    // The DANFE writes the PDF into its folder, which a fresh install does not have yet.
    const std::string pastaPDF = FscNFeDANFCeBanded.PathPDF();
    std::error_code erro;
    std::filesystem::create_directories(std::filesystem::path(pastaPDF), erro);
    if (erro || !std::filesystem::is_directory(std::filesystem::path(pastaPDF)))
      throw core::Exception("Não foi possível criar a pasta dos PDF " + pastaPDF +
                            (erro ? ": " + erro.message() : std::string()));
  }
  const std::string chave = nota->ChaveDeAcesso();
  // The send goes on in the background; until it ends the status bar says what is going out.
  const std::intptr_t envio = ++FUltimoEnvio;
  const std::string descricao = tr("%1 nº %2 para %3")
                                    .arg(QString::fromStdString(TNumeracao::NomeDoModelo(nota->NFe().Ide.modelo)))
                                    .arg(nota->NFe().Ide.nNF)
                                    .arg(QString::fromStdString(Juntar(enderecos, ", ")))
                                    .toStdString();
  FEnvios[envio] = descricao;
  // What the receipt cannot check of its QR code is said when the mail has gone (a code that is
  // not the document's own stops the mail when the receipt is made).
  if (comPDF && !core::Trim(std::as_const(*nota).NFe().infNFeSupl.qrCode).empty()) {
    const webservices::TConferenciaQRCode c = FscNFeDANFCeBanded.ConferirQRCode(std::as_const(*nota).NFe());
    if (c.Recusa.empty() && !c.HashNaoConferido.empty())
      FRessalvasDosEnvios[envio] = RessalvaParaOOperador("o hash do QR Code do recibo não foi conferido: " + c.HashNaoConferido);
  }
  Informar(tr("Enviando e-mail da %1...").arg(QString::fromStdString(descricao)).toStdString());
  FscMail.Tag = envio;
  try {
    nota->DespacharPorEmail(Juntar(enderecos, ";"), "Nota Fiscal", &linhas, comPDF);
  } catch (...) {
    FscMail.Tag = 0;
    FRessalvasDosEnvios.erase(envio);
    if (FEnvios.erase(envio) != 0)
      Informar(tr("E-mail da %1 não enviado.").arg(QString::fromStdString(descricao)).toStdString());
    throw;
  }
  FscMail.Tag = 0;
  AvisarAlteracao(chave);
}

void TdtmNFE::AvisarAlteracao(const std::string& chave) {
  if (!AoAlterarNota) return;
  try {
    AoAlterarNota(chave);
  } catch (const std::exception&) {
    // The list is a view: it catches up at the next action or load; the action's own outcome
    // is what the operator is told.
  }
}

}  // namespace fiscorra::app
