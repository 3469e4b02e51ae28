#include "core/fcLeitor.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"

namespace fiscorra::core {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool MesmoTrecho(const auto& a, const auto& b) {
  return a.base.get() == b.base.get() && a.inicio == b.inicio && a.tamanho == b.tamanho;
}

// Trailing blanks and control characters (code 32 or below) removed.
std::string_view AparaFinal(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

std::string_view Apara(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  return AparaFinal(s);
}

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

const TLeitor::Mortos& TLeitor::MortosDe(const std::shared_ptr<const std::string>& base) {
  for (const Mortos& m : mortos_)
    if (m.base == base) return m;
  Mortos& m = mortos_[proximoMortos_];
  proximoMortos_ = (proximoMortos_ + 1) % mortos_.size();
  m.base = base;
  m.faixas.clear();
  const std::string_view s = base ? std::string_view(*base) : std::string_view();
  for (std::size_t p = s.find('<'); p != npos && p + 1 < s.size(); p = s.find('<', p)) {
    const char c = s[p + 1];
    if (c != '!' && c != '?') {
      ++p;
      continue;
    }
    const std::size_t fim = FimDaMarcacaoXml(s, p);
    m.faixas.emplace_back(p, fim);
    p = fim;
  }
  return m;
}

std::size_t TLeitor::FimSeMorto(const Mortos& m, std::size_t p) {
  if (m.faixas.empty()) return 0;
  auto it = std::upper_bound(m.faixas.begin(), m.faixas.end(), p,
                             [](std::size_t v, const auto& f) { return v < f.first; });
  if (it == m.faixas.begin()) return 0;
  --it;
  return p < it->second ? it->second : 0;
}

namespace {

// `fimMorto` for the text that starts `desloc` bytes into the one `fimMorto` knows: offsets
// in and out are the shorter text's.
template <class F>
auto Deslocado(F fimMorto, std::size_t desloc) {
  return [fimMorto, desloc](std::size_t p) -> std::size_t {
    const std::size_t f = fimMorto(desloc + p);
    return f == 0 ? 0 : f - desloc;
  };
}

// The first occurrence of `agulha` in s at or after `de` outside comments, processing
// instructions and CDATA; `fimMorto(p)` is the end (offset in s) of the dead range holding
// offset p, or 0.
template <class F>
std::size_t AcharVivo(std::string_view s, std::string_view agulha, std::size_t de, bool semCaixa,
                      const F& fimMorto) {
  while (de <= s.size()) {
    const std::size_t p = semCaixa ? BuscarSemCaixa(s, agulha, de) : s.find(agulha, de);
    if (p == npos) return npos;
    const std::size_t f = fimMorto(p);
    if (f == 0) return p;
    de = f;
  }
  return npos;
}

// The start tag "<" + tag: the first one written without attributes ("<tag>", blanks allowed
// before ">"), else the first with attributes ("<tag" and a blank or line break), else the
// first prefixed one ("<tag:"). With `soSemAtributos` only the first kind counts.
template <class F>
std::size_t AcharAbertura(std::string_view s, std::string_view tag, bool semCaixa,
                          bool soSemAtributos, const F& fimMorto) {
  const std::string agulha = "<" + std::string(tag);
  std::size_t primeiro[3] = {npos, npos, npos};
  for (std::size_t p = AcharVivo(s, agulha, 0, semCaixa, fimMorto); p != npos;
       p = AcharVivo(s, agulha, p + 1, semCaixa, fimMorto)) {
    std::size_t q = p + agulha.size();
    if (q >= s.size()) break;
    int tipo = -1;
    if (s[q] == '>') {
      tipo = 0;
    } else if (Branco(s[q])) {
      while (q < s.size() && Branco(s[q])) ++q;
      tipo = q < s.size() && s[q] == '>' ? 0 : 1;
    } else if (s[q] == ':') {
      tipo = 2;
    }
    if (tipo < 0 || primeiro[tipo] != npos) continue;
    primeiro[tipo] = p;
    if (tipo == 0) break;
  }
  if (soSemAtributos) return primeiro[0];
  for (const std::size_t p : primeiro)
    if (p != npos) return p;
  return npos;
}

// The end tag "</tag>" (blanks allowed before ">") at or after `de`, else, with `comPrefixo`,
// "</tag:"; `apos` is set just past its ">".
template <class F>
std::size_t AcharFechamento(std::string_view s, std::string_view tag, std::size_t de,
                            bool semCaixa, bool comPrefixo, std::size_t& apos, const F& fimMorto) {
  const std::string agulha = "</" + std::string(tag);
  for (std::size_t p = AcharVivo(s, agulha, de, semCaixa, fimMorto); p != npos;
       p = AcharVivo(s, agulha, p + 1, semCaixa, fimMorto)) {
    std::size_t q = p + agulha.size();
    while (q < s.size() && Branco(s[q])) ++q;
    if (q < s.size() && s[q] == '>') {
      apos = q + 1;
      return p;
    }
  }
  if (!comPrefixo) return npos;
  const std::size_t p = AcharVivo(s, agulha + ":", de, semCaixa, fimMorto);
  if (p != npos) {
    const std::size_t gt = s.find('>', p + agulha.size());
    apos = gt == npos ? s.size() : gt + 1;
  }
  return p;
}

// A date or time part, read strictly: optional sign and digits, nothing else.
int Parte(std::string_view conteudo, std::size_t posicao1, std::size_t tamanho) {
  const std::string_view parte =
      posicao1 - 1 < conteudo.size() ? conteudo.substr(posicao1 - 1, tamanho) : std::string_view();
  std::int64_t v = 0;
  if (!LerInteiro(parte, v) || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    throw EConvertError("'" + std::string(parte) + "' não é um número inteiro válido");
  return static_cast<int>(v);
}

TDateTime Data(std::string_view c, std::size_t pa, std::size_t pm, std::size_t pd) {
  return CodificarData(Parte(c, pa, 4), Parte(c, pm, 2), Parte(c, pd, 2));
}

TDateTime Hora(std::string_view c, std::size_t ph, std::size_t pn, std::size_t ps) {
  return CodificarHora(Parte(c, ph, 2), Parte(c, pn, 2), Parte(c, ps, 2));
}

}  // namespace

TLeitor::TLeitor() : arquivo_(std::make_shared<const std::string>()) {}

void TLeitor::SetArquivo(std::string texto) {
  // Made as a non-const string, so DevolverArquivo may move it out again.
  arquivo_ = std::make_shared<std::string>(std::move(texto));
}

std::string TLeitor::DevolverArquivo() {
  std::shared_ptr<const std::string> texto = std::move(arquivo_);
  *this = TLeitor();  // levels and group share the text; they go first
  if (texto.use_count() == 1 && !texto->empty())
    return std::move(const_cast<std::string&>(*texto));  // created non-const by SetArquivo
  return *texto;
}

void TLeitor::SetGrupo(std::string texto) {
  auto base = std::make_shared<const std::string>(std::move(texto));
  grupo_ = Trecho{base, 0, base->size()};
}

void TLeitor::RestaurarGrupo(int nivel) {
  TextosPorNivel(nivel);  // checks the level
  grupo_ = nivel == 0 ? Trecho{arquivo_, 0, arquivo_->size()}
                      : niveis_[static_cast<std::size_t>(nivel)];
}

std::string_view TLeitor::TextosPorNivel(int nivel) const {
  if (nivel < 0 || nivel >= kNiveis)
    throw Exception("Nível de leitura fora da faixa de 0 a 10: " + InteiroParaTexto(nivel));
  return niveis_[static_cast<std::size_t>(nivel)].Texto();
}

bool TLeitor::AbrirArquivo(const std::string& nomeArquivo) {
  // The file is read twice in blocks: once to size the text, once to fill it, so that memory
  // holds the text once (a file of lone CRs doubles in size, every break becoming CR LF).
  std::ifstream f(nomeArquivo, std::ios::binary);
  if (!f) throw Exception("Não foi possível abrir o arquivo: " + nomeArquivo);
  constexpr std::size_t kBloco = 1 << 16;
  std::string bloco(kBloco, '\0');
  auto lerBloco = [&]() -> std::string_view {
    f.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
    if (f.bad()) throw Exception("Erro ao ler o arquivo: " + nomeArquivo);
    return std::string_view(bloco.data(), static_cast<std::size_t>(f.gcount()));
  };
  std::string_view primeiro = lerBloco();
  const std::string cabecalho = MinusculasAscii(LerCabecalhoXml(primeiro.substr(0, 4096)));
  const bool oitoBits = cabecalho.find("iso-8859-1") != std::string::npos ||
                        cabecalho.find("windows-1252") != std::string::npos;

  // Each line ends in CR LF: a CR, an LF or a CR LF pair each end one line, and a last line
  // without a break gets one. `saida` is null while only counting.
  auto converter = [&](std::string_view parte, bool& crPendente, bool& linhaAberta,
                       std::string* saida) -> std::size_t {
    std::size_t tamanho = 0;
    for (const char c : parte) {
      if (crPendente && c == '\n') {
        crPendente = false;
        continue;
      }
      crPendente = false;
      if (c == '\r' || c == '\n') {
        crPendente = c == '\r';
        linhaAberta = false;
        tamanho += 2;
        if (saida) saida->append("\r\n");
        continue;
      }
      linhaAberta = true;
      const auto b = static_cast<unsigned char>(c);
      if (oitoBits && b >= 0x80) {
        const std::string u = Cp1252ParaUtf8(std::string_view(&c, 1));
        tamanho += u.size();
        if (saida) saida->append(u);
      } else {
        ++tamanho;
        if (saida) saida->push_back(c);
      }
    }
    return tamanho;
  };

  std::size_t total = 0;
  {
    bool cr = false, aberta = false;
    for (std::string_view parte = primeiro; !parte.empty(); parte = lerBloco())
      total += converter(parte, cr, aberta, nullptr);
    if (aberta) total += 2;
  }
  f.clear();
  f.seekg(0);
  std::string texto;
  texto.reserve(total);
  {
    bool cr = false, aberta = false;
    for (std::string_view parte = lerBloco(); !parte.empty(); parte = lerBloco())
      converter(parte, cr, aberta, &texto);
    if (aberta) texto.append("\r\n");
  }
  bloco = std::string();
  SetArquivo(std::move(texto));
  return true;
}

std::string_view TLeitor::ExtrairGrupo(int nivel, std::string_view tagInicioBruta,
                                       std::string_view tagFimBruta, int ocorrencia) {
  if (nivel < 1 || nivel >= kNiveis)
    throw Exception("Nível de leitura fora da faixa de 1 a 10: " + InteiroParaTexto(nivel));
  niveis_[0] = Trecho{arquivo_, 0, arquivo_->size()};
  const std::string tagInicio = Trim(tagInicioBruta);
  std::string tagFim = Trim(tagFimBruta);
  if (tagFim.empty()) tagFim = tagInicio;
  if (ocorrencia < 1) ocorrencia = 1;
  grupo_ = Trecho{};

  const Trecho pai = niveis_[static_cast<std::size_t>(nivel - 1)];
  const std::string_view texto = pai.Texto();
  Retomada& r = retomadas_[static_cast<std::size_t>(nivel)];
  const bool mesmoPedido = r.ocorrencia > 0 && MesmoTrecho(r.pai, pai) &&
                           r.tagInicio == tagInicio && r.tagFim == tagFim;

  if (mesmoPedido && r.ocorrencia == ocorrencia) {
    if (!r.achou) return {};
    niveis_[static_cast<std::size_t>(nivel)] = r.resultado;
    grupo_ = r.resultado;
    return grupo_.Texto();
  }

  const Mortos& mortos = MortosDe(pai.base);
  const auto fimMorto =
      Deslocado([&mortos](std::size_t p) { return FimSeMorto(mortos, p); }, pai.inicio);

  // Skip the earlier occurrences: each ends at the next "</tag>".
  std::size_t inicio = 0;
  int k = 1;
  if (mesmoPedido && r.ocorrencia < ocorrencia) {
    inicio = r.inicioTrabalho;
    k = r.ocorrencia;
  }
  while (k < ocorrencia && inicio != npos) {
    std::size_t apos = 0;
    const std::size_t p = AcharFechamento(texto, tagFim, inicio, false, false, apos, fimMorto);
    inicio = p == npos ? npos : apos;
    ++k;
  }
  r.pai = pai;
  r.tagInicio = tagInicio;
  r.tagFim = tagFim;
  r.ocorrencia = ocorrencia;
  r.inicioTrabalho = inicio;
  r.achou = false;
  r.resultado = Trecho{};
  if (inicio == npos) {
    r.ocorrencia = 0;  // past the last group: nothing to resume from
    return {};
  }

  // The start tag is searched only before the first end tag.
  std::size_t limite = 0;
  if (AcharFechamento(texto, tagFim, inicio, false, true, limite, fimMorto) == npos)
    limite = std::min(texto.size(), inicio + tagFim.size() + 3);
  const std::string_view trabalho = texto.substr(inicio, limite - inicio);
  const auto fimMortoTrabalho = Deslocado(fimMorto, inicio);

  const std::size_t s = AcharAbertura(trabalho, tagInicio, false, false, fimMortoTrabalho);
  if (s == npos) return {};

  const std::string_view resto = trabalho.substr(s);
  std::size_t fim = resto.size();
  const auto fimMortoResto = Deslocado(fimMortoTrabalho, s);
  AcharFechamento(resto, tagFim, 0, false, true, fim, fimMortoResto);
  const std::string_view grupo = AparaFinal(resto.substr(0, fim));

  r.achou = true;
  r.resultado = Trecho{pai.base, pai.inicio + inicio + s, grupo.size()};
  niveis_[static_cast<std::size_t>(nivel)] = r.resultado;
  grupo_ = r.resultado;
  return grupo_.Texto();
}

TVariante TLeitor::LerCampo(TTipoCampoXml tipo, std::string_view tagBruta,
                            std::string_view tagParadaBruta) {
  const std::string_view grupo = Grupo();
  const std::string tag = MaiusculasAscii(Trim(tagBruta));

  std::string_view conteudo;
  if (!grupo.empty() && !tag.empty()) {
    const Mortos& mortos = MortosDe(grupo_.base);
    const auto fimMorto =
        Deslocado([&mortos](std::size_t p) { return FimSeMorto(mortos, p); }, grupo_.inicio);
    const std::size_t inicio = AcharAbertura(grupo, tag, true, true, fimMorto);
    if (inicio != npos) {
      bool ausente = false;
      const std::string parada = Trim(tagParadaBruta);
      if (!parada.empty()) {
        // Only an occurrence before the field matters.
        const std::size_t p = AcharAbertura(grupo, parada, true, true, fimMorto);
        ausente = p != npos && p < inicio;
      }
      if (!ausente) {
        const std::size_t de = grupo.find('>', inicio) + 1;
        std::size_t apos = 0;
        const std::size_t ate = AcharFechamento(grupo, tag, 0, true, false, apos, fimMorto);
        if (ate != npos && ate >= de) conteudo = Apara(grupo.substr(de, ate - de));
      }
    }
  }
  // Answers are often read from a text whose references were decoded whole: a "<" left in a
  // field stands for itself.
  return ConverterCampoXml(tipo, tag, conteudo, true);
}

TVariante ConverterCampoXml(TTipoCampoXml tipo, std::string_view tag, std::string_view conteudo,
                            bool marcacaoDosFilhos) {
  if (tipo > ctDataHoraCompacta)
    throw Exception("Tag <" + MaiusculasAscii(tag) + "> com conteúdo inválido. " +
                    std::string(conteudo));

  if (conteudo.empty()) {
    if (tipo == ctTexto || tipo == ctDigitos) return TVariante(std::string());
    if (tipo == ctInteiro) return TVariante(0);
    return TVariante(0.0);
  }
  if (tipo == ctTexto) return TVariante(TextoDoConteudoXml(conteudo, marcacaoDosFilhos));
  // Every kind reads the content as XML gives it: markup inside it (CDATA, a comment) is not
  // part of the value, and references are decoded.
  std::string texto;
  if (PrimeiroDeTres(conteudo, '<', '&', '\r') != std::string_view::npos) {
    texto = TextoDoConteudoXml(conteudo, marcacaoDosFilhos);
    conteudo = texto;
  }

  switch (tipo) {
    case ctDigitos: return TVariante(std::string(conteudo));
    case ctInteiro: {
      const std::string digitos = ApenasDigitos(conteudo);
      std::int64_t v = 0;
      if (digitos.empty() || digitos.size() > 10 || !LerInteiro(digitos, v) ||
          v > std::numeric_limits<std::int32_t>::max())
        v = 0;
      return TVariante(v);
    }
    case ctData: return TVariante(Data(conteudo, 1, 6, 9));
    case ctDataHora: return TVariante(Data(conteudo, 1, 6, 9) + Hora(conteudo, 12, 15, 18));
    case ctHora: return TVariante(Hora(conteudo, 1, 4, 7));
    case ctDataCompacta: return TVariante(Data(conteudo, 1, 5, 7));
    case ctHoraCompacta: return TVariante(Hora(conteudo, 1, 3, 5));
    case ctDataBr: return TVariante(Data(conteudo, 7, 4, 1));
    case ctDataHoraCompacta:
      return TVariante(Data(conteudo, 1, 5, 7) + Hora(conteudo, 9, 11, 13));
    default: return TVariante(TextoParaValorOuPadrao(conteudo, 0));  // decimal kinds
  }
}

std::string TLeitor::LerCNPJCPF(std::string_view tagParada) {
  std::string r = LerCampo(ctTexto, "CNPJ", tagParada).Texto();
  if (Trim(r).empty()) r = LerCampo(ctTexto, "CPF", tagParada).Texto();
  return r;
}

std::size_t LocalizarAtributo(std::string_view nome, std::string_view texto, std::size_t inicio) {
  if (nome.empty()) return 0;
  const std::size_t de = inicio > 0 ? inicio - 1 : 0;
  if (de > texto.size()) return 0;
  std::size_t p;
  if (nome.back() == '=') {
    p = texto.find(nome, de);
  } else {
    const std::string comIgual = std::string(nome) + "=";
    p = texto.find(comIgual, de);
    if (p == npos) p = texto.find(std::string(nome) + " ", de);
  }
  return p == npos ? 0 : p + 1;
}

std::string TLeitor::LerAtributo(std::string_view nomeBruto, std::string_view tagBruta) {
  std::string nome = Trim(nomeBruto);
  if (!nome.empty() && nome.back() == '=')
    nome = Trim(std::string_view(nome).substr(0, nome.size() - 1));
  if (nome.empty()) return {};
  // "Reference URI": the attribute URI of a Reference element.
  std::string elemento;
  if (const std::size_t b = nome.find(' '); b != std::string::npos) {
    elemento = nome.substr(0, b);
    nome = Trim(std::string_view(nome).substr(b + 1));
  }
  const std::string tag = Trim(tagBruta);

  // Attributes are read from start tags only, never from text, comments or CDATA.
  const TIndiceXml indice(Grupo());
  // The first element from `de` on that carries the attribute.
  auto primeiroCom = [&](std::size_t de) {
    for (std::size_t i = de; i < indice.Quantidade(); ++i)
      if ((elemento.empty() || indice.NomeLocal(i) == elemento) && indice.TemAtributo(i, nome))
        return i;
    return npos;
  };
  std::size_t achado = primeiroCom(0);
  if (achado == npos) return {};
  // With a tag, the attribute is taken from that element on when one lies before it.
  if (!tag.empty()) {
    const std::size_t posTag = indice.BuscarLocal(0, indice.Quantidade(), tag);
    if (posTag != npos && achado < posTag) achado = primeiroCom(posTag);
    if (achado == npos) return {};
  }
  return indice.ValorDoAtributo(achado, nome);
}

}  // namespace fiscorra::core
