/*
 * Sends mails through complete scanner passes and checks what becomes of them. A test fills an
 * archive of a temporary store, writes a control row that ties it to a target folder and a
 * plug-in, starts the scanner and runs a pass. The outcome is then read back from the sub-archives
 * Erledigt and Fehler, the log entries, the marks shown in the view and the stored counter.
 * Plug-ins have to be installed before the scanner starts, as that is when its plug-in table is
 * filled.
 */
#include "ScannerFixture.h"

#include "quillo/Registry.h"

#include "ZoneScope.h"

#include <QDir>
#include <QFile>
#include <QMap>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner::testing {
namespace {

const QString kFiledrop = QString::fromUtf8(FILEDROP_LIBRARY);
const QString kProbe = QString::fromUtf8(TEST_PLUGIN_DIR) + u"/PROBEMOD.dll"_s;

QStringList Lines(const QString& text) {
    return text.split(u"\r\n"_s);
}

class ProcessArchiveTest : public ScannerTest {};

TEST_F(ProcessArchiveTest, ThreeMailsAndAnotherEntryCountFourAndOnlyTheMailsMove) {
    // The mails are sent at 08:00 +0100; the log shows that moment in the zone the scanner runs in.
    const quillo::mailstore::testing::ZoneScope berlin("Europe/Berlin");
    installPlugin(kFiledrop);
    makeArchive(u"Eingang"_s);
    deliver(u"Eingang"_s,
            Mail(u"Rechnungen"_s, {{u"Rechnung.pdf"_s, "%PDF-1.4"}, {u"liste.txt"_s, "1\n2\n"}}));
    deliver(u"Eingang"_s, Mail(u"Ohne Anhang"_s));
    deliver(u"Eingang"_s, Mail(u"Bild"_s, {{u"bild.png"_s, QByteArray(5000, 'x')}}));
    // Kind 5 makes this an entry other than a mail: the pass counts it, but leaves it in place and
    // writes no log entry for it.
    deliver(u"Eingang"_s, Mail(u"Notiz"_s), 5);
    const QString target = folder(u"ziel"_s);
    writeControl({{u"Eingang"_s, target, u"FILEDROP"_s, u"1"_s}});
    startScanner();
    runPass();

    // Row 1 is marked at the start with its old count, then at the end with the old count plus
    // this pass: three mails and the other entry make 0 + 4.
    EXPECT_EQ(view_.marks, (QList<RecordingView::Mark>{{1, true, u"0"_s}, {1, false, u"0 + 4"_s}}));
    EXPECT_EQ(subjects(u"Eingang"_s), QStringList{u"Notiz"_s});
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), (QStringList{u"Bild"_s, u"Rechnungen"_s}));
    // FILEDROP refuses a mail without attachments.
    EXPECT_EQ(subjects(u"Eingang/Fehler"_s), QStringList{u"Ohne Anhang"_s});
    // Both attachments of Rechnungen and the one of Bild arrive. The names sort with regard to
    // case, so the capital R comes before b and l.
    EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name),
              (QStringList{u"Rechnung.pdf"_s, u"bild.png"_s, u"liste.txt"_s}));
    EXPECT_EQ(GetRegSetting(u"Quillo"_s, u"Done"_s, u"Eingang"_s, u"-"_s), u"4"_s);

    const QList<LogEntry> log = logEntries(u"Eingang"_s);
    ASSERT_EQ(log.size(), 3);
    // Entry 0 of the plug-in table serves rows without a plug-in, so the one installed here is
    // entry 1.
    const QString heading = u"FILEDROP  "_s + scanner_->pluginTable()[1].Version;
    QMap<QString, LogEntry> bySubject;
    for (const LogEntry& entry : log) {
        const QStringList lines = Lines(entry.content);
        ASSERT_EQ(lines.size(), 7) << entry.content.toStdString();
        EXPECT_EQ(lines[0], heading);
        EXPECT_TRUE(lines[1].startsWith(u"Absender   "_s)) << lines[1].toStdString();
        EXPECT_EQ(lines[2], u"Gesendet   16.12.2026 08:00:00"_s);
        EXPECT_TRUE(lines[3].startsWith(u"Betreff    "_s)) << lines[3].toStdString();
        EXPECT_EQ(lines[5], u"Bearbeitet 16.12.2026 12:00:00"_s);
        EXPECT_TRUE(lines[6].startsWith(u"Resultat   "_s));
        // The labels are padded to eleven characters: "Betreff" has seven and four blanks follow,
        // so mid(11) is the bare subject. Keying by it makes the checks below independent of the
        // order in which the log lists its entries.
        bySubject.insert(lines[3].mid(11), entry);
    }
    const LogEntry done = bySubject.value(u"Rechnungen"_s);
    EXPECT_EQ(done.subject, heading + u" Ok"_s);
    EXPECT_EQ(done.mark, 0);
    EXPECT_TRUE(Lines(done.content)[4].startsWith(u"Anhänge    2; "_s)) << done.content.toStdString();
    const LogEntry refused = bySubject.value(u"Ohne Anhang"_s);
    EXPECT_EQ(refused.subject, heading + u" Fehler"_s);
    EXPECT_EQ(refused.mark, 2);
    EXPECT_EQ(Lines(refused.content)[4], u"Anhänge    0"_s);
    EXPECT_EQ(Lines(refused.content)[6], u"Resultat   Kein Anhang - Wird nicht bearbeitet"_s);

    // The other entry stays and is counted again.
    runPass();
    // Notiz is all that is left to find, so the pass adds 1 to the 4 stored before and the counter
    // goes to 5.
    EXPECT_EQ(view_.marks.last(), (RecordingView::Mark{1, false, u"4 + 1"_s}));
    EXPECT_EQ(GetRegSetting(u"Quillo"_s, u"Done"_s, u"Eingang"_s, u"-"_s), u"5"_s);
}

