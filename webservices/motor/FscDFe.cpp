/*
 * Base of the fiscal-document engine. It owns the configuration, a signing and transport facade
 * seeded from that configuration, and an in-memory service-address table loaded on demand. It also
 * holds links to a mail component and an integrador component, which it drops when either is
 * removed. It writes XML proofs to disk without overwriting a differing file, falling back to the
 * save folder and then to a private per-user reserve folder. ResolverServico finds a service's
 * URL, namespace and SOAP action for a model, state and environment. It follows "Usar"
 * redirections and picks the highest version not above the one asked, then aligns that version
 * with the schema file found.
 */
#include "webservices/motor/FscDFe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <filesystem>
#include <istream>
#include <utility>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "mail/FscMail.h"
#include "platform/ini/IniMemoria.h"

namespace fiscorra::webservices {

namespace fs = std::filesystem;
using core::EFscDFeException;

namespace {

constexpr std::string_view kExtensaoSchema = ".xsd";

// Wraps text in double quotes for error messages.
std::string Aspas(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A version as it is written in the table keys: "0.00" with ".".
std::string VersaoDaChave(double versao) { return core::ArredondarDecimal(versao, 2, '.'); }

void RemoverTodas(std::string& texto, std::string_view trecho) {
  // After an erase the search resumes at the same position, so back-to-back markers such as
  // "<-><-><->" are all removed.
  for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p))
    texto.erase(p, trecho.size());
}

}  // namespace

// --- Construction and links -----------------------------------------------------------------------

TFscDFe::TFscDFe(core::TFscComponent* AOwner) : TFscComponent(AOwner) { Inicializar(); }

// Skips Inicializar, so the configuration, facade and table are not created by this constructor.
TFscDFe::TFscDFe(core::TFscComponent* AOwner, SemInicializar) : TFscComponent(AOwner) {}

void TFscDFe::Inicializar() {
  FSeparadorVersao = "_v";
  // The configuration is owned by this object and deleted in the destructor.
  FConfiguracoes = CriarConfiguracoes();
  FConfiguracoes->Name = "Configuracoes";
  FMAIL = nullptr;
  FIntegrador = nullptr;
  FSSL = std::make_unique<security::TDFeSSL>();
  FListaDeArquivosXSD.Clear();
  FPathDosSchemas.clear();

  // The facade starts from the configuration as it is now; later changes reach it through
  // the configuration's own setters.
  const TConfiguracoes& c = *FConfiguracoes;
  security::TDFeSSL& ssl = *FSSL;
  ssl.SetArquivoPFX(c.Certificados().ArquivoPFX());
  ssl.SetDadosPFX(c.Certificados().DadosPFX());
  // The facade takes NamespaceDFe's result, which is empty at this level.
  ssl.NameSpaceURI = NamespaceDFe();
  ssl.SetNumeroSerie(c.Certificados().NumeroSerie());
  ssl.SetSenha(c.Certificados().Senha());
  ssl.ProxyHost = c.WebServices().ProxyHost();
  ssl.ProxyPass = c.WebServices().ProxyPass();
  ssl.ProxyPort = c.WebServices().ProxyPort();
  ssl.ProxyUser = c.WebServices().ProxyUser();
  ssl.TimeOut = c.WebServices().TimeOut();
  ssl.TimeOutPorThread = c.WebServices().TimeOutPorThread();
  ssl.SetSSLCryptLib(c.Geral().SSLCryptLib());
  ssl.SetSSLHttpLib(c.Geral().SSLHttpLib());
  ssl.SetSSLXmlSignLib(c.Geral().SSLXmlSignLib());

  OnGerarLog = nullptr;
  OnTransmit = nullptr;
  OnTransmitError = nullptr;

  // The table only learns its file name here; its content is loaded later by
  // CarregarTabelaServicos.
  FTabelaServicos = std::make_unique<platform::TIniMemoria>();
  FTabelaServicos->SetNomeArquivo(c.Arquivos().IniServicos());
  FTabelaServicosCarregada = false;
}

TFscDFe::~TFscDFe() {
  // The facade is released before the configuration it was seeded from, and the table last.
  FSSL.reset();
  FListaDeArquivosXSD.Clear();
  delete FConfiguracoes;  // leaves the owner's list on its own
  FConfiguracoes = nullptr;
  FTabelaServicos.reset();
}

TConfiguracoes* TFscDFe::CriarConfiguracoes() { return new TConfiguracoes(this); }

