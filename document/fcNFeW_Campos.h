#pragma once
// Field-writing shorthand for the NF-e writer's group writers: the conventions every group of
// the layout shares (two-decimal money, the layout-dependent percentage kind, texts always
// treated), so each writer reads as the table it implements.

#include <concepts>
#include <string>
#include <string_view>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/FscUtil.h"
#include "core/fcGerador.h"
#include "document/fcNFe.h"
#include "document/fcNFe_Campos.h"
#include "document/fcNFeW.h"

namespace fiscorra::document {

class CamposNFe {
public:
  // The document's layout is taken once: a writer of one group does not change it.
  explicit CamposNFe(TNFeW& w)
      : w_(w), versao_(w.NFe->infNFe.Versao()), leiaute_(LeiauteDaVersao(versao_)) {}

  core::TGerador& Gerador() { return w_.Gerador; }
  TNFe& Nota() { return *w_.NFe; }
  double Versao() const { return versao_; }
  TLeiauteNFe Leiaute() const { return leiaute_; }
  bool Desde(double versao) const { return versao_ >= versao - 1e-9; }

  void Texto(std::string_view id, std::string_view tag, int min, int max, int ocorrencia,
             std::string_view valor, std::string_view descricao) {
    Gerar(core::TTipoCampoXml::ctTexto, id, tag, min, max, ocorrencia, valor, descricao);
  }
  void Digitos(std::string_view id, std::string_view tag, int min, int max, int ocorrencia,
               std::string_view valor, std::string_view descricao) {
    Gerar(core::TTipoCampoXml::ctDigitos, id, tag, min, max, ocorrencia, valor, descricao);
  }
  void Inteiro(std::string_view id, std::string_view tag, int min, int max, int ocorrencia,
               long long valor, std::string_view descricao) {
    Gerar(core::TTipoCampoXml::ctInteiro, id, tag, min, max, ocorrencia, valor, descricao);
  }
  void Data(std::string_view id, std::string_view tag, int min, int max, int ocorrencia,
            core::TDateTime valor, std::string_view descricao) {
    Gerar(core::TTipoCampoXml::ctData, id, tag, min, max, ocorrencia, valor, descricao);
  }
  void Decimal(core::TTipoCampoXml tipo, std::string_view id, std::string_view tag, int min,
               int max, int ocorrencia, core::Currency valor, std::string_view descricao) {
    Gerar(tipo, id, tag, min, max, ocorrencia, valor, descricao);
  }
  // Quantities kept as double (sugar-cane totals).
  void Real(core::TTipoCampoXml tipo, std::string_view id, std::string_view tag, int min,
            int max, int ocorrencia, double valor, std::string_view descricao) {
    Gerar(tipo, id, tag, min, max, ocorrencia, valor, descricao);
  }
  void Valor2(std::string_view id, std::string_view tag, int min, int max, int ocorrencia,
              core::Currency valor, std::string_view descricao) {
    Decimal(core::TTipoCampoXml::ctDecimal2, id, tag, min, max, ocorrencia, valor, descricao);
  }
  // A rate: four places (size 1-7) from layout 3.10, two (size 1-5) before.
  void Percentual(std::string_view id, std::string_view tag, int ocorrencia, core::Currency valor,
                  std::string_view descricao) {
    if (Desde(3.10))
      Decimal(core::TTipoCampoXml::ctDecimal4, id, tag, 1, 7, ocorrencia, valor, descricao);
    else
      Decimal(core::TTipoCampoXml::ctDecimal2, id, tag, 1, 5, ocorrencia, valor, descricao);
  }

