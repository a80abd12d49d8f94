/*
 * Exercises the saving step behind the OK button directly, from an edited row and a session to the
 * two files on disk. SaveOnOk checks the row, asks before creating a missing target directory, and
 * writes the control file before the settings file. Its outcome tells saved, refused, cancelled
 * and failed apart, and each test pairs that outcome with the messages shown and the files
 * present. The session is carried along between calls, so repeated saves must not add a second
 * row.
 */
#include "quillo/control/SaveOnOk.h"

#include "SessionFixture.h"
#include "quillo/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillo;
using namespace quillo::control;

namespace {

// Returns a marker for a file that cannot be opened, so a comparison failure shows at once that
// nothing was written.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class SaveOnOkTest : public quillo::control::testing::SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        // As read: a row of another archive, a row from an empty line, a shifted row.
        session.definitions = {
            {"Vertrieb", "/srv/vertrieb", "FILEDROP", "1"}, {}, {"Lager", "FILEDROP", "0", ""}};
        // Written as "1.5" with a point, although the fixture sets German regional settings, under
        // which the form shows a comma.
        session.settings.scanIntervalTicks = 15;
        session.settings.downTime = DateTimeValue{std::nullopt, QTime(2, 30)};
        session.settings.doDownAtDownTime = 1;
    }

    // The method text has the form a pick from the list leaves behind, name, colon and
    // description; only "FILEDROP" may reach the file.
    EditedRow Edited() const { return {"Eingang", "FILEDROP: Anhänge ablegen", target, true}; }

    quillo::testing::ScriptedUi ui;
};

// The complete settings file for the values set in SetUp (15 tenths, 02:30, shut-down on), with
// its comment lines and CRLF ends. Changing those values means changing these bytes too.
const QByteArray kSettingsBytes =
    "ScanInterval = 1.5\r\n"
    ";  Default is 1\r\n"
    ";  Specifies the interval between two Quillo scans in minutes\r\n"
    "\r\n"
    "DownTime = 02:30:00\r\n"
    ";  Default is 00:00:00\r\n"
    ";  At this time Quillo will terminate itself. Has to be restarted manually "
    "or via scheduler\r\n"
    "\r\n"
    "DoDownAtDownTime = 1\r\n"
    ";  Default is 0     (no automatic termination at downtime)\r\n"
    ";  DoDownAtDownTime = 1  enables the automatic termination at downtime\r\n";

} // namespace

