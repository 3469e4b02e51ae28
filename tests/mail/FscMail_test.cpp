// The mail component against a loopback aiosmtpd server; what arrives is read back with
// Python's email package.

#include "mail/FscMail.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "tests/mail/ServidorSmtp.h"
#include "tests/mail/ServidorSmtpRoteiro.h"

namespace fiscorra::mail {
namespace {

using test::Json;
using test::ServidorSmtp;
using namespace std::chrono_literals;

// Points a message at the loopback test server on the port it bound. It also sets a fixed sender
// and a time-out of 5000, so every delivery test starts from the same connection settings.
void Apontar(TFscMail& m, const ServidorSmtp& s) {
  m.SetHost("127.0.0.1");
  m.SetPort(s.Porta());
  m.From = "emissor@fiscorra.test";
  m.TimeOut = 5000;
}

// Every byte value from 0 to 255, three times over: 768 bytes. This includes NUL, CR, LF and the
// high bytes, so an attachment built from it shows whether encoding and transport change even one
// byte.
std::string TodosOsBytes() {
  std::string r;
  for (int rep = 0; rep < 3; ++rep)
    for (int i = 0; i < 256; ++i) r += static_cast<char>(i);
  return r;
}

// Composes without sending and reads the result with the email package.
std::map<std::string, std::string> CompoeELe(TFscMail& m, const test::TempDir& pasta) {
  // ComposeMime builds the full message in MailData without connecting. The text is written to
  // m.eml, and LerMensagem returns the parsed fields as JSON text keyed by name.
  m.ComposeMime();
  test::GravarArquivo(pasta / "m.eml", m.MailData);
  return test::LerMensagem(pasta / "m.eml", pasta.path());
}

TEST(FscMail, DefaultsAndAttemptsNeverBelowOne) {
  TFscMail m;
  // The defaults: 3 attempts, port "25" as a string, UTF-8 for the message and CP1252 for the IDE
  // side, normal priority and certificate checking on. SetAttempts(0) below is raised to 1, so
  // every delivery makes at least one try.
  EXPECT_EQ(m.Attempts(), 3);
  EXPECT_EQ(m.Port(), "25");
  EXPECT_EQ(m.DefaultCharset, TMimeChar::UTF_8);
  EXPECT_EQ(m.IDECharset, TMimeChar::CP1252);
  EXPECT_EQ(m.Priority(), TMessPriority::MP_normal);
  EXPECT_TRUE(m.VerifyCertificate());
  EXPECT_EQ(m.NomeDaClasse(), "TFscMail");
  m.SetAttempts(0);
  EXPECT_EQ(m.Attempts(), 1);
  m.SetAttempts(5);
  EXPECT_EQ(m.Attempts(), 5);
}

TEST(FscMail, RecipientTextSplitsOnlyWithoutName) {
  TFscMail m;
  // With no name, the text is split on ';', so one call adds two To addresses.
  m.AppendRecipient("a@x.test;b@y.test", "");
  ASSERT_EQ(m.MimeMessage.Header.ToList.size(), 2u);
  EXPECT_EQ(m.MimeMessage.Header.ToList[1], "b@y.test");
  m.AppendCarbonCopy("c@x.test;b@y.test", "Fulano");
  ASSERT_EQ(m.MimeMessage.Header.CCList.size(), 1u);
  EXPECT_EQ(m.MimeMessage.Header.CCList[0], "\"Fulano\" <c@x.test;b@y.test>");
  // Empty pieces (a doubled or trailing separator) add no empty recipient.
  m.AppendReplyTo("r@x.test;;s@x.test;", "");
  // Reply-to text with a doubled ';' and a trailing ';' yields exactly the two real addresses.
  EXPECT_EQ(m.ReplyToList.Count(), 2);
}

// One case of the body layout. It gives the IsHTML flag, whether PlainText and HtmlText have
// content, and the structure expected back from the parser.
struct CasoEstrutura {
  bool html;
  bool plain;
  bool comHtml;
  const char* esperado;
};

TEST(FscMail, PartStructureFollowsBodiesAndHtmlFlag) {
  FSC_REQUIRE_AIOSMTPD();
  // Only when IsHTML is set and both bodies are present is the message multipart/alternative, with
  // the HTML and the attachments together in multipart/related. In every other case, such as the
  // fourth (both bodies but IsHTML off), it is multipart/mixed with a single body. In that fourth
  // case the HTML text is left out.
  const CasoEstrutura casos[] = {
      {true, true, true,
       "multipart/alternative(text/plain,multipart/related(text/html,image/png,application/pdf))"},
      {true, false, true, "multipart/mixed(text/html,image/png,application/pdf)"},
      {false, true, true, "multipart/mixed(text/plain,image/png,application/pdf)"},
      {true, true, false, "multipart/mixed(text/plain,image/png,application/pdf)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.esperado);
    test::TempDir pasta;
    TFscMail m;
    m.From = "a@b.test";
    m.IsHTML = c.html;
    if (c.plain) m.PlainText.Add("Olá");
    if (c.comHtml) m.HtmlText.Add("<p>Olá <img src=\"cid:Logo.PNG\"></p>");
    // Two in-memory streams serve as attachments. Their file names alone give the content types
    // the parser reports, image/png and application/pdf.
    std::istringstream png("\x89PNG..."), pdf("%PDF-1.4");
    m.AttachStream(&png, "logo.png");
    m.AttachStream(&pdf, "danfe.pdf");
    auto r = CompoeELe(m, pasta);
    // Json turns the expected text into the JSON string form in which LerMensagem reports each
    // field.
    EXPECT_EQ(r["structure"], Json(c.esperado));
    EXPECT_EQ(r["defects"], "[]");
  }
}

TEST(FscMail, ContentIdOnlyForAttachmentsReferencedAsCid) {
  FSC_REQUIRE_AIOSMTPD();
  // The time zone and the fixed clock pin the Date header. On that date in that zone the offset is
  // -0300, as the last check expects.
  test::TzScope fuso("America/Sao_Paulo");
  test::FixedClock relogio(core::CodificarDataHora(2026, 12, 12, 10, 0, 5));
  test::TempDir pasta;
  TFscMail m;
  m.From = "a@b.test";
  m.IsHTML = true;
  // The reference uses "CID:" and "Logo.png", which differ in case from the attachment "logo.png".
  // The attachment still gets Content-ID <logo.png>, so the match ignores case. The unreferenced
  // nota.xml gets no Content-ID and stays a plain attachment.
  m.HtmlText.Add("<img src=\"CID:Logo.png\">");
  std::istringstream a("x"), b("y");
  m.AttachStream(&a, "logo.png");
  m.AttachStream(&b, "nota.xml");
  auto r = CompoeELe(m, pasta);
  EXPECT_EQ(r["part.1.cid"], Json("<logo.png>"));
  EXPECT_EQ(r["part.2.cid"], "null");
  EXPECT_EQ(r["part.2.disposition"], Json("attachment"));
  EXPECT_EQ(r["date"], Json("Sat, 12 Dec 2026 10:00:05 -0300"));
}

TEST(FscMail, DeliversHeadersBodiesAndAttachmentsExactly) {
  FSC_REQUIRE_AIOSMTPD();
  ServidorSmtp s;
  ASSERT_TRUE(s.Pronto());
  test::TempDir pasta;
  // The PDF mixes CRLF and bare LF with lines that start with "." and "..". It also holds every
  // byte value. Dot-stuffing on the wire and line-ending handling must leave it byte for byte as
  // written.
  const std::string pdf = "%PDF-1.4\r\n" + TodosOsBytes() + "\n.\n..\r\n.fim";
  test::GravarArquivo(pasta / "relatório ç.pdf", pdf);

  TFscMail m;
  Apontar(m, s);
  // The name and subject are non-ASCII, and the subject is longer than one header line. Header
  // encoding and folding must give back the exact text after parsing.
  m.FromName = "Corvanto – Ação";
  m.Subject = "Nota Fiscal nº 123 – emissão de teste com um assunto bem longo que passa de uma linha";
  m.IsHTML = true;
  m.ReadingConfirmation = true;
  // The plain body has a line that starts with a dot, a 200-character line and an '='. After
  // parsing it must read back the same, with the CRLFs turned into "\n".
  m.PlainText.SetText("Olá, segue a nota.\r\n.linha com ponto\r\n" + std::string(200, 'x') + "=fim");
  m.HtmlText.Add("<p>Olá, segue a <b>nota</b>.</p>");
  m.AppendRecipient("cliente@destino.test", "José da Silva");
  m.AppendCarbonCopy("copia@destino.test", "");
  // A Bcc address goes into the envelope only. The parsed message has no Bcc header (checked as
  // null below).
  m.BccList.Add("oculto@destino.test");
  m.AppendReplyTo("resp1@fiscorra.test", "Responsável, Um");
  m.AppendReplyTo("resp2@fiscorra.test", "");
  std::istringstream xml(TodosOsBytes());
  xml.seekg(10);  // the stream is rewound
  m.AttachStream(&xml, "35200114200166000187550010000000011000000019-nfe.xml");
  // An empty description and an explicit attachment disposition. The file name, with its accent
  // and space, must reach the parser unchanged.
  m.AttachFile((pasta / "relatório ç.pdf").string(), "", TMailDisposition::mdAttachment);
  std::vector<TMailStatus> status;
  m.OnMailProcess = [&](TFscMail*, TMailStatus st) { status.push_back(st); };
  m.Deliver();

  ASSERT_TRUE(s.Recebeu(1));
  const std::string env = s.Envelope(1);
  // The envelope lists the recipients in order: To, then CC, then BCC.
  EXPECT_NE(env.find("\"rcpt_tos\": [\"cliente@destino.test\", \"copia@destino.test\", \"oculto@destino.test\"]"),
            std::string::npos) << env;
  EXPECT_NE(env.find("\"mail_from\": \"emissor@fiscorra.test\""), std::string::npos) << env;
  // The size announced is the message's.
  EXPECT_NE(env.find("SIZE=" + std::to_string(s.Bruta(1).size())), std::string::npos) << env;

  test::TempDir partes;
  auto r = test::LerMensagem(s.Pasta() / "msg-1.eml", partes.path());
  EXPECT_EQ(r["defects"], "[]");
  EXPECT_EQ(r["subject"], Json("Nota Fiscal nº 123 – emissão de teste com um assunto bem longo "
                                "que passa de uma linha"));
  // Address headers come back as [display name, address] pairs, and an empty name shows as "".
  EXPECT_EQ(r["from"], "[[" + Json("Corvanto – Ação") + ", \"emissor@fiscorra.test\"]]");
  EXPECT_EQ(r["to"], "[[" + Json("José da Silva") + ", \"cliente@destino.test\"]]");
  EXPECT_EQ(r["cc"], "[[\"\", \"copia@destino.test\"]]");
  EXPECT_EQ(r["reply-to"], "[[" + Json("Responsável, Um") +
                               ", \"resp1@fiscorra.test\"], [\"\", \"resp2@fiscorra.test\"]]");
  // ReadingConfirmation adds Disposition-Notification-To, built from FromName and From.
  EXPECT_EQ(r["disposition-notification-to"],
            "[[" + Json("Corvanto – Ação") + ", \"emissor@fiscorra.test\"]]");
  EXPECT_EQ(r["bcc"], "null");
  EXPECT_EQ(r["x-mailer"], Json("Synapse - FscMail"));
  EXPECT_EQ(r["mime-version"], Json("1.0"));
  EXPECT_NE(r["date"], "null");
  EXPECT_EQ(r["structure"],
            Json("multipart/alternative(text/plain,multipart/related(text/html,application/xml,"
                 "application/pdf))"));
  EXPECT_EQ(r["part.0.text"],
            "\"Olá, segue a nota.\\n.linha com ponto\\n" + std::string(200, 'x') + "=fim\"");
  EXPECT_EQ(r["part.0.charset"], Json("utf-8"));
  EXPECT_EQ(r["part.1.text"], Json("<p>Olá, segue a <b>nota</b>.</p>"));
  EXPECT_EQ(r["part.2.filename"], Json("35200114200166000187550010000000011000000019-nfe.xml"));
  EXPECT_EQ(r["part.3.filename"], Json("relatório ç.pdf"));
  EXPECT_EQ(r["part.3.disposition"], Json("attachment"));
  // The decoded attachments equal their sources exactly. The XML one equals the whole stream even
  // though it was read from offset 10.
  EXPECT_EQ(test::LerArquivo(partes / "part-2.bin"), TodosOsBytes());
  EXPECT_EQ(test::LerArquivo(partes / "part-3.bin"), pdf);

  // Every step reported in order; the message is cleared after delivery.
  const std::vector<TMailStatus> esperado = {
      TMailStatus::pmsStartProcess, TMailStatus::pmsConfigHeaders, TMailStatus::pmsAddingMimeParts,
      TMailStatus::pmsLoginSMTP,    TMailStatus::pmsStartSends,    TMailStatus::pmsSendTo,
      TMailStatus::pmsSendCC,       TMailStatus::pmsSendBCC,       TMailStatus::pmsSendData,
      TMailStatus::pmsLogoutSMTP,   TMailStatus::pmsDone};
  // Every status reported, in this exact order: headers, MIME parts, login, To, CC, BCC, data,
  // logout, done.
  EXPECT_EQ(status, esperado);
  EXPECT_EQ(m.Attachments.Count(), 0);
  EXPECT_TRUE(m.Subject.empty());
  // After a successful delivery the message is cleared: the attachments, the subject and the To
  // list are all empty.
  EXPECT_TRUE(m.MimeMessage.Header.ToList.empty());
}

TEST(FscMail, OutsideTextCannotAddHeaderLines) {
  FSC_REQUIRE_AIOSMTPD();
  test::TempDir pasta;
  TFscMail m;
  m.From = "a@b.test";
  // CR and LF are placed in the sender name, subject, recipient name and attachment name. No extra
  // header line may appear, the subject keeps no line break, and the attachment stays a separate
  // text/plain part.
  m.FromName = "Nome\r\nX-Injetado: 1";
  m.Subject = "Assunto\r\nBcc: vitima@x.test\r\n\r\ncorpo falso";
  m.AppendRecipient("c@d.test", "Outro\nX-Injetado: 2");
  m.PlainText.Add("corpo");
  std::istringstream a("x");
  m.AttachStream(&a, "a\r\nX-Injetado: 3\r\n.txt");
  auto r = CompoeELe(m, pasta);
  EXPECT_EQ(r["header-names"].find("X-Injetado"), std::string::npos) << r["header-names"];
  EXPECT_EQ(r["bcc"], "null");
  EXPECT_EQ(r["subject"].find("\\n"), std::string::npos) << r["subject"];
  EXPECT_EQ(r["structure"], Json("multipart/mixed(text/plain,text/plain)"));
  EXPECT_EQ(r["part.0.text"], Json("corpo"));
  EXPECT_EQ(r["defects"], "[]");
}

TEST(FscMail, CharsetOfTheMessageIsApplied) {
  FSC_REQUIRE_AIOSMTPD();
  test::TempDir pasta;
  TFscMail m;
  m.From = "a@b.test";
  // The text and subject are declared in ISO-8859-1. The body part must carry that charset, and
  // both texts must still read back as the characters given.
  m.DefaultCharset = TMimeChar::ISO_8859_1;
  m.Subject = "Ação";
  m.PlainText.Add("Informação");
  m.PlainText.Add(std::string("Cp1252 \xE7\xE3o"));  // 8-bit text handed in is read as such
  auto r = CompoeELe(m, pasta);
  EXPECT_EQ(r["subject"], Json("Ação"));
  EXPECT_EQ(r["part.0.charset"], Json("iso-8859-1"));
  EXPECT_EQ(r["part.0.text"], "\"Informação\\nCp1252 ção\"");
}

// One authentication case: the mechanism the server is started without, and the one the client
// must then use.
struct CasoAuth {
  const char* excluido;
  const char* usado;
};

TEST(FscMail, AuthenticatesWithPlainOrLogin) {
  FSC_REQUIRE_AIOSMTPD();
  for (const auto& c : {CasoAuth{"LOGIN", "PLAIN"}, CasoAuth{"PLAIN", "LOGIN"}}) {
    SCOPED_TRACE(c.usado);
    // The server drops one mechanism. The password has a space and a non-ASCII character, so its
    // encoding in PLAIN or LOGIN is tested too.
    ServidorSmtp s({"--user", "emissor", "--password", "s3gr3d0 ç", "--exclude-auth", c.excluido});
    ASSERT_TRUE(s.Pronto());
    TFscMail m;
    Apontar(m, s);
    m.SetUsername("emissor");
    m.SetPassword("s3gr3d0 ç");
    m.AppendRecipient("x@y.test", "");
    m.PlainText.Add("oi");
    m.Deliver();
    EXPECT_TRUE(s.Recebeu(1));
    // The server's statistics list exactly one mechanism, the one the client had left to choose.
    EXPECT_NE(s.Stats().find(std::string("\"auth_mechanisms\": [\"") + c.usado + "\"]"),
              std::string::npos) << s.Stats();
  }
}

// A permanent refusal (535, wrong password) is not tried again: three password attempts can
// lock the account out.
TEST(FscMail, WrongPasswordIsTriedOnceAndReportedOnceWithServerReply) {
  FSC_REQUIRE_AIOSMTPD();
  ServidorSmtp s({"--user", "emissor", "--password", "certa"});
  ASSERT_TRUE(s.Pronto());
  TFscMail m;
  Apontar(m, s);
  m.SetUsername("emissor");
  m.SetPassword("errada");
  m.Subject = "s";
  m.AppendRecipient("x@y.test", "");
  int erros = 0, eventos = 0;
  // Counts how many times the process event reports an error status.
  m.OnMailProcess = [&](TFscMail*, TMailStatus st) { erros += st == TMailStatus::pmsError; };
  // The event gets the component itself, ThrowIt arrives true, and the message starts with the
  // login failure followed by the server's 535 line.
  m.OnMailException = [&](TFscMail* mail, const core::Exception& E, bool& ThrowIt) {
    ++eventos;
    EXPECT_EQ(mail, &m);
    EXPECT_TRUE(ThrowIt);
    EXPECT_EQ(E.Message().rfind("SMTP Error: Unable to Login.\r\n535", 0), 0u) << E.Message();
  };
  try {
    m.Deliver();
    ADD_FAILURE() << "no exception";
  } catch (const core::EAbort&) {
    ADD_FAILURE() << "aborted although ThrowIt stayed true";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), m.LastErrorText);
  }
  EXPECT_EQ(erros, 1);
  EXPECT_EQ(eventos, 1);
  // One AUTH exchange and no DATA: a 535 refusal ends the send without another login.
  EXPECT_EQ(s.Contador("auth"), 1);
  EXPECT_EQ(s.Contador("data"), 0);
  EXPECT_TRUE(m.Subject.empty());  // cleared in any case
}

// A temporary refusal (4xx) is tried again up to Attempts times; a permanent one (5xx) is not.
TEST(FscMail, EachStepIsTriedAttemptsTimes) {
  FSC_REQUIRE_AIOSMTPD();
  {
    // The server refuses MAIL twice with a temporary code. The third of the default three attempts
    // succeeds, so MAIL is counted 3 times.
    ServidorSmtp s({"--refuse-mail", "2"});
    ASSERT_TRUE(s.Pronto());
    TFscMail m;
    Apontar(m, s);
    m.AppendRecipient("x@y.test", "");
    m.Deliver();
    EXPECT_TRUE(s.Recebeu(1));
    EXPECT_EQ(s.Contador("mail"), 3);
  }
  {
    ServidorSmtp s({"--refuse-mail", "2"});
    ASSERT_TRUE(s.Pronto());
    TFscMail m;
    Apontar(m, s);
    // With two attempts, both are refused. The error carries the step name and the server's last
    // reply.
    m.SetAttempts(2);
    m.AppendRecipient("x@y.test", "");
    try {
      m.Deliver();
      ADD_FAILURE() << "no exception";
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.Message(), "SMTP Error: Unable to send MailFrom.\r\n451 4.3.0 Try again later");
    }
    EXPECT_EQ(s.Contador("mail"), 2);
  }
  {
    // The Bcc address is refused with a permanent 550. RCPT is counted twice, once for the To
    // address and once for the Bcc, so the refused step is not retried and DATA is never sent.
    ServidorSmtp s({"--refuse-rcpt", "bcc@y.test"});
    ASSERT_TRUE(s.Pronto());
    TFscMail m;
    Apontar(m, s);
    m.AppendRecipient("x@y.test", "");
    m.BccList.Add("bcc@y.test");
    // Checks the message inside the try, then rethrows so that EXPECT_THROW still sees the
    // exception type.
    EXPECT_THROW(
        try { m.Deliver(); } catch (const core::Exception& e) {
          EXPECT_EQ(e.Message(), "SMTP Error: Unable to send BCC list.\r\n550 5.1.1 No such user here");
          throw;
        },
        core::Exception);
    EXPECT_EQ(s.Contador("rcpt"), 1 + 1);
    EXPECT_EQ(s.Contador("data"), 0);
  }
}

