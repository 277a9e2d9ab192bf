// The one crossing between the core's GBK texts and Qt's QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kestrune {

// GBK bytes (up to the first NUL) -> QString.
QString ToQString(std::string_view gbk);
// QString -> GBK bytes; a character without a GBK form becomes "?".
std::string ToGbk(const QString& text);

}  // namespace kestrune
