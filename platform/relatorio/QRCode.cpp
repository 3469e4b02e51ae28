/*
 * Turns a byte string into a black-and-white QImage of a QR code. libqrencode builds the module
 * grid, and each dark module becomes one black pixel inside a white square that is widened by the
 * quiet zone on every side.
 */
#include "platform/relatorio/QRCode.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <qrencode.h>

namespace fiscorra::platform {

QImage GerarImagemQRCode(std::string_view dados, int margem) {
  // The unique_ptr frees the encoder's result through QRcode_free on every exit, the throw
  // included. Version 0 lets the library choose the smallest symbol that holds the data.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
      QRcode_encodeData(static_cast<int>(dados.size()),
                        reinterpret_cast<const unsigned char*>(dados.data()), 0, QR_ECLEVEL_L),
      &QRcode_free);
  if (!qr) throw std::runtime_error("Não foi possível gerar o QR Code");
  // A negative margin counts as none. For example, a 21-module code with margem 1 gives a 23 by 23
  // image.
  margem = std::max(0, margem);
  const int lado = qr->width + 2 * margem;
  QImage img(lado, lado, QImage::Format_Mono);
  img.setColor(0, qRgb(255, 255, 255));
  img.setColor(1, qRgb(0, 0, 0));
  img.fill(0);
  for (int y = 0; y < qr->width; ++y) {
    for (int x = 0; x < qr->width; ++x) {
      // Bit 0 of each byte tells a dark module.
      if (qr->data[y * qr->width + x] & 1) img.setPixel(x + margem, y + margem, 1);
    }
  }
  return img;
}

}  // namespace fiscorra::platform
