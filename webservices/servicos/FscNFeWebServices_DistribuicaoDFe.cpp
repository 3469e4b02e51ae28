#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/servicos/FscNFeWebServices.h"
#include "webservices/mensagens/fcDistDFeInt.h"

namespace fiscorra::webservices {

using core::TSchemaDFe;

namespace {

// The name of a distributed document: the part a counter follows and the ending it keeps;
// empty for a schema that is not saved. Keys and Ids come from outside: only their letters and
// digits reach the name (a key's from its first digit on), as they stand: a key with a CNPJ's
// letters names a file of its own, never that of the key its digits make.
std::pair<std::string, std::string> NomeDoArquivo(const TdocZipCollectionItem& item) {
  switch (item.schema) {
    case TSchemaDFe::schresNFe:
      return {core::CaracteresDaChave(item.resDFe.chDFe), "-resNFe.xml"};
    case TSchemaDFe::schresEvento:
      return {core::ApenasAlfanumericos(core::TpEventoParaStr(item.resEvento.tpEvento)) +
                  core::CaracteresDaChave(item.resEvento.chDFe) +
                  core::InteiroComZeros(item.resEvento.nSeqEvento, 2),
              "-resEventoNFe.xml"};
    case TSchemaDFe::schprocNFe:
      return {core::CaracteresDaChave(item.resDFe.chDFe), "-nfe.xml"};
    case TSchemaDFe::schprocEventoNFe:
      return {NomeDoId(item.procEvento.Id), "-procEventoNFe.xml"};
    default:
      return {};
  }
}

// SEFAZ's answer to an issuer that asked too often: no request of it is served for an hour.
constexpr int kConsumoIndevido = 656;

bool EhEvento(TSchemaDFe schema) {
  return schema == TSchemaDFe::schresEvento || schema == TSchemaDFe::schprocEventoNFe;
}

// The interested party as it stands (a CNPJ's letters kept): the pause of one is never
// another's.
std::string Interessado(const std::string& cnpjcpf) {
  return core::CNPJCPFSemMascara(core::Trim(cnpjcpf));
}

// The file that keeps a consumption limit across runs of the program: in the save folder,
// named by the interested party.
std::string ArquivoDaPausa(const TArquivosConfNFe& arquivos, const std::string& interessado) {
  return core::PastaComBarra(arquivos.PathSalvar()) + "distDFe-" +
         core::ApenasAlfanumericos(interessado) + "-656.txt";
}

}  // namespace

TDistribuicaoDFe::TDistribuicaoDFe(TComponenteNFe& AOwner) : TNFeWebService(AOwner) {
  TDistribuicaoDFe::Reiniciar();
}

void TDistribuicaoDFe::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stDistDFeInt;
  Layout = core::TLayoutServicoNFe::svNFeDistribuicaoDFe;
  SufixoEnvio = "con-dist-dfe";
  SufixoResposta = "dist-dfe";
  ElementoCorpo = "nfeDistDFeInteresse";
  ElementoCabecalho.clear();
  ElementosDaResposta = {"retDistDFeInt"};
  RespostaDistribuicao = TRetDistDFeInt();
  NomesArquivos = std::make_unique<core::TStringList>();
}

void TDistribuicaoDFe::DefinirURL() {
  VersaoDoServico.clear();
  EnderecoServico.clear();
  NamespaceServico.clear();
  AcaoSoap.clear();
  double versaoNum = core::VersaoDFParaNumero(ConfiguracoesNFe->Geral().VersaoDF);
  NFe().ResolverServico(NFe().NomeModeloDFe(), "AN", ConfiguracoesNFe->WebServices().Ambiente,
                        core::LayoutServicoNFeParaStr(Layout), versaoNum, EnderecoServico,
                        NamespaceServico, AcaoSoap);
  VersaoDoServico = core::ValorParaTexto(versaoNum, '.', "0.00");
}

void TDistribuicaoDFe::DefinirServicoEAction() {
  NamespaceServico = PrefixoWsdl() + "NFeDistribuicaoDFe";
  AcaoSoap = NamespaceServico + "/nfeDistDFeInteresse";
}

core::TDateTime TDistribuicaoDFe::PausaGuardada(const std::string& interessado) {
  std::ifstream f(ArquivoDaPausa(ConfiguracoesNFe->Arquivos(), interessado));
  std::string texto;
  if (!f || !std::getline(f, texto)) return 0;
  return core::LerDataHoraCompacta(core::Trim(texto));  // 0 when it holds no time
}

