/*
 * Finds the numbers missing from each issuer's series and phrases them as lines for the window.
 * Callers register, per series in FSeries, the numbers of documents read, the numbers held by
 * unreadable files (taken from access keys in a file's name or text) and voided ranges. Calcular
 * then rebuilds FResumos (one summary per series with gaps), FFaltantes (the listed missing
 * numbers, capped) and FPorLinha (normalised line to an index in FFaltantes). TotalDeFaltantes and
 * Localizar read these. Limpar also empties FSeries; Calcular keeps it.
 */
#include "app/Numeracao.h"

#include <algorithm>
#include <set>

#include "app/cadConfiguracoes.h"
#include "core/FscDFeUtil.h"
#include "core/fcAuxiliar.h"

namespace fiscorra::app {

namespace {

bool EhDigito(char c) { return c >= '0' && c <= '9'; }

// There is no sign or overflow check. The callers pass at most 9 digits taken from a validated
// key.
int Inteiro(std::string_view digitos) {
  int n = 0;
  for (char c : digitos) n = n * 10 + (c - '0');
  return n;
}

// Every run of exactly 44 digits that is a valid access key of an NF-e or NFC-e.
template <class F>
void ParaCadaChave(std::string_view texto, F&& f) {
  // Scans maximal digit runs: a 45-digit run is no key, nor is any 44-digit slice of it. A key
  // written twice is reported twice.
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
    // Jumps past the whole run, so each run is looked at once.
    i = fim;
  }
}

}  // namespace

// Collapses each whitespace run into one space and drops leading and trailing whitespace: "
// NF-e\t série 1 \n" becomes "NF-e série 1". A trailing run sets branco, but no character follows
// to emit it.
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

// Sorts and deduplicates, then groups consecutive numbers: runs of three or more become "a to b",
// shorter runs are listed singly. For example, {5,1,2,3,7,8} gives "1 a 3, 5, 7 e 8". At most
// maximoDePartes parts are listed, and at least one.
std::string TextoDosNumeros(std::vector<int> numeros, std::size_t maximoDePartes) {
  std::sort(numeros.begin(), numeros.end());
  numeros.erase(std::unique(numeros.begin(), numeros.end()), numeros.end());
  std::vector<std::string> partes;
  std::size_t i = 0;
  while (i < numeros.size() && partes.size() < std::max<std::size_t>(maximoDePartes, 1)) {
    std::size_t fim = i;
    while (fim + 1 < numeros.size() && numeros[fim + 1] == numeros[fim] + 1) ++fim;
    if (fim - i >= 2) {
      partes.push_back(TNumeracao::tr("%1 a %2").arg(numeros[i]).arg(numeros[fim]).toStdString());
      i = fim + 1;
    } else {
      partes.push_back(std::to_string(numeros[i]));
      ++i;
    }
  }
  // The leftover becomes one closing part. With maximoDePartes 2 on {1,2,3,5,7,8}, the parts are
  // "1 a 3" and "5" with two left, giving "1 a 3, 5 e mais 2 números até 8".
  if (i < numeros.size()) {
    const auto resto = static_cast<qulonglong>(numeros.size() - i);
    partes.push_back((resto == 1 ? TNumeracao::tr("o número %1").arg(numeros.back())
                                 : TNumeracao::tr("mais %1 números até %2").arg(resto).arg(numeros.back()))
                         .toStdString());
  }
  std::string r;
  for (std::size_t p = 0; p < partes.size(); ++p)
    r += (p == 0 ? "" : p + 1 == partes.size() ? TNumeracao::tr(" e ").toStdString() : ", ") + partes[p];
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
  // Creates the series' entry on first use. Duplicates are kept here and removed in Calcular.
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
    // The key's digits 0–1 give cUF, 6–19 the CNPJ, 20–21 the model, 22–24 the series and 25–33
    // the number.
    s.cUF = Inteiro(chave.substr(0, 2));
    s.CNPJ = std::string(chave.substr(6, 14));
    s.modelo = Inteiro(chave.substr(20, 2));
    s.serie = Inteiro(chave.substr(22, 3));
    const int numero = Inteiro(chave.substr(25, 9));
    // The key does not give the environment here, so the number is held in both 1 (production) and
    // 2 (homologation).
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
  // The CNPJ is added when the series with gaps differ in issuer or state, and the state code only
  // when one CNPJ appears in several states. These flags are the ones the last Calcular set.
  if (FVariaEmitente || FVariaUF) {
    t += tr(" - CNPJ %1").arg(QString::fromStdString(FormatarCNPJ(s.CNPJ))).toStdString();
    if (FVariaUF) t += " (" + core::SiglaDoCodigoUF(s.cUF) + ")";
  }
  if (FVariaAmbiente) t += (s.tpAmb == 1 ? tr(" - produção") : tr(" - homologação")).toStdString();
  return t;
}

void TNumeracao::RegistrarInutilizacao(const TSerieDoEmitente& serie, int inicial, int final) {
  // A reversed range is ignored.
  if (final < inicial) return;
  FSeries[serie].inutilizadas.emplace_back(inicial, final);
}