// What the server answers after it was handed the message decides the result, and the message
// is never handed over twice in one session: accepted (250 after the final dot) is delivered
// whatever happens at QUIT; refused after the dot is a failure, sent once.
TEST(FscMail, TheAnswerAfterTheFinalDotDecidesAndTheMessageGoesOnce) {
  FSC_REQUIRE_AIOSMTPD();
  struct Caso {
    std::vector<std::string> servidor;
    // Server options for one run. falha is the exact failure expected, or nullptr when the message
    // must count as delivered.
    const char* falha;  // nullptr: delivered
  } casos[] = {
      {{"--quit-reply", "421 4.4.2 Closing connection"}, nullptr},
      {{"--quit-drop"}, nullptr},
      {{"--data-reply", "451 4.3.0 Try again later"},
       "SMTP Error: Unable to send Mail data.\r\n451 4.3.0 Try again later"},
      {{"--data-reply", "552 5.3.4 Message too big"},
       "SMTP Error: Unable to send Mail data.\r\n552 5.3.4 Message too big"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.servidor.back());
    ServidorSmtp s(c.servidor);
    ASSERT_TRUE(s.Pronto());
    TFscMail m;
    Apontar(m, s);
    m.AppendRecipient("x@y.test", "");
    m.PlainText.Add("oi");
    std::vector<TMailStatus> estados;
    m.OnMailProcess = [&](TFscMail*, TMailStatus st) { estados.push_back(st); };
    bool depois = false;
    m.OnAfterMailProcess = [&](TFscMail*) { depois = true; };
    std::string rastro;
    // Collects the client's SMTP trace, so the note about the unclean end of the session can be
    // checked.
    m.SmtpClient.OnTrace = [&](std::string_view linha) { rastro.append(linha).append("\n"); };
    std::string falha;
    try {
      m.Deliver();
    } catch (const core::Exception& e) {
      falha = e.Message();
    }
    // One copy of the data, one DATA command and one connection in every case. The message is
    // never sent again after the final dot, whatever the outcome.
    EXPECT_EQ(s.Contador("data"), 1) << "copies the server received";
    EXPECT_EQ(s.Contador("data_commands"), 1);
    EXPECT_EQ(s.Contador("connections"), 1);
    if (c.falha == nullptr) {
      EXPECT_EQ(falha, "");
      EXPECT_EQ(estados.back(), TMailStatus::pmsDone);
      EXPECT_TRUE(depois);
      EXPECT_EQ(m.LastErrorText, "");
      // The unclean end of the session is kept in its trace.
      EXPECT_NE(rastro.find("! The message was accepted; ending the session failed: "), std::string::npos)
          << rastro;
    } else {
      EXPECT_EQ(falha, c.falha);
      EXPECT_EQ(m.LastErrorText, c.falha);
      EXPECT_EQ(estados.back(), TMailStatus::pmsError);
      EXPECT_FALSE(depois);
    }
  }
}

