/*
 * Builds a complete scanner environment in a temporary folder and offers the steps the tests are
 * made of. SetUp() points environment variables at that folder before anything else, because the
 * store tool is told the place of the store in no other way; then it creates the store and the
 * code folder. Tests add archives, mails, plug-ins, control rows and settings, call startScanner()
 * and runPass(), and read the store back over connections of their own.
 */
#include "ScannerFixture.h"

#include "quillo/CodeFolder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner::testing {

void ScannerTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    storeRoot_ = dir_.filePath(u"store"_s);
    qputenv("DAVID_ROOT", storeRoot_.toUtf8());
    qputenv("QUILLO_HIVE", dir_.filePath(u"hive.sqlite3"_s).toUtf8());
    qputenv("XDG_STATE_HOME", dir_.filePath(u"state"_s).toUtf8()); // where plug-ins keep their records
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    makeStore();
    // A failed ASSERT in makeStore() returns from the helper alone, so SetUp() has to ask for it
    // before it goes on.
    if (HasFatalFailure())
        return;
    codeFolder_ = CodeFolderFor(storeRoot_);
    ASSERT_TRUE(QDir().mkpath(codeFolder_));
}

void ScannerTest::makeStore() {
    storeTool({u"init"_s});
}

void ScannerTest::TearDown() {
    // The scanner goes first, while the environment it ran in still holds. The variables belong to
    // the whole process and would otherwise reach the next test.
    scanner_.reset();
    for (const char* knob : {"PROBEMOD_RESULT", "PROBEMOD_RESULTS", "PROBEMOD_FAIL", "PROBEMOD_FAIL_MEMBER",
                             "PROBEMOD_CALL_LOG", "PROBEMOD_ABORT_ON", "QUILLO_DEBUG_CODE_FOLDER"})
        qunsetenv(knob);
    QLocale::setDefault(QLocale::system());
}

void ScannerTest::storeTool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QString::fromUtf8(MAILSTORE_TOOL), arguments);
    // This is false also when the tool cannot be started. With both channels merged, the message
    // below includes the tool's error output.
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << arguments.join(u' ').toStdString() << ": "
                                  << tool.readAll().toStdString();
}

void ScannerTest::makeArchive(const QString& name) {
    storeTool({u"mkarchive"_s, name});
}

void ScannerTest::deliver(const QString& archive, const QByteArray& message, int kind) {
    static int delivered = 0;
    const QString path = dir_.filePath(u"mail-%1.eml"_s.arg(++delivered));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(message);
    file.close();
    storeTool({u"deliver"_s, u"--kind"_s, QString::number(kind), archive, path});
}

QByteArray ScannerTest::Mail(const QString& subject,
                             const QList<std::pair<QString, QByteArray>>& attachments) {
    QByteArray mail = "From: Absender <absender@example.org>\r\n"
                      "To: eingang@example.com\r\n"
                      "Date: Wed, 16 Dec 2026 08:00:00 +0100\r\n"
                      "Subject: " +
                      subject.toUtf8() +
                      "\r\n"
                      "MIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"grenze\"\r\n\r\n"
                      "--grenze\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                      "Hallo.\r\n";
    // Base64 keeps arbitrary bytes from being taken for a line break or for the boundary.
    for (const auto& [name, bytes] : attachments) {
        mail += "--grenze\r\n"
                "Content-Type: application/octet-stream\r\n"
                "Content-Disposition: attachment; filename=\"" +
                name.toUtf8() +
                "\"\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n" +
                bytes.toBase64() + "\r\n";
    }
    return mail + "--grenze--\r\n";
}

void ScannerTest::deliverMails(const QString& archive, int count, const QString& set) {
    // The name becomes part of a file path in dir_, so a sub-archive such as A/Log needs a set
    // name without a slash.
    const QString name = set.isEmpty() ? archive : set;
    QStringList arguments{u"deliver"_s, archive};
    for (int m = 1; m <= count; ++m) {
        const QString path = dir_.filePath(u"%1-%2.eml"_s.arg(name).arg(m));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            Mail(name + u' ' + QString::number(m), {{u"Rechnung.pdf"_s, AttachmentBytes(name, m, 1)},
                                                    {u"Lieferschein.pdf"_s, AttachmentBytes(name, m, 2)}}));
        arguments << path;
    }
    storeTool(arguments);
}

