/*
 * Lets the operator pick a signing certificate and enter a token's PIN, and plugs both into the
 * platform layer as callbacks. InstalarSeletorCertificado records which store the picker reads and
 * adds to. It then registers one callback that asks for the choice through Dialogos and another
 * that gets a PIN through EntrarNoToken; RemoverSeletorCertificado unregisters both. The picker
 * lists the back-end's candidates and can add a PFX to the configured store. A certificate picked
 * after being added this way is not returned as an index; its serial number is kept for
 * TomarCertificadoAdicionado. The validity helpers turn a certificate's dates into the texts shown
 * in the list.
 */
#include "app/SeletorCertificado.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/ChamadaSefaz.h"
#include "app/Dialogos.h"
#include "app/TabelaMemoria.h"
#include "app/cadConfiguracoes.h"
#include "core/Base64.h"
#include "core/DataHora.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "platform/wincompat/certstore.h"
#include "security/FscDFeSSL.h"
#include "security/FscDFeWinCrypt.h"
#include "platform/wincompat/crypt.h"

namespace fiscorra::app {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "12345678909" -> "123.456.789-09"; a CNPJ with its own mask; anything else as it stands.
std::string FormatarDocumento(const std::string& doc) {
  // The unmasked form is checked, so an already masked CPF still gets one mask. A 14-character
  // value goes to FormatarCNPJ without a digits check.
  const std::string d = core::CNPJCPFSemMascara(doc);
  if (d.size() == 14) return FormatarCNPJ(d);
  if (d.size() == 11 && core::TextoNumerico(d)) return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9);
  return doc;
}

