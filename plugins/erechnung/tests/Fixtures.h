#pragma once

// Small e-invoices written by the tests, in each syntax, from one set of terms that a test may
// spoil: an empty text leaves the element out.
#include <string>
#include <vector>

namespace quillo::erechnung::testing {

struct Sample {
    struct Line {
        std::string id, name, quantity, unit, price, amount;
    };
    std::string number = "RE-2026-0147";
    std::string issueDate = "2026-12-01";
    std::string typeCode = "380";
    std::string currency = "EUR";
    std::string seller = "Nordlicht GmbH";
    std::string sellerVatId = "DE123456789";
    std::string buyer = "Quillo Handel AG";
    std::string buyerReference = "04011000-12345-34";
    std::string dueDate = "2026-12-31";
    std::string iban = "DE02120300000000202051";
    std::string paymentTerms = "Zahlbar innerhalb von 30 Tagen ohne Abzug";
    std::vector<Line> lines{{"1", "Beratung", "10", "HUR", "100.00", "1000.00"},
                            {"2", "Reisekosten", "1", "C62", "244.56", "244.56"}};
    std::string allowance = "10.00";
    std::string lineTotal = "1244.56";
    std::string taxExclusive = "1234.56";
    std::string vatRate = "19";
    std::string vat = "234.57";
    std::string taxInclusive = "1469.13";
    std::string prepaid = "";
    std::string amountDue = "1469.13";
};

std::string UblInvoice(const Sample& s);
std::string UblCreditNote(const Sample& s);
std::string CiiInvoice(const Sample& s);
std::string Zugferd1Invoice(const Sample& s);

} // namespace quillo::erechnung::testing