// Mail 2 of set A gives A-2-1 and A-2-2. The file names repeat from mail to mail, so the bytes are
// what tells the attachments apart.
QByteArray ScannerTest::AttachmentBytes(const QString& set, int mail, int attachment) {
    return (set + u'-' + QString::number(mail) + u'-' + QString::number(attachment)).toUtf8();
}

QMap<QByteArray, int> ScannerTest::EachOnce(const QString& set, int mails) {
    QMap<QByteArray, int> expected;
    for (int m = 1; m <= mails; ++m)
        for (int a = 1; a <= 2; ++a)
            expected[AttachmentBytes(set, m, a)] = 1;
    return expected;
}

// Counts files by their bytes, in the form EachOnce() gives: an attachment stored twice shows as
// 2, a lost one is absent. Hidden files are included, so leftovers under a dotted name show up as
// well.
QMap<QByteArray, int> ScannerTest::Contents(const QString& folder) {
    QMap<QByteArray, int> contents;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        ++contents[file.readAll()];
    }
    return contents;
}

void ScannerTest::installPlugin(const QString& libraryPath) {
    const QString target = QDir(codeFolder_).filePath(QFileInfo(libraryPath).fileName());
    // QFile::copy() does not overwrite, so a plug-in can be installed once per test.
    ASSERT_TRUE(QFile::copy(libraryPath, target)) << target.toStdString();
}

void ScannerTest::writeControl(const QList<ControlRow>& rows) {
    const WriteResult written = WriteControlFile(ControlFilePathIn(codeFolder_), rows);
    ASSERT_TRUE(written.ok) << written.error.toStdString();
}

void ScannerTest::writeSettings(const QuilloSettings& settings) {
    const WriteResult written = WriteSettingsFile(SettingsFilePathIn(codeFolder_), settings);
    ASSERT_TRUE(written.ok) << written.error.toStdString();
}

void ScannerTest::touch(const QString& path, int secondsLater) {
    QFile file(path);
    // ReadWrite keeps the content, which WriteOnly would truncate. The new time counts from the
    // file's own time, so two calls with 5 add up to 10.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QFileInfo(path).lastModified().addSecs(secondsLater),
                                 QFileDevice::FileModificationTime));
}

QString ScannerTest::folder(const QString& name) const {
    const QString path = dir_.filePath(name);
    QDir().mkpath(path);
    return path;
}

quillo::david::DavidConnection ScannerTest::logon() const {
    return quillo::david::DvISEApi::Create().Logon();
}

QStringList ScannerTest::subjects(const QString& archive) const {
    const quillo::david::DavidEntryList entries = logon().OpenArchive(archive.toStdString()).GetEntries();
    QStringList result;
    for (std::int32_t i = 0; i < entries.Count(); ++i)
        result << QString::fromStdString(entries.Item(i).Subject());
    // Sorted, so that expectations do not depend on the order in the store; equal subjects stay
    // separate elements.
    result.sort();
    return result;
}

QList<LogEntry> ScannerTest::logEntries(const QString& archive) const {
    const quillo::david::DavidEntryList entries =
        logon().OpenArchive((archive + u"/Log"_s).toStdString()).GetEntries();
    QList<LogEntry> result;
    for (std::int32_t i = 0; i < entries.Count(); ++i) {
        const quillo::david::DavidEntry entry = entries.Item(i);
        result.append({QString::fromStdString(entry.Subject()),
                       QString::fromStdString(entry.object().get("Content").toText()),
                       entry.Fields().Item(quillo::david::FieldLogMark).GetValue().toInt32()});
    }
    return result;
}

void ScannerTest::startScanner(const QString& commandLine) {
    // A second call in a test replaces the scanner, but ui_, view_ and clock_ stay, with what they
    // have recorded so far.
    scanner_ = std::make_unique<Scanner>(ui_, view_, clock_);
    scanner_->start(commandLine);
}

void ScannerTest::runPass() {
    // The loop relies on tick() lowering the countdown. From 10, nine ticks bring it to 1 and the
    // tenth runs the pass; at 0 or 1 the very next tick is the pass.
    while (scanner_->countdownTicks() > 1)
        scanner_->tick();
    scanner_->tick();
}

} // namespace quillo::scanner::testing
