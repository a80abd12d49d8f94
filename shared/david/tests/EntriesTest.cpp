/*
 * Runs the entry calls against real mail files: reading fields and attachments, logging and moving
 * mails as a scanner pass does, identities across a restart, and odd or broken input. Tool
 * delivers fixture mails into a store on disk, the wrappers work on them, and the tests then look
 * both at the values returned and at the files left in the archive folders. Some writes reach the
 * disk only at a later call, so the order of calls matters in several tests.
 */
#include "StoreFixture.h"

#include <quillo/David.h>

#include <QString>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace quillo::david;
namespace fs = std::filesystem;
using StoreEntries = quillo::david::testing::StoreFixture;

namespace {

// Binary mode keeps carriage returns as they are. A file that cannot be opened gives an empty
// text.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// In a Maildir a message lies in new or in cur, so both are counted. The order of the files is
// unspecified, which is why callers use the count or a single file. A missing archive folder
// throws.
std::vector<fs::path> MessagesIn(const fs::path& archiveFolder) {
    std::vector<fs::path> files;
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(archiveFolder / sub))
            files.push_back(entry.path());
    return files;
}

// The order in which the scanner writes a log entry.
void WriteLogEntry(const DavidArchive& log, const std::string& subject, const std::string& content,
                   int mark) {
    const DavidEntry entry = log.NewEntry(MailKind);
    entry.SetSubject(subject);
    entry.Save();
    // The mark is set after a first save and the content after a second one; the three saves still
    // have to end up as one message.
    entry.Fields().Item(FieldLogMark).SetValue(mark);
    entry.Save();
    entry.SetContent(content);
    entry.Save();
}

// The members are initialised in the order of declaration, so the connection has to stay first.
// The three archives must exist already, as OpenArchive throws for an unknown name.
struct Pass {
    DavidConnection connection = DvISEApi::Create().Logon();
    DavidArchive inbox = connection.OpenArchive("Eingang");
    DavidArchive done = connection.OpenArchive("Eingang/Erledigt");
    DavidArchive log = connection.OpenArchive("Eingang/Log");
};

} // namespace

// The tests address the four mails by position in order of delivery: 0 attachments.eml, 1
// names.eml, 2 note.eml of kind 7, 3 nested.eml. Another order here would break their indexes.
class StoreEntriesWithMail : public StoreEntries {
protected:
    void SetUp() override {
        StoreEntries::SetUp();
        Tool("mkarchive Eingang/Erledigt");
        Tool("mkarchive Eingang/Log");
        Tool("deliver Eingang " + Fixture("attachments.eml") + " " + Fixture("names.eml"));
        Tool("deliver --kind 7 Eingang " + Fixture("note.eml"));
        Tool("deliver Eingang " + Fixture("nested.eml"));
    }
};

