// An invoice's files and deliveries: its standard name and folder, saving, writing to a
// stream, printing through the DANFE link and sending by e-mail.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/DataHora.h"
#include "core/fcLeitor.h"
#include "document/fcProcNFe.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/notas/FscNFeImpressoraDANFE.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {

std::string NotaFiscal::NomeDoArquivo() const {
  const std::string chave = ChaveDeAcesso();
  if (chave.empty()) throw core::EFscNFeException("ID Inválido. Impossível Salvar XML");
  return chave + "-nfe.xml";
}

std::string NotaFiscal::PastaDoArquivo() {
  TArquivosConfNFe& arquivos = Configuracoes().Arquivos();
  const document::TNFe& nfe = Modelo();
  const core::TDateTime data = arquivos.EmissaoPathNFe ? nfe.Ide.dEmi : core::Agora();
  return core::PastaComBarra(arquivos.PastaDaNota(nfe.Emit.CNPJCPF, nfe.Ide.modelo, data));
}

std::string NotaFiscal::CaminhoDoArquivo(const std::string& nomeArquivo,
                                         const std::string& pasta) {
  const std::string nome = nomeArquivo.empty() ? NomeDoArquivo() : nomeArquivo;
  if (std::filesystem::path(nome).has_parent_path()) return nome;
  const std::string destino = pasta.empty() ? PastaDoArquivo() : core::PastaComBarra(pasta);
  return destino + nome;
}

namespace {
bool MesmoArquivo(const std::string& a, const std::string& b) {
  std::error_code erro;
  if (std::filesystem::equivalent(a, b, erro)) return true;
  return std::filesystem::weakly_canonical(a, erro) == std::filesystem::weakly_canonical(b, erro);
}
}  // namespace

bool NotaFiscal::ArquivoCompartilhado() {
  if (ArquivoDaNota.empty() || FArquivoCompartilhado) return FArquivoCompartilhado;
  // A caller may have read the file itself and named it on each of its documents: the file on
  // disk tells whether it holds more than one document.
  std::ifstream arquivo(ArquivoDaNota, std::ios::binary);
  if (!arquivo) return false;
  const std::string texto((std::istreambuf_iterator<char>(arquivo)),
                          std::istreambuf_iterator<char>());
  FArquivoCompartilhado = document::DocumentosNFe(core::TIndiceXml(texto)).size() > 1;
  return FArquivoCompartilhado;
}

std::string NotaFiscal::ArquivoParaRegravar() {
  if (ArquivoDaNota.empty() || !ArquivoCompartilhado()) return ArquivoDaNota;
  const std::filesystem::path pasta = std::filesystem::path(ArquivoDaNota).parent_path();
  std::string proprio = (pasta / NomeDoArquivo()).string();
  // The shared file may itself carry this document's standard name.
  if (MesmoArquivo(proprio, ArquivoDaNota)) proprio = (pasta / (ChaveDeAcesso() + "-nfe-1.xml")).string();
  ArquivoDaNota = proprio;
  FArquivoCompartilhado = false;
  return proprio;
}

bool NotaFiscal::GuardarXml(const std::string& nomeArquivo, const std::string& pasta) {
  if (XmlDaNota.empty()) ProduzirXml();
  const std::string destino = CaminhoDoArquivo(nomeArquivo, pasta);
  // Saving over the file this document shares with others would remove them from disk.
  if (MesmoArquivo(destino, ArquivoDaNota) && ArquivoCompartilhado())
    ArquivoParaRegravar();
  else {
    ArquivoDaNota = destino;
    FArquivoCompartilhado = false;
  }
  return FscNFe().SalvarXmlEmDisco(ArquivoDaNota, XmlDaNota, true);
}

bool NotaFiscal::EscreverNoFluxo(std::stringstream& fluxo) {
  if (XmlDaNota.empty()) ProduzirXml();
  fluxo.str(std::string());
  fluxo.clear();
  fluxo << XmlDaNota;
  return true;
}

void NotaFiscal::EmitirDANFE() {
  IImpressoraDANFE* danfe = FscNFe().DANFE();
  if (!danfe) throw core::EFscNFeException("Componente DANFE não associado.");
  ExigirEntregavel("impressa", true);
  danfe->ImprimirDANFE(&Modelo());
}

void NotaFiscal::DespacharPorEmail(const std::string& sPara, const std::string& sAssunto,
                                   const core::TStringList* sMensagem, bool enviaPDF,
                                   const core::TStringList* sCC,
                                   const core::TStringList* Anexos,
                                   const core::TStringList* sReplyTo) {
  TComponenteNFe& nfe = FscNFe();
  if (!nfe.MAIL()) throw core::EFscNFeException("Componente FscMail não associado");
  // The customer receives the document as a sale: a cancelled, denied or unauthorised one
  // never goes out (the PDF would show an authorisation the document no longer has).
  ExigirEntregavel("enviada por e-mail", false);

  core::TStringList anexos;
  if (Anexos)
    for (int i = 0; i < Anexos->Count(); ++i) anexos.Add((*Anexos)[i]);

  std::stringstream fluxo;
  EscreverNoFluxo(fluxo);

  if (enviaPDF && nfe.DANFE()) {
    IImpressoraDANFE& danfe = *nfe.DANFE();
    danfe.ImprimirDANFEPDF(&Modelo());
    anexos.Add(core::PastaComBarra(danfe.PathPDF()) + ChaveDeAcesso() + "-nfe.pdf");
  }

  nfe.DespacharEmail(sPara, sAssunto, sMensagem, sCC, &anexos, &fluxo,
                     ChaveDeAcesso() + "-nfe.xml", sReplyTo);
}

}  // namespace fiscorra::webservices
