#pragma once
// Choices of the security facade (certificate/digest back-end, transport, XML signing and their
// presets), the digest, the certificate store location and the TLS protocol. The configuration
// stores them by ordinal, so the order of the values is part of the stored format. Their
// behaviour lives with the security subsystem; here they are only declared, with the name
// tables that messages and settings show.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/fcConversao.h"

namespace fiscorra::core {

// Preset of the three back-end choices; libCustom leaves them as they are.
enum class TSSLLib : std::uint8_t {
  libNone, libOpenSSL, libCapicom, libCapicomVexilSoap, libWinCrypt, libCustom
};

enum class TSSLCryptLib : std::uint8_t { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };

enum class TSSLHttpLib : std::uint8_t { httpNone, httpOpenSSL, httpWinINet, httpIndy, httpWinHttp };

// xsXmlSec is a valid choice that the facade rejects.
enum class TSSLXmlSignLib : std::uint8_t { xsNone, xsLibXml2, xsMsXmlCapicom, xsMsXml, xsXmlSec };

enum class TSSLDgst : std::uint8_t {
  dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512
};

// Same order as the store locations of the certificate store interface (memory 0, local
// machine 1, current user 2, Active Directory 3, smart card 4), which take the ordinal.
enum class TSSLStoreLocation : std::uint8_t {
  slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard
};

// TLS protocol choice; LT_all lets the library negotiate.
enum class TSSLType : std::uint8_t {
  LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_SSHv2
};

template <>
struct TabelaDeNomes<TSSLLib> {
  static constexpr std::array<std::string_view, 6> nomes{
      "libNone", "libOpenSSL", "libCapicom", "libCapicomVexilSoap", "libWinCrypt", "libCustom"};
};

template <>
struct TabelaDeNomes<TSSLCryptLib> {
  static constexpr std::array<std::string_view, 4> nomes{"cryNone", "cryOpenSSL", "cryCapicom",
                                                         "cryWinCrypt"};
};

template <>
struct TabelaDeNomes<TSSLHttpLib> {
  static constexpr std::array<std::string_view, 5> nomes{"httpNone", "httpOpenSSL", "httpWinINet",
                                                         "httpIndy", "httpWinHttp"};
};

template <>
struct TabelaDeNomes<TSSLXmlSignLib> {
  static constexpr std::array<std::string_view, 5> nomes{"xsNone", "xsLibXml2", "xsMsXmlCapicom",
                                                         "xsMsXml", "xsXmlSec"};
};

template <>
struct TabelaDeNomes<TSSLDgst> {
  static constexpr std::array<std::string_view, 8> nomes{
      "dgstMD2", "dgstMD4", "dgstMD5", "dgstRMD160", "dgstSHA", "dgstSHA1", "dgstSHA256",
      "dgstSHA512"};
};

template <>
struct TabelaDeNomes<TSSLStoreLocation> {
  static constexpr std::array<std::string_view, 5> nomes{
      "slMemory", "slLocalMachine", "slCurrentUser", "slActiveDirectory", "slSmartCard"};
};

template <>
struct TabelaDeNomes<TSSLType> {
  static constexpr std::array<std::string_view, 7> nomes{
      "LT_all", "LT_SSLv2", "LT_SSLv3", "LT_TLSv1", "LT_TLSv1_1", "LT_TLSv1_2", "LT_SSHv2"};
};

}  // namespace fiscorra::core
