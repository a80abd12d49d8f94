// Every reference invoice of the official XRechnung test suite is recognised, read and found right.
#include "TestSuite.h"
#include "EInvoiceXml.h"
#include "InvoiceChecks.h"

#include <gtest/gtest.h>

namespace quillo::erechnung {
namespace {

// Runs each suite file through reading and checking; any finding on a reference invoice counts as
// a failure.
TEST(ERechnungTestSuiteTest, EveryReferenceInvoiceIsReadAndFoundRight) {
    const auto files = testing::TestSuiteInvoices();
    // Stops here when files are missing or added; with an empty list the loop would check nothing
    // and pass.
    ASSERT_EQ(files.size(), 86u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        const EInvoiceXml read = ReadEInvoiceXml(file.bytes);
        ASSERT_EQ(read.kind, EInvoiceXml::Kind::Invoice) << read.problem;
        const Invoice& invoice = read.invoice;
        // The syntax expected comes from the file name: "_ubl.xml" at the end means UBL, any other
        // name CII.
        EXPECT_EQ(invoice.syntax, file.path.ends_with("_ubl.xml") ? Syntax::Ubl : Syntax::Cii);
        EXPECT_FALSE(invoice.number.empty());
        EXPECT_FALSE(IsoDate(invoice.issueDate).empty());
        EXPECT_FALSE(invoice.sellerName.empty());
        EXPECT_FALSE(invoice.lines.empty());
        EXPECT_TRUE(invoice.amountDue.has_value());
        const auto findings = CheckInvoice(invoice);
        // One failure per finding, each shown with the file's path from the trace.
        for (const auto& finding : findings)
            ADD_FAILURE() << finding;
    }
}

} // namespace
} // namespace quillo::erechnung
