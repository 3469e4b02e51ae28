#include "app/Numeracao.h"

#include <algorithm>
#include <set>

#include "app/cadConfiguracoes.h"
#include "core/FscDFeUtil.h"
#include "core/fcAuxiliar.h"

namespace fiscorra::app {

namespace {

bool EhDigito(char c) { return c >= '0' && c <= '9'; }

int Inteiro(std::string_view digitos) {
  int n = 0;
  for (char c : digitos) n = n * 10 + (c - '0');
  return n;
}

// Every run of exactly 44 digits that is a valid access key of an NF-e or NFC-e.
template <class F>
void ParaCadaChave(std::string_view texto, F&& f) {
  std::size_t i = 0;
  while (i < texto.size()) {
    if (!EhDigito(texto[i])) {
      ++i;
      continue;
    }
    std::size_t fim = i;
    while (fim < texto.size() && EhDigito(texto[fim])) ++fim;
    const std::string_view chave = texto.substr(i, fim - i);
    if (chave.size() == 44 && core::ChecarChaveAcesso(chave)) {
      const std::string modelo = core::ModeloNaChave(chave);
      if (modelo == "55" || modelo == "65") f(chave);
    }
    i = fim;
  }
}

}  // namespace

std::string NormalizarLinha(std::string_view linha) {
  std::string r;
  bool branco = false;
  for (char c : linha) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      branco = !r.empty();
      continue;
    }
    if (branco) r += ' ';
    branco = false;
    r += c;
  }
  return r;
}

std::string TNumeracao::NomeDoModelo(int modelo) {
  if (modelo == 55) return "NF-e";
  if (modelo == 65) return "NFC-e";
  return tr("modelo %1").arg(modelo).toStdString();
}

void TNumeracao::Limpar() {
  FSeries.clear();
  FFaltantes.clear();
  FResumos.clear();
  FPorLinha.clear();
}

void TNumeracao::RegistrarDocumento(const TSerieDoEmitente& serie, int numero) {
  FSeries[serie].documentos.push_back(numero);
}

void TNumeracao::RegistrarOcupado(const TSerieDoEmitente& serie, int numero) {
  FSeries[serie].ocupados.push_back(numero);
}

bool TNumeracao::RegistrarArquivoIlegivel(std::string_view nomeArquivo, std::string_view texto) {
  bool achou = false;
  const auto registrar = [&](std::string_view chave) {
    achou = true;
    TSerieDoEmitente s;
    s.cUF = Inteiro(chave.substr(0, 2));
    s.CNPJ = std::string(chave.substr(6, 14));
    s.modelo = Inteiro(chave.substr(20, 2));
    s.serie = Inteiro(chave.substr(22, 3));
    const int numero = Inteiro(chave.substr(25, 9));
    for (int ambiente : {1, 2}) {
      s.tpAmb = ambiente;
      RegistrarOcupado(s, numero);
    }
  };
  ParaCadaChave(nomeArquivo, registrar);
  ParaCadaChave(texto, registrar);
  return achou;
}

std::string TNumeracao::TextoDaSerie(const TSerieDoEmitente& s) const {
  return NomeDoModelo(s.modelo) + tr(" série %1").arg(s.serie).toStdString() + Distincao(s);
}

std::string TNumeracao::Distincao(const TSerieDoEmitente& s) const {
  std::string t;
  if (FVariaEmitente || FVariaUF) {
    t += tr(" - CNPJ %1").arg(QString::fromStdString(FormatarCNPJ(s.CNPJ))).toStdString();
    if (FVariaUF) t += " (" + core::SiglaDoCodigoUF(s.cUF) + ")";
  }
  if (FVariaAmbiente) t += (s.tpAmb == 1 ? tr(" - produção") : tr(" - homologação")).toStdString();
  return t;
}

