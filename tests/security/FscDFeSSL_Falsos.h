/*
 * Test back-ends for the TDFeSSL facade: they record what the facade asks in one process-wide
 * Observado record and answer from static settings a test can change. ComFalsos resets that record
 * and the transport's statics in SetUp, registers the three back-end factories under their library
 * choices, and removes them again in TearDown. Configurar then selects those choices on a facade.
 * Because the statics outlive each test, a test that changes one is expected to put it back.
 * MensagemDe runs a callable and turns a thrown EFscDFeException into its message, so tests can
 * compare messages as text.
 */
#pragma once
// Stand-in back-ends for the facade's tests: they record what the facade asks of them and
// answer what the test sets. Registered under real choices for the duration of a test.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <istream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "core/FscDFeException.h"
#include "security/FscDFeSSL.h"

namespace fiscorra::security::teste {

// What the fakes saw; reset by the fixture. Transports are created on several threads.
struct Observado {
  // Plain counters, written only from the caller's thread; the transport ones below are atomic
  // because transports are also built and freed on send threads.
  int criadosCrypt = 0, destruidosCrypt = 0, aberturas = 0;
  std::atomic<int> criadosHttp{0}, destruidosHttp{0};
  std::atomic<TSSLHttpLib> httpLibNaCriacao{TSSLHttpLib::httpNone};
  std::string dadosHash;
  // Reset value; tests read it only after the back-end's CalcHash or ValidarHash has run.
  TSSLDgst digestHash = TSSLDgst::dgstMD2;
  bool assinaHash = false;
  std::string hashRecebido;
  std::string serieEscolhida;
  std::string assinarArgs;
  std::string validarArgs;
};

// A function-local static, so every test and every thread shares the same record; ZerarObservado
// clears it between tests.
inline Observado& Obs() {
  static Observado o;
  return o;
}

inline void ZerarObservado() {
  Observado& o = Obs();
  o.criadosCrypt = o.destruidosCrypt = o.aberturas = 0;
  o.criadosHttp = 0;
  o.destruidosHttp = 0;
  o.httpLibNaCriacao = TSSLHttpLib::httpNone;
  o.dadosHash.clear();
  o.digestHash = TSSLDgst::dgstMD2;
  o.assinaHash = false;
  o.hashRecebido.clear();
  o.serieEscolhida.clear();
  o.assinarArgs.clear();
  o.validarArgs.clear();
}

class CryptFalso : public TDFeSSLCryptClass {
public:
  explicit CryptFalso(TDFeSSL& s) : TDFeSSLCryptClass(s) { ++Obs().criadosCrypt; }
  // Counting and then releasing the certificate means replacing the crypto choice also unloads
  // what was loaded.
  ~CryptFalso() override {
    ++Obs().destruidosCrypt;
    LiberarCertificado();
  }
  std::string NomeDaClasse() const override { return "CryptFalso"; }

  // The subject and serial the next load gives.
  static inline std::string subject = "CN=EMPRESA TESTE LTDA:11222333000181, O=ICP-Brasil";

  // Sets a fixed serial, subject and validity before the base open, so the facade's accessors read
  // these values; aberturas counts each load.
  void AbrirCertificado() override {
    ++Obs().aberturas;
    DadosCertificado.NumeroSerie = "01AB";
    DadosCertificado.SetSubjectName(subject);
    DadosCertificado.Validade = 46000.5;
    TDFeSSLCryptClass::AbrirCertificado();
  }
  // The crypt object itself is the context, so tests compare it with the crypt class's address.
  TContextoCertificado ContextoCertificado() override { return this; }
  // Reads the stream from its current position to the end and always answers the same three bytes,
  // from which the hex, base64 and binary outputs in the tests follow.
  std::string CalcHash(std::istream& dados, TSSLDgst digest, bool assina) override {
    Obs().dadosHash.assign(std::istreambuf_iterator<char>(dados), {});
    Obs().digestHash = digest;
    Obs().assinaHash = assina;
    return std::string("\x01\xAB\xFF", 3);
  }
  bool ValidarHash(std::istream& dados, TSSLDgst digest, const std::string& hash,
                   bool assinado) override {
    Obs().dadosHash.assign(std::istreambuf_iterator<char>(dados), {});
    Obs().digestHash = digest;
    Obs().assinaHash = assinado;
    Obs().hashRecebido = hash;
    // Only the hash text "certo" validates; any other text is rejected.
    return hash == "certo";
  }
  // Returns the serial the test set; an empty serial acts as a cancelled choice.
  std::string SelecionarCertificado() override { return Obs().serieEscolhida; }
  bool CarregarCertificadoPublico(const std::string& derBase64) override {
    // Stores the DER text in the record and always reports success.
    DadosCertificado.DERBase64 = derBase64;
    return true;
  }
};

// Transport whose answer is a function the test sets; it counts overlapping sends and can
// block until interrupted.
class HttpFalso : public TDFeSSLHttpClass {
public:
  using Resposta = std::function<std::string(HttpFalso&, const std::string& xml,
                                             const std::string& url, const std::string& acao,
                                             const std::string& mime)>;
  // Shared by every transport; when empty, each send answers "<ok/>".
  static inline Resposta resposta;
  static inline std::atomic<int> ativos{0};
  static inline std::atomic<int> maxAtivos{0};
  static inline std::atomic<int> interrupcoes{0};
  static inline std::atomic<HttpFalso*> ultimoUsado{nullptr};