// The first character of the result is a verdict and is cut off before the rest goes into the log.
// A plus moves the mail to Erledigt, a minus to Fehler; with another character the mail stays in
// its archive and is logged as a failure with mark 2.
TEST_F(ProcessArchiveTest, TheResultTextsFirstCharacterDecidesWhereTheMailGoes) {
    struct Case {
        QByteArray result;
        QString subjectEnd;
        int mark;
        const char* movedTo; // nullptr: stays
        QString resultLine;
    };
    // In "OK" the O is taken as the verdict, so the mail stays and the log reads K. In " +mit
    // Blank" the leading blank is the verdict, and the plus survives as text.
    const Case cases[] = {
        {"+", u" Ok"_s, 0, "Erledigt", u"Resultat   "_s},
        {"+abgelegt", u" Ok"_s, 0, "Erledigt", u"Resultat   abgelegt"_s},
        {"-Ziel voll", u" Fehler"_s, 2, "Fehler", u"Resultat   Ziel voll"_s},
        {" +mit Blank", u" Fehler"_s, 2, nullptr, u"Resultat   +mit Blank"_s},
        {"OK", u" Fehler"_s, 2, nullptr, u"Resultat   K"_s},
    };
    installPlugin(kProbe);
    const QString target = folder(u"ziel"_s);
    int number = 0;
    for (const Case& c : cases) {
        // A fresh archive per case keeps mails and log apart from those of the cases before, so
        // exactly one log entry can be expected.
        const QString archive = u"Fall%1"_s.arg(++number);
        makeArchive(archive);
        deliver(archive, Mail(u"Post"_s));
        writeControl({{archive, target, u"PROBEMOD"_s, u"1"_s}});
        qputenv("PROBEMOD_RESULT", c.result);
        startScanner();
        runPass();

        const QList<LogEntry> log = logEntries(archive);
        ASSERT_EQ(log.size(), 1) << c.result.constData();
        EXPECT_EQ(log[0].subject, u"PROBEMOD  1.0-0"_s + c.subjectEnd) << c.result.constData();
        EXPECT_EQ(log[0].mark, c.mark) << c.result.constData();
        EXPECT_EQ(Lines(log[0].content).last(), c.resultLine) << c.result.constData();
        const QStringList post{u"Post"_s};
        EXPECT_EQ(subjects(archive), c.movedTo ? QStringList() : post) << c.result.constData();
        if (c.movedTo) {
            EXPECT_EQ(subjects(archive + u'/' + QString::fromLatin1(c.movedTo)), post)
                << c.result.constData();
        }
    }
}