void TDistribuicaoDFe::DefinirDadosMsg() {
  // The request's layout admits a CNPJ or CPF of digits and keys of digits only: an interested
  // party or key with letters would go out as another's, so nothing is sent.
  const std::string autor = Interessado(CNPJCPF);
  if (!autor.empty() && !core::TextoNumerico(autor))
    throw core::EFscNFeException("O CNPJ " + autor +
                                 " tem letras, e o leiaute da distribuição de DF-e admite apenas "
                                 "CNPJ de 14 dígitos ou CPF de 11; nenhum pedido foi enviado.");
  if (const std::string chave = core::CaracteresDaChave(chNFe);
      core::Trim(NSU).empty() && !chave.empty() && !core::TextoNumerico(chave))
    throw core::EFscNFeException("A chave " + chave +
                                 " tem letras, e o leiaute da distribuição de DF-e admite apenas "
                                 "chaves de 44 dígitos; nenhum pedido foi enviado.");

  // After a consumption limit, SEFAZ counts every request of the hour against the party again:
  // none goes out before the time it set, in this run or after a restart.
  if (ProximaConsulta == 0 || autor != autorLimitado_) {
    ProximaConsulta = PausaGuardada(autor);
    autorLimitado_ = ProximaConsulta != 0 ? autor : std::string();
  }
  if (ProximaConsulta != 0 && autor == autorLimitado_ && core::Agora() < ProximaConsulta)
    throw core::EFscNFeException(
        "Consumo indevido (656): nova consulta da distribuição para " + autor +
        " só a partir de " + core::FormatarDataHoraBr(ProximaConsulta) +
        "; nenhum pedido foi enviado.");

  // An NSU that is not one (negative, not a number, more than 15 digits) would go out as 0 and
  // restart the download from the beginning: refused before anything is sent. An empty last
  // NSU is the first call.
  const std::string nsu = core::Trim(NSU);
  const std::string ultimo = core::Trim(ultNSU);
  if (!nsu.empty() && !NSUValido(nsu)) throw core::EFscNFeException("NSU inválido: " + nsu);
  if (nsu.empty() && core::Trim(chNFe).empty() && !ultimo.empty() && !NSUValido(ultimo))
    throw core::EFscNFeException("Último NSU inválido: " + ultimo);

  TDistDFeInt dist(VersaoDoServico, true, "chNFe", "consChNFe", "nfeDadosMsg",
                   "xmlns=\"" + NFe().NamespaceDFe() + "\"");
  dist.tpAmb = ConfiguracoesNFe->WebServices().Ambiente;
  dist.cUFAutor = cUFAutor;
  dist.CNPJCPF = CNPJCPF;
  dist.ultNSU = core::Trim(ultNSU);
  dist.NSU = core::Trim(NSU);
  dist.chDFe = core::Trim(chNFe);
  AplicarOpcoesGerador(dist.Gerador.Opcoes);
  dist.MontarXML();
  MensagemDados = dist.Gerador.ArquivoFormatoXML;
}

std::string TDistribuicaoDFe::PastaDoDocumento(const TdocZipCollectionItem& item) {
  TArquivosConfNFe& arquivos = ConfiguracoesNFe->Arquivos();
  core::TDateTime data = core::Agora();
  if (arquivos.EmissaoPathNFe) {
    data = item.resDFe.dhEmi;
    if (data == 0) data = item.resEvento.dhEvento;
    if (data == 0) data = item.procEvento.dhEvento;
  }
  switch (item.schema) {
    case TSchemaDFe::schresEvento:
      return arquivos.PastaDosEventos(item.resEvento.tpEvento, item.resEvento.CNPJCPF, data);
    case TSchemaDFe::schprocEventoNFe:
      return arquivos.PastaDosEventos(item.procEvento.tpEvento, item.procEvento.CNPJ, data);
    case TSchemaDFe::schresNFe:
    case TSchemaDFe::schprocNFe:
      return arquivos.PastaDosDownloads(item.resDFe.xNome, item.resDFe.CNPJCPF, data);
    default:
      return {};
  }
}

