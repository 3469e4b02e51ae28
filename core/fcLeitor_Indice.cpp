// TIndiceXml: the elements of an XML text in one pass, and the character data of a field.

#include <algorithm>
#include <cstring>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "core/fcLeitor.h"

namespace fiscorra::core {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A character that may begin an element name (ASCII letters, "_", ":" and any byte of a
// multi-byte UTF-8 character).
bool InicioDeNome(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == ':' || b >= 0x80;
}

// Just past the construct that begins at `p` with "<!" or "<?" (a comment, CDATA section,
// processing instruction or declaration); the text's end when it is not closed.
std::size_t FimDeConstrucao(std::string_view s, std::size_t p) {
  auto ate = [&](std::string_view marca, std::size_t de) {
    const std::size_t f = s.find(marca, de);
    return f == npos ? s.size() : f + marca.size();
  };
  if (s[p + 1] == '?') return ate("?>", p + 2);
  if (s.compare(p, 4, "<!--") == 0) return ate("-->", p + 4);
  if (s.compare(p, 9, "<![CDATA[") == 0) return ate("]]>", p + 9);
  // A declaration such as <!DOCTYPE ...>, whose internal subset in brackets may hold ">".
  for (std::size_t i = p + 2; i < s.size(); ++i) {
    if (s[i] == '>') return i + 1;
    if (s[i] == '[') {
      const std::size_t f = s.find(']', i + 1);
      if (f == npos) return s.size();
      i = f;
    }
  }
  return s.size();
}

}  // namespace

std::uint32_t TIndiceXml::Chave(std::string_view nome) {
  std::uint32_t h = 2166136261u;
  for (const char c : nome) {
    h ^= static_cast<unsigned char>(MaiusculaAscii(c));
    h *= 16777619u;
  }
  return h;
}

TIndiceXml::TIndiceXml(std::string_view texto) : TIndiceXml(texto, false) {}

TIndiceXml::TIndiceXml(std::string_view texto, bool dobrarItens) : texto_(texto) {
  if (texto.size() >= 0xFFFFFFFFu) throw Exception("Texto XML grande demais para a leitura");
  const std::size_t n = texto.size();
  const char* base = texto.data();
  std::vector<std::uint32_t> abertos;
  elementos_.reserve(n / 48);
  chaves_.reserve(n / 48);
  // Inside a folded item: its open descendants (name offset and size), matched by end tags
  // before the elements of `abertos`, exactly as they would be on top of it.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> abertosDobrados;
  bool dobrando = false;

  auto fechar = [&](std::size_t k, std::size_t inicioFecho, std::size_t fim) {
    abertosDobrados.clear();
    dobrando = false;
    // Elements above k in the stack were never closed: they end where their parent does.
    while (abertos.size() > k + 1) {
      Elemento& e = elementos_[abertos.back()];
      e.inicioFecho = e.fimAbertura;
      e.depois = static_cast<std::uint32_t>(elementos_.size());
      abertos.pop_back();
    }
    Elemento& e = elementos_[abertos.back()];
    e.inicioFecho = static_cast<std::uint32_t>(inicioFecho);
    e.fim = static_cast<std::uint32_t>(fim);
    e.depois = static_cast<std::uint32_t>(elementos_.size());
    abertos.pop_back();
  };

  std::size_t p = 0;
  while (p < n) {
    const void* achado = std::memchr(base + p, '<', n - p);
    if (!achado) break;
    p = static_cast<std::size_t>(static_cast<const char*>(achado) - base);
    if (p + 1 >= n) break;
    const char c = texto[p + 1];
    if (c == '!' || c == '?') {
      p = FimDeConstrucao(texto, p);
      continue;
    }
    if (c == '/') {
      std::size_t q = p + 2;
      while (q < n && !Branco(texto[q]) && texto[q] != '>' && texto[q] != '<') ++q;
      const std::string_view nome = texto.substr(p + 2, q - (p + 2));
      const std::size_t gt = texto.find('>', q);
      const std::size_t fim = gt == npos ? n : gt + 1;
      bool dentro = false;
      for (std::size_t k = abertosDobrados.size(); k-- > 0;) {
        if (texto.substr(abertosDobrados[k].first, abertosDobrados[k].second) == nome) {
          abertosDobrados.resize(k);
          dentro = true;
          break;
        }
      }
      if (dentro) {
        p = fim;
        continue;
      }
      for (std::size_t k = abertos.size(); k-- > 0;) {
        if (Nome(abertos[k]) == nome) {
          fechar(k, p, fim);
          break;
        }
      }
      p = fim;
      continue;
    }
    if (!InicioDeNome(c)) {
      ++p;
      continue;
    }
    // A start tag: its name, then up to the ">" that is not inside a quoted value.
    std::size_t q = p + 1;
    while (q < n && !Branco(texto[q]) && texto[q] != '>' && texto[q] != '/' && texto[q] != '<')
      ++q;
    std::size_t r = q;
    char aspa = 0;
    bool malFormado = false;
    for (; r < n; ++r) {
      const char ch = texto[r];
      if (ch == '<') {
        malFormado = true;
        break;
      }
      if (aspa) {
        if (ch == aspa) aspa = 0;
      } else if (ch == '"' || ch == '\'') {
        aspa = ch;
      } else if (ch == '>') {
        break;
      }
    }
    if (malFormado) {
      if (aspa == 0) {  // "<a <b>": the first "<" is text
        ++p;
        continue;
      }
      // A quote left open: the tag ends at its first ">".
      r = texto.find('>', q);
      if (r == npos) break;
    }
    if (r >= n) break;  // a start tag never closed ends the readable text
    const bool vazio = r > q && texto[r - 1] == '/';
    if (dobrando) {
      // A descendant of a folded item: only its name is remembered.
      const std::string_view nome = texto.substr(p + 1, q - p - 1);
      // Kept sorted and without repeats (an item has a few dozen distinct names).
      const std::uint32_t chave = Chave(nome);
      const auto lugar = std::lower_bound(chavesDobradas_.begin(), chavesDobradas_.end(), chave);
      if (lugar == chavesDobradas_.end() || *lugar != chave) chavesDobradas_.insert(lugar, chave);
      if (nome.find(':') != npos) dobradoComPrefixo_ = true;
      for (std::size_t i = q; i < r - (vazio ? 1 : 0) && !dobradoComAtributos_; ++i)
        if (!Branco(texto[i])) dobradoComAtributos_ = true;
      if (!vazio)
        abertosDobrados.emplace_back(static_cast<std::uint32_t>(p + 1),
                                     static_cast<std::uint32_t>(q - p - 1));
      p = r + 1;
      continue;
    }
    Elemento e;
    e.inicio = static_cast<std::uint32_t>(p);
    e.fimAbertura = static_cast<std::uint32_t>(r + 1);
    e.tamanhoNome = static_cast<std::uint16_t>(std::min<std::size_t>(q - p - 1, 0xFFFF));
    e.pai = abertos.empty() ? -1 : static_cast<std::int32_t>(abertos.back());
    e.malFormado = malFormado;
    for (std::size_t i = q; i < r - (vazio ? 1 : 0); ++i) {
      if (!Branco(texto[i])) {
        e.atributos = true;
        break;
      }
    }
    const auto indice = static_cast<std::uint32_t>(elementos_.size());
    elementos_.push_back(e);
    chaves_.push_back(Chave(texto.substr(p + 1, e.tamanhoNome)));
    if (vazio) {
      Elemento& v = elementos_.back();
      v.inicioFecho = v.fimAbertura;
      v.fim = v.fimAbertura;
      v.depois = indice + 1;
    } else {
      abertos.push_back(indice);
      if (dobrarItens && e.pai >= 0 && Nome(indice) == "det" &&
          Nome(static_cast<std::size_t>(e.pai)) == "infNFe") {
        dobrando = true;
        dobrados_.push_back(indice);
      }
    }
    p = r + 1;
  }
  while (!abertos.empty()) {
    Elemento& e = elementos_[abertos.back()];
    e.inicioFecho = e.fimAbertura;
    e.depois = static_cast<std::uint32_t>(elementos_.size());
    abertos.pop_back();
  }
}

bool TIndiceXml::DobradoTem(std::uint32_t chave) const {
  return std::binary_search(chavesDobradas_.begin(), chavesDobradas_.end(), chave);
}

void TIndiceXml::ConferirDobrados(std::size_t de, std::size_t ate, std::uint32_t chave) const {
  if (dobrados_.empty() || !DobradoTem(chave)) return;
  const auto d = std::lower_bound(dobrados_.begin(), dobrados_.end(), de);
  if (d != dobrados_.end() && *d < ate) throw Incompleto();
}

void TIndiceXml::ConferirAtributosDobrados(std::size_t de, std::size_t ate) const {
  if (dobrados_.empty() || !dobradoComAtributos_) return;
  const auto d = std::lower_bound(dobrados_.begin(), dobrados_.end(), de);
  if (d != dobrados_.end() && *d < ate) throw Incompleto();
}

std::string_view TIndiceXml::Conteudo(std::size_t i) const {
  const Elemento& e = elementos_[i];
  if (e.fim == 0) return {};
  return texto_.substr(e.fimAbertura, e.inicioFecho - e.fimAbertura);
}

std::string_view TIndiceXml::Integral(std::size_t i) const {
  const Elemento& e = elementos_[i];
  const std::size_t fim = e.fim != 0 ? e.fim : texto_.size();
  return texto_.substr(e.inicio, fim - e.inicio);
}

std::size_t TIndiceXml::Buscar(std::size_t de, std::size_t ate, std::string_view nome) const {
  const std::uint32_t chave = Chave(nome);
  ate = std::min(ate, elementos_.size());
  for (std::size_t i = de; i < ate; ++i)
    if (chaves_[i] == chave && Nome(i) == nome) {
      ConferirDobrados(de, i, chave);
      return i;
    }
  ConferirDobrados(de, ate, chave);
  return npos;
}

std::size_t TIndiceXml::BuscarCampo(std::size_t de, std::size_t ate, std::string_view nome) const {
  const std::uint32_t chave = Chave(nome);
  ate = std::min(ate, elementos_.size());
  for (std::size_t i = de; i < ate; ++i)
    if (chaves_[i] == chave && !elementos_[i].atributos && IgualSemCaixa(Nome(i), nome)) {
      ConferirDobrados(de, i, chave);
      return i;
    }
  ConferirDobrados(de, ate, chave);
  return npos;
}

namespace {

// Walks the attributes of a start tag's text (after the name): calls `achou` with each name and
// its value (nullopt when the value is not closed); stops when `achou` returns true.
template <class F>
void PercorrerAtributos(std::string_view s, F&& achou) {
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (Branco(s[i]) || s[i] == '/')) ++i;
    if (i >= s.size() || s[i] == '>') return;
    const std::size_t inicioNome = i;
    while (i < s.size() && !Branco(s[i]) && s[i] != '=' && s[i] != '>') ++i;
    const std::string_view nome = s.substr(inicioNome, i - inicioNome);
    while (i < s.size() && Branco(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') {
      if (achou(nome, std::optional<std::string_view>())) return;
      continue;
    }
    ++i;
    while (i < s.size() && Branco(s[i])) ++i;
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) {
      achou(nome, std::optional<std::string_view>());
      return;  // an unquoted value: nothing after it can be told apart
    }
    const char aspa = s[i];
    const std::size_t fim = s.find(aspa, i + 1);
    if (fim == npos) {
      achou(nome, std::optional<std::string_view>());
      return;
    }
    if (achou(nome, std::optional<std::string_view>(s.substr(i + 1, fim - i - 1)))) return;
    i = fim + 1;
  }
}

}  // namespace

