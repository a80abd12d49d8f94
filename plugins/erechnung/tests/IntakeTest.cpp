// A mail's attachments as the host hands them over, through reading, checking and filing: the
// files in the target folder, the book's rows and the verdicts.
#include "CsvFields.h"
#include "EInvoiceIntake.h"
#include "Fixtures.h"
#include "PdfFixtures.h"
#include "TestSuite.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quillo::erechnung {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;
using testing::Sample;

// The scope a store puts before every mail identity.
constexpr const char* kScope = "0123456789abcdef0123456789abcdef ";

// Gives each test a temporary directory holding the attachment store, the target folders and the
// state directory, together with one intake object. Tests hand attachments over through process
// and then look at the verdict, at the files in the target and at the book's rows.
class ERechnungIntakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/erechnung-intake-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string folder(const std::string& name) {
        fs::create_directories(dir_ / name);
        return (dir_ / name).string();
    }
    // The mail's attachments as files of the store; names as the mail gives them.
    std::string handOver(const std::vector<std::pair<std::string, std::string>>& attachments) {
        // Slot 0 stays empty in both lists and the attachments count from 1. The lists run in
        // parallel: the file at an index belongs to the name at the same index.
        std::vector<std::string> files{""}, names{""};
        for (const auto& [name, bytes] : attachments) {
            // The stored file's name gives away neither the attachment's name nor its type; those
            // come only from the names list. The counter runs on across calls, so a second mail in
            // the same test does not overwrite the first one's files.
            const fs::path file = dir_ / ("store-" + std::to_string(++stored_) + ".$01");
            // The stream is a temporary and closes at the end of this statement, so the bytes are
            // written out before the intake is told of the file.
            std::ofstream(file, std::ios::binary) << bytes;
            files.push_back(file.string());
            names.push_back(name);
        }
        intake_.setAttachments(files, names);
        return {};
    }
    std::string process(const std::vector<std::pair<std::string, std::string>>& attachments,
                        const std::string& target, const std::string& mail = {}) {
        // Must come first: processMail takes only the target and the mail's identity and works on
        // the attachments set before. Without a mail argument the identity is empty.
        handOver(attachments);
        return intake_.processMail(target, mail);
    }
    // Reads whole contents, so comparing two of these maps compares the folder byte for byte. The
    // map is sorted by file name, which the test suite's test relies on.
    static std::map<std::string, std::string> Files(const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files[entry.path().filename().string()] = ReadWhole(entry.path().string());
        return files;
    }
    // The text of a PDF as pdftotext reads it.
    static std::string PdfText(const std::string& pdf) {
        // The quotes are needed because filed names contain spaces. Error output is merged in, so
        // a failure message shows what the tool complained about.
        const std::string command = "pdftotext -layout '" + pdf + "' - 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string text;
        char buffer[4096];
        for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        // If the pipe could not be opened, the loop above reads nothing and the status of -1 fails
        // the expectation.
        const int status = pipe ? ::pclose(pipe) : -1;
        EXPECT_EQ(status, 0) << "pdftotext (poppler-utils) failed or is missing: " << text;
        return text;
    }
    // Takes one physical line as one row, with the heading as row 0. A missing book gives no rows
    // at all.
    static std::vector<std::vector<std::string>> BookRows(const std::string& folder) {
        std::vector<std::vector<std::string>> rows;
        std::ifstream book(folder + "/Rechnungseingangsbuch.csv", std::ios::binary);
        std::string line;
        while (std::getline(book, line))
            rows.push_back(CsvFields(line));
        return rows;
    }

    fs::path dir_;
    int stored_ = 0;
    EInvoiceIntake intake_;
};

