// Qt's own texts in the interface's language: the file and colour dialogs, the buttons of message
// boxes, the editors' context menus. The interface is Simplified Chinese whatever the system's locale,
// so Qt's texts are too; number and date formats keep following the user's locale.
#pragma once

class QCoreApplication;

namespace cueloom {

// Loads Qt's translation of its base module for Simplified Chinese from Qt's translations folder and
// installs it on the application, which owns it. False, and Qt's texts stay English, when the
// translations are not installed (Debian's qt6-translations-l10n).
bool installQtTranslations(QCoreApplication& application);

}  // namespace cueloom
