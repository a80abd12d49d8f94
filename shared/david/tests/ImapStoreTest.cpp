/*
 * Exercises the IMAP side of the store against a real Dovecot account and checks it from two
 * sides: what the API reports, and which message files lie in the server's mail folders on disk.
 * SetUp in the base fixture runs the tool with initArguments(), and url() decides there whether
 * the store talks to the server directly or through a relay. The tests then make mailboxes and
 * deliver mail with the tool before they log on. Saves and moves may wait inside the client until
 * something is read, so the order of reads in a test is part of what it checks.
 */
#include "ConnectionCutter.h"
#include "DovecotServer.h"
#include "StoreFixture.h"

#include <quillo/David.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace quillo::david;
using quillo::mailstore::testing::ConnectionCutter;
using quillo::mailstore::testing::DovecotServer;
namespace fs = std::filesystem;

namespace {

// A store whose archives are the mailboxes of a fresh account (named after the test) on the test
// binary's Dovecot, called as the settings tool and the scanner call it.
class ImapStore : public quillo::david::testing::StoreFixture {
protected:
    // SetUp calls this once the temporary folder exists, and after the constructors have run, so
    // dir(), user and a derived fixture's url() are ready. Calling it from a constructor would
    // give an empty dir().
    std::string initArguments() const override {
        const fs::path passwordFile = dir() / "imap-password";
        if (!fs::exists(passwordFile))
            DovecotServer::WritePasswordFile(passwordFile, DovecotServer::Password);
        return "init --imap " + url() + " --user " + user + " --password-file " + passwordFile.string();
    }
    // Virtual so that a derived fixture can put a relay in between. Only the store's address
    // changes: messagesOnServer() still looks at the server's own folders.
    virtual std::string url() const { return server.url(); }
    // The messages the server keeps in one of the account's Maildir++ folders.
    std::size_t messagesOnServer(const std::string& folder) const {
        // Maildir keeps a complete message in "new" or "cur" and one still being written in "tmp",
        // so "tmp" is left out. The folder must exist, since directory_iterator throws on a
        // missing one.
        std::size_t count = 0;
        for (const char* sub : {"new", "cur"})
            for ([[maybe_unused]] const auto& entry :
                 fs::directory_iterator(server.mailFolder(user) / folder / sub))
                ++count;
        return count;
    }

    // Reads the first of two mails, so that the second is asked for ahead, then writes its log entry
    // with two saves and moves it: the log entry's APPEND goes out before that answer is read, and
    // the move's answer is read only once the moved entry is asked for its place.
    void logAndMoveTheFirstOfTwo() {
        Tool("mkarchive Eingang/Log");
        Tool("mkarchive Eingang/Erledigt");
        Tool("deliver Eingang " + Fixture("attachments.eml") + " " + Fixture("html-and-text.eml"));
        const DavidConnection connection = DvISEApi::Create().Logon();
        const DavidEntryList entries = connection.OpenArchive("Eingang").GetEntries(EntrySelector);
        ASSERT_EQ(entries.Count(), 2);
        EXPECT_EQ(entries.Item(0).Subject(), "Rechnungen");
        const DavidArchive log = connection.OpenArchive("Eingang/Log");
        const DavidEntry entry = log.NewEntry(MailKind);
        entry.SetSubject("FILEDROP  1.0-3 OK");
        entry.Save();
        entry.SetContent("Betreff    Rechnungen");
        entry.Save();
        // Item(0) is taken again rather than kept from the first read; this handle is the one that
        // follows the mail to its new place.
        const DavidEntry first = entries.Item(0);
        first.MoveTo(connection.OpenArchive("Eingang/Erledigt"), true);
        EXPECT_EQ(entries.Item(1).Subject(), "Angebot");
        // Asking for the identity makes the client settle the move, so this read must come before
        // the folders are counted. The identity then names the target mailbox.
        const std::string moved = first.Fields().Item(FieldMailIdentity).GetValue().toText();
        EXPECT_NE(moved.find("Erledigt"), std::string::npos) << moved;
        // One message although the entry was saved twice. Of the two mails delivered to Eingang
        // one has moved, which leaves 2 - 1 = 1 there.
        EXPECT_EQ(messagesOnServer(".Eingang.Log"), 1u);
        EXPECT_EQ(messagesOnServer(".Eingang.Erledigt"), 1u);
        EXPECT_EQ(messagesOnServer(".Eingang"), 1u);
        // The body was set after the first save, so finding it here shows that the one message
        // carries the state of the last save.
        EXPECT_EQ(log.GetEntries(EntrySelector).Item(0).Fields().Item(FieldTextBody).GetValue().toText(),
                  "Betreff    Rechnungen");
    }

