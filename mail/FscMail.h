#pragma once
// The mail component: composes a MIME message (plain and HTML bodies, attachments, inline
// images referenced by Content-ID) and delivers it over SMTP, trying every protocol step
// `Attempts` times and reporting progress and failures through events. With `UseThread` a full
// copy of the component sends on a worker thread, one mail at a time in the whole process, and
// its events run on the GUI thread (see CheckSynchronize).

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "core/Colecao.h"
#include "core/FscBase.h"
#include "core/FscDFeException.h"
#include "core/ListaTexto.h"
#include "platform/smtp/Mime.h"
#include "platform/smtp/SmtpClient.h"

namespace fiscorra::mail {

using platform::TMessPriority;

// Charsets of the texts handed in and of the message sent.
enum class TMimeChar : std::uint8_t { ISO_8859_1, CP1252, UTF_8 };

// The charset's name in MIME headers ("ISO-8859-1", "windows-1252", "UTF-8").
std::string NomeDoCharset(TMimeChar charset);
// Text handed in as `de` to bytes in `para`. Our own text is UTF-8: well-formed UTF-8 sequences
// are taken as such whatever `de` says, any other byte is read in `de` (windows-1252 for UTF_8).
// Characters that `para` cannot hold become "?".
std::string ConverterCharset(std::string_view texto, TMimeChar de, TMimeChar para);

// Opens the second line of a delivery failure whose message went to the server whole and got
// no final reply (the connection closed or the server fell silent): the server may deliver it.
inline constexpr const char* kSemRespostaAposMensagem =
    "No reply after the whole message was handed over; it may have been delivered: ";

enum class TMailStatus : std::uint8_t {
  pmsStartProcess,
  pmsConfigHeaders,
  pmsAddingMimeParts,
  pmsLoginSMTP,
  pmsStartSends,
  pmsSendTo,
  pmsSendCC,
  pmsSendBCC,
  pmsSendReplyTo,  // never reported
  pmsSendData,
  pmsLogoutSMTP,
  pmsDone,
  pmsError
};

// Any value other than mdInline is treated as mdAttachment.
enum class TMailDisposition : std::uint8_t { mdAttachment, mdInline };

class TMailAttachment {
public:
  std::string FileName;     // the name given to the part
  std::string Description;
  std::string Data;         // the content, bytes
  TMailDisposition Disposition = TMailDisposition::mdInline;

  void Limpar();
  void CopyFrom(const TMailAttachment& outro);
};

class TMailAttachments : public core::TCollection<TMailAttachment> {
public:
  TMailAttachment& New() { return Add(); }
};

class TFscMail;

using TMailStatusEvent = std::function<void(TFscMail* AMail, TMailStatus aStatus)>;
using TMailExceptionEvent =
    std::function<void(TFscMail* AMail, const core::Exception& E, bool& ThrowIt)>;
using TMailNotifyEvent = std::function<void(TFscMail* Sender)>;

class TFscMail : public core::TFscComponent {
public:
  explicit TFscMail(core::TFscComponent* owner = nullptr);
  ~TFscMail() override;
  std::string NomeDaClasse() const override { return "TFscMail"; }

  platform::SmtpClient SmtpClient;
  platform::TMimeMess MimeMessage;
  std::string MailData;  // the encoded message after composition
  bool ReadingConfirmation = false;
  bool DeliveryConfirmation = false;
  TMailStatusEvent OnMailProcess;
  TMailExceptionEvent OnMailException;
  bool IsHTML = false;
  std::string From;
  std::string FromName;
  std::string Subject;
  core::TStringList HtmlText;
  core::TStringList PlainText;
  TMailAttachments Attachments;
  core::TStringList ReplyToList;
  core::TStringList BccList;
  // Milliseconds for each whole reply and for connecting (the session as a whole gets a bound
  // of its own from it); 0 keeps the SMTP client's own.
  std::int32_t TimeOut = 0;
  bool UseThread = false;
  TMimeChar DefaultCharset = TMimeChar::UTF_8;
  TMimeChar IDECharset = TMimeChar::CP1252;
  TMailNotifyEvent OnAfterMailProcess;
  TMailNotifyEvent OnBeforeMailProcess;
  std::string LastErrorText;
  std::intptr_t Tag = 0;

