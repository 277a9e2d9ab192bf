#include "shell/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace kestrune {

bool InstallChineseTranslations(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  // A program folder carrying its own catalogues (the Windows one, copied beside the program)
  // comes first; else Qt's installed ones.
  const QString folders[] = {
      QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
      QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
  // Installed, it is kept by its parent, the application; one that loads nowhere goes here.
  auto translator = std::make_unique<QTranslator>(&app);
  for (const QString& folder : folders)
    if (translator->load(QStringLiteral("qtbase_zh_CN"), folder))
      return QCoreApplication::installTranslator(translator.release());
  return false;
}

}  // namespace kestrune
