#pragma once

#include <QLocale>

class QTranslator;

namespace quillo {

// Gives Qt's own texts (the standard buttons of message boxes, the folder dialog) the language of
// the locale, from the translations installed with Qt. Call it once the application exists.
// Returns the translator it installed, owned by the application, or nullptr when Qt has no
// translation for the locale (English, C, or the translations not installed): Qt's English stays.
QTranslator* InstallQtTranslations(const QLocale& locale = QLocale::system());

} // namespace quillo
