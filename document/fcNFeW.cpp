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
#include "document/fcNFeW_Campos.h"

namespace fiscorra::document {

using namespace fiscorra::core;

namespace {

constexpr const char* kNamespaceNFe = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
constexpr const char* kIsento = "ISENTO";
constexpr const char* kHomologacaoDest = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
constexpr int kPaisBrasil = 1058;

// Integer value of a text field written as an integer; 0 when it is not a number.
int InteiroDoTexto(const std::string& s) {
  std::int64_t v = 0;
  return LerInteiro(Trim(s), v) ? static_cast<int>(v) : 0;
}

// A municipality's code as it is stored, without zeros on the left: a short code is not made to
// look like one (the code's check tells it).
template <class G>
void EscreverMunicipio(CamposNFe& c, const TCampoNFe<G>& f, int cMun, std::string_view id) {
  c.Inteiro(id, f.tag.texto, 1, f.max, f.ocorrencia, cMun, f.descricao);
}

bool DataVazia(TDateTime dh) {
  const DataHoraCivil c = DecodificarDataHora(dh);
  return c.ano == 1899 && c.mes == 12 && c.dia == 30;
}

}  // namespace

TNFeW::TNFeW(TNFe& nfe) : NFe(&nfe) {
  Gerador.SetGruposForaDoCaminho("|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|");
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

void TNFeW::AlertarSeInvalido(bool valido, std::string_view id, std::string_view tag,
                              std::string_view descricao, std::string_view mensagem) {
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
  // Room for the whole text at once, so it is not copied as it grows: a head, and an item with
  // every group of the layout comes to about 1.5 KB.
  Gerador.ArquivoFormatoXML.reserve(8192 + 2048 * static_cast<std::size_t>(nfe.Det.Count()));
  Gerador.ReiniciarTXT();
  Gerador.SetCaminhoDosGrupos("");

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
  // An NFC-e without an identified consumer has no dest; a document read keeps what it had.
  if (CamposNFe::Escrever(nfe.Dest, !nfe.Dest.CNPJCPF.empty() || !nfe.Dest.idEstrangeiro.empty() ||
                                        nfe.Dest.EnderDest.UF == "EX" || nfe.Ide.modelo != 65))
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
  CamposNFe c(*this);
  TIde& ide = NFe->Ide;
  const double versao = Versao();
  const auto& tabela = CamposIde();
  Gerador.GerarGrupo("ide", "B01");
  auto montarReferencias = [&] {
    for (int i = 0; i < ide.NFref.Count(); ++i) MontarNFref(i);
    if (ide.NFref.Count() > 500) AlertarLimite("B12a", "NFref", "Quantidade de Documento Fiscal", 500);
  };
  // The contingency's time and reason go together or not at all.
  const bool contingencia = ide.dhCont > 0 || !ide.xJust.empty();
  c.Campos(tabela, ide, [&](const TCampoNFe<TIde>& f) {
    const std::string_view tag = f.tag.texto;
    if (f.inteiro == &TIde::cNF) {
      // The code is the key's (a random one drawn for it included).
      c.Texto(f.id, tag, f.min, f.max, f.ocorrencia,
              Int64ComZeros(CodigoNumericoNaChave(NFe->infNFe.ID), 8), f.descricao);
      return true;
    }
    if (f.real == &TIde::dhCont || f.texto == &TIde::xJust) {
      if (!contingencia) return true;
      if (f.texto == &TIde::xJust) return false;
      c.Texto(f.id, tag, f.min, f.max, f.ocorrencia,
              versao >= 3.00 ? DataHoraComFuso(ide.dhCont, ide.FusoCont)
              : DataVazia(ide.dhCont) ? std::string()
                                      : DataHoraIsoSemFuso(ide.dhCont),
              f.descricao);
      return true;
    }
    if (f.tipo == TTipoCampoNFe::DataHora) {
      const bool saida = f.real == &TIde::dSaiEnt;
      // The time of leaving is an NF-e's only.
      if (saida && !(ide.modelo == 55 && ide.dSaiEnt != 0)) return true;
      c.Texto(f.id, tag, f.min, f.max, f.ocorrencia,
              saida ? DataHoraComFuso(ide.dSaiEnt, ide.FusoSaiEnt)
                    : DataHoraComFuso(ide.dEmi, ide.FusoEmi),
              f.descricao);
      return true;
    }
    if (f.real == &TIde::hSaiEnt) return !(ide.dSaiEnt > 0);
    if (tag == "tpImp") {
      if (versao < 3.00) montarReferencias();
      Gerador.IDNivel = "B01";
      return false;
    }
    c.Campo(f, ide);
    // The series and the number also make up the access key (3 and 9 digits). Too many digits
    // draw the size alert; a negative series or a number of zero would be mangled in the key
    // and is rejected by the schema.
    if (f.inteiro == &TIde::cUF)
      AlertarSeInvalido(ChecarCodigoUF(ide.cUF), f.id, f.tag.texto, f.descricao);
    else if (f.inteiro == &TIde::serie)
      AlertarSeInvalido(ide.serie >= 0, f.id, f.tag.texto, f.descricao);
    else if (f.inteiro == &TIde::nNF)
      AlertarSeInvalido(ide.nNF >= 1, f.id, f.tag.texto, f.descricao);
    else if (f.inteiro == &TIde::cMunFG)
      AlertarSeInvalido(ChecarCodigoMunicipio(ide.cMunFG), f.id, f.tag.texto, f.descricao);
    return true;
  });
  if (versao >= 3.00) montarReferencias();
  Gerador.GerarGrupo("/ide", "");
}

void TNFeW::MontarNFref(int i) {
  CamposNFe c(*this);
  const TNFrefCollectionItem& ref = NFe->Ide.NFref.ObterItem(i);
  Gerador.GerarGrupo("NFref", "B12a");
  c.Campos(CamposNFref(), ref, [&](const TCampoNFe<TNFrefCollectionItem>& f) {
    // The paper invoices and the producer's come between the two keys.
    if (f.texto == &TNFrefCollectionItem::refCTe) {
      if (CamposNFe::Escrever(ref.RefNF, ref.RefNF.nNF > 0)) MontarRefNF(i);
      if (CamposNFe::Escrever(ref.RefNFP, ref.RefNFP.nNF > 0)) MontarRefNFP(i);
    }
    const std::string& chave = ref.*f.texto;
    if (chave.empty()) return true;
    c.Digitos(f.id, f.tag.texto, f.min, f.max, f.ocorrencia, CaracteresDaChave(chave),
              f.descricao);
    AlertarSeInvalido(ChecarChaveAcesso(chave), f.id, f.tag.texto, f.descricao);
    return true;
  });
  if (CamposNFe::Escrever(ref.RefECF, !ref.RefECF.nCOO.empty())) MontarRefECF(i);
  Gerador.GerarGrupo("/NFref", "");
}

void TNFeW::MontarRefNF(int i) {
  CamposNFe c(*this);
  const TRefNF& ref = NFe->Ide.NFref.ObterItem(i).RefNF;
  Gerador.GerarGrupo("refNF", "B14");
  c.Campos(CamposRefNF(), ref, [&](const TCampoNFe<TRefNF>& f) {
    if (f.tipo == TTipoCampoNFe::CNPJCPF) return false;
    c.Campo(f, ref);
    if (f.inteiro == &TRefNF::cUF)
      AlertarSeInvalido(ChecarCodigoUF(ref.cUF), f.id, f.tag.texto, f.descricao);
    else if (f.texto == &TRefNF::AAMM)
      AlertarSeInvalido(ChecarAnoMes(ref.AAMM), f.id, f.tag.texto, f.descricao, "Periodo inválido");
    else if (f.inteiro == &TRefNF::modelo)
      AlertarSeInvalido(ChecarModeloNFReferenciada(ref.modelo, Versao()), f.id, f.tag.texto,
                        f.descricao, "Modelo de documento inválido");
    return true;
  });
  Gerador.GerarGrupo("/refNF", "");
}

void TNFeW::MontarRefNFP(int i) {
  CamposNFe c(*this);
  const TRefNFP& ref = NFe->Ide.NFref.ObterItem(i).RefNFP;
  Gerador.GerarGrupo("refNFP", "B20a");
  c.Campos(CamposRefNFP(), ref, [&](const TCampoNFe<TRefNFP>& f) {
    if (f.tipo == TTipoCampoNFe::CNPJCPF) return false;
    if (f.texto == &TRefNFP::modelo) {
      c.Inteiro(f.id, f.tag.texto, f.min, f.max, f.ocorrencia, InteiroDoTexto(ref.modelo),
                f.descricao);
      return true;
    }
    c.Campo(f, ref);
    if (f.inteiro == &TRefNFP::cUF)
      AlertarSeInvalido(ChecarCodigoUF(ref.cUF), f.id, f.tag.texto, f.descricao);
    else if (f.texto == &TRefNFP::AAMM)
      AlertarSeInvalido(ChecarAnoMes(ref.AAMM), f.id, f.tag.texto, f.descricao, "Periodo inválido");
    return true;
  });
  Gerador.GerarGrupo("/refNFP", "");
}

void TNFeW::MontarRefECF(int i) {
  CamposNFe c(*this);
  const TRefECF& ref = NFe->Ide.NFref.ObterItem(i).RefECF;
  Gerador.GerarGrupo("refECF", "B20j");
  // The printer's number and the counter are written as numbers, zeros on the left.
  c.Campos(CamposRefECF(), ref, [&](const TCampoNFe<TRefECF>& f) {
    if (f.tipo != TTipoCampoNFe::Texto) return false;
    c.Inteiro(f.id, f.tag.texto, f.max, f.max, f.ocorrencia, InteiroDoTexto(ref.*f.texto),
              f.descricao);
    return true;
  });
  Gerador.GerarGrupo("/refECF", "");
}

// ---------------------------------------------------------------------------------------------
// emit and avulsa

void TNFeW::MontarEmit() {
  CamposNFe c(*this);
  const TEmit& emit = NFe->Emit;
  Gerador.GerarGrupo("emit", "C01");
  c.Campos(CamposEmit(), emit, [&](const TCampoNFe<TEmit>& f) {
    if (f.texto == &TEmit::xFant) {
      c.Campo(f, emit);
      MontarEnderEmit();
      Gerador.IDNivel = "C01";
      return true;
    }
    if (f.texto == &TEmit::IE) {
      // An empty IE is written empty; the check below tells it.
      c.Texto(f.id, f.tag.texto, 0, f.max, f.ocorrencia,
              emit.IE == kIsento ? emit.IE : ApenasDigitos(emit.IE), f.descricao);
      if (Opcoes.ValidarInscricoes() && NFe->Ide.procEmi != TfcProcessoEmissao::peAvulsaFisco) {
        if (emit.IE.empty())
          Gerador.RegistrarAlerta(f.id, f.tag.texto, f.descricao, kNenhumValor);
        else
          AlertarSeInvalido(ChecarIE(emit.IE, SiglaDoCodigoUF(NFe->Ide.cUF)), f.id, f.tag.texto,
                            f.descricao);
      }
      return true;
    }
    // The activity goes with the municipal registration.
    if (f.texto == &TEmit::IM || f.texto == &TEmit::CNAE) return Trim(emit.IM).empty();
    return false;
  });
  Gerador.GerarGrupo("/emit", "");
}

void TNFeW::MontarEndereco(const TTabelaCamposNFe<DadosEndereco>& tabela,
                           const DadosEndereco& ender, const TEnderecoAjustado& a, int cPais,
                           const std::string& grupo, const std::string& id) {
  CamposNFe c(*this);
  DadosEndereco e = ender;
  e.nro = AjustarNumeroEndereco(Opcoes.AjustarTagNro(), ender.nro);
  e.cMun = a.cMun;
  e.xMun = a.xMun;
  e.UF = a.UF;
  e.cPais = cPais;
  Gerador.GerarGrupo(grupo, id);
  c.Campos(tabela, e, [&](const TCampoNFe<DadosEndereco>& f) {
    if (f.inteiro == &DadosEndereco::cMun) {
      EscreverMunicipio(c, f, e.cMun, f.id);
      AlertarSeInvalido(ChecarCodigoMunicipio(e.cMun), f.id, f.tag.texto, f.descricao);
      return true;
    }
    c.Campo(f, e);
    if (f.texto == &DadosEndereco::UF)
      AlertarSeInvalido(ChecarSiglaUF(e.UF), f.id, f.tag.texto, f.descricao);
    else if (f.inteiro == &DadosEndereco::cPais && e.cPais > 0)
      AlertarSeInvalido(ChecarCodigoPais(e.cPais) == 1, f.id, f.tag.texto, f.descricao);
    return true;
  });
  Gerador.FecharGrupo(grupo);
}

void TNFeW::MontarEnderEmit() {
  const TenderEmit& ender = NFe->Emit.EnderEmit;
  // The issuer is always in Brazil.
  MontarEndereco(CamposEnderEmit(), ender,
                 AjustarEnderecoExterior(kPaisBrasil, ender.UF, ender.xMun, ender.cMun),
                 kPaisBrasil, "enderEmit", "C05");
}

void TNFeW::MontarAvulsa() {
  CamposNFe c(*this);
  const TAvulsa& av = NFe->Avulsa;
  if (Trim(av.CNPJ).empty()) return;
  Gerador.GerarGrupo("avulsa", "D01");
  c.Campos(CamposAvulsa(), av, [&](const TCampoNFe<TAvulsa>& f) {
    if (f.texto == &TAvulsa::CNPJ) {
      if (const std::string cnpj = CNPJCPFSemMascara(av.CNPJ); !TextoNumerico(cnpj))
        Gerador.GerarCNPJComLetras(f.id, cnpj, f.ocorrencia, f.descricao);
      else
        c.Campo(f, av);
      return true;
    }
    if (f.texto != &TAvulsa::UF) return false;
    c.Campo(f, av);
    AlertarSeInvalido(ChecarSiglaUF(av.UF), f.id, f.tag.texto, f.descricao);
    return true;
  });
  Gerador.GerarGrupo("/avulsa", "");
}

// ---------------------------------------------------------------------------------------------
// dest

void TNFeW::MontarDest() {
  CamposNFe c(*this);
  TDest& dest = NFe->Dest;
  const double versao = Versao();
  const int modelo = NFe->Ide.modelo;
  // The recipient of an NFC-e may be left unnamed.
  const int ocorrencia = modelo == 55 ? 1 : 0;
  const int cPais = dest.EnderDest.cPais;
  const bool estrangeiro =
      versao >= 3.00 && (!dest.idEstrangeiro.empty() || (cPais != 0 && cPais != kPaisBrasil));
  // Before 3.10 every recipient counts as a taxpayer.
  if (versao < 3.10) dest.indIEDest = TfcindIEDest::inContribuinte;
  std::string UF;  // the state of the IE check, as enderDest writes it
  Gerador.GerarGrupo("dest", "E01");
  c.Campos(CamposDest(), dest, [&](const TCampoNFe<TDest>& f) {
    if (f.tipo == TTipoCampoNFe::CNPJCPF) {
      if (!estrangeiro) c.CNPJCPF(CamposDest(), f, dest.CNPJCPF, ocorrencia);
      return true;
    }
    if (f.texto == &TDest::idEstrangeiro) return !estrangeiro;
    if (f.texto == &TDest::xNome) {
      c.Texto(f.id, f.tag.texto, f.min, f.max, ocorrencia,
              NFe->Ide.tpAmb == TfcTipoAmbiente::taHomologacao ? std::string(kHomologacaoDest)
                                                              : dest.xNome,
              f.descricao);
      if (modelo == 55 || !dest.EnderDest.xLgr.empty()) {
        MontarEnderDest(UF);
        Gerador.IDNivel = "E01";
      }
      return true;
    }
    if (f.texto == &TDest::IE) {
      if (dest.indIEDest == TfcindIEDest::inIsento || (dest.IE.empty() && versao >= 3.00))
        return true;
      // An empty IE is written empty up to 2.00.
      if (dest.IE.empty() || dest.IE == kIsento)
        c.Texto(f.id, f.tag.texto, 0, f.max, 1, dest.IE, f.descricao);
      else if (!(Trim(dest.IE).empty() && modelo == 65))
        c.Texto(f.id, f.tag.texto, 0, f.max, 1, ApenasDigitos(dest.IE), f.descricao);
      if (Opcoes.ValidarInscricoes() && !dest.IE.empty() && dest.IE != kIsento)
        AlertarSeInvalido(ChecarIE(dest.IE, UF), f.id, f.tag.texto, f.descricao);
      return true;
    }
    if (f.texto != &TDest::ISUF) return false;
    c.Campo(f, dest);
    if (Opcoes.ValidarInscricoes() && !dest.ISUF.empty())
      AlertarSeInvalido(ChecarInscricaoSuframa(dest.ISUF), f.id, f.tag.texto, f.descricao);
    return true;
  });
  Gerador.GerarGrupo("/dest", "");
}

void TNFeW::MontarEnderDest(std::string& UF) {
  const TenderDest& ender = NFe->Dest.EnderDest;
  const TEnderecoAjustado a = AjustarEnderecoExterior(ender.cPais, ender.UF, ender.xMun, ender.cMun);
  UF = a.UF;
  MontarEndereco(CamposEnderDest(), ender, a, ender.cPais, "enderDest", "E05");
}

// ---------------------------------------------------------------------------------------------
// retirada, entrega and autXML

void TNFeW::MontarLocal(const DadosLocal& local, const std::string& grupo, char letra,
                        const TEnderecoAjustado& a) {
  CamposNFe c(*this);
  const auto& tabela = letra == 'F' ? CamposRetirada() : CamposEntrega();
  DadosLocal l = local;
  l.nro = AjustarNumeroEndereco(Opcoes.AjustarTagNro(), local.nro);
  l.cMun = a.cMun;
  l.xMun = a.xMun;
  l.UF = a.UF;
  l.IE = Trim(local.IE) == kIsento ? std::string(kIsento) : ApenasDigitos(local.IE);
  Gerador.GerarGrupo(grupo, std::string(1, letra) + "01");
  c.Campos(tabela, l, [&](const TCampoNFe<DadosLocal>& f) {
    // Both places share their fields; the ids take the place's letter.
    std::string id(f.id);
    id[0] = letra;
    if (f.tipo == TTipoCampoNFe::CNPJCPF) {
      std::string cpf(tabela.campos[static_cast<std::size_t>(&f - tabela.campos.data()) + 1].id);
      cpf[0] = letra;
      Gerador.GerarCNPJCPF(id, cpf, l.CNPJCPF, 1, false);
      return true;
    }
    if (f.inteiro == &DadosLocal::cMun) {
      EscreverMunicipio(c, f, l.cMun, id);
      AlertarSeInvalido(ChecarCodigoMunicipio(l.cMun), id, f.tag.texto, f.descricao);
      return true;
    }
    TCampoNFe<DadosLocal> campo = f;
    campo.id = id.c_str();
    c.Campo(campo, l);
    if (f.texto == &DadosLocal::UF)
      AlertarSeInvalido(ChecarSiglaUF(l.UF), id, f.tag.texto, f.descricao);
    else if (f.inteiro == &DadosLocal::cPais && l.cPais > 0)
      AlertarSeInvalido(ChecarCodigoPais(l.cPais) == 1, id, f.tag.texto, f.descricao);
    return true;
  });
  Gerador.FecharGrupo(grupo);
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
  CamposNFe c(*this);
  Gerador.GerarGrupo("autXML", "G50");
  c.Campos(CamposAutXML(), NFe->autXML.ObterItem(i));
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
