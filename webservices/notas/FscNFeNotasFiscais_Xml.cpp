// An invoice's XML: reading one document, generating it with the component's options and
// signing it (with the NFC-e QR code).
#include <cctype>
#include <filesystem>
#include <optional>

#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcLeitor.h"
#include "core/fcSignature.h"
#include "document/fcNFeR.h"
#include "document/fcNFeW.h"
#include "document/fcProcNFe.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {

void NotaFiscal::GuardarTexto(std::string AXML) {
  XmlDaNota = core::CabecalhoIndicaUTF8(AXML) ? std::move(AXML) : core::GarantirXmlUTF8(AXML);
}

void NotaFiscal::AtribuirXml(std::string AXML) {
  // The model no longer is the text's reading: it stays as it is.
  NFe();
  GuardarTexto(std::move(AXML));
  VerificarAssinatura();
}

void NotaFiscal::VerificarAssinatura() {
  if (core::DocumentoTemAssinatura(XmlDaNota))
    FAssinatura = VerificarAssinaturaNFe(XmlDaNota);
  else
    FAssinatura = document::TAssinaturaNFe::Recusada("documento sem assinatura");
  // A signature counts only when its certificate is of the document's issuer.
  document::ExigirAssinaturaDoEmitente(Modelo(), FAssinatura);
}

const std::string& NotaFiscal::XmlComAssinatura() const {
  static const std::string vazio;
  return core::DocumentoTemAssinatura(XmlDaNota) ? XmlDaNota : vazio;
}

bool NotaFiscal::TemProtocolo() const {
  const bool numero = FModelo ? !core::Trim(FModelo->procNFe.nProt).empty() : FComProtocolo;
  return numero || XmlDaNota.find("<protNFe") != std::string::npos;
}

bool NotaFiscal::LerXml(const std::string& AXML) {
  // Fields the text lacks keep the values the model had.
  document::TNFe& nfe = NFe();
  GuardarTexto(AXML);
  FLida = true;
  FFusoLido.reset();
  FAssinatura = document::TAssinaturaNFe::Recusada("assinatura não verificada");  // until the text is read
  LerModelo(nfe, false);
  VerificarAssinatura();  // of the issuer the text names
  return true;
}

void NotaFiscal::LerDoIndice(const core::TIndiceXml& indice, std::size_t documento,
                             bool declaracaoDeTipo) {
  document::TNFeR leitor(*FModelo);
  leitor.InterpretarXML(indice, documento, declaracaoDeTipo);
}

void NotaFiscal::Carregar(std::string AXML, document::TAssinaturaNFe assinatura, bool lido) {
  GuardarTexto(std::move(AXML));
  FAssinatura = std::move(assinatura);
  FLida = true;
  FFusoLido.reset();
  if (!lido) LerModelo(*FModelo, true);
  document::ExigirAssinaturaDoEmitente(*FModelo, FAssinatura);
  FDescartavel = true;
  FColecao->FDescartaveis.push_back(this);
}

void NotaFiscal::LerModelo(document::TNFe& nfe, bool utf8Valido) const {
  // The reader decodes the entities of each field itself; decoding the whole text first
  // would turn escaped markup inside a field into tags and decode "&amp;lt;" twice.
  // A valid UTF-8 text is kept once: the reader borrows it while reading and hands it back.
  // (The text is a member of an invoice the set created, never a const object, so lending it
  // from a const invoice is sound; it is back before this returns, also on failure.)
  std::string& texto = const_cast<std::string&>(XmlDaNota);
  const bool emprestado = utf8Valido || core::Utf8Valido(texto);
  document::TNFeR leitor(nfe);
  leitor.Leitor.SetArquivo(emprestado ? std::move(texto) : core::DeUTF8(texto));
  struct Devolver {
    document::TNFeR& leitor;
    std::string& texto;
    bool emprestado;
    ~Devolver() {
      if (emprestado) texto = leitor.Leitor.DevolverArquivo();
    }
  } devolver{leitor, texto, emprestado};
  leitor.InterpretarXML();
}

std::string NotaFiscal::ProduzirXml() {
  if (!XmlComAssinatura().empty()) return XmlDaNota;
  return GerarDoModelo();
}