  explicit HttpFalso(TDFeSSL& s) : TDFeSSLHttpClass(s) {
    ++Obs().criadosHttp;
    // Records the facade's library choice at construction time, so a test can tell which choice
    // the facade already holds while creating the transport.
    Obs().httpLibNaCriacao = s.SSLHttpLib();
  }
  ~HttpFalso() override { ++Obs().destruidosHttp; }
  std::string NomeDaClasse() const override { return "HttpFalso"; }
  std::int32_t CodigoHTTP() override { return 201; }
  std::int32_t CodigoErroInterno() override { return 7; }

  std::string Enviar(const std::string& xml, const std::string& url, const std::string& acao,
                     const std::string& mime) override {
    ultimoUsado = this;
    // ativos counts sends running now; the compare-exchange loop raises maxAtivos to that count,
    // retrying with the reloaded maximum until it is already at least as high. Two overlapping
    // sends give 2, strictly serial sends stay at 1.
    const int agora = ++ativos;
    int max = maxAtivos.load();
    while (agora > max && !maxAtivos.compare_exchange_weak(max, agora)) {
    }
    // Its destructor runs even when the response function throws, so the count of running sends
    // always comes back down.
    struct Saida {
      ~Saida() { --ativos; }
    } saida;
    return resposta ? resposta(*this, xml, url, acao, mime) : std::string("<ok/>");
  }

  // Sets the flag under the mutex before notifying, so a waiter cannot miss the wake-up; the flag
  // is never reset, and later waits on this transport return at once.
  void Interromper() override {
    ++interrupcoes;
    std::lock_guard<std::mutex> lk(m_);
    interrompido_ = true;
    cv_.notify_all();
  }

  // Waits until Interromper or the limit; true when interrupted.
  bool AguardarInterrupcao(std::chrono::milliseconds limite) {
    // The predicate form rechecks the flag after spurious wake-ups; the result is the flag's value
    // when the wait ends, false on time-out.
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, limite, [&] { return interrompido_; });
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool interrompido_ = false;
};

class XmlSignFalso : public TDFeSSLXmlSignClass {
public:
  explicit XmlSignFalso(TDFeSSL& s) : TDFeSSLXmlSignClass(s) {}
  std::string NomeDaClasse() const override { return "XmlSignFalso"; }
  // What Assinar returns for its input.
  static inline std::function<std::string(const std::string&)> assinar =
      [](const std::string& xml) { return xml + "<!--assinado-->"; };

  std::string Assinar(const std::string& xml, const std::string& docElement,
                      const std::string& infElement, const std::string& SignatureNode,
                      const std::string& SelectionNamespaces, const std::string& IdSignature,
                      const std::string& NomeAtributoId) override {
    // Joins the six names with '|' so a test compares them as one string.
    Obs().assinarArgs = docElement + "|" + infElement + "|" + SignatureNode + "|" +
                        SelectionNamespaces + "|" + IdSignature + "|" + NomeAtributoId;
    return assinar(xml);
  }
  bool Validar(const std::string& xml, const std::string& ArquivoSchema,
               std::string& MsgErro) override {
    // Always fails with a fixed message, so tests can see the back-end's message reaching the
    // caller.
    Obs().validarArgs = xml + "|" + ArquivoSchema;
    MsgErro = "erro do validador";
    return false;
  }
};

// Registers the fakes under cryOpenSSL, httpWinINet/httpWinHttp and xsLibXml2 for one test.
class ComFalsos : public ::testing::Test {
protected:
  // Clears the shared record and the transport statics before registering, since both survive from
  // earlier tests.
  void SetUp() override {
    ZerarObservado();
    HttpFalso::resposta = nullptr;
    HttpFalso::ativos = 0;
    HttpFalso::maxAtivos = 0;
    HttpFalso::interrupcoes = 0;
    HttpFalso::ultimoUsado = nullptr;
    RegistrarCryptClass(TSSLCryptLib::cryOpenSSL,
                        [](TDFeSSL& s) { return std::make_unique<CryptFalso>(s); });
    for (TSSLHttpLib lib : {TSSLHttpLib::httpWinINet, TSSLHttpLib::httpWinHttp})
      RegistrarHttpClass(lib, [](TDFeSSL& s) { return std::make_unique<HttpFalso>(s); });
    RegistrarXmlSignClass(TSSLXmlSignLib::xsLibXml2,
                          [](TDFeSSL& s) { return std::make_unique<XmlSignFalso>(s); });
  }
  // Registering null removes the factories, so tests that follow do not get these back-ends.
  void TearDown() override {
    RegistrarCryptClass(TSSLCryptLib::cryOpenSSL, nullptr);
    for (TSSLHttpLib lib : {TSSLHttpLib::httpWinINet, TSSLHttpLib::httpWinHttp})
      RegistrarHttpClass(lib, nullptr);
    RegistrarXmlSignClass(TSSLXmlSignLib::xsLibXml2, nullptr);
  }

  // A facade on the three fakes.
  static void Configurar(TDFeSSL& ssl) {
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLHttpLib(TSSLHttpLib::httpWinINet);
    ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  }
};

template <class F>
std::string MensagemDe(F&& f) {
  try {
    f();
  } catch (const core::EFscDFeException& e) {
    return e.Message();
  }
  return "(nada levantado)";
}

}  // namespace fiscorra::security::teste
