#pragma once
// The NF-e / NFC-e XML writer: turns one document tree (TNFe) into the XML of layout 2.00, 3.00,
// 3.10 or 4.00 through the XML generator. It computes the access key and writes it back into the
// document, writes every group of infNFe in the order of the national layout, adds the NFC-e
// supplementary group, the signature block and, for an authorised document, the nfeProc wrapper
// with its protNFe. Bad content never raises: every problem is an alert line of the generator.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/fcConversao.h"
#include "core/FscTimeZone.h"
#include "core/fcGerador.h"
#include "document/fcNFe.h"

namespace fiscorra::document {

template <class G>
struct TTabelaCamposNFe;

// Options of the NF-e writer (not the generator's options of the same name). The read-only ones
// keep their defaults: only the writer itself could change them.
class TGeradorOpcoes {
public:
  bool AjustarTagNro() const { return ajustarTagNro_; }
  bool GerarTagIPIparaNaoTributado() const { return gerarTagIPIparaNaoTributado_; }
  bool GerarTXTSimultaneamente = false;
  bool NormatizarMunicipios = false;
  core::TfcTagAssinatura GerarTagAssinatura() const { return gerarTagAssinatura_; }
  std::string PathArquivoMunicipios;
  bool ValidarInscricoes() const { return validarInscricoes_; }
  bool ValidarListaServicos() const { return validarListaServicos_; }
  bool CamposFatObrigatorios = true;

private:
  friend class TNFeW;
  bool ajustarTagNro_ = true;
  bool gerarTagIPIparaNaoTributado_ = true;
  core::TfcTagAssinatura gerarTagAssinatura_ = core::TfcTagAssinatura::taSomenteSeAssinada;
  bool validarInscricoes_ = false;
  bool validarListaServicos_ = false;
};

// Municipality code, name and state as they are written after the address rule.
struct TEnderecoAjustado {
  std::string UF;
  std::string xMun;
  int cMun = 0;
};

class TNFeW {
public:
  // The document is not owned; it must outlive the writer (or be replaced through NFe).
  explicit TNFeW(TNFe& nfe);
  TNFeW(const TNFeW&) = delete;
  TNFeW& operator=(const TNFeW&) = delete;

  core::TGerador Gerador;
  TNFe* NFe;
  TGeradorOpcoes Opcoes;
  bool DesdeVersao310 = false;
  std::string VersaoTexto;
  std::string ChaveNFe;
  int IdCSRT = 0;
  std::string CSRT;

  // Writes the whole document into Gerador.ArquivoFormatoXML (and ArquivoFormatoTXT when
  // asked) and judges it by the schema of its layout; true when no alert was raised. Only an
  // invalid numeric code of the key raises. It is EscreverXML followed by ConferirEsquema.
  bool MontarXML();

  // The two steps of MontarXML. EscreverXML writes the document with the checks the layout
  // makes field by field (sizes, occurrences, formats, the rules between fields); only
  // ConferirEsquema then judges the written text by the national schema (3.10 and 4.00), every
  // element it rejects becoming an alert. Text that has not passed ConferirEsquema is not
  // known to be valid: callers that hand the document on use MontarXML.
  bool EscreverXML();
  bool ConferirEsquema();

  // Group writers, each writing its group of the current document into Gerador.
  void MontarInfNFe();
  void MontarIde();
  void MontarNFref(int i);
  void MontarRefNF(int i);
  void MontarRefNFP(int i);
  void MontarRefECF(int i);
  void MontarEmit();
  void MontarEnderEmit();
  void MontarAvulsa();
  void MontarDest();
  // Writes enderDest; `UF` receives the state written (the one the IE check uses).
  void MontarEnderDest(std::string& UF);
  void MontarRetirada();
  void MontarEntrega();
  void MontarAutXML(int i);