  // Tries per SMTP step; a value below 1 stores 1.
  std::uint8_t Attempts() const { return attempts_; }
  void SetAttempts(int valor);

  // Settings kept in the SMTP client and the message header.
  const std::string& Host() const { return SmtpClient.TargetHost; }
  void SetHost(std::string v) { SmtpClient.TargetHost = std::move(v); }
  const std::string& Port() const { return SmtpClient.TargetPort; }
  void SetPort(std::string v) { SmtpClient.TargetPort = std::move(v); }
  const std::string& Username() const { return SmtpClient.Username; }
  void SetUsername(std::string v) { SmtpClient.Username = std::move(v); }
  const std::string& Password() const { return SmtpClient.Password; }
  void SetPassword(std::string v) { SmtpClient.Password = std::move(v); }
  bool SetSSL() const { return SmtpClient.FullSSL; }  // implicit TLS
  void SetSetSSL(bool v) { SmtpClient.FullSSL = v; }
  // TLS asked for: STARTTLS is used whenever offered; with this set, credentials are never
  // sent to a server that offers no TLS.
  bool SetTLS() const { return SmtpClient.AutoTLS; }
  void SetSetTLS(bool v) { SmtpClient.AutoTLS = v; }
  TMessPriority Priority() const { return MimeMessage.Header.Priority; }
  void SetPriority(TMessPriority v) { MimeMessage.Header.Priority = v; }
  // The server's TLS certificate and host name are verified unless this is turned off; the
  // trusted CAs are the system's, or those of a PEM file.
  bool VerifyCertificate() const { return SmtpClient.VerifyCertificate; }
  void SetVerifyCertificate(bool v) { SmtpClient.VerifyCertificate = v; }
  const std::string& CACertificates() const { return SmtpClient.CAFile; }
  void SetCACertificates(std::string v) { SmtpClient.CAFile = std::move(v); }

  // Message building, in the order the fiscal component calls them.
  void ResetMessage();
  void AppendRecipient(const std::string& Address, const std::string& Name);
  void DropAttachments();
  // A null stream fails; the stream is rewound and read whole.
  void AttachStream(std::istream* Stream, const std::string& Name,
                    TMailDisposition Disposition = TMailDisposition::mdAttachment);
  void AttachFile(const std::string& FileName, const std::string& Description,
                  TMailDisposition Disposition = TMailDisposition::mdAttachment);
  void AppendCarbonCopy(const std::string& Address, const std::string& Name);
  void AppendReplyTo(const std::string& Address, const std::string& Name);
  void Deliver();

  void Assign(const core::TFscComponent* Source);
  void ComposeMime();
  void TransmitMessage();
  void DeliverInBackground(TFscMail* Mail);
  void NotifyProgress(TMailStatus aStatus);
  [[noreturn]] void RaiseMailError(const std::string& Texto);
  [[noreturn]] void HandleMailException(const core::Exception& E);
  void SplitAddressList(const std::string& Texto, core::TStringList& Lista);

private:
  void AcrescentarEnderecos(const std::string& Address, const std::string& Name,
                            std::vector<std::string>& destino);
  std::uint8_t attempts_ = 3;
};

// --- Background sending ----------------------------------------------------------------------

// Runs the events of background sends that wait for the GUI thread (the thread that started
// the program), on the calling thread, which must be that one; waits up to `esperaMs` for one
// to arrive. True when any ran. The GUI calls it when told by the wake-up function below.
bool CheckSynchronize(int esperaMs = 0);
// Called (from a worker thread) whenever an event waits for the GUI thread; the GUI installs
// one that makes its loop call CheckSynchronize soon (a posted call on its event loop). Without
// it, nothing runs the events unless the GUI thread calls CheckSynchronize itself, and the
// worker waits while it holds the process-wide send lock, so no later mail goes out.
void DefinirAvisoDeSincronizacao(std::function<void()> aviso);
// Waits until no background send is running (at shut-down, so that no mail is cut off), running
// their events when called on the GUI thread. False when `esperaMs` ran out first.
bool AguardarEnviosEmSegundoPlano(int esperaMs);

}  // namespace fiscorra::mail