void TFscDFe::VincularMAIL(mail::TFscMail* AValue) {
  // Relinking the same component does nothing. Otherwise the old link's free notification is
  // removed before the new one is registered, so Notification can clear FMAIL when this component
  // is removed.
  if (AValue == FMAIL) return;
  if (FMAIL) RemoveFreeNotification(FMAIL);
  FMAIL = AValue;
  if (AValue) FreeNotification(AValue);
}

void TFscDFe::VincularIntegrador(integrador::TFscIntegrador* AValue) {
  if (AValue == FIntegrador) return;
  if (FIntegrador) RemoveFreeNotification(FIntegrador);
  FIntegrador = AValue;
  if (AValue) FreeNotification(AValue);
}

void TFscDFe::Notification(core::TFscComponent* AComponent, core::TOperation Operation) {
  TFscComponent::Notification(AComponent, Operation);
  // Only removals matter. The mail link is checked first, so one notice clears at most one link.
  // The class test means removing any mail component clears FMAIL, not only the linked one.
  if (Operation != core::TOperation::opRemove || !AComponent) return;
  // A component going away has already lost its derived part when the notice arrives, so the
  // linked object itself is recognised by identity; a whole object still answers by class.
  if (FMAIL && (AComponent == FMAIL || dynamic_cast<mail::TFscMail*>(AComponent)))
    FMAIL = nullptr;
  else if (FIntegrador &&
           (AComponent == FIntegrador || dynamic_cast<integrador::TFscIntegrador*>(AComponent)))
    FIntegrador = nullptr;
}

// --- Log and errors -------------------------------------------------------------------------------

bool TFscDFe::NotificarLog(const std::string& texto) {
  // Tratado reports whether the log handler took the text; with no handler, or with empty text, it
  // stays false.
  bool Tratado = false;
  if (!texto.empty() && OnGerarLog) OnGerarLog(texto, Tratado);
  return Tratado;
}

void TFscDFe::LevantarExcecao(const std::string& mensagem, const core::Exception* E) {
  std::string texto = mensagem;
  if (E) texto += "\r\n" + E->Message();
  // The exception is raised only when no handler marks the log as handled. A handled error returns
  // normally, so callers carry on; SalvarXmlEmDisco then returns false.
  if (!NotificarLog("ERRO: " + texto)) throw EFscDFeException::CreateDireto(texto);
}

// --- Files ----------------------------------------------------------------------------------------

namespace {

// The text as it goes to disk: "<-><->" markers dropped and, with `adicionarDeclaracao`, a UTF-8
// declaration in front (else the text made UTF-8 as its declaration says).
std::string TextoParaDisco(const std::string& conteudoXML, bool adicionarDeclaracao) {
  std::string xml = conteudoXML;
  RemoverTodas(xml, "<-><->");
  // A text that already declares UTF-8 gets no second declaration, even when one is asked for.
  if (!adicionarDeclaracao || core::CabecalhoIndicaUTF8(xml)) return core::GarantirXmlUTF8(xml);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml;
}

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> ConteudoDe(const fs::path& arquivo) {
  // Binary mode keeps the bytes exact for the comparison with what TextoParaDisco produced.
  std::ifstream f(arquivo, std::ios::binary);
  if (!f) return std::nullopt;
  std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Reaching end of file is not a failure; only a bad stream is.
  if (f.bad()) return std::nullopt;
  return texto;
}

// More names than any folder holds for one proof: beyond them something is wrong.
constexpr int kMaximoDeCopias = 10000;

}  // namespace

bool TFscDFe::SalvarXmlEmDisco(const std::string& nomeArquivo, const std::string& conteudoXML,
                               bool adicionarDeclaracao, const std::string& pasta) {
  try {
    const fs::path caminho(nomeArquivo);
    const std::string nome = caminho.filename().string();
    // A name that ends in a separator has no filename part and is rejected.
    if (nome.empty()) throw core::Exception("Nome de arquivo não informado");

    std::string destino = caminho.parent_path().string();
    // The folder is chosen in this order: the one inside the name, then `pasta`, then the
    // configured save folder.
    if (destino.empty()) destino = pasta;
    if (destino.empty()) destino = Configuracoes().Arquivos().PathSalvar();
    destino = core::PastaComBarra(destino);

    const std::string xml = TextoParaDisco(conteudoXML, adicionarDeclaracao);
    if (!destino.empty()) fs::create_directories(destino);
    // This overwrites any existing file of the same name, unlike GravarSemSubstituir.
    core::GravarTextoArquivo(destino + nome, xml, false, false, false);
    return true;
  } catch (const core::Exception& E) {
    LevantarExcecao("Erro ao salvar.", &E);
  } catch (const std::exception& e) {
    // Library errors, filesystem ones included, are wrapped so that they take the same path
    // through LevantarExcecao.
    const core::Exception E(e.what());
    LevantarExcecao("Erro ao salvar.", &E);
  }
  // Reached only when the log handler absorbed the error.
  return false;
}

