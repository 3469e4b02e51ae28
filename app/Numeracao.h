#pragma once
// The numbering of the documents of a folder: which numbers each series of each issuer holds,
// and the numbers missing between them, the only ones the program offers for voiding.
//
// A series is one issuer (CNPJ and state), one model, one series and one environment: numbers
// of another series, another model or another issuer are no gap of it. A series's gaps lie
// between its lowest and its highest number, never past it (those are numbers still to be
// issued). Numbers known only from a file that could not be read (its access key recovered),
// and numbers SEFAZ registered as voided, are no gap either, but they never widen a series's
// range.

#include <QCoreApplication>

#include <compare>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fiscorra::app {

struct TSerieDoEmitente {
  std::string CNPJ;  // 14 digits
  int cUF = 0;       // state code
  int modelo = 0;    // 55 or 65
  int serie = 0;
  int tpAmb = 0;     // 1 production, 2 homologation
  auto operator<=>(const TSerieDoEmitente&) const = default;
};

struct TNumeroFaltante {
  TSerieDoEmitente Serie;
  int Numero = 0;
  std::string Linha;  // the line that stands for it in the voiding list
};

// What one series misses: how many numbers, between which.
struct TResumoDaSerie {
  TSerieDoEmitente Serie;
  std::string Texto;  // "NFC-e série 1", with the issuer or environment when they vary
  int Menor = 0, Maior = 0;
  long long Faltam = 0;
};

class TNumeracao {
  Q_DECLARE_TR_FUNCTIONS(TNumeracao)

 public:
  void Limpar();
  // A number held by a loaded document (its series's range reaches it).
  void RegistrarDocumento(const TSerieDoEmitente& serie, int numero);
  // A number known to be taken that does not widen its series's range.
  void RegistrarOcupado(const TSerieDoEmitente& serie, int numero);
  // Numbers SEFAZ voided, from `inicial` to `final` (a registered voiding); an empty range
  // (final below inicial) is none.
  void RegistrarInutilizacao(const TSerieDoEmitente& serie, int inicial, int final);
  // The numbers of the valid NF-e / NFC-e access keys found in the name or the text of a file
  // that could not be read; its environment is not known, so the number is held in both.
  // False when no key was found.
  bool RegistrarArquivoIlegivel(std::string_view nomeArquivo, std::string_view texto);

  // Lists the missing numbers again, series after series in ascending order, at most `limite`
  // in all (shared out so that every series with few gaps is listed whole); the summaries
  // count them all.
  void Calcular(long long limite);
  const std::vector<TNumeroFaltante>& Faltantes() const { return FFaltantes; }
  const std::vector<TResumoDaSerie>& Resumos() const { return FResumos; }
  long long TotalDeFaltantes() const;

  // The listed missing number a line of the voiding list stands for (blanks around and
  // between words do not matter); null when it names none.
  const TNumeroFaltante* Localizar(std::string_view linha) const;

  static std::string NomeDoModelo(int modelo);  // "NF-e", "NFC-e"

 private:
  struct TNumeros {
    std::vector<int> documentos;  // numbers of loaded documents (define the range)
    std::vector<int> ocupados;    // numbers known from unreadable files
    std::vector<std::pair<int, int>> inutilizadas;  // voided ranges, both ends included
  };
  std::string TextoDaSerie(const TSerieDoEmitente& serie) const;
  // " - CNPJ ..." / " - homologação": what tells this series from the others listed.
  std::string Distincao(const TSerieDoEmitente& serie) const;

  std::map<TSerieDoEmitente, TNumeros> FSeries;
  std::vector<TNumeroFaltante> FFaltantes;
  std::vector<TResumoDaSerie> FResumos;
  std::map<std::string, std::size_t, std::less<>> FPorLinha;
  // Which parts of a series vary among the series with gaps, so lines name them.
  bool FVariaEmitente = false, FVariaUF = false, FVariaAmbiente = false;
};

// The line text as the voiding list compares it: trimmed, inner blanks as one space.
std::string NormalizarLinha(std::string_view linha);

// Numbers as a person reads them: each one, consecutive runs of three or more as a range,
// ascending: "4 e 7", "4 a 7", "1 a 3, 7 e 9 a 11". Past `maximoDePartes` pieces the rest is
// counted: "..., 20 e mais 35 números até 90".
std::string TextoDosNumeros(std::vector<int> numeros, std::size_t maximoDePartes = 40);

}  // namespace fiscorra::app
