/*
 * Checks the limits that decide whether a mail is parsed at all. HostileShapes supplies builders
 * that make a mail of a given size or count. Just past a limit, the mail must come back as one
 * attachment with its bytes unchanged; below it, parts and text are found as usual.
 */
#include "MessageBounds.h"
#include "HostileMail.h"
#include "MailMessage.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <map>

using namespace quillo::mailstore;
using quillo::mailstore::testing::HostileShapes;
using quillo::mailstore::testing::TempDir;

namespace {

// Writes the attachment to a new file and returns its content; the inner block ends the
// descriptor's owner before the reading.
std::string Written(const MailMessage& message, std::size_t index) {
    const TempDir dir;
    const fs::path file = dir.path() / "out";
    {
        UniqueFd fd = CreateExclusive(file, 0600);
        message.writeAttachment(index, fd.get());
    }
    return ReadWholeFile(file);
}

} // namespace

TEST(MessageBounds, AMailJustBeyondABoundIsHandedOverWholeWithoutParsing) {
    // Just past each bound; the counts of the shapes are counted in their own unit.
    const std::map<std::string, std::size_t> justBeyond = {
        {"parts", MessageBounds::MaxParts + 1},
        {"nesting", MessageBounds::MaxParts + 1},
        {"messages", MessageBounds::MaxParts + 1},
        {"headers", MessageBounds::MaxHeaderFields + 1},
        {"long-header", MessageBounds::MaxFieldBytes + 1},
        {"folded-header", MessageBounds::MaxFieldBytes + 100},
        {"boundary-2231", MessageBounds::MaxParts + 1},
        {"boundary-encoded", MessageBounds::MaxParts + 1},
        {"boundary-blanks", MessageBounds::MaxParts + 1},
        {"no-empty-line", MessageBounds::MaxParts + 1},
        {"digest", MessageBounds::MaxParts / 2 + 1},
        {"preface", MessageBounds::MaxHeldBytes + 100},
    };
    // Equal sizes, together with the lookup by name below, keep the table and the shapes in step:
    // a shape added without a count fails the test.
    ASSERT_EQ(justBeyond.size(), HostileShapes().size());
    for (const auto& shape : HostileShapes()) {
        SCOPED_TRACE(shape.name);
        // at() throws for a name that is not in the table, where operator[] on a map would quietly
        // insert a count of 0.
        const std::string bytes = shape.make(justBeyond.at(shape.name));
        const MailMessage message = MailMessage::FromBytes(bytes);
        ASSERT_EQ(message.attachments().size(), 1u);
        EXPECT_EQ(message.attachments()[0].name, MailMessage::WholeMailName);
        // Compared inside EXPECT_TRUE, so a failure prints this short message and not two huge
        // mails.
        EXPECT_TRUE(Written(message, 0) == bytes) << "the whole mail is written as it stands";
        // Its own header block still gives the subject where that block is within bounds.
        EXPECT_EQ(message.subject(), shape.hostileHeaderBlock ? "" : std::string("hostile ") + shape.name);
    }
}

TEST(MessageBounds, MailWithinTheBoundsIsParsedAsBefore) {
    // Lines starting with "--" that are no boundary count for nothing.
    std::string text = "Subject: Protokoll\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\n";
    // These lines begin like a delimiter, but the boundary is "b", so only "--b" separates parts.
    // All 5000 must stay in the text, which the search for the last one, 4999, confirms.
    for (int i = 0; i < 5000; ++i)
        text += "-- Kommentar " + std::to_string(i) + "\n";
    text += "--b\nContent-Type: application/pdf; name=\"a.pdf\"\n\n%PDF\n--b--\n";
    const MailMessage message = MailMessage::FromBytes(text);
    ASSERT_EQ(message.attachments().size(), 1u);
    EXPECT_EQ(message.attachments()[0].name, "a.pdf");
    EXPECT_NE(message.textBody().find("-- Kommentar 4999"), std::string::npos);

    // Up to the bound the parts are parsed: the first 255 are listed, then the whole mail.
    const MailMessage many =
        MailMessage::FromBytes(HostileShapes().front().make(MessageBounds::MaxParts - 1));
    ASSERT_EQ(many.attachments().size(), MailMessage::MaxAttachments);
    // Relies on the first entry of HostileShapes being a shape whose parts are listed as
    // attachments with such names.
    EXPECT_EQ(many.attachments()[0].name, "Anhang 1.txt");
}