std::string TFscDFe::GravarSemSubstituir(
    const std::string& pasta, const std::string& base, const std::string& final,
    const std::string& conteudoXML, bool adicionarDeclaracao,
    const std::function<bool(const std::string&)>& substituivel) {
  // base must be non-empty, and neither part may hold a '/', so the file always lands directly in
  // the chosen folder.
  if (base.empty() || base.find('/') != std::string::npos || final.find('/') != std::string::npos)
    throw core::Exception("Nome de arquivo inválido: " + base + final);
  std::string destino = core::PastaComBarra(pasta.empty() ? Configuracoes().Arquivos().PathSalvar()
                                                          : pasta);
  try {
    if (!destino.empty()) fs::create_directories(destino);
  } catch (const fs::filesystem_error& e) {
    throw core::Exception("Não foi possível criar a pasta " + destino + ": " +
                          e.code().message());
  }
  const std::string xml = TextoParaDisco(conteudoXML, adicionarDeclaracao);
  // Candidate names are tried in order. Example: base "prova" with final ".xml" tries prova.xml,
  // then prova-2.xml, prova-3.xml and so on, up to kMaximoDeCopias.
  for (int n = 1; n <= kMaximoDeCopias; ++n) {
    const std::string arquivo =
        destino + base + (n == 1 ? std::string() : "-" + std::to_string(n)) + final;
    // A successful write makes this name the result; otherwise what already sits under the name is
    // examined.
    if (core::GravarArquivoNovo(arquivo, xml)) return arquivo;
    std::error_code erro;
    // A name whose type cannot be checked is skipped too.
    if (!fs::is_regular_file(arquivo, erro)) continue;  // a folder of that name: the next one
    const std::optional<std::string> existente = ConteudoDe(arquivo);
    if (!existente) {
      throw core::Exception("Não foi possível ler o arquivo " + arquivo +
                            " para compará-lo ao que seria gravado");
    }
    // Identical content counts as already saved, so saving one proof twice returns the same name
    // and makes no copy.
    if (*existente == xml) return arquivo;
    // Only the unnumbered first name may be replaced, and only when the caller's predicate accepts
    // its current content; a differing file anywhere else pushes the search to the next number.
    if (n == 1 && substituivel && substituivel(*existente)) {
      core::GravarTextoArquivo(arquivo, xml, false, false, false);
      return arquivo;
    }
  }
  // Every candidate name held a file with different content.
  throw core::Exception("Há arquivos demais com o nome " + destino + base + final);
}

TProvaGuardada TFscDFe::GuardarProva(const std::function<std::string()>& pasta,
                                     const std::string& base, const std::string& final,
                                     const std::string& conteudoXML,
                                     const std::function<bool(const std::string&)>& substituivel) {
  TProvaGuardada r;
  std::string propria;
  bool tentada = false;  // the folder the proof belongs to was named, and tried
  try {
    // The folder callback may itself throw; tentada then stays false and the failure text carries
    // no folder prefix.
    propria = pasta ? pasta() : std::string();
    tentada = true;
    r.Arquivo = GravarSemSubstituir(propria, base, final, conteudoXML, true, substituivel);
    return r;
  } catch (const std::exception& e) {
    r.Falha = (propria.empty() ? std::string() : core::PastaComBarra(propria) + ": ") + e.what();
  }
  // Another place that takes it: the save folder, else the user's reserve folder.
  std::string salvar;
  try {
    // A failure to read the save folder leaves it empty, which skips that attempt below.
    salvar = Configuracoes().Arquivos().PathSalvar();
  } catch (const std::exception&) {
  }
  const std::string jaTentada =
      tentada ? core::PastaComBarra(propria.empty() ? salvar : propria) : std::string();
  // The reserve folder is made only when it is needed.
  for (int i = 0; i < 2; ++i) {
    std::string recusa;
    // In the first pass i is 0 and the save folder is tried; in the second pass PastaDeReserva is
    // asked, and any refusal it gives is added to Falha.
    const std::string outra = i == 0 ? salvar : PastaDeReserva(true, &recusa);
    if (!recusa.empty()) r.Falha += "; " + recusa;
    if (outra.empty() || core::PastaComBarra(outra) == jaTentada) continue;
    try {
      // No predicate is passed, so a differing file in a fallback folder is never replaced, only
      // numbered around.
      r.Arquivo = GravarSemSubstituir(outra, base, final, conteudoXML, true);
      return r;
    } catch (const std::exception& e) {
      r.Falha += "; " + core::PastaComBarra(outra) + ": " + e.what();
    }
  }
  // Here Arquivo is empty and Falha lists each folder's error, joined by "; ".
  return r;
}