namespace {

// The UTC offset written after the emission date-time (dhEmi) of a document's text, read by
// structure; empty when there is none (layouts before 3.00, a text that is no document).
std::string FusoDaEmissao(const std::string& xml) {
  const core::TIndiceXml x(xml);
  const auto documentos = document::DocumentosNFe(x);
  if (documentos.empty()) return {};
  const std::size_t ide = document::ElementoPorNomeLocal(x, documentos[0].nfe, "ide");
  if (ide == core::TIndiceXml::npos) return {};
  const std::string dhEmi = document::CampoDoElemento(x, ide, "dhEmi");
  if (dhEmi.size() < 6) return {};
  const std::string fuso = dhEmi.substr(dhEmi.size() - 6);
  const bool valido = (fuso[0] == '+' || fuso[0] == '-') && fuso[3] == ':' &&
                      std::isdigit(static_cast<unsigned char>(fuso[1])) &&
                      std::isdigit(static_cast<unsigned char>(fuso[2])) &&
                      std::isdigit(static_cast<unsigned char>(fuso[4])) &&
                      std::isdigit(static_cast<unsigned char>(fuso[5]));
  return valido ? fuso : std::string();
}

// The process-wide time-zone setting for one generation: the configured one, or the offset
// the document was read with while it is written.
class FusoDaGeracao {
 public:
  FusoDaGeracao(const core::TTimeZoneConf& configurado, const std::string& fusoLido)
      : configurado_(configurado) {
    core::ConfigFusoHorario().Assign(configurado);
    if (fusoLido.empty()) return;
    core::TTimeZoneConf lido;
    lido.SetModoDeteccao(core::TTimeZoneModoDeteccao::tzManual);
    try {
      lido.SetTimeZoneStr(fusoLido);
      core::ConfigFusoHorario().Assign(lido);
    } catch (const std::exception&) {
      // An offset the setting does not take (beyond -11:00 .. +14:00): the configured one.
    }
  }
  // The generation leaves the configured setting behind, as it always has.
  ~FusoDaGeracao() { core::ConfigFusoHorario().Assign(configurado_); }
  FusoDaGeracao(const FusoDaGeracao&) = delete;
  FusoDaGeracao& operator=(const FusoDaGeracao&) = delete;

 private:
  const core::TTimeZoneConf& configurado_;
};

}  // namespace

std::string NotaFiscal::GerarDoModelo() {
  document::TNFe& modelo = NFe();
  const std::string idAnterior = modelo.infNFe.ID;
  TConfiguracoesNFe& conf = Configuracoes();
  // A document read from a text keeps the offset of its emission: written with the
  // computer's offset, the same local time would name another instant.
  if (FLida && !FFusoLido) FFusoLido = FusoDaEmissao(XmlDaNota);

  document::TNFeW escritor(modelo);
  core::TGeradorOpcoes& opcoesGerador = escritor.Gerador.Opcoes;
  opcoesGerador.FormatoAlerta = conf.Geral().FormatoAlerta();
  opcoesGerador.RetirarAcentos = conf.Geral().RetirarAcentos;
  opcoesGerador.RetirarEspacos = conf.Geral().RetirarEspacos;
  opcoesGerador.IdentarXML = conf.Geral().IdentarXML;
  escritor.Opcoes.NormatizarMunicipios = conf.Arquivos().NormatizarMunicipios;
  escritor.Opcoes.PathArquivoMunicipios = conf.Arquivos().PathArquivoMunicipios;
  escritor.Opcoes.CamposFatObrigatorios = conf.Geral().CamposFatObrigatorios;
  escritor.Opcoes.GerarTXTSimultaneamente = false;
  const FusoDaGeracao fuso(conf.WebServices().TimeZoneConf, FFusoLido.value_or(std::string()));
  escritor.IdCSRT = conf.RespTec().IdCSRT;
  escritor.CSRT = conf.RespTec().CSRT;

  escritor.MontarXML();
  GuardarTexto(std::move(escritor.Gerador.ArquivoFormatoXML));
  VerificarAssinatura();

  // A new key renames the file in the same folder.
  if (!ArquivoDaNota.empty() && modelo.infNFe.ID != idAnterior) {
    ArquivoDaNota =
        CaminhoDoArquivo({}, std::filesystem::path(ArquivoDaNota).parent_path().string());
    FArquivoCompartilhado = false;  // the new name is this document's own
  }

  AlertasDoGerador = escritor.Gerador.ListaDeAlertas.Text();
  return XmlDaNota;
}