TEST(FscMail, FailuresBeforeTheServer) {
  // No host was set, so the send fails before any connection. The subject is cleared all the same.
  TFscMail m;
  m.Subject = "s";
  try {
    m.Deliver();
    ADD_FAILURE();
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), "SMTP Error: Server not informed");
  }
  EXPECT_EQ(m.LastErrorText, "SMTP Error: Server not informed");
  EXPECT_TRUE(m.Subject.empty());

  // Attachment failures go through the exception event and keep the message.
  m.Subject = "fica";
  std::vector<std::string> msgs;
  // The event swallows the error by setting ThrowIt to false. As the checks below show, an abort
  // is then raised instead, and the message being composed keeps its subject.
  m.OnMailException = [&](TFscMail*, const core::Exception& E, bool& ThrowIt) {
    msgs.push_back(E.Message());
    ThrowIt = false;
  };
  EXPECT_THROW(m.AttachStream(nullptr, "x"), core::EAbort);
  EXPECT_THROW(m.AttachFile("/nao/existe.pdf", ""), core::EAbort);
  EXPECT_EQ(msgs, (std::vector<std::string>{"Add Attachment: Access Violation.",
                                            "Add Attachment: File not Exists."}));
  EXPECT_EQ(m.Subject, "fica");
  m.OnMailException = nullptr;
  // With no event set, attaching a directory raises an ordinary exception.
  EXPECT_THROW(m.AttachFile("/", ""), core::Exception);

  // Assign accepts only another TFscMail; null and other components are refused.
  EXPECT_THROW(m.Assign(nullptr), core::Exception);
  core::TFscComponent outro;
  try {
    m.Assign(&outro);
    ADD_FAILURE();
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), "Source must be TFscMail");
  }
  try {
    m.DeliverInBackground(nullptr);
    ADD_FAILURE();
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), "MailToClone not specified");
  }
}