TEST_F(StoreEntriesWithMail, FieldsAndAttachmentFilesAreWhatTheMailHolds) {
    Pass pass;
    const DavidEntryList entries = pass.inbox.GetEntries(EntrySelector);
    ASSERT_EQ(entries.Count(), 4);
    const DavidEntry mail = entries.Item(0);
    EXPECT_EQ(mail.Kind(), MailKind);
    EXPECT_EQ(mail.Subject(), "Rechnungen");
    const DavidFieldList fields = mail.Fields();
    EXPECT_EQ(fields.Item(FieldSender).GetValue().toText(), "buchhaltung@example.org");
    // Thu, 17 Dec 2026 08:00:00 +0100 is 07:00 UTC, 46373 days after 1899-12-30.
    EXPECT_DOUBLE_EQ(fields.Item(FieldSentTime).GetValue().toDate().days, 46373 + 7.0 / 24);
    EXPECT_EQ(fields.Item(FieldTextBody).GetValue().toText(), "Anbei drei Dateien.");
    // A body the mail does not have reads as empty text, while an unknown field id throws.
    EXPECT_EQ(fields.Item(FieldHtmlBody).GetValue().toText(), "");
    EXPECT_THROW(fields.Item(0x12345678), DavidError);

    const DavidAttachmentList attachments = mail.EntryAttachments();
    ASSERT_EQ(attachments.Count(), 3);
    const std::string base = fields.Item(FieldFileBase).GetValue().toText();
    EXPECT_EQ(attachments.Item(0).AttachmentName(), "Rechnung.pdf");
    // The size is that of the decoded content: "%PDF-1.4 Rechnung 1" and its line feed make 20
    // bytes.
    EXPECT_EQ(attachments.Item(0).AttachmentText(), "Rechnung.pdf (20 Bytes)");
    // Items count from 0 but files from 1, so Item(0) belongs to .$01. With three attachments,
    // .$04 must not exist.
    EXPECT_EQ(FileText(base + ".$01"), "%PDF-1.4 Rechnung 1\n");
    EXPECT_EQ(FileText(base + ".$02"), "Position 1\nPosition 2");
    EXPECT_EQ(fs::file_size(base + ".$03"), 16u);
    EXPECT_FALSE(fs::exists(base + ".$04"));
    EXPECT_TRUE(fs::path(base).string().starts_with((root() / "quillo-files").string()));
    struct stat info {};
    ASSERT_EQ(stat(fs::path(base).parent_path().c_str(), &info), 0);
    // The mask drops the file type bits. Only the owner may enter the directory that holds the
    // extracted attachments.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_EQ(entries.Item(1).EntryAttachments().Item(1).AttachmentName(), "Größe.doc");
    EXPECT_EQ(entries.Item(2).Kind(), 7);
    EXPECT_EQ(entries.Item(3).EntryAttachments().Item(0).AttachmentName(), "Anhang 1.eml");
}

// Walks the inbox like a scanner pass. Mails 0, 1 and 3 are logged and moved and mail 2 is skipped
// for its kind, which gives three log entries and three mails in Erledigt.
TEST_F(StoreEntriesWithMail, APassLogsEachMailOnceAndMovesItWithoutShiftingTheList) {
    Pass pass;
    const DavidEntryList entries = pass.inbox.GetEntries(EntrySelector);
    std::vector<std::string> bases;
    // Count is asked again each round and has to stay 4, although mails leave and one arrives. If
    // the list followed the folder, moving mail 0 would shift the others and the loop would miss
    // one.
    for (int i = 0; i < entries.Count(); ++i) {
        const DavidEntry entry = entries.Item(i);
        if (entry.Kind() != MailKind)
            continue;
        // Taken before the move, because the check afterwards needs the path of the files that the
        // move removes.
        bases.push_back(entry.Fields().Item(FieldFileBase).GetValue().toText());
        WriteLogEntry(pass.log, "FILEDROP  1.0-3 Ok", "Betreff    " + entry.Subject() + "\r\nResultat   ok",
                      0);
        entry.MoveTo(pass.done, true);
        EXPECT_FALSE(fs::exists(bases.back() + ".$01")) << "attachment files outlive the move";
        if (i == 0)
            Tool("deliver Eingang " + Fixture("plain.eml")); // arrives during the pass
    }
    EXPECT_EQ(entries.Count(), 4);
    EXPECT_EQ(MessagesIn(root() / ".Eingang").size(), 2u); // the entry of kind 7 and the late mail stay
    EXPECT_EQ(MessagesIn(root() / ".Eingang.Erledigt").size(), 3u);
    ASSERT_EQ(MessagesIn(root() / ".Eingang.Log").size(), 3u);

    const DavidEntryList logged = pass.log.GetEntries(EntrySelector);
    // The first item is the log entry written first, so the log lists in the order of writing.
    const DavidEntry first = logged.Item(0);
    EXPECT_EQ(first.Subject(), "FILEDROP  1.0-3 Ok");
    EXPECT_EQ(first.Fields().Item(FieldLogMark).GetValue().toInt32(), 0);
    EXPECT_EQ(first.Fields().Item(FieldTextBody).GetValue().toText(),
              "Betreff    Rechnungen\r\nResultat   ok");
    pass.connection.Logoff();
    // Logging off clears the extracted files but leaves the directory itself, as is_empty would
    // throw on a missing one.
    EXPECT_TRUE(fs::is_empty(root() / "quillo-files"));
}

