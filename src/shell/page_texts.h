// The fixed texts of the start and help pages.
#pragma once

#include <QString>

namespace kestrune {

QString IntroductionText();  // the read-only introduction box of the start page
// The start page's text view; practising: the program runs against the practice marketplace.
QString StartPageHtml(bool practising = false);
QString HelpPageHtml();  // the help page's text view

}  // namespace kestrune