  // One field of a group's table, with its value taken from `grupo`; `ocorrencia`, when given,
  // stands for the row's (a group whose rule makes a field required or not case by case). A
  // field the layout makes optional goes as the document the group was read from held it:
  // written when it was there, zero included, left out when it was not, whatever the group's
  // rule; a field marked present is written, zero included. A code the model did not know when
  // the document was read is reported: the model cannot write it back.
  template <class G>
  void Campo(const TCampoNFe<G>& f, const G& grupo, int ocorrencia = -1) {
    const TPresencas& p = grupo.Presencas;
    if (!p.SemMarcas() && p.Estado(f.tag.presenca) == TPresencaNoDocumento::pdNaoReconhecido)
      CodigoNaoReconhecido(f, p);
    const int oc = Ocorrencia(f, grupo, ocorrencia);
    if (oc < 0) return;
    switch (f.tipo) {
      case TTipoCampoNFe::Valor2:
        Valor2(f.id, f.tag.texto, f.min, f.max, oc, grupo.*f.moeda, f.descricao);
        break;
      case TTipoCampoNFe::Percentual:
        Percentual(f.id, f.tag.texto, oc, grupo.*f.moeda, f.descricao);
        break;
      case TTipoCampoNFe::Decimal4:
        Decimal(core::TTipoCampoXml::ctDecimal4, f.id, f.tag.texto, f.min, f.max, oc,
                grupo.*f.moeda, f.descricao);
        break;
      case TTipoCampoNFe::Texto:
        Texto(f.id, f.tag.texto, f.min, f.max, oc, grupo.*f.texto, f.descricao);
        break;
      case TTipoCampoNFe::Decimal3:
        Decimal(core::TTipoCampoXml::ctDecimal3, f.id, f.tag.texto, f.min, f.max, oc,
                grupo.*f.moeda, f.descricao);
        break;
      case TTipoCampoNFe::Decimal10:
        Real(core::TTipoCampoXml::ctDecimal10, f.id, f.tag.texto, f.min, f.max, oc,
             grupo.*f.real, f.descricao);
        break;
      case TTipoCampoNFe::Digitos: {
        // Punctuation typed with the digits (a CFOP as "5.352") is left out; an optional field
        // without digits is not written.
        const std::string digitos = core::ApenasDigitos(grupo.*f.texto);
        if (!digitos.empty() || oc != 0)
          Digitos(f.id, f.tag.texto, f.min, f.max, oc, digitos, f.descricao);
        break;
      }
      case TTipoCampoNFe::Inteiro:
        Inteiro(f.id, f.tag.texto, f.min, f.max, oc, grupo.*f.inteiro, f.descricao);
        break;
      case TTipoCampoNFe::Codigo:
        Texto(f.id, f.tag.texto, f.min, f.max, oc, f.codigo->escrever(grupo), f.descricao);
        break;
      case TTipoCampoNFe::Data:
        Data(f.id, f.tag.texto, f.min, f.max, oc, grupo.*f.real, f.descricao);
        break;
      case TTipoCampoNFe::DataHora:
        Gerador().GerarCampo(core::TTipoCampoXml::ctDataHora, f.id, f.tag.texto, f.min, f.max, oc,
                             grupo.*f.real, f.descricao);
        break;
      case TTipoCampoNFe::Hora:
        Gerador().GerarCampo(core::TTipoCampoXml::ctHora, f.id, f.tag.texto, f.min, f.max, oc,
                             grupo.*f.real, f.descricao);
        break;
      case TTipoCampoNFe::CNPJCPF:
        Gerador().GerarCNPJCPF(f.id, f.id, grupo.*f.texto, oc, true);
        break;
    }
  }

