#include "core/fcLeitor.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/ListaTexto.h"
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

// Just past the end tag found at `p` by "</" + tag + ">" or "</" + tag + ":" (up to its ">").
// `fim` is the text's end, returned when the ">" is missing.
std::size_t AposFechamento(std::string_view s, std::size_t p, std::size_t tamanhoMarca,
                           bool comDoisPontos) {
  if (!comDoisPontos) return p + tamanhoMarca;
  const std::size_t gt = s.find('>', p + tamanhoMarca);
  return gt == npos ? s.size() : gt + 1;
}

// The end tag in `s` from `de` on: "</tag>", else "</tag:". Sets `apos` past it.
std::size_t BuscarFechamento(std::string_view s, std::size_t de, const std::string& fechaGt,
                             const std::string& fechaDp, std::size_t& apos) {
  std::size_t p = s.find(fechaGt, de);
  if (p != npos) {
    apos = AposFechamento(s, p, fechaGt.size(), false);
    return p;
  }
  p = s.find(fechaDp, de);
  if (p != npos) apos = AposFechamento(s, p, fechaDp.size(), true);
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
  arquivo_ = std::make_shared<const std::string>(std::move(texto));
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
  std::ifstream f(nomeArquivo, std::ios::binary);
  if (!f) throw Exception("Não foi possível abrir o arquivo: " + nomeArquivo);
  std::ostringstream conteudo;
  conteudo << f.rdbuf();
  if (f.bad()) throw Exception("Erro ao ler o arquivo: " + nomeArquivo);
  std::string texto = conteudo.str();
  const std::string cabecalho = MinusculasAscii(LerCabecalhoXml(texto));
  if (cabecalho.find("iso-8859-1") != std::string::npos ||
      cabecalho.find("windows-1252") != std::string::npos)
    texto = Cp1252ParaUtf8(texto);
  TStringList linhas;
  linhas.SetText(texto);
  SetArquivo(linhas.Text());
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

  // Skip the earlier occurrences: each ends at the next "</tag>".
  const std::string fechaGt = "</" + tagFim + ">";
  const std::string fechaDp = "</" + tagFim + ":";
  std::size_t inicio = 0;
  int k = 1;
  if (mesmoPedido && r.ocorrencia < ocorrencia) {
    inicio = r.inicioTrabalho;
    k = r.ocorrencia;
  }
  while (k < ocorrencia && inicio != npos) {
    const std::size_t p = texto.find(fechaGt, inicio);
    inicio = p == npos ? npos : p + fechaGt.size();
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
  if (BuscarFechamento(texto, inicio, fechaGt, fechaDp, limite) == npos)
    limite = std::min(texto.size(), inicio + tagFim.size() + 3);
  const std::string_view trabalho = texto.substr(inicio, limite - inicio);

  std::size_t s = trabalho.find("<" + tagInicio + ">");
  if (s == npos) s = trabalho.find("<" + tagInicio + " ");
  if (s == npos) s = trabalho.find("<" + tagInicio + ":");
  if (s == npos) return {};

  const std::string_view resto = trabalho.substr(s);
  std::size_t fim = resto.size();
  BuscarFechamento(resto, 0, fechaGt, fechaDp, fim);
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
  const std::string abre = "<" + tag + ">";
  const std::string fecha = "</" + tag + ">";

  std::string_view conteudo;
  const std::size_t inicio = BuscarSemCaixa(grupo, abre);
  if (inicio != npos) {
    bool ausente = false;
    const std::string parada = Trim(tagParadaBruta);
    if (!parada.empty()) {
      const std::string marca = "<" + parada + ">";
      // Only an occurrence before the field matters.
      ausente = BuscarSemCaixa(grupo.substr(0, inicio + marca.size() - 1), marca) != npos;
    }
    if (!ausente) {
      const std::size_t de = inicio + abre.size();
      const std::size_t ate = BuscarSemCaixa(grupo, fecha);
      if (ate != npos && ate >= de) conteudo = Apara(grupo.substr(de, ate - de));
    }
  }

  if (tipo > ctDataHoraCompacta)
    throw Exception("Tag <" + tag + "> com conteúdo inválido. " + std::string(conteudo));

  if (conteudo.empty()) {
    if (tipo == ctTexto || tipo == ctDigitos) return TVariante(std::string());
    if (tipo == ctInteiro) return TVariante(0);
    return TVariante(0.0);
  }

  switch (tipo) {
    case ctTexto: return TVariante(DesfazerEntidadesXml(conteudo));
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
  const std::string nome = Trim(nomeBruto);
  if (nome.empty()) return {};
  const std::string_view grupo = Grupo();
  const std::string tag = Trim(tagBruta);
  const std::size_t achouTag = tag.empty() ? npos : grupo.find(tag);
  const std::size_t posTag = achouTag == npos ? 0 : achouTag + 1;
  std::size_t posAtributo = LocalizarAtributo(nome, grupo, 1);
  if (posTag > 0 && posAtributo > 0 && posAtributo < posTag)
    posAtributo = LocalizarAtributo(nome, grupo, posTag);
  if (posAtributo == 0) return {};

  const std::string_view depois = Apara(grupo.substr(posAtributo - 1 + nome.size()));
  const std::size_t aspa = depois.find_first_of("\"'");
  if (aspa == npos) return {};
  const std::size_t fecha = depois.find(depois[aspa], aspa + 1);
  if (fecha == npos) return {};
  std::string_view valor = depois.substr(aspa + 1, fecha - aspa - 1);
  while (!valor.empty() && valor.front() == ' ') valor.remove_prefix(1);
  if (valor.empty()) return {};
  return DesfazerEntidadesXml(valor);
}

}  // namespace fiscorra::core
