#pragma once

// A scanner on a throw-away machine: a mail store made by its tool, a user hive, a code folder
// holding built plug-ins, a window stand-in that records what the core shows, and a set clock.

#include "quillo/ControlFile.h"
#include "quillo/David.h"
#include "quillo/ScriptedUi.h"
#include "quillo/SettingsFile.h"
#include "quillo/scanner/Scanner.h"

#include <QMap>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace quillo::scanner::testing {

class FakeClock : public Clock {
public:
    QDateTime current{QDate(2026, 12, 16), QTime(12, 0, 0)};
    QDateTime now() const override { return current; }
};

class RecordingView : public ScannerView {
public:
    struct Mark {
        int row;
        bool scanning;
        QString count;
        bool operator==(const Mark&) const = default;
    };

    QStringList calls; // every call by name, in order
    QStringList statuses;
    QString messagePanel; // what the message panel shows now: the last status or problem
    QString versionText;
    QString intervalText;
    QList<DefinitionRowView> grid;
    QList<Mark> marks;
    QStringList problems;
    bool tickTimerEnabled = false;
    std::function<void()> onPendingEvents;

    void restorePlacement() override { calls << QStringLiteral("restorePlacement"); }
    void setStatusMessage(const QString& text) override {
        statuses << text;
        messagePanel = text;
    }
    void setVersionText(const QString& text) override { versionText = text; }
    void showInterval(const QString& minutesText) override { intervalText = minutesText; }
    void showDefinitions(const QList<DefinitionRowView>& rows) override {
        calls << QStringLiteral("showDefinitions");
        grid = rows;
    }
    void markScanning(int row, const QString& count) override { marks.append({row, true, count}); }
    void markScanned(int row, const QString& count) override { marks.append({row, false, count}); }
    void reportProblem(const QString& text) override {
        problems << text;
        messagePanel = text;
    }
    void startTimers() override {
        calls << QStringLiteral("startTimers");
        tickTimerEnabled = true;
    }
    void setTickTimerEnabled(bool enabled) override {
        calls << (enabled ? QStringLiteral("tickTimerOn") : QStringLiteral("tickTimerOff"));
        tickTimerEnabled = enabled;
    }
    void processPendingEvents() override {
        calls << QStringLiteral("processPendingEvents");
        if (onPendingEvents)
            onPendingEvents();
    }
    void closeAllWindows() override { calls << QStringLiteral("closeAllWindows"); }
};

// What a log entry in an archive's "Log" holds.
struct LogEntry {
    QString subject;
    QString content;
    int mark;
};

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the mail store at storeRoot_ (DAVID_ROOT); a Maildir++ tree unless a test says otherwise.
    virtual void makeStore();

    // Runs the store's tool; fails the test on an error exit.
    void storeTool(const QStringList& arguments);
    void makeArchive(const QString& name);
    // Delivers a mail (kind 2) or another entry into the archive.
    void deliver(const QString& archive, const QByteArray& message, int kind = 2);
    // A mail with the given attachments (name, bytes) and a plain-text body.
    static QByteArray Mail(const QString& subject,
                           const QList<std::pair<QString, QByteArray>>& attachments = {});
    // Mails with two attachments each, all named alike (so that every export but the first of a
    // name is a numbered one), their bytes AttachmentBytes(set, mail, 1 or 2); the set is the
    // archive unless named.
    void deliverMails(const QString& archive, int count, const QString& set = QString());
    static QByteArray AttachmentBytes(const QString& set, int mail, int attachment);
    // Every attachment of the set's first `mails` mails, once.
    static QMap<QByteArray, int> EachOnce(const QString& set, int mails);
    // The bytes of every file in the folder, counted: each must appear once.
    static QMap<QByteArray, int> Contents(const QString& folder);

    // Copies a built plug-in library into the code folder.
    void installPlugin(const QString& libraryPath);
    void writeControl(const QList<ControlRow>& rows);
    void writeSettings(const QuilloSettings& settings);
    // Moves a file's modification time, so a change shows without waiting.
    static void touch(const QString& path, int secondsLater);
    // A folder below the test's temporary folder, created.
    QString folder(const QString& name) const;

    // The subjects of the archive's entries, through the David objects.
    QStringList subjects(const QString& archive) const;
    QList<LogEntry> logEntries(const QString& archive) const;
    quillo::david::DavidConnection logon() const;

    void startScanner(const QString& commandLine = QString());
    // Ticks until one starts a pass.
    void runPass();

    QTemporaryDir dir_;
    QString storeRoot_;
    QString codeFolder_;
    quillo::testing::ScriptedUi ui_;
    RecordingView view_;
    FakeClock clock_;
    std::unique_ptr<Scanner> scanner_;
};

} // namespace quillo::scanner::testing
