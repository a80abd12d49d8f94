#pragma once

#include "Invoice.h"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quillo::erechnung {

// Rechnungseingangsbuch.csv in a target folder: one row per filed invoice, for people (a
// spreadsheet opens it: semicolons, decimal comma, UTF-8 with BOM) and for programs. Several
// scanners may file into one folder at once: a Session holds the book's lock from the duplicate
// check to the appended row, and every row is appended whole or not at all.
class InvoiceBook {
public:
    // What the rows read so far say, kept between mails so that each check reads only the rows
    // appended since (by anyone); a book replaced or shortened is read anew.
    struct Index {
        dev_t device = 0;
        ino_t inode = 0;
        off_t read = 0;
        std::map<std::string, std::string> filedAt; // seller and number -> when filed
    };

    static constexpr const char* kFileName = "Rechnungseingangsbuch.csv";

    struct Row {
        const Invoice* invoice;
        std::string fileName;
        std::string checkResult;
        std::string filedAt; // "16.12.2026 12:00"
    };

    // Opens the book of the folder, made when missing, and locks it until destroyed. Throws
    // std::runtime_error naming the book.
    explicit InvoiceBook(const std::string& folder, Index& index);
    ~InvoiceBook();
    InvoiceBook(const InvoiceBook&) = delete;
    InvoiceBook& operator=(const InvoiceBook&) = delete;

    const std::string& path() const { return path_; }
    // When the invoice of this seller and number was filed, from the book.
    std::optional<std::string> filedAt(const std::string& seller, const std::string& number);
    // Appends the row (the head first, into an empty book); on the disk when `durable`.
    void append(const Row& row, bool durable);

private:
    void catchUp();

    std::string path_;
    Index& index_;
    int fd_ = -1;
};

} // namespace quillo::erechnung
