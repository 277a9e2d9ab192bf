#include "shell/qt_text.h"

#include "text/gbk.h"

namespace kestrune {

QString ToQString(std::string_view gbk) { return QString::fromStdString(GbkToUtf8(UpToNul(gbk))); }

std::string ToGbk(const QString& text) { return Utf8ToGbk(text.toStdString()); }

}  // namespace kestrune
