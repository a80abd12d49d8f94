/*
 * Tests the path from XML bytes through ReadEInvoiceXml to an Invoice and on to the findings of
 * CheckInvoice. The fixture writers turn a Sample into XML, so one set of values can be compared
 * across syntaxes, and a single changed field shows which rule reacts. The last test feeds in
 * bytes that must not come out as an invoice, and separates what is unreadable from what is no
 * invoice at all.
 */
#include "EInvoiceXml.h"
#include "Fixtures.h"
#include "InvoiceChecks.h"

#include <functional>

#include <gtest/gtest.h>

namespace quillo::erechnung {
namespace {

using testing::Sample;

// Ends each finding with a newline, so a searched text without one can't match across two
// findings, and a failed comparison prints them all.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines)
        all += line + "\n";
    return all;
}

// Writes the default Sample in four forms and expects identical terms from each; only the syntax
// and the invoice kind differ by row.
TEST(ERechnungReadingTest, EachSyntaxGivesTheSameTerms) {
    const struct {
        const char* name;
        std::function<std::string(const Sample&)> write;
        Syntax syntax;
        InvoiceKind kind;
    } cases[] = {
        {"UBL invoice", testing::UblInvoice, Syntax::Ubl, InvoiceKind::Invoice},
        {"UBL credit note", testing::UblCreditNote, Syntax::Ubl, InvoiceKind::CreditNote},
        {"CII invoice", testing::CiiInvoice, Syntax::Cii, InvoiceKind::Invoice},
        {"ZUGFeRD 1.0", testing::Zugferd1Invoice, Syntax::Cii1, InvoiceKind::Invoice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EInvoiceXml read = ReadEInvoiceXml(c.write(Sample{}));
        // ASSERT ends the whole test at the first form that isn't read as an invoice, so the
        // fields below are compared only after a successful read.
        ASSERT_EQ(read.kind, EInvoiceXml::Kind::Invoice);
        const Invoice& in = read.invoice;
        EXPECT_EQ(in.syntax, c.syntax);
        EXPECT_EQ(in.kind(), c.kind);
        EXPECT_EQ(in.number, "RE-2026-0147");
        EXPECT_EQ(IsoDate(in.issueDate), "2026-12-01");
        EXPECT_EQ(IsoDate(in.dueDate), "2026-12-31");
        EXPECT_EQ(in.currency, "EUR");
        EXPECT_EQ(in.buyerReference, "04011000-12345-34");
        EXPECT_EQ(in.sellerName, "Nordlicht GmbH");
        EXPECT_EQ(in.sellerVatId, "DE123456789");
        EXPECT_EQ(in.buyerName, "Quillo Handel AG");
        EXPECT_EQ(in.payeeIban, "DE02120300000000202051");
        // The amounts hang together: 1244.56 less the allowance of 10.00 is 1234.56, 19 % of that
        // is 234.5664, rounded to 234.57, and both add up to 1469.13. Changing one in the Sample
        // means changing those derived from it, or CheckInvoice reports a finding below.
        EXPECT_EQ(in.lineTotal->text(), "1244.56");
        EXPECT_EQ(in.allowances.text(), "10.00");
        EXPECT_EQ(in.taxExclusive->text(), "1234.56");
        EXPECT_EQ(in.vatTotal->text(), "234.57");
        EXPECT_EQ(in.taxInclusive->text(), "1469.13");
        EXPECT_EQ(in.amountDue->text(), "1469.13");
        // The sizes are asserted before the elements are indexed, here and for the lines.
        ASSERT_EQ(in.vat.size(), 1u);
        EXPECT_EQ(in.vat[0].category, "S");
        EXPECT_EQ(in.vat[0].rate->text(0), "19");
        ASSERT_EQ(in.lines.size(), 2u);
        EXPECT_EQ(in.lines[0].name, "Beratung");
        EXPECT_EQ(in.lines[0].unit, "HUR");
        EXPECT_EQ(in.lines[0].quantity->text(0), "10");
        EXPECT_EQ(in.lines[1].netPrice->text(), "244.56");
        EXPECT_EQ(in.lines[1].netAmount->text(), "244.56");
        EXPECT_EQ(Joined(CheckInvoice(in)), "");
    }
}

// Each rule broken once, in both syntaxes; the finding names the rule and the amounts.
TEST(ERechnungReadingTest, EachBrokenRuleIsNamedWithItsAmounts) {
    // Each row changes the Sample through spoil and gives a part of the finding expected from it.
    // One change may break further rules: with taxExclusive at 1244.56, adding 234.57 no longer
    // gives 1469.13 either. For the rate of 7 % the expected VAT is 1234.56 × 0.07 = 86.4192, so
    // 86,42.
    const struct {
        const char* name;
        std::function<void(Sample&)> spoil;
        const char* finding;
    } cases[] = {
        {"lines do not add up", [](Sample& s) { s.lines[1].amount = "244.55"; },
         "BR-CO-10: Summe der Positionen (BT-106) ist 1.244,56 EUR, aber die Summe der Positionsbeträge "
         "(BT-131) "
         "ergibt 1.244,55 EUR (Differenz 0,01 EUR)"},
        {"allowance forgotten", [](Sample& s) { s.taxExclusive = "1244.56"; },
         "BR-CO-13: Gesamtbetrag ohne USt. (BT-109) ist 1.244,56 EUR"},
        {"gross wrong", [](Sample& s) { s.taxInclusive = "1469.14"; },
         "BR-CO-15: Gesamtbetrag mit USt. (BT-112) ist 1.469,14 EUR, aber BT-109 1.234,56 EUR + USt. "
         "(BT-110) "
         "234,57 EUR ergibt 1.469,13 EUR"},
        {"due wrong", [](Sample& s) { s.prepaid = "100.00"; },
         "BR-CO-16: Fälliger Betrag (BT-115) ist 1.469,13 EUR"},
        {"VAT of the category wrong", [](Sample& s) { s.vatRate = "7"; },
         "BR-CO-17: USt. der Kategorie S 7 % (BT-117) ist 234,57 EUR, aber Basis (BT-116) 1.234,56 EUR × 7 % "
         "ergibt "
         "86,42 EUR"},
        {"no number", [](Sample& s) { s.number.clear(); }, "Pflichtangabe fehlt: Rechnungsnummer (BT-1)"},
        {"no seller", [](Sample& s) { s.seller.clear(); },
         "Pflichtangabe fehlt: Name des Verkäufers (BT-27)"},
        {"no date", [](Sample& s) { s.issueDate.clear(); }, "Pflichtangabe fehlt: Rechnungsdatum (BT-2)"},
        {"date that is none", [](Sample& s) { s.issueDate = "2026-02-30"; }, "Rechnungsdatum (BT-2) \"2026"},
        {"due date that is none", [](Sample& s) { s.dueDate = "2026-13-01"; },
         "Fälligkeitsdatum (BT-9) \"2026"},
        {"VAT a cent off, as per-line rounding gives it, passes; two cents do not",
         [](Sample& s) {
             // Gross and due amount move along with the VAT (1234.56 + 234.55 = 1469.11), so the
             // sums still agree and the difference of two cents is left to the VAT rule.
             s.vat = "234.55";
             s.taxInclusive = "1469.11";
             s.amountDue = "1469.11";
         },
         "BR-CO-17: USt. der Kategorie S 19 % (BT-117) ist 234,55 EUR, aber Basis (BT-116) 1.234,56 EUR × 19 "
         "% ergibt "
         "234,57 EUR (Differenz -0,02 EUR)"},
        {"amount that is none", [](Sample& s) { s.amountDue = "1.469,13"; },
         "Nicht lesbar: BT-115 \"1.469,13\" ist keine Zahl"},
    };
    for (const auto& c : cases)
        for (const auto& write : {testing::UblInvoice, testing::CiiInvoice}) {
            SCOPED_TRACE(c.name);
            // A fresh Sample for each syntax, so no row inherits the change of another.
            Sample s;
            c.spoil(s);
            const EInvoiceXml read = ReadEInvoiceXml(write(s));
            // Even a spoiled invoice, with a missing number or an unreadable amount, must still be
            // read as one; the defect belongs in the findings.
            ASSERT_EQ(read.kind, EInvoiceXml::Kind::Invoice);
            const std::string findings = Joined(CheckInvoice(read.invoice));
            // Searches for the expected part only, so further findings of the same change don't
            // fail the row.
            EXPECT_NE(findings.find(c.finding), std::string::npos) << findings;
        }
}

// Builds nested entities: a0 is "lol" and each of a1 to a11 refers ten times to the one before, so
// expanding &a11; would give 10^11 copies from a text of little more than a kilobyte.
std::string Bomb() {
    std::string x = "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice [\n<!ENTITY a0 \"lol\">\n";
    for (int i = 1; i < 12; ++i)
        x += "<!ENTITY a" + std::to_string(i) + " \"" + std::string(10, '&') + "\">\n";
    for (int i = 1; i < 12; ++i) {
        std::string refs;
        for (int k = 0; k < 10; ++k)
            refs += "&a" + std::to_string(i - 1) + ";";
        // Replaces the first run of ten '&' still left. The references put in have no such run, so
        // pass i always hits the declaration of a<i>; this holds only while i rises in declaration
        // order.
        x.replace(x.find(std::string(10, '&')), 10, refs);
    }
    return x +
           "]>\n<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\">&a11;</Invoice>\n";
}

// Well-formed and in the UBL invoice namespace, but with 400000 child elements, above the 300000
// named in the expected message.
std::string Huge() {
    std::string x = "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\">";
    x.reserve(3'000'000);
    for (int i = 0; i < 400000; ++i)
        x += "<a/>";
    return x + "</Invoice>";
}

TEST(ERechnungReadingTest, HostileOrForeignXmlIsNeverExpandedFetchedOrTakenForAnInvoice) {
    using Kind = EInvoiceXml::Kind;
    // Input that shows itself as an invoice by root name and namespace but can't be accepted is
    // Unreadable, with a reason. Anything else is NoInvoice, even when it has a DTD of its own or
    // isn't XML.
    const struct {
        const char* name;
        std::string bytes;
        Kind kind;
        const char* problem;
    } cases[] = {
        {"entity bomb", Bomb(), Kind::Unreadable, "Dokumenttyp-Deklaration"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE rsm:CrossIndustryInvoice [<!ENTITY x SYSTEM "
         "\"http://127.0.0.1:1/x\">]>"
         "<rsm:CrossIndustryInvoice "
         "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\">&x;"
         "</rsm:CrossIndustryInvoice>",
         Kind::Unreadable, "Dokumenttyp-Deklaration"},
        {"huge", Huge(), Kind::Unreadable, "mehr als 300000 Elemente"},
        {"damaged invoice", testing::UblInvoice(Sample{}).substr(0, 900), Kind::Unreadable,
         "kein wohlgeformtes XML"},
        {"other XML", "<?xml version=\"1.0\"?><Lieferung Menge=\"3\"/>", Kind::NoInvoice, ""},
        {"invoice name, other namespace", "<Invoice xmlns=\"urn:example:orders\"><ID>1</ID></Invoice>",
         Kind::NoInvoice, ""},
        {"other XML with a DTD", "<!DOCTYPE html [<!ENTITY x \"y\">]><html/>", Kind::NoInvoice, ""},
        {"no XML", "%PDF-1.4\n", Kind::NoInvoice, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both entity rows expect the document type declaration itself to be named as the problem,
        // so they are refused for having one, whatever its entities hold.
        const EInvoiceXml read = ReadEInvoiceXml(c.bytes);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_NE(read.problem.find(c.problem), std::string::npos) << read.problem;
    }
}

} // namespace
} // namespace quillo::erechnung
