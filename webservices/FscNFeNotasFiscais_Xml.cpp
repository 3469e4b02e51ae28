// An invoice's XML: reading one document, generating it with the component's options and
// signing it (with the NFC-e QR code).
#include <filesystem>

#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcLeitor.h"
#include "core/fcSignature.h"
#include "document/fcNFeR.h"
#include "document/fcNFeW.h"
#include "webservices/FscNFe.h"
#include "webservices/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {

void NotaFiscal::GuardarTexto(std::string AXML) {
  XmlDaNota = core::CabecalhoIndicaUTF8(AXML) ? std::move(AXML) : core::GarantirXmlUTF8(AXML);
}

void NotaFiscal::AtribuirXml(std::string AXML) {
  // The model no longer is the text's reading: it stays as it is.
  NFe();
  GuardarTexto(std::move(AXML));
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
  LerModelo(nfe, false);
  return true;
}

void NotaFiscal::Carregar(std::string AXML) {
  GuardarTexto(std::move(AXML));
  LerModelo(*FModelo, true);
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

std::string NotaFiscal::GerarDoModelo() {
  document::TNFe& modelo = NFe();
  const std::string idAnterior = modelo.infNFe.ID;
  TConfiguracoesNFe& conf = Configuracoes();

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
  core::ConfigFusoHorario().Assign(conf.WebServices().TimeZoneConf);
  escritor.IdCSRT = conf.RespTec().IdCSRT;
  escritor.CSRT = conf.RespTec().CSRT;

  escritor.MontarXML();
  GuardarTexto(std::move(escritor.Gerador.ArquivoFormatoXML));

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
  TFscNFe& nfe = FscNFe();
  security::TDFeSSL& ssl = *nfe.SSL();
  if (!nfe.OnAntesDeAssinar()) ssl.ValidarCNPJCertificado(modelo.Emit.CNPJCPF);

  const std::string xml = core::GarantirXmlUTF8(GerarDoModelo());
  GuardarTexto(ssl.Assinar(xml, "NFe", "infNFe"));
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
    modelo.infNFeSupl.qrCode = nfe.MontarURLQRCode(
        modelo.Ide.cUF, modelo.Ide.tpAmb, ChaveDeAcesso(), destinatario, modelo.Ide.dEmi,
        modelo.Total.ICMSTot.vNF, modelo.Total.ICMSTot.vICMS, modelo.signature.DigestValue, versao);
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