TEST_F(ERechnungIntakeTest, AnInvoiceIsFiledUnderWhatItIsWithItsBookRow) {
    const std::string target = folder("ziel");
    const std::string xml = testing::UblInvoice(Sample{});
    const std::string verdict = process({{"Anschreiben.txt", "Hallo"}, {"invoice.xml", xml}}, target);
    // The sign in front tells success from failure; lines of the verdict are separated by CR LF.
    // The text file beside the invoice is passed over without a word.
    EXPECT_EQ(verdict, "+1 E-Rechnung abgelegt\r\nE-Rechnung RE-2026-0147 von Nordlicht GmbH abgelegt als "
                       "2026-12-01 Nordlicht GmbH RE-2026-0147.xml, zu zahlen 1.469,13 EUR");
    const auto files = Files(target);
    // The XML, its readable PDF and the book.
    EXPECT_EQ(files.size(), 3u);
    // The XML is kept byte for byte, not written anew.
    EXPECT_EQ(files.at("2026-12-01 Nordlicht GmbH RE-2026-0147.xml"), xml);
    // The readable PDF says what a person looks for.
    const std::string text = PdfText(target + "/2026-12-01 Nordlicht GmbH RE-2026-0147.pdf");
    for (const char* seen :
         {"Rechnung RE-2026-0147", "Nordlicht GmbH", "Quillo Handel AG", "01.12.2026", "31.12.2026",
          "Beratung", "Reisekosten", "1.469,13 EUR", "234,57 EUR", "DE02120300000000202051",
          "Zahlbar innerhalb von 30 Tagen ohne Abzug", "04011000-12345-34"})
        EXPECT_NE(text.find(seen), std::string::npos) << seen << " not in:\n" << text;
    // The book opens with the UTF-8 byte order mark, so the heading is compared on raw bytes
    // before the rows are split into fields.
    const std::string book = files.at("Rechnungseingangsbuch.csv");
    EXPECT_TRUE(
        book.starts_with("\xEF\xBB\xBFRechnungsdatum;Rechnungsnummer;Verkäufer;USt-IdNr.;Netto;USt.;Brutto;"
                         "Fällig am;Währung;Datei;Prüfung;Abgelegt am\r\n"))
        << book;
    const auto rows = BookRows(target);
    ASSERT_EQ(rows.size(), 2u);
    // The last column is left out because it holds the time of filing, which differs from run to
    // run. Amounts in the book have no thousands separator, 1469,13, unlike the 1.469,13 of the
    // verdict.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].end() - 1),
              (std::vector<std::string>{"01.12.2026", "RE-2026-0147", "Nordlicht GmbH", "DE123456789",
                                        "1234,56", "234,57", "1469,13", "31.12.2026", "EUR",
                                        "2026-12-01 Nordlicht GmbH RE-2026-0147.xml", "in Ordnung"}));
}

// The cases share one folder and one intake and build on each other, so their order matters: the
// repeated invoice is refused only because the CII case before it was filed.
TEST_F(ERechnungIntakeTest, VerdictsForMailsWithoutOrWithBadOrRepeatedInvoices) {
    const std::string target = folder("ziel");
    Sample second;
    second.number = "RE/2026/0148";
    Sample wrong;
    wrong.number = "RE-2026-0149";
    // One cent too much: 1234.56 plus 234.57 is 1469.13, which is what BR-CO-15 compares with.
    wrong.taxInclusive = "1469.14";
    Sample formula;
    formula.number = "=HYPERLINK(\"http://x\")";
    Sample code;
    code.number = "RE-2026-0160";
    // Here the target is passed in one by one with the attachments, and only the beginning of each
    // verdict is compared, since some go on with a date or a path.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> attachments;
        const char* verdict; // the start of it
    } cases[] = {
        {"no attachment", {}, "-Keine E-Rechnung"},
        {"other files only",
         {{"Lieferschein.pdf", "%PDF-1.4\n%%EOF\n"}, {"daten.xml", "<Lieferung/>"}},
         "-Keine E-Rechnung"},
        {"CII",
         {{"rechnung.xml", testing::CiiInvoice(second)}},
         "+1 E-Rechnung abgelegt\r\nE-Rechnung RE/2026/0148 von Nordlicht GmbH abgelegt als 2026-12-01 "
         "Nordlicht GmbH "
         "RE_2026_0148.xml"},
        {"filed before",
         {{"x.xml", testing::UblInvoice(second)}},
         "-E-Rechnung RE/2026/0148 von Nordlicht GmbH bereits abgelegt am "},
        {"totals wrong",
         {{"x.xml", testing::UblInvoice(wrong)}},
         "-E-Rechnung RE-2026-0149 von Nordlicht GmbH (Anhang x.xml): Prüfung fehlgeschlagen\r\n  "
         "BR-CO-15: "},
        {"one good, one bad: the good one stays filed",
         {{"a.xml", testing::UblCreditNote(Sample{})}, {"b.xml", testing::CiiInvoice(wrong)}},
         "-E-Rechnung RE-2026-0149 von Nordlicht GmbH (Anhang b.xml): Prüfung fehlgeschlagen"},
        {"a formula for a number", {{"f.xml", testing::UblInvoice(formula)}}, "+1 E-Rechnung abgelegt"},
        {"into the code folder",
         {{"c.xml", testing::UblInvoice(code)}},
         "-E-Rechnung RE-2026-0160 von Nordlicht GmbH (Anhang c.xml) nicht abgelegt: Zielverzeichnis "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's target is the folder plug-ins are loaded from.
        intake_.setCodeFolder(&c == &cases[std::size(cases) - 1] ? target : std::string());
        // The repeated invoice arrives as UBL after being filed from CII, so it is recognised by
        // its content and not by its syntax, bytes or attachment name.
        const std::string verdict = process(c.attachments, target);
        EXPECT_TRUE(verdict.starts_with(c.verdict)) << verdict;
    }
    const auto files = Files(target);
    EXPECT_EQ(files.size(), 7u) << "three invoices, each with its readable PDF, and the book";
    EXPECT_TRUE(files.count("2026-12-01 Nordlicht GmbH RE_2026_0148.xml"));
    EXPECT_TRUE(files.count("2026-12-01 Nordlicht GmbH RE_2026_0148.pdf"));
    EXPECT_TRUE(files.count("2026-12-01 Nordlicht GmbH RE-2026-0147.xml"))
        << "the credit note of the mixed mail";
    const auto rows = BookRows(target);
    // Heading plus three rows, in the order of filing: the CII invoice, the credit note, the
    // formula. Refused invoices leave no row.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][1], "RE/2026/0148");
    EXPECT_EQ(rows[2][1], "RE-2026-0147");
    EXPECT_EQ(rows[3][1], "'=HYPERLINK(\"http://x\")") << "a spreadsheet must not take it for a formula";
}

