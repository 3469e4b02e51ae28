#include "mail/FscMail.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/DataHora.h"
#include "core/FscUtil.h"
#include "core/Texto.h"

namespace fiscorra::mail {

using core::Exception;

// --- Charsets ----------------------------------------------------------------------------------

std::string NomeDoCharset(TMimeChar charset) {
  switch (charset) {
    case TMimeChar::ISO_8859_1: return "ISO-8859-1";
    case TMimeChar::CP1252: return "windows-1252";
    default: return "UTF-8";
  }
}

std::string ConverterCharset(std::string_view texto, TMimeChar de, TMimeChar para) {
  std::string utf8;
  utf8.reserve(texto.size());
  for (std::size_t pos = 0; pos < texto.size();) {
    const std::size_t inicio = pos;
    const char32_t cp = core::Utf8Proximo(texto, pos);
    if (cp != 0xFFFD || pos - inicio > 1) {
      utf8.append(texto.substr(inicio, pos - inicio));
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(texto[inicio]);  // not UTF-8
    if (de == TMimeChar::ISO_8859_1)
      core::Utf8Acrescentar(utf8, byte);
    else
      utf8 += core::Cp1252ParaUtf8(texto.substr(inicio, 1));
  }
  switch (para) {
    case TMimeChar::CP1252: return core::Utf8ParaCp1252(utf8);
    case TMimeChar::ISO_8859_1: {
      std::string r;
      for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = core::Utf8Proximo(utf8, pos);
        r += cp <= 0xFF ? static_cast<char>(cp) : '?';
      }
      return r;
    }
    default: return utf8;
  }
}

// A unique Message-ID for a message from `remetente`: random, at the sender's domain.
static std::string NovoMessageID(const std::string& remetente) {
  static std::mutex trava;
  static std::mt19937_64 gerador{[] {
    std::random_device rd;
    return (std::uint64_t{rd()} << 32) ^ rd() ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }()};
  std::uint64_t a, b;
  {
    std::lock_guard lk(trava);
    a = gerador();
    b = gerador();
  }
  const std::string endereco = platform::GetEmailAddr(remetente);
  const std::size_t arroba = endereco.rfind('@');
  std::string dominio;
  if (arroba != std::string::npos)
    for (char ch : endereco.substr(arroba + 1))
      if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
          ch == '-' || ch == '.')
        dominio += ch;
  if (dominio.empty()) dominio = "localhost";
  char texto[40];
  std::snprintf(texto, sizeof texto, "%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return std::string(texto) + "@" + dominio;
}

// An address entry whose address part (what follows a leading quoted display name) holds a
// control character is refused: the bare address would be cut out of whatever text was
// smuggled in ("a@b\r\nRCPT TO:<c@d>" gives "c@d").
static bool EnderecoSemControles(std::string_view entrada) {
  std::size_t ini = 0, fim = entrada.size();
  while (ini < fim && static_cast<unsigned char>(entrada[ini]) <= 32) ++ini;
  while (fim > ini && static_cast<unsigned char>(entrada[fim - 1]) <= 32) --fim;
  if (ini < fim && entrada[ini] == '"') {
    const std::size_t aspas = entrada.find('"', ini + 1);
    ini = aspas == std::string_view::npos || aspas >= fim ? fim : aspas + 1;
  }
  for (std::size_t i = ini; i < fim; ++i) {
    const unsigned char c = static_cast<unsigned char>(entrada[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// --- Attachments ---------------------------------------------------------------------------------

void TMailAttachment::Limpar() {
  FileName.clear();
  Description.clear();
  Data.clear();
}

void TMailAttachment::CopyFrom(const TMailAttachment& outro) {
  FileName = outro.FileName;
  Description = outro.Description;
  Disposition = outro.Disposition;
  Data = outro.Data;
}

// --- The component -------------------------------------------------------------------------------

TFscMail::TFscMail(core::TFscComponent* owner) : core::TFscComponent(owner) {
  ReplyToList.LineBreak = ";";
  BccList.LineBreak = ";";
}

TFscMail::~TFscMail() { DropAttachments(); }

void TFscMail::SetAttempts(int valor) {
  attempts_ = static_cast<std::uint8_t>(valor < 1 ? 1 : (valor > 255 ? 255 : valor));
}

void TFscMail::ResetMessage() {
  DropAttachments();
  MimeMessage.Clear();
  ReplyToList.Clear();
  BccList.Clear();
  Subject.clear();
  HtmlText.Clear();
  PlainText.Clear();
}

void TFscMail::SplitAddressList(const std::string& Texto, core::TStringList& Lista) {
  const std::string t = core::Trim(Texto);
  const char separador = core::DetectarSeparador(t);
  if (separador == ' ') {
    Lista.Add(t);
    return;
  }
  core::TStringList pedacos;
  core::DividirTexto(t, separador, pedacos, '"');
  // "a@x;;b@y" or a trailing separator must not turn into an empty recipient that fails the
  // whole delivery.
  for (const auto& p : pedacos)
    if (!core::Trim(p).empty()) Lista.Add(p);
}

void TFscMail::AcrescentarEnderecos(const std::string& Address, const std::string& Name,
                                    std::vector<std::string>& destino) {
  if (!core::Trim(Name).empty()) {
    destino.push_back("\"" + Name + "\" <" + Address + ">");
    return;
  }
  core::TStringList lista;
  SplitAddressList(Address, lista);
  for (const auto& e : lista) destino.push_back(e);
}

void TFscMail::AppendRecipient(const std::string& Address, const std::string& Name) {
  AcrescentarEnderecos(Address, Name, MimeMessage.Header.ToList);
}

void TFscMail::AppendCarbonCopy(const std::string& Address, const std::string& Name) {
  AcrescentarEnderecos(Address, Name, MimeMessage.Header.CCList);
}

void TFscMail::AppendReplyTo(const std::string& Address, const std::string& Name) {
  std::vector<std::string> entradas;
  AcrescentarEnderecos(Address, Name, entradas);
  for (auto& e : entradas) ReplyToList.Add(std::move(e));
}

void TFscMail::DropAttachments() { Attachments.Clear(); }

void TFscMail::AttachStream(std::istream* Stream, const std::string& Name,
                            TMailDisposition Disposition) {
  if (!Stream) HandleMailException(Exception("Add Attachment: Access Violation."));
  const std::string nome = core::Trim(Name).empty()
                                ? "file_" + core::FormatarDataHoraBr(core::Agora(), "hhnnsszzz")
                                : Name;
  Stream->clear();
  Stream->seekg(0);
  std::string dados{std::istreambuf_iterator<char>(*Stream), std::istreambuf_iterator<char>()};
  TMailAttachment& a = Attachments.New();
  a.FileName = nome;
  a.Description = nome;
  a.Data = std::move(dados);
  a.Disposition = Disposition;
}

void TFscMail::AttachFile(const std::string& FileName, const std::string& Description,
                          TMailDisposition Disposition) {
  std::error_code ec;
  std::ifstream f;
  if (std::filesystem::is_regular_file(FileName, ec)) f.open(FileName, std::ios::binary);
  if (!f.is_open()) HandleMailException(Exception("Add Attachment: File not Exists."));
  std::ostringstream conteudo;
  conteudo << f.rdbuf();
  if (f.bad()) HandleMailException(Exception("Add Attachment: File not Exists."));
  TMailAttachment& a = Attachments.New();
  a.FileName = std::filesystem::path(FileName).filename().string();
  a.Description = Description.empty() ? a.FileName : Description;
  a.Data = std::move(conteudo).str();
  a.Disposition = Disposition;
}

void TFscMail::Deliver() {
  if (UseThread)
    DeliverInBackground(this);
  else
    TransmitMessage();
}

void TFscMail::Assign(const core::TFscComponent* Source) {
  const auto* o = dynamic_cast<const TFscMail*>(Source);
  if (!o) throw Exception("Source must be TFscMail");
  SetHost(o->Host());
  SetPort(o->Port());
  SetUsername(o->Username());
  SetPassword(o->Password());
  SetSetSSL(o->SetSSL());
  SetSetTLS(o->SetTLS());
  SetVerifyCertificate(o->VerifyCertificate());
  SetCACertificates(o->CACertificates());
  SetPriority(o->Priority());
  ReadingConfirmation = o->ReadingConfirmation;
  DeliveryConfirmation = o->DeliveryConfirmation;
  IsHTML = o->IsHTML;
  UseThread = o->UseThread;
  attempts_ = o->attempts_;
  TimeOut = o->TimeOut;
  From = o->From;
  FromName = o->FromName;
  Subject = o->Subject;
  DefaultCharset = o->DefaultCharset;
  IDECharset = o->IDECharset;
  OnMailProcess = o->OnMailProcess;
  OnMailException = o->OnMailException;
  OnAfterMailProcess = o->OnAfterMailProcess;
  OnBeforeMailProcess = o->OnBeforeMailProcess;
  Tag = o->Tag;
  for (const auto& a : o->Attachments) Attachments.New().CopyFrom(a);
  PlainText = o->PlainText;
  HtmlText = o->HtmlText;
  ReplyToList = o->ReplyToList;
  BccList = o->BccList;
  auto& h = MimeMessage.Header;
  const auto& oh = o->MimeMessage.Header;
  h.ToList = oh.ToList;
  h.CCList = oh.CCList;
  h.Organization = oh.Organization;
  h.CustomHeaders = oh.CustomHeaders;
  h.DateSet = oh.DateSet;
  h.DateUnix = oh.DateUnix;
  h.DateOffsetMinutes = oh.DateOffsetMinutes;
  h.XMailer = oh.XMailer;
}

void TFscMail::NotifyProgress(TMailStatus aStatus) {
  if (OnMailProcess) OnMailProcess(this, aStatus);
}

void TFscMail::ComposeMime() {
  if (OnBeforeMailProcess) OnBeforeMailProcess(this);
  NotifyProgress(TMailStatus::pmsStartProcess);

  // Texts handed in are converted once, here, into the message's charset.
  auto converter = [this](std::string_view t) {
    return ConverterCharset(t, IDECharset, DefaultCharset);
  };
  const std::string html = HtmlText.Count() > 0 ? converter(HtmlText.Text()) : std::string();
  const std::string plain = PlainText.Count() > 0 ? converter(PlainText.Text()) : std::string();

  NotifyProgress(TMailStatus::pmsConfigHeaders);
  auto& h = MimeMessage.Header;
  const std::string charset = NomeDoCharset(DefaultCharset);
  h.CharsetCode = charset;
  h.Subject = converter(Subject);
  h.From = !core::Trim(FromName).empty() ? "\"" + FromName + "\" <" + From + ">" : From;
  h.From = converter(h.From);
  for (auto* lista : {&h.ToList, &h.CCList})
    for (auto& e : *lista) e = converter(e);
  if (ReplyToList.Count() > 0) {
    // An address list is separated by commas (RFC 5322); a ";" would break the field.
    std::string juntos;
    for (const auto& e : ReplyToList) juntos += (juntos.empty() ? "" : ", ") + converter(e);
    h.ReplyTo = juntos;
  }
  if (ReadingConfirmation)
    h.CustomHeaders.insert(h.CustomHeaders.begin(), "Disposition-Notification-To: " + h.From);
  if (DeliveryConfirmation)
    h.CustomHeaders.insert(h.CustomHeaders.begin(), "Return-Receipt-To: " + h.From);
  if (!h.DateSet) {
    // The date comes from the process clock, read as the computer's local time.
    long long utc = -1;
    long deslocamento = 0;
    core::UnixDeLocal(core::Agora(), utc, deslocamento);
    h.DateSet = true;
    h.DateUnix = utc;
    h.DateOffsetMinutes = static_cast<int>(deslocamento / 60);
  }
  if (h.MessageID.empty()) h.MessageID = NovoMessageID(From);
  h.XMailer = "Synapse - FscMail";
  NotifyProgress(TMailStatus::pmsAddingMimeParts);

  const bool alternativa = IsHTML && HtmlText.Count() > 0 && PlainText.Count() > 0;
  platform::TMimePart* raiz =
      &MimeMessage.AddPartMultipart(alternativa ? "alternative" : "mixed", nullptr);
  raiz->Charset = charset;
  if (PlainText.Count() > 0) {
    auto& p = MimeMessage.AddPart(raiz);
    p.Content = plain;
    p.Primary = "text";
    p.Secondary = "plain";
    p.Description = "Message text";
    p.Disposition = "inline";
    p.Charset = charset;
    p.Encoding = platform::TMimeEncoding::ME_QUOTED_PRINTABLE;
  }
  platform::TMimePart* pai = raiz;
  if (alternativa) pai = &MimeMessage.AddPartMultipart("related", raiz);
  if (IsHTML && HtmlText.Count() > 0) {
    auto& p = MimeMessage.AddPart(pai);
    p.Content = html;
    p.Primary = "text";
    p.Secondary = "html";
    p.Description = "HTML text";
    p.Disposition = "inline";
    p.Charset = charset;
    p.Encoding = platform::TMimeEncoding::ME_QUOTED_PRINTABLE;
  }
  const std::string htmlMinusculo = IsHTML ? core::MinusculasAscii(html) : std::string();
  for (const auto& a : Attachments) {
    auto& p = MimeMessage.AddPart(pai);
    p.Content = a.Data;
    p.MimeTypeFromExt(a.FileName);
    p.Description = converter(a.Description);
    p.Disposition = a.Disposition == TMailDisposition::mdInline ? "inline" : "attachment";
    if (IsHTML && !a.Description.empty() &&
        htmlMinusculo.find(":" + core::MinusculasAscii(p.Description)) != std::string::npos)
      p.ContentID = p.Description;
    p.FileName = converter(a.FileName);
    p.Encoding = platform::TMimeEncoding::ME_BASE64;
    p.Charset = charset;
  }
  MimeMessage.EncodeMessage();
  MailData = MimeMessage.Text();
}

void TFscMail::TransmitMessage() {
  try {
    ComposeMime();
    if (TimeOut > 0) {
      SmtpClient.Timeout = TimeOut;
      SmtpClient.ConnectTimeout = TimeOut;
      // The session as a whole: every reply it waits for may take the whole time-out, and the
      // message may go out as slowly as 64 kB a second; a peer that stretches each step to just
      // under the time-out cannot keep a delivery going for longer than that.
      const std::int64_t respostas = 10 + static_cast<std::int64_t>(MimeMessage.Header.ToList.size() +
                                                                    MimeMessage.Header.CCList.size() +
                                                                    BccList.Count());
      const std::int64_t sessao =
          respostas * TimeOut + static_cast<std::int64_t>(MailData.size() / 64);
      SmtpClient.SessionTimeout = static_cast<int>(std::min<std::int64_t>(sessao, INT32_MAX));
    }
    NotifyProgress(TMailStatus::pmsLoginSMTP);
    if (core::Trim(Host()).empty()) RaiseMailError("SMTP Error: Server not informed");

    auto& cli = SmtpClient;
    // A step is tried again only where that cannot do harm: a permanent refusal (5xx) would
    // only be repeated (a wrong password three times may lock the account out), and a message
    // the server was handed may already be held there, so it is never sent twice.
    auto passo = [&](const char* textoDoPasso, const std::function<bool()>& chamada) {
      for (int i = 0; i < attempts_; ++i) {
        if (chamada()) return;
        if (cli.ResultCode() / 100 == 5 || cli.MessageSent()) break;
      }
      // The whole message handed over and then no reply (the connection closed, the server
      // fell silent): the server may hold it and deliver it. Said so, so that it is not sent
      // again blindly; a refusal, or a write cut short, is a plain failure.
      const bool talvezEntregue = cli.MessageUnanswered();
      RaiseMailError(std::string(textoDoPasso) + "\r\n" + (talvezEntregue ? kSemRespostaAposMensagem : "") +
                     cli.ResultString());
    };
    passo("SMTP Error: Unable to Login.", [&] { return cli.Login(); });
    cli.DSNSuccess = cli.DSNFailure = false;
    if (DeliveryConfirmation) {
      if (cli.FindCap("DSN").empty())
        RaiseMailError("SMTP Error: The SMTP Server does not support Delivery Status Notification");
      cli.DSNSuccess = cli.DSNFailure = true;
    }
    NotifyProgress(TMailStatus::pmsStartSends);
    // The size announced is that of the message (the server may refuse a large one at once).
    const std::string remetente = platform::GetEmailAddr(From);
    if (!EnderecoSemControles(From))
      RaiseMailError("SMTP Error: Unable to send MailFrom.\r\nInvalid character in the sender address");
    passo("SMTP Error: Unable to send MailFrom.",
          [&] { return cli.MailFrom(remetente, MailData.size()); });
    auto destinatario = [&](const char* textoDoPasso, const std::string& e) {
      if (!EnderecoSemControles(e))
        RaiseMailError(std::string(textoDoPasso) + "\r\nInvalid character in the recipient address");
      const std::string a = platform::GetEmailAddr(e);
      passo(textoDoPasso, [&] { return cli.MailTo(a); });
    };
    NotifyProgress(TMailStatus::pmsSendTo);
    for (const auto& e : MimeMessage.Header.ToList) destinatario("SMTP Error: Unable to send MailTo.", e);
    if (!MimeMessage.Header.CCList.empty()) {
      NotifyProgress(TMailStatus::pmsSendCC);
      for (const auto& e : MimeMessage.Header.CCList) destinatario("SMTP Error: Unable to send CC list.", e);
    }
    if (BccList.Count() > 0) {
      NotifyProgress(TMailStatus::pmsSendBCC);
      for (const auto& e : BccList) destinatario("SMTP Error: Unable to send BCC list.", e);
    }
    NotifyProgress(TMailStatus::pmsSendData);
    passo("SMTP Error: Unable to send Mail data.", [&] { return cli.MailData(MailData); });
    NotifyProgress(TMailStatus::pmsLogoutSMTP);
    // The server accepted the message: it is delivered. A session that then does not end
    // cleanly (421 at QUIT, a dropped connection) changes nothing for the message; reported as
    // a failure it would only make the user send it again. It goes to the session's trace.
    if (!cli.Logout() && cli.OnTrace)
      cli.OnTrace("! The message was accepted; ending the session failed: " + cli.ResultString());
    NotifyProgress(TMailStatus::pmsDone);
    if (OnAfterMailProcess) OnAfterMailProcess(this);
  } catch (...) {
    SmtpClient.CloseSocket();  // a failed delivery leaves no connection open
    ResetMessage();
    throw;
  }
  ResetMessage();
}

void TFscMail::RaiseMailError(const std::string& Texto) {
  LastErrorText = Texto;
  try {
    NotifyProgress(TMailStatus::pmsError);
    HandleMailException(Exception(Texto));
  } catch (...) {
    ResetMessage();
    throw;
  }
}

void TFscMail::HandleMailException(const Exception& E) {
  if (OnMailException) {
    bool throwIt = true;
    OnMailException(this, E, throwIt);
    if (!throwIt) throw core::EAbort();
  }
  throw E;
}

}  // namespace fiscorra::mail