std::optional<std::string_view> TIndiceXml::Atributo(std::size_t i, std::string_view nome) const {
  const Elemento& e = elementos_[i];
  if (!e.atributos) return std::nullopt;
  const std::size_t de = e.inicio + 1 + e.tamanhoNome;
  std::optional<std::string_view> r;
  PercorrerAtributos(texto_.substr(de, e.fimAbertura - de), [&](std::string_view n, auto valor) {
    if (n != nome) return false;
    r = valor;
    return true;
  });
  return r;
}

std::string TIndiceXml::ValorDoAtributo(std::size_t i, std::string_view nome) const {
  std::string_view valor = Atributo(i, nome).value_or(std::string_view());
  while (!valor.empty() && valor.front() == ' ') valor.remove_prefix(1);
  return valor.empty() ? std::string() : DesfazerEntidadesXml(valor);
}

bool TIndiceXml::TemAtributo(std::size_t i, std::string_view nome) const {
  const Elemento& e = elementos_[i];
  if (!e.atributos) return false;
  const std::size_t de = e.inicio + 1 + e.tamanhoNome;
  bool tem = false;
  PercorrerAtributos(texto_.substr(de, e.fimAbertura - de), [&](std::string_view n, auto) {
    tem = n == nome;
    return tem;
  });
  return tem;
}