// The mail's identity separates a repeat from a duplicate: the same mail again reports success and
// changes nothing, while another mail with the same invoice is refused.
TEST_F(ERechnungIntakeTest, AMailHandedOverAgainFilesNothingTwiceAndStillSucceeds) {
    const std::string target = folder("ziel");
    const std::string mail = std::string(kScope) + "mail-1";
    // Two invoices in different syntaxes; the second needs a number of its own, or it would count
    // as a repeat of the first.
    const std::vector<std::pair<std::string, std::string>> attachments{
        {"a.xml", testing::UblInvoice(Sample{})}, {"b.xml", testing::Zugferd1Invoice([] {
                                                       Sample s;
                                                       s.number = "RE-2026-0150";
                                                       return s;
                                                   }())}};
    EXPECT_TRUE(process(attachments, target, mail).starts_with("+2 E-Rechnungen abgelegt"));
    const auto before = Files(target);
    const std::string again = process(attachments, target, mail);
    EXPECT_TRUE(again.starts_with("+2 E-Rechnungen abgelegt")) << again;
    // Compares the contents too, the book's included, so a row written twice or a file written
    // differently would show.
    EXPECT_EQ(Files(target), before);
    // The heading and one row for each of the two invoices.
    EXPECT_EQ(BookRows(target).size(), 3u);
    // Another mail with the same invoice is a duplicate.
    EXPECT_TRUE(
        process(attachments, target, std::string(kScope) + "mail-2").starts_with("-E-Rechnung RE-2026-0147"));
}

// Two scanners filing into one folder at once: every row whole, every invoice once.
TEST_F(ERechnungIntakeTest, TwoProcessesFilingIntoOneFolderKeepTheBookWhole) {
    const std::string target = folder("ziel");
    constexpr int kEach = 40;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            // Failures are counted and returned as the exit status, because an expectation failing
            // in the child would not reach the parent's test result. At most 40 fits into the
            // eight bits of a status. Leaving by _exit also keeps the child out of TearDown, which
            // would delete the folder under the other process.
            int failures = 0;
            // Both file the same invoices, interleaved; each must land once.
            for (int i = 0; i < kEach; ++i) {
                Sample s;
                // One child counts up and the other down: at i = 0 they file RE-0 and RE-39, and
                // they cross in the middle. Each number is tried twice, 80 attempts for 40
                // invoices.
                s.number = "RE-" + std::to_string(p == 0 ? i : kEach - 1 - i);
                const std::string verdict = process({{"r.xml", testing::UblInvoice(s)}}, target);
                // Whichever child comes second is told the invoice is already filed, and that is
                // as good a result as filing it.
                failures +=
                    verdict.starts_with("+1 ") || verdict.find("bereits abgelegt") != std::string::npos ? 0
                                                                                                        : 1;
            }
            ::_exit(failures);
        }
    }
    // Both children have to be finished before the book is read. A child killed by a signal fails
    // the test as well.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const auto rows = BookRows(target);
    // 40 rows and the heading; together with the 40 distinct numbers below this shows that none
    // was entered twice.
    ASSERT_EQ(rows.size(), size_t(kEach + 1));
    std::map<std::string, int> numbers;
    for (size_t r = 1; r < rows.size(); ++r) {
        // A row has the heading's twelve columns; one torn or mixed with another would split into
        // a different number.
        EXPECT_EQ(rows[r].size(), 12u);
        ++numbers[rows[r][1]];
    }
    EXPECT_EQ(numbers.size(), size_t(kEach));
    // An XML and a PDF for each of the 40 invoices, and the book: 81 files.
    EXPECT_EQ(Files(target).size(), size_t(2 * kEach + 1));
}

