// The fixed texts of the start and help pages.
#pragma once

#include <QString>

namespace kestrune {

QString IntroductionText();  // the read-only introduction box of the start page
QString StartPageHtml();     // the start page's text view
QString HelpPageHtml();      // the help page's text view

}  // namespace kestrune
