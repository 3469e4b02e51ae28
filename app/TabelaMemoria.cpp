#include "app/TabelaMemoria.h"

#include <QDataStream>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"

namespace fiscorra::app {

namespace {

std::string Aparar(std::string s) {
  const auto i = s.find_first_not_of(' ');
  if (i == std::string::npos) return {};
  return s.substr(i, s.find_last_not_of(' ') + 1 - i);
}

const char* NomeTipo(TTipoCampo t) {
  switch (t) {
    case TTipoCampo::ftTexto: return "string";
    case TTipoCampo::ftInteiro: return "i4";
    case TTipoCampo::ftDataHora: return "dateTime";
    case TTipoCampo::ftData: return "date";
    case TTipoCampo::ftMoeda: return "r8";
    case TTipoCampo::ftBooleano: return "boolean";
  }
  return "string";
}

// Values in the packet are locale-independent: integers in decimal, dates and money as the
// shortest decimal text of their number, Booleans as TRUE/FALSE.
QString ValorParaPacote(const TCampo& c, const QVariant& v) {
  switch (c.Tipo) {
    case TTipoCampo::ftInteiro: return QString::number(v.toLongLong());
    case TTipoCampo::ftBooleano: return v.toBool() ? "TRUE" : "FALSE";
    case TTipoCampo::ftDataHora:
    case TTipoCampo::ftData:
    case TTipoCampo::ftMoeda: return QString::fromStdString(core::DoubleParaTexto(v.toDouble()));
    case TTipoCampo::ftTexto: break;
  }
  return v.toString();
}

QVariant ValorDoPacote(const TCampo& c, const QString& s) {
  const std::string t = s.toStdString();
  switch (c.Tipo) {
    case TTipoCampo::ftInteiro: {
      std::int64_t n = 0;
      if (!core::LerInteiro(t, n)) throw core::Exception("Valor inválido para o campo " + c.Nome + ": " + t);
      return QVariant(static_cast<qlonglong>(n));
    }
    case TTipoCampo::ftBooleano: return QVariant(s.compare("TRUE", Qt::CaseInsensitive) == 0);
    case TTipoCampo::ftDataHora:
    case TTipoCampo::ftData:
    case TTipoCampo::ftMoeda: {
      double d = 0;
      if (!core::LerDouble(t, d)) throw core::Exception("Valor inválido para o campo " + c.Nome + ": " + t);
      return QVariant(d);
    }
    case TTipoCampo::ftTexto: break;
  }
  return QVariant(s);
}

// A kept row (TLinhaGuardada): for each field in order, a mark and its value: nothing (null, false,
// true, a null text), 4 bytes (an int), 8 bytes (a long long, a double), or a length and bytes (a
// text in UTF-8; any other value in QDataStream's form). The nulls after the last value are left
// out, so an empty block is a row of nulls. Each value reads back as the value it was, type
// included.
enum TMarca : unsigned char { mNulo, mInt, mLongo, mReal, mFalso, mVerdadeiro, mTextoNulo, mTexto, mOutro };

void GravarTamanho(std::string& d, std::size_t n) {
  for (; n >= 0x80; n >>= 7) d.push_back(static_cast<char>((n & 0x7F) | 0x80));
  d.push_back(static_cast<char>(n));
}

std::size_t LerTamanho(const std::string& d, std::size_t& i) {
  std::size_t n = 0;
  for (int deslocamento = 0;; deslocamento += 7) {
    const auto b = static_cast<unsigned char>(d[i++]);
    n |= static_cast<std::size_t>(b & 0x7F) << deslocamento;
    if (!(b & 0x80)) return n;
  }
}

template <class T>
void GravarBruto(std::string& d, T v) {
  char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  d.append(b, sizeof v);
}

template <class T>
T LerBruto(const std::string& d, std::size_t& i) {
  T v;
  std::memcpy(&v, d.data() + i, sizeof v);
  i += sizeof v;
  return v;
}

void GravarBytes(std::string& d, const char* bytes, std::size_t n) {
  GravarTamanho(d, n);
  d.append(bytes, n);
}

std::string GuardarLinha(const TTabelaMemoria::TLinha& l) {
  std::size_t n = l.size();
  while (n > 0 && !l[n - 1].isValid()) --n;
  // Built in a buffer kept from row to row (growing a new one took several allocations a row).
  thread_local std::string d;
  d.clear();
  for (std::size_t c = 0; c < n; ++c) {
    const QVariant& v = l[c];
    switch (v.typeId()) {
      case QMetaType::UnknownType: d.push_back(mNulo); continue;
      case QMetaType::Int: d.push_back(mInt); GravarBruto<qint32>(d, v.toInt()); continue;
      case QMetaType::LongLong: d.push_back(mLongo); GravarBruto<qint64>(d, v.toLongLong()); continue;
      case QMetaType::Double: d.push_back(mReal); GravarBruto<double>(d, v.toDouble()); continue;
      case QMetaType::Bool: d.push_back(v.toBool() ? mVerdadeiro : mFalso); continue;
      case QMetaType::QString: {
        const QString t = v.toString();
        if (t.isNull()) {
          d.push_back(mTextoNulo);
          continue;
        }
        // UTF-8 gives back exactly the text it was made of, unless the text is not UTF-16.
        if (t.isValidUtf16()) {
          d.push_back(mTexto);
          // Encoded into a buffer kept from row to row, not into a new byte array per text.
          thread_local std::string u;
          QStringEncoder utf8(QStringEncoder::Utf8);
          u.resize(static_cast<std::size_t>(utf8.requiredSpace(t.size())));
          const char* fim = utf8.appendToBuffer(u.data(), t);
          GravarBytes(d, u.data(), static_cast<std::size_t>(fim - u.data()));
          continue;
        }
        break;
      }
      default: break;
    }
    QByteArray b;
    {
      QDataStream saida(&b, QIODevice::WriteOnly);
      saida << v;
    }
    d.push_back(mOutro);
    GravarBytes(d, b.constData(), static_cast<std::size_t>(b.size()));
  }
  // Only as many bytes as the row holds are kept.
  return std::string(d.data(), d.size());
}

QVariant LerValor(TMarca m, const std::string& d, std::size_t& i) {
  switch (m) {
    case mNulo: return {};
    case mInt: return QVariant(LerBruto<qint32>(d, i));
    case mLongo: return QVariant(static_cast<qlonglong>(LerBruto<qint64>(d, i)));
    case mReal: return QVariant(LerBruto<double>(d, i));
    case mFalso: return QVariant(false);
    case mVerdadeiro: return QVariant(true);
    case mTextoNulo: return QVariant(QString());
    case mTexto: {
      const std::size_t n = LerTamanho(d, i);
      i += n;
      return QVariant(QString::fromUtf8(d.data() + i - n, static_cast<qsizetype>(n)));
    }
    case mOutro: {
      const std::size_t n = LerTamanho(d, i);
      i += n;
      QVariant v;
      QDataStream entrada(QByteArray::fromRawData(d.data() + i - n, static_cast<qsizetype>(n)));
      entrada >> v;
      return v;
    }
  }
  return {};
}

// The UTF-16 length of a valid UTF-8 text (a row keeps its texts so): a unit for each
// character, two for one past U+FFFF.
qsizetype TamanhoEmUtf16(std::string_view utf8) {
  qsizetype n = 0;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    n += (b & 0xC0) != 0x80;
    n += b >= 0xF0;
  }
  return n;
}

void PularValor(TMarca m, const std::string& d, std::size_t& i) {
  switch (m) {
    case mInt: i += 4; return;
    case mLongo:
    case mReal: i += 8; return;
    case mTexto:
    case mOutro: {
      const std::size_t n = LerTamanho(d, i);
      i += n;
      return;
    }
    default: return;
  }
}

QVariant LerCampo(const std::string& d, std::size_t campo) {
  std::size_t i = 0;
  for (std::size_t c = 0; i < d.size(); ++c) {
    const auto m = static_cast<TMarca>(d[i++]);
    if (c == campo) return LerValor(m, d, i);
    PularValor(m, d, i);
  }
  return {};
}

// The kept row `d` opened into `l` (whose memory is used again: a folder load opens a row per file).
void AbrirLinha(const std::string& d, std::size_t campos, TTabelaMemoria::TLinha& l) {
  l.assign(campos, QVariant());
  std::size_t i = 0;
  for (std::size_t c = 0; i < d.size() && c < campos; ++c) l[c] = LerValor(static_cast<TMarca>(d[i++]), d, i);
}

int Comparar(const QVariant& a, const QVariant& b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
  const auto r = QVariant::compare(a, b);
  if (r == QPartialOrdering::Less) return -1;
  if (r == QPartialOrdering::Greater) return 1;
  return 0;
}

}  // namespace

