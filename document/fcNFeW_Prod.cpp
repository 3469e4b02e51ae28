// NF-e writer: the items (det) with their product group and its subgroups.

#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/fcAuxiliar.h"
#include "core/fcConversaoNFe.h"
#include "document/fcNFeW.h"
#include "document/fcNFeW_Campos.h"

namespace fiscorra::document {

using namespace fiscorra::core;

namespace {

constexpr const char* kDescItem = "Numero do item";
constexpr const char* kIsento = "ISENTO";
constexpr const char* kDescUFCons = "Sigla da UF de consumo";
constexpr const char* kHomologacaoProd =
    "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
constexpr int kProdutoGLP = 210203001;

}  // namespace

void TNFeW::ChecarCodigoBarras(const std::string& gtin, std::string_view id, std::string_view tag,
                               std::string_view descricao) {
  if (gtin.empty() || gtin == "SEM GTIN") return;
  const std::string erro = ErroDeGTIN(gtin);
  if (!erro.empty()) Gerador.RegistrarAlerta(id, tag, descricao, erro);
}

void TNFeW::MontarDet() {
  const TDetCollection& det = NFe->Det;
  for (int i = 0; i < det.Count(); ++i) {
    const TDetCollectionItem& item = det.ObterItem(i);
    CamposNFe c(*this);
    c.AbrirGrupo(CamposDet(), item, "H01");
    MontarProd(i);
    MontarImposto(i);
    MontarImpostoDevol(i);
    Gerador.IDNivel = "H01";  // the additional information goes to the item's record
    c.Campos(CamposDet(), item);
    c.FecharGrupo(CamposDet());
  }
  if (det.Count() > 990) AlertarLimite("H02", "nItem", kDescItem, 990);
}

void TNFeW::MontarProd(int item) {
  CamposNFe c(*this);
  const TProd& prod = NFe->Det.ObterItem(item).Prod;
  const double versao = Versao();
  const bool ate110 = versao < 2.00;
  const bool homologacao = prod.nItem == 1 &&
                           NFe->Ide.tpAmb == TfcTipoAmbiente::taHomologacao &&
                           NFe->Ide.modelo == 65;
  const bool comCEST = !ApenasDigitos(prod.CEST).empty();
  const bool comRECOPI = !Trim(prod.nRECOPI).empty();
  const std::uint32_t blocos =
      (comCEST ? 1u << kBlocoCEST : 0u) | (comRECOPI ? 1u << kBlocoRECOPI : 0u);
  Gerador.GerarGrupo("prod", "I01");
  c.Campos(CamposProd(), prod, blocos, [&](const TCampoNFe<TProd>& f) {
    if (f.texto == &TProd::xProd && homologacao) {
      c.Texto(f.id, f.tag.texto, f.min, f.max, f.ocorrencia, kHomologacaoProd, f.descricao);
      return true;
    }
    if (f.texto == &TProd::cEAN || f.texto == &TProd::cEANTrib) {
      c.Campo(f, prod);
      ChecarCodigoBarras(prod.*f.texto, f.id, f.tag.texto, f.descricao);
      return true;
    }
    if (f.texto == &TProd::NCM) {
      c.Campo(f, prod);
      MontarNVE(item);  // the customs codes follow NCM
      return true;
    }
    if (f.texto == &TProd::CEST && versao < 4.00) {
      // Below 4.00 the code has a TXT record of its own (2.00 keeps it in the product's).
      Gerador.DefinirIDNivel("I05c");
      c.Campo(f, prod);
      Gerador.IDNivel = "I01";
      return true;
    }
    if ((f.real == &TProd::vUnCom || f.real == &TProd::vUnTrib) && ate110) {
      c.Real(ctDecimal4, f.id, f.tag.texto, f.min, f.max, f.ocorrencia, prod.*f.real,
             f.descricao);
      return true;
    }
    if (f.texto == &TProd::xPed) {
      MontarDI(item);
      MontarDetExport(item);
      return false;
    }
    if (f.texto == &TProd::nFCI) {
      c.Campo(f, prod);
      MontarRastro(item);
      MontarVeicProd(item);
      MontarMed(item);
      MontarArma(item);
      MontarComb(item);
      return true;
    }
    if (f.texto == &TProd::nRECOPI) {
      // The RECOPI number has a TXT record of its own from 3.10 (2.00 keeps it in the
      // product's).
      Gerador.DefinirIDNivel("LB");
      c.Campo(f, prod);
      AlertarSeInvalido(ChecarNumeroRECOPI(prod.nRECOPI), f.id, f.tag.texto, f.descricao);
      return true;
    }
    return false;
  });
  Gerador.GerarGrupo("/prod", "");
}

void TNFeW::MontarNVE(int item) {
  CamposNFe c(*this);
  const TNVECollection& lista = NFe->Det.ObterItem(item).Prod.NVE;
  for (int i = 0; i < lista.Count(); ++i) {
    const TNVECollectionItem& nve = lista.ObterItem(i);
    Gerador.DefinirIDNivel("I05a");  // one TXT record per code
    c.Campos(CamposNVE(), nve, [&](const TCampoNFe<TNVECollectionItem>& f) {
      c.Campo(f, nve);
      AlertarSeInvalido(ChecarCodigoNVE(nve.*f.texto), f.id, f.tag.texto, f.descricao);
      return true;
    });
  }
  Gerador.IDNivel = "I01";
  if (lista.Count() > 8) AlertarLimite("I05a", "NVE", kDescItem, 8);
}

// ---------------------------------------------------------------------------------------------
// Import declarations and export details

namespace {

// The field's alert when its value breaks the rule.
template <class G>
void AlertarSeInvalido(CamposNFe& c, bool valido, const TCampoNFe<G>& f) {
  if (!valido) c.Gerador().RegistrarAlerta(f.id, f.tag.texto, f.descricao, "Conteúdo inválido");
}

// A drawback number, checked when given.
template <class G>
void EscreverDrawback(CamposNFe& c, const TCampoNFe<G>& f, const G& grupo) {
  c.Campo(f, grupo);
  if (!Trim(grupo.*f.texto).empty()) AlertarSeInvalido(c, ChecarNumeroDrawback(grupo.*f.texto), f);
}

// A state's initials, checked when required or given.
template <class G>
void EscreverUF(CamposNFe& c, const TCampoNFe<G>& f, const G& grupo) {
  c.Campo(f, grupo);
  if (f.ocorrencia == 1 || !(grupo.*f.texto).empty())
    AlertarSeInvalido(c, ChecarSiglaUF(grupo.*f.texto), f);
}

}  // namespace

void TNFeW::MontarDI(int item) {
  CamposNFe c(*this);
  const TDICollection& lista = NFe->Det.ObterItem(item).Prod.DI;
  for (int i = 0; i < lista.Count(); ++i) {
    const TDICollectionItem& di = lista.ObterItem(i);
    Gerador.GerarGrupo("DI", "I18");
    c.Campos(CamposDI(), di, [&](const TCampoNFe<TDICollectionItem>& f) {
      if (f.texto == &TDICollectionItem::nDi) {
        c.Campo(f, di);
        AlertarSeInvalido(ChecarNumeroDIAno(di.nDi) || ChecarNumeroDIDigito(di.nDi), f.id,
                          f.tag.texto, f.descricao);
      } else if (f.texto == &TDICollectionItem::UFDesemb ||
                 f.texto == &TDICollectionItem::UFTerceiro) {
        EscreverUF(c, f, di);
      } else if (f.moeda == &TDICollectionItem::vAFRMM) {
        // Required for transport by sea (a document read keeps what it had: Campo).
        c.Campo(f, di, di.tpViaTransp == TfcTipoViaTransp::tvMaritima ? 1 : 0);
      } else {
        return false;
      }
      return true;
    });
    MontarAdi(item, i);
    Gerador.GerarGrupo("/DI", "");
  }
  if (lista.Count() > 100) AlertarLimite("I18", "DI", kDescItem, 100);
}

void TNFeW::MontarAdi(int item, int di) {
  CamposNFe c(*this);
  const TAdiCollection& lista = NFe->Det.ObterItem(item).Prod.DI.ObterItem(di).adi;
  for (int i = 0; i < lista.Count(); ++i) {
    const TAdiCollectionItem& adi = lista.ObterItem(i);
    Gerador.GerarGrupo("adi", "I25");
    c.Campos(CamposAdi(), adi, [&](const TCampoNFe<TAdiCollectionItem>& f) {
      if (f.texto != &TAdiCollectionItem::nDraw) return false;
      EscreverDrawback(c, f, adi);
      return true;
    });
    Gerador.GerarGrupo("/adi", "");
  }
  if (lista.Count() > 100) AlertarLimite("I25", "adi", kDescItem, 100);
}

void TNFeW::MontarDetExport(int item) {
  CamposNFe c(*this);
  const TdetExportCollection& lista = NFe->Det.ObterItem(item).Prod.detExport;
  for (int i = 0; i < lista.Count(); ++i) {
    const TdetExportCollectionItem& ex = lista.ObterItem(i);
    Gerador.GerarGrupo("detExport", "I50");
    c.Campos(CamposDetExport(), ex, [&](const TCampoNFe<TdetExportCollectionItem>& f) {
      EscreverDrawback(c, f, ex);
      return true;
    });
    if (!ex.nRE.empty() || !ex.chNFe.empty()) {
      Gerador.GerarGrupo("exportInd", "I52");
      c.Campos(CamposExportInd(), ex, [&](const TCampoNFe<TdetExportCollectionItem>& f) {
        if (f.texto == &TdetExportCollectionItem::nRE) {
          c.Campo(f, ex);
          AlertarSeInvalido(ChecarNumeroRE(ex.nRE), f.id, f.tag.texto, f.descricao);
        } else if (f.texto == &TdetExportCollectionItem::chNFe) {
          c.Digitos(f.id, f.tag.texto, f.min, f.max, f.ocorrencia, CaracteresDaChave(ex.chNFe),
                    f.descricao);
          AlertarSeInvalido(ChecarChaveAcesso(ex.chNFe), f.id, f.tag.texto, f.descricao);
        } else {
          return false;
        }
        return true;
      });
      Gerador.GerarGrupo("/exportInd", "");
    }
    Gerador.GerarGrupo("/detExport", "");
  }
  if (lista.Count() > 500) AlertarLimite("I50", "detExport", kDescItem, 500);
}

void TNFeW::MontarRastro(int item) {
  if (Versao() < 4.00) return;
  CamposNFe c(*this);
  const TrastroCollection& lista = NFe->Det.ObterItem(item).Prod.rastro;
  for (int i = 0; i < lista.Count(); ++i) {
    Gerador.GerarGrupo("rastro", "I80");
    c.Campos(CamposRastro(), lista.ObterItem(i));
    Gerador.GerarGrupo("/rastro", "");
  }
  if (lista.Count() > 500) AlertarLimite("I80", "rastro", kDescItem, 500);
}

// ---------------------------------------------------------------------------------------------
// Vehicles, medicines and firearms

void TNFeW::MontarVeicProd(int item) {
  const TveicProd& v = NFe->Det.ObterItem(item).Prod.veicProd;
  CamposNFe c(*this);
  // A vehicle given without its chassis number is still written, so that the missing number is
  // reported instead of the vehicle being dropped.
  if (!c.AlgumValor(CamposVeicProd(), v)) return;
  Gerador.GerarGrupo("veicProd", "J01");
  c.Campos(CamposVeicProd(), v);
  Gerador.GerarGrupo("/veicProd", "");
}

void TNFeW::MontarMed(int item) {
  const TmedCollection& lista = NFe->Det.ObterItem(item).Prod.med;
  CamposNFe c(*this);
  for (int i = 0; i < lista.Count(); ++i) {
    const TmedCollectionItem& m = lista.ObterItem(i);
    Gerador.GerarGrupo("med", "K01");
    c.Campos(CamposMed(), m, [&](const TCampoNFe<TmedCollectionItem>& f) {
      if (f.texto != &TmedCollectionItem::cProdANVISA) return false;
      // The registration number, or the literal "ISENTO" for a medicine exempt from it.
      if (Trim(m.cProdANVISA) == kIsento)
        c.Texto(f.id, f.tag.texto, 6, 6, f.ocorrencia, kIsento, f.descricao);
      else
        c.Digitos(f.id, f.tag.texto, 13, 13, f.ocorrencia, m.cProdANVISA, f.descricao);
      return true;
    });
    Gerador.GerarGrupo("/med", "");
  }
  const int limite = c.Desde(4.00) ? 1 : 500;
  if (lista.Count() > limite) AlertarLimite("K01", "med", kDescItem, limite);
}

void TNFeW::MontarArma(int item) {
  const TarmaCollection& lista = NFe->Det.ObterItem(item).Prod.arma;
  CamposNFe c(*this);
  for (int i = 0; i < lista.Count(); ++i) {
    Gerador.GerarGrupo("arma", "L01");
    c.Campos(CamposArma(), lista.ObterItem(i));
    Gerador.GerarGrupo("/arma", "");
  }
  if (lista.Count() > 500) AlertarLimite("L01", "arma", kDescItem, 500);
}

// ---------------------------------------------------------------------------------------------
// Fuel

namespace {

// A subgroup of the fuel, written whole when one of its fields holds a value (a negative one
// included: it is written and the schema's check reports it, rather than lost).
template <class G>
void GrupoComValor(CamposNFe& c, const TTabelaCamposNFe<G>& t, const G& grupo, const char* id,
                   std::string_view fim) {
  if (!c.AlgumValor(t, grupo)) return;
  c.Gerador().GerarGrupo(NomeDoGrupo(t), id);
  c.Campos(t, grupo);
  c.Gerador().GerarGrupo(fim, "");
}

// Whether one of the group's money fields is above zero.
template <class G>
bool AlgumAcimaDeZero(const TTabelaCamposNFe<G>& t, const G& grupo) {
  for (const auto& f : t.campos)
    if (f.moeda && grupo.*f.moeda > Currency(0)) return true;
  return false;
}

}  // namespace

void TNFeW::MontarComb(int item) {
  const TComb& cb = NFe->Det.ObterItem(item).Prod.comb;
  CamposNFe c(*this);
  // A fuel given without its product code is still written, so that the missing code is
  // reported instead of the fuel being dropped.
  if (cb.cProdANP <= 0 && !c.AlgumValor(CamposComb(), cb) && !c.AlgumValor(CamposCIDE(), cb.CIDE) &&
      !c.AlgumValor(CamposEncerrante(), cb.encerrante) &&
      !c.AlgumValor(CamposICMSComb(), cb.ICMS) && !c.AlgumValor(CamposICMSInter(), cb.ICMSInter) &&
      !c.AlgumValor(CamposICMSCons(), cb.ICMSCons))
    return;
  const bool glp = cb.cProdANP == kProdutoGLP;
  // Before 2.00 the ICMS groups of the fuel, when they held values, took the place of the
  // consumer's state and of the pump readings; the layouts since have none.
  const bool icmsComb = CamposNFe::Escrever(cb.ICMS, AlgumAcimaDeZero(CamposICMSComb(), cb.ICMS));
  const bool icmsInter =
      CamposNFe::Escrever(cb.ICMSInter, AlgumAcimaDeZero(CamposICMSInter(), cb.ICMSInter));
  const bool icmsCons =
      CamposNFe::Escrever(cb.ICMSCons, AlgumAcimaDeZero(CamposICMSCons(), cb.ICMSCons));
  const bool gruposICMS = !c.Desde(2.00) && (icmsComb || icmsInter || icmsCons);
  Gerador.GerarGrupo("comb", "L01");
  c.Campos(CamposComb(), cb, [&](const TCampoNFe<TComb>& f) {
    if (glp && (f.moeda == &TComb::pGLP || f.moeda == &TComb::pGNn || f.moeda == &TComb::pGNi)) {
      // The shares of a GLP are stated even when zero, with four decimals (a document read keeps
      // what it had: Campo); a share of exactly 100% takes two decimals.
      const bool cem = cb.*f.moeda == Currency(100);
      TCampoNFe<TComb> linha = f;
      if (cem) linha.tipo = TTipoCampoNFe::Valor2;
      c.Campo(linha, cb, cem ? 0 : 1);
      return true;
    }
    if (f.inteiro == &TComb::cProdANP) {
      c.Campo(f, cb);
      // Zero is no product of the agency's list: the code was not given.
      if (cb.cProdANP <= 0)
        Gerador.RegistrarAlerta(f.id, f.tag.texto, f.descricao, "Nenhum valor informado");
      return true;
    }
    if (f.texto == &TComb::CODIF) {
      // Written as given: a code holding more than digits is reported, not cut down.
      if (!Trim(cb.CODIF).empty())
        c.Digitos(f.id, f.tag.texto, f.min, f.max, 1, cb.CODIF, f.descricao);
      return true;
    }
    if (f.texto == &TComb::UFcons) {
      if (!gruposICMS) {
        c.Campo(f, cb);
        AlertarSeInvalido(ChecarSiglaUF(cb.UFcons), f.id, "UFcons", f.descricao);
      }
      return true;
    }
    return false;
  });
  MontarCIDE(item);
  if (gruposICMS) {
    MontarICMSComb(item);
    MontarICMSInter(item);
    MontarICMSCons(item);
  } else {
    MontarEncerrante(item);
  }
  if (c.Desde(2.00)) {
    const auto recusar = [&](bool tem, const char* id, const char* tag) {
      if (tem)
        Gerador.RegistrarAlerta(id, tag, "Grupo do ICMS do combustível",
                                "O leiaute " + VersaoTexto +
                                    " não admite este grupo; o grupo não "
                                    "foi escrito");
    };
    recusar(icmsComb, "L109", "ICMSComb");
    recusar(icmsInter, "L114", "ICMSInter");
    recusar(icmsCons, "L117", "ICMSCons");
  }
  Gerador.GerarGrupo("/comb", "");
}

void TNFeW::MontarCIDE(int item) {
  CamposNFe c(*this);
  GrupoComValor(c, CamposCIDE(), NFe->Det.ObterItem(item).Prod.comb.CIDE, "L105", "/CIDE");
}

void TNFeW::MontarEncerrante(int item) {
  CamposNFe c(*this);
  GrupoComValor(c, CamposEncerrante(), NFe->Det.ObterItem(item).Prod.comb.encerrante, "LA11",
                "/encerrante");
}

void TNFeW::MontarICMSComb(int item) {
  CamposNFe c(*this);
  Gerador.GerarGrupo("ICMSComb", "L109");
  c.Campos(CamposICMSComb(), NFe->Det.ObterItem(item).Prod.comb.ICMS);
  Gerador.GerarGrupo("/ICMSComb", "");
}

void TNFeW::MontarICMSInter(int item) {
  CamposNFe c(*this);
  GrupoComValor(c, CamposICMSInter(), NFe->Det.ObterItem(item).Prod.comb.ICMSInter, "L114",
                "/ICMSInter");
}

void TNFeW::MontarICMSCons(int item) {
  CamposNFe c(*this);
  const TICMSCons& i = NFe->Det.ObterItem(item).Prod.comb.ICMSCons;
  GrupoComValor(c, CamposICMSCons(), i, "L117", "/ICMSCons");
  if (c.AlgumValor(CamposICMSCons(), i))
    AlertarSeInvalido(ChecarSiglaUF(i.UFcons), "L120", "UFcons", kDescUFCons);
}

}  // namespace fiscorra::document