void TNumeracao::Calcular(long long limite) {
  FFaltantes.clear();
  FResumos.clear();
  FPorLinha.clear();
  // The gaps of each series: its documents' numbers bound the range, every number held (by a
  // document or an unreadable file) is taken out of it.
  struct TLacunas {
    const TSerieDoEmitente* serie;
    std::vector<int> documentos;
    std::vector<int> ocupados;
    long long faltam = 0;
  };
  std::vector<TLacunas> lacunas;
  for (auto& [serie, numeros] : FSeries) {
    if (numeros.documentos.empty()) continue;
    TLacunas l{&serie, numeros.documentos, numeros.ocupados};
    std::sort(l.documentos.begin(), l.documentos.end());
    l.documentos.erase(std::unique(l.documentos.begin(), l.documentos.end()), l.documentos.end());
    std::sort(l.ocupados.begin(), l.ocupados.end());
    l.ocupados.erase(std::unique(l.ocupados.begin(), l.ocupados.end()), l.ocupados.end());
    const int menor = l.documentos.front(), maior = l.documentos.back();
    l.faltam = static_cast<long long>(maior) - menor + 1 - static_cast<long long>(l.documentos.size());
    // Numbers held only by unreadable files, inside the range and not also a document's.
    for (int n : l.ocupados)
      if (n > menor && n < maior && !std::binary_search(l.documentos.begin(), l.documentos.end(), n)) --l.faltam;
    if (l.faltam > 0) lacunas.push_back(std::move(l));
  }

  // The lines name the issuer or the environment only when the series with gaps differ in it.
  std::set<std::string> cnpjs;
  std::set<std::pair<std::string, int>> estados;
  std::set<int> ambientes;
  for (const auto& l : lacunas) {
    cnpjs.insert(l.serie->CNPJ);
    estados.insert({l.serie->CNPJ, l.serie->cUF});
    ambientes.insert(l.serie->tpAmb);
  }
  FVariaEmitente = cnpjs.size() > 1;
  FVariaUF = estados.size() > cnpjs.size();
  FVariaAmbiente = ambientes.size() > 1;

  // At most `limite` lines in all, shared so that one series with a gap of millions does not
  // hide the few gaps of the others: each series gets an equal share of what is left, and the
  // share a series does not use passes to the larger ones.
  std::vector<long long> cota(lacunas.size());
  {
    std::vector<std::size_t> ordem(lacunas.size());
    for (std::size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
    std::sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) { return lacunas[a].faltam < lacunas[b].faltam; });
    long long resta = std::max(limite, 0LL);
    for (std::size_t k = 0; k < ordem.size(); ++k) {
      const long long parte = resta / static_cast<long long>(ordem.size() - k);
      cota[ordem[k]] = std::min(lacunas[ordem[k]].faltam, parte);
      resta -= cota[ordem[k]];
    }
  }
  for (std::size_t s = 0; s < lacunas.size(); ++s) {
    const auto& l = lacunas[s];
    const std::string texto = TextoDaSerie(*l.serie);
    FResumos.push_back({*l.serie, texto, l.documentos.front(), l.documentos.back(), l.faltam});
    long long listados = 0;
    const long long limiteDaSerie = cota[s];
    auto ocupado = l.ocupados.begin();
    for (std::size_t i = 1; i < l.documentos.size() && listados < limiteDaSerie; ++i)
      for (int n = l.documentos[i - 1] + 1; n < l.documentos[i] && listados < limiteDaSerie; ++n) {
        while (ocupado != l.ocupados.end() && *ocupado < n) ++ocupado;
        if (ocupado != l.ocupados.end() && *ocupado == n) continue;
        TNumeroFaltante f{*l.serie, n,
                          NomeDoModelo(l.serie->modelo) +
                              tr(" série %1 nº %2").arg(l.serie->serie).arg(n).toStdString() + Distincao(*l.serie)};
        FPorLinha.emplace(NormalizarLinha(f.Linha), FFaltantes.size());
        FFaltantes.push_back(std::move(f));
        ++listados;
      }
  }
}

long long TNumeracao::TotalDeFaltantes() const {
  long long total = 0;
  for (const auto& r : FResumos) total += r.Faltam;
  return total;
}

const TNumeroFaltante* TNumeracao::Localizar(std::string_view linha) const {
  const auto it = FPorLinha.find(NormalizarLinha(linha));
  return it == FPorLinha.end() ? nullptr : &FFaltantes[it->second];
}

}  // namespace fiscorra::app