  // The occurrence a field goes out with (`ocorrencia`, when given, standing for the row's), or
  // -1 when it is left out: as Campo decides.
  template <class G>
  static int Ocorrencia(const TCampoNFe<G>& f, const G& grupo, int ocorrencia = -1) {
    const int oc = ocorrencia < 0 ? f.ocorrencia : ocorrencia;
    const TPresencas& p = grupo.Presencas;
    if (f.ocorrencia != 0 || (p.SemMarcas() && !GrupoLido(grupo))) return oc;
    const TPresencaNoDocumento m = p.Estado(f.tag.presenca);
    if (m == TPresencaNoDocumento::pdPresente || m == TPresencaNoDocumento::pdNaoReconhecido)
      return 1;
    if (m == TPresencaNoDocumento::pdAusente || (GrupoLido(grupo) && ValorVazio(f, grupo)))
      return -1;
    return oc;
  }
  // Whether an optional field goes out with a value or a zero (a TXT record of its own starts
  // only then).
  template <class G>
  static bool Escrito(const TCampoNFe<G>& f, const G& grupo) {
    const int oc = Ocorrencia(f, grupo);
    return oc == 1 || (oc == 0 && !ValorVazio(f, grupo));
  }

  // Every field of the table the document's layout holds, in the table's order, its blocks
  // taken whole or left out. `proprio`, when given, is offered each row first and returns
  // whether it wrote it itself: the group's own rules (a variant, a computed value, an alert
  // after the field) stay with the group.
  template <class G>
  void Campos(const TTabelaCamposNFe<G>& t, const G& grupo) {
    Campos(t, grupo, BlocosAtivos(t.campos, grupo, leiaute_));
  }
  // The same with the blocks (bit b for block b) the group's own rule chose.
  template <class G>
  void Campos(const TTabelaCamposNFe<G>& t, const G& grupo, std::uint32_t ativos) {
    Campos(t, grupo, ativos, [](const TCampoNFe<G>&) { return false; });
  }
  template <class G, class Proprio>
    requires std::invocable<Proprio&, const TCampoNFe<G>&>
  void Campos(const TTabelaCamposNFe<G>& t, const G& grupo, Proprio&& proprio) {
    Campos(t, grupo, BlocosAtivos(t.campos, grupo, leiaute_), proprio);
  }
  template <class G, class Proprio>
  void Campos(const TTabelaCamposNFe<G>& t, const G& grupo, std::uint32_t ativos,
              Proprio&& proprio) {
    const TLeiauteNFe l = leiaute_;
    for (std::size_t i = 0; i < t.campos.size(); ++i) {
      const auto& f = t.campos[i];
      if (!f.NoLeiaute(l) || f.atributo || (f.bloco != 0 && (ativos & (1u << f.bloco)) == 0))
        continue;  // the attributes went with the start tag
      // The CPF row of a CNPJ/CPF pair was written with the CNPJ row.
      if (f.tipo == TTipoCampoNFe::CNPJCPF && i > 0 && f.MesmoMembro(t.campos[i - 1])) continue;
      if (proprio(f)) continue;
      if (f.tipo == TTipoCampoNFe::CNPJCPF)
        CNPJCPF(t, f, grupo.*f.texto, f.ocorrencia);
      else
        Campo(f, grupo);
    }
  }

  // The start tag of the group of table `t` (the last step of its path), with the attributes
  // the table holds in the document's layout, each then checked against its row.
  template <class G>
  void AbrirGrupo(const TTabelaCamposNFe<G>& t, const G& grupo, std::string_view id) {
    const TLeiauteNFe l = leiaute_;
    std::string tag(NomeDoGrupo(t));
    for (const auto& f : t.campos)
      if (f.atributo && f.NoLeiaute(l)) {
        tag += ' ';
        tag += f.tag.texto;
        tag += "=\"";
        tag += core::EscaparAtributoXml(ValorDoAtributo(f, grupo));
        tag += '"';
      }
    Gerador().GerarGrupo(tag, id);
    for (const auto& f : t.campos)
      if (f.atributo && f.NoLeiaute(l))
        ConferirAtributo(f.id, f.tag.texto, f.min, f.max, f.ocorrencia, ValorDoAtributo(f, grupo),
                         f.descricao);
  }
  template <class G>
  void FecharGrupo(const TTabelaCamposNFe<G>& t) {
    Gerador().FecharGrupo(NomeDoGrupo(t));
  }

