/*
 * Carries out one SEFAZ request in a fixed order. Processar runs PrepararServico, then
 * DefinirDadosMsg, which a service overrides to fill MensagemDados, then MontarEnvelopeSoap to
 * wrap it, saves the request, and transmits through OnTransmit, the integrator or the security
 * facade. It then saves the answer, reads it and saves it again. The call's state lives in the
 * public texts (MensagemDados, EnvelopeMontado, RespostaBruta, RespostaExtraida) and in
 * respostaLida_, ArquivosDaResposta and falhaAoGuardar_; Reiniciar clears it at the start of each
 * call. GuardarRespostaRecebida has to run before LerResposta, because it converts the answer to
 * UTF-8 and keeps the parsed answer that LerResposta takes over. Errors go through LevantarErro,
 * so a log handler that marks them handled turns a failure into a false result.
 */
#include "webservices/motor/FscDFeWebService.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/Base64.h"
#include "core/DataHora.h"
#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcGerador.h"
#include "core/fcLeitor.h"
#include "core/fcSignature.h"
#include "integrador/FscIntegrador.h"
#include "security/FscDFeSSL.h"
#include "webservices/motor/FscDFe.h"
#include "webservices/configuracao/FscDFeConfiguracoes.h"

namespace fiscorra::webservices {

using core::EFscDFeException;

namespace {

// MontarEnvelopeSoap copies these declarations as they stand into the opening Envelope tag, so the
// default "soap12" prefix has to be the one declared here.
constexpr const char* kAtributosEnvelope =
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";

// Any exception as the system's exception, keeping the message.
core::Exception ComoExcecao(const std::exception& e) {
  // A core::Exception is returned by value as a core::Exception; any other exception keeps only
  // its what() text.
  if (const auto* ex = dynamic_cast<const core::Exception*>(&e)) return *ex;
  return core::Exception(e.what());
}

// The CNPJ a request names as its author: the CNPJ child of the element that is signed
// (infInut, infEvento), read as XML; empty when the author is a CPF or not named.
std::string CNPJDoAutor(std::string_view xml, std::string_view infElement) {
  // Walks only the direct children of the signed element: each step jumps from a child to the
  // entry after its whole subtree (`depois`), and the loop stops at the entry after the element
  // itself, so a CNPJ nested deeper is not taken.
  const core::TIndiceXml x(xml);
  const std::size_t inf = x.BuscarLocal(0, x.Quantidade(), infElement);
  if (inf == core::TIndiceXml::npos) return {};
  for (std::size_t c = inf + 1; c < x[inf].depois; c = x[c].depois)
    if (x.NomeLocal(c) == "CNPJ") return core::TextoDoConteudoXml(x.Conteudo(c));
  return {};
}

// An answer as UTF-8 text, whatever encoding its server declared: one declared in an 8-bit
// encoding is converted byte by byte and declared UTF-8, so that what is read from it and every
// copy saved of it (which carry a UTF-8 declaration) are well-formed; bytes of an answer that
// declares UTF-8 (or nothing) but holds none are read as windows-1252.
std::string RespostaEmUtf8(std::string resposta) {
  // Skips a UTF-8 BOM and any leading bytes up to space, so a declaration placed after them is
  // still recognized.
  std::size_t inicio = resposta.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (inicio < resposta.size() && static_cast<unsigned char>(resposta[inicio]) <= ' ') ++inicio;
  if (resposta.compare(inicio, 5, "<?xml") == 0) {
    const std::size_t fim = resposta.find("?>", inicio);
    if (fim != std::string::npos) {
      // Lowercased so that, for example, encoding="ISO-8859-1" matches the names below.
      const std::string declaracao =
          core::MinusculasAscii(resposta.substr(inicio, fim + 2 - inicio));
      static constexpr const char* kOitoBits[] = {"iso-8859-1", "iso8859-1", "latin1",
                                                   "iso-8859-15", "windows-1252", "cp1252"};
      for (const char* nome : kOitoBits) {
        // The name has to stand in quotes, either kind, so "iso-8859-1" does not match inside
        // encoding="iso-8859-15"; each name is tested whole.
        if (declaracao.find(std::string("\"") + nome + "\"") == std::string::npos &&
            declaracao.find(std::string("'") + nome + "'") == std::string::npos)
          continue;
        // The declaration received is dropped and a UTF-8 one put in its place; every one of these
        // 8-bit names is converted as windows-1252.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
               core::Cp1252ParaUtf8(std::string_view(resposta).substr(fim + 2));
      }
    }
  }
  // Any answer not declared 8-bit is kept as it is when its bytes are already valid UTF-8.
  if (core::Utf8Valido(resposta)) return resposta;
  return core::TextoParaUtf8(resposta);
}

}  // namespace

// Without an owner, Configuracoes and Componente stay null; logging, saving, the SOAP header and
// the integrator step check for that.
TDFeWebService::TDFeWebService(TFscDFe* AOwner)
    : PrefixoSoap("soap12"),
      AtributosEnvelope(kAtributosEnvelope),
      ElementoCabecalho("nfeCabecMsg"),
      ElementoCorpo("nfeDadosMsg"),
      Componente(AOwner) {
  if (AOwner) Configuracoes = &AOwner->Configuracoes();
  Reiniciar();
}

// --- Log and errors -----------------------------------------------------------------------------

void TDFeWebService::RegistrarLog(const std::string& texto, bool exibir) {
  // Empty texts never reach the handler, so the empty default of TextoDeRetorno logs nothing.
  if (texto.empty()) return;
  // A line the handler marks handled is also kept out of the message box.
  const bool tratado = Componente && Componente->NotificarLog(texto);
  if (!tratado && exibir && Configuracoes && Configuracoes->WebServices().Visualizar &&
      ExibirMensagem)
    ExibirMensagem(texto);
}

void TDFeWebService::LevantarErro(const std::string& texto, const core::Exception* E) {
  if (Componente) {
    // The component's routine returns normally when the log handler takes the error, so callers go
    // on past this call.
    Componente->LevantarExcecao(texto, E);
    return;
  }
  // Without a component there is no handler to consult, so this path always throws, with the same
  // text layout.
  std::string mensagem = texto;
  if (E) mensagem += "\r\n" + E->Message();
  throw EFscDFeException::CreateDireto(mensagem);
}

std::string TDFeWebService::DataHoraOuVazio(core::TDateTime dataHora) {
  // The TDateTime value 0 stands for "no date" in summary texts.
  return dataHora == 0 ? std::string() : core::FormatarDataHoraBr(dataHora);
}

void TDFeWebService::NaoImplementado(const std::string& operacao) {
  // For example: "DefinirURL não implementado para: TDFeWebService".
  LevantarErro(operacao + " não implementado para: " + NomeDaClasse());
}

// --- Steps ----------------------------------------------------------------------------------------

void TDFeWebService::Reiniciar() {
  // The file list and the failure flag are cleared so that a previous call's saving troubles never
  // reach this call's failure message.
  ArquivosDaResposta.clear();
  falhaAoGuardar_ = false;
  MensagemDados.clear();
  RespostaBruta.clear();
  RespostaExtraida.clear();
  TextoResumo.clear();
  if (Componente && Componente->Integrador()) Componente->Integrador()->ZerarParametros();
}

void TDFeWebService::PrepararServico() {
  Reiniciar();
  DefinirURL();
  if (EnderecoServico.empty()) LevantarErro("URL não definida para: " + NomeDaClasse());
  DefinirServicoEAction();
  if (NamespaceServico.empty()) LevantarErro("Servico não definido para: " + NomeDaClasse());
  if (AcaoSoap.empty()) LevantarErro("SoapAction não definido para: " + NomeDaClasse());
  // "*" passes the check above and then becomes empty: the service is sent with no SOAPAction.
  if (AcaoSoap == "*") AcaoSoap.clear();
}

void TDFeWebService::DefinirServicoEAction() {
  // The base versions clear their outputs and then raise; a service must override them without
  // calling the base.
  NamespaceServico.clear();
  AcaoSoap.clear();
  NaoImplementado("DefinirServicoEAction");
}

void TDFeWebService::DefinirURL() { NaoImplementado("DefinirURL"); }

void TDFeWebService::DefinirDadosMsg() {
  MensagemDados.clear();
  NaoImplementado("DefinirDadosMsg");
}

void TDFeWebService::PrepararIntegrador() {
  if (!Componente || !Componente->Integrador()) return;
  integrador::TFscIntegrador& integrador = *Componente->Integrador();
  integrador.ZerarParametros();
  // The integrator receives the service version text and the state code (0 without configuration).
  integrador.Parametros.SetValue("versaoDados", VersaoDoServico);
  const int uf = Configuracoes ? Configuracoes->WebServices().UFCodigo() : 0;
  integrador.Parametros.SetValue("cUF", std::to_string(uf));
}

// With the defaults: <soap12:Envelope ...><soap12:Header><nfeCabecMsg
// xmlns="ns">header</nfeCabecMsg></soap12:Header><soap12:Body><nfeDadosMsg
// xmlns="ns">data</nfeDadosMsg></soap12:Body></soap12:Envelope>. Only the namespace is escaped;
// MensagemDados goes in as XML.
void TDFeWebService::MontarEnvelopeSoap() {
  std::string e;
  e.reserve(MensagemDados.size() + 512);
  e += "<" + PrefixoSoap + ":Envelope " + AtributosEnvelope + ">";
  // An empty ElementoCabecalho leaves out the whole Header, and MontarCabecalhoSoap is not called.
  if (!ElementoCabecalho.empty()) {
    e += "<" + PrefixoSoap + ":Header>";
    e += "<" + ElementoCabecalho + " xmlns=\"" + core::EscaparAtributoXml(NamespaceServico) +
         "\">";
    e += MontarCabecalhoSoap();
    e += "</" + ElementoCabecalho + ">";
    e += "</" + PrefixoSoap + ":Header>";
  }
  e += "<" + PrefixoSoap + ":Body>";
  e += "<" + ElementoCorpo + " xmlns=\"" + core::EscaparAtributoXml(NamespaceServico) + "\">";
  e += MensagemDados;
  e += "</" + ElementoCorpo + ">";
  e += "</" + PrefixoSoap + ":Body>";
  e += "</" + PrefixoSoap + ":Envelope>";
  EnvelopeMontado = std::move(e);
}

std::string TDFeWebService::SalvarArquivo(const std::string& sufixo, bool envelope,
                                          const std::string& conteudo, bool declaracao,
                                          const std::function<std::string()>& pasta) {
  if (!Componente) return {};
  try {
    // The name is PrefixoDeArquivo() + "-" + sufixo + ".xml", or + "-soap.xml" for the envelope;
    // with sufixo "ped-sit" the envelope becomes prefix-ped-sit-soap.xml.
    return Componente->GravarSemSubstituir(pasta ? pasta() : std::string(),
                                           PrefixoDeArquivo() + "-" + sufixo,
                                           envelope ? "-soap.xml" : ".xml", conteudo, declaracao);
  } catch (const std::exception& e) {
    // The flag is set before raising, so that when the exception reaches Processar its message
    // also says where the answer is.
    falhaAoGuardar_ = true;
    const core::Exception E = ComoExcecao(e);
    Componente->LevantarExcecao("Erro ao salvar.", &E);
  }
  // Reached only when the log handler marked the saving error handled.
  return {};
}

void TDFeWebService::SalvarCopiaDaResposta(const std::string& sufixo, bool envelope,
                                           const std::string& conteudo,
                                           const std::function<std::string()>& pasta) {
  const std::string arquivo = SalvarArquivo(sufixo, envelope, conteudo, true, pasta);
  // A repeated name is left out: saving the same bytes again (once on receipt, once after reading)
  // gives back the file already kept.
  if (!arquivo.empty() &&
      std::find(ArquivosDaResposta.begin(), ArquivosDaResposta.end(), arquivo) ==
          ArquivosDaResposta.end())
    ArquivosDaResposta.push_back(arquivo);
}

TProvaGuardada TDFeWebService::GuardarProvaDaResposta(
    const std::function<std::string()>& pasta, const std::string& base, const std::string& final,
    const std::string& conteudoXML, const std::function<bool(const std::string&)>& substituivel) {
  TProvaGuardada r;
  if (!Componente) return r;
  r = Componente->GuardarProva(pasta, base, final, conteudoXML, substituivel);
  // A non-empty Falha means the proof is not in its own folder, even when it was kept elsewhere;
  // it counts as a failed saving.
  if (!r.Falha.empty()) falhaAoGuardar_ = true;
  if (r.Guardada() && std::find(ArquivosDaResposta.begin(), ArquivosDaResposta.end(),
                                r.Arquivo) == ArquivosDaResposta.end())
    ArquivosDaResposta.push_back(r.Arquivo);
  return r;
}

void TDFeWebService::GuardarRequisicao() {
  // A service with no SufixoEnvio saves no request.
  if (SufixoEnvio.empty() || !Configuracoes) return;
  if (Configuracoes->Geral().Salvar)
    SalvarArquivo(SufixoEnvio, false, MensagemDados, core::DocumentoTemAssinatura(MensagemDados));
  if (Configuracoes->WebServices().Salvar)
    SalvarArquivo(SufixoEnvio, true, EnvelopeMontado,
                  core::DocumentoTemAssinatura(EnvelopeMontado));
}

void TDFeWebService::GuardarRetorno() {
  if (SufixoResposta.empty() || !Configuracoes) return;
  // The answer element goes under the general Salvar switch, the raw answer under the web-services
  // one.
  if (Configuracoes->Geral().Salvar) SalvarCopiaDaResposta(SufixoResposta, false, RespostaExtraida);
  if (Configuracoes->WebServices().Salvar)
    SalvarCopiaDaResposta(SufixoResposta, true, RespostaBruta);
}

std::string TDFeWebService::OndeEstaAResposta() {
  // With no answer received there is nothing to point to.
  if (RespostaBruta.empty()) return {};
  if (!ArquivosDaResposta.empty()) {
    std::string lista;
    // Gives, for example, "A resposta da SEFAZ está guardada em: a.xml, b-soap.xml".
    for (const std::string& a : ArquivosDaResposta) lista += (lista.empty() ? "" : ", ") + a;
    return "\r\nA resposta da SEFAZ está guardada em: " + lista;
  }
  // No file holds it yet: the answer as received goes where a folder takes it.
  std::string prefixo;
  // An overriding PrefixoDeArquivo may throw; that must not hide the answer, so the code falls
  // back to the date-time.
  try {
    prefixo = PrefixoDeArquivo();
  } catch (const std::exception&) {
  }
  if (prefixo.empty()) prefixo = core::DataHoraCompacta(core::Agora());
  const TProvaGuardada g = GuardarProvaDaResposta(
      nullptr, prefixo + "-" + (SufixoResposta.empty() ? "resposta" : SufixoResposta), "-soap.xml",
      RespostaBruta);
  if (g.Guardada()) return "\r\nA resposta da SEFAZ foi guardada em: " + g.Arquivo;
  // Last resort: the whole raw answer is appended to the failure message.
  return "\r\nA resposta da SEFAZ não pôde ser gravada em nenhuma pasta (" + g.Falha +
         "); ela segue abaixo:\r\n" + RespostaBruta;
}

void TDFeWebService::TransmitirEnvelope() {
  RespostaExtraida.clear();
  RespostaBruta.clear();
  if (!Componente) throw EFscDFeException("Componente não informado");
  security::TDFeSSL& ssl = *Componente->SSL();

  // An expired certificate is refused before anything is sent.
  const TCertificadosConf& cert = Configuracoes->Certificados();
  // Checked only when some certificate is configured and VerificarValidade is on; an expired one
  // fails before the retry loop.
  if ((!cert.NumeroSerie().empty() || !cert.DadosPFX().empty() || !cert.ArquivoPFX().empty()) &&
      cert.VerificarValidade) {
    const core::TDateTime validade = ssl.ValidadeCertificado();
    if (core::Agora() > validade)
      throw EFscDFeException("Data de Validade do Certificado já expirou: " +
                             core::FormatarDataBr(validade));
  }

  // EnvelopeMontado stays as built and saved; only the copy that is sent may be re-encoded.
  std::string envelope = EnvelopeMontado;
  // Only XML content (or an unspecified type) is made UTF-8, and a signed envelope is sent byte
  // for byte as built.
  if ((TipoConteudo.empty() ||
       core::MinusculasAscii(TipoConteudo).find("xml") != std::string::npos) &&
      !core::DocumentoTemAssinatura(envelope))
    envelope = core::GarantirXmlUTF8(envelope);

  // Each attempt starts with zeroed codes and cleared answers; the loop repeats only while
  // OnTransmitError asks for a retry.
  for (;;) {
    bool retentar = false;
    bool tratado = false;
    std::int32_t codigoHttp = 0;
    std::int32_t codigoInterno = 0;
    RespostaBruta.clear();
    RespostaExtraida.clear();
    try {
      if (Componente->OnTransmit) {
        Componente->OnTransmit(envelope, EnderecoServico, AcaoSoap, TipoConteudo, RespostaBruta,
                               codigoHttp, codigoInterno);
        // A non-zero internal code is a failure even when a response came back.
        if (codigoInterno != 0) throw EFscDFeException("Erro ao Transmitir");
      } else if (integrador::TFscIntegrador* integ = Componente->Integrador()) {
        // The integrator receives the envelope Base64-encoded as "dados".
        integ->Parametros.SetValue("dados", core::CodificarBase64(envelope));
        integ->DespacharComando(true);
        const int linhas = integ->RespostaLinhas.Count();
        // Seven lines or more carry SEFAZ's answer in the seventh; a shorter answer is an error
        // whose third line is the message (the last line when it has only two).
        if (linhas >= 7) {
          std::string bytes;
          core::DecodificarBase64(integ->RespostaLinhas[6], bytes);
          RespostaBruta = std::move(bytes);
        } else if (linhas < 2) {
          throw EFscDFeException("Resposta do Integrador inválida");
        } else {
          // Two lines give the second (index 1); three to six give the third (index 2).
          throw EFscDFeException(integ->RespostaLinhas[linhas >= 3 ? 2 : linhas - 1]);
        }
      } else {
        try {
          RespostaBruta = ssl.Enviar(envelope, EnderecoServico, AcaoSoap, TipoConteudo);
        } catch (const security::EFscDFeHttpResposta& e) {
          // The body of a refused answer (a SOAP fault) is the server's own account: kept.
          RespostaBruta = e.Corpo;
          // The facade's codes are read on every path, so OnTransmitError sees the codes of this
          // attempt.
          codigoHttp = ssl.CodigoHTTP();
          codigoInterno = ssl.CodigoErroInterno();
          throw;
        } catch (...) {
          codigoHttp = ssl.CodigoHTTP();
          codigoInterno = ssl.CodigoErroInterno();
          throw;
        }
        codigoHttp = ssl.CodigoHTTP();
        codigoInterno = ssl.CodigoErroInterno();
      }
    } catch (const std::exception&) {
      // Only exceptions derived from std::exception reach the handler.
      if (Componente->OnTransmitError)
        Componente->OnTransmitError(codigoHttp, codigoInterno, EnderecoServico, envelope,
                                    AcaoSoap, retentar, tratado);
      // Handled without a retry, the loop ends and the call returns normally with whatever
      // RespostaBruta holds, which may be empty.
      if (!retentar && !tratado) throw;
    }
    if (!retentar) break;
  }
}

void TDFeWebService::GuardarRespostaRecebida() {
  // Dropped first, so a reading of an earlier answer never reaches LerResposta.
  respostaLida_.reset();
  if (RespostaBruta.empty()) return;
  // Converted before both the reading and the saving, so every copy holds the UTF-8 form.
  RespostaBruta = RespostaEmUtf8(std::move(RespostaBruta));
  // The answer element as the reading will take it (found once, for both); without one, the
  // whole answer.
  std::string resultado;
  if (!ElementosDaResposta.empty()) {
    try {
      // A failed reading is ignored here; LerResposta reads again and raises then.
      respostaLida_.emplace(RespostaBruta, ElementosDaResposta);
      resultado = respostaLida_->Texto();
    } catch (const core::Exception&) {
    }
  }
  if (resultado.empty()) resultado = RespostaBruta;

  // GuardarRetorno saves RespostaExtraida, so the answer element stands in for it during that
  // saving; the earlier value comes back afterwards.
  const std::string extraida = std::exchange(RespostaExtraida, std::move(resultado));
  try {
    GuardarRetorno();
  } catch (...) {
    // The same saving runs again once the answer is read, and reports its failure then; the
    // answer itself is still read.
  }
  RespostaExtraida = extraida;
}

TRespostaSefaz TDFeWebService::LerResposta() {
  // Takes the cached reading when there is one, else reads RespostaBruta anew; the cache is
  // emptied so a second call reads again.
  TRespostaSefaz resposta = respostaLida_ ? std::move(*respostaLida_)
                                          : TRespostaSefaz(RespostaBruta, ElementosDaResposta);
  respostaLida_.reset();
  RespostaExtraida = resposta.Texto();
  return resposta;
}

bool TDFeWebService::TratarResposta() {
  // The base version raises; each service overrides it to interpret its answer.
  NaoImplementado("TratarResposta");
  return false;
}

// An empty hook; Processar calls it whether the call succeeds or fails.
void TDFeWebService::EncerrarServico() {}

void TDFeWebService::ExigirRetorno() {
  if (!RespostaExtraida.empty()) return;
  std::string texto = "Erro ao obter resposta do webservice.";
  if (!RespostaBruta.empty()) texto += "\r\n" + RespostaBruta;
  throw EFscDFeException(texto);
}

std::string TDFeWebService::PrefixoWsdl() {
  // For example, NamespaceDFe() + "/wsdl/"; without a component, just "/wsdl/".
  return (Componente ? Componente->NamespaceDFe() : std::string()) + "/wsdl/";
}

void TDFeWebService::AssinarMensagem(const std::string& xml, const std::string& docElement,
                                     const std::string& infElement,
                                     const std::string& prefixoFalha,
                                     const std::string& signatureNode,
                                     const std::string& selectionNamespaces,
                                     const std::string& idSignature) {
  // Needs a component: SSL() is used directly.
  security::TDFeSSL& ssl = *Componente->SSL();
  // CR LF is added only when a prefix is given, so an empty prefix leaves the signer's message
  // alone.
  const std::string prefixo = prefixoFalha + (prefixoFalha.empty() ? "" : "\r\n");
  try {
    MensagemDados = ssl.Assinar(xml, docElement, infElement, signatureNode, selectionNamespaces,
                                idSignature, {});
  } catch (const std::exception& e) {
    // Returns when the handler takes the error; MensagemDados is then not assigned.
    LevantarErro(prefixo + ComoExcecao(e).Message());
    return;
  }
  // A request acts in the name of the company it names: signed with a certificate of another
  // company (a profile whose CNPJ is not its certificate's), it is never saved or sent, even
  // when the log handler takes the error.
  if (Componente->OnAntesDeAssinar()) return;
  try {
    ssl.ValidarCNPJCertificado(CNPJDoAutor(xml, infElement));
  } catch (const std::exception& e) {
    // Cleared before raising, so no signed message is left to save or send.
    MensagemDados.clear();
    LevantarErro(prefixo + ComoExcecao(e).Message());
    // EAbort ends the call even when LevantarErro returned because the error was handled.
    throw core::EAbort();
  }
}

std::string TDFeWebService::TextoDeRetorno() { return {}; }

std::string TDFeWebService::TextoDeFalha(const core::Exception&) { return {}; }

std::string TDFeWebService::MontarCabecalhoSoap() {
  // The header content is cUF followed by the version data; GerarVersaoDadosSoap raises unless it
  // is overridden.
  return MontarUFSoap() + GerarVersaoDadosSoap();
}

std::string TDFeWebService::GerarVersaoDadosSoap() {
  NaoImplementado("GerarVersaoDadosSoap");
  return {};
}

std::string TDFeWebService::MontarUFSoap() {
  const int uf = Configuracoes ? Configuracoes->WebServices().UFCodigo() : 0;
  // Without a configuration this gives <cUF>0</cUF>.
  return "<cUF>" + std::to_string(uf) + "</cUF>";
}

std::string TDFeWebService::PrefixoDeArquivo() { return core::DataHoraCompacta(core::Agora()); }

void TDFeWebService::AplicarOpcoesGerador(core::TGeradorOpcoes& opcoes) {
  if (!Configuracoes) return;
  opcoes.FormatoAlerta = Configuracoes->Geral().FormatoAlerta();
  opcoes.RetirarAcentos = Configuracoes->Geral().RetirarAcentos;
  opcoes.RetirarEspacos = Configuracoes->Geral().RetirarEspacos;
  opcoes.IdentarXML = Configuracoes->Geral().IdentarXML;
  opcoes.QuebraLinha = Configuracoes->WebServices().QuebradeLinha;
  // A process-wide effect: every writer in the process then uses this configuration's time zone.
  core::ConfigFusoHorario().Assign(Configuracoes->WebServices().TimeZoneConf);
}

bool TDFeWebService::Processar() {
  RegistrarLog("Inicio " + NomeDaClasse(), false);
  // Runs before the try, so EncerrarServico is not called when preparation raises.
  PrepararServico();
  bool resultado = false;
  try {
    DefinirDadosMsg();
    if (Componente && Componente->Integrador()) PrepararIntegrador();
    MontarEnvelopeSoap();
    // The request is saved before it is sent.
    GuardarRequisicao();
    try {
      try {
        TransmitirEnvelope();
      } catch (...) {
        // The answer is saved even when transmission failed, since a refused answer's body is kept
        // in RespostaBruta.
        GuardarRespostaRecebida();
        throw;
      }
      GuardarRespostaRecebida();
      resultado = TratarResposta();
      RegistrarLog(TextoDeRetorno(), true);
      // Saves again after the reading, now with the answer element LerResposta set; identical
      // bytes give back the file already kept.
      GuardarRetorno();
    } catch (const std::exception& e) {
      resultado = false;
      core::Exception E = ComoExcecao(e);
      // A call whose answer, or a proof of it, could not be written where it belongs says
      // where the answer is: SEFAZ may have registered what it answers.
      if (falhaAoGuardar_) E = core::Exception(E.Message() + OndeEstaAResposta());
      // The message is the service's failure text plus the exception's message; when the handler
      // takes it, resultado stays false.
      LevantarErro(TextoDeFalha(E), &E);
    }
  } catch (...) {
    // Any exception escaping, including the one LevantarErro raises, still runs EncerrarServico
    // before it leaves.
    EncerrarServico();
    throw;
  }
  EncerrarServico();
  return resultado;
}

}  // namespace fiscorra::webservices