TEST(FscMail, AttachStreamWithoutNameGetsTimeName) {
  // The clock is fixed at 09:05:07.042. A blank name gets "file_" plus hours, minutes, seconds and
  // three digits of milliseconds, "090507042", as both file name and description.
  test::FixedClock relogio(core::CodificarDataHora(2026, 12, 12, 9, 5, 7, 42));
  TFscMail m;
  std::istringstream a("x");
  m.AttachStream(&a, "  ");
  EXPECT_EQ(m.Attachments[0].FileName, "file_090507042");
  EXPECT_EQ(m.Attachments[0].Description, "file_090507042");
}

TEST(FscMail, DeliveryConfirmationNeedsDsn) {
  FSC_REQUIRE_AIOSMTPD();
  ServidorSmtp s;
  ASSERT_TRUE(s.Pronto());
  TFscMail m;
  Apontar(m, s);
  // The server offers no DSN. The send fails once connected, before any MAIL command (mail count
  // 0).
  m.DeliveryConfirmation = true;
  m.AppendRecipient("x@y.test", "");
  try {
    m.Deliver();
    ADD_FAILURE();
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), "SMTP Error: The SMTP Server does not support Delivery Status Notification");
  }
  EXPECT_EQ(s.Contador("connections"), 1);
  EXPECT_EQ(s.Contador("mail"), 0);
}

