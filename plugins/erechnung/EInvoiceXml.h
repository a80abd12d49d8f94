#pragma once

#include "Invoice.h"

#include <string>
#include <string_view>

namespace quillo::erechnung {

// What a file's bytes are to this plug-in, judged by the XML root element and its namespace alone
// (UBL 2.1 Invoice or CreditNote, UN/CEFACT CrossIndustryInvoice, ZUGFeRD 1.0 CrossIndustryDocument).
struct EInvoiceXml {
    enum class Kind {
        NoInvoice, // not XML, or XML of another kind: not this plug-in's business
        Invoice,   // read; `invoice` holds its terms
        Unreadable // claims to be an e-invoice but could not be read safely; `problem` says why
    };
    Kind kind = Kind::NoInvoice;
    Invoice invoice;
    std::string problem;
};

EInvoiceXml ReadEInvoiceXml(std::string_view bytes);

} // namespace quillo::erechnung
