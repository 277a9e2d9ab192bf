// Qt's own texts (file dialogs, standard buttons, the edit boxes' menus) in Chinese whatever
// the system's locale: the program speaks Chinese everywhere.
#pragma once

class QCoreApplication;

namespace kestrune {

// Loads Qt's zh_CN catalogue from translations/ beside the program, else from Qt's translations
// folder, and makes Chinese the default locale; false when neither has it (Qt then keeps its
// English texts).
bool InstallChineseTranslations(QCoreApplication& app);

}  // namespace kestrune