TEST(FscMail, DeliveryConfirmationAsksEveryRecipientForNotification) {
  FSC_REQUIRE_AIOSMTPD();
  ServidorSmtp s({"--dsn"});
  ASSERT_TRUE(s.Pronto());
  TFscMail m;
  Apontar(m, s);
  m.FromName = "Emissor";
  m.DeliveryConfirmation = true;
  m.AppendRecipient("x@y.test", "");
  m.AppendCarbonCopy("c@y.test", "");
  m.Deliver();
  ASSERT_TRUE(s.Recebeu(1));
  // With DSN offered, each RCPT (here one To and one CC) carries NOTIFY=SUCCESS,FAILURE.
  EXPECT_NE(s.Envelope(1).find("\"rcpt_options\": [\"NOTIFY=SUCCESS,FAILURE\", \"NOTIFY=SUCCESS,FAILURE\"]"),
            std::string::npos) << s.Envelope(1);
  // The raw message begins with a Return-Receipt-To header built from FromName and From.
  EXPECT_EQ(s.Bruta(1).rfind("Return-Receipt-To: \"Emissor\" <emissor@fiscorra.test>\r\n", 0), 0u);
}

// Assign copies the connection settings, the message and the attachments. Changing the source's
// attachment data afterwards leaves the copy's data as it was, so the copy is deep.
TEST(FscMail, AssignCopiesSettingsMessageAndAttachmentsDeeply) {
  TFscMail a;
  a.SetHost("h");
  a.SetPort("2525");
  a.SetUsername("u");
  a.SetPassword("p");
  a.SetSetTLS(true);
  a.SetVerifyCertificate(false);
  a.SetPriority(TMessPriority::MP_high);
  a.SetAttempts(7);
  a.Subject = "s";
  a.PlainText.Add("l");
  a.BccList.Add("b@x");
  a.AppendRecipient("t@x", "");
  std::istringstream d("dados");
  a.AttachStream(&d, "d.txt");
  TFscMail b;
  b.Assign(&a);
  EXPECT_EQ(b.Host(), "h");
  EXPECT_EQ(b.Port(), "2525");
  EXPECT_EQ(b.Password(), "p");
  EXPECT_TRUE(b.SetTLS());
  EXPECT_FALSE(b.VerifyCertificate());
  EXPECT_EQ(b.Priority(), TMessPriority::MP_high);
  EXPECT_EQ(b.Attempts(), 7);
  EXPECT_EQ(b.Subject, "s");
  EXPECT_EQ(b.BccList.Count(), 1);
  EXPECT_EQ(b.MimeMessage.Header.ToList, a.MimeMessage.Header.ToList);
  ASSERT_EQ(b.Attachments.Count(), 1);
  a.Attachments[0].Data = "mudou";
  EXPECT_EQ(b.Attachments[0].Data, "dados");
}

// Pumps the GUI side until `pronto` or the time runs out.
template <class F>
bool Esperar(F pronto) {
  // A 20-second limit. Each pass calls CheckSynchronize(20), so events queued for this thread run
  // while the test waits.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pronto()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    CheckSynchronize(20);
  }
  return true;
}

TEST(FscMail, BackgroundSendRunsEventsOnTheGuiThreadAndKeepsTheCallersMessage) {
  FSC_REQUIRE_AIOSMTPD();
  ServidorSmtp s;
  ASSERT_TRUE(s.Pronto());
  TFscMail m;
  Apontar(m, s);
  // With UseThread, Deliver hands a clone to a background send and returns without waiting.
  m.UseThread = true;
  m.Subject = "em segundo plano";
  m.AppendRecipient("x@y.test", "");
  std::istringstream d("anexo");
  m.AttachStream(&d, "a.txt");
  // The caller's thread id. Each handler notes whether it was ever called from any other thread.
  const auto gui = std::this_thread::get_id();
  bool depois = false, outraThread = false;
  TFscMail* recebido = nullptr;
  std::vector<TMailStatus> status;
  m.OnMailProcess = [&](TFscMail* mail, TMailStatus st) {
    outraThread |= std::this_thread::get_id() != gui;
    recebido = mail;
    status.push_back(st);
  };
  m.OnAfterMailProcess = [&](TFscMail*) {
    outraThread |= std::this_thread::get_id() != gui;
    depois = true;
  };
  m.Deliver();
  // The caller's message keeps its subject and attachment; only the clone is cleared after
  // sending.
  EXPECT_EQ(m.Subject, "em segundo plano");  // only the clone is cleared
  EXPECT_EQ(m.Attachments.Count(), 1);
  ASSERT_TRUE(Esperar([&] { return depois; }));
  // Waits up to 10000 for all background sends to finish before the server's copy is checked.
  EXPECT_TRUE(AguardarEnviosEmSegundoPlano(10000));
  EXPECT_FALSE(outraThread);
  // The events receive the clone, not the caller's message.
  EXPECT_NE(recebido, &m);
  EXPECT_EQ(status.back(), TMailStatus::pmsDone);
  ASSERT_TRUE(s.Recebeu(1));
  EXPECT_NE(s.Bruta(1).find("Subject: em segundo plano"), std::string::npos);
}

