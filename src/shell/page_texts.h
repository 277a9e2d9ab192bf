// The fixed texts of the start and help pages.
#pragma once

#include <QString>

namespace kestrune {

QString IntroductionText();  // the read-only introduction box of the start page
// The start page's text view; practising: the program runs against the practice marketplace;
// packageFolder: the folder data packages go to by default, as the system writes it.
QString StartPageHtml(bool practising, const QString& packageFolder);
QString HelpPageHtml();  // the help page's text view

}  // namespace kestrune
