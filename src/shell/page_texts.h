// The fixed texts of the start and help pages, and where the user guide is.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

QString IntroductionText();  // the read-only introduction box of the start page
// The start page's text view; practising: the program runs against the practice marketplace;
// packageFolder: the folder data packages go to by default, as the system writes it.
QString StartPageHtml(bool practising, const QString& packageFolder);
// The help page's text view when the user guide cannot be found.
QString HelpPageHtml();

// The user guide's file name, and the folders it is looked for in: the program's own folder (the
// Windows folder, a build), then the documentation folder of an installation beside it.
inline constexpr char kGuideFileName[] = "使用说明.md";
QStringList GuideFolders(const QString& programFolder);
// The guide in the first of GuideFolders(programFolder) that holds it; "" when none does.
QString FindGuideFile(const QString& programFolder);

}  // namespace kestrune
