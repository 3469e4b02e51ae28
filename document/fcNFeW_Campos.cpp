#include "document/fcNFeW_Campos.h"

namespace fiscorra::document {

using core::TTipoCampoXml;

core::TGerador& CamposNFe::Gerador() { return w_.Gerador; }
TNFe& CamposNFe::Nota() { return *w_.NFe; }
double CamposNFe::Versao() { return w_.NFe->infNFe.Versao(); }

void CamposNFe::Texto(std::string_view id, std::string_view tag, int min, int max,
                      int ocorrencia, std::string_view valor, std::string_view descricao) {
  w_.Gerador.GerarCampo(TTipoCampoXml::ctTexto, id, tag, static_cast<std::int16_t>(min),
                        static_cast<std::int16_t>(max), ocorrencia, valor, descricao);
}

void CamposNFe::Digitos(std::string_view id, std::string_view tag, int min, int max,
                        int ocorrencia, std::string_view valor, std::string_view descricao) {
  w_.Gerador.GerarCampo(TTipoCampoXml::ctDigitos, id, tag, static_cast<std::int16_t>(min),
                        static_cast<std::int16_t>(max), ocorrencia, valor, descricao);
}

void CamposNFe::Inteiro(std::string_view id, std::string_view tag, int min, int max,
                        int ocorrencia, long long valor, std::string_view descricao) {
  w_.Gerador.GerarCampo(TTipoCampoXml::ctInteiro, id, tag, static_cast<std::int16_t>(min),
                        static_cast<std::int16_t>(max), ocorrencia, valor, descricao);
}

void CamposNFe::Data(std::string_view id, std::string_view tag, int min, int max,
                     int ocorrencia, core::TDateTime valor, std::string_view descricao) {
  w_.Gerador.GerarCampo(TTipoCampoXml::ctData, id, tag, static_cast<std::int16_t>(min),
                        static_cast<std::int16_t>(max), ocorrencia, valor, descricao);
}

void CamposNFe::Decimal(TTipoCampoXml tipo, std::string_view id, std::string_view tag, int min,
                        int max, int ocorrencia, core::Currency valor,
                        std::string_view descricao) {
  w_.Gerador.GerarCampo(tipo, id, tag, static_cast<std::int16_t>(min),
                        static_cast<std::int16_t>(max), ocorrencia, valor, descricao);
}

void CamposNFe::Real(TTipoCampoXml tipo, std::string_view id, std::string_view tag, int min,
                     int max, int ocorrencia, double valor, std::string_view descricao) {
  w_.Gerador.GerarCampo(tipo, id, tag, static_cast<std::int16_t>(min),
                        static_cast<std::int16_t>(max), ocorrencia, valor, descricao);
}

void CamposNFe::ConferirAtributo(std::string_view id, std::string_view tag, int min, int max,
                                 int ocorrencia, std::string_view valor,
                                 std::string_view descricao) {
  const int tamanho = core::TamanhoTexto(valor);
  if (tamanho > max)
    w_.Gerador.RegistrarAlerta(id, tag, descricao, "Tamanho maior que o máximo permitido");
  else if (tamanho == 0 && ocorrencia != 0)
    w_.Gerador.RegistrarAlerta(id, tag, descricao, "Nenhum valor informado");
  else if (tamanho > 0 && tamanho < min)
    w_.Gerador.RegistrarAlerta(id, tag, descricao, "Tamanho menor que o mínimo permitido");
}

void CamposNFe::Percentual(std::string_view id, std::string_view tag, int ocorrencia,
                           core::Currency valor, std::string_view descricao) {
  if (Desde(3.10))
    Decimal(TTipoCampoXml::ctDecimal4, id, tag, 1, 7, ocorrencia, valor, descricao);
  else
    Decimal(TTipoCampoXml::ctDecimal2, id, tag, 1, 5, ocorrencia, valor, descricao);
}

}  // namespace fiscorra::document
