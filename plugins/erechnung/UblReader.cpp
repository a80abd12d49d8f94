/*
 * Turns the tree of a UBL invoice or credit note into the common Invoice structure. ReadUbl takes
 * the header fields itself and then lets four helpers fill in parties, payment, totals and lines.
 * They look elements up by local name, and a missing one simply yields null or empty text through
 * the helpers of XmlTree, so few checks are needed here. Amount readers also receive the invoice's
 * list of unreadable values, together with the code of the business term concerned.
 */
#include "Amounts.h"
#include "SyntaxReaders.h"
#include "XmlTree.h"

namespace quillo::erechnung {
namespace {

void ReadParties(const xmlNode* root, Invoice& invoice) {
    const xmlNode* seller = Path(root, {"AccountingSupplierParty", "Party"});
    invoice.sellerName = TextAt(seller, {"PartyLegalEntity", "RegistrationName"});
    // A seller can have several tax registrations; only one whose scheme is VAT supplies the
    // number, and with two of those the later one stays.
    for (const xmlNode* scheme : Children(seller, "PartyTaxScheme"))
        if (TextAt(scheme, {"TaxScheme", "ID"}) == "VAT")
            invoice.sellerVatId = TextAt(scheme, {"CompanyID"});
    invoice.buyerName =
        TextAt(root, {"AccountingCustomerParty", "Party", "PartyLegalEntity", "RegistrationName"});
}

void ReadPayment(const xmlNode* root, Invoice& invoice) {
    invoice.dueDate = TextAt(root, {"DueDate"});
    // The due date and the IBAN are each taken from the first payment means that has one, so they
    // may come from different entries. A due date at document level takes precedence.
    for (const xmlNode* means : Children(root, "PaymentMeans")) {
        if (invoice.dueDate.empty())
            invoice.dueDate = TextAt(means, {"PaymentDueDate"}); // where a credit note keeps it
        if (invoice.payeeIban.empty())
            invoice.payeeIban = TextAt(means, {"PayeeFinancialAccount", "ID"});
    }
    invoice.paymentTerms = TextAt(root, {"PaymentTerms", "Note"});
}

// The tax total in the document's currency; a second one may give the tax in the tax currency.
const xmlNode* TaxTotalOf(const xmlNode* root, const std::string& currency) {
    // With a PLN total listed before a EUR total, a EUR invoice gets the second. If no currency
    // matches, the first total is used, and without any total the result is null.
    const auto totals = Children(root, "TaxTotal");
    for (const xmlNode* total : totals)
        if (Attribute(Child(total, "TaxAmount"), "currencyID") == currency)
            return total;
    return totals.empty() ? nullptr : totals.front();
}

void ReadTotals(const xmlNode* root, Invoice& invoice) {
    auto& bad = invoice.unreadable;
    std::vector<const xmlNode*> allowances, charges;
    // Children looks only at direct children of the root, so allowances and charges inside single
    // lines are not counted here.
    for (const xmlNode* ac : Children(root, "AllowanceCharge"))
        (TextAt(ac, {"ChargeIndicator"}) == "true" ? charges : allowances).push_back(Child(ac, "Amount"));
    invoice.allowances = SumOf(allowances, "BT-92", bad);
    invoice.charges = SumOf(charges, "BT-99", bad);

    // Needs invoice.currency, which ReadUbl therefore reads first. If taxTotal is null, the
    // lookups below find nothing and the VAT list stays empty.
    const xmlNode* taxTotal = TaxTotalOf(root, invoice.currency);
    invoice.vatTotal = AmountOf(Child(taxTotal, "TaxAmount"), "BT-110", bad);
    for (const xmlNode* sub : Children(taxTotal, "TaxSubtotal")) {
        const xmlNode* category = Child(sub, "TaxCategory");
        invoice.vat.push_back({TextAt(category, {"ID"}), AmountOf(Child(category, "Percent"), "BT-119", bad),
                               AmountOf(Child(sub, "TaxableAmount"), "BT-116", bad),
                               AmountOf(Child(sub, "TaxAmount"), "BT-117", bad)});
    }
    const xmlNode* sums = Child(root, "LegalMonetaryTotal");
    invoice.lineTotal = AmountOf(Child(sums, "LineExtensionAmount"), "BT-106", bad);
    invoice.taxExclusive = AmountOf(Child(sums, "TaxExclusiveAmount"), "BT-109", bad);
    invoice.taxInclusive = AmountOf(Child(sums, "TaxInclusiveAmount"), "BT-112", bad);
    // Prepaid and rounding get a default value when absent; the other sums stay empty, so a reader
    // can tell that they were missing.
    invoice.prepaid = AmountOf(Child(sums, "PrepaidAmount"), "BT-113", bad).value_or(Decimal());
    invoice.rounding = AmountOf(Child(sums, "PayableRoundingAmount"), "BT-114", bad).value_or(Decimal());
    invoice.amountDue = AmountOf(Child(sums, "PayableAmount"), "BT-115", bad);
    std::vector<const xmlNode*> thirdParty;
    for (const xmlNode* payment : Children(root, "PrepaidPayment"))
        thirdParty.push_back(Child(payment, "PaidAmount"));
    invoice.thirdPartyPayments = SumOf(thirdParty, "BT-DEX-002", bad);
}

// Only the invoice's own lines count; sub-lines of the German extension sit inside them.
void ReadLines(const xmlNode* root, bool creditNote, Invoice& invoice) {
    // The two document types differ in the names of the line and quantity elements; the rest of a
    // line is read alike.
    for (const xmlNode* line : Children(root, creditNote ? "CreditNoteLine" : "InvoiceLine")) {
        const xmlNode* quantity = Child(line, creditNote ? "CreditedQuantity" : "InvoicedQuantity");
        // The values are given by position and must follow the member order of InvoiceLine.
        invoice.lines.push_back({TextAt(line, {"ID"}), TextAt(line, {"Item", "Name"}),
                                 AmountOf(quantity, "BT-129", invoice.unreadable),
                                 Attribute(quantity, "unitCode"),
                                 AmountOf(Path(line, {"Price", "PriceAmount"}), "BT-146", invoice.unreadable),
                                 AmountOf(Child(line, "LineExtensionAmount"), "BT-131", invoice.unreadable)});
    }
}

} // namespace

Invoice ReadUbl(const xmlNode* root) {
    Invoice invoice;
    invoice.syntax = Syntax::Ubl;
    // The root's name alone decides which type code, line and quantity elements are looked for.
    const bool creditNote = LocalName(root) == "CreditNote";
    invoice.number = TextAt(root, {"ID"});
    invoice.issueDate = TextAt(root, {"IssueDate"});
    invoice.typeCode = TextAt(root, {creditNote ? "CreditNoteTypeCode" : "InvoiceTypeCode"});
    invoice.currency = TextAt(root, {"DocumentCurrencyCode"});
    invoice.buyerReference = TextAt(root, {"BuyerReference"});
    ReadParties(root, invoice);
    ReadPayment(root, invoice);
    ReadTotals(root, invoice);
    ReadLines(root, creditNote, invoice);
    return invoice;
}

} // namespace quillo::erechnung
