// An invoice's XML: reading one document, generating it with the component's options and
// signing it (with the NFC-e QR code).
#include <filesystem>

#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcLeitor.h"
#include "core/fcSignature.h"
#include "webservices/FscNFe.h"
#include "webservices/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {

void NotaFiscal::AtribuirXml(std::string AXML) {
  XmlDaNota = core::CabecalhoIndicaUTF8(AXML) ? std::move(AXML) : core::GarantirXmlUTF8(AXML);
}

const std::string& NotaFiscal::XmlComAssinatura() const {
  static const std::string vazio;
  return core::DocumentoTemAssinatura(XmlDaNota) ? XmlDaNota : vazio;
}

bool NotaFiscal::TemProtocolo() const {
  return !core::Trim(NFe.procNFe.nProt).empty() ||
         XmlDaNota.find("<protNFe") != std::string::npos;
}

bool NotaFiscal::LerXml(const std::string& AXML) { return LerTexto(AXML, false); }

bool NotaFiscal::LerTexto(std::string AXML, bool utf8Valido) {
  AtribuirXml(std::move(AXML));
  // The reader decodes the entities of each field itself; decoding the whole text first
  // would turn escaped markup inside a field into tags and decode "&amp;lt;" twice.
  // A valid UTF-8 text is kept once: the reader borrows it while reading and hands it back.
  const bool emprestado = utf8Valido || core::Utf8Valido(XmlDaNota);
  NFeR.Leitor.SetArquivo(emprestado ? std::move(XmlDaNota) : core::DeUTF8(XmlDaNota));
  const auto devolver = [&] {
    if (emprestado)
      XmlDaNota = NFeR.Leitor.DevolverArquivo();
    else
      NFeR.Leitor = core::TLeitor();
  };
  try {
    NFeR.InterpretarXML();
  } catch (...) {
    devolver();
    throw;
  }
  devolver();
  return true;
}

std::string NotaFiscal::ProduzirXml() {
  if (!XmlComAssinatura().empty()) return XmlDaNota;
  return GerarDoModelo();
}

std::string NotaFiscal::GerarDoModelo() {
  const std::string idAnterior = NFe.infNFe.ID;
  TConfiguracoesNFe& conf = Configuracoes();

  core::TGeradorOpcoes& opcoesGerador = NFeW.Gerador.Opcoes;
  opcoesGerador.FormatoAlerta = conf.Geral().FormatoAlerta();
  opcoesGerador.RetirarAcentos = conf.Geral().RetirarAcentos;
  opcoesGerador.RetirarEspacos = conf.Geral().RetirarEspacos;
  opcoesGerador.IdentarXML = conf.Geral().IdentarXML;
  NFeW.Opcoes.NormatizarMunicipios = conf.Arquivos().NormatizarMunicipios;
  NFeW.Opcoes.PathArquivoMunicipios = conf.Arquivos().PathArquivoMunicipios;
  NFeW.Opcoes.CamposFatObrigatorios = conf.Geral().CamposFatObrigatorios;
  NFeW.Opcoes.GerarTXTSimultaneamente = false;
  core::ConfigFusoHorario().Assign(conf.WebServices().TimeZoneConf);
  NFeW.IdCSRT = conf.RespTec().IdCSRT;
  NFeW.CSRT = conf.RespTec().CSRT;

  NFeW.MontarXML();
  AtribuirXml(std::move(NFeW.Gerador.ArquivoFormatoXML));
  NFeW.Gerador.ArquivoFormatoXML.clear();

  // A new key renames the file in the same folder.
  if (!ArquivoDaNota.empty() && NFe.infNFe.ID != idAnterior) {
    ArquivoDaNota =
        CaminhoDoArquivo({}, std::filesystem::path(ArquivoDaNota).parent_path().string());
    FArquivoCompartilhado = false;  // the new name is this document's own
  }

  AlertasDoGerador = NFeW.Gerador.ListaDeAlertas.Text();
  return XmlDaNota;
}

void NotaFiscal::Assinar() {
  // An authorised document is a legal document as SEFAZ registered it: a new signature would
  // no longer match the protocol's digest (and, in an nfeProc, would land after protNFe).
  if (TemProtocolo())
    throw core::EFscNFeException(
        "A NF-e " + ChaveDeAcesso() + " já foi autorizada pela SEFAZ" +
        (core::Trim(NFe.procNFe.nProt).empty() ? std::string()
                                               : " (protocolo " + NFe.procNFe.nProt + ")") +
        " e não pode ser assinada novamente.");
  TFscNFe& nfe = FscNFe();
  security::TDFeSSL& ssl = *nfe.SSL();
  if (!nfe.OnAntesDeAssinar()) ssl.ValidarCNPJCertificado(NFe.Emit.CNPJCPF);

  const std::string xml = core::GarantirXmlUTF8(GerarDoModelo());
  AtribuirXml(ssl.Assinar(xml, "NFe", "infNFe"));
  const std::string& assinado = XmlDaNota;

  core::TLeitor leitor;
  leitor.SetArquivo(assinado);
  leitor.SetGrupo(assinado);
  NFe.signature.URI = leitor.LerAtributo("URI", "Reference");
  NFe.signature.DigestValue = leitor.LerCampo(core::TTipoCampoXml::ctTexto, "DigestValue").Texto();
  NFe.signature.SignatureValue =
      leitor.LerCampo(core::TTipoCampoXml::ctTexto, "SignatureValue").Texto();
  NFe.signature.X509Certificate =
      leitor.LerCampo(core::TTipoCampoXml::ctTexto, "X509Certificate").Texto();

  if (NFe.Ide.modelo == 65) {
    const double versao = NFe.infNFe.Versao();
    const std::string destinatario =
        core::Trim(NFe.Dest.idEstrangeiro.empty() ? NFe.Dest.CNPJCPF : NFe.Dest.idEstrangeiro);
    NFe.infNFeSupl.qrCode = nfe.MontarURLQRCode(
        NFe.Ide.cUF, NFe.Ide.tpAmb, ChaveDeAcesso(), destinatario, NFe.Ide.dEmi,
        NFe.Total.ICMSTot.vNF, NFe.Total.ICMSTot.vICMS, NFe.signature.DigestValue, versao);
    if (versao >= 4.00)
      NFe.infNFeSupl.urlChave = nfe.MontarURLConsultaNFCe(NFe.Ide.cUF, NFe.Ide.tpAmb, versao);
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