TEST_F(SaveOnOkTest, WritesBothFilesExactlyWithANewArchiveAsTheLastRow) {
    EXPECT_EQ(SaveOnOk(ui, session, Edited()), SaveOutcome::Saved);

    // The empty row comes out as ";;;" and the shifted one with its columns as read. Saving one
    // archive does not tidy up or drop the rows of others.
    const QByteArray expectedControl = "ARCHIV;ZIEL;METHODE;AKTIV\r\n"
                                       "Vertrieb;/srv/vertrieb;FILEDROP;1\r\n"
                                       ";;;\r\n"
                                       "Lager;FILEDROP;0;\r\n"
                                       "Eingang;" +
                                       target.toUtf8() + ";FILEDROP;1\r\n";
    EXPECT_EQ(ReadBytes(session.controlFilePath), expectedControl);
    EXPECT_EQ(ReadBytes(session.settingsFilePath), kSettingsBytes);
    // Three rows were there, so the appended one is number 4, counting from 1.
    EXPECT_EQ(session.currentDefinition, 4);
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(SaveOnOkTest, AnArchiveWithARowKeepsItsPlaceAndTakesTheDisplayNameInItsCurrentCapitals) {
    // With the first row now belonging to this archive in other capitals, the save must overwrite
    // it in place, and the number of rows stays at three.
    session.definitions[0].archive = "EINGANG";
    session.currentDefinition = 1;
    EditedRow edited = Edited();
    edited.methodText = "FILEDROP"; // as loaded, never touched
    edited.active = false;

    EXPECT_EQ(SaveOnOk(ui, session, edited), SaveOutcome::Saved);

    const QByteArray expectedControl = "ARCHIV;ZIEL;METHODE;AKTIV\r\n"
                                       "Eingang;" +
                                       target.toUtf8() +
                                       ";FILEDROP;0\r\n"
                                       ";;;\r\n"
                                       "Lager;FILEDROP;0;\r\n";
    EXPECT_EQ(ReadBytes(session.controlFilePath), expectedControl);
}

TEST_F(SaveOnOkTest, RefusesARowThatWouldNotReadBackAsWrittenAndWritesNothing) {
    const struct {
        const char* what;
        EditedRow row;
        const char* mentions;
    } cases[] = {
        {"no method", {"Eingang", "", target, true}, "Methode"},
        {"no target directory", {"Eingang", "FILEDROP", "", true}, "Zielverzeichnis"},
        {"semicolon in the target", {"Eingang", "FILEDROP", target + ";2", true}, "Semikolon"},
        {"semicolon in the archive", {"Ein;gang", "FILEDROP", target, true}, "Semikolon"},
        {"character outside Windows-1252", {"Eingang", "FILEDROP", target + "/\u4E2D", true}, "Windows-1252"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, as the messages of all cases would otherwise add up.
        ui.shown.clear();
        EXPECT_EQ(SaveOnOk(ui, session, c.row), SaveOutcome::Refused) << c.what;
        ASSERT_EQ(ui.shown.size(), 1u) << c.what;
        EXPECT_EQ(ui.shown[0].title, "QuilloControl Validation");
        EXPECT_TRUE(ui.shown[0].text.contains(QString::fromUtf8(c.mentions)))
            << ui.shown[0].text.toStdString();
        EXPECT_FALSE(QFile::exists(session.controlFilePath)) << c.what;
        EXPECT_FALSE(QFile::exists(session.settingsFilePath)) << c.what;
        // Still 0, meaning no row of its own: a refused row is not appended to the session either.
        EXPECT_EQ(session.currentDefinition, 0) << c.what;
    }
}

TEST_F(SaveOnOkTest, AMissingTargetDirectoryIsCreatedOnOkAndNothingIsWrittenOnAbbrechen) {
    // Two levels are missing, so creating the target has to make the parent "neu" as well.
    const QString missing = QDir(dir.path()).filePath("neu/tiefer");
    EditedRow edited = Edited();
    edited.targetDir = missing;

    ui.answers = {Answer::Cancel};
    EXPECT_EQ(SaveOnOk(ui, session, edited), SaveOutcome::Cancelled);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text,
              "Ziel-Verzeichnis " + missing + " existiert nicht (mehr)!\r\nSoll es angelegt werden?");
    EXPECT_EQ(ui.shown[0].title, "QuilloControl Validation");
    EXPECT_EQ(ui.shown[0].icon, Icon::None);
    EXPECT_EQ(ui.shown[0].buttons, Buttons::OkCancel);
    EXPECT_FALSE(QFile::exists(session.controlFilePath));

    // The same session and row are used again: cancelling must leave nothing behind that would
    // stop a second attempt.
    ui.answers = {Answer::Ok};
    EXPECT_EQ(SaveOnOk(ui, session, edited), SaveOutcome::Saved);
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_TRUE(QFile::exists(session.controlFilePath));
}

TEST_F(SaveOnOkTest, AFailedWriteIsReportedAndTheSessionCanTryAgain) {
    const QString goodControlPath = session.controlFilePath;
    // The folder "fehlt" does not exist, so the control file cannot be created there.
    session.controlFilePath = QDir(dir.path()).filePath("fehlt/Quillo.CSV");

    EXPECT_EQ(SaveOnOk(ui, session, Edited()), SaveOutcome::WriteFailed);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].icon, Icon::Critical);
    EXPECT_TRUE(ui.shown[0].text.contains("nicht gespeichert")) << ui.shown[0].text.toStdString();
    // The control file is written first, and its failure ends the save before the settings are
    // touched.
    EXPECT_FALSE(QFile::exists(session.settingsFilePath)) << "nothing written after a failed control file";

    session.controlFilePath = goodControlPath;
    EXPECT_EQ(SaveOnOk(ui, session, Edited()), SaveOutcome::Saved);
    // Three rows from SetUp plus one. The failed attempt had already appended its row to the
    // session, and the retry has to find it again.
    EXPECT_EQ(session.definitions.size(), 4) << "the retry fills the row appended before, not a second one";
}