TEST(FscMail, BackgroundFailureReachesOnlyTheExceptionEvent) {
  int porta;
  {
    // A port that nobody listens on: bind, note it, close.
    ServidorSmtp nenhum({"--lifetime", "0"});
    // If the throwaway server never became ready, port 1 is used as a port nothing should answer
    // on.
    porta = nenhum.Pronto() ? std::stoi(nenhum.Porta()) : 1;
  }
  TFscMail m;
  m.SetHost("127.0.0.1");
  m.SetPort(std::to_string(porta));
  m.From = "a@b.test";
  m.TimeOut = 2000;
  m.UseThread = true;
  m.AppendRecipient("x@y.test", "");
  int eventos = 0;
  bool throwItInicial = true;
  std::string mensagem;
  m.OnMailException = [&](TFscMail*, const core::Exception& E, bool& ThrowIt) {
    ++eventos;
    throwItInicial = ThrowIt;
    ThrowIt = true;  // asking to raise changes nothing for a background send
    mensagem = E.Message();
  };
  EXPECT_NO_THROW(m.Deliver());
  EXPECT_NO_THROW(m.Deliver());  // the second waits for the first (one at a time)
  ASSERT_TRUE(Esperar([&] { return eventos == 2; }));
  EXPECT_TRUE(AguardarEnviosEmSegundoPlano(10000));
  // In the background the exception event gets ThrowIt as false.
  EXPECT_FALSE(throwItInicial);
  EXPECT_EQ(mensagem.rfind("SMTP Error: Unable to Login.\r\nUnable to connect", 0), 0u) << mensagem;
}

TEST(FscMail, BackgroundHandlerThatRaisesIsReportedNotThrown) {
  FSC_REQUIRE_AIOSMTPD();
  ServidorSmtp s;
  ASSERT_TRUE(s.Pronto());
  TFscMail m;
  Apontar(m, s);
  m.UseThread = true;
  m.AppendRecipient("x@y.test", "");
  // An exception thrown by the before-process handler in a background send goes to OnMailException
  // and is not thrown. Nothing reaches the server.
  m.OnBeforeMailProcess = [](TFscMail*) { throw core::Exception("falha no evento"); };
  std::string mensagem;
  m.OnMailException = [&](TFscMail*, const core::Exception& E, bool&) { mensagem = E.Message(); };
  m.Deliver();
  ASSERT_TRUE(Esperar([&] { return !mensagem.empty(); }));
  EXPECT_TRUE(AguardarEnviosEmSegundoPlano(10000));
  EXPECT_EQ(mensagem, "falha no evento");
  EXPECT_FALSE(s.Recebeu(1));
}

// One TLS case: implicit TLS or STARTTLS, whether the given CA signed the server certificate,
// whether checking is on, and whether delivery must succeed.
struct CasoTls {
  const char* nome;
  bool implicito;
  bool caCerta;
  bool verificar;
  bool entrega;
};

TEST(FscMail, TlsVerifiesTheServerAgainstTheGivenCa) {
  FSC_REQUIRE_AIOSMTPD();
  FSC_REQUIRE_TOOL("openssl");
  test::TempDir pasta;
  test::CertificadosDeTeste certs(pasta.path());
  ASSERT_TRUE(certs.ok);
  const CasoTls casos[] = {
      {"STARTTLS, trusted CA", false, true, true, true},
      {"STARTTLS, other CA", false, false, true, false},
      {"STARTTLS, other CA, verification off", false, false, false, true},
      {"implicit TLS, trusted CA", true, true, true, true},
      {"implicit TLS, other CA", true, false, true, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The server speaks TLS from the first byte or offers STARTTLS, using the test certificate and
    // key, and requires a login.
    ServidorSmtp s({c.implicito ? "--implicit-tls" : "--starttls", certs.cert.string(),
                    certs.chave.string(), "--user", "u", "--password", "segredo"});
    ASSERT_TRUE(s.Pronto());
    TFscMail m;
    Apontar(m, s);
    m.SetAttempts(1);
    m.SetUsername("u");
    m.SetPassword("segredo");
    // SetSetSSL selects implicit TLS and SetSetTLS selects STARTTLS, matching the server's mode.
    if (c.implicito) m.SetSetSSL(true);
    else m.SetSetTLS(true);
    // The server certificate is checked against this CA file. The other CA did not sign it, so
    // those cases fail unless checking is off.
    m.SetCACertificates((c.caCerta ? certs.ca : certs.outraCa).string());
    m.SetVerifyCertificate(c.verificar);
    m.AppendRecipient("x@y.test", "");
    if (c.entrega) {
      EXPECT_NO_THROW(m.Deliver());
      ASSERT_TRUE(s.Recebeu(1));
      EXPECT_NE(s.Envelope(1).find("\"tls\": true"), std::string::npos);
    } else {
      EXPECT_THROW(m.Deliver(), core::Exception);
      EXPECT_NE(m.LastErrorText.find("certificate not trusted"), std::string::npos) << m.LastErrorText;
      EXPECT_EQ(s.Contador("auth"), 0);  // the password never went to an unverified server
    }
  }
}

}  // namespace
}  // namespace fiscorra::mail