std::string TextoDoConteudoXml(std::string_view bruto, bool decodificar) {
  if (bruto.find('<') == npos) {
    if (decodificar) return DesfazerEntidadesXml(bruto);
    return Trim(bruto);
  }
  std::string r;
  r.reserve(bruto.size());
  auto texto = [&](std::string_view parte) {
    if (decodificar && parte.find('&') != npos)
      AcrescentarSemEntidadesXml(r, parte);
    else
      r.append(parte);
  };
  std::size_t i = 0;
  while (i < bruto.size()) {
    const std::size_t lt = bruto.find('<', i);
    if (lt == npos) {
      texto(bruto.substr(i));
      break;
    }
    texto(bruto.substr(i, lt - i));
    if (bruto.compare(lt, 9, "<![CDATA[") == 0) {
      const std::size_t f = bruto.find("]]>", lt + 9);
      r.append(bruto.substr(lt + 9, f == npos ? npos : f - (lt + 9)));
      i = f == npos ? bruto.size() : f + 3;
    } else if (lt + 1 < bruto.size() && (bruto[lt + 1] == '!' || bruto[lt + 1] == '?')) {
      i = FimDeConstrucao(bruto, lt);
    } else {
      // A child element's markup stays as written.
      const std::size_t gt = bruto.find('>', lt);
      const std::size_t fim = gt == npos ? bruto.size() : gt + 1;
      r.append(bruto.substr(lt, fim - lt));
      i = fim;
    }
  }
  return Trim(r);
}

}  // namespace fiscorra::core
