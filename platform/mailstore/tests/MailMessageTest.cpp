/*
 * Checks how MailMessage turns raw mail into subject, sender, time, bodies and attachments. Mail
 * comes from fixture files, from a fixture made too large for memory, or from bytes built in the
 * test. Text fields are compared directly, while attachment bytes are written out through a
 * descriptor and read back from a file. The later tests turn to damaged, deeply nested and
 * overfull mail, where the whole mail may be listed as an attachment so that nothing is lost.
 */
#include "MailMessage.h"
#include "FileIo.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace quillo::mailstore;
using quillo::mailstore::testing::Fixture;
using quillo::mailstore::testing::TempDir;

namespace {

// Keeps the order of the list, so comparing the result checks order and count as well as the
// names.
std::vector<std::string> NamesOf(const MailMessage& message) {
    std::vector<std::string> names;
    for (const auto& attachment : message.attachments())
        names.push_back(attachment.name);
    return names;
}

// Sends the attachment through a real descriptor and returns what arrived in the file. A new
// folder for each call lets the fixed name "out" be used again and again.
std::string Decoded(const MailMessage& message, std::size_t index) {
    TempDir dir;
    const fs::path file = dir.path() / "out";
    {
        // The inner block ends the life of the descriptor's owner before the file is read back.
        UniqueFd fd = CreateExclusive(file, 0600);
        message.writeAttachment(index, fd.get());
    }
    return ReadWholeFile(file);
}

// The fixture behind 10 MB of extra header lines: too large to be held in memory, it is read from
// its file as needed.
fs::path LargeCopy(const TempDir& dir, const char* fixture) {
    const fs::path large = dir.path() / (std::string("large-") + fixture);
    UniqueFd fd = CreateExclusive(large, 0600);
    const std::string bytes = ReadWholeFile(Fixture(fixture));
    // One filler line is 10 + 1000 + 1 = 1011 bytes, so 10000 of them come to 10,110,000 bytes.
    const std::string filler = "X-Filler: " + std::string(1000, 'f') + "\n";
    for (int i = 0; i < 10000; ++i)
        WriteAll(fd.get(), filler.data(), filler.size(), large.string());
    // The fixture follows with no empty line between, so the filler joins its header block. An
    // empty line here would end the headers and turn the fixture's own into body text.
    WriteAll(fd.get(), bytes.data(), bytes.size(), large.string());
    return large;
}

} // namespace