  // Items and products.
  void MontarDet();
  void MontarProd(int item);
  void MontarDI(int item);
  void MontarAdi(int item, int di);
  void MontarDetExport(int item);
  void MontarRastro(int item);
  void MontarVeicProd(int item);
  void MontarMed(int item);
  void MontarNVE(int item);
  void MontarArma(int item);
  void MontarComb(int item);
  void MontarCIDE(int item);
  void MontarEncerrante(int item);
  void MontarICMSComb(int item);
  void MontarICMSInter(int item);
  void MontarICMSCons(int item);

  // ICMS of an item.
  void MontarICMS(int item);
  std::string SufixoGrupoICMS(core::TfcCSTIcms CST) const;

  // Other taxes of an item.
  void MontarImposto(int item);
  void MontarIPI(int item);
  void MontarII(int item);
  void MontarPIS(int item);
  void MontarPISST(int item);
  void MontarCOFINS(int item);
  void MontarCOFINSST(int item);
  void MontarISSQN(int item);
  void MontarImpostoDevol(int item);
  void MontarICMSUFDest(int item);

  // Totals, transport, billing, payment and closing groups.
  void MontarTotal();
  void MontarICMSTot();
  void MontarISSQNtot();
  void MontarRetTrib();
  void MontarCobr();
  void MontarFat();
  void MontarDup();
  void MontarTransp();
  void MontarTransporta();
  void MontarRetTransp();
  void MontarVeicTransp();
  void MontarReboque();
  void MontarVol();
  void MontarLacres(int vol);
  void MontarInfAdic();
  void MontarObsCont();
  void MontarObsFisco();
  void MontarProcRef();
  void MontarExporta();
  void MontarCompra();
  void MontarCana();
  void MontarForDia();
  void MontarDeduc();
  void MontarPag();
  void MontarInfRespTec();

  // Address rule for municipality and state: a foreign country becomes 9999999 / "EXTERIOR" /
  // "EX"; with NormatizarMunicipios a missing code or name is completed from the municipality
  // files.
  TEnderecoAjustado AjustarEnderecoExterior(int cPais, const std::string& UF,
                                            const std::string& xMun, int cMun) const;

private:
  static constexpr const char* kConteudoInvalido = "Conteúdo inválido";
  static constexpr const char* kNenhumValor = "Nenhum valor informado";

  // Layout version of the document (2.00 when unset).
  double Versao() const;
  // Date-time with the issuer state's offset; empty for a zero date, so that a required field
  // reports the missing value instead of carrying 1899-12-30.
  // A read document's own offset is kept while the date-time is the one it came with.
  std::string DataHoraComFuso(core::TDateTime dh, const core::TFusoLido& lido) const;
  // The alert written after a list longer than its limit.
  void AlertarLimite(const std::string& id, const std::string& tag, const std::string& descricao,
                     int limite);
  // Alert when `valido` is false.
  void AlertarSeInvalido(bool valido, std::string_view id, std::string_view tag,
                         std::string_view descricao,
                         std::string_view mensagem = kConteudoInvalido);
  // The GTIN rule of cEAN / cEANTrib.
  void ChecarCodigoBarras(const std::string& gtin, std::string_view id, std::string_view tag,
                          std::string_view descricao);
  bool DeveGerarAssinatura() const;
  void MontarAssinatura();
  void MontarInfNFeSupl();
  std::string MontarProtNFe() const;
  // enderEmit and enderDest: the address with the address rule's result `a` and the country
  // `cPais` written.
  void MontarEndereco(const TTabelaCamposNFe<DadosEndereco>& tabela, const DadosEndereco& ender,
                      const TEnderecoAjustado& a, int cPais, const std::string& grupo,
                      const std::string& id);
  // retirada and entrega share their fields; `ajuste` is the address rule's result.
  void MontarLocal(const DadosLocal& local, const std::string& grupo, char letra,
                   const TEnderecoAjustado& ajuste);
};

}  // namespace fiscorra::document