TEST_F(ProcessArchiveTest, AttachmentsReachThePluginNumberedInHexFromOne) {
    installPlugin(kProbe);
    makeArchive(u"Anhaenge"_s);
    QList<std::pair<QString, QByteArray>> attachments;
    // Eleven attachments go past nine, where hexadecimal and decimal part: the tenth gets $0A and
    // the eleventh $0B, not $10 and $11.
    for (int n = 1; n <= 11; ++n)
        attachments.append({u"teil%1.txt"_s.arg(n), QByteArray::number(n)});
    deliver(u"Anhaenge"_s, Mail(u"Elf"_s, attachments));
    writeControl({{u"Anhaenge"_s, folder(u"ziel"_s), u"PROBEMOD"_s, u"1"_s}});
    startScanner();
    runPass();

    const component::Object& probe = scanner_->pluginTable()[1].Instance;
    const std::vector<std::string> paths = probe.get("LastAttachmentsDavidName").toTexts();
    const std::vector<std::string> names = probe.get("LastAttachmentsRealName").toTexts();
    // Index 0 is an empty slot, as the attachments count from one; eleven of them therefore give
    // twelve elements.
    ASSERT_EQ(paths.size(), 12u);
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(paths[0], "");
    EXPECT_EQ(names[0], "");
    EXPECT_TRUE(QString::fromStdString(paths[1]).endsWith(u".$01"_s));
    EXPECT_TRUE(QString::fromStdString(paths[10]).endsWith(u".$0A"_s));
    EXPECT_TRUE(QString::fromStdString(paths[11]).endsWith(u".$0B"_s));
    EXPECT_EQ(names[11], "teil11.txt");
    EXPECT_EQ(probe.get("LastCalls").toTexts(),
              (std::vector<std::string>{"Attachments", "MailHTML", "MailText", "ProcessMail"}));
}

TEST_F(ProcessArchiveTest, AMissingArchiveIsToldAndShowsFehlerWithoutTouchingItsCounter) {
    writeControl({{u"Gibtsnicht"_s, folder(u"ziel"_s), u"FILEDROP"_s, u"1"_s}});
    startScanner();
    runPass();

    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].text, u"Ein David-Archiv mit dem Namen Gibtsnicht gibt es nicht"_s);
    EXPECT_EQ(ui_.shown[0].title, u"Quillo"_s);
    EXPECT_EQ(ui_.shown[0].icon, Icon::None);
    EXPECT_EQ(ui_.shown[0].buttons, Buttons::Ok);
    EXPECT_EQ(view_.marks.last(), (RecordingView::Mark{1, false, u"FEHLER-2"_s}));
    // The last argument is what GetRegSetting() returns when nothing is stored, so getting it back
    // shows that the failed row wrote no counter.
    EXPECT_EQ(GetRegSetting(u"Quillo"_s, u"Done"_s, u"Gibtsnicht"_s, u"nie geschrieben"_s),
              u"nie geschrieben"_s);
}

TEST_F(ProcessArchiveTest, AFailingPluginCallIsLoggedAndLaterCallsAreStillMade) {
    struct Case {
        QByteArray member;
        const char* movedTo;
        QString resultLines;
    };
    // When ProcessMail fails there is no verdict, so the mail goes to Fehler and the log holds the
    // start message with the failure text on a second line. When MailHTML fails, ProcessMail is
    // still called and its +erledigt decides.
    const Case cases[] = {
        {"ProcessMail", "Fehler", u"Resultat   Plugin PROBEMOD konnte nicht gestartet werden.\r\nplatt"_s},
        {"MailHTML", "Erledigt", u"Resultat   erledigt"_s},
    };
    installPlugin(kProbe);
    int number = 0;
    for (const Case& c : cases) {
        const QString archive = u"Defekt%1"_s.arg(++number);
        makeArchive(archive);
        deliver(archive, Mail(u"Post"_s));
        writeControl({{archive, folder(u"ziel"_s), u"PROBEMOD"_s, u"1"_s}});
        qputenv("PROBEMOD_RESULT", "+erledigt");
        qputenv("PROBEMOD_FAIL", "platt");
        qputenv("PROBEMOD_FAIL_MEMBER", c.member);
        startScanner();
        runPass();

        EXPECT_EQ(subjects(archive + u'/' + QString::fromLatin1(c.movedTo)), QStringList{u"Post"_s})
            << c.member.data();
        const QList<LogEntry> log = logEntries(archive);
        ASSERT_EQ(log.size(), 1);
        // The first case has a result of two lines, so the end of the whole content is compared
        // rather than its last line.
        EXPECT_TRUE(log[0].content.endsWith(c.resultLines)) << log[0].content.toStdString();
        EXPECT_EQ(scanner_->pluginTable()[1].Instance.get("LastCalls").toTexts(),
                  (std::vector<std::string>{"Attachments", "MailHTML", "MailText", "ProcessMail"}));
    }
}

