// Mails whose attachments come wrapped (winmail.dat, uuencoded text, S/MIME): a whole pass with
// FILEDROP exports the files the sender attached, the same on both backends.
#include "ScannerFixture.h"

#include "DovecotServer.h"
#include "SmimeMail.h"
#include "TnefWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

using namespace Qt::Literals::StringLiterals;
using quillo::mailstore::testing::DovecotServer;
using quillo::mailstore::testing::SmimeMail;
using quillo::mailstore::testing::TnefStream;

namespace quillo::scanner::testing {
namespace {

// 29 bytes, among them 0xFF and 0xFE, which never occur in UTF-8: a conversion to text on the way
// would change them and fail the comparison.
const QByteArray kPdf = "%PDF-1.4\n\x01\x02\xFF\xFE Rechnung\n%%EOF\n";
const QByteArray kXml = "<?xml version=\"1.0\"?>\n<Lieferung Menge=\"3\"/>\n";
// The CRLF line ends must come out unchanged. Its 16 bytes are no multiple of 3, so uuencoding has
// to pad them to 18.
const QByteArray kCsv = "Pos;Menge\r\n1;3\r\n";

std::string Std(const QByteArray& bytes) {
    return bytes.toStdString();
}

// Writes lines of up to 45 bytes, each led by a length character, with every 3 bytes turned into
// four characters of 6 bits. The 29 bytes of kPdf give one line: '=' for the length (32 + 29 =
// 61), then 40 characters starting ")5!$" for "%PD".
QByteArray Uuencoded(const QByteArray& name, const QByteArray& bytes) {
    QByteArray out = "begin 644 " + name + "\n";
    for (qsizetype at = 0; at < bytes.size(); at += 45) {
        const QByteArray piece =
            bytes.mid(at, 45).leftJustified(((bytes.mid(at, 45).size() + 2) / 3) * 3, '\0');
        // The length counts the real bytes, not the padding, so a decoder knows to drop the zeros
        // added above.
        out += char(' ' + std::min<qsizetype>(45, bytes.size() - at));
        for (qsizetype i = 0; i < piece.size(); i += 3) {
            // Without the uchar casts a byte such as 0xFF could be sign-extended where char is
            // signed and overwrite its neighbours' bits.
            const unsigned v = (uchar(piece[i]) << 16) | (uchar(piece[i + 1]) << 8) | uchar(piece[i + 2]);
            // Zero becomes a backtick and not the space that the formula would give, since spaces
            // at a line's end are easily lost in mail.
            for (int shift = 18; shift >= 0; shift -= 6)
                out += ((v >> shift) & 0x3F) == 0 ? '`' : char(' ' + ((v >> shift) & 0x3F));
        }
        out += '\n';
    }
    return out + "`\nend\n";
}

// The caller's headers must end with a line break, because the transfer encoding header is
// appended directly to them.
QByteArray WithAttachment(const QByteArray& subject, const QByteArray& headers, const QByteArray& bytes) {
    return "From: a@example.org\nSubject: " + subject +
           "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
           "Content-Type: text/plain\n\nAnbei.\n--b\n" +
           headers + "Content-Transfer-Encoding: base64\n\n" + bytes.toBase64() + "\n--b--\n";
}

// The entity a signed or encrypted mail carries: a text and a PDF.
QByteArray Entity(const QByteArray& pdfName) {
    return "Content-Type: multipart/mixed; boundary=inner\n\n--inner\nContent-Type: text/plain\n\n"
           "Anbei die Rechnung.\n--inner\nContent-Type: application/pdf\n"
           "Content-Disposition: attachment; filename=\"" +
           pdfName + "\"\nContent-Transfer-Encoding: base64\n\n" + kPdf.toBase64() + "\n--inner--\n";
}

// The bytes of the single base64 body of an S/MIME mail as openssl writes it.
QByteArray Body(const QByteArray& mail) {
    // The first empty line ends the headers. fromBase64 skips characters outside its alphabet by
    // default, so the line breaks within the body do no harm.
    const qsizetype start = mail.indexOf("\n\n");
    return QByteArray::fromBase64(mail.mid(start + 2));
}

enum class Backend { Maildir, Imap };

// Runs the same test on both backends by replacing just the making of the store; delivery, scanner
// and checks are shared.
class UnwrappedAttachmentsTest : public ScannerTest, public ::testing::WithParamInterface<Backend> {
protected:
    void makeStore() override {
        if (GetParam() == Backend::Maildir)
            return ScannerTest::makeStore();
        const QString passwordFile = dir_.filePath(u"imap-password"_s);
        DovecotServer::WritePasswordFile(passwordFile.toStdString(), DovecotServer::Password);
        // A parameterised test's name contains a slash, as in
        // "APassExportsTheFilesTheSenderAttached/Imap". It becomes a hyphen, and the result is a
        // user of this test's own on the shared server.
        QString user = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        user.replace(u'/', u'-');
        storeTool({u"init"_s, u"--imap"_s, QString::fromStdString(DovecotServer::Shared().url()), u"--user"_s,
                   user, u"--password-file"_s, passwordFile});
    }
};

TEST_P(UnwrappedAttachmentsTest, APassExportsTheFilesTheSenderAttached) {
    const SmimeMail smime(folder(u"smime"_s).toStdString());
    const QByteArray winmail = QByteArray::fromStdString(
        TnefStream({{"Rechnung März.pdf", Std(kPdf)}, {"Lieferübersicht.xml", Std(kXml)}}));
    QByteArray broken = Uuencoded("kaputt.pdf", kPdf);
    // Counting from the line break after "begin", +1 is the length character, +2 the first data
    // character and +3 the second. The block keeps its outer form and just its data is unreadable.
    broken[broken.indexOf('\n') + 3] = 'z'; // beyond the alphabet
    // Kept in a variable because the expected file is taken from these very bytes: encrypting
    // again would use a new random key and give a different body.
    const QByteArray encrypted =
        QByteArray::fromStdString(smime.encrypted("Verschlüsselt", Std(Entity("geheim.pdf"))));
    // An empty files map marks a mail that is expected to fail. File names must differ across the
    // mails, since all exports land in one folder and are merged into one map.
    const struct {
        QString subject;
        QByteArray mail;
        QMap<QString, QByteArray> files; // what the user expects in the target folder
    } mails[] = {
        {u"Winmail"_s,
         WithAttachment("Winmail", "Content-Type: application/ms-tnef; name=winmail.dat\n", winmail),
         {{u"Rechnung März.pdf"_s, kPdf}, {u"Lieferübersicht.xml"_s, kXml}}},
        {u"Uu eine Datei"_s,
         "From: scanner@example.org\nSubject: Uu eine Datei\n\n" + Uuencoded("scan-0001.pdf", kPdf),
         {{u"scan-0001.pdf"_s, kPdf}}},
        {u"Uu zwei Dateien"_s,
         "From: erp@example.org\nSubject: Uu zwei Dateien\nMIME-Version: 1.0\nContent-Type: text/plain\n\n"
         "Lieferschein und Positionen:\n" +
             Uuencoded("lieferschein.pdf", kPdf) + Uuencoded("positionen.csv", kCsv) + "Gruss\n",
         {{u"lieferschein.pdf"_s, kPdf}, {u"positionen.csv"_s, kCsv}}},
        {u"Uu kaputt"_s, "From: a@example.org\nSubject: Uu kaputt\n\n" + broken, {}},
        {u"Signiert"_s,
         QByteArray::fromStdString(smime.opaqueSigned("Signiert", Std(Entity("Rechnung 4711.pdf")))),
         {{u"Rechnung 4711.pdf"_s, kPdf}}},
        {u"Signiert getrennt"_s,
         QByteArray::fromStdString(
             smime.detachedSigned("Signiert getrennt", Std(Entity("Rechnung 4712.pdf")))),
         {{u"Rechnung 4712.pdf"_s, kPdf}}},
        {u"Verschlüsselt"_s, encrypted, {{u"smime.p7m"_s, Body(encrypted)}}},
    };
    makeArchive(u"Eingang"_s);
    QMap<QString, QByteArray> expected;
    QStringList done;
    for (const auto& mail : mails) {
        deliver(u"Eingang"_s, mail.mail);
        expected.insert(mail.files);
        if (!mail.files.isEmpty())
            done << mail.subject;
    }
    const QString target = folder(u"ziel"_s);
    installPlugin(QString::fromUtf8(FILEDROP_LIBRARY));
    writeControl({{u"Eingang"_s, target, u"FILEDROP"_s, u"1"_s}});
    startScanner();
    runPass();

    QMap<QString, QByteArray> exported;
    // Directory order does not matter, as the map sorts by file name.
    for (QDirIterator it(target, QDir::Files); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        exported.insert(it.fileName(), file.readAll());
    }
    // Comparing the names catches surplus files as well as missing ones; the loop below looks up
    // expected names and would not notice a surplus file.
    EXPECT_EQ(exported.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(exported.value(it.key()), it.value()) << it.key().toStdString();
    // The comparison of lists depends on order. Sorting puts "Signiert" first, where delivery
    // began with "Winmail".
    done.sort();
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), done);
    EXPECT_EQ(subjects(u"Eingang/Fehler"_s), QStringList{u"Uu kaputt"_s})
        << "a broken block is no attachment";
    // One matching entry is enough. The text looked for has %1 replaced by 29, the size of kPdf.
    // The untrusted certificate is reported but does not stop the export, as this mail's PDF is
    // among the expected files.
    bool signatureSaid = false;
    for (const LogEntry& entry : logEntries(u"Eingang"_s))
        signatureSaid |= entry.content.contains(
            u"Rechnung 4711.pdf (%1 Bytes), Signatur nicht prüfbar: Zertifikat nicht vertrauenswürdig"_s.arg(
                kPdf.size()));
    EXPECT_TRUE(signatureSaid) << "the log entry says whether the signature could be checked";
}

INSTANTIATE_TEST_SUITE_P(Backends, UnwrappedAttachmentsTest,
                         ::testing::Values(Backend::Maildir, Backend::Imap),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             // The returned text becomes the part of the test name after the
                             // slash, and through it part of the IMAP user's name. GoogleTest
                             // accepts letters, digits and underscores here, and the names must be
                             // unique.
                             return std::string(info.param == Backend::Maildir ? "Maildir" : "Imap");
                         });

} // namespace
} // namespace quillo::scanner::testing