std::string TFscDFe::PastaDeReserva(bool criar, std::string* recusa) {
  std::error_code erro;
  fs::path temporaria = fs::temp_directory_path(erro);
  // When the system temporary path cannot be found, /tmp is used.
  if (erro || temporaria.empty()) temporaria = "/tmp";
  // The folder name carries the user id, so each user has a separate folder.
  const fs::path pasta = temporaria / ("fiscorra-respostas-" + std::to_string(::getuid()));
  const auto recusar = [&](const std::string& porque) {
    if (recusa) *recusa = "a pasta de reserva " + pasta.string() + " não foi usada: " + porque;
    return std::string();
  };
  // The user's own, and no one else's: a folder of that name made by another user (or a link)
  // is not used, and one of the user's is kept private.
  if (criar && ::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST)
    return recusar(std::strerror(errno));
  struct stat st {};
  // lstat does not follow links, so a link in the folder's place fails the directory test below.
  // Without criar, a missing folder returns empty and records no refusal.
  if (::lstat(pasta.c_str(), &st) != 0) return criar ? recusar(std::strerror(errno)) : std::string();
  if (!S_ISDIR(st.st_mode)) return recusar("não é uma pasta (um link ou um arquivo está no seu lugar)");
  if (st.st_uid != ::getuid()) return recusar("ela é de outro usuário");
  // Group and other permission bits are cleared by setting the mode to 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(pasta.c_str(), 0700) != 0)
    return recusar(std::string("não pôde ser fechada aos outros usuários: ") + std::strerror(errno));
  // The result is returned with a trailing separator.
  return core::PastaComBarra(pasta.string());
}

std::string TFscDFe::NomeSchemaDoServico(const std::string&) { return {}; }

std::string TFscDFe::VersaoDoNomeSchema(const std::string& nomeArquivo) {
  const std::size_t p = nomeArquivo.find(FSeparadorVersao);
  if (p == std::string::npos) return {};
  const std::string resto = nomeArquivo.substr(p + FSeparadorVersao.size());
  // Example: with separator "_v", the name "nfe_v4.00.xsd" gives "4.00"; a name without the
  // separator gives empty text.
  return resto.substr(0, resto.find(kExtensaoSchema));
}

std::string TFscDFe::FormatarVersao(double versao) {
  // Zero or negative versions give empty text; 4 gives "4.00".
  return versao > 0 ? core::ArredondarDecimal(versao, 2, '.') : std::string();
}

double TFscDFe::ConverterVersao(const std::string& texto) {
  // Unreadable text gives 0, which the schema search treats as no version.
  return core::TextoParaValorOuPadrao(texto, 0);
}

std::string TFscDFe::LocalizarArquivoSchema(const std::string& nomeSchema, double& versao) {
  if (nomeSchema.empty()) return {};

  std::string resultado;
  double versaoAchada = 0;
  const std::string pasta = Configuracoes().Arquivos().PathSchemas();
  // The file list is a cache kept for one schemas folder; changing the configured folder drops it.
  if (pasta != FPathDosSchemas) {
    FListaDeArquivosXSD.Clear();
    FPathDosSchemas = pasta;
  }
  if (FListaDeArquivosXSD.Vazia()) {
    core::ListarArquivos(pasta + "*" + std::string(kExtensaoSchema), FListaDeArquivosXSD, false,
                         0, 1);
    FListaDeArquivosXSD.Sort();
    // A folder with no schema files raises here instead of returning empty.
    if (FListaDeArquivosXSD.Vazia())
      throw EFscDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta);
  }

  // An exact name is tried first. Example: schema "x" at version 4 looks for "x_v4.00.xsd", and
  // version 0 looks for "x.xsd".
  const std::string procurado =
      versao != 0 ? nomeSchema + FSeparadorVersao + FormatarVersao(versao) + std::string(kExtensaoSchema)
                  : nomeSchema + std::string(kExtensaoSchema);
  if (const int i = FListaDeArquivosXSD.IndexOf(procurado); i >= 0) {
    resultado = FListaDeArquivosXSD[i];  // the name as the folder spells it
    versaoAchada = versao;
  } else if (versao > 0) {
    const std::string prefixo = nomeSchema + FSeparadorVersao;
    for (const std::string& arquivo : FListaDeArquivosXSD) {
      if (!arquivo.starts_with(prefixo)) continue;
      const double v = ConverterVersao(VersaoDoNomeSchema(arquivo));
      if (v > 0 && v <= versao && v > versaoAchada) {
        versaoAchada = v;
        resultado = arquivo;
      }
    }
  }

  // The caller's version is overwritten with the one found, or with 0 when nothing matched.
  versao = versaoAchada;
  if (!resultado.empty()) resultado = pasta + resultado;
  return resultado;
}

