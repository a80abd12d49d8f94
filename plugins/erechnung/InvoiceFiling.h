#pragma once

#include "InvoiceBook.h"
#include "MailInvoices.h"

#include <AttachmentExport.h>
#include <ExportWays.h>

#include <map>
#include <string>
#include <vector>

namespace quillo::erechnung {

// "2026-12-01 Nordlicht GmbH RE-2026-0147": issue date, seller, number; what the file is, at a glance.
std::string FilingStem(const Invoice& invoice);

// Files one checked invoice into a target folder: the original under its filing name, the readable
// PDF beside an XML one, and its row in the folder's book; all through FILEDROP's export
// (safe names, never overwriting, whole files, each step recorded for the mail's identity so that
// a mail handed over again files nothing twice).
class InvoiceFiling {
public:
    struct Outcome {
        enum Kind { Filed, Duplicate, Failed } kind;
        std::string text; // Filed: the file name; Duplicate: when it was filed; Failed: why
    };

    InvoiceFiling();
    void setCodeFolder(std::string folder) {
        codeFolder_ = folder;
        export_.setCodeFolder(std::move(folder));
    }

    // An XML invoice gets a readable PDF of the same name beside it.
    Outcome file(const FoundInvoice& found, const std::string& targetDir, const std::string& mailIdentity);

private:
    // Into the target as opened and checked once (`folderFd`).
    Outcome fileLocked(const FoundInvoice& found, const std::string& targetDir, int folderFd,
                       const std::string& record);

    std::string codeFolder_;
    std::map<std::string, InvoiceBook::Index> books_; // by target folder
    filedrop::FolderWays ways_;
    std::vector<std::string> exported_; // the paths the last export gave
    filedrop::AttachmentExport export_;
};

} // namespace quillo::erechnung