bool TDistribuicaoDFe::TratarResposta() {
  RespostaDistribuicao = LerRetDistDFeInt(LerResposta().Elemento(), "NFe");
  TextoResumo = RespostaDistribuicao.xMotivo;
  TArquivosConfNFe& arquivos = ConfiguracoesNFe->Arquivos();
  const std::string autor = Interessado(CNPJCPF);

  // A consumption limit (656) answers with an NSU of its own (0, typically): the caller keeps
  // the one it sent, and learns when it may ask again (an hour on), which is kept on disk so
  // that a new run of the program waits too.
  ProximaConsulta = 0;
  autorLimitado_.clear();
  if (RespostaDistribuicao.cStat == kConsumoIndevido) {
    RespostaDistribuicao.ultNSU = NSUCom15Digitos(core::Trim(ultNSU));
    ProximaConsulta = core::Agora() + 1.0 / 24.0;
    autorLimitado_ = autor;
    TextoResumo += "\r\nNova consulta a partir de " + core::FormatarDataHoraBr(ProximaConsulta);
    try {
      core::GravarTextoArquivo(ArquivoDaPausa(arquivos, autor),
                               core::DataHoraCompacta(ProximaConsulta) + "\n", false, false,
                               true);
    } catch (const std::exception& e) {
      TextoResumo += "\r\nA pausa não pôde ser gravada (" + std::string(e.what()) +
                     "); ela vale só enquanto o programa estiver aberto.";
    }
    return false;
  }
  // Any other answer ends a pause kept for the party.
  {
    std::error_code erro;
    std::filesystem::remove(ArquivoDaPausa(arquivos, autor), erro);
  }

  // The last NSU only moves forward: an answer that names one below the one asked from keeps
  // the caller where it was (going back would fetch again, and count against the party).
  if (core::Trim(NSU).empty() && core::Trim(chNFe).empty() && NSUValido(core::Trim(ultNSU))) {
    const std::string pedido = NSUCom15Digitos(core::Trim(ultNSU));
    const std::string respondido = NSUValido(core::Trim(RespostaDistribuicao.ultNSU))
                                       ? NSUCom15Digitos(core::Trim(RespostaDistribuicao.ultNSU))
                                       : std::string();
    if (respondido < pedido) {
      TextoResumo += "\r\nA resposta traz o último NSU " +
                     (respondido.empty() ? std::string("inválido") : respondido) +
                     ", anterior ao pedido (" + pedido + "); o último NSU fica em " + pedido + ".";
      RespostaDistribuicao.ultNSU = pedido;
    }
  }

  // Every document is kept; a file of the same name is never written over (the company's own
  // signed proof of an event, say): a different document goes beside it.
  std::string naoGuardados;
  const auto guardar = [&](const std::function<std::string()>& pasta, const std::string& base,
                           const std::string& final, const std::string& xml) {
    const TProvaGuardada g = GuardarProvaDaResposta(pasta, base, final, xml);
    if (!g.Falha.empty())
      naoGuardados += "\r\n- " + base + final + ": " + g.Falha +
                      (g.Guardada() ? "; guardado em " + g.Arquivo : std::string());
    return g;
  };
  for (const TdocZipCollectionItem& item : RespostaDistribuicao.docZip) {
    NomeArquivoAtual.clear();
    if (item.XML.empty()) continue;  // unknown root, or a document that could not be read
    const auto [base, final] = NomeDoArquivo(item);
    if (base.empty()) continue;
    std::string nome = base + final;
    if (arquivos.Salvar && (!EhEvento(item.schema) || arquivos.SalvarEvento)) {
      const TProvaGuardada g =
          guardar([this, &item] { return PastaDoDocumento(item); }, base, final, item.XML);
      if (g.Guardada()) nome = std::filesystem::path(g.Arquivo).filename().string();
    }
    NomeArquivoAtual = nome;
    NomesArquivos->Add(nome);
  }

  // Every document that could not be read is named with its NSU, and kept as it came (its
  // docZip element): the caller can ask for it again by that NSU, and nothing SEFAZ sent is
  // lost.
  for (const TdocZipCollectionItem& item : RespostaDistribuicao.docZip) {
    if (item.Erro.empty()) continue;
    std::string linha = "Documento de NSU " + item.NSU + " não lido: " + item.Erro;
    if (arquivos.Salvar && !item.Bruto.empty()) {
      const std::string nsu = NSUValido(core::Trim(item.NSU)) ? NSUCom15Digitos(core::Trim(item.NSU))
                                                               : core::ApenasAlfanumericos(item.NSU);
      const TProvaGuardada g = guardar(
          [&] { return arquivos.PastaDosDownloads({}, CNPJCPF, core::Agora()); },
          (nsu.empty() ? std::string("sem-NSU") : nsu), "-docZip.xml", item.Bruto);
      if (g.Guardada()) linha += " (guardado como recebido em " + g.Arquivo + ")";
    }
    TextoResumo += "\r\n" + linha;
    RegistrarLog(linha, false);
  }
  if (!naoGuardados.empty())
    throw core::EFscNFeException(
        "Documentos da distribuição não puderam ser gravados onde deveriam:" + naoGuardados);
  return RespostaDistribuicao.cStat == 137 || RespostaDistribuicao.cStat == 138;
}

std::string TDistribuicaoDFe::TextoDeRetorno() {
  const TRetDistDFeInt& r = RespostaDistribuicao;
  return "Versão Layout: " + r.versao + " \r\n" +
         "Ambiente: " + core::TipoAmbienteParaStr(r.tpAmb) + " \r\n" +
         "Versão Aplicativo: " + r.verAplic + " \r\n" +
         "Status Código: " + std::to_string(r.cStat) + " \r\n" +
         "Status Descrição: " + r.xMotivo + " \r\n" +
         "Resposta: " + DataHoraOuVazio(r.dhResp) + " \r\n" +
         "Último NSU: " + r.ultNSU + " \r\n" +
         "Máximo NSU: " + r.maxNSU + " \r\n";
}

std::string TDistribuicaoDFe::TextoDeFalha(const core::Exception&) {
  // An answer that arrived and could not be taken says nothing about the service's state.
  if (!RespostaExtraida.empty()) return "WebService Distribuição de DFe:";
  return "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace fiscorra::webservices