std::string TFscDFe::NomeModeloDFe() { return {}; }

std::string TFscDFe::NamespaceDFe() { return {}; }

// --- E-mail ---------------------------------------------------------------------------------------

void TFscDFe::DespacharEmail(const std::string& sPara, const std::string& sAssunto,
                             const core::TStringList* sMensagem, const core::TStringList* sCC,
                             const core::TStringList* Anexos, std::istream* StreamNFe,
                             const std::string& NomeArq, const core::TStringList* sReplyTo) {
  // Raises when no mail component is linked.
  if (!FMAIL) throw EFscDFeException("Componente FscMail não associado");
  mail::TFscMail& m = *FMAIL;
  // The message is reset and its attachments dropped before filling, so nothing from an earlier
  // mail carries over.
  m.ResetMessage();
  m.AppendRecipient(sPara, "");
  m.Subject = sAssunto;
  if (sMensagem) {
    const std::string texto = sMensagem->Text();
    m.HtmlText.SetText(texto);
    // The body goes out as HTML and also as plain text with the tags stripped.
    m.PlainText.SetText(core::RemoverTags(texto));
  }
  m.DropAttachments();
  if (StreamNFe) m.AttachStream(StreamNFe, NomeArq);
  if (Anexos)
    for (const std::string& arquivo : *Anexos) m.AttachFile(arquivo, "");
  if (sCC)
    for (const std::string& endereco : *sCC) m.AppendCarbonCopy(endereco, "");
  if (sReplyTo)
    for (const std::string& endereco : *sReplyTo) m.AppendReplyTo(endereco, "");
  m.Deliver();
}

// --- Service-address table ------------------------------------------------------------------------

void TFscDFe::CarregarTabelaServicos(bool somenteSeNaoCarregada) {
  // With false the table is always re-read from the configuration's parameters, which are loaded
  // first when they are empty.
  if (somenteSeNaoCarregada && FTabelaServicosCarregada) return;
  TWebServicesConf& ws = Configuracoes().WebServices();
  if (ws.Params.Vazia()) ws.CarregarParams();
  FTabelaServicos->CarregarTexto(ws.Params.Text());
  FTabelaServicosCarregada = true;
}

void TFscDFe::LerEnderecoPorVersao(const std::string& secao, const std::string& servico,
                                   std::string& URL, double& versao) {
  CarregarTabelaServicos(true);
  URL.clear();
  if (!FTabelaServicos->ExisteSecao(secao)) return;

  const std::string prefixo = core::MaiusculasAscii(servico) + "_";
  // Keys are the upper-cased service plus "_" and the version. Example: service "x" at 4 reads key
  // "X_4.00".
  std::string valor = FTabelaServicos->LerTexto(secao, prefixo + VersaoDaChave(versao), "");
  double versaoAchada = 0;
  if (!valor.empty()) {
    versaoAchada = versao;
  } else {
    // When there is no exact key, every key of the section with the prefix is scanned, and the
    // highest version not above the one asked wins.
    for (const auto& [chave, v] : FTabelaServicos->ValoresDaSecao(secao)) {
      const std::string chaveMaiuscula = core::MaiusculasAscii(chave);
      if (!chaveMaiuscula.starts_with(prefixo)) continue;
      const double n = core::TextoParaValorOuPadrao(chaveMaiuscula.substr(prefixo.size()), 0);
      if (n > versaoAchada && n <= versao) {
        versaoAchada = n;
        valor = v;
      }
    }
  }
  versao = versaoAchada;
  // With no versioned key at all, versao becomes 0 and the plain service key gives the URL.
  URL = versaoAchada > 0 ? valor : FTabelaServicos->LerTexto(secao, servico, "");
}

