/*
 * Loads the certificate through the TDFeWinCrypt base, then finds the same certificate as a
 * certificate object, either by serial number in the store named on the facade or from the PFX
 * file. It refills DadosCertificado from that object and keeps it in a fresh memory store.
 * LiberarCertificado clears both layers. SelecionarCertificado shows the store's certificates in a
 * picker, sets the chosen serial on the facade and reloads through the serial-number route.
 * CNPJDasExtensoesCapicom supplies the CNPJ when the subject name gave none.
 */
#include "security/FscDFeCapicom.h"

#include <fstream>
#include <iterator>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"

namespace fiscorra::security {

using core::EFscDFeException;

namespace {

platform::LocalStore LocalDoStore(TSSLStoreLocation local) {
  // Same ordinals: memory, local machine, current user, Active Directory, smart card.
  return static_cast<platform::LocalStore>(static_cast<std::uint8_t>(local));
}

std::shared_ptr<platform::StoreCertificados> AbrirStoreCapicom(const TDFeSSL& ssl) {
  auto store = platform::StoreCertificados::AbrirSistema(LocalDoStore(ssl.StoreLocation),
                                                         ssl.StoreName, true);
  // A null store becomes an exception with the system error code in hex, so callers never receive
  // null.
  if (store == nullptr)
    throw EFscDFeException("Store.Open: Falha ao abrir \"" + ssl.StoreName + "\". Erro: " +
                           CodigoErroHex());
  return store;
}

}  // namespace

std::string CNPJDasExtensoesCapicom(const platform::Certificado& certificado) {
  // Extensions are tried in order and the first one that yields a non-empty CNPJ wins.
  for (int i = 0; i < certificado.QuantidadeExtensoes(); ++i) {
    const std::string texto = certificado.ExtensaoFormatada(i);
    const std::size_t oid = texto.find("2.16.76.1.3.3");
    if (oid == std::string::npos) continue;
    // Cuts out the line holding the OID: for "A\n2.16.76.1.3.3=04 0e ..\r\nB" the '\n' is at 1, so
    // inicio is 2 and fim stops at the '\r'.
    std::size_t inicio = texto.rfind('\n', oid);
    inicio = inicio == std::string::npos ? 0 : inicio + 1;
    const std::size_t fim = texto.find_first_of("\r\n", oid);
    const std::string linha =
        texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    const std::size_t igual = linha.find('=');
    // Without an '=', the rest of this extension is abandoned and the next extension is tried.
    if (igual == std::string::npos) continue;
    std::string hex = linha.substr(igual + 1);
    // "04 0e 31" becomes "040e31" before conversion to bytes.
    std::erase(hex, ' ');
    // The value as encoded (an OCTET STRING header before the CNPJ's characters), its letters
    // and digits kept: a CNPJ with letters is no shorter number.
    std::string valor = core::HexParaBinario(hex);
    // A leading byte 4 means byte 1 holds the length: with 0e, 14 bytes after the two-byte header
    // are taken.
    if (valor.size() > 1 && valor[0] == 4)
      valor = valor.substr(2, static_cast<unsigned char>(valor[1]));
    const std::string cnpj = core::CNPJCPFSemMascara(valor).substr(0, 14);
    if (!cnpj.empty()) return cnpj;
  }
  // Empty when no extension yields a value.
  return {};
}

TDFeCapicom::TDFeCapicom(TDFeSSL& dfeSSL) : TDFeWinCrypt(dfeSSL) {}

TDFeCapicom::~TDFeCapicom() {
  // Destructors must not throw, so any failure while releasing is swallowed.
  try {
    LiberarCertificado();
  } catch (...) {
  }
}

void TDFeCapicom::AbrirCertificado() {
  TDFeWinCrypt::AbrirCertificado();
  // Carregado stays false if any step below throws.
  Carregado = false;
  TDFeSSL& ssl = *DFeSSL;

  std::shared_ptr<platform::Certificado> certificado;
  if (!ssl.NumeroSerie().empty()) {
    auto store = AbrirStoreCapicom(ssl);
    // Only the first certificate with a matching serial is kept. With no match, certificado stays
    // null and the check further down throws.
    for (const auto& c : store->Certificados())
      if (c->NumeroSerie() == ssl.NumeroSerie()) {
        certificado = c;
        break;
      }
  } else if (ssl.ArquivoPFX().empty()) {
    throw EFscDFeException(
        "TDFeCapicom não suporta carga de Certificado por DadosPFX.\r\nUtilize \"NumeroSerie\" "
        "ou \"ArquivoPFX\"");
  } else {
    // The file itself, as the certificate object loads it; the key stays where it is.
    std::ifstream f(ssl.ArquivoPFX(), std::ios::binary);
    // The whole file is read into memory as bytes.
    const std::string dados((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto store = platform::ImportarPfx(dados, ssl.Senha(), false);
    if (store == nullptr)
      throw EFscDFeException("Certificate.Load: Falha ao carregar \"" + ssl.ArquivoPFX() +
                             "\". Erro: " + CodigoErroHex());
    // Takes the first certificate, replacing it only with the first later one that has a private
    // key.
    for (const auto& c : store->Certificados())
      if (certificado == nullptr || (!certificado->TemChave() && c->TemChave())) certificado = c;
  }
  if (certificado == nullptr) throw EFscDFeException("Certificado Digital não encontrado!");

  // Refilled from the certificate object; ImpressaoDigital and DERBase64 stay as read above.
  DadosCertificado.NumeroSerie = certificado->NumeroSerie();
  DadosCertificado.SetSubjectName(certificado->Assunto(true));
  // The extensions are read only when the subject name left CNPJ empty.
  if (DadosCertificado.CNPJ.empty()) DadosCertificado.CNPJ = CNPJDasExtensoesCapicom(*certificado);
  DadosCertificado.Validade = core::DeUnixLocal(certificado->ValidoAte());
  DadosCertificado.SetIssuerName(certificado->Emissor(true));
  // TipoChave is 2 for a hardware key and 1 otherwise; it is left as it was when there is no key.
  if (certificado->TemChave())
    DadosCertificado.TipoChave = certificado->Chave()->EmHardware() ? 2 : 1;

  StoreMemoria = platform::StoreCertificados::AbrirMemoria("FscStore");
  StoreMemoria->Adicionar(certificado, true);
  CertificadoCapicom = std::move(certificado);
  Carregado = true;
}

void TDFeCapicom::LiberarCertificado() {
  // Clears the base first, then drops the certificate object and closes the memory store if one
  // exists.
  TDFeWinCrypt::LiberarCertificado();
  CertificadoCapicom.reset();
  if (StoreMemoria != nullptr) StoreMemoria->Fechar();
  StoreMemoria.reset();
}

std::string TDFeCapicom::SelecionarCertificado() {
  auto store = AbrirStoreCapicom(*DFeSSL);
  const auto& candidatos = store->Certificados();
  const auto escolha = platform::SelecionarCertificados(
      candidatos, {"Certificado(s) Digital(is) disponível(is)",
                   "Selecione o Certificado Digital para uso no aplicativo", false});
  // A cancelled picker returns empty without changing the facade.
  if (escolha.empty()) return {};
  // Only the first selected index is used.
  DFeSSL->SetNumeroSerie(candidatos[escolha.front()]->NumeroSerie());
  AbrirCertificado();
  return DadosCertificado.NumeroSerie;
}

}  // namespace fiscorra::security