std::string LerArquivoInteiro(const std::string& arquivo) {
  std::ifstream f(std::filesystem::path(arquivo), std::ios::binary);
  if (!f) throw core::Exception("Erro ao ler o arquivo: " + arquivo);
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) throw core::Exception("Erro ao ler o arquivo: " + arquivo);
  return s.str();
}

std::string LerArquivoComum(const std::string& arquivo, std::uintmax_t limite, bool comumNaListagem) {
  // Anything but a regular file is refused before it is opened (opening a device can act on
  // it). The open does not block either, so a FIFO swapped in meanwhile cannot hold the caller,
  // and the type is checked again on the opened descriptor. A folder's listing usually tells
  // the type without a further look-up of the path, which is a tenth of reading a small file.
  struct stat antes {};
  if (!comumNaListagem && ::stat(arquivo.c_str(), &antes) == 0 && !S_ISREG(antes.st_mode))
    throw core::Exception("não é um arquivo comum");
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw core::Exception(std::string("não foi possível abrir: ") + std::strerror(errno));
  struct FecharAoSair {
    int fd;
    ~FecharAoSair() { ::close(fd); }
  } fechar{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw core::Exception(std::string("não foi possível ler: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw core::Exception("não é um arquivo comum");
  const auto acima = [limite](std::uintmax_t tamanho) {
    return core::Exception("tem " + std::to_string(tamanho) + " bytes, acima do limite de " +
                           std::to_string(limite) + " bytes");
  };
  if (static_cast<std::uintmax_t>(st.st_size) > limite) throw acima(static_cast<std::uintmax_t>(st.st_size));
  std::string texto;
  // The bytes the file has now, read straight into the text: a further read only to meet its
  // end would cost a call for each file of a folder. A file that shrinks meanwhile ends where
  // it ends.
  if (const auto tamanho = static_cast<std::size_t>(st.st_size); tamanho > 0) {
    texto.resize(tamanho);
    const long long lidos = core::LerAte(fd, texto.data(), tamanho);
    if (lidos < 0) throw core::Exception(std::string("não foi possível ler: ") + std::strerror(errno));
    texto.resize(static_cast<std::size_t>(lidos));
    return texto;
  }
  // A file that tells no size (one the system makes as it is read) is read to its end.
  char bloco[65536];
  for (;;) {
    const ssize_t n = ::read(fd, bloco, sizeof bloco);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw core::Exception(std::string("não foi possível ler: ") + std::strerror(errno));
    if (n == 0) break;
    texto.append(bloco, static_cast<std::size_t>(n));
    // A file that grows while it is read stops at the limit too.
    if (texto.size() > limite) throw acima(texto.size());
  }
  return texto;
}

void TTabelaMemoria::CriarVazia() {
  FAgregados.clear();
  FLote = false;
  FLoteAlterado = false;
  FLinhas.clear();
  FVisao.clear();
  FPosicao = -1;
  FLinhaEditada = -1;
  FEstado = TEstadoTabela::dsNavegando;
  Avisar();
}

void TTabelaMemoria::Fechar() {
  FAgregados.clear();
  FLote = false;
  FLoteAlterado = false;
  FLinhas.clear();
  FVisao.clear();
  FPosicao = -1;
  FLinhaEditada = -1;
  FEstado = TEstadoTabela::dsInativa;
}

int TTabelaMemoria::IndiceCampo(std::string_view nome) const {
  // Names are nearly always given as the fields were made: those are found at once, before any
  // comparison without regard to letter case (every row filled and drawn asks for a dozen).
  for (std::size_t i = 0; i < Campos.size(); ++i)
    if (Campos[i].Nome == nome) return static_cast<int>(i);
  for (std::size_t i = 0; i < Campos.size(); ++i)
    if (core::CompararSemCaixa(Campos[i].Nome, nome) == 0) return static_cast<int>(i);
  return -1;
}

const TCampo& TTabelaMemoria::Campo(const std::string& nome) const {
  const int i = IndiceCampo(nome);
  if (i < 0) throw core::Exception("Campo não encontrado: " + nome);
  return Campos[static_cast<std::size_t>(i)];
}

void TTabelaMemoria::DefinirFiltro(const std::string& filtro) {
  std::vector<TTermo> termos;
  std::string resto = filtro;
  while (!resto.empty()) {
    const auto p = core::BuscarSemCaixa(resto, " AND ");
    std::string termo = Aparar(resto.substr(0, p));
    resto = p == std::string::npos ? std::string() : resto.substr(p + 5);
    if (termo.empty() || termo == "1=1") continue;
    TTermo t;
    const auto dif = termo.find("<>");
    const auto igual = termo.find('=');
    if (dif != std::string::npos && Aparar(termo.substr(dif + 2)) == "''") {
      t.campo = IndiceCampo(Aparar(termo.substr(0, dif)));
      t.naoVazio = true;
    } else if (igual != std::string::npos && dif == std::string::npos) {
      t.campo = IndiceCampo(Aparar(termo.substr(0, igual)));
      std::string v = Aparar(termo.substr(igual + 1));
      if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        t.valor = QString::fromStdString(v.substr(1, v.size() - 2));
      } else {
        std::int64_t n = 0;
        if (!core::LerInteiro(v, n)) throw core::Exception("Filtro inválido: " + termo);
        t.valor = static_cast<qlonglong>(n);
      }
    } else {
      throw core::Exception("Filtro inválido: " + termo);
    }
    if (t.campo < 0) throw core::Exception("Filtro inválido: " + termo);
    termos.push_back(std::move(t));
  }
  FTermos = std::move(termos);
  FFiltro = filtro;
  const int atual = FPosicao >= 0 ? FVisao[static_cast<std::size_t>(FPosicao)] : -1;
  Reconstruir(atual);
  Avisar();
}

QVariant TTabelaMemoria::Celula(int linha, int campo) const {
  if (linha == FLinhaEditada) return FAberta[static_cast<std::size_t>(campo)];
  return LerCampo(FLinhas[static_cast<std::size_t>(linha)], static_cast<std::size_t>(campo));
}

bool TTabelaMemoria::NumeroGuardado(int linha, int campo, std::optional<long long>& n) const {
  n.reset();
  if (linha == FLinhaEditada) {
    const QVariant& v = FAberta[static_cast<std::size_t>(campo)];
    if (v.isNull()) return true;
    if (v.typeId() != QMetaType::Int && v.typeId() != QMetaType::LongLong) return false;
    n = v.toLongLong();
    return true;
  }
  const std::string& d = FLinhas[static_cast<std::size_t>(linha)];
  std::size_t i = 0;
  for (int c = 0; i < d.size(); ++c) {
    const auto m = static_cast<TMarca>(d[i++]);
    if (c < campo) {
      PularValor(m, d, i);
      continue;
    }
    switch (m) {
      case mNulo: return true;
      case mInt: n = LerBruto<qint32>(d, i); return true;
      case mLongo: n = LerBruto<qint64>(d, i); return true;
      default: return false;
    }
  }
  return true;  // the nulls after a row's last value are not kept
}

bool TTabelaMemoria::PassaFiltro(int linha) const {
  for (const auto& t : FTermos) {
    const QVariant v = Celula(linha, t.campo);
    if (t.naoVazio) {
      if (v.isNull() || v.toString().isEmpty()) return false;
    } else if (t.valor.typeId() == QMetaType::LongLong) {
      if (v.isNull() || v.toLongLong() != t.valor.toLongLong()) return false;
    } else if (v.toString() != t.valor.toString()) {
      return false;
    }
  }
  return true;
}

void TTabelaMemoria::Reconstruir(int linhaAtual) {
  FAgregados.clear();
  FLoteAlterado = false;
  FVisao.clear();
  for (int i = 0; i < QuantidadeDeLinhas(); ++i)
    if (PassaFiltro(i)) FVisao.push_back(i);
  Ordenar(linhaAtual);
}

void TTabelaMemoria::Ordenar(int linhaAtual) {
  const int ci = NomeCampoIndice.empty() ? -1 : IndiceCampo(NomeCampoIndice);
  if (ci >= 0) {
    // Whole numbers (an invoice's number), the usual key, are read from the kept bytes and
    // sorted together with their rows, compared as numbers: a blank first, as Comparar orders it.
    struct TNumero {
      bool temValor;
      qlonglong valor;
      int linha;
    };
    std::vector<TNumero> numeros;
    numeros.reserve(FVisao.size());
    bool inteiros = true;
    for (int i : FVisao) {
      std::optional<qlonglong> n;
      if (!NumeroGuardado(i, ci, n)) {
        inteiros = false;
        break;
      }
      numeros.push_back({n.has_value(), n.value_or(0), i});
    }
    if (inteiros) {
      std::stable_sort(numeros.begin(), numeros.end(), [](const TNumero& a, const TNumero& b) {
        return a.temValor != b.temValor ? b.temValor : a.valor < b.valor;
      });
      for (std::size_t k = 0; k < numeros.size(); ++k) FVisao[k] = numeros[k].linha;
    } else {
      // Each row's key read once, not at every comparison.
      std::vector<QVariant> chaves(FLinhas.size());
      for (int i : FVisao) chaves[static_cast<std::size_t>(i)] = Celula(i, ci);
      std::stable_sort(FVisao.begin(), FVisao.end(), [&](int a, int b) {
        return Comparar(chaves[static_cast<std::size_t>(a)], chaves[static_cast<std::size_t>(b)]) < 0;
      });
    }
  }
  FPosicao = FVisao.empty() ? -1 : 0;
  for (std::size_t i = 0; i < FVisao.size(); ++i)
    if (FVisao[i] == linhaAtual) FPosicao = static_cast<int>(i);
}

void TTabelaMemoria::IrPara(int posicao) {
  if (FEstado == TEstadoTabela::dsEditando || FEstado == TEstadoTabela::dsIncluindo) Gravar();
  if (FVisao.empty()) return;
  FPosicao = std::clamp(posicao, 0, Contagem() - 1);
  Avisar();
}

bool TTabelaMemoria::Localizar(const std::string& campo, const QVariant& valor) {
  const int c = IndiceCampo(campo);
  if (c < 0) return false;
  for (std::size_t i = 0; i < FVisao.size(); ++i) {
    if (Comparar(Celula(FVisao[i], c), valor) == 0) {
      IrPara(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

QVariant TTabelaMemoria::ValorNaVisao(int posicao, const std::string& campo) const {
  return ValorNaVisao(posicao, IndiceCampo(campo));
}

QVariant TTabelaMemoria::ValorNaVisao(int posicao, int campo) const {
  if (campo < 0 || campo >= static_cast<int>(Campos.size()) || posicao < 0 || posicao >= Contagem()) return {};
  return Celula(FVisao[static_cast<std::size_t>(posicao)], campo);
}

std::vector<int> TTabelaMemoria::PosicoesNaOrdemGuardada() const {
  std::vector<int> posicaoDaLinha(FLinhas.size(), -1);
  for (std::size_t p = 0; p < FVisao.size(); ++p) posicaoDaLinha[static_cast<std::size_t>(FVisao[p])] = static_cast<int>(p);
  std::vector<int> r;
  r.reserve(FVisao.size());
  for (const int p : posicaoDaLinha)
    if (p >= 0) r.push_back(p);
  return r;
}

void TTabelaMemoria::ValoresNaVisao(int posicao, const std::vector<int>& campos, std::vector<QVariant>& valores,
                                    std::vector<qsizetype>* tamanhosDosTextos) const {
  valores.assign(campos.size(), QVariant());
  if (tamanhosDosTextos) tamanhosDosTextos->assign(campos.size(), -1);
  if (posicao < 0 || posicao >= Contagem()) return;
  const int linha = FVisao[static_cast<std::size_t>(posicao)];
  const auto valido = [&](int c) { return c >= 0 && c < static_cast<int>(Campos.size()); };
  if (linha == FLinhaEditada) {
    for (std::size_t k = 0; k < campos.size(); ++k) {
      if (!valido(campos[k])) continue;
      const QVariant& v = FAberta[static_cast<std::size_t>(campos[k])];
      if (tamanhosDosTextos && v.typeId() == QMetaType::QString)
        (*tamanhosDosTextos)[k] = v.toString().size();
      else
        valores[k] = v;
    }
    return;
  }
  const std::string& d = FLinhas[static_cast<std::size_t>(linha)];
  // Where each field asked for goes (the first place it was asked for), made once for the row
  // rather than searched for at every field.
  const int ultimo = campos.empty() ? -1 : *std::max_element(campos.begin(), campos.end());
  constexpr int kFora = -1;
  std::vector<int> destino(static_cast<std::size_t>(ultimo + 1), kFora);
  for (std::size_t k = campos.size(); k-- > 0;)
    if (valido(campos[k])) destino[static_cast<std::size_t>(campos[k])] = static_cast<int>(k);
  std::size_t i = 0;
  for (int c = 0; c <= ultimo && i < d.size(); ++c) {
    const auto m = static_cast<TMarca>(d[i++]);
    const int k = destino[static_cast<std::size_t>(c)];
    if (k == kFora) {
      PularValor(m, d, i);
    } else if (tamanhosDosTextos && (m == mTexto || m == mTextoNulo)) {
      qsizetype& tamanho = (*tamanhosDosTextos)[static_cast<std::size_t>(k)];
      tamanho = 0;
      if (m == mTexto) {
        const std::size_t n = LerTamanho(d, i);
        tamanho = TamanhoEmUtf16(std::string_view(d).substr(i, n));
        i += n;
      }
    } else {
      QVariant v = LerValor(m, d, i);
      // A text kept in another form (one that is not UTF-16) is measured as it is made.
      if (tamanhosDosTextos && v.typeId() == QMetaType::QString)
        (*tamanhosDosTextos)[static_cast<std::size_t>(k)] = v.toString().size();
      else
        valores[static_cast<std::size_t>(k)] = std::move(v);
    }
  }
  // A field asked for twice gets its value in each place.
  for (std::size_t k = 0; k < campos.size(); ++k)
    if (valido(campos[k]) && destino[static_cast<std::size_t>(campos[k])] != static_cast<int>(k)) {
      const auto primeiro = static_cast<std::size_t>(destino[static_cast<std::size_t>(campos[k])]);
      valores[k] = valores[primeiro];
      if (tamanhosDosTextos) (*tamanhosDosTextos)[k] = (*tamanhosDosTextos)[primeiro];
    }
}

QVariant TTabelaMemoria::ValorAtual(int campo) const {
  if (FLinhaEditada >= 0) return FAberta[static_cast<std::size_t>(campo)];
  if (FPosicao < 0) throw core::Exception("Tabela sem registro atual");
  return Celula(FVisao[static_cast<std::size_t>(FPosicao)], campo);
}

void TTabelaMemoria::Abrir(int linha) {
  AbrirLinha(FLinhas[static_cast<std::size_t>(linha)], Campos.size(), FAberta);
  FLinhaEditada = linha;
}

void TTabelaMemoria::Guardar() {
  FLinhas[static_cast<std::size_t>(FLinhaEditada)] = GuardarLinha(FAberta);
  FLinhaEditada = -1;
}

QVariant TTabelaMemoria::Valor(const std::string& campo) const {
  const int c = IndiceCampo(campo);
  if (c < 0) throw core::Exception("Campo não encontrado: " + campo);
  if (FLinhaEditada < 0 && FPosicao < 0) return {};
  // A calculated field is worked out as it is read: reading it is what fetches the row.
  if (Campos[static_cast<std::size_t>(c)].Calculado && FLinhaEditada < 0)
    const_cast<TTabelaMemoria*>(this)->CalcularLinhaAtual();
  return ValorAtual(c);
}

void TTabelaMemoria::CalcularLinhaAtual() {
  if (!AoCalcularCampos || FCalculando || FPosicao < 0) return;
  // The callback fills the row through DefinirValor, as it does a row being posted.
  // What it works out is kept with the row; a failure keeps the row as it was.
  struct Restaurar {
    TTabelaMemoria& t;
    ~Restaurar() {
      t.FLinhaEditada = -1;
      t.FCalculando = false;
    }
  } restaurar{*this};
  FCalculando = true;
  Abrir(FVisao[static_cast<std::size_t>(FPosicao)]);
  AoCalcularCampos(*this);
  Guardar();
}

std::string TTabelaMemoria::Texto(const std::string& campo) const {
  return Valor(campo).toString().toStdString();
}

long long TTabelaMemoria::Inteiro(const std::string& campo) const { return Valor(campo).toLongLong(); }

void TTabelaMemoria::DefinirValor(std::string_view campo, const QVariant& valor) {
  const int c = IndiceCampo(campo);
  if (c < 0) throw core::Exception("Campo não encontrado: " + std::string(campo));
  DefinirValor(c, valor);
}

void TTabelaMemoria::DefinirValor(int c, QVariant v) {
  if (c < 0 || c >= static_cast<int>(Campos.size()))
    throw core::Exception("Campo não encontrado: " + std::to_string(c));
  if (FLinhaEditada < 0) throw core::Exception("Tabela não está em edição");
  const TCampo& def = Campos[static_cast<std::size_t>(c)];
  // A text of no more UTF-16 units than the field holds characters fits as it is (every row of
  // a load sets several): only a longer one is counted in characters.
  const auto cabe = [&] {
    return v.metaType().id() == QMetaType::QString && v.toString().size() <= def.Tamanho;
  };
  if (def.Tipo == TTipoCampo::ftTexto && def.Tamanho > 0 && !v.isNull() && !cabe()) {
    const std::string s = v.toString().toStdString();
    if (core::Utf8Tamanho(s) > static_cast<std::size_t>(def.Tamanho))
      v = QString::fromStdString(core::Utf8Trecho(s, 0, static_cast<std::size_t>(def.Tamanho)));
  }
  if (FEstado == TEstadoTabela::dsEditando) FAgregados.clear();  // a row in view changes
  FAberta[static_cast<std::size_t>(c)] = std::move(v);
  Avisar();
}

void TTabelaMemoria::Incluir() {
  if (!Aberta()) throw core::Exception("Tabela fechada");
  if (FEstado == TEstadoTabela::dsEditando || FEstado == TEstadoTabela::dsIncluindo) Gravar();
  FLinhas.emplace_back();
  Abrir(QuantidadeDeLinhas() - 1);
  FEstado = TEstadoTabela::dsIncluindo;
  if (AposIncluir) AposIncluir();
  Avisar();
}

void TTabelaMemoria::Editar() {
  if (FEstado == TEstadoTabela::dsEditando || FEstado == TEstadoTabela::dsIncluindo) return;
  if (FPosicao < 0) throw core::Exception("Tabela sem registro atual");
  Abrir(FVisao[static_cast<std::size_t>(FPosicao)]);
  FEstado = TEstadoTabela::dsEditando;
}

void TTabelaMemoria::IniciarLote() {
  if (FEstado == TEstadoTabela::dsEditando || FEstado == TEstadoTabela::dsIncluindo) Gravar();
  FLote = true;
  FLoteAlterado = false;
}

void TTabelaMemoria::ConcluirLote() {
  if (!FLote) return;
  if (FEstado == TEstadoTabela::dsEditando || FEstado == TEstadoTabela::dsIncluindo) Gravar();
  FLote = false;
  const int atual = FPosicao >= 0 ? FVisao[static_cast<std::size_t>(FPosicao)] : -1;
  // The rows the batch added were judged by the filter and counted in the totals as they came:
  // unless a kept row changed meanwhile, only their order is left to make.
  if (FLoteAlterado)
    Reconstruir(atual);
  else
    Ordenar(atual);
  Avisar();
}

void TTabelaMemoria::AlterarLinha(int linha, const std::function<void()>& preencher) {
  if (linha < 0 || linha >= QuantidadeDeLinhas()) throw core::Exception("Linha inexistente: " + std::to_string(linha));
  if (FEstado == TEstadoTabela::dsEditando || FEstado == TEstadoTabela::dsIncluindo) Gravar();
  if (!Aberta()) throw core::Exception("Tabela fechada");
  const int atual = FPosicao >= 0 ? FVisao[static_cast<std::size_t>(FPosicao)] : -1;
  Abrir(linha);
  FEstado = TEstadoTabela::dsEditando;
  try {
    preencher();
  } catch (...) {
    FLinhaEditada = -1;
    FEstado = TEstadoTabela::dsNavegando;
    throw;
  }
  Guardar();
  FEstado = TEstadoTabela::dsNavegando;
  FAgregados.clear();
  // A batch orders and filters its view once, at its end.
  if (FLote)
    FLoteAlterado = true;
  else
    Reconstruir(atual);
  Avisar();
}

void TTabelaMemoria::Gravar() {
  if (FEstado != TEstadoTabela::dsEditando && FEstado != TEstadoTabela::dsIncluindo) return;
  const bool nova = FEstado == TEstadoTabela::dsIncluindo;
  if (AoCalcularCampos && !(FLote && nova)) AoCalcularCampos(*this);
  const int linha = FLinhaEditada;
  // A new row of a batch is judged and counted while it is still open, its values at hand
  // rather than read back from its kept bytes.
  const bool doLote = FLote && nova;
  const bool mostrada = doLote && PassaFiltro(linha);
  if (mostrada)
    for (auto& [campo, a] : FAgregados) Acumular(a, Celula(linha, campo));
  Guardar();
  FEstado = TEstadoTabela::dsNavegando;
  if (doLote) {
    // Appended to the view as it comes; ordered when the batch ends.
    if (mostrada) {
      FVisao.push_back(linha);
      FPosicao = Contagem() - 1;
    }
  } else {
    Reconstruir(linha);
  }
  if (AposGravar) AposGravar();
  Avisar();
}

void TTabelaMemoria::Cancelar() {
  if (FEstado == TEstadoTabela::dsIncluindo && FLote && FLinhaEditada == static_cast<int>(FLinhas.size()) - 1) {
    // A row of a batch not yet posted is not in the view: nothing else moves.
    FLinhas.pop_back();
    FLinhaEditada = -1;
    FEstado = TEstadoTabela::dsNavegando;
    Avisar();
    return;
  }
  if (FEstado == TEstadoTabela::dsIncluindo) {
    FLinhas.erase(FLinhas.begin() + FLinhaEditada);
  } else if (FEstado != TEstadoTabela::dsEditando) {
    return;
  }
  // The edited row's kept bytes were never touched: dropping what was open restores it.
  const int atual = FPosicao >= 0 && FPosicao < Contagem() ? FVisao[static_cast<std::size_t>(FPosicao)] : -1;
  FLinhaEditada = -1;
  FEstado = TEstadoTabela::dsNavegando;
  Reconstruir(atual);
  Avisar();
}

void TTabelaMemoria::Apagar() {
  if (FEstado == TEstadoTabela::dsIncluindo) { Cancelar(); return; }
  if (FEstado == TEstadoTabela::dsEditando) Cancelar();
  if (FPosicao < 0) return;
  const int linha = FVisao[static_cast<std::size_t>(FPosicao)];
  const int pos = FPosicao;
  FLinhas.erase(FLinhas.begin() + linha);
  Reconstruir(-1);
  if (!FVisao.empty()) FPosicao = std::min(pos, Contagem() - 1);
  if (AposApagar) AposApagar();
  Avisar();
}

void TTabelaMemoria::Acumular(TAgregado& a, const QVariant& v) {
  if (v.isNull()) return;
  ++a.naoNulos;
  // Money sums exactly in ten-thousandths.
  a.soma += a.somaInteira ? v.toLongLong() : core::Currency(v.toDouble()).Unidades();
  if (a.minimo.isNull() || Comparar(v, a.minimo) < 0) a.minimo = v;
  if (a.maximo.isNull() || Comparar(v, a.maximo) > 0) a.maximo = v;
}

const TTabelaMemoria::TAgregado& TTabelaMemoria::Agregado(int campo) const {
  for (const auto& [c, a] : FAgregados)
    if (c == campo) return a;
  TAgregado a;
  a.somaInteira = Campos[static_cast<std::size_t>(campo)].Tipo == TTipoCampo::ftInteiro;
  for (int i : FVisao) Acumular(a, Celula(i, campo));
  FAgregados.emplace_back(campo, std::move(a));
  return FAgregados.back().second;
}

QVariant TTabelaMemoria::Soma(const std::string& campo) const {
  const int c = IndiceCampo(campo);
  if (c < 0 || FVisao.empty()) return {};
  const TAgregado& a = Agregado(c);
  if (a.somaInteira) return a.soma;
  return core::Currency::DeUnidades(a.soma).ParaDouble();
}

int TTabelaMemoria::ContarNaoNulos(const std::string& campo) const {
  const int c = IndiceCampo(campo);
  if (c < 0) return 0;
  return Agregado(c).naoNulos;
}

QVariant TTabelaMemoria::Minimo(const std::string& campo) const {
  const int c = IndiceCampo(campo);
  if (c < 0) return {};
  return Agregado(c).minimo;
}

QVariant TTabelaMemoria::Maximo(const std::string& campo) const {
  const int c = IndiceCampo(campo);
  if (c < 0) return {};
  return Agregado(c).maximo;
}

std::string TTabelaMemoria::PacoteXml() const {
  QString saida;
  QXmlStreamWriter w(&saida);
  w.writeStartDocument("1.0", true);
  w.writeStartElement("DATAPACKET");
  w.writeAttribute("Version", "2.0");
  w.writeStartElement("METADATA");
  w.writeStartElement("FIELDS");
  for (const auto& c : Campos) {
    if (c.Calculado) continue;
    w.writeStartElement("FIELD");
    w.writeAttribute("attrname", QString::fromStdString(c.Nome));
    w.writeAttribute("fieldtype", NomeTipo(c.Tipo));
    if (c.Tipo == TTipoCampo::ftTexto) w.writeAttribute("WIDTH", QString::number(c.Tamanho));
    w.writeEndElement();
  }
  w.writeEndElement();
  // The current row comes back as the current one when the packet is loaded again.
  if (FPosicao >= 0 && FEstado == TEstadoTabela::dsNavegando) {
    w.writeStartElement("PARAMS");
    w.writeAttribute("LINHA_ATUAL", QString::number(FVisao[static_cast<std::size_t>(FPosicao)]));
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeStartElement("ROWDATA");
  for (int linha = 0; linha < QuantidadeDeLinhas(); ++linha) {
    w.writeStartElement("ROW");
    for (std::size_t i = 0; i < Campos.size(); ++i) {
      if (Campos[i].Calculado) continue;
      const QVariant v = Celula(linha, static_cast<int>(i));
      if (!v.isNull()) w.writeAttribute(QString::fromStdString(Campos[i].Nome), ValorParaPacote(Campos[i], v));
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndDocument();
  return saida.toStdString();
}

void TTabelaMemoria::CarregarPacoteXml(const std::string& xml) {
  // QXmlStreamReader resolves no external entity and loads no DTD.
  QXmlStreamReader r(QByteArray::fromStdString(xml));
  std::vector<std::string> linhas;
  bool pacote = false;
  int linhaAtual = -1;
  while (!r.atEnd()) {
    r.readNext();
    if (r.tokenType() == QXmlStreamReader::DTD) throw core::Exception("Pacote de dados inválido: DTD não aceito");
    if (!r.isStartElement()) continue;
    if (r.name() == u"DATAPACKET") pacote = true;
    if (r.name() == u"PARAMS") {
      bool ok = false;
      const int n = r.attributes().value(QStringLiteral("LINHA_ATUAL")).toInt(&ok);
      linhaAtual = ok ? n : -1;
    }
    if (r.name() != u"ROW") continue;
    TLinha l(Campos.size());
    for (const auto& a : r.attributes()) {
      const int c = IndiceCampo(a.name().toString().toStdString());
      if (c < 0 || Campos[static_cast<std::size_t>(c)].Calculado) continue;
      l[static_cast<std::size_t>(c)] = ValorDoPacote(Campos[static_cast<std::size_t>(c)], a.value().toString());
    }
    linhas.push_back(GuardarLinha(l));
  }
  if (r.hasError() || !pacote)
    throw core::Exception("Pacote de dados inválido: " +
                          (r.hasError() ? r.errorString().toStdString() : std::string("sem DATAPACKET")));
  FLinhas = std::move(linhas);
  FLinhaEditada = -1;
  FEstado = TEstadoTabela::dsNavegando;
  // A row named that no longer exists leaves the first one current.
  Reconstruir(linhaAtual);
  Avisar();
}

void TTabelaMemoria::SalvarEmArquivo(const std::string& arquivo) const {
  core::GravarArquivo(arquivo, PacoteXml());
}

void TTabelaMemoria::CarregarDeArquivo(const std::string& arquivo) {
  CarregarPacoteXml(LerArquivoInteiro(arquivo));
}

}  // namespace fiscorra::app
