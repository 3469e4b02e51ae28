#pragma once
// QR codes (ISO/IEC 18004) through libqrencode.

#include <string_view>

#include <QImage>

namespace fiscorra::platform {

// The data encoded in byte mode with error-correction level L, as a picture of one pixel per
// module with a quiet zone of `margem` modules: dark modules black, the rest white. Raises
// std::runtime_error when the data does not fit a QR code.
QImage GerarImagemQRCode(std::string_view dados, int margem = 1);

}  // namespace fiscorra::platform