void NotaFiscal::Assinar() {
  // An authorised document is a legal document as SEFAZ registered it: a new signature would
  // no longer match the protocol's digest (and, in an nfeProc, would land after protNFe).
  if (TemProtocolo()) {
    const std::string& nProt = Modelo().procNFe.nProt;
    throw core::EFscNFeException(
        "A NF-e " + ChaveDeAcesso() + " já foi autorizada pela SEFAZ" +
        (core::Trim(nProt).empty() ? std::string() : " (protocolo " + nProt + ")") +
        " e não pode ser assinada novamente.");
  }
  document::TNFe& modelo = NFe();
  TComponenteNFe& nfe = FscNFe();
  security::TDFeSSL& ssl = *nfe.SSL();
  if (!nfe.OnAntesDeAssinar()) ssl.ValidarCNPJCertificado(modelo.Emit.CNPJCPF);

  // Signing is all or nothing: generating the text may give the document a new key and file
  // name, and the certificate, the PIN, the QR code or the save may still fail after that. On
  // any failure the invoice is what it was before: model, texts, file and signature check.
  struct Antes {
    document::TNFe modelo;
    std::string xml, arquivo, alertas;
    bool compartilhado;
    document::TAssinaturaNFe assinatura;
    std::optional<std::string> fuso;
  } antes{modelo, XmlDaNota, ArquivoDaNota, AlertasDoGerador, FArquivoCompartilhado,
          FAssinatura, FFusoLido};
  try {
    AssinarGerando(modelo, nfe, ssl);
  } catch (...) {
    modelo = antes.modelo;
    XmlDaNota = std::move(antes.xml);
    ArquivoDaNota = std::move(antes.arquivo);
    AlertasDoGerador = std::move(antes.alertas);
    FArquivoCompartilhado = antes.compartilhado;
    FAssinatura = std::move(antes.assinatura);
    FFusoLido = std::move(antes.fuso);
    throw;
  }
}

void NotaFiscal::AssinarGerando(document::TNFe& modelo, TComponenteNFe& nfe,
                                security::TDFeSSL& ssl) {
  const std::string xml = core::GarantirXmlUTF8(GerarDoModelo());
  GuardarTexto(ssl.Assinar(xml, "NFe", "infNFe"));
  VerificarAssinatura();
  const std::string& assinado = XmlDaNota;

  core::TLeitor leitor;
  leitor.SetArquivo(assinado);
  leitor.SetGrupo(assinado);
  modelo.signature.URI = leitor.LerAtributo("URI", "Reference");
  modelo.signature.DigestValue = leitor.LerCampo(core::TTipoCampoXml::ctTexto, "DigestValue").Texto();
  modelo.signature.SignatureValue =
      leitor.LerCampo(core::TTipoCampoXml::ctTexto, "SignatureValue").Texto();
  modelo.signature.X509Certificate =
      leitor.LerCampo(core::TTipoCampoXml::ctTexto, "X509Certificate").Texto();

  if (modelo.Ide.modelo == 65) {
    const double versao = modelo.infNFe.Versao();
    const std::string destinatario =
        core::Trim(modelo.Dest.idEstrangeiro.empty() ? modelo.Dest.CNPJCPF : modelo.Dest.idEstrangeiro);
    // A version 1 code carries dhEmi as the document writes it, offset included; the model
    // keeps that offset as a read document's does.
    modelo.Ide.FusoEmi = {modelo.Ide.dEmi, FusoDaEmissao(assinado)};
    modelo.infNFeSupl.qrCode = nfe.MontarURLQRCode(
        modelo.Ide.cUF, modelo.Ide.tpAmb, ChaveDeAcesso(), destinatario, modelo.Ide.dEmi,
        modelo.Total.ICMSTot.vNF, modelo.Total.ICMSTot.vICMS, modelo.signature.DigestValue, versao,
        modelo.Ide.FusoEmi.fuso);
    if (versao >= 4.00)
      modelo.infNFeSupl.urlChave = nfe.MontarURLConsultaNFCe(modelo.Ide.cUF, modelo.Ide.tpAmb, versao);
    GerarDoModelo();
  }

  const TArquivosConfNFe& arquivos = Configuracoes().Arquivos();
  if (arquivos.Salvar && !arquivos.SalvarApenasNFeProcessadas)
    nfe.SalvarXmlEmDisco(ArquivoDaNota.empty() ? CaminhoDoArquivo() : ArquivoParaRegravar(),
                         XmlComAssinatura(), true);
}

std::string NotaFiscal::XmlAtual() {
  if (XmlComAssinatura().empty()) Assinar();
  return XmlComAssinatura();
}

}  // namespace fiscorra::webservices