void TNumeracao::Calcular(long long limite) {
  FFaltantes.clear();
  FResumos.clear();
  FPorLinha.clear();
  // The gaps of each series: its documents' numbers bound the range; every number held
  // otherwise (an unreadable file's, a voided one) is taken out of it. Those are kept as
  // disjoint ranges, so a voiding of millions of numbers costs no more than one of a single
  // number.
  struct TLacunas {
    const TSerieDoEmitente* serie;
    std::vector<int> documentos;
    std::vector<std::pair<long long, long long>> tomados;  // disjoint, ascending
    long long faltam = 0;
  };
  std::vector<TLacunas> lacunas;
  for (auto& [serie, numeros] : FSeries) {
    // With no document there is no range to search, so whatever is held or voided in that series
    // is ignored.
    if (numeros.documentos.empty()) continue;
    TLacunas l{&serie, numeros.documentos, {}};
    std::sort(l.documentos.begin(), l.documentos.end());
    l.documentos.erase(std::unique(l.documentos.begin(), l.documentos.end()), l.documentos.end());
    std::vector<std::pair<long long, long long>> faixas;
    faixas.reserve(numeros.ocupados.size() + numeros.inutilizadas.size());
    for (int n : numeros.ocupados) faixas.emplace_back(n, n);
    for (const auto& [de, ate] : numeros.inutilizadas) faixas.emplace_back(de, ate);
    std::sort(faixas.begin(), faixas.end());
    // Ranges that overlap or touch merge: (3,5) and (6,9) become (3,9), since 6 ≤ 5+1.
    for (const auto& f : faixas)
      if (!l.tomados.empty() && f.first <= l.tomados.back().second + 1)
        l.tomados.back().second = std::max(l.tomados.back().second, f.second);
      else
        l.tomados.push_back(f);
    const long long menor = l.documentos.front(), maior = l.documentos.back();
    // The first count is the range's size less its distinct documents. Documents 10, 12 and 15
    // give 15-10+1-3 = 3 (11, 13, 14).
    l.faltam = maior - menor + 1 - static_cast<long long>(l.documentos.size());
    // Numbers held otherwise, strictly inside the range and not also a document's.
    auto doc = l.documentos.begin();
    for (const auto& [de, ate] : l.tomados) {
      // Held ranges are clipped to the interior, because both ends are documents. Each clipped
      // range removes its size less the documents inside it. Continuing the example, held (13,20)
      // clips to (13,14) with no document inside, leaving 3-2 = 1 missing (11).
      const long long a = std::max(de, menor + 1), b = std::min(ate, maior - 1);
      if (a > b) continue;
      // Both lists ascend, so each search starts where the previous range stopped.
      doc = std::lower_bound(doc, l.documentos.end(), a);
      const auto fimDocs = std::upper_bound(doc, l.documentos.end(), b);
      l.faltam -= (b - a + 1) - (fimDocs - doc);
      doc = fimDocs;
    }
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
  // Set when some CNPJ appears with two states, so that the (CNPJ, state) pairs outnumber the
  // CNPJs.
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
    // Series go smallest gap count first. Each gets the remaining budget split evenly among the
    // series not yet served, capped at its own count. With limite 100 and counts 5, 40 and 1000,
    // the shares are 5, min(40, 95/2=47)=40 and 55. A negative limite counts as 0.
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
    // The summary carries the full count even when fewer lines are listed.
    FResumos.push_back({*l.serie, texto, l.documentos.front(), l.documentos.back(), l.faltam});
    long long listados = 0;
    const long long limiteDaSerie = cota[s];
    auto tomado = l.tomados.begin();
    // Walks the gaps between consecutive documents in order. `tomado` only moves forward because n
    // only grows.
    for (std::size_t i = 1; i < l.documentos.size() && listados < limiteDaSerie; ++i)
      for (long long n = static_cast<long long>(l.documentos[i - 1]) + 1; n < l.documentos[i] && listados < limiteDaSerie;
           ++n) {
        while (tomado != l.tomados.end() && tomado->second < n) ++tomado;
        if (tomado != l.tomados.end() && tomado->first <= n) {
          // n lands on the range's last number, and ++n then steps past it.
          n = tomado->second;  // past the whole range held
          continue;
        }
        const int numero = static_cast<int>(n);
        TNumeroFaltante f{*l.serie, numero,
                          NomeDoModelo(l.serie->modelo) +
                              tr(" série %1 nº %2").arg(l.serie->serie).arg(numero).toStdString() + Distincao(*l.serie)};
        // Keyed by the normalised line, so Localizar finds it despite spacing. The value is the
        // index this entry gets in FFaltantes.
        FPorLinha.emplace(NormalizarLinha(f.Linha), FFaltantes.size());
        FFaltantes.push_back(std::move(f));
        ++listados;
      }
  }
}

long long TNumeracao::TotalDeFaltantes() const {
  long long total = 0;
  // Sums the full counts, so the total can exceed the number of lines listed.
  for (const auto& r : FResumos) total += r.Faltam;
  return total;
}

const TNumeroFaltante* TNumeracao::Localizar(std::string_view linha) const {
  const auto it = FPorLinha.find(NormalizarLinha(linha));
  // The pointer goes into FFaltantes, which the next Calcular or Limpar clears.
  return it == FPorLinha.end() ? nullptr : &FFaltantes[it->second];
}

}  // namespace fiscorra::app
