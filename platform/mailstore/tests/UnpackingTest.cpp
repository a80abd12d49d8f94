// What the store lists in place of containers a mail client opens: TNEF, uuencoded blocks in the
// text, opaque-signed S/MIME, signatures.
#include "FileIo.h"
#include "HostileMail.h"
#include "MailMessage.h"
#include "SmimeMail.h"
#include "StoreError.h"
#include "TempDir.h"
#include "TnefWriter.h"
#include "quillo/stop_request.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillo::mailstore;
using quillo::mailstore::testing::SmimeMail;
using quillo::mailstore::testing::TempDir;
using quillo::mailstore::testing::TnefFile;
using quillo::mailstore::testing::TnefStream;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>; // name, bytes; in order

// Writes each attachment to a file and reads it back, so the bytes compared are those
// writeAttachment really puts out, in the order of the message's list.
Files Listed(const MailMessage& message) {
    Files files;
    const TempDir dir;
    for (std::size_t i = 0; i < message.attachments().size(); ++i) {
        // The index serves as file name, since attachment names may repeat or hold characters that
        // no path can take.
        const fs::path file = dir.path() / std::to_string(i);
        {
            // The inner block ends the descriptor's life before the file is read back.
            UniqueFd fd = CreateExclusive(file, 0600);
            message.writeAttachment(i, fd.get());
        }
        files.emplace_back(message.attachments()[i].name, ReadWholeFile(file));
    }
    return files;
}

// GLib allocates the encoded text, so it is copied into a string and released with g_free.
std::string Base64(const std::string& bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text(encoded);
    g_free(encoded);
    // MIME allows 76 characters a line. The step is 77 because the inserted newline counts as
    // well: breaks fall at 76, 153 and so on. A text of exactly 76 gets only the newline at the
    // end.
    for (std::size_t at = 76; at < text.size(); at += 77)
        text.insert(at, "\n");
    return text + "\n";
}

// partHeaders has to end with a newline, as the encoding header follows directly, and so does
// base64Content, or the closing boundary would not start a line of its own.
std::string MailWithPart(const std::string& partHeaders, const std::string& base64Content) {
    return "From: a@example.org\nSubject: Test\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nText\n--b\n" +
           partHeaders + "Content-Transfer-Encoding: base64\n\n" + base64Content + "--b--\n";
}

// Holds control bytes and bytes that are not valid UTF-8, so a charset conversion on the way would
// show in the comparison.
const std::string Pdf = "%PDF-1.4\n\x01\x02\xFF\xFE binär\n%%EOF\n";
const std::string Xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Rechnung Betrag=\"12,50\"/>\n";

} // namespace

// The stream comes from the test's own writer, so the tnef program reads it first. Only when both
// agree on names and bytes does the result for the message say something about the store.
TEST(Unpacking, AWinmailDatIsListedAsTheFilesTheTnefToolFinds) {
    const std::vector<TnefFile> inside{{"Rechnung März.pdf", Pdf}, {"Lieferübersicht.xml", Xml}};
    const std::string stream = TnefStream(inside);
    const TempDir dir;
    {
        UniqueFd fd = CreateExclusive(dir.path() / "winmail.dat", 0600);
        WriteAll(fd.get(), stream.data(), stream.size(), "winmail.dat");
    }
    fs::create_directory(dir.path() / "out");
    // The rest has no yardstick if tnef is not installed or rejects the stream, so the test ends
    // here in that case.
    ASSERT_EQ(std::system(("tnef -C '" + (dir.path() / "out").string() + "' '" +
                           (dir.path() / "winmail.dat").string() + "'")
                              .c_str()),
              0);
    // A map, because a directory is read in no fixed order.
    std::map<std::string, std::string> byTool;
    for (const auto& file : fs::directory_iterator(dir.path() / "out"))
        byTool[file.path().filename().string()] = ReadWholeFile(file.path());
    EXPECT_EQ(byTool,
              (std::map<std::string, std::string>{{"Rechnung März.pdf", Pdf}, {"Lieferübersicht.xml", Xml}}))
        << "the test's TNEF writer writes what the tnef tool reads";

    // The container is recognised by its type or, under a general type, by its file name in either
    // case of letters.
    for (const char* headers : {"Content-Type: application/ms-tnef; name=winmail.dat\n",
                                "Content-Type: application/octet-stream; name=WINMAIL.DAT\n"}) {
        const MailMessage message = MailMessage::FromBytes(MailWithPart(headers, Base64(stream)));
        EXPECT_EQ(Listed(message), (Files{{"Rechnung März.pdf", Pdf}, {"Lieferübersicht.xml", Xml}}))
            << headers;
    }
}

