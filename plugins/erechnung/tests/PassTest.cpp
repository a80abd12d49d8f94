// Whole scan passes with ERECHNUNG: a real mail store, the scanner core and the built plug-in.
#include "Fixtures.h"
#include "PdfFixtures.h"
#include "ScannerFixture.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner::testing {
namespace {

using quillo::erechnung::testing::Sample;

// Carries the full length over, so the bytes of a PDF survive even where they include zeros.
QByteArray Bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

// Sets up a scanner whose one control row sends the mails of archive Eingang to the plug-in, with
// the folder buchhaltung as target. Tests deliver mails, run passes, and read the outcome from the
// mail folders, the target folder and the log.
class ERechnungPassTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        installPlugin(QString::fromUtf8(ERECHNUNG_LIBRARY));
        makeArchive(u"Eingang"_s);
        // Has to be set before the control row is written, which takes the path from it.
        target_ = folder(u"buchhaltung"_s);
        writeControl({{u"Eingang"_s, target_, u"ERECHNUNG"_s, u"1"_s}});
    }
    // Sorted by name, so a test can compare it with a fixed list.
    QStringList files() const { return QDir(target_).entryList(QDir::Files, QDir::Name); }
    QStringList bookRows() const {
        QFile book(target_ + u"/Rechnungseingangsbuch.csv"_s);
        EXPECT_TRUE(book.open(QIODevice::ReadOnly));
        return QString::fromUtf8(book.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    }
    // The log entry of each mail by its subject: the result text from its first line on.
    QMap<QString, QString> results() const {
        // Subjects are the keys, so the mails of a test need different ones; a later entry with
        // the same subject would replace the earlier.
        QMap<QString, QString> byMail;
        for (const LogEntry& entry : logEntries(u"Eingang"_s)) {
            const QStringList lines = entry.content.split(u"\r\n"_s);
            QString subject;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // The label is padded to eleven characters, hence the cut at 11 here and for the
                // result below.
                if (lines[i].startsWith(u"Betreff    "_s))
                    subject = lines[i].mid(11);
                // A result may run over several lines, so everything from here to the end of the
                // entry is joined again before the label is cut off. The subject must have come
                // earlier in the entry.
                if (lines[i].startsWith(u"Resultat   "_s))
                    byMail[subject] = QStringList(lines.mid(i)).join(u"\r\n"_s).mid(11);
            }
        }
        return byMail;
    }

    QString target_;
};

TEST_F(ERechnungPassTest, EInvoicesAreFiledAndEveryOtherMailGoesToFehlerWithItsReason) {
    Sample cii;
    cii.number = "RE-2026-0148";
    Sample wrong;
    wrong.number = "RE-2026-0149";
    // The lines now add up to 999.00 + 244.56 = 1243.56 while the stated total stays 1244.56, the
    // difference of 1,00 EUR reported below.
    wrong.lines[0].amount = "999.00";
    deliver(u"Eingang"_s,
            Mail(u"XRechnung"_s, {{u"Anschreiben.txt"_s, "Guten Tag"},
                                  {u"RE-2026-0147.xml"_s, Bytes(erechnung::testing::UblInvoice({}))}}));
    deliver(u"Eingang"_s, Mail(u"ZUGFeRD"_s, {{u"RE-2026-0148.pdf"_s,
                                               Bytes(erechnung::testing::PdfWithInvoice(
                                                   erechnung::testing::CiiInvoice(cii), "factur-x.xml"))}}));
    deliver(u"Eingang"_s, Mail(u"Keine"_s, {{u"Lieferschein.pdf"_s, Bytes(erechnung::testing::SmallPdf())}}));
    deliver(u"Eingang"_s, Mail(u"Falsch"_s, {{u"r.xml"_s, Bytes(erechnung::testing::CiiInvoice(wrong))}}));
    startScanner();
    runPass();
    // Delivered only after the first pass, when RE-2026-0147 is certain to be in the book, so the
    // outcome does not hang on the order of mails within a pass.
    deliver(u"Eingang"_s,
            Mail(u"Doppelt"_s, {{u"nochmal.xml"_s, Bytes(erechnung::testing::UblInvoice({}))}}));
    runPass();

    EXPECT_EQ(scanner_->pluginTable()[1].Version, u"1.0-0"_s);
    // Success and failure decide the folder: filed mails end in Erledigt, and those with no
    // invoice, a wrong one or a repeated one in Fehler.
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), (QStringList{u"XRechnung"_s, u"ZUGFeRD"_s}));
    EXPECT_EQ(subjects(u"Eingang/Fehler"_s), (QStringList{u"Doppelt"_s, u"Falsch"_s, u"Keine"_s}));
    // The XML invoice has a readable PDF beside it, while the ZUGFeRD mail's PDF stands alone.
    EXPECT_EQ(files(),
              (QStringList{u"2026-12-01 Nordlicht GmbH RE-2026-0147.pdf"_s,
                           u"2026-12-01 Nordlicht GmbH RE-2026-0147.xml"_s,
                           u"2026-12-01 Nordlicht GmbH RE-2026-0148.pdf"_s, u"Rechnungseingangsbuch.csv"_s}));
    const QStringList rows = bookRows();
    // The heading and the two filed invoices; the three failed mails add nothing.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(
        rows[1].startsWith(u"01.12.2026;RE-2026-0147;Nordlicht GmbH;DE123456789;1234,56;234,57;1469,13;"
                           u"31.12.2026;EUR;2026-12-01 Nordlicht GmbH RE-2026-0147.xml;in Ordnung;"_s))
        << rows[1].toStdString();
    EXPECT_TRUE(rows[2].contains(u";RE-2026-0148;"_s) && rows[2].contains(u"RE-2026-0148.pdf;in Ordnung"_s))
        << rows[2].toStdString();

    const QMap<QString, QString> result = results();
    // The log shows the plug-in's verdict without its leading sign.
    EXPECT_EQ(result.value(u"XRechnung"_s),
              u"1 E-Rechnung abgelegt\r\nE-Rechnung RE-2026-0147 von Nordlicht GmbH "
              u"abgelegt als 2026-12-01 Nordlicht GmbH RE-2026-0147.xml, zu zahlen "
              u"1.469,13 EUR"_s);
    EXPECT_TRUE(result.value(u"ZUGFeRD"_s).startsWith(u"1 E-Rechnung abgelegt\r\n"_s));
    EXPECT_EQ(result.value(u"Keine"_s), u"Keine E-Rechnung"_s);
    EXPECT_EQ(
        result.value(u"Falsch"_s),
        u"E-Rechnung RE-2026-0149 von Nordlicht GmbH (Anhang r.xml): Prüfung fehlgeschlagen\r\n"
        u"  BR-CO-10: Summe der Positionen (BT-106) ist 1.244,56 EUR, aber die Summe der Positionsbeträge "
        u"(BT-131) ergibt 1.243,56 EUR (Differenz 1,00 EUR)"_s);
    // Only the beginning is compared, because the time of filing follows.
    EXPECT_TRUE(result.value(u"Doppelt"_s)
                    .startsWith(u"E-Rechnung RE-2026-0147 von Nordlicht GmbH bereits abgelegt am "_s))
        << result.value(u"Doppelt"_s).toStdString();
}

} // namespace
} // namespace quillo::scanner::testing
