/*
 * Installs Qt's translation for one locale after another and compares the button captions of a
 * freshly built message box. The German cases pass only where Qt's qtbase translations are
 * installed.
 */
#include "quillo/QtTranslations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace quillo;

TEST(QtTranslations, StandardButtonsSpeakTheLocalesLanguageAndEnglishStaysWithoutATranslation) {
    int argc = 1;
    char name[] = "msgbox_tests";
    char* argv[] = {name, nullptr};
    // Must exist before the loop: the translators become its children and message boxes are
    // widgets.
    QApplication app(argc, argv);
    // Austria expects the German captions because load() falls back from the full locale name to
    // the bare language, from qtbase_de_AT to qtbase_de.
    struct Case {
        QLocale locale;
        bool translated;
        const char *yes, *no, *cancel;
    } const cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), true, "&Ja", "&Nein", "Abbrechen"},
        {QLocale(QLocale::German, QLocale::Austria), true, "&Ja", "&Nein", "Abbrechen"},
        {QLocale::c(), false, "&Yes", "&No", "Cancel"},
    };
    for (const Case& c : cases) {
        QTranslator* translator = InstallQtTranslations(c.locale);
        EXPECT_EQ(translator != nullptr, c.translated) << qPrintable(c.locale.name());
        QMessageBox box(QMessageBox::Question, QStringLiteral("Quillo"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes))
            << qPrintable(c.locale.name());
        EXPECT_EQ(box.button(QMessageBox::No)->text(), QString::fromUtf8(c.no))
            << qPrintable(c.locale.name());
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8(c.cancel))
            << qPrintable(c.locale.name());
        // Installed translators act on the whole application. Left in place, the German one would
        // still supply "&Ja" in the C round, which expects "&Yes".
        if (translator)
            QCoreApplication::removeTranslator(translator);
    }
}
