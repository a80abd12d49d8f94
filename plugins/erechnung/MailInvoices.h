#pragma once

#include "Invoice.h"

#include <string>
#include <vector>

namespace quillo::erechnung {

// An e-invoice among a mail's attachments.
struct FoundInvoice {
    std::size_t attachment = 0; // its position in the host's lists, from 1
    std::string source;         // the attachment's file, which is filed
    std::string ownName;        // the attachment's name in the mail
    bool inPdf = false;         // the XML came embedded in the PDF `source`
    Invoice invoice;
};

struct MailInvoices {
    std::vector<FoundInvoice> invoices;
    // E-invoices that could not be read, one German line each, naming the attachment.
    std::vector<std::string> unreadable;
    // Attachments that may or may not have been e-invoices (a damaged PDF), one German line each.
    std::vector<std::string> notes;
};

// Every e-invoice among the attachment files (index 0 of both lists is empty, as the host gives
// them); every other attachment is left alone.
MailInvoices FindInvoices(const std::vector<std::string>& files, const std::vector<std::string>& ownNames);

// At most `limit` + 1 bytes of the file, so that a caller sees that it is larger. Throws
// std::runtime_error naming the file.
std::string ReadBeginning(const std::string& path, std::size_t limit);

} // namespace quillo::erechnung