TEST_F(ProcessArchiveTest, TheMailThePluginHandsBackIsTheOneMovedAndAFailedMoveStopsTheArchive) {
    installPlugin(kProbe);
    makeArchive(u"Eingang"_s);
    makeArchive(u"Anderswo"_s);
    deliver(u"Eingang"_s, Mail(u"Erste"_s));
    deliver(u"Eingang"_s, Mail(u"Zweite"_s));
    deliver(u"Anderswo"_s, Mail(u"Fremde"_s));
    writeControl({{u"Eingang"_s, folder(u"ziel"_s), u"PROBEMOD"_s, u"1"_s}});
    qputenv("PROBEMOD_RESULT", "+");
    startScanner();
    // The reference points into the plug-in table of this scanner, so it is taken after
    // startScanner(), which puts a new scanner in place. Both passes below use the same one.
    const component::Object& probe = scanner_->pluginTable()[1].Instance;

    // Another mail object comes back: that one is moved, the handed-over one stays.
    const david::DavidConnection other = logon();
    probe.put("ReplaceMail", component::Value(other.OpenArchive("Anderswo").GetEntries().Item(0).object()));
    runPass();
    // Both mails of Eingang are handled and both times Fremde comes back, so Fremde is what ends
    // up in Eingang/Erledigt, and just once.
    EXPECT_EQ(subjects(u"Eingang"_s), (QStringList{u"Erste"_s, u"Zweite"_s}));
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), QStringList{u"Fremde"_s});

    // An object that is no mail cannot be moved: the archive stops after the first log entry, and
    // the pass counts no mail, as none was handled.
    probe.put("ReplaceMail", component::Value(david::DvISEApi::Create().object()));
    runPass();
    EXPECT_EQ(view_.marks.last(), (RecordingView::Mark{1, false, u"2 + 0"_s}));
    // Two entries come from the first pass and one from the second, where the log entry is written
    // although the move fails.
    EXPECT_EQ(logEntries(u"Eingang"_s).size(), 3);
    EXPECT_EQ(subjects(u"Eingang"_s), (QStringList{u"Erste"_s, u"Zweite"_s}));
    probe.put("ReplaceMail", component::Value());
}

TEST_F(ProcessArchiveTest, ARowWithoutPluginSendsEveryMailToFehler) {
    makeArchive(u"Ohne"_s);
    deliver(u"Ohne"_s, Mail(u"Post"_s));
    writeControl({{u"Ohne"_s, folder(u"ziel"_s), u"GIBTSNICHT"_s, u"1"_s}});
    startScanner();
    // GIBTSNICHT matches no installed plug-in; such a row points to table entry 0 and is still
    // scanned.
    ASSERT_EQ(scanner_->definitions()[0].pluginEntry, 0);
    runPass();

    EXPECT_EQ(subjects(u"Ohne/Fehler"_s), QStringList{u"Post"_s});
    const QList<LogEntry> log = logEntries(u"Ohne"_s);
    ASSERT_EQ(log.size(), 1);
    // The heading is the two blanks where the plug-in's name and version would stand.
    EXPECT_EQ(log[0].subject, u"   Fehler"_s);
    EXPECT_EQ(log[0].mark, 2);
    const QStringList lines = Lines(log[0].content);
    EXPECT_EQ(lines[0], u"  "_s);
    EXPECT_EQ(lines[6], u"Resultat   Plugin  konnte nicht gestartet werden."_s);
}

TEST_F(ProcessArchiveTest, AnEmptyArchiveGetsItsThreeSubArchives) {
    makeArchive(u"Leer"_s);
    writeControl({{u"Leer"_s, folder(u"ziel"_s), u"FILEDROP"_s, u"1"_s}});
    startScanner();
    runPass();

    EXPECT_EQ(view_.marks.last(), (RecordingView::Mark{1, false, u"0 + 0"_s}));
    // The pass makes the sub-archives even with no mail to move or to log. They are looked up over
    // a new connection, apart from the scanner's own.
    for (const char* sub : {"Erledigt", "Fehler", "Log"})
        EXPECT_FALSE(logon().OpenArchive(std::string("Leer/") + sub).ArchiveId().empty()) << sub;
}

TEST_F(ProcessArchiveTest, ASubArchiveThatCannotBeMadeEndsTheProgram) {
    makeArchive(u"Gesperrt"_s);
    QFile blocker(storeRoot_ + u"/.Gesperrt.Fehler"_s); // where the sub-archive's folder would go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    writeControl({{u"Gesperrt"_s, folder(u"ziel"_s), u"FILEDROP"_s, u"1"_s}});
    startScanner();
    // The end of the program reaches the test as an exception thrown out of runPass(), after the
    // message checked below has been shown.
    EXPECT_THROW(runPass(), ProgramEnded);

    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].text, u"Archiv Gesperrt/Fehler konnte nicht angelegt werden"_s);
    EXPECT_EQ(ui_.shown[0].title, u"DvArchiv Rechte Problem?"_s);
    EXPECT_EQ(ui_.shown[0].icon, Icon::Critical);
    EXPECT_EQ(ui_.shown[0].buttons, Buttons::YesNo);
}

} // namespace
} // namespace quillo::scanner::testing