TEST(Unpacking, ContainersThatCannotBeOpenedAreListedAsTheyAre) {
    const std::string noFiles = TnefStream({});
    std::string badChecksum = TnefStream({{"a.pdf", Pdf}});
    // XOR with a value other than zero changes the byte whatever it was, and the length stays, so
    // that only the checksum fails.
    badChecksum[badChecksum.size() - 40] ^= 0x55; // inside the last attribute's data
    const std::string garbage = "not a TNEF stream at all";
    for (const std::string& content : {noFiles, badChecksum, garbage}) {
        ::testing::internal::CaptureStdout();
        const MailMessage message = MailMessage::FromBytes(
            MailWithPart("Content-Type: application/ms-tnef; name=winmail.dat\n", Base64(content)));
        // GetCapturedStdout also ends the capture, which has to happen before the next pass starts
        // one, as gtest allows a single one at a time.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "nothing mixes into the tool's output";
        EXPECT_EQ(Listed(message), (Files{{"winmail.dat", content}}));
    }
}

TEST(Unpacking, UuencodedBlocksInTheTextBecomeFilesAndTheRestStaysText) {
    // "begin 644 name", lines of at most 45 bytes, a line of no bytes, "end", as uuencode writes.
    const auto block = [](const std::string& name, const std::string& bytes) {
        std::string out = "begin 644 " + name + "\n";
        for (std::size_t at = 0; at < bytes.size(); at += 45) {
            const std::string piece = bytes.substr(at, 45);
            // The first character tells the line's bytes: 45 gives ' ' + 45 = 'M', 3 gives '#'.
            out += static_cast<char>(' ' + piece.size());
            for (std::size_t i = 0; i < piece.size(); i += 3) {
                // A last group of one or two bytes is filled up with zeros, which the reader drops
                // again by the line's length.
                unsigned char b[3] = {};
                for (std::size_t k = 0; k < 3 && i + k < piece.size(); ++k)
                    b[k] = static_cast<unsigned char>(piece[i + k]);
                const unsigned v = (b[0] << 16) | (b[1] << 8) | b[2];
                // Three bytes become four characters of six bits, highest first. "abc" is
                // 0x616263, so the values 24, 22, 9 and 35 give "86)C".
                for (int shift = 18; shift >= 0; shift -= 6) {
                    const unsigned six = (v >> shift) & 0x3F;
                    // Zero would be a blank, which can get lost at the end of a line in transit,
                    // so it is written as a backquote.
                    out += six == 0 ? '`' : static_cast<char>(' ' + six);
                }
            }
            out += "\n";
        }
        return out + "`\nend\n";
    };
    const auto crlf = [](std::string text) {
        // After the insertion the LF stands at at + 1. Searching from there would find it again
        // without end, hence at + 2.
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
            text.insert(at, "\r");
        return text;
    };
    // 254 bytes, which make five full lines of 45 and a last one of 29, so full and short lines
    // both occur.
    const std::string bigPdf = Pdf + std::string(200, 'x') + Pdf;
    std::string broken = block("kaputt.pdf", bigPdf);
    // This is the fourth coded character of the first data line, after the newline and the length.
    // 'a' is 97, and the alphabet ends with the backquote, 96.
    broken[broken.find('\n') + 5] = 'a'; // beyond the alphabet
    // "begin 644 x\n" has 12 characters and the data line "#86)C\n" has 6, so substr takes just
    // that line: a good block start that runs into ordinary text instead of an end.
    const std::string noEnd = "begin 644 offen.pdf\n" + block("x", "abc").substr(12, 6) + "Gruss\n";
    // A case holds the text sent, the files expected and the body that must remain. A good block
    // goes with its begin and end lines, while the text around it, blank lines included, stays as
    // it was. A faulty one stays whole: in the last case 'M' announces 45 bytes, but four
    // characters hold only three.
    const struct {
        const char* name;
        std::string text;
        Files files;
        std::string remaining;
    } cases[] = {
        {"one file",
         "Anbei die Rechnung.\n\n" + block("rechnung.pdf", bigPdf) + "\nGruss\n",
         {{"rechnung.pdf", bigPdf}},
         "Anbei die Rechnung.\n\n\nGruss\n"},
        {"two files, names made safe",
         block("a\t.pdf", Pdf) + "zwischen\n" + block("b.xml", Xml),
         {{"a_.pdf", Pdf}, {"b.xml", Xml}},
         "zwischen\n"},
        {"CR LF line ends",
         "Rechnung:\r\n" + crlf(block("crlf.pdf", bigPdf)) + "Gruss\r\n",
         {{"crlf.pdf", bigPdf}},
         "Rechnung:\r\nGruss\r\n"},
        {"an empty file without a name", "x\nbegin 600\n`\nend\n", {{"Anhang 1.bin", ""}}, "x\n"},
        {"a broken block stays",
         "Hallo\n" + broken + block("gut.xml", Xml),
         {{"gut.xml", Xml}},
         "Hallo\n" + broken},
        {"a block without end stays", noEnd, {}, noEnd},
        {"a line shorter than its length says stays",
         "begin 644 kurz.pdf\nM86)C\n`\nend\n",
         {},
         "begin 644 kurz.pdf\nM86)C\n`\nend\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In a mail without MIME structure and in the text part of a multipart one.
        for (const std::string& mail :
             {"From: a@example.org\nSubject: uu\n\n" + c.text,
              "From: a@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
              "Content-Type: text/plain; charset=utf-8\n\n" +
                  c.text +
                  "\n--b\nContent-Type: application/pdf\n"
                  "Content-Disposition: attachment; filename=echt.pdf\n\nPDF\n--b--\n"}) {
            const MailMessage message = MailMessage::FromBytes(mail);
            Files files = Listed(message);
            // The multipart mail has a real attachment, listed after the unpacked files. Taking it
            // off lets one expectation serve both mails.
            if (!files.empty() && files.back().first == "echt.pdf")
                files.pop_back();
            EXPECT_EQ(files, c.files);
            EXPECT_EQ(message.textBody(), c.remaining);
        }
    }
}

TEST(Unpacking, SignedMailsListTheSignedPartsAndSayWhetherTheSignatureWasChecked) {
    const TempDir dir;
    const SmimeMail smime(dir.path());
    const std::string attached = "From: lieferant@example.org\nSubject: Auftrag\n\nBitte liefern.\n";
    // The newline before a boundary belongs to the boundary. That is why one more is added after
    // the attached mail, which keeps its own last line end this way, and why the text part is
    // expected without one.
    const std::string entity =
        "Content-Type: multipart/mixed; boundary=inner\n\n--inner\n"
        "Content-Type: text/plain; charset=utf-8\n\nAnbei die Rechnung.\n--inner\n"
        "Content-Type: application/pdf\nContent-Disposition: attachment; filename=\"Rechnung.pdf\"\n"
        "Content-Transfer-Encoding: base64\n\n" +
        Base64(Pdf) +
        "--inner\nContent-Type: message/rfc822\n"
        "Content-Disposition: attachment; filename=auftrag.eml\n\n" +
        attached + "\n--inner--\n";
    const Files signedFiles{{"Rechnung.pdf", Pdf}, {"auftrag.eml", attached}};

    const MailMessage opaque = MailMessage::FromBytes(smime.opaqueSigned("Rechnung", entity));
    EXPECT_EQ(Listed(opaque), signedFiles);
    EXPECT_EQ(opaque.textBody(), "Anbei die Rechnung.");
    // Here the signature fits, but its certificate is not trusted. The message calls that not
    // checkable and keeps it apart from a signature that is invalid, as below.
    for (const auto& attachment : opaque.attachments())
        EXPECT_EQ(attachment.signature, "Signatur nicht prüfbar: Zertifikat nicht vertrauenswürdig");

    // The content changed on the way: the signature no longer fits it.
    std::string changed = smime.opaqueSigned("Rechnung", entity);
    // The first blank line ends the headers; they are kept and only the base64 body behind them is
    // rebuilt.
    const std::size_t body = changed.find("\n\n") + 2;
    gsize size = 0;
    guchar* der = g_base64_decode(changed.substr(body).c_str(), &size);
    // Built with its size, because the binary container may hold zero bytes at which a plain C
    // string would end.
    std::string container(reinterpret_cast<const char*>(der), size);
    g_free(der);
    // Opaque signing leaves the content readable inside the container. Putting 'B' for 'A' keeps
    // every length field true, so the container still parses and only the signature no longer
    // fits.
    container[container.find("Anbei die Rechnung")] = 'B';
    const MailMessage tampered = MailMessage::FromBytes(changed.substr(0, body) + Base64(container));
    ASSERT_FALSE(tampered.attachments().empty());
    EXPECT_EQ(tampered.attachments()[0].signature, "Signatur ungültig");

    const MailMessage detached = MailMessage::FromBytes(smime.detachedSigned("Rechnung", entity));
    EXPECT_EQ(Listed(detached), signedFiles) << "no smime.p7s";

    // Signed content beyond what the parser may build stays in its container.
    std::string manyParts = "Content-Type: multipart/mixed; boundary=p\n\n";
    for (int i = 0; i < 1100; ++i)
        manyParts += "--p\nContent-Type: text/plain\n\n.\n";
    const MailMessage bounded =
        MailMessage::FromBytes(smime.opaqueSigned("Viele Teile", manyParts + "--p--\n"));
    // ASSERT, not EXPECT, since the next line reads the first element, which an empty list does
    // not have.
    ASSERT_EQ(bounded.attachments().size(), 1u);
    EXPECT_EQ(bounded.attachments()[0].name, "smime.p7m");

    const std::string encrypted = smime.encrypted("Rechnung", entity);
    const MailMessage sealed = MailMessage::FromBytes(encrypted);
    ASSERT_EQ(sealed.attachments().size(), 1u);
    EXPECT_EQ(sealed.attachments()[0].name, "smime.p7m");
    // Without the key nothing is known of a signature inside, so the field stays empty instead of
    // calling one invalid.
    EXPECT_EQ(sealed.attachments()[0].signature, "");
}

// Each unpacking draws on one budget per mail: what passes it stays as it stands, the whole mail
// is listed too, and a text beyond its bound is cut with the cut said.
TEST(Unpacking, AMailsUnpackingStaysWithinItsBudget) {
    using quillo::mailstore::testing::HostileUnpackingShapes;
    // An unknown name gives an empty mail, so a misspelt shape shows up as failed expectations
    // below.
    const auto shape = [](std::string_view name, std::size_t count) {
        for (const auto& s : HostileUnpackingShapes())
            if (s.name == name)
                return s.make(count);
        return std::string();
    };
    const struct {
        const char* name;
        std::string mail;
        // With 300 blocks, 255 become files and the whole mail comes on top, which makes 256
        // attachments.
        std::size_t files;   // before the whole mail
        const char* refused; // the budget's words
        const char* packed;  // the attachment left as it stands, if any
    } cases[] = {
        {"uuencoded blocks", shape("uu-blocks", 300), 255, "more than 255 uuencoded blocks", nullptr},
        // The first container's thousand parts fill the list; the second is beyond the budget.
        {"signed containers", shape("signed-containers", 2), 255, "signed containers' parts included",
         nullptr},
        {"certificates", shape("certificates", 65), 1, "certificates and signatures", "smime.p7m"},
        {"winmail.dat files", shape("tnef-attachments", 256), 1, "more than 255 files in winmail.dat",
         "winmail.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MailMessage message = MailMessage::FromBytes(c.mail);
        EXPECT_NE(message.beyondBudget().find(c.refused), std::string::npos) << message.beyondBudget();
        // The one extra entry is the whole mail, and it has to be the last.
        ASSERT_EQ(message.attachments().size(), c.files + 1);
        EXPECT_EQ(message.attachments().back().name, MailMessage::WholeMailName);
        if (c.packed) {
            // A container that went past the budget keeps its place at the front, under its own
            // name.
            EXPECT_EQ(message.attachments()[0].name, c.packed);
        }
    }
    const MailMessage blocks = MailMessage::FromBytes(shape("uu-blocks", 300));
    // 300 blocks less the 255 unpacked leave 45 in the text, each an empty file's begin line,
    // zero-length line and end.
    EXPECT_EQ(blocks.textBody(), [] {
        std::string rest;
        for (int i = 0; i < 45; ++i)
            rest += "begin 644 a\n`\nend\n";
        return rest;
    }());

    const std::string text = MailMessage::FromBytes(shape("windows-1252-text", 3 << 20)).textBody();
    EXPECT_TRUE(text.starts_with("\u00e4\u00e4"));
    EXPECT_TRUE(text.ends_with("[Text nach 2 MiB gekürzt; die Nachricht enthält ihn ganz.]\n"));
    // 2 << 20 is 2097152 bytes. The 100 more leave room for the closing notice, which is added
    // after the cut.
    EXPECT_LT(text.size(), std::size_t(2 << 20) + 100);
}

// The child reports through its exit status: 0 for the expected error, 2 for another StoreError, 1
// when the mail was read as if nothing had been asked.
TEST(Unpacking, ReadingAMailEndsWhenTheProgramIsAskedToEnd) {
    const pid_t child = fork();
    if (child == 0) {
        qc_request_stop(); // once asked, the process stays so: in a child of its own
        try {
            MailMessage::FromBytes("From: a@example.org\nSubject: x\n\nText\n");
        } catch (const StoreError& e) {
            // _exit leaves at once, so that the child neither runs gtest's remaining work nor
            // flushes output buffers copied from the parent.
            _exit(std::string(e.what()).find("stopped, as the program is ending") != std::string::npos ? 0
                                                                                                       : 2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a child
    // that crashed fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
