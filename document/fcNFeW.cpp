// NF-e writer: top level, identification, issuer, recipient and the other parties.

#include "document/fcNFeW.h"

#include "core/FscDFeUtil.h"
#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/fcAuxiliar.h"
#include "core/fcConversaoNFe.h"
#include "document/fcLayoutTXT.h"

namespace fiscorra::document {

using namespace fiscorra::core;

namespace {

constexpr const char* kNamespaceNFe = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
constexpr const char* kDescUF = "Código do UF (Unidade da Federação)";
constexpr const char* kDescModelo = "Modelo";
constexpr const char* kDescSerie = "Série do Documento Fiscal";
constexpr const char* kDescNumero = "Número do Documento Fiscal";
constexpr const char* kDescAnoMes = "Ano e Mês";
constexpr const char* kDescDataEmissao = "Data de emissão";
constexpr const char* kDescDataSaida = "Data de saída ou entrada da mercadoria/produto";
constexpr const char* kDescContingencia = "Data e Hora de entrada em contingencia";
constexpr const char* kDescXNome = "Razão Social ou Nome";
constexpr const char* kDescIE = "Inscrição Estadual";
constexpr const char* kDescIM = "Inscrição Municipal";
constexpr const char* kDescFone = "Telefone";
constexpr const char* kDescEmail = "Endereço de Email";
constexpr const char* kDescSiglaUF = "Sigla da UF";
constexpr const char* kDescMunicipio = "Código do Município";
constexpr const char* kDescPais = "Código do País";
constexpr const char* kIsento = "ISENTO";
constexpr const char* kHomologacaoDest = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
constexpr int kPaisBrasil = 1058;

// Integer value of a text field written as an integer; 0 when it is not a number.
int InteiroDoTexto(const std::string& s) {
  std::int64_t v = 0;
  return LerInteiro(Trim(s), v) ? static_cast<int>(v) : 0;
}

bool DataVazia(TDateTime dh) {
  const DataHoraCivil c = DecodificarDataHora(dh);
  return c.ano == 1899 && c.mes == 12 && c.dia == 30;
}

}  // namespace

TNFeW::TNFeW(TNFe& nfe) : NFe(&nfe) {
  Gerador.GruposForaDoCaminho = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
}

double TNFeW::Versao() const { return NFe->infNFe.LerVersao(); }

std::string TNFeW::DataHoraComFuso(TDateTime dh, const TFusoLido& lido) const {
  if (DataVazia(dh)) return {};
  const std::string fuso = lido.Para(dh);
  return DataHoraIsoSemFuso(dh) +
         (fuso.empty() ? FusoHorarioDaUF(SiglaDoCodigoUF(NFe->Ide.cUF), dh) : fuso);
}

void TNFeW::AlertarLimite(const std::string& id, const std::string& tag,
                          const std::string& descricao, int limite) {
  Gerador.RegistrarAlerta(id, tag, descricao,
                          "Número de ocorrências maior que o máximo permitido - Máximo " +
                              InteiroParaTexto(limite));
}

void TNFeW::AlertarSeInvalido(bool valido, const std::string& id, const std::string& tag,
                              const std::string& descricao, const std::string& mensagem) {
  if (!valido) Gerador.RegistrarAlerta(id, tag, descricao, mensagem);
}

// ---------------------------------------------------------------------------------------------
// Top level

bool TNFeW::MontarXML() {
  EscreverXML();
  ConferirEsquema();
  return Gerador.ListaDeAlertas.Count() == 0;
}

bool TNFeW::EscreverXML() {
  TNFe& nfe = *NFe;
  Gerador.ListaDeAlertas.Clear();
  const double versao = Versao();
  DesdeVersao310 = versao >= 3.10;
  VersaoTexto = Utf8Trecho(nfe.infNFe.VersaoStr(), 8, 4);

  // The key; the document number is the tax office's when it issues on the taxpayer's behalf.
  std::int64_t tpEmis = 0;
  LerInteiro(TipoEmissaoParaStr(nfe.Ide.tpEmis), tpEmis);
  const std::string documento = nfe.Avulsa.CNPJ.empty() ? nfe.Emit.CNPJCPF : nfe.Avulsa.CNPJ;
  ChaveNFe = MontarChaveAcesso(nfe.Ide.cUF, documento, nfe.Ide.serie, nfe.Ide.dEmi, nfe.Ide.nNF,
                               static_cast<int>(tpEmis), nfe.Ide.cNF, nfe.Ide.modelo);

  // Write the key's parts back, so that a random code drawn by the key builder stays in the
  // document. A code of zero goes back as -2 (the model's "code 0"), because 0 itself would ask
  // for a new random code on the next run and change the key, the signature and the QR code.
  // The technical responsible's hash read with the document was made for the key it carried:
  // under another key it is no longer the document's, and goes.
  if (nfe.infNFe.ID != "NFe" + ChaveNFe) {
    nfe.infRespTec.idCSRT = 0;
    nfe.infRespTec.hashCSRT.clear();
  }
  nfe.infNFe.ID = "NFe" + ChaveNFe;
  nfe.Ide.cDV = DigitoNaChave(nfe.infNFe.ID);
  const int codigo = CodigoNumericoNaChave(nfe.infNFe.ID);
  nfe.Ide.cNF = codigo == 0 ? -2 : codigo;

  Gerador.LayoutArquivoTXT.Clear();
  if (Opcoes.GerarTXTSimultaneamente) Gerador.LayoutArquivoTXT.SetText(MontarLayoutTXT(VersaoTexto));
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ReiniciarTXT();
  Gerador.CaminhoDosGrupos.clear();

  const bool processada = !nfe.procNFe.nProt.empty();
  if (processada)
    Gerador.GerarGrupo("nfeProc " + nfe.infNFe.VersaoStr() + " " + kNamespaceNFe, "");
  Gerador.GerarGrupo(std::string("NFe ") + kNamespaceNFe, "");
  Gerador.GerarGrupo("infNFe " + nfe.infNFe.VersaoStr() + " Id=\"" + nfe.infNFe.ID + "\"", "");
  MontarInfNFe();
  Gerador.GerarGrupo("/infNFe", "");
  if (!nfe.infNFeSupl.qrCode.empty()) MontarInfNFeSupl();
  if (DeveGerarAssinatura()) MontarAssinatura();
  Gerador.GerarGrupo("/NFe", "");
  if (processada) {
    Gerador.IncluirTexto(MontarProtNFe());
    Gerador.GerarGrupo("/nfeProc", "");
  }
  Gerador.ConcluirTXT(nfe.infNFe.ID);
  return Gerador.ListaDeAlertas.Count() == 0;
}

void TNFeW::MontarInfNFe() {
  const TNFe& nfe = *NFe;
  const double versao = Versao();
  MontarIde();
  MontarEmit();
  MontarAvulsa();
  // An NFC-e without an identified consumer has no dest.
  if (!nfe.Dest.CNPJCPF.empty() || !nfe.Dest.idEstrangeiro.empty() ||
      nfe.Dest.EnderDest.UF == "EX" || nfe.Ide.modelo != 65)
    MontarDest();
  MontarRetirada();
  MontarEntrega();
  for (int i = 0; i < nfe.autXML.Count(); ++i) MontarAutXML(i);
  if (nfe.autXML.Count() > 10) AlertarLimite("G50", "autXML", "", 10);
  MontarDet();
  MontarTotal();
  MontarTransp();
  MontarCobr();
  if ((versao >= 3.00 && nfe.Ide.modelo != 55) || versao >= 4.00) MontarPag();
  MontarInfAdic();
  MontarExporta();
  MontarCompra();
  MontarCana();
  if (versao >= 4.00) MontarInfRespTec();
}

void TNFeW::MontarInfNFeSupl() {
  const TinfNFeSupl& supl = NFe->infNFeSupl;
  // Text inside CDATA is taken as is, except its end marker: a "]]>" in the code would close
  // the section early, so it is split across two sections (the content stays the same).
  std::string qr;
  for (std::size_t pos = 0;;) {
    const std::size_t fim = supl.qrCode.find("]]>", pos);
    if (fim == std::string::npos) {
      qr += supl.qrCode.substr(pos);
      break;
    }
    qr += supl.qrCode.substr(pos, fim - pos) + "]]]]><![CDATA[>";
    pos = fim + 3;
  }
  Gerador.GerarGrupo("infNFeSupl", "ZX01");
  Gerador.GerarCampo(ctTexto, "ZX02", "qrCode", 100, 600, 1, "<![CDATA[" + qr + "]]>",
                     "Texto com o QR-Code impresso no DANFE NFC-e.", false);
  // The address goes out without the field cleaning, but escaped: an "&" in it would otherwise
  // make the document unreadable.
  if (Versao() >= 4.00)
    Gerador.GerarCampo(ctTexto, "ZX03", "urlChave", 21, 85, 1,
                       ConverterEntidadesXml(supl.urlChave, false, false),
                       "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e", false);
  Gerador.GerarGrupo("/infNFeSupl", "");
}

bool TNFeW::DeveGerarAssinatura() const {
  const TSignature& s = NFe->signature;
  switch (Opcoes.GerarTagAssinatura()) {
    case TfcTagAssinatura::taNunca:
      return false;
    case TfcTagAssinatura::taSempre:
      return true;
    case TfcTagAssinatura::taSomenteSeAssinada:
      return !s.DigestValue.empty() && !s.SignatureValue.empty() && !s.X509Certificate.empty();
    case TfcTagAssinatura::taSomenteParaNaoAssinada:
      return s.DigestValue.empty() && s.SignatureValue.empty() && s.X509Certificate.empty();
  }
  return false;
}

void TNFeW::MontarAssinatura() {
  TSignature& s = NFe->signature;
  s.URI = "#NFe" + CaracteresDaChave(NFe->infNFe.ID);
  // Never indented, whatever the document's indentation: whitespace inside SignedInfo would
  // change its canonical form and invalidate the signature.
  s.Gerador.Opcoes.IdentarXML = false;
  s.GerarBloco();
  Gerador.IncluirTexto(s.Gerador.ArquivoFormatoXML);
}

std::string TNFeW::MontarProtNFe() const {
  const TNFe& nfe = *NFe;
  const TProcNFe& p = nfe.procNFe;
  // The protocol's texts come from SEFAZ's answers: escape them like any other field text.
  auto esc = [](const std::string& s) { return ConverterEntidadesXml(s, false, false); };
  std::string dh;
  if (!DataVazia(p.dhRecbto)) {
    dh = DataHoraIsoSemFuso(p.dhRecbto);
    if (Versao() >= 3.10) {
      const std::string lido = p.FusoRecbto.Para(p.dhRecbto);
      dh += lido.empty() ? FusoHorarioDaUF(SiglaDoCodigoUF(nfe.Ide.cUF), p.dhRecbto) : lido;
    }
  }
  return "<protNFe " + nfe.infNFe.VersaoStr() + "><infProt><tpAmb>" +
         TipoAmbienteParaStr(p.tpAmb) + "</tpAmb><verAplic>" + esc(p.verAplic) +
         "</verAplic><chNFe>" + esc(p.chNFe) + "</chNFe><dhRecbto>" + dh +
         "</dhRecbto><nProt>" + esc(p.nProt) + "</nProt><digVal>" + esc(p.digVal) +
         "</digVal><cStat>" + InteiroParaTexto(p.cStat) + "</cStat><xMotivo>" + esc(p.xMotivo) +
         "</xMotivo></infProt></protNFe>";
}

// ---------------------------------------------------------------------------------------------
// ide and its referenced documents

void TNFeW::MontarIde() {
  TIde& ide = NFe->Ide;
  const double versao = Versao();
  Gerador.GerarGrupo("ide", "B01");
  Gerador.GerarCampo(ctInteiro, "B02", "cUF", 2, 2, 1, ide.cUF, kDescUF);
  AlertarSeInvalido(ChecarCodigoUF(ide.cUF), "B02", "cUF", kDescUF);
  Gerador.GerarCampo(ctTexto, "B03", "cNF", 8, 8, 1,
                     Int64ComZeros(CodigoNumericoNaChave(NFe->infNFe.ID), 8),
                     "Número da Nota Fiscal Eletrônica");
  Gerador.GerarCampo(ctTexto, "B04", "natOp", 1, 60, 1, ide.natOp,
                     "Descrição da Natureza da Operação");
  if (versao < 4.00)
    Gerador.GerarCampo(ctTexto, "B05", "indPag", 1, 1, 1, IndicadorPagamentoParaStr(ide.indPag),
                       "Indicador da forma de pagamento");
  Gerador.GerarCampo(ctInteiro, "B06", "mod", 2, 2, 1, ide.modelo, kDescModelo);
  Gerador.GerarCampo(ctInteiro, "B07", "serie", 1, 3, 1, ide.serie, kDescSerie);
  // The series and the number also make up the access key (3 and 9 digits). Too many digits
  // draw the size alert; a negative series or a number of zero would be mangled in the key
  // and is rejected by the schema.
  AlertarSeInvalido(ide.serie >= 0, "B07", "serie", kDescSerie);
  Gerador.GerarCampo(ctInteiro, "B08", "nNF", 1, 9, 1, ide.nNF, kDescNumero);
  AlertarSeInvalido(ide.nNF >= 1, "B08", "nNF", kDescNumero);
  if (versao >= 3.00) {
    Gerador.GerarCampo(ctTexto, "B09", "dhEmi", 25, 25, 1, DataHoraComFuso(ide.dEmi, ide.FusoEmi),
                       kDescDataEmissao);
    if (ide.modelo == 55 && ide.dSaiEnt != 0)
      Gerador.GerarCampo(ctTexto, "B10", "dhSaiEnt", 25, 25, 0, DataHoraComFuso(ide.dSaiEnt, ide.FusoSaiEnt),
                         kDescDataSaida);
  } else {
    Gerador.GerarCampo(ctData, "B09", "dEmi", 10, 10, 1, ide.dEmi, kDescDataEmissao);
    Gerador.GerarCampo(ctData, "B10", "dSaiEnt", 10, 10, 0, ide.dSaiEnt, kDescDataSaida);
    if (ide.dSaiEnt > 0)
      Gerador.GerarCampo(ctHora, "B10a", "hSaiEnt", 8, 8, 0, ide.hSaiEnt,
                         "Hora de saída ou entrada da mercadoria/produto");
  }
  Gerador.GerarCampo(ctTexto, "B11", "tpNF", 1, 1, 1, TipoNFeParaStr(ide.tpNF),
                     "Tipo do Documento Fiscal");
  if (versao >= 3.00)
    Gerador.GerarCampo(ctTexto, "B11a", "idDest", 1, 1, 1, DestinoOperacaoParaStr(ide.idDest),
                       "Destino da Operação");
  Gerador.GerarCampo(ctInteiro, "B12", "cMunFG", 7, 7, 1, ide.cMunFG, "Código do Município FG");
  AlertarSeInvalido(ChecarCodigoMunicipio(ide.cMunFG), "B12", "cMunFG", "Código do Município FG");
  auto montarReferencias = [&] {
    for (int i = 0; i < ide.NFref.Count(); ++i) MontarNFref(i);
    if (ide.NFref.Count() > 500) AlertarLimite("B12a", "NFref", "Quantidade de Documento Fiscal", 500);
  };
  if (versao < 3.00) montarReferencias();
  Gerador.IDNivel = "B01";
  Gerador.GerarCampo(ctTexto, "B21", "tpImp", 1, 1, 1, TipoImpressaoParaStr(ide.tpImp),
                     "Formato de Impressão do Documento Auxiliar");
  Gerador.GerarCampo(ctTexto, "B22", "tpEmis", 1, 1, 1, TipoEmissaoParaStr(ide.tpEmis),
                     "Forma de Emissão do DF-e");
  Gerador.GerarCampo(ctInteiro, "B23", "cDV", 1, 1, 1, ide.cDV, "Digito Verificador");
  Gerador.GerarCampo(ctTexto, "B24", "tpAmb", 1, 1, 1, TipoAmbienteParaStr(ide.tpAmb),
                     "Identificação do Ambiente");
  Gerador.GerarCampo(ctTexto, "B25", "finNFe", 1, 1, 1, FinalidadeNFeParaStr(ide.finNFe),
                     "Finalidade de emissão da NFe");
  if (versao >= 3.00) {
    Gerador.GerarCampo(ctTexto, "B25a", "indFinal", 1, 1, 1, ConsumidorFinalParaStr(ide.indFinal),
                       "Indicador de Operação com Consumidor Final");
    Gerador.GerarCampo(ctTexto, "B25b", "indPres", 1, 1, 1, PresencaCompradorParaStr(ide.indPres),
                       "Indicador de Presença do Consumidor Final");
  }
  Gerador.GerarCampo(ctTexto, "B26", "procEmi", 1, 1, 1, ProcessoEmissaoParaStr(ide.procEmi),
                     "Processo de emissão do DF-e");
  Gerador.GerarCampo(ctTexto, "B27", "verProc", 1, 20, 1, ide.verProc,
                     "Versão do Processo de emissão do DF-e");
  if (ide.dhCont > 0 || !ide.xJust.empty()) {
    if (versao >= 3.00)
      Gerador.GerarCampo(ctTexto, "B28", "dhCont", 25, 25, 1, DataHoraComFuso(ide.dhCont, ide.FusoCont),
                         kDescContingencia);
    else
      Gerador.GerarCampo(ctTexto, "B28", "dhCont", 19, 19, 1,
                         DataVazia(ide.dhCont) ? std::string() : DataHoraIsoSemFuso(ide.dhCont),
                         kDescContingencia);
    Gerador.GerarCampo(ctTexto, "B29", "xJust", 1, 256, 1, ide.xJust,
                       "Justificativa de entrada em contingencia");
  }
  if (versao >= 3.00) montarReferencias();
  Gerador.GerarGrupo("/ide", "");
}

void TNFeW::MontarNFref(int i) {
  const TNFrefCollectionItem& ref = NFe->Ide.NFref.ObterItem(i);
  Gerador.GerarGrupo("NFref", "B12a");
  if (!ref.refNFe.empty()) MontarRefNFe(i);
  if (ref.RefNF.nNF > 0) MontarRefNF(i);
  if (ref.RefNFP.nNF > 0) MontarRefNFP(i);
  if (!ref.refCTe.empty()) MontarRefCTe(i);
  if (!ref.RefECF.nCOO.empty()) MontarRefECF(i);
  Gerador.GerarGrupo("/NFref", "");
}

void TNFeW::MontarRefNFe(int i) {
  const std::string& chave = NFe->Ide.NFref.ObterItem(i).refNFe;
  const char* desc = "Chave de acesso das NF-e referenciadas";
  Gerador.GerarCampo(ctDigitos, "B13", "refNFe", 44, 44, 1, CaracteresDaChave(chave), desc);
  AlertarSeInvalido(ChecarChaveAcesso(chave), "B13", "refNFe", desc);
}

void TNFeW::MontarRefNF(int i) {
  const TRefNF& ref = NFe->Ide.NFref.ObterItem(i).RefNF;
  Gerador.GerarGrupo("refNF", "B14");
  Gerador.GerarCampo(ctInteiro, "B15", "cUF", 2, 2, 1, ref.cUF, kDescUF);
  AlertarSeInvalido(ChecarCodigoUF(ref.cUF), "B15", "cUF", kDescUF);
  Gerador.GerarCampo(ctDigitos, "B16", "AAMM", 4, 4, 1, ref.AAMM, kDescAnoMes);
  AlertarSeInvalido(ChecarAnoMes(ref.AAMM), "B16", "AAMM", kDescAnoMes, "Periodo inválido");
  Gerador.GerarCNPJCPF("B17", "B17", ref.CNPJ, 1, true);
  Gerador.GerarCampo(ctInteiro, "B18", "mod", 2, 2, 1, ref.modelo, kDescModelo);
  AlertarSeInvalido(ChecarModeloNFReferenciada(ref.modelo, Versao()), "B18", "mod", kDescModelo,
                    "Modelo de documento inválido");
  Gerador.GerarCampo(ctInteiro, "B19", "serie", 1, 3, 1, ref.serie, kDescSerie);
  Gerador.GerarCampo(ctInteiro, "B20", "nNF", 1, 9, 1, ref.nNF, kDescNumero);
  Gerador.GerarGrupo("/refNF", "");
}

void TNFeW::MontarRefNFP(int i) {
  const TRefNFP& ref = NFe->Ide.NFref.ObterItem(i).RefNFP;
  Gerador.GerarGrupo("refNFP", "B20a");
  Gerador.GerarCampo(ctInteiro, "B20b", "cUF", 2, 2, 1, ref.cUF, kDescUF);
  AlertarSeInvalido(ChecarCodigoUF(ref.cUF), "B20b", "cUF", kDescUF);
  Gerador.GerarCampo(ctDigitos, "B20c", "AAMM", 4, 4, 1, ref.AAMM, kDescAnoMes);
  AlertarSeInvalido(ChecarAnoMes(ref.AAMM), "B20c", "AAMM", kDescAnoMes, "Periodo inválido");
  Gerador.GerarCNPJCPF("B20d", "B20e", ref.CNPJCPF, 1, true);
  Gerador.GerarCampo(ctTexto, "B20f", "IE", 1, 14, 1, ref.IE, kDescIE);
  Gerador.GerarCampo(ctInteiro, "B20f", "mod", 2, 2, 1, InteiroDoTexto(ref.modelo), kDescModelo);
  Gerador.GerarCampo(ctInteiro, "B20g", "serie", 1, 3, 1, ref.serie, kDescSerie);
  Gerador.GerarCampo(ctInteiro, "B20h", "nNF", 1, 9, 1, ref.nNF, kDescNumero);
  Gerador.GerarGrupo("/refNFP", "");
}

void TNFeW::MontarRefCTe(int i) {
  const std::string& chave = NFe->Ide.NFref.ObterItem(i).refCTe;
  const char* desc = "Chave de acesso do CT-e referenciado";
  Gerador.GerarCampo(ctDigitos, "B20i", "refCTe", 44, 44, 1, CaracteresDaChave(chave), desc);
  AlertarSeInvalido(ChecarChaveAcesso(chave), "B20i", "refCTe", desc);
}

void TNFeW::MontarRefECF(int i) {
  const TRefECF& ref = NFe->Ide.NFref.ObterItem(i).RefECF;
  Gerador.GerarGrupo("refECF", "B20j");
  Gerador.GerarCampo(ctTexto, "B20k", "mod", 2, 2, 1, ECFModRefParaStr(ref.modelo), kDescModelo);
  Gerador.GerarCampo(ctInteiro, "B20l", "nECF", 3, 3, 1, InteiroDoTexto(ref.nECF),
                     "Número de ordem seqüencial do ECF");
  Gerador.GerarCampo(ctInteiro, "B20m", "nCOO", 6, 6, 1, InteiroDoTexto(ref.nCOO),
                     "Número do Contador de Ordem de Operação - COO");
  Gerador.GerarGrupo("/refECF", "");
}

// ---------------------------------------------------------------------------------------------
// emit and avulsa

void TNFeW::MontarEmit() {
  const TEmit& emit = NFe->Emit;
  Gerador.GerarGrupo("emit", "C01");
  Gerador.GerarCNPJCPF("C02", "C02a", emit.CNPJCPF, 1, true);
  Gerador.GerarCampo(ctTexto, "C03", "xNome", 2, 60, 1, emit.xNome, kDescXNome);
  Gerador.GerarCampo(ctTexto, "C04", "xFant", 1, 60, 0, emit.xFant, "Nome de Fantasia");
  MontarEnderEmit();
  Gerador.IDNivel = "C01";
  Gerador.GerarCampo(ctTexto, "C17", "IE", 0, 14, 1,
                     emit.IE == kIsento ? emit.IE : ApenasDigitos(emit.IE), kDescIE);
  if (Opcoes.ValidarInscricoes() &&
      NFe->Ide.procEmi != TfcProcessoEmissao::peAvulsaFisco) {
    if (emit.IE.empty())
      Gerador.RegistrarAlerta("C17", "IE", kDescIE, kNenhumValor);
    else
      AlertarSeInvalido(ChecarIE(emit.IE, SiglaDoCodigoUF(NFe->Ide.cUF)), "C17", "IE", kDescIE);
  }
  Gerador.GerarCampo(ctTexto, "C18", "IEST", 2, 14, 0, emit.IEST,
                     "Inscrição Estadual do Substituto tributário");
  Gerador.GerarCampo(ctTexto, "C19", "IM", 1, 15, 0, emit.IM, kDescIM);
  if (!emit.IM.empty())
    Gerador.GerarCampo(ctTexto, "C20", "CNAE", 7, 7, 0, emit.CNAE,
                       "Classificação Nacional de Atividades Econômicas");
  if (Versao() >= 2.00)
    Gerador.GerarCampo(ctTexto, "C21", "CRT", 1, 1, 1, CRTParaStr(emit.CRT),
                       "Código de Regime Tributário");
  Gerador.GerarGrupo("/emit", "");
}

void TNFeW::MontarEnderEmit() {
  const TenderEmit& ender = NFe->Emit.EnderEmit;
  const TEnderecoAjustado a = AjustarEnderecoExterior(kPaisBrasil, ender.UF, ender.xMun, ender.cMun);
  Gerador.GerarGrupo("enderEmit", "C05");
  Gerador.GerarCampo(ctTexto, "C06", "xLgr", 2, 60, 1, ender.xLgr, "Logradouro");
  Gerador.GerarCampo(ctTexto, "C07", "nro", 1, 60, 1,
                     AjustarNumeroEndereco(Opcoes.AjustarTagNro(), ender.nro), "Número");
  Gerador.GerarCampo(ctTexto, "C08", "xCpl", 1, 60, 0, ender.xCpl, "Complemento (Endereço)");
  Gerador.GerarCampo(ctTexto, "C09", "xBairro", 2, 60, 1, ender.xBairro, "Bairro");
  Gerador.GerarCampo(ctInteiro, "C10", "cMun", 1, 7, 1, a.cMun, kDescMunicipio);
  AlertarSeInvalido(ChecarCodigoMunicipio(a.cMun), "C10", "cMun", kDescMunicipio);
  Gerador.GerarCampo(ctTexto, "C11", "xMun", 2, 60, 1, a.xMun, "Nome do Município");
  Gerador.GerarCampo(ctTexto, "C12", "UF", 2, 2, 1, a.UF, kDescSiglaUF);
  AlertarSeInvalido(ChecarSiglaUF(a.UF), "C12", "UF", kDescSiglaUF);
  Gerador.GerarCampo(ctInteiro, "C13", "CEP", 8, 8, 1, ender.CEP, "CEP");
  Gerador.GerarCampo(ctInteiro, "C14", "cPais", 4, 4, 0, kPaisBrasil, kDescPais);
  Gerador.GerarCampo(ctTexto, "C15", "xPais", 1, 60, 0, ender.xPais, "Nome do País");
  Gerador.GerarCampo(ctTexto, "C16", "fone", 6, 14, 0, ApenasDigitos(ender.fone), kDescFone);
  Gerador.GerarGrupo("/enderEmit", "");
}

void TNFeW::MontarAvulsa() {
  const TAvulsa& av = NFe->Avulsa;
  if (Trim(av.CNPJ).empty()) return;
  Gerador.GerarGrupo("avulsa", "D01");
  if (const std::string cnpj = CNPJCPFSemMascara(av.CNPJ); !TextoNumerico(cnpj))
    Gerador.GerarCNPJComLetras("D02", cnpj, 1, "CNPJ(MF)");
  else
    Gerador.GerarCampo(ctTexto, "D02", "CNPJ", 14, 14, 1, av.CNPJ, "CNPJ(MF)");
  Gerador.GerarCampo(ctTexto, "D03", "xOrgao", 1, 60, 1, av.xOrgao, "Orgão emitente");
  Gerador.GerarCampo(ctTexto, "D04", "matr", 1, 60, 1, av.matr, "Matrícula do agente");
  Gerador.GerarCampo(ctTexto, "D05", "xAgente", 1, 60, 1, av.xAgente, "Nome do agente");
  Gerador.GerarCampo(ctTexto, "D06", "fone", 6, 14, 0, ApenasDigitos(av.fone), kDescFone);
  Gerador.GerarCampo(ctTexto, "D07", "UF", 2, 2, 1, av.UF, kDescSiglaUF);
  AlertarSeInvalido(ChecarSiglaUF(av.UF), "D07", "UF", kDescSiglaUF);
  Gerador.GerarCampo(ctTexto, "D08", "nDAR", 1, 60, 0, av.nDAR,
                     "Número do Documento Arrecadação de Receita");
  Gerador.GerarCampo(ctData, "D09", "dEmi", 10, 10, 0, av.dEmi, kDescDataEmissao);
  Gerador.GerarCampo(ctDecimal2, "D10", "vDAR", 1, 15, 0, av.vDAR,
                     "Valor total constante no Documento de arrecadação de Receita");
  Gerador.GerarCampo(ctTexto, "D11", "repEmi", 1, 60, 1, av.repEmi, "Repartição Fiscal emitente");
  Gerador.GerarCampo(ctData, "D12", "dPag", 10, 10, 0, av.dPag,
                     "Data de pagamento do Documento de Arrecadação");
  Gerador.GerarGrupo("/avulsa", "");
}

// ---------------------------------------------------------------------------------------------
// dest

void TNFeW::MontarDest() {
  TDest& dest = NFe->Dest;
  const double versao = Versao();
  const int ocorrencia = NFe->Ide.modelo == 55 ? 1 : 0;
  const int cPais = dest.EnderDest.cPais;
  Gerador.GerarGrupo("dest", "E01");
  if (versao >= 3.00 && (!dest.idEstrangeiro.empty() || (cPais != 0 && cPais != kPaisBrasil)))
    Gerador.GerarCampo(ctTexto, "E03a", "idEstrangeiro", 0, 20, 1, dest.idEstrangeiro,
                       "Documento de Identificação do Estrangeiro");
  else
    Gerador.GerarCNPJCPF("E02", "E03", dest.CNPJCPF, ocorrencia, true);
  Gerador.GerarCampo(ctTexto, "E04", "xNome", 2, 60, ocorrencia,
                     NFe->Ide.tpAmb == TfcTipoAmbiente::taHomologacao
                         ? std::string(kHomologacaoDest)
                         : dest.xNome,
                     kDescXNome);
  std::string UF;  // the state of the IE check, as enderDest writes it
  if (NFe->Ide.modelo == 55 || !dest.EnderDest.xLgr.empty()) {
    MontarEnderDest(UF);
    Gerador.IDNivel = "E01";
  }
  if (versao >= 3.10)
    Gerador.GerarCampo(ctTexto, "E16a", "indIEDest", 1, 1, 1, IndIEDestParaStr(dest.indIEDest),
                       "Indicador da IE do Destinatário");
  else
    dest.indIEDest = TfcindIEDest::inContribuinte;
  if (dest.indIEDest != TfcindIEDest::inIsento && (!dest.IE.empty() || versao < 3.00)) {
    if (dest.IE.empty() || dest.IE == kIsento) {
      Gerador.GerarCampo(ctTexto, "E17", "IE", 0, 14, 1, dest.IE, kDescIE);
    } else if (!(Trim(dest.IE).empty() && NFe->Ide.modelo == 65)) {
      Gerador.GerarCampo(ctTexto, "E17", "IE", 0, 14, 1, ApenasDigitos(dest.IE), kDescIE);
    }
    if (Opcoes.ValidarInscricoes() && !dest.IE.empty() && dest.IE != kIsento)
      AlertarSeInvalido(ChecarIE(dest.IE, UF), "E17", "IE", kDescIE);
  }
  Gerador.GerarCampo(ctTexto, "E18", "ISUF", 8, 9, 0, dest.ISUF, "Inscrição na SUFRAMA");
  if (Opcoes.ValidarInscricoes() && !dest.ISUF.empty())
    AlertarSeInvalido(ChecarInscricaoSuframa(dest.ISUF), "E18", "ISUF", "Inscrição na SUFRAMA");
  Gerador.GerarCampo(ctTexto, "E18a", "IM", 1, 15, 0, dest.IM, kDescIM);
  Gerador.GerarCampo(ctTexto, "E19", "email", 1, 60, 0, dest.Email, kDescEmail);
  Gerador.GerarGrupo("/dest", "");
}

void TNFeW::MontarEnderDest(std::string& UF) {
  const TenderDest& ender = NFe->Dest.EnderDest;
  const TEnderecoAjustado a = AjustarEnderecoExterior(ender.cPais, ender.UF, ender.xMun, ender.cMun);
  UF = a.UF;
  Gerador.GerarGrupo("enderDest", "E05");
  Gerador.GerarCampo(ctTexto, "E06", "xLgr", 2, 60, 1, ender.xLgr, "Logradouro");
  Gerador.GerarCampo(ctTexto, "E07", "nro", 1, 60, 1,
                     AjustarNumeroEndereco(Opcoes.AjustarTagNro(), ender.nro), "Número");
  Gerador.GerarCampo(ctTexto, "E08", "xCpl", 1, 60, 0, ender.xCpl, "Complemento (Endereço)");
  Gerador.GerarCampo(ctTexto, "E09", "xBairro", 1, 60, 1, ender.xBairro, "Bairro");
  Gerador.GerarCampo(ctInteiro, "E10", "cMun", 1, 7, 1, a.cMun, kDescMunicipio);
  AlertarSeInvalido(ChecarCodigoMunicipio(a.cMun), "E10", "cMun", kDescMunicipio);
  Gerador.GerarCampo(ctTexto, "E11", "xMun", 2, 60, 1, a.xMun, "Nome do Município");
  Gerador.GerarCampo(ctTexto, "E12", "UF", 2, 2, 1, a.UF, kDescSiglaUF);
  AlertarSeInvalido(ChecarSiglaUF(a.UF), "E12", "UF", kDescSiglaUF);
  Gerador.GerarCampo(ctInteiro, "E13", "CEP", 8, 8, 0, ender.CEP, "CEP");
  Gerador.GerarCampo(ctInteiro, "E14", "cPais", 2, 4, 0, ender.cPais, kDescPais);
  if (ender.cPais > 0)
    AlertarSeInvalido(ChecarCodigoPais(ender.cPais) == 1, "E14", "cPais", kDescPais);
  Gerador.GerarCampo(ctTexto, "E15", "xPais", 2, 60, 0, ender.xPais, "Nome do País");
  Gerador.GerarCampo(ctTexto, "E16", "fone", 6, 14, 0, ApenasDigitos(ender.fone), kDescFone);
  Gerador.GerarGrupo("/enderDest", "");
}

// ---------------------------------------------------------------------------------------------
// retirada, entrega and autXML

void TNFeW::MontarLocal(const DadosLocal& local, const std::string& grupo, char letra,
                        const TEnderecoAjustado& a) {
  const std::string l(1, letra);
  // The name, postcode, country, phone, e-mail and IE of the place came with 4.00.
  const bool desde400 = Versao() >= 4.00;
  Gerador.GerarGrupo(grupo, l + "01");
  Gerador.GerarCNPJCPF(l + "02", l + "02a", local.CNPJCPF, 1, false);
  if (desde400) Gerador.GerarCampo(ctTexto, l + "02b", "xNome", 2, 60, 0, local.xNome, kDescXNome);
  Gerador.GerarCampo(ctTexto, l + "03", "xLgr", 2, 60, 1, local.xLgr, "Logradouro");
  Gerador.GerarCampo(ctTexto, l + "04", "nro", 1, 60, 1,
                     AjustarNumeroEndereco(Opcoes.AjustarTagNro(), local.nro), "Número");
  Gerador.GerarCampo(ctTexto, l + "05", "xCpl", 1, 60, 0, local.xCpl, "Complemento (Endereço)");
  Gerador.GerarCampo(ctTexto, l + "06", "xBairro", 1, 60, 1, local.xBairro, "Bairro");
  Gerador.GerarCampo(ctInteiro, l + "07", "cMun", 1, 7, 1, a.cMun, kDescMunicipio);
  AlertarSeInvalido(ChecarCodigoMunicipio(a.cMun), l + "07", "cMun", kDescMunicipio);
  Gerador.GerarCampo(ctTexto, l + "08", "xMun", 2, 60, 1, a.xMun, "Nome do Município");
  Gerador.GerarCampo(ctTexto, l + "09", "UF", 2, 2, 1, a.UF, kDescSiglaUF);
  AlertarSeInvalido(ChecarSiglaUF(a.UF), l + "09", "UF", kDescSiglaUF);
  if (desde400) {
    Gerador.GerarCampo(ctInteiro, l + "10", "CEP", 8, 8, 0, local.CEP, "CEP");
    Gerador.GerarCampo(ctInteiro, l + "11", "cPais", 2, 4, 0, local.cPais, kDescPais);
    if (local.cPais > 0)
      AlertarSeInvalido(ChecarCodigoPais(local.cPais) == 1, l + "11", "cPais", kDescPais);
    Gerador.GerarCampo(ctTexto, l + "12", "xPais", 2, 60, 0, local.xPais, "Nome do País");
    Gerador.GerarCampo(ctTexto, l + "13", "fone", 6, 14, 0, ApenasDigitos(local.fone), kDescFone);
    Gerador.GerarCampo(ctTexto, l + "14", "email", 1, 60, 0, local.Email, kDescEmail);
    Gerador.GerarCampo(ctTexto, l + "15", "IE", 2, 14, 0,
                       Trim(local.IE) == kIsento ? kIsento : ApenasDigitos(local.IE), kDescIE);
  }
  Gerador.GerarGrupo("/" + grupo, "");
}

void TNFeW::MontarRetirada() {
  const TRetirada& r = NFe->Retirada;
  if (Trim(r.xLgr).empty()) return;
  // The pick-up place takes the issuer's country, not its own.
  MontarLocal(r, "retirada", 'F',
              AjustarEnderecoExterior(NFe->Emit.EnderEmit.cPais, r.UF, r.xMun, r.cMun));
}

void TNFeW::MontarEntrega() {
  const TEntrega& e = NFe->Entrega;
  if (Trim(e.xLgr).empty()) return;
  MontarLocal(e, "entrega", 'G', TEnderecoAjustado{e.UF, e.xMun, e.cMun});
}

void TNFeW::MontarAutXML(int i) {
  Gerador.GerarGrupo("autXML", "G50");
  Gerador.GerarCNPJCPF("G51", "G52", NFe->autXML.ObterItem(i).CNPJCPF, 1, true);
  Gerador.GerarGrupo("/autXML", "");
}

// ---------------------------------------------------------------------------------------------
// Address rule

TEnderecoAjustado TNFeW::AjustarEnderecoExterior(int cPais, const std::string& UF,
                                                 const std::string& xMun, int cMun) const {
  TEnderecoAjustado a{UF, xMun, cMun};
  if (cPais != kPaisBrasil) a = TEnderecoAjustado{"EX", "EXTERIOR", 9999999};
  if (Opcoes.NormatizarMunicipios) {
    if (a.cMun == 0 && a.xMun != "EXTERIOR")
      a.cMun = CodigoMunicipioPorNome(a.xMun, a.UF, Opcoes.PathArquivoMunicipios);
    else if (a.xMun.empty() && a.cMun != 9999999)
      a.xMun = NomeMunicipioPorCodigo(a.UF, a.cMun, Opcoes.PathArquivoMunicipios);
  }
  return a;
}

}  // namespace fiscorra::document