// False when there is no application object, so both callbacks refuse instead of showing a window.
bool NaThreadDaTela() {
  auto* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

TSeletorCertificado::TSeletorCertificado(const std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
                                         const platform::PedidoSelecaoCertificado& pedido, QWidget* dono)
    : QDialog(dono), FCandidatos(candidatos) {
  setWindowTitle(Q(pedido.Titulo));
  auto* raiz = new QVBoxLayout(this);
  lblTexto = new QLabel(Q(pedido.Texto), this);
  raiz->addWidget(lblTexto);
  // One row per candidate, in the same order: a row index is always an index into FCandidatos, and
  // Escolhido relies on that.
  tblCertificados = new QTableWidget(static_cast<int>(FCandidatos.size()), 5, this);
  tblCertificados->setHorizontalHeaderLabels(
      {tr("Titular"), tr("CNPJ/CPF"), tr("Emissor"), tr("Validade"), tr("Número de série")});
  tblCertificados->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblCertificados->setSelectionMode(QAbstractItemView::SingleSelection);
  tblCertificados->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblCertificados->verticalHeader()->hide();
  for (std::size_t i = 0; i < FCandidatos.size(); ++i) MostrarLinha(static_cast<int>(i), *FCandidatos[i]);
  tblCertificados->resizeColumnsToContents();
  tblCertificados->horizontalHeader()->setStretchLastSection(true);
  raiz->addWidget(tblCertificados);
  // Where certificates come from, for the operator facing an empty list.
  const char* local = LocalDoStoreDoSeletor() == platform::LocalStore::MaquinaLocal ? "LocalMachine" : "CurrentUser";
  const std::string pasta = (platform::PastaStoreCertificados() / local / NomeDoStoreDoSeletor()).string();
  lblDica = new QLabel(tr("Nenhum certificado encontrado: nem no repositório de certificados do programa (%1), "
                          "nem em cartão ou token conectado. Para usar um certificado A1, clique em "
                          "\"Adicionar PFX...\" e escolha o arquivo .pfx (ou .p12) com a sua senha.")
                           .arg(Q(pasta)),
                       this);
  lblDica->setWordWrap(true);
  raiz->addWidget(lblDica);
  auto* botoes = new QDialogButtonBox(this);
  btnAdicionarPfx = botoes->addButton(tr("Adicionar PFX..."), QDialogButtonBox::ActionRole);
  btnOk = botoes->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
  btnCancelar = botoes->addButton(tr("Cancelar"), QDialogButtonBox::RejectRole);
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // AdicionarPfx reports each failure by throwing core::Exception, so the click runs it through
  // ExecutarProtegido.
  connect(btnAdicionarPfx, &QPushButton::clicked, this, [this] { ExecutarProtegido([this] { AdicionarPfx(); }); });
  connect(tblCertificados, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
  // OK is enabled only while a row is selected, and the hint is shown only while the table is
  // empty. This runs on each selection change and once at the end of construction.
  auto atualizar = [this] {
    btnOk->setEnabled(Escolhido() >= 0);
    lblDica->setVisible(tblCertificados->rowCount() == 0);
  };
  connect(tblCertificados, &QTableWidget::itemSelectionChanged, this, atualizar);
  raiz->addWidget(botoes);
  // Preselecting the first row leaves OK enabled from the start whenever there are candidates.
  if (!FCandidatos.empty()) tblCertificados->selectRow(0);
  atualizar();
  resize(760, 320);
}

void TSeletorCertificado::MostrarLinha(int linha, const platform::Certificado& certificado) {
  security::TDadosCertificado d;
  security::LerDadosCertificado(certificado, d, false);
  // When no company name or authority was read, the full subject and issuer names are shown
  // instead.
  const std::string titular = d.RazaoSocial.empty() ? d.SubjectName() : d.RazaoSocial;
  const std::string emissor = d.Autoridade.empty() ? d.IssuerName() : d.Autoridade;
  // An expired or not yet valid certificate says so where it is chosen.
  const std::string colunas[] = {titular, FormatarDocumento(d.CNPJ), emissor,
                                 TextoDaValidade(PeriodoDeValidade(certificado), core::Agora()), d.NumeroSerie};
  for (int c = 0; c < 5; ++c) {
    auto* item = new QTableWidgetItem(Q(colunas[c]));
    // The whole names stay reachable where the column shows a short form.
    if (c == 0) item->setToolTip(Q(d.SubjectName()));
    if (c == 2) item->setToolTip(Q(d.IssuerName()));
    tblCertificados->setItem(linha, c, item);
  }
}

// Picks a file, reads at most 1 MiB of it, asks for the password, and adds the certificate to the
// configured store. Cancelling either dialog returns with nothing changed.
void TSeletorCertificado::AdicionarPfx() {
  std::string arquivo;
  if (!Dialogos().AbrirArquivo(tr("Certificado A1 (arquivo PFX)").toStdString(),
                               tr("Certificado PFX|*.pfx *.p12").toStdString(), arquivo))
    return;
  // A certificate file is a few kilobytes; anything far larger is no PFX.
  std::string dados;
  try {
    dados = LerArquivoComum(arquivo, 1024 * 1024);
  } catch (const std::exception& e) {
    // A read failure is raised again with the file's name added.
    throw core::Exception(tr("Não foi possível ler o arquivo %1: %2").arg(Q(arquivo), Q(e.what())).toStdString());
  }
  std::string senha;
  if (!Dialogos().PedirSenha(tr("Senha do certificado").toStdString(),
                             tr("Senha do arquivo %1:").arg(Q(std::filesystem::path(arquivo).filename().string())).toStdString(),
                             senha))
    return;
  auto certificado = platform::AdicionarPfxAoStore(dados, senha, LocalDoStoreDoSeletor(), NomeDoStoreDoSeletor());
  // The password and the file bytes are overwritten once the store call returns, whether or not it
  // succeeded.
  std::fill(senha.begin(), senha.end(), '\0');
  std::fill(dados.begin(), dados.end(), '\0');
  if (certificado == nullptr) {
    namespace erro = platform::erro_cripto;
    // The last crypto error is read right after the failure and mapped to a reason; unknown codes
    // are shown in hex.
    const std::uint32_t codigo = platform::ErroCripto();
    QString motivo;
    if (codigo == erro::kSenhaInvalida)
      motivo = tr("a senha não abre o arquivo");
    else if (codigo == erro::kDadosInvalidos)
      motivo = tr("o arquivo não é um certificado PFX");
    else if (codigo == erro::kChaveNaoEncontrada)
      motivo = tr("o arquivo não traz a chave privada do certificado");
    else
      motivo = tr("não foi possível gravá-lo no repositório de certificados do programa (erro %1)")
                   .arg(Q(security::CodigoErroHex(codigo)));
    throw core::Exception(tr("Certificado de %1 não adicionado: %2.").arg(Q(arquivo), motivo).toStdString());
  }
  // The same certificate listed already (added again, or read from the store) is replaced.
  int linha = -1;
  // Matches by serial number, and the last match wins. A replacement keeps its row, so rows and
  // FCandidatos stay aligned.
  for (std::size_t i = 0; i < FCandidatos.size(); ++i)
    if (FCandidatos[i]->NumeroSerie() == certificado->NumeroSerie()) linha = static_cast<int>(i);
  if (linha < 0) {
    linha = tblCertificados->rowCount();
    tblCertificados->insertRow(linha);
    FCandidatos.push_back(certificado);
  } else {
    FCandidatos[static_cast<std::size_t>(linha)] = certificado;
  }
  MostrarLinha(linha, *certificado);
  tblCertificados->resizeColumnsToContents();
  tblCertificados->selectRow(linha);
}

// Returns -1 with nothing selected; otherwise the row, which is also the candidate's index.
int TSeletorCertificado::Escolhido() const {
  const auto linhas = tblCertificados->selectionModel()->selectedRows();
  return linhas.isEmpty() ? -1 : linhas.front().row();
}

TDialogoPin::TDialogoPin(const std::string& nomeToken, const std::string& aviso, QWidget* dono) : QDialog(dono) {
  setWindowTitle(tr("PIN"));
  auto* raiz = new QVBoxLayout(this);
  lblPergunta = new QLabel(tr("Informe o PIN de %1:").arg(Q(nomeToken)), this);
  raiz->addWidget(lblPergunta);
  lblAviso = new QLabel(Q(aviso), this);
  lblAviso->setWordWrap(true);
  lblAviso->setStyleSheet("color: #b00020");
  // The red warning shows only when aviso is not empty, for example after a wrong PIN.
  lblAviso->setVisible(!aviso.empty());
  raiz->addWidget(lblAviso);
  edtPin = new QLineEdit(this);
  edtPin->setEchoMode(QLineEdit::Password);
  raiz->addWidget(edtPin);
  auto* botoes = new QDialogButtonBox(this);
  btnOk = botoes->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
  btnCancelar = botoes->addButton(tr("Cancelar"), QDialogButtonBox::RejectRole);
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
  raiz->addWidget(botoes);
  edtPin->setFocus();
}

std::string TDialogoPin::Pin() const { return edtPin->text().toStdString(); }

// Loops until the PIN is accepted or the dialog is cancelled. An empty PIN counts as wrong without
// calling DefinirPin. A wrong PIN reopens the dialog with a warning, while a blocked card or any
// other error shows a message and returns false.
bool EntrarNoToken(platform::ChavePrivada& chave, const std::string& nomeToken) {
  namespace erro = platform::erro_cripto;
  std::string aviso;
  while (true) {
    std::string pin;
    if (!Dialogos().PedirPin(nomeToken, aviso, pin)) return false;
    const std::uint32_t codigo = pin.empty() ? erro::kPinErrado : chave.DefinirPin(pin);
    // Each attempt's PIN is overwritten before its result is checked.
    std::fill(pin.begin(), pin.end(), '\0');
    if (codigo == 0) return true;
    if (codigo == erro::kPinErrado) {
      aviso = TDialogoPin::tr("O cartão não pode ser acessado porque o PIN errado foi apresentado.").toStdString();
      continue;
    }
    if (codigo == erro::kPinBloqueado)
      Dialogos().Erro(TDialogoPin::tr("O cartão não pode ser acessado porque o número máximo de tentativas de "
                                      "entrada de PIN foi atingido")
                          .toStdString());
    else
      Dialogos().Erro(TDialogoPin::tr("Falha ao Definir PIN do Certificado. Erro: %1").arg(Q(security::CodigoErroHex(codigo))).toStdString());
    return false;
  }
}

namespace {

// The current user's "My" store is used until InstalarSeletorCertificado is called.
platform::LocalStore g_localStore = platform::LocalStore::UsuarioAtual;
std::string g_nomeStore = "My";
std::string g_certificadoAdicionado;

}  // namespace

platform::LocalStore LocalDoStoreDoSeletor() { return g_localStore; }
std::string NomeDoStoreDoSeletor() { return g_nomeStore; }

// Hands over the serial and empties it, so a second call returns an empty string.
std::string TomarCertificadoAdicionado() { return std::exchange(g_certificadoAdicionado, std::string()); }

TPeriodoDeValidade PeriodoDeValidade(const platform::Certificado& certificado) {
  // Times of zero or less become 0.0, which ProblemaDeValidade and TextoDaValidade treat as an
  // unknown date.
  const auto data = [](std::time_t t) { return t > 0 ? core::DeUnixLocal(t) : 0.0; };
  return {data(certificado.ValidoDesde()), data(certificado.ValidoAte())};
}

TPeriodoDeValidade PeriodoDeValidade(const security::TDadosCertificado& dados) {
  // The end comes from dados.Validade. The start is set only when the DER decodes and parses;
  // otherwise it stays 0.
  TPeriodoDeValidade p{0, dados.Validade};
  std::string der;
  if (!dados.DERBase64.empty() && core::DecodificarBase64(dados.DERBase64, der))
    if (const auto certificado = platform::Certificado::DeDer(der)) p.Inicio = PeriodoDeValidade(*certificado).Inicio;
  return p;
}

// Expiry is checked before "not yet valid"; the result is empty when neither applies or the dates
// are unknown.
std::string ProblemaDeValidade(const TPeriodoDeValidade& periodo, double agora) {
  if (periodo.Fim > 0 && agora > periodo.Fim)
    return TSeletorCertificado::tr("venceu em %1").arg(Q(core::FormatarDataBr(periodo.Fim))).toStdString();
  if (periodo.Inicio > 0 && agora < periodo.Inicio)
    return TSeletorCertificado::tr("só é válido a partir de %1").arg(Q(core::FormatarDataBr(periodo.Inicio))).toStdString();
  return {};
}

std::string TextoDaValidade(const TPeriodoDeValidade& periodo, double agora) {
  // Without an end date the column stays empty; an expired certificate shows its end date followed
  // by "(vencido)".
  if (periodo.Fim <= 0) return {};
  const QString fim = Q(core::FormatarDataBr(periodo.Fim));
  if (agora > periodo.Fim) return TSeletorCertificado::tr("%1 (vencido)").arg(fim).toStdString();
  if (periodo.Inicio > 0 && agora < periodo.Inicio)
    return TSeletorCertificado::tr("%1 (válido a partir de %2)").arg(fim, Q(core::FormatarDataBr(periodo.Inicio))).toStdString();
  return fim.toStdString();
}

void InstalarSeletorCertificado(platform::LocalStore local, const std::string& nomeStore) {
  g_localStore = local;
  g_nomeStore = nomeStore;
  platform::DefinirSeletorCertificado(
      [](const std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
         const platform::PedidoSelecaoCertificado& pedido) -> std::vector<std::size_t> {
        g_certificadoAdicionado.clear();
        std::size_t i = 0;
        // A copy, because the picker can append certificates added from a PFX.
        auto lista = candidatos;
        // An empty result means nothing was chosen. This covers being called off the GUI thread, a
        // cancelled dialog, and an index outside the list.
        if (!NaThreadDaTela() || !Dialogos().EscolherCertificado(lista, pedido, i) || i >= lista.size()) return {};
        // A key on a token asks for its PIN now (Evp goes through the prompt below); a
        // cancelled PIN cancels the choice.
        auto chave = lista[i]->TemChave() ? lista[i]->Chave() : nullptr;
        // Only hardware keys are checked here, so a software key is returned without its Evp being
        // touched.
        if (chave != nullptr && chave->EmHardware() && chave->Evp() == nullptr) return {};
        // An index below the original count is one of the back-end's own candidates.
        if (i < candidatos.size()) return {i};
        // Added from a PFX while the picker was open: not among the back-end's candidates.
        g_certificadoAdicionado = lista[i]->NumeroSerie();
        return {};
      });
  platform::DefinirPedidoPinToken([](platform::ChavePrivada& chave, const std::string& nomeToken) {
    const std::string nome = TSeletorCertificado::tr("token %1").arg(Q(nomeToken)).toStdString();
    if (NaThreadDaTela()) return EntrarNoToken(chave, nome);
    // A call to SEFAZ signing on its own thread: the prompt is shown by the GUI thread, which
    // handles events while the call runs, and the call waits for the answer.
    auto* app = QCoreApplication::instance();
    if (!NaThreadDaChamadaSefaz() || app == nullptr) return false;
    bool entrou = false;
    // BlockingQueuedConnection makes this thread wait until the lambda has run on the
    // application's thread, so the captured references to chave and entrou stay valid.
    QMetaObject::invokeMethod(app, [&] { entrou = EntrarNoToken(chave, nome); }, Qt::BlockingQueuedConnection);
    return entrou;
  });
}

void RemoverSeletorCertificado() {
  platform::DefinirSeletorCertificado({});
  platform::DefinirPedidoPinToken({});
  // Also drops any serial left by a picker that was never collected.
  g_certificadoAdicionado.clear();
}

}  // namespace fiscorra::app
