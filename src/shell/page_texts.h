// The fixed texts of the start and help pages, and where the user guide is.
#pragma once

#include <QString>

namespace kestrune {

QString IntroductionText();  // the read-only introduction box of the start page
// The start page's text view; practising: the program runs against the practice marketplace;
// packageFolder: the folder data packages go to by default, as the system writes it.
QString StartPageHtml(bool practising, const QString& packageFolder);
// The help page's text view when the user guide cannot be found.
QString HelpPageHtml();

// The user guide's file name (UTF-8).
inline constexpr char kGuideFileName[] = "使用说明.md";
// The user guide as a file: in the program's own folder (the Windows folder, a build), else in
// the documentation folder of an installation beside it (bin/../share/doc/kestrune); "" when
// neither holds it.
QString FindGuideFile(const QString& programFolder);

}  // namespace kestrune