// One row is one mail. The fields are checked with EXPECT, so a wrong subject does not hide a
// wrong body in the same run.
TEST(MailMessage, FieldsAreDecodedFromRealMail) {
    const struct {
        const char* fixture;
        const char* subject;
        const char* sender;
        std::optional<std::int64_t> sent;
        const char* text;
        const char* html;
        std::vector<std::string> attachments;
    } cases[] = {
        {"plain.eml",
         "Grüße aus Köln",
         "Jürgen Müller <juergen@example.org>",
         1797323400,
         "Hallo,\nschöne Grüße.\n",
         "",
         {}},
        {"html-and-text.eml",
         "Angebot",
         "Erika Mustermann <erika@example.org>",
         1797429909,
         "Preis: 10 €",
         "<p>Preis: 10 €</p>",
         {}},
        {"attachments.eml",
         "Rechnungen",
         "buchhaltung@example.org",
         1797490800,
         "Anbei drei Dateien.",
         "",
         {"Rechnung.pdf", "liste.txt", "Anhang 3.bin"}},
        {"names.eml",
         "Übersicht für Dezember",
         "lieferant@example.org",
         1797584400,
         "Siehe Anhang.",
         "",
         {"Übersicht März.xlsx", "Größe.doc"}},
        // A NUL spelt in an encoded name is shown like any control character, not taken for its end.
        {"nul-names.eml",
         "Namen mit NUL",
         "lieferant@example.org",
         1797584400,
         "Siehe Anhang.",
         "",
         {"a_b.dll", "x_y.pdf", "Rabatt 100%00.txt"}},
        {"nested.eml",
         "Fwd: Bestellung",
         "weiterleitung@example.org",
         1797675071,
         "Weitergeleitet.",
         "",
         {"Anhang 1.eml", "summen.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const MailMessage message = MailMessage::FromFile(Fixture(c.fixture));
        EXPECT_EQ(message.subject(), c.subject);
        EXPECT_EQ(message.sender(), c.sender);
        EXPECT_EQ(message.sentTimeUnix(), c.sent);
        EXPECT_EQ(message.textBody(), c.text);
        EXPECT_EQ(message.htmlBody(), c.html);
        // Compares the whole list: a missing, extra or reordered attachment fails as a wrong name
        // does.
        EXPECT_EQ(NamesOf(message), c.attachments);
    }
}

// The indexes are positions in attachments(), in the order the field test expects for this
// fixture: 0 is Rechnung.pdf, 1 is liste.txt, 2 is the binary one.
TEST(MailMessage, AttachmentsAreDecodedByTheirTransferEncoding) {
    const MailMessage mixed = MailMessage::FromFile(Fixture("attachments.eml"));
    EXPECT_EQ(Decoded(mixed, 0), "%PDF-1.4 Rechnung 1\n");
    EXPECT_EQ(Decoded(mixed, 1), "Position 1\nPosition 2");
    // The bytes 0 to 15 include NUL, line feed and carriage return, so handling the data as text
    // would show. They are appended one by one because a plain string literal would end at the
    // first NUL.
    std::string png;
    for (char c = 0; c < 16; ++c)
        png += c;
    EXPECT_EQ(Decoded(mixed, 2), png);

    // An attached mail is exported with its own headers and its own attachments still inside, so
    // both must be found in the one file.
    const std::string nested = Decoded(MailMessage::FromFile(Fixture("nested.eml")), 0);
    EXPECT_NE(nested.find("Subject: Bestellung"), std::string::npos);
    EXPECT_NE(nested.find("bestellung.pdf"), std::string::npos);
}

// Four base64 characters carry three bytes; a last group of three carries two, and one of two
// carries one. The first text has 20 bytes: six full groups and two bytes over, so without padding
// its last group is three characters long. Dropping that group would lose the end of the text.
TEST(MailMessage, AFinalBase64GroupWithoutPaddingKeepsItsWholeBytes) {
    const std::vector<std::string> expected = {"%PDF-1.4 Rechnung 1\n", "Zeile 1\r\nZeile 2!", "x", "Zei",
                                               "x"};
    const MailMessage inMemory = MailMessage::FromFile(Fixture("unpadded.eml"));
    // Must stop the test on a mismatch, since the loop indexes the attachments by the expected
    // count.
    ASSERT_EQ(inMemory.attachments().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Decoded(inMemory, i), expected[i]) << inMemory.attachments()[i].name;

    // A mail too large to be held in memory is decoded from its file, with the same result.
    const TempDir dir;
    // The folder is declared before the message and so outlives it: the attachments are read from
    // the large file only when they are written out.
    const MailMessage fromFile = MailMessage::FromFile(LargeCopy(dir, "unpadded.eml"));
    ASSERT_EQ(fromFile.attachments().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Decoded(fromFile, i), expected[i]) << fromFile.attachments()[i].name;
}

// Damaged input must still give usable values: valid UTF-8 for the texts, and no time where none
// can be read.
TEST(MailMessage, BrokenMailGivesValidTextAndNeverThrows) {
    const MailMessage message = MailMessage::FromFile(Fixture("broken.eml"));
    for (const std::string& text :
         {message.subject(), message.sender(), message.textBody(), message.htmlBody()})
        EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) << text;
    // An unreadable date is nullopt and not 0, because 0 would be a valid time.
    EXPECT_EQ(message.sentTimeUnix(), std::nullopt);
    // Of its two content types the later one, plain text, counts: the whole body is its text.
    EXPECT_TRUE(message.attachments().empty());
    EXPECT_NE(message.textBody().find("name=\"half.bin\""), std::string::npos) << message.textBody();
    // Among these are an empty mail, one of line ends only, and a multipart type that names no
    // boundary.
    for (const char* bytes : {"", "\n\n\n", "Content-Type: multipart/mixed\n\n--", "\xff\xfe\x00garbage"}) {
        // None of these falls back to listing the whole mail as an attachment, unlike the mail
        // nested too deeply in the next test.
        const MailMessage empty = MailMessage::FromBytes(bytes);
        EXPECT_TRUE(empty.attachments().empty()) << bytes;
        EXPECT_EQ(empty.sentTimeUnix(), std::nullopt) << bytes;
    }
}

// Covers two limits, depth and number of attachments. Beyond either one the whole mail is added to
// the list, so content that is not listed by itself can still be found in it.
TEST(MailMessage, DeepNestingIsBoundedAndManyAttachmentsKeepEveryByte) {
    std::string deep = "Content-Type: multipart/mixed; boundary=b0\n\n";
    // Builds a chain of multiparts, each holding the next: i = 1 opens a part of b0 that declares
    // b1, and the last step declares b4999. Only the innermost multipart is closed afterwards.
    for (int i = 1; i < 5000; ++i)
        deep += "--b" + std::to_string(i - 1) + "\nContent-Type: multipart/mixed; boundary=b" +
                std::to_string(i) + "\n\n";
    deep += "--b4999\nContent-Type: application/pdf; name=\"tief.pdf\"\n\n%PDF tief\n--b4999--\n";
    // What lies too deep to be walked still reaches the target folder, inside the whole mail.
    const MailMessage nested = MailMessage::FromBytes(deep);
    // The list holds the whole mail alone; tief.pdf does not appear by its own name.
    ASSERT_EQ(NamesOf(nested), std::vector<std::string>{"Vollständige Nachricht.eml"});
    EXPECT_NE(Decoded(nested, 0).find("%PDF tief"), std::string::npos);

    // 300 small attachments exceed the limit. The list keeps f1 to f255 and gives its last place,
    // index 255, to the whole mail, which makes 256 entries. f256 to f300 are found only inside
    // that last entry.
    std::string many = "Subject: viele\nContent-Type: multipart/mixed; boundary=m\n\n";
    for (int i = 1; i <= 300; ++i)
        many += "--m\nContent-Type: application/octet-stream; name=\"f" + std::to_string(i) + "\"\n\nx\n";
    many += "--m--\n";
    const MailMessage message = MailMessage::FromBytes(many);
    ASSERT_EQ(message.attachments().size(), MailMessage::MaxAttachments);
    EXPECT_EQ(message.attachments()[254].name, "f255");
    EXPECT_EQ(message.attachments()[255].name, "Vollständige Nachricht.eml");
    EXPECT_NE(Decoded(message, 255).find("name=\"f300\""), std::string::npos);
}

// Compares exact bytes, so spacing, folded lines and a missing space after a header's colon must
// survive the export.
TEST(MailMessage, AttachedMessagesAreExportedAsTheirBytesStandInTheMail) {
    const struct {
        const char* fixture;
        std::size_t index;
        const char* name;
        std::string bytes;
    } cases[] = {
        // A bounce's attached message without a header block.
        {"bounce.eml", 1, "original.eml", "Message removed"},
        // Headers the parser would write in its own form.
        {"forwarded.eml", 0, "erste.eml",
         "From:lieferant@example.org\nSubject:   Rechnung   4711\nX-Folded: erste Zeile\n\tzweite Zeile\n"
         "Content-Type: text/plain\n\nBetrag: 10 EUR\n"},
        // A transfer encoding of its own is undone.
        {"forwarded.eml", 1, "zweite.eml", "From: b@example.org\nSubject: kodiert\n\nInhalt\n"},
    };
    for (const auto& c : cases) {
        // The name is part of the trace because forwarded.eml appears in two rows.
        SCOPED_TRACE(std::string(c.fixture) + " " + c.name);
        // Declared outside the loop over the messages, so the large copy still exists while its
        // attachments are written.
        const TempDir dir;
        const std::string bytes = ReadWholeFile(Fixture(c.fixture));
        // Maildir reads the file, IMAP hands over the fetched bytes, a large mail stays in its file.
        for (const MailMessage& message :
             {MailMessage::FromFile(Fixture(c.fixture)), MailMessage::FromBytes(bytes),
              MailMessage::FromFile(LargeCopy(dir, c.fixture))}) {
            // Guards the index used in the next two checks.
            ASSERT_GT(message.attachments().size(), c.index);
            EXPECT_EQ(message.attachments()[c.index].name, c.name);
            EXPECT_EQ(Decoded(message, c.index), c.bytes);
        }
    }
}