TEST_F(ERechnungIntakeTest, APdfIsFiledForTheInvoiceItCarriesWhateverTheNameOfEither) {
    const std::string target = folder("ziel");
    Sample one, two, three;
    // Separate numbers keep the three PDFs from being taken for repeats of one invoice.
    two.number = "RE-2026-0150";
    three.number = "RE-2026-0151";
    std::string damaged = testing::PdfWithInvoice(testing::CiiInvoice(Sample{}), "factur-x.xml");
    // Starts like a PDF, but behind the first line there are only 200 control bytes and a piece of
    // at most 300 bytes cut from a real one.
    damaged = "%PDF-1.7\n" + std::string(200, '\x01') + damaged.substr(damaged.size() / 3, 300);
    const struct {
        const char* name;
        std::string pdf;
        const char* verdict;
    } cases[] = {
        {"Factur-X", testing::PdfWithInvoice(testing::CiiInvoice(one), "factur-x.xml"),
         "+1 E-Rechnung abgelegt"},
        {"ZUGFeRD 1.0", testing::PdfWithInvoice(testing::Zugferd1Invoice(two), "ZUGFeRD-invoice.xml"),
         "+1 E-Rechnung abgelegt"},
        {"hundreds of files, the invoice under another name",
         testing::PdfWithInvoice(testing::UblInvoice(three), "beleg.xml", 300), "+1 E-Rechnung abgelegt"},
        {"only other files", testing::PdfWithInvoice("<Lieferung/>", "daten.xml", 3), "-Keine E-Rechnung"},
        {"plain PDF", testing::SmallPdf(), "-Keine E-Rechnung"},
        {"damaged", damaged, "-Keine E-Rechnung\r\nAnhang kaputt.pdf: PDF nicht lesbar ("},
        {"an entity bomb inside",
         testing::PdfWithInvoice("<!DOCTYPE Invoice [<!ENTITY a \"b\">]><Invoice>&a;</Invoice>",
                                 "factur-x.xml"),
         "-Anhang kaputt.pdf, eingebettete Datei factur-x.xml: E-Rechnung nicht lesbar, enthält eine "
         "Dokumenttyp-Deklaration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sound PDFs also arrive as kaputt.pdf, so the names they are filed under can only come
        // from the invoice inside.
        const std::string verdict = process({{"kaputt.pdf", c.pdf}}, target);
        EXPECT_TRUE(verdict.starts_with(c.verdict)) << verdict;
    }
    const auto files = Files(target);
    // The received PDF is itself filed unchanged under the invoice's name. No XML is put beside
    // it, so three invoices and the book make four files.
    EXPECT_EQ(files.at("2026-12-01 Nordlicht GmbH RE-2026-0147.pdf"), cases[0].pdf);
    EXPECT_EQ(files.at("2026-12-01 Nordlicht GmbH RE-2026-0150.pdf"), cases[1].pdf);
    EXPECT_EQ(files.at("2026-12-01 Nordlicht GmbH RE-2026-0151.pdf"), cases[2].pdf);
    EXPECT_EQ(files.size(), 4u);
}

TEST_F(ERechnungIntakeTest, EveryReferenceInvoiceOfTheTestSuiteIsFiledInAFolderOfItsOwn) {
    int n = 0;
    for (const auto& file : testing::TestSuiteInvoices()) {
        SCOPED_TRACE(file.path);
        // A fresh folder for each invoice, so that invoices sharing a number or seller cannot
        // collide and the counts below hold each time.
        const std::string target = folder("suite-" + std::to_string(++n));
        const std::string name = fs::path(file.path).filename().string();
        const std::string verdict = process({{name, file.bytes}}, target);
        EXPECT_TRUE(verdict.starts_with("+1 E-Rechnung abgelegt\r\n")) << verdict;
        const auto files = Files(target);
        ASSERT_EQ(files.size(), 3u);
        // The first name in sorted order is the PDF: the invoice's names come before the book's,
        // and .pdf before .xml. Cutting off four characters leaves the stem both files share.
        const std::string stem = files.begin()->first.substr(0, files.begin()->first.size() - 4);
        EXPECT_EQ(files.begin()->first, stem + ".pdf");
        EXPECT_EQ(files.at(stem + ".xml"), file.bytes);
        EXPECT_EQ(BookRows(target).size(), 2u);
    }
    // Without this count an empty or incomplete suite would pass, as the loop would have little or
    // nothing to check.
    EXPECT_EQ(n, 86);
}

} // namespace
} // namespace quillo::erechnung
