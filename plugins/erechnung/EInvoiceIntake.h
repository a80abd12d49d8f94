#pragma once

#include "InvoiceFiling.h"

#include <string>
#include <vector>

namespace quillo::erechnung {

// The plug-in's per-instance state and work: the attachment lists of the last mail handed over,
// and the reading, checking and filing of its e-invoices.
class EInvoiceIntake {
public:
    // Both lists use the indices 0..n; element 0 carries no attachment. Throws std::out_of_range
    // when ownNames is shorter than files, and then holds no lists at all.
    void setAttachments(const std::vector<std::string>& files, const std::vector<std::string>& ownNames);

    // Reads, checks and files every e-invoice of the mail; the result text ("+..." or "-...").
    // What was filed stays filed whatever the verdict.
    std::string processMail(const std::string& targetDir, const std::string& mailIdentity = {});

    void setCodeFolder(std::string folder) { filing_.setCodeFolder(std::move(folder)); }

private:
    InvoiceFiling filing_;
    std::vector<std::string> files_{std::string()};
    std::vector<std::string> ownNames_{std::string()};
};

} // namespace quillo::erechnung