void TFscDFe::ResolverServico(const std::string& modelo, const std::string& UF,
                              core::TfcTipoAmbiente ambiente, const std::string& servico,
                              double& versao, std::string& URL, std::string& servicoNamespace,
                              std::string& soapAction) {
  if (modelo.empty()) throw EFscDFeException("ModeloDFe não pode ser vazio");
  if (UF.empty()) throw EFscDFeException("UF não pode ser vazia");

  const std::string recurso = Aspas(Configuracoes().WebServices().NomeRecursoServicos);
  // The section name is model, state and environment letter. Example: model "A", state "BB" in
  // production gives "A_BB_P".
  std::string secao = modelo + "_" + UF + "_" +
                      (ambiente == core::TfcTipoAmbiente::taProducao ? "P" : "H");
  double versaoTrabalho = versao;

  // The address, then the namespace and the SOAP action from the sections the current one
  // names, each read in the version the address was found in.
  const auto lerSecao = [&] {
    // A missing section leaves URL empty, which starts the redirection loop below.
    LerEnderecoPorVersao(secao, servico, URL, versaoTrabalho);  // loads the table
    const std::string secaoWSDL = FTabelaServicos->LerTexto(secao, "WSDL", "");
    const std::string secaoSoap = FTabelaServicos->LerTexto(secao, "SoapAction", "");
    // The namespace and action lookups each get a copy of the version, so they cannot change
    // versaoTrabalho. Their sections are the ones named by the WSDL and SoapAction keys.
    double v = versaoTrabalho;
    LerEnderecoPorVersao(secaoWSDL, servico, servicoNamespace, v);
    v = versaoTrabalho;
    LerEnderecoPorVersao(secaoSoap, servico, soapAction, v);
  };
  lerSecao();

  std::vector<std::string> visitadas;
  while (URL.empty()) {
    // Sections are compared without case, so "a_bb_p" and "A_BB_P" count as one visit when
    // checking for a loop.
    const bool repetida = std::any_of(visitadas.begin(), visitadas.end(), [&](const auto& s) {
      return core::CompararSemCaixa(s, secao) == 0;
    });
    if (repetida)
      throw EFscDFeException("Redirecionamento circular detectado: Sessão " + Aspas(secao) +
                             " no arquivo " + recurso);
    visitadas.push_back(secao);
    // A missing section raises only here, after the loop check.
    if (!FTabelaServicos->ExisteSecao(secao))
      throw EFscDFeException("Sessão " + Aspas(secao) + ", não encontrada no arquivo " + recurso);
    const std::string usar = FTabelaServicos->LerTexto(secao, "Usar", "");
    if (usar.empty())
      throw EFscDFeException("URL para o serviço " + Aspas(servico) + " não encontrada na sessão " +
                             Aspas(secao) + " no arquivo " + recurso);
    secao = usar;
    // Each hop starts again from the version the caller asked for.
    versaoTrabalho = versao;
    lerSecao();
  }

  const std::string nomeSchema = NomeSchemaDoServico(servico);
  // When the service has a schema, the schema's version replaces the one the address was found in.
  // LocalizarArquivoSchema can raise when the schemas folder holds no files.
  if (!nomeSchema.empty()) {
    double versaoSchema = versao;
    LocalizarArquivoSchema(nomeSchema, versaoSchema);
    if (versaoSchema > 0) versaoTrabalho = versaoSchema;
  }
  // The caller's version changes only when a positive version was found; with no versioned key and
  // no schema it stays as asked.
  if (versaoTrabalho > 0) versao = versaoTrabalho;
}

double TFscDFe::ObterVersaoServico(const std::string& modelo, const std::string& UF,
                                   core::TfcTipoAmbiente ambiente, const std::string& servico,
                                   double versao) {
  std::string URL, servicoNamespace, soapAction;
  // The full resolution runs, schema lookup included, though only the version is kept.
  ResolverServico(modelo, UF, ambiente, servico, versao, URL, servicoNamespace, soapAction);
  return versao;
}

std::string TFscDFe::ObterURLServico(const std::string& modelo, const std::string& UF,
                                     core::TfcTipoAmbiente ambiente, const std::string& servico,
                                     double versao) {
  std::string URL, servicoNamespace, soapAction;
  // The full resolution runs; the namespace and action are discarded.
  ResolverServico(modelo, UF, ambiente, servico, versao, URL, servicoNamespace, soapAction);
  return URL;
}

}  // namespace fiscorra::webservices
