/*
 * Saves settings given as a request, without any form, and checks the resulting files byte for
 * byte or by their lines. A request only overrides what it sets; the rest comes from the session,
 * which a successful save also updates, so a second save builds on the first. A refused request
 * shows one message and leaves files and session untouched.
 */
#include "quillo/control/SaveFromCommandLine.h"

#include "SessionFixture.h"
#include "quillo/ScriptedUi.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quillo;
using namespace quillo::control;

namespace {

class TwoPlugins : public PluginCatalog {
public:
    QList<PluginListing> list() const override { return {{"FILEDROP", "Anhänge ablegen"}, {"PROBEMOD", ""}}; }
};

// The marker text keeps a file that was never written apart from one that is empty.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class SaveFromCommandLineTest : public quillo::control::testing::SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        // The only row belongs to another archive, so the first save for "Eingang" has to append.
        session.definitions = {{"Vertrieb", "/srv/vertrieb", "FILEDROP", "1"}};
        session.settings.scanIntervalTicks = 15;
    }
    SaveOutcome save(const SettingsRequest& request) {
        return SaveFromCommandLine(ui, session, plugins, request);
    }

    TwoPlugins plugins;
    quillo::testing::ScriptedUi ui;
};

TEST_F(SaveFromCommandLineTest, ANewRowIsAppendedWithThePluginsOwnSpellingAndTheSettingsWritten) {
    SettingsRequest request;
    // Matched without regard to capitals; the file gets "FILEDROP" as the catalogue spells it.
    request.method = "filedrop";
    request.targetDir = target;
    request.active = true;
    // Tenths of a minute: 50 is written as "ScanInterval = 5".
    request.intervalTenths = 50;
    // Giving a time also switches the shut-down on, hence DoDownAtDownTime = 1 below.
    request.downTime = QTime(2, 0);
    ASSERT_EQ(save(request), SaveOutcome::Saved);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(ReadBytes(session.controlFilePath), "ARCHIV;ZIEL;METHODE;AKTIV\r\nVertrieb;/srv/vertrieb;FILEDROP;1\r\n"
                                                  "Eingang;" + target.toUtf8() + ";FILEDROP;1\r\n");
    const QByteArray settings = ReadBytes(session.settingsFilePath);
    EXPECT_TRUE(settings.startsWith("ScanInterval = 5\r\n")) << settings.constData();
    EXPECT_TRUE(settings.contains("DownTime = 02:00:00\r\n"));
    EXPECT_TRUE(settings.contains("DoDownAtDownTime = 1\r\n"));

    // Left-out options keep what is saved; --no-down-time switches the shut-down off only.
    SettingsRequest off;
    // Neither method nor target is set, so both come from the row saved above, and only its last
    // column changes from 1 to 0.
    off.active = false;
    off.noDownTime = true;
    ASSERT_EQ(save(off), SaveOutcome::Saved);
    EXPECT_TRUE(ReadBytes(session.controlFilePath).endsWith("Eingang;" + target.toUtf8() + ";FILEDROP;0\r\n"));
    EXPECT_TRUE(ReadBytes(session.settingsFilePath).contains("DownTime = 02:00:00\r\n"));
    EXPECT_TRUE(ReadBytes(session.settingsFilePath).contains("DoDownAtDownTime = 0\r\n"));
}

TEST_F(SaveFromCommandLineTest, RefusalsShowTheFormsTextAndSaveNothing) {
    SettingsRequest unknown;
    unknown.method = "NOPE";
    unknown.targetDir = target;
    SettingsRequest noTarget;
    noTarget.method = "FILEDROP";
    // An interval that differs from the session's 15 shows whether a refusal for the missing
    // target leaves a half-applied change behind; the check on scanIntervalTicks below would catch
    // it.
    noTarget.intervalTenths = 600;
    SettingsRequest semicolon;
    semicolon.method = "FILEDROP";
    semicolon.targetDir = target + ";x";
    const struct {
        SettingsRequest request;
        QString text;
    } cases[] = {
        {unknown, "Die Methode \"NOPE\" gibt es im Code-Ordner " + session.codeFolder +
                      " nicht. Vorhanden: FILEDROP, PROBEMOD\r\n\r\nEs wurde nichts gespeichert."},
        {noTarget, "Das Feld Zielverzeichnis ist leer.\r\n\r\nEs wurde nichts gespeichert."},
        {semicolon, "Zielverzeichnis \"" + target +
                        ";x\" enthält ein Semikolon. Das Semikolon trennt die Spalten der Steuerdatei; der "
                        "Eintrag würde beim Lesen zerteilt.\r\n\r\nEs wurde nichts gespeichert."},
    };
    for (const auto& c : cases) {
        // Messages pile up in shown, so it is emptied for each case to let the count of one hold.
        ui.shown.clear();
        EXPECT_EQ(save(c.request), SaveOutcome::Refused);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, c.text);
        EXPECT_EQ(ui.shown[0].title, kValidationTitle);
        EXPECT_FALSE(QFile::exists(session.controlFilePath));
        EXPECT_FALSE(QFile::exists(session.settingsFilePath));
        EXPECT_EQ(session.settings.scanIntervalTicks, 15) << "the session stays as read";
        EXPECT_EQ(session.definitions.size(), 1);
    }
}

} // namespace