  // Whether the group is to be written: it was read from a document, or holds a value in a
  // field of the document's layout (a text not blank, a number or a date not zero; codes, which
  // always have one, do not count), or a field marked present.
  template <class G>
  bool AlgumValor(const TTabelaCamposNFe<G>& t, const G& grupo) {
    if (GrupoLido(grupo)) return true;
    const TLeiauteNFe l = leiaute_;
    for (const auto& f : t.campos) {
      if (!f.NoLeiaute(l)) continue;
      if (f.tipo == TTipoCampoNFe::Codigo) {
        if (!grupo.Presencas.SemMarcas() &&
            grupo.Presencas.Estado(f.tag.presenca) == TPresencaNoDocumento::pdPresente)
          return true;
        continue;
      }
      if (!ValorVazio(f, grupo) ||
          (!grupo.Presencas.SemMarcas() &&
           grupo.Presencas.Estado(f.tag.presenca) == TPresencaNoDocumento::pdPresente))
        return true;
    }
    return false;
  }

  // Whether an optional group goes out: it was read from a document that held it, or, unless the
  // document read lacked it, its own rule (`regra`) says so.
  template <class G>
  static bool Escrever(const G& grupo, bool regra) {
    const TPresencaNoDocumento p = grupo.Presencas.Grupo;
    return p == TPresencaNoDocumento::pdPresente || (p != TPresencaNoDocumento::pdAusente && regra);
  }

  // A CNPJ or a CPF, chosen by the number of digits: `cnpj` is the CNPJ row of table `t`, the
  // CPF row follows it. `preencherZeros` fills a short number with zeros on the left.
  template <class G>
  void CNPJCPF(const TTabelaCamposNFe<G>& t, const TCampoNFe<G>& cnpj, std::string_view valor,
               int ocorrencia, bool preencherZeros = true) {
    const std::size_t i = static_cast<std::size_t>(&cnpj - t.campos.data());
    const std::string_view cpf = i + 1 < t.campos.size() && t.campos[i + 1].MesmoMembro(cnpj)
                          ? t.campos[i + 1].id
                          : cnpj.id;
    Gerador().GerarCNPJCPF(cnpj.id, cpf, valor, ocorrencia, preencherZeros);
  }

private:
  void Gerar(core::TTipoCampoXml tipo, std::string_view id, std::string_view tag, int min,
             int max, int ocorrencia, const core::TValorCampo& valor, std::string_view descricao) {
    w_.Gerador.GerarCampo(tipo, id, tag, static_cast<std::int16_t>(min),
                          static_cast<std::int16_t>(max), ocorrencia, valor, descricao);
  }
  // An attribute's value: a text trimmed (blanks at its ends would break the layout's pattern),
  // an integer in decimal, a code as its converter writes it.
  template <class G>
  static std::string ValorDoAtributo(const TCampoNFe<G>& f, const G& grupo) {
    if (f.tipo == TTipoCampoNFe::Codigo) return f.codigo->escrever(grupo);
    return f.tipo == TTipoCampoNFe::Inteiro ? std::to_string(grupo.*f.inteiro)
                                            : core::Trim(grupo.*f.texto);
  }
  // The alert of a field whose code the model did not know when the document was read.
  template <class G>
  void CodigoNaoReconhecido(const TCampoNFe<G>& f, const TPresencas& p) {
    Gerador().RegistrarAlerta(
        f.id, f.tag.texto, f.descricao,
        "Conteúdo inválido [" + std::string(p.CodigoLido(f.tag.presenca)) + "]");
  }
  // The size and presence alerts of an attribute, as those of an element.
  void ConferirAtributo(std::string_view id, std::string_view tag, int min, int max,
                        int ocorrencia, std::string_view valor, std::string_view descricao);

  TNFeW& w_;
  double versao_;
  TLeiauteNFe leiaute_;
};

}  // namespace fiscorra::document