// A move ends the identity with the hand-over that moved the mail: moved back, it is a new mail.
TEST_F(StoreEntries, AMailsIdentityOutlivesARestartEndsAtAMoveAndTellsEqualMailsApart) {
    constexpr std::int32_t kFieldMailIdentity = static_cast<std::int32_t>(0x8000F001u);
    Tool("mkarchive Eingang/Erledigt");
    Tool("mkarchive Eingang/Log");
    // The same fixture twice: identical content, so an identity derived from the bytes alone would
    // fail below.
    Tool("deliver Eingang " + Fixture("attachments.eml") + " " + Fixture("attachments.eml"));
    const auto identities = [](const DavidArchive& archive) {
        std::vector<std::string> ids;
        const DavidEntryList entries = archive.GetEntries(EntrySelector);
        for (int i = 0; i < entries.Count(); ++i)
            ids.push_back(entries.Item(i).Fields().Item(kFieldMailIdentity).GetValue().toText());
        return ids;
    };
    // Kept outside the block, whose end drops the first connection and its archives; the second
    // Pass then stands for a restarted program.
    std::vector<std::string> before;
    {
        Pass pass;
        before = identities(pass.inbox);
        ASSERT_EQ(before.size(), 2u);
        EXPECT_NE(before[0], before[1]) << "equal bytes, two mails";
        // The store's scope (32 hex digits), then the Maildir's own part.
        EXPECT_EQ(before[0].find(" maildir:"), 32u) << before[0];
        pass.connection.Logoff();
    }
    Pass restarted;
    // The vectors compare by position, so the order of the list has to survive the restart as
    // well.
    EXPECT_EQ(identities(restarted.inbox), before);
    restarted.inbox.GetEntries(EntrySelector).Item(0).MoveTo(restarted.done, true);
    const std::vector<std::string> moved = identities(restarted.done);
    ASSERT_EQ(moved.size(), 1u);
    // The new identity must differ from both earlier ones, or the moved mail could be taken for
    // one already seen.
    EXPECT_NE(moved[0], before[0]);
    EXPECT_NE(moved[0], before[1]);
    restarted.connection.Logoff();
}

