#pragma once

#include "Decimal.h"

#include <optional>
#include <string>
#include <vector>

namespace quillo::erechnung {

// The business terms of an electronic invoice that filing and checking need, read alike from
// either syntax. An absent term is an empty text or an empty optional.
struct InvoiceLine {
    std::string id;                   // BT-126
    std::string name;                 // BT-153
    std::optional<Decimal> quantity;  // BT-129
    std::string unit;                 // BT-130
    std::optional<Decimal> netPrice;  // BT-146
    std::optional<Decimal> netAmount; // BT-131
};

struct VatBreakdown {
    std::string category;        // BT-118
    std::optional<Decimal> rate; // BT-119, percent
    std::optional<Decimal> base; // BT-116
    std::optional<Decimal> tax;  // BT-117
};

enum class InvoiceKind { Invoice, CreditNote, Corrected };

enum class Syntax { Ubl, Cii, Cii1 };

struct Invoice {
    Syntax syntax = Syntax::Ubl;
    std::string number;                  // BT-1
    std::string issueDate;               // BT-2, as written (YYYY-MM-DD or YYYYMMDD)
    std::string typeCode;                // BT-3
    std::string currency;                // BT-5
    std::string dueDate;                 // BT-9
    std::string buyerReference;          // BT-10, the Leitweg-ID of public buyers
    std::string sellerName;              // BT-27
    std::string sellerVatId;             // BT-31
    std::string buyerName;               // BT-44
    std::string payeeIban;               // BT-84
    std::string paymentTerms;            // BT-20
    std::optional<Decimal> lineTotal;    // BT-106
    Decimal allowances;                  // sum of BT-92
    Decimal charges;                     // sum of BT-99
    std::optional<Decimal> taxExclusive; // BT-109
    std::optional<Decimal> vatTotal;     // BT-110
    std::optional<Decimal> taxInclusive; // BT-112
    Decimal prepaid;                     // BT-113
    Decimal rounding;                    // BT-114
    Decimal thirdPartyPayments;       // the German extension's third-party payments, added to the due amount
    std::optional<Decimal> amountDue; // BT-115
    std::vector<VatBreakdown> vat;    // BG-23
    std::vector<InvoiceLine> lines;   // BG-25
    std::vector<std::string> unreadable; // terms present but not readable ("BT-106 \"1,5\" ist keine Zahl")

    InvoiceKind kind() const;
};

// "2026-12-01" from either form of a date, empty when it is no valid date.
std::string IsoDate(const std::string& written);
// "01.12.2026", for people; empty when it is no valid date.
std::string GermanDate(const std::string& written);
// "Rechnung", "Gutschrift", "Korrigierte Rechnung".
std::string KindName(InvoiceKind kind);

} // namespace quillo::erechnung
