/*
 * Fills an Invoice from the XML tree of a CII invoice, in either of two versions. ReadCii picks
 * the element names for the version, reads the document header itself and hands the agreement, the
 * settlement and the lines to helpers. They all write into the same Invoice, and an amount that
 * cannot be parsed leaves a note in its unreadable list instead of stopping the reading.
 */
#include "Amounts.h"
#include "SyntaxReaders.h"
#include "XmlTree.h"

#include <string_view>

namespace quillo::erechnung {
namespace {

// Where the two CII versions keep the same terms: CrossIndustryInvoice (D16B) and ZUGFeRD 1.0's
// CrossIndustryDocument (D13B).
struct CiiNames {
    // document and transaction are looked up below the root, agreement and settlement below the
    // transaction, and summation below the settlement. The line names apply inside each line item,
    // with lineSummation below lineSettlement.
    std::string_view document, transaction, agreement, settlement, summation;
    std::string_view lineAgreement, lineDelivery, lineSettlement, lineSummation;
};
constexpr CiiNames kCii{"ExchangedDocument",
                        "SupplyChainTradeTransaction",
                        "ApplicableHeaderTradeAgreement",
                        "ApplicableHeaderTradeSettlement",
                        "SpecifiedTradeSettlementHeaderMonetarySummation",
                        "SpecifiedLineTradeAgreement",
                        "SpecifiedLineTradeDelivery",
                        "SpecifiedLineTradeSettlement",
                        "SpecifiedTradeSettlementLineMonetarySummation"};
// This version has one element name for the summation of header and lines; they stay apart because
// each is looked up below its own settlement element.
constexpr CiiNames kCii1{"HeaderExchangedDocument",
                         "SpecifiedSupplyChainTradeTransaction",
                         "ApplicableSupplyChainTradeAgreement",
                         "ApplicableSupplyChainTradeSettlement",
                         "SpecifiedTradeSettlementMonetarySummation",
                         "SpecifiedSupplyChainTradeAgreement",
                         "SpecifiedSupplyChainTradeDelivery",
                         "SpecifiedSupplyChainTradeSettlement",
                         "SpecifiedTradeSettlementMonetarySummation"};

// The amount in the document's currency where a term is given in two currencies.
const xmlNode* InCurrency(const xmlNode* parent, std::string_view local, const std::string& currency) {
    // Three steps of falling preference: the amount marked with the wanted currency, then one
    // without a currency, then simply the first. With EUR wanted, a USD amount followed by a EUR
    // one yields the second.
    const auto all = Children(parent, local);
    for (const xmlNode* node : all)
        if (Attribute(node, "currencyID") == currency)
            return node;
    for (const xmlNode* node : all)
        if (Attribute(node, "currencyID").empty())
            return node;
    return all.empty() ? nullptr : all.front();
}

void ReadAgreement(const xmlNode* agreement, Invoice& invoice) {
    invoice.buyerReference = TextAt(agreement, {"BuyerReference"});
    const xmlNode* seller = Child(agreement, "SellerTradeParty");
    invoice.sellerName = TextAt(seller, {"Name"});
    for (const xmlNode* registration : Children(seller, "SpecifiedTaxRegistration")) {
        const xmlNode* id = Child(registration, "ID");
        // Registrations under other schemes are passed over; if several carry "VA", the last one
        // wins.
        if (Attribute(id, "schemeID") == "VA")
            invoice.sellerVatId = Text(id);
    }
    invoice.buyerName = TextAt(agreement, {"BuyerTradeParty", "Name"});
}

void ReadSettlement(const xmlNode* settlement, const CiiNames& names, Invoice& invoice) {
    auto& bad = invoice.unreadable;
    // Has to be read before the sums, because the VAT total below is chosen by this currency.
    invoice.currency = TextAt(settlement, {"InvoiceCurrencyCode"});
    // The first payment means that yields an IBAN wins.
    for (const xmlNode* means : Children(settlement, "SpecifiedTradeSettlementPaymentMeans"))
        if (invoice.payeeIban.empty())
            invoice.payeeIban = TextAt(means, {"PayeePartyCreditorFinancialAccount", "IBANID"});
    // Due date and description are filled independently, so they may come from different terms
    // elements.
    for (const xmlNode* terms : Children(settlement, "SpecifiedTradePaymentTerms")) {
        if (invoice.dueDate.empty())
            invoice.dueDate = TextAt(terms, {"DueDateDateTime", "DateTimeString"});
        if (invoice.paymentTerms.empty())
            invoice.paymentTerms = TextAt(terms, {"Description"});
    }
    // The rate element is named differently in the two versions; comparing the document name tells
    // which table is in use. An absent or unreadable amount stays empty in its entry.
    for (const xmlNode* tax : Children(settlement, "ApplicableTradeTax"))
        invoice.vat.push_back({TextAt(tax, {"CategoryCode"}),
                               AmountOf(Child(tax, names.document == kCii.document ? "RateApplicablePercent"
                                                                                   : "ApplicablePercent"),
                                        "BT-119", bad),
                               AmountOf(Child(tax, "BasisAmount"), "BT-116", bad),
                               AmountOf(Child(tax, "CalculatedAmount"), "BT-117", bad)});
    std::vector<const xmlNode*> allowances, charges;
    // The nodes are sorted into two groups first, so that SumOf can total each and note unreadable
    // amounts under that group's own term.
    for (const xmlNode* ac : Children(settlement, "SpecifiedTradeAllowanceCharge"))
        (TextAt(ac, {"ChargeIndicator", "Indicator"}) == "true" ? charges : allowances)
            .push_back(Child(ac, "ActualAmount"));
    invoice.allowances = SumOf(allowances, "BT-92", bad);
    invoice.charges = SumOf(charges, "BT-99", bad);

    const xmlNode* sums = Child(settlement, names.summation);
    invoice.lineTotal = AmountOf(Child(sums, "LineTotalAmount"), "BT-106", bad);
    invoice.taxExclusive = AmountOf(Child(sums, "TaxBasisTotalAmount"), "BT-109", bad);
    invoice.vatTotal = AmountOf(InCurrency(sums, "TaxTotalAmount", invoice.currency), "BT-110", bad);
    invoice.taxInclusive = AmountOf(Child(sums, "GrandTotalAmount"), "BT-112", bad);
    // An absent prepayment or rounding amount counts as zero, while the other sums stay empty, so
    // that a missing total can be told from a zero one.
    invoice.prepaid = AmountOf(Child(sums, "TotalPrepaidAmount"), "BT-113", bad).value_or(Decimal());
    invoice.rounding = AmountOf(Child(sums, "RoundingAmount"), "BT-114", bad).value_or(Decimal());
    invoice.amountDue = AmountOf(Child(sums, "DuePayableAmount"), "BT-115", bad);
}

void ReadLines(const xmlNode* transaction, const CiiNames& names, Invoice& invoice) {
    for (const xmlNode* item : Children(transaction, "IncludedSupplyChainTradeLineItem")) {
        // Kept in a variable because both the billed amount and its unitCode come from this node.
        const xmlNode* quantity = Path(item, {names.lineDelivery, "BilledQuantity"});
        // The values are matched by position, so their order must not change on its own. They are
        // evaluated left to right, which also fixes the order of the notes on unreadable amounts
        // within a line.
        invoice.lines.push_back(
            {TextAt(item, {"AssociatedDocumentLineDocument", "LineID"}),
             TextAt(item, {"SpecifiedTradeProduct", "Name"}),
             AmountOf(quantity, "BT-129", invoice.unreadable), Attribute(quantity, "unitCode"),
             AmountOf(Path(item, {names.lineAgreement, "NetPriceProductTradePrice", "ChargeAmount"}),
                      "BT-146", invoice.unreadable),
             AmountOf(Path(item, {names.lineSettlement, names.lineSummation, "LineTotalAmount"}), "BT-131",
                      invoice.unreadable)});
    }
}

} // namespace

Invoice ReadCii(const xmlNode* root, Syntax syntax) {
    // Every value but Cii1 selects the CrossIndustryInvoice names, so keeping other syntaxes away
    // is up to the caller.
    const CiiNames& names = syntax == Syntax::Cii1 ? kCii1 : kCii;
    Invoice invoice;
    invoice.syntax = syntax;
    const xmlNode* document = Child(root, names.document);
    invoice.number = TextAt(document, {"ID"});
    invoice.typeCode = TextAt(document, {"TypeCode"});
    invoice.issueDate = TextAt(document, {"IssueDateTime", "DateTimeString"});
    const xmlNode* transaction = Child(root, names.transaction);
    ReadAgreement(Child(transaction, names.agreement), invoice);
    ReadSettlement(Child(transaction, names.settlement), names, invoice);
    ReadLines(transaction, names, invoice);
    return invoice;
}

} // namespace quillo::erechnung
