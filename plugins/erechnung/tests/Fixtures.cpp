/*
 * Turns one Sample into invoice XML by joining strings, in UBL or CII syntax. The four public
 * functions only pick a variant; Ubl and Cii do the writing, and both pass the Sample's values
 * through Element, which drops an element whose value is empty. Nothing is calculated or checked
 * here: amounts, codes and dates go out as the Sample has them, so a test can make an invoice
 * contradict itself by changing a single field.
 */
#include "Fixtures.h"

namespace quillo::erechnung::testing {
namespace {

// An empty value drops the tags and attributes along with it, which is how a test removes a field.
// The value goes in unescaped, so one holding < or & has to arrive already written as XML.
std::string Element(const std::string& name, const std::string& value, const std::string& attributes = {}) {
    if (value.empty())
        return {};
    return "<" + name + attributes + ">" + value + "</" + name + ">";
}

// The leading space belongs to the result, because Element puts attributes directly behind the
// element name.
std::string Cur(const Sample& s) {
    return " currencyID=\"" + s.currency + "\"";
}

// Invoice and credit note share one body. They differ in the root name, which also forms part of
// the default namespace, in the type code and quantity elements, in the line element, and in where
// the due date goes.
std::string Ubl(const Sample& s, bool creditNote) {
    const std::string root = creditNote ? "CreditNote" : "Invoice";
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root +
        " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:" + root +
        "-2\" xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
        "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">";
    x += Element("cbc:ID", s.number) + Element("cbc:IssueDate", s.issueDate);
    // A UBL credit note has no due date at this level; for one, the date is written as
    // PaymentDueDate inside PaymentMeans further down.
    if (!creditNote)
        x += Element("cbc:DueDate", s.dueDate);
    x += Element(creditNote ? "cbc:CreditNoteTypeCode" : "cbc:InvoiceTypeCode", s.typeCode) +
         Element("cbc:DocumentCurrencyCode", s.currency) + Element("cbc:BuyerReference", s.buyerReference);
    x += "<cac:AccountingSupplierParty><cac:Party><cac:PartyTaxScheme>" +
         Element("cbc:CompanyID", s.sellerVatId) +
         "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme><cac:PartyLegalEntity>" +
         Element("cbc:RegistrationName", s.seller) +
         "</cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty>";
    x += "<cac:AccountingCustomerParty><cac:Party><cac:PartyLegalEntity>" +
         Element("cbc:RegistrationName", s.buyer) +
         "</cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>";
    // PaymentDueDate comes before the account because the schema fixes the order of child
    // elements.
    x += "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>" +
         (creditNote ? Element("cbc:PaymentDueDate", s.dueDate) : "") + "<cac:PayeeFinancialAccount>" +
         Element("cbc:ID", s.iban) + "</cac:PayeeFinancialAccount></cac:PaymentMeans>";
    x += "<cac:PaymentTerms>" + Element("cbc:Note", s.paymentTerms) + "</cac:PaymentTerms>";
    // Element can only drop the amount itself, so the surrounding group needs its own test;
    // otherwise an empty allowance would leave a charge indicator without an amount.
    if (!s.allowance.empty())
        x += "<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>" +
             Element("cbc:Amount", s.allowance, Cur(s)) + "</cac:AllowanceCharge>";
    // The same vat text fills both the total and the one subtotal. Spoiling it changes both alike,
    // so the two cannot be made to disagree through a Sample.
    x += "<cac:TaxTotal>" + Element("cbc:TaxAmount", s.vat, Cur(s)) + "<cac:TaxSubtotal>" +
         Element("cbc:TaxableAmount", s.taxExclusive, Cur(s)) + Element("cbc:TaxAmount", s.vat, Cur(s)) +
         "<cac:TaxCategory><cbc:ID>S</cbc:ID>" + Element("cbc:Percent", s.vatRate) +
         "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal></"
         "cac:TaxTotal>";
    // With the default Sample the sums agree: 1244.56 less the allowance of 10.00 is 1234.56, and
    // 234.57 VAT on top gives 1469.13. Prepaid is empty by default, so its element is missing and
    // the amount due equals the gross total.
    x += "<cac:LegalMonetaryTotal>" + Element("cbc:LineExtensionAmount", s.lineTotal, Cur(s)) +
         Element("cbc:TaxExclusiveAmount", s.taxExclusive, Cur(s)) +
         Element("cbc:TaxInclusiveAmount", s.taxInclusive, Cur(s)) +
         Element("cbc:AllowanceTotalAmount", s.allowance, Cur(s)) +
         Element("cbc:PrepaidAmount", s.prepaid, Cur(s)) + Element("cbc:PayableAmount", s.amountDue, Cur(s)) +
         "</cac:LegalMonetaryTotal>";
    const std::string line = creditNote ? "cac:CreditNoteLine" : "cac:InvoiceLine";
    // Line amounts are not derived from quantity and price either, so changing one line's amount
    // is enough to break the sum over the lines.
    for (const auto& l : s.lines)
        x += "<" + line + ">" + Element("cbc:ID", l.id) +
             Element(creditNote ? "cbc:CreditedQuantity" : "cbc:InvoicedQuantity", l.quantity,
                     " unitCode=\"" + l.unit + "\"") +
             Element("cbc:LineExtensionAmount", l.amount, Cur(s)) + "<cac:Item>" +
             Element("cbc:Name", l.name) + "</cac:Item><cac:Price>" +
             Element("cbc:PriceAmount", l.price, Cur(s)) + "</cac:Price></" + line + ">";
    return x + "</" + root + ">\n";
}

// Drops the hyphens to match format 102: "2026-12-01" becomes "20261201". An empty date gives an
// empty result, but the caller's wrapper element stays unless it is left out separately.
std::string CiiDate(const std::string& iso) {
    std::string digits;
    for (char c : iso)
        if (c != '-')
            digits += c;
    return Element("udt:DateTimeString", digits, " format=\"102\"");
}

// The CII body; `v1` writes ZUGFeRD 1.0's element names.
std::string Cii(const Sample& s, bool v1) {
    // Both versions use the prefixes rsm, ram and udt and bind them to different namespaces, so
    // elements whose local name did not change can be written by the same code below.
    const std::string rootName = v1 ? "rsm:CrossIndustryDocument" : "rsm:CrossIndustryInvoice";
    const std::string rsm = v1 ? "urn:ferd:CrossIndustryDocument:invoice:1p0"
                               : "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
    const std::string ram =
        v1 ? "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12"
           : "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
    const std::string udt = v1 ? "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:15"
                               : "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100";
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootName + " xmlns:rsm=\"" + rsm +
                    "\" xmlns:ram=\"" + ram + "\" xmlns:udt=\"" + udt + "\">";
    x += v1 ? "<rsm:HeaderExchangedDocument>" : "<rsm:ExchangedDocument>";
    x += Element("ram:ID", s.number) + Element("ram:TypeCode", s.typeCode) + "<ram:IssueDateTime>" +
         CiiDate(s.issueDate) + "</ram:IssueDateTime>";
    x += v1 ? "</rsm:HeaderExchangedDocument><rsm:SpecifiedSupplyChainTradeTransaction>"
            : "</rsm:ExchangedDocument><rsm:SupplyChainTradeTransaction>";
    const std::string lineAgreement =
        v1 ? "ram:SpecifiedSupplyChainTradeAgreement" : "ram:SpecifiedLineTradeAgreement";
    const std::string lineDelivery =
        v1 ? "ram:SpecifiedSupplyChainTradeDelivery" : "ram:SpecifiedLineTradeDelivery";
    const std::string lineSettlement =
        v1 ? "ram:SpecifiedSupplyChainTradeSettlement" : "ram:SpecifiedLineTradeSettlement";
    // ZUGFeRD 1.0 uses this one name for the sums of a line and of the whole document; the later
    // syntax has a separate name for each. The header's choice is made again at sums.
    const std::string lineSums = v1 ? "ram:SpecifiedTradeSettlementMonetarySummation"
                                    : "ram:SpecifiedTradeSettlementLineMonetarySummation";
    // The lines are built ahead of the header parts and kept aside, since their place in the
    // document depends on the version.
    std::string lines;
    for (const auto& l : s.lines)
        lines +=
            "<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument>" +
            Element("ram:LineID", l.id) + "</ram:AssociatedDocumentLineDocument><ram:SpecifiedTradeProduct>" +
            Element("ram:Name", l.name) + "</ram:SpecifiedTradeProduct><" + lineAgreement +
            "><ram:NetPriceProductTradePrice>" + Element("ram:ChargeAmount", l.price) +
            "</ram:NetPriceProductTradePrice></" + lineAgreement + "><" + lineDelivery + ">" +
            Element("ram:BilledQuantity", l.quantity, " unitCode=\"" + l.unit + "\"") + "</" + lineDelivery +
            "><" + lineSettlement + "><" + lineSums + ">" + Element("ram:LineTotalAmount", l.amount) + "</" +
            lineSums + "></" + lineSettlement + "></ram:IncludedSupplyChainTradeLineItem>";
    if (!v1)
        x += lines; // D16B lists the lines first, ZUGFeRD 1.0 last
    x += v1 ? "<ram:ApplicableSupplyChainTradeAgreement>" : "<ram:ApplicableHeaderTradeAgreement>";
    x += Element("ram:BuyerReference", s.buyerReference) + "<ram:SellerTradeParty>" +
         Element("ram:Name", s.seller) + "<ram:SpecifiedTaxRegistration>" +
         Element("ram:ID", s.sellerVatId, " schemeID=\"VA\"") +
         "</ram:SpecifiedTaxRegistration></ram:SellerTradeParty><ram:BuyerTradeParty>" +
         Element("ram:Name", s.buyer) + "</ram:BuyerTradeParty>";
    x += v1 ? "</ram:ApplicableSupplyChainTradeAgreement><ram:ApplicableSupplyChainTradeSettlement>"
            : "</ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeSettlement>";
    x += Element("ram:InvoiceCurrencyCode", s.currency) +
         "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode>"
         "<ram:PayeePartyCreditorFinancialAccount>" +
         Element("ram:IBANID", s.iban) +
         "</ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>";
    // Only the name of the rate element differs here between the versions; the amounts carry no
    // currency attribute.
    x += "<ram:ApplicableTradeTax>" + Element("ram:CalculatedAmount", s.vat) +
         "<ram:TypeCode>VAT</ram:TypeCode>" + Element("ram:BasisAmount", s.taxExclusive) +
         "<ram:CategoryCode>S</ram:CategoryCode>" +
         Element(v1 ? "ram:ApplicablePercent" : "ram:RateApplicablePercent", s.vatRate) +
         "</ram:ApplicableTradeTax>";
    if (!s.allowance.empty())
        x += "<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator>"
             "</ram:ChargeIndicator>" +
             Element("ram:ActualAmount", s.allowance) + "</ram:SpecifiedTradeAllowanceCharge>";
    // The due date's wrapper is tested for here because CiiDate would drop only the inner element
    // and leave DueDateDateTime empty.
    x += "<ram:SpecifiedTradePaymentTerms>" + Element("ram:Description", s.paymentTerms) +
         (s.dueDate.empty() ? "" : "<ram:DueDateDateTime>" + CiiDate(s.dueDate) + "</ram:DueDateDateTime>") +
         "</ram:SpecifiedTradePaymentTerms>";
    const std::string sums = v1 ? "ram:SpecifiedTradeSettlementMonetarySummation"
                                : "ram:SpecifiedTradeSettlementHeaderMonetarySummation";
    // Of these sums only the tax total names its currency; the others rely on InvoiceCurrencyCode
    // above.
    x += "<" + sums + ">" + Element("ram:LineTotalAmount", s.lineTotal) +
         Element("ram:AllowanceTotalAmount", s.allowance) +
         Element("ram:TaxBasisTotalAmount", s.taxExclusive) + Element("ram:TaxTotalAmount", s.vat, Cur(s)) +
         Element("ram:GrandTotalAmount", s.taxInclusive) + Element("ram:TotalPrepaidAmount", s.prepaid) +
         Element("ram:DuePayableAmount", s.amountDue) + "</" + sums + ">";
    x += v1 ? "</ram:ApplicableSupplyChainTradeSettlement>" : "</ram:ApplicableHeaderTradeSettlement>";
    // Counterpart of the test before the header: exactly one of the two appends the lines, so they
    // appear once in either version.
    if (v1)
        x += lines;
    x += v1 ? "</rsm:SpecifiedSupplyChainTradeTransaction>" : "</rsm:SupplyChainTradeTransaction>";
    return x + "</" + rootName + ">\n";
}

} // namespace

std::string UblInvoice(const Sample& s) {
    return Ubl(s, false);
}

// Works on a copy, so the caller's Sample stays as it was. The type code is overwritten, and one
// set by the test has no effect here; UblInvoice and the CII variants do write it.
std::string UblCreditNote(const Sample& s) {
    Sample credit = s;
    credit.typeCode = "381";
    return Ubl(credit, true);
}

std::string CiiInvoice(const Sample& s) {
    return Cii(s, false);
}

std::string Zugferd1Invoice(const Sample& s) {
    return Cii(s, true);
}

} // namespace quillo::erechnung::testing