    DovecotServer& server = DovecotServer::Shared();
    // googletest sets the current test before it constructs the fixture, so the name is available
    // in this initializer. Test names must stay distinct across the fixtures here, because they
    // share one server and the name is the account.
    std::string user = ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

// The same account behind a relay that counts commands and can hide a capability of the server.
class ImapStoreBehindRelay : public ImapStore {
protected:
    std::string url() const override { return relay->url(); }
    // The base class's members are initialized first, so server can be used here, and the relay
    // exists by the time SetUp asks for url().
    std::unique_ptr<ConnectionCutter> relay = std::make_unique<ConnectionCutter>(server.port());
};

} // namespace

TEST_F(ImapStore, ArchivesAreMailboxesWhileTheRootStaysLocal) {
    Tool("mkarchive Eingang");
    const DavidConnection connection = DvISEApi::Create().Logon();
    EXPECT_EQ(connection.ArchiveRootPath(), root().string())
        << "the code folder and attachment files stay local";
    const DavidArchive inbox = connection.OpenArchive("Eingang");
    EXPECT_EQ(inbox.ArchiveId(), "Eingang");
    EXPECT_THROW(connection.OpenArchive("Eingang/Erledigt"), DavidError);

    // The part in braces does not become part of the name: the archive is opened below as
    // "Eingang/Auftragsbestätigung".
    const DavidArchive created = inbox.NewSubArchive("Auftragsbestätigung{Auftrags}");
    // A new archive has no id until CompleteCreation() has run.
    EXPECT_TRUE(created.ArchiveId().empty());
    created.CompleteCreation();
    // The id is the mailbox name as IMAP writes it, in modified UTF-7: "ä" is U+00E4, its two
    // bytes 00 E4 are "AOQ" in base64, and "&" and "-" enclose them. The dot separates the levels,
    // where the archive name has a slash.
    EXPECT_EQ(connection.OpenArchive("Eingang/Auftragsbestätigung").ArchiveId(),
              "Eingang.Auftragsbest&AOQ-tigung");
    EXPECT_EQ(created.ArchiveName(), "Eingang/Auftragsbestätigung");

    // The settings tool is given an archive's folder: each archive has an empty one in the root.
    EXPECT_EQ(
        connection.OpenArchiveByPath((root() / ".Eingang.Auftragsbestätigung").string() + "/").ArchiveName(),
        "Eingang/Auftragsbestätigung");
    // A local folder alone does not make an archive; this one has no counterpart on the server.
    fs::create_directory(root() / ".Nirgends");
    // Caught by hand rather than with EXPECT_THROW, because the description must be checked as
    // well as the type.
    try {
        connection.OpenArchiveByPath((root() / ".Nirgends").string() + "/");
        FAIL() << "a folder without a mailbox opened as an archive";
    } catch (const DavidError& e) {
        EXPECT_NE(e.description.find("has no such mailbox"), std::string::npos) << e.description;
    }
    EXPECT_THROW(inbox.NewEntry(7), DavidError) << "an IMAP mailbox holds mails only";
    connection.Logoff();
    // The same archive opened before Logoff(), so the failure comes from the closed connection and
    // not from the name.
    EXPECT_THROW(connection.OpenArchive("Eingang"), DavidError);
}

TEST_F(ImapStore, ALogEntryIsOneMessageHoweverOftenItIsSaved) {
    Tool("mkarchive Eingang/Log");
    // The connection is a temporary that is gone after this statement, so the archive has to
    // remain usable without the caller holding it.
    const DavidArchive log = DvISEApi::Create().Logon().OpenArchive("Eingang/Log");
    const DavidEntry entry = log.NewEntry(MailKind);
    entry.SetSubject("FILEDROP  1.0-3 Fehler");
    entry.Save();
    // Set between two saves: the mark has to survive the third save, which changes only the
    // content.
    entry.Fields().Item(FieldLogMark).SetValue(2);
    entry.Save();
    entry.SetContent("Betreff    Rechnung\r\nResultat   Kein Anhang");
    entry.Save();
    EXPECT_EQ(messagesOnServer(".Eingang.Log"), 0u) << "nothing of the entry is seen before it is complete";

    // Asking the log for its entries is what brings the waiting message to the server. The count
    // of 0 above must therefore be taken before this line.
    const DavidEntry read = log.GetEntries(EntrySelector).Item(0);
    EXPECT_EQ(messagesOnServer(".Eingang.Log"), 1u) << "three saves in a row are one message";
    EXPECT_EQ(read.Subject(), "FILEDROP  1.0-3 Fehler");
    EXPECT_EQ(read.Fields().Item(FieldLogMark).GetValue().toInt32(), 2);
    EXPECT_EQ(read.Fields().Item(FieldTextBody).GetValue().toText(),
              "Betreff    Rechnung\r\nResultat   Kein Anhang");
    EXPECT_THROW(read.SetSubject("received mail is never rewritten"), DavidError);
}

TEST_F(ImapStore, EachMailReadsAsItselfInWhateverOrderTheyAreRead) {
    Tool("mkarchive Eingang");
    Tool("deliver Eingang " + Fixture("attachments.eml") + " " + Fixture("html-and-text.eml") + " " +
         Fixture("note.eml"));
    const DavidEntryList entries =
        DvISEApi::Create().Logon().OpenArchive("Eingang").GetEntries(EntrySelector);
    ASSERT_EQ(entries.Count(), 3);
    // Reading the first asks for the second ahead; the third is read before it all the same.
    EXPECT_EQ(entries.Item(0).Subject(), "Rechnungen");
    EXPECT_EQ(entries.Item(2).Subject(), "Notiz: Rueckruf erbeten");
    // The second mail was asked for ahead but is read last, so its answer must neither be lost nor
    // taken for the third mail's.
    EXPECT_EQ(entries.Item(1).Subject(), "Angebot");
}

TEST_F(ImapStoreBehindRelay, TheNextMailIsFetchedOnceAheadWhileTheLogEntryGoesAlongWithoutWaiting) {
    // Armed here to count: the limit of 100 lies far above the 3 fetches expected, so the
    // connection is not cut. It comes before the helper logs on, so all fetches of that connection
    // are counted.
    relay->arm("UID FETCH", 100, {});
    logAndMoveTheFirstOfTwo();
    EXPECT_EQ(relay->seen(), 3) << "the two mails and the log entry, each fetched once";
}

// Three moves go out as one command; each moved entry then names its own mail in the target.
TEST_F(ImapStoreBehindRelay, MovesGoTogetherAndEachMovedEntryNamesItsOwnMail) {
    Tool("mkarchive Eingang/Erledigt");
    Tool("deliver Eingang " + Fixture("attachments.eml") + " " + Fixture("html-and-text.eml") + " " +
         Fixture("plain.eml"));
    relay->arm("UID MOVE", 100, {});
    const DavidConnection connection = DvISEApi::Create().Logon();
    const DavidEntryList entries = connection.OpenArchive("Eingang").GetEntries(EntrySelector);
    const DavidArchive done = connection.OpenArchive("Eingang/Erledigt");
    std::vector<DavidEntry> moved;
    std::vector<std::string> subjects;
    // Count() is asked again on each pass and must not shrink as mails are moved. If it did, it
    // would be 3, then 2, then 1, and the loop would stop after two mails.
    for (std::int32_t i = 0; i < entries.Count(); ++i) {
        moved.push_back(entries.Item(i));
        subjects.push_back(moved.back().Subject());
        // The next pass reads another mail's subject while this move is still waiting. Such a read
        // must not push the move out, or the three would not share a command.
        moved.back().MoveTo(done, true);
    }
    EXPECT_EQ(relay->seen(), 0) << "the moves wait to go out together";
    for (std::size_t i = 0; i < moved.size(); ++i)
        EXPECT_EQ(moved[i].Subject(), subjects[i]) << "read again from where the server put it";
    // The first Subject() in the loop above sends all three moves; the other two entries find
    // their places from the same answer, so the count stays at 1.
    EXPECT_EQ(relay->seen(), 1);
    EXPECT_EQ(messagesOnServer(".Eingang.Erledigt"), 3u);
    EXPECT_EQ(messagesOnServer(".Eingang"), 0u);
}

TEST_F(ImapStoreBehindRelay, AServerWithoutLiteralPlusIsAskedBeforeTheLogEntryIsSent) {
    // Without LITERAL+ a client must wait for the server's go-ahead before it sends a message's
    // bytes, so APPEND cannot simply be sent along. It is hidden before the helper logs on, and
    // the outcome on the server must be the same as with it.
    relay->hideCapability("LITERAL+");
    logAndMoveTheFirstOfTwo();
}

TEST_F(ImapStore, EntriesAreASnapshotAndAFailedMoveLeavesTheMail) {
    Tool("mkarchive Eingang/Erledigt");
    Tool("mkarchive Eingang/Weg");
    Tool("deliver Eingang " + Fixture("attachments.eml") + " " + Fixture("plain.eml"));
    const DavidConnection connection = DvISEApi::Create().Logon();
    const DavidArchive inbox = connection.OpenArchive("Eingang");
    const DavidArchive gone = connection.OpenArchive("Eingang/Weg");
    const DavidEntryList entries = inbox.GetEntries(EntrySelector);
    Tool("deliver Eingang " + Fixture("names.eml")); // arrives during the pass: waits for the next
    // Three mails are on the server by now, but the list was taken when there were two.
    ASSERT_EQ(entries.Count(), 2);

    const DavidEntry mail = entries.Item(0);
    // Reading the file base gives the local path that attachment files share; the first attachment
    // lies at that path with ".$01" added.
    const std::string base = mail.Fields().Item(FieldFileBase).GetValue().toText();
    EXPECT_TRUE(fs::exists(base + ".$01"));
    mail.MoveTo(connection.OpenArchive("Eingang/Erledigt"), true);
    // The text after the check is printed when it fails, so it describes the unwanted case: the
    // file must be gone after the move.
    EXPECT_FALSE(fs::exists(base + ".$01")) << "attachment files outlive the move";
    EXPECT_EQ(mail.Subject(), "Rechnungen") << "a moved entry is still readable";

    // A refused move is raised when its answer is asked for, and the entry stays where the mail is.
    fs::remove_all(server.mailFolder(user) / ".Eingang.Weg");
    const DavidEntry refused = entries.Item(1);
    // Taken before the move, to compare with the identity after the refusal. The target was opened
    // while its mailbox still existed, so the refusal can only come from the server.
    const std::string before = refused.Fields().Item(FieldMailIdentity).GetValue().toText();
    refused.MoveTo(gone, true);
    // The error is raised once, at the first question after the move. The next one answers
    // normally with the old identity, so a caller can go on using the entry.
    EXPECT_THROW(refused.Fields().Item(FieldMailIdentity).GetValue(), DavidError);
    EXPECT_EQ(refused.Fields().Item(FieldMailIdentity).GetValue().toText(), before);
    // Three mails were delivered and one has moved: the refused mail and the one that arrived
    // during the pass remain.
    EXPECT_EQ(messagesOnServer(".Eingang"), 2u);
    EXPECT_EQ(messagesOnServer(".Eingang.Erledigt"), 1u);
}

// The same account behind a relay that hides MOVE, as an older server would not offer it.
class ImapStoreWithoutMove : public ImapStore {
protected:
    std::string url() const override { return relay->url(); }
    // The capability is hidden while the member is initialized, before SetUp runs the tool through
    // url(), so no connection of this fixture is offered MOVE.
    std::unique_ptr<ConnectionCutter> relay = [this] {
        auto cutter = std::make_unique<ConnectionCutter>(server.port());
        cutter->hideCapability("MOVE");
        return cutter;
    }();
};

TEST_F(ImapStoreWithoutMove, AMoveCopiesThenExpungesOnlyThatMailAndKeepsItsFlags) {
    Tool("mkarchive Eingang/Erledigt");
    Tool("deliver Eingang " + Fixture("plain.eml") + " " + Fixture("attachments.eml"));
    // Another client flagged the first mail and marked the second as deleted without expunging it.
    const fs::path inbox = server.mailFolder(user) / ".Eingang";
    std::vector<fs::path> delivered;
    for (const auto& entry : fs::directory_iterator(inbox / "new"))
        delivered.push_back(entry.path());
    // A directory listing has no fixed order. Maildir names begin with the time of delivery, so
    // sorting is meant to put the plain mail first and the one with attachments second.
    std::sort(delivered.begin(), delivered.end());
    ASSERT_EQ(delivered.size(), 2u);
    // Maildir keeps flags after ":2," in the names of files in "cur", hence the move out of "new".
    // F is flagged and T is deleted.
    fs::rename(delivered[0], inbox / "cur" / (delivered[0].filename().string() + ":2,F"));
    fs::rename(delivered[1], inbox / "cur" / (delivered[1].filename().string() + ":2,T"));

    relay->arm("UID COPY", 100, {});
    const DavidConnection connection = DvISEApi::Create().Logon();
    const DavidEntryList entries = connection.OpenArchive("Eingang").GetEntries(EntrySelector);
    // The mail marked as deleted is still listed, since it has not been expunged.
    ASSERT_EQ(entries.Count(), 2);
    const DavidEntry moved = entries.Item(0);
    moved.MoveTo(connection.OpenArchive("Eingang/Erledigt"), true);
    EXPECT_EQ(relay->seen(), 0) << "the move waits to go out with others";
    // This read sends the waiting move, so the count goes from 0 before it to 1 after it.
    EXPECT_NE(moved.Fields().Item(FieldMailIdentity).GetValue().toText().find("Erledigt"), std::string::npos);
    EXPECT_EQ(relay->seen(), 1) << "without MOVE the mail is copied";

    std::vector<std::string> done;
    for (const auto& entry : fs::directory_iterator(server.mailFolder(user) / ".Eingang.Erledigt" / "cur"))
        done.push_back(entry.path().filename().string());
    ASSERT_EQ(done.size(), 1u);
    // The name must end in F alone: the user's flag came along, and the deleted mark that a
    // copy-based move puts on the original did not.
    EXPECT_TRUE(done[0].ends_with(":2,F")) << done[0];
    // An EXPUNGE without UIDs would remove both mails marked as deleted and leave 0; naming the
    // moved mail's UID leaves 1.
    EXPECT_EQ(messagesOnServer(".Eingang"), 1u) << "the other client's deleted mail is not expunged";
    EXPECT_EQ(entries.Item(1).Subject(), "Rechnungen");
}

// Without MOVE a set of moves is one UID COPY, one UID STORE and one UID EXPUNGE, whatever its size.
TEST_F(ImapStoreWithoutMove, ASetOfMovesIsOneCopyOneStoreAndOneExpunge) {
    Tool("mkarchive Eingang/Erledigt");
    Tool("deliver Eingang " + Fixture("attachments.eml") + " " + Fixture("html-and-text.eml") + " " +
         Fixture("plain.eml"));
    const DavidConnection connection = DvISEApi::Create().Logon();
    const DavidEntryList entries = connection.OpenArchive("Eingang").GetEntries(EntrySelector);
    const DavidArchive done = connection.OpenArchive("Eingang/Erledigt");
    ASSERT_EQ(entries.Count(), 3);
    std::vector<DavidEntry> moved;
    std::vector<std::string> subjects;
    for (std::int32_t i = 0; i < entries.Count(); ++i) {
        moved.push_back(entries.Item(i));
        subjects.push_back(moved.back().Subject());
        moved.back().MoveTo(done, true);
    }
    for (std::size_t i = 0; i < moved.size(); ++i)
        EXPECT_EQ(moved[i].Subject(), subjects[i]) << "read again from where the server put it";
    // Three mails moved one by one would give 3 of each command. The reads above must come first,
    // because they are what sends the set.
    EXPECT_EQ(relay->commands("UID COPY"), 1);
    EXPECT_EQ(relay->commands("UID STORE"), 1);
    EXPECT_EQ(relay->commands("UID EXPUNGE"), 1);
    EXPECT_EQ(messagesOnServer(".Eingang.Erledigt"), 3u);
    EXPECT_EQ(messagesOnServer(".Eingang"), 0u);
}

// A set cut once its copies are confirmed, before the originals are removed: the next listing
// removes the originals and copies nothing again, so each mail is once in the target.
TEST_F(ImapStoreWithoutMove, ASetCutAfterItsCopyIsFinishedByTheNextListing) {
    Tool("mkarchive Eingang/Erledigt");
    Tool("deliver Eingang " + Fixture("attachments.eml") + " " + Fixture("html-and-text.eml") + " " +
         Fixture("plain.eml"));
    relay->arm(
        "UID COPY", 1, [] {}, ConnectionCutter::Point::AfterAnswer);
    {
        // The inner block ends the lifetime of the connection and its entries, so what follows
        // starts from a new logon and cannot use their memory of the copy.
        const DavidConnection connection = DvISEApi::Create().Logon();
        const DavidEntryList entries = connection.OpenArchive("Eingang").GetEntries(EntrySelector);
        const DavidArchive done = connection.OpenArchive("Eingang/Erledigt");
        ASSERT_EQ(entries.Count(), 3);
        std::vector<DavidEntry> moved;
        for (std::int32_t i = 0; i < entries.Count(); ++i) {
            moved.push_back(entries.Item(i));
            moved.back().MoveTo(done, true);
        }
        // The copy was confirmed but the connection was cut behind its answer, so the move as a
        // whole fails and the entry reports it.
        EXPECT_THROW(moved.front().Fields().Item(FieldMailIdentity).GetValue(), DavidError);
    }
    // Without the cut the counts below would describe an ordinary move, so the test stops here if
    // it did not happen.
    ASSERT_TRUE(relay->fired());
    EXPECT_EQ(messagesOnServer(".Eingang.Erledigt"), 3u) << "copied";
    EXPECT_EQ(messagesOnServer(".Eingang"), 3u) << "not yet removed";

    const DavidConnection connection = DvISEApi::Create().Logon();
    // The listing itself has to finish the interrupted move before it answers: 3 originals were
    // still there, and it must show 0.
    EXPECT_EQ(connection.OpenArchive("Eingang").GetEntries(EntrySelector).Count(), 0);
    const DavidEntryList done = connection.OpenArchive("Eingang/Erledigt").GetEntries(EntrySelector);
    std::vector<std::string> subjects;
    for (std::int32_t i = 0; i < done.Count(); ++i)
        subjects.push_back(done.Item(i).Subject());
    // The order of mails in the target is not what is checked; sorted, a lost or doubled mail
    // still shows up.
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"Angebot", "Grüße aus Köln", "Rechnungen"}));
    EXPECT_EQ(messagesOnServer(".Eingang"), 0u);
    // The relay counts over both connections, so 1 means the second one sent no copy of its own.
    EXPECT_EQ(relay->commands("UID COPY"), 1) << "nothing copied twice";
}