TEST_F(StoreEntries, LogEntriesAreRealMailWhateverTheirTextHolds) {
    Tool("mkarchive Log");
    // Api object and connection are temporaries that end with this statement; the archive stays
    // usable without them.
    const DavidArchive log = DvISEApi::Create().Logon().OpenArchive("Log");
    // Written raw, the line breaks would turn the rest of the subject into header lines of their
    // own.
    const std::string subject = "Fehler\r\nBcc: victim@example.org\nX-Evil: 1";
    WriteLogEntry(log, subject, "Zeile 1\r\nZeile 2 \n\nFrom: nobody, Größe =100%", 2);
    // This check has to come before the next call on the store, since GetEntries below is what
    // brings the message to disk.
    EXPECT_TRUE(MessagesIn(root() / ".Log").empty())
        << "the three saves are written together, at the next call";
    const DavidEntry read = log.GetEntries(EntrySelector).Item(0);
    const auto files = MessagesIn(root() / ".Log");
    ASSERT_EQ(files.size(), 1u);
    const std::string text = FileText(files[0]);
    // The first empty line ends the headers. The searches below begin with a line feed, so they
    // match a header's start and not text inside another header.
    const std::string headers = text.substr(0, text.find("\n\n"));
    EXPECT_EQ(headers.find("\nBcc:"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("\nX-Evil:"), std::string::npos) << headers;
    EXPECT_NE(headers.find("\nX-Quillo-Log-Mark: 2"), std::string::npos) << headers;
    // Readable in any mail client's source view: each line of the text is a line of the message.
    EXPECT_NE(headers.find("\nContent-Transfer-Encoding: quoted-printable"), std::string::npos) << headers;
    // Line feeds stay line ends, but the carriage return before one becomes =0D and a blank at the
    // end of a line =20. The equals sign becomes =3D, ö =C3=B6 and ß =C3=9F. The last = is a soft
    // line break, because the text itself does not end in a line feed.
    EXPECT_EQ(text.substr(text.find("\n\n") + 2),
              "Zeile 1=0D\nZeile 2=20\n\nFrom: nobody, Gr=C3=B6=C3=9Fe =3D100%=\n");

    // The subject comes back with its line breaks, so they were encoded and not dropped.
    EXPECT_EQ(read.Subject(), subject);
    EXPECT_EQ(read.Fields().Item(FieldTextBody).GetValue().toText(),
              "Zeile 1\r\nZeile 2 \n\nFrom: nobody, Größe =100%");
    EXPECT_EQ(read.Fields().Item(FieldLogMark).GetValue().toInt32(), 2);
    EXPECT_THROW(read.SetSubject("received mail is never rewritten"), DavidError);
}

TEST_F(StoreEntries, HostileMailIsReadAndMovedAndAFailedMoveLosesNothing) {
    Tool("mkarchive Eingang/Fehler");
    Tool("mkarchive Eingang/Weg");
    Tool("deliver Eingang " + Fixture("broken.eml") + " " + Fixture("plain.eml"));
    const DavidConnection connection = DvISEApi::Create().Logon();
    const DavidArchive inbox = connection.OpenArchive("Eingang");
    // Opened while its folder still exists, so that the failure comes from the move and not from
    // opening the archive.
    const DavidArchive gone = connection.OpenArchive("Eingang/Weg");
    const DavidEntryList entries = inbox.GetEntries(EntrySelector);
    const DavidEntry hostile = entries.Item(0);
    // A date that is no date leaves the sent time empty; every text is valid UTF-8.
    EXPECT_TRUE(hostile.Fields().Item(FieldSentTime).GetValue().isEmpty());
    for (const std::int32_t id : {FieldSender, FieldTextBody, FieldHtmlBody}) {
        const std::string text = hostile.Fields().Item(id).GetValue().toText();
        // fromUtf8 replaces invalid bytes with U+FFFD, so the text survives the round trip only if
        // it was valid.
        EXPECT_EQ(QString::fromUtf8(text).toStdString(), text) << id << ": not valid UTF-8";
    }
    // An address that cannot be parsed is still handed out as readable text.
    EXPECT_NE(hostile.Fields().Item(FieldSender).GetValue().toText().find("broken <bad@@example>"),
              std::string::npos);
    // Of its two content types the later one, plain text, counts: no attachments, all of it text.
    EXPECT_EQ(hostile.EntryAttachments().Count(), 0);
    EXPECT_NE(hostile.Fields().Item(FieldTextBody).GetValue().toText().find("name=\"half.bin\""),
              std::string::npos);
    hostile.MoveTo(connection.OpenArchive("Eingang/Fehler"));

    // Removes the target's folder behind the open archive, which makes the next move fail.
    fs::remove_all(root() / ".Eingang.Weg");
    EXPECT_THROW(entries.Item(1).MoveTo(gone), DavidError);
    // The mail whose move failed is still in the inbox, and the one moved before it is in Fehler.
    EXPECT_EQ(MessagesIn(root() / ".Eingang").size(), 1u);
    EXPECT_EQ(MessagesIn(root() / ".Eingang.Fehler").size(), 1u);
}

TEST_F(StoreEntries, LogSubjectsKeepTheirBlanks) {
    Tool("mkarchive Log");
    const DavidArchive log = DvISEApi::Create().Logon().OpenArchive("Log");
    // A row without a plug-in logs its two blanks of a missing name before " Fehler".
    const std::vector<std::string> subjects{"   Fehler", "PROBEMOD  1.0-0 Ok  ", "a  b"};
    for (const std::string& subject : subjects)
        WriteLogEntry(log, subject, "", 2);

    std::vector<std::string> read;
    const DavidEntryList logged = log.GetEntries(EntrySelector);
    for (int i = 0; i < logged.Count(); ++i)
        read.push_back(logged.Item(i).Subject());
    // Both sides are sorted because this test is about the texts, not about the order of the list.
    std::sort(read.begin(), read.end());
    std::vector<std::string> expected = subjects;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
}