namespace fiscorra::mail {
namespace {

TEST(FscMail, StartTlsIsUsedWheneverOfferedEvenWhenNotAsked) {
  FSC_REQUIRE_AIOSMTPD();
  FSC_REQUIRE_TOOL("openssl");
  test::TempDir pasta;
  test::CertificadosDeTeste certs(pasta.path());
  ASSERT_TRUE(certs.ok);
  for (const bool caCerta : {true, false}) {
    SCOPED_TRACE(caCerta ? "trusted CA" : "other CA");
    ServidorSmtp s({"--starttls", certs.cert.string(), certs.chave.string(), "--user", "u",
                    "--password", "segredo"});
    ASSERT_TRUE(s.Pronto());
    TFscMail m;
    Apontar(m, s);
    m.SetAttempts(1);
    m.SetUsername("u");
    m.SetPassword("segredo");
    // TLS was not asked for, yet STARTTLS is used because the server offers it. Certificate
    // checking stays on by default, so the untrusted case still fails.
    ASSERT_FALSE(m.SetTLS());
    m.SetCACertificates((caCerta ? certs.ca : certs.outraCa).string());
    m.AppendRecipient("x@y.test", "");
    if (caCerta) {
      EXPECT_NO_THROW(m.Deliver());
      ASSERT_TRUE(s.Recebeu(1));
      EXPECT_NE(s.Envelope(1).find("\"tls\": true"), std::string::npos) << s.Envelope(1);
    } else {
      // Verification stays as it is: an untrusted server gets neither password nor message.
      EXPECT_THROW(m.Deliver(), core::Exception);
      EXPECT_NE(m.LastErrorText.find("certificate not trusted"), std::string::npos) << m.LastErrorText;
      EXPECT_EQ(s.Contador("auth"), 0);
      EXPECT_FALSE(s.Recebeu(1));
    }
  }
}

struct CasoSemStartTls {
  const char* nome;
  bool tlsPedido;
  bool usuario;
  bool entrega;
};

TEST(FscMail, WithTlsAskedCredentialsNeverGoToAServerWithoutStartTls) {
  FSC_REQUIRE_AIOSMTPD();
  // TLS asked for with credentials and no STARTTLS fails before AUTH. Without credentials, or
  // without asking for TLS, the plain session delivers.
  const CasoSemStartTls casos[] = {
      {"TLS asked, credentials", true, true, false},
      {"TLS asked, no credentials", true, false, true},
      {"TLS not asked, credentials", false, true, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::vector<std::string> extras;
    if (c.usuario) extras = {"--user", "u", "--password", "segredo"};
    ServidorSmtp s(extras);
    ASSERT_TRUE(s.Pronto());
    TFscMail m;
    Apontar(m, s);
    m.SetSetTLS(c.tlsPedido);
    if (c.usuario) {
      m.SetUsername("u");
      m.SetPassword("segredo");
    }
    m.AppendRecipient("x@y.test", "");
    if (c.entrega) {
      EXPECT_NO_THROW(m.Deliver());
      EXPECT_TRUE(s.Recebeu(1));
      continue;
    }
    EXPECT_THROW(m.Deliver(), core::Exception);
    // The failure names the missing STARTTLS. Neither AUTH nor MAIL reached the server.
    EXPECT_EQ(m.LastErrorText,
              "SMTP Error: Unable to Login.\r\nThe server does not offer STARTTLS: the user name "
              "and password are not sent without TLS");
    EXPECT_EQ(s.Contador("auth"), 0);
    EXPECT_EQ(s.Contador("mail"), 0);
  }
}

TEST(FscMail, EveryMessageCarriesItsOwnMessageId) {
  FSC_REQUIRE_AIOSMTPD();
  ServidorSmtp s;
  ASSERT_TRUE(s.Pronto());
  TFscMail m;
  Apontar(m, s);
  // The same component sends twice in a row; each message must get a new Message-ID.
  for (int i = 0; i < 2; ++i) {
    m.AppendRecipient("x@y.test", "");
    m.PlainText.Add("oi");
    m.Deliver();
  }
  ASSERT_TRUE(s.Recebeu(2));
  test::TempDir pasta;
  std::string ids[2];
  for (int i = 0; i < 2; ++i) {
    auto r = test::LerMensagem(s.Pasta() / ("msg-" + std::to_string(i + 1) + ".eml"), pasta.path());
    ids[i] = r["message-id"];
    EXPECT_EQ(r["defects"], "[]");
    // The parsed Message-ID must be exactly 32 lowercase hex digits at fiscorra.test, in angle
    // brackets and JSON quotes.
    const std::regex forma(R"("<[0-9a-f]{32}@fiscorra\.test>")");
    EXPECT_TRUE(std::regex_match(ids[i], forma)) << ids[i];
  }
  EXPECT_NE(ids[0], ids[1]);
}

TEST(FscMail, ControlCharactersInTheSenderAreRefusedLikeInRecipients) {
  FSC_REQUIRE_AIOSMTPD();
  ServidorSmtp s;
  ASSERT_TRUE(s.Pronto());
  // Four senders: one with CRLF and a smuggled RCPT, one with '>' then CRLF and a header, one with
  // a 0x01 byte and one with DEL. Each is refused with the same error at the MailFrom step.
  for (const std::string& de : {std::string("a@b.test\r\nRCPT TO:<vitima@x.test>"), std::string("a@b.test>\r\nBcc: v@x.test"),
                               std::string("a@b\x01.test"), std::string("a@b.test\x7f")}) {
    SCOPED_TRACE(de);
    TFscMail m;
    Apontar(m, s);
    m.SetAttempts(1);
    m.From = de;
    m.FromName = "Emissor";
    m.AppendRecipient("x@y.test", "");
    EXPECT_THROW(m.Deliver(), core::Exception);
    EXPECT_EQ(m.LastErrorText, "SMTP Error: Unable to send MailFrom.\r\nInvalid character in the sender address");
  }
  // The same for a recipient.
  TFscMail m;
  Apontar(m, s);
  m.SetAttempts(1);
  // A recipient with CRLF is refused at the MailTo step, before any RCPT or DATA reaches the
  // server.
  m.AppendRecipient("x@y.test\r\nRCPT TO:<vitima@x.test>", "");
  EXPECT_THROW(m.Deliver(), core::Exception);
  EXPECT_EQ(m.LastErrorText, "SMTP Error: Unable to send MailTo.\r\nInvalid character in the recipient address");
  EXPECT_EQ(s.Contador("rcpt"), 0);
  EXPECT_EQ(s.Contador("data"), 0);
}

// A server that drips its greeting (one byte every half second) cannot hold a delivery: each
// attempt fails after about the time-out, in the foreground and in the background alike.
TEST(FscMail, AServerThatDripsItsRepliesFailsTheDeliveryInTime) {
  struct Caso {
    int tentativas;
    bool segundoPlano;
  };
  // Cases of one attempt, three attempts, and one attempt sent in the background.
  for (const Caso caso : {Caso{1, false}, Caso{3, false}, Caso{1, true}}) {
    SCOPED_TRACE(std::to_string(caso.tentativas) + (caso.segundoPlano ? " background" : ""));
    // The scripted server sends its greeting one byte every 500 ms, so each attempt runs into the
    // client's 2000 time-out long before the greeting ends.
    test::ServidorSmtpRoteiro servidor(
        [](test::SessaoSmtpRoteiro& s) { s.Gotejar("220 gotejante.test ESMTP pronto para receber\r\n", 500ms); });
    TFscMail m;
    m.SetHost("127.0.0.1");
    m.SetPort(servidor.Porta());
    m.From = "emissor@fiscorra.test";
    m.TimeOut = 2000;
    m.SetAttempts(caso.tentativas);
    m.UseThread = caso.segundoPlano;
    m.AppendRecipient("x@y.test", "");
    std::string mensagem;
    bool terminou = false;
    m.OnMailException = [&](TFscMail*, const core::Exception& E, bool& ThrowIt) {
      mensagem = E.Message();
      terminou = true;
      ThrowIt = false;
    };
    const auto ini = std::chrono::steady_clock::now();
    try {
      m.Deliver();
    } catch (const core::EAbort&) {
    }
    // The foreground send raises an abort because ThrowIt is false. In both modes the test waits
    // for the exception event before timing the run.
    ASSERT_TRUE(Esperar([&] { return terminou; }));
    const auto duracao = std::chrono::steady_clock::now() - ini;
    EXPECT_TRUE(AguardarEnviosEmSegundoPlano(10000));
    EXPECT_EQ(mensagem, "SMTP Error: Unable to Login.\r\nConnection timed out");
    // The total time stays under twice the time-out per attempt: under 4 s for one attempt and 12
    // s for three.
    EXPECT_LT(duracao, caso.tentativas * 2 * 2000ms);
    // One connection per attempt: three attempts open three connections.
    EXPECT_EQ(servidor.Conexoes(), caso.tentativas);
  }
}

// A reply whose lines carry different codes ("550-" then "250 ") is a failure of the step it
// answers, with the reply's text: a refused sender or recipient never reads as accepted.
TEST(FscMail, AReplyWithLinesOfDifferentCodesFailsAtThatStep) {
  struct Caso {
    const char* comando;
    const char* resposta;
    const char* erro;
  };
  // Each case gives the command to answer, a two-line reply with different codes, and the exact
  // error expected at that step.
  const Caso casos[] = {
      {"MAIL FROM", "550-5.7.1 Remetente recusado\r\n250 OK\r\n",
       "SMTP Error: Unable to send MailFrom.\r\nMalformed reply (its lines carry different codes):\r\n"
       "550-5.7.1 Remetente recusado\r\n250 OK"},
      {"RCPT TO", "550-5.1.1 Desconhecido\r\n250 Aceito\r\n",
       "SMTP Error: Unable to send MailTo.\r\nMalformed reply (its lines carry different codes):\r\n"
       "550-5.1.1 Desconhecido\r\n250 Aceito"},
      {".", "554-5.6.0 Recusada\r\n250 Queued\r\n",
       "SMTP Error: Unable to send Mail data.\r\nMalformed reply (its lines carry different codes):\r\n"
       "554-5.6.0 Recusada\r\n250 Queued"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.comando);
    // The scripted server answers the named command with the given reply; what it sends otherwise
    // is set in RoteiroComRespostas.
    test::ServidorSmtpRoteiro servidor(test::RoteiroComRespostas({{caso.comando, caso.resposta}}));
    TFscMail m;
    m.SetHost("127.0.0.1");
    m.SetPort(servidor.Porta());
    m.From = "emissor@fiscorra.test";
    m.TimeOut = 5000;
    m.AppendRecipient("x@y.test", "");
    bool depois = false;
    m.OnAfterMailProcess = [&](TFscMail*) { depois = true; };
    try {
      m.Deliver();
      ADD_FAILURE() << "no exception";
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.Message(), caso.erro);
    }
    EXPECT_EQ(m.LastErrorText, caso.erro);
    // A malformed reply fails the send, so the after-process event never runs.
    EXPECT_FALSE(depois);
  }
}

// After DATA's 354 the message is written whole with its final dot; a server that then closes
// or falls silent gave no refusal, and may deliver it: the failure says so (and the message is
// not sent again). A server that goes away while the message is still being written received no
// whole message: a plain failure.
TEST(FscMail, NoFinalReplyAfterTheWholeMessageMayHaveBeenDelivered) {
  // What the server does after DATA: closes after the final dot, stays silent after it, or closes
  // right after sending 354.
  enum class Depois { fecha, cala, fechaNo354 };
  struct Caso {
    const char* nome;
    Depois depois;
    // Each PlainText line is 99 'a's plus its line end, so tamanho/100 rounded up lines are added.
    // For example, 100 gives one line, and 24u<<20 gives 251659 lines, about 24 MiB.
    std::size_t tamanho;  // of the message's text, in lines of 100 bytes
    std::string falha;
  };
  // Prefix shared by the cases where the whole message went out but no final reply came. The cause
  // is appended to it.
  const std::string talvez = std::string("SMTP Error: Unable to send Mail data.\r\n") + kSemRespostaAposMensagem;
  const Caso casos[] = {
      {"closed after the dot", Depois::fecha, 100, talvez + "Connection closed by the server"},
      {"silent after the dot", Depois::cala, 100, talvez + "Connection timed out"},
      // Far more than the socket buffers hold: the write itself fails.
      {"closed at 354, message cut", Depois::fechaNo354, 24u << 20, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::atomic<int> dados{0};
    // Script: greet, answer 354 to DATA and 250 to anything else, then skip body lines until the
    // lone "." and count it. For cala it then stays silent for 10 s, well past the 1500 time-out.
    test::ServidorSmtpRoteiro servidor([&c, &dados](test::SessaoSmtpRoteiro& s) {
      if (!s.Enviar("220 roteiro.test ESMTP\r\n")) return;
      std::string linha;
      bool emDados = false;
      while (s.LerLinha(linha)) {
        if (emDados) {
          if (linha != ".") continue;
          ++dados;
          if (c.depois == Depois::cala) s.Pausa(10s);
          return;
        }
        const bool data = linha.rfind("DATA", 0) == 0;
        if (!s.Enviar(data ? "354 Go ahead\r\n" : "250 OK\r\n")) return;
        // Closing right after 354 means the client is still writing the body, so the server never
        // sees the final dot.
        if (data && c.depois == Depois::fechaNo354) return;
        emDados = data;
      }
    });
    TFscMail m;
    m.SetHost("127.0.0.1");
    m.SetPort(servidor.Porta());
    m.From = "emissor@fiscorra.test";
    m.TimeOut = 1500;
    m.AppendRecipient("x@y.test", "");
    for (std::size_t i = 0; i < c.tamanho; i += 100) m.PlainText.Add(std::string(99, 'a'));
    std::string falha;
    try {
      m.Deliver();
    } catch (const core::Exception& e) {
      falha = e.Message();
    }
    // One connection in every case: the message is not sent again after the data step fails.
    EXPECT_EQ(servidor.Conexoes(), 1);
    if (c.falha.empty()) {
      EXPECT_EQ(falha.rfind("SMTP Error: Unable to send Mail data.\r\n", 0), 0u) << falha;
      EXPECT_EQ(falha.find(kSemRespostaAposMensagem), std::string::npos) << falha;
      // The server closed before the dot, so it counted no whole message, and the failure lacks
      // the "may have been delivered" text.
      EXPECT_EQ(dados, 0);
    } else {
      EXPECT_EQ(falha, c.falha);
      EXPECT_EQ(dados, 1);
    }
  }
}

}  // namespace
}  // namespace fiscorra::mail
