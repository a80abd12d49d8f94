/*
 * Checks the text a headless box writes and the filter for Qt's platform notes. Both are static or
 * free functions working on strings alone, so no QApplication or message box is needed.
 */
#include "quillo/HeadlessStart.h"
#include "quillo/MessageBoxUi.h"

#include <gtest/gtest.h>

using namespace quillo;

// In the "\r\r" case both CRs become LFs and the empty part between them is skipped, leaving two
// lines. The empty text still yields one line, with two spaces before the arrow: one from the
// prefix, one from the answer.
TEST(HeadlessLines, EveryLineOfABoxNamesItsTitleAndTheLastCarriesTheAnswer) {
    struct Case {
        const char* text;
        const char* expected;
    } const cases[] = {
        {"Scan beendet", "[Quillo] Scan beendet -> OK\n"},
        {"Anmeldung bei David nicht möglich!\r\rIst das David InfoCenter gestartet?",
         "[Quillo] Anmeldung bei David nicht möglich!\n[Quillo] Ist das David InfoCenter gestartet? -> OK\n"},
        {"eins\r\nzwei\r\n", "[Quillo] eins\n[Quillo] zwei -> OK\n"},
        {"", "[Quillo]  -> OK\n"},
        // What a box quotes from a server or a mail reaches no terminal raw.
        {"Server: \x1b]0;owned-title\x07\x1b[2J\rZeile",
         "[Quillo] Server: \\x1B]0;owned-title\\x07\\x1B[2J\n[Quillo] Zeile -> OK\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxUi::HeadlessLines(QStringLiteral("Quillo"), QString::fromUtf8(c.text),
                                              QStringLiteral("OK")),
                  QString::fromUtf8(c.expected))
            << c.text;
}

TEST(PlatformNotes, OnlyQtsNotesAboutThePlatformAreKeptFromStandardError) {
    EXPECT_TRUE(IsPlatformNote("This plugin does not support propagateSizeHints()"));
    EXPECT_TRUE(IsPlatformNote("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'"));
    // Starts with "QStandardPaths:" like a dropped note but differs after it, so matching on that
    // word alone would wrongly hide it.
    EXPECT_FALSE(IsPlatformNote("QStandardPaths: wrong permissions on runtime directory /run/user/0"));
    EXPECT_FALSE(IsPlatformNote("[Quillo Pfad] Das Verzeichnis /srv/code existiert noch nicht."));
    EXPECT_FALSE(IsPlatformNote("QSqlDatabase: QSQLITE driver not loaded"));
}
