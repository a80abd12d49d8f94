/*
 * Sorts a mail's attachments into e-invoices, unreadable e-invoices and notes. FindInvoices reads
 * the first bytes of each attachment and sends it down one of two paths: a PDF goes to FindInPdf,
 * which tries its embedded files, and everything else is read again up to the XML limit and given
 * to ReadEInvoiceXml whole. Both paths append to the same MailInvoices, so one bad attachment does
 * not stop those after it.
 */
#include "MailInvoices.h"

#include "EInvoiceXml.h"
#include "PdfEmbeddedFiles.h"
#include "XmlTree.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace quillo::erechnung {

std::string ReadBeginning(const std::string& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Der Anhang " + path + " lässt sich nicht lesen: " + std::strerror(errno));
    std::string bytes;
    char buffer[1 << 16];
    // The loop ends at end of file or once limit + 1 bytes are held; with limit 1023 it stops at
    // 1024.
    while (bytes.size() <= limit) {
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit + 1 - bytes.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, because close may overwrite errno before the message is built.
            const int err = errno;
            ::close(fd);
            throw std::runtime_error("Der Anhang " + path + " lässt sich nicht lesen: " + std::strerror(err));
        }
        if (got == 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    ::close(fd);
    return bytes;
}

namespace {

// The invoice a PDF carries: the first embedded XML file that is one.
void FindInPdf(std::size_t i, const std::string& file, const std::string& ownName, MailInvoices& found) {
    const PdfEmbeddedXml pdf = ReadPdfEmbeddedXml(file);
    if (!pdf.problem.empty()) {
        found.notes.push_back("Anhang " + ownName + ": PDF nicht lesbar (" + pdf.problem + ")");
        return;
    }
    for (const PdfEmbeddedXml::File& embedded : pdf.files) {
        const std::string where = "Anhang " + ownName + ", eingebettete Datei " + embedded.name;
        if (!embedded.problem.empty()) {
            found.notes.push_back(where + ": " + embedded.problem);
            continue;
        }
        EInvoiceXml read = ReadEInvoiceXml(embedded.bytes);
        if (read.kind == EInvoiceXml::Kind::Unreadable)
            found.unreadable.push_back(where + ": E-Rechnung nicht lesbar, " + read.problem);
        // An unreadable or foreign XML file does not end the search; a later embedded file may
        // still be the invoice.
        if (read.kind != EInvoiceXml::Kind::Invoice)
            continue;
        found.invoices.push_back({i, file, ownName, true, std::move(read.invoice)});
        return;
    }
}

} // namespace

MailInvoices FindInvoices(const std::vector<std::string>& files, const std::vector<std::string>& ownNames) {
    MailInvoices found;
    // Starts at 1 because slot 0 holds no attachment, and stops at the shorter list so both can be
    // indexed.
    for (std::size_t i = 1; i < files.size() && i < ownNames.size(); ++i) {
        std::string bytes;
        try {
            // Gives up to 1024 bytes, exactly the window LooksLikePdf searches.
            bytes = ReadBeginning(files[i], 1023);
            if (LooksLikePdf(bytes)) {
                FindInPdf(i, files[i], ownNames[i], found);
                continue;
            }
            bytes = ReadBeginning(files[i], UntrustedXml::kMostBytes);
        } catch (const std::runtime_error& e) {
            // It may have been the invoice: the mail must not pass as handled.
            found.unreadable.push_back(e.what());
            continue;
        }
        EInvoiceXml read = ReadEInvoiceXml(bytes);
        if (read.kind == EInvoiceXml::Kind::Unreadable)
            found.unreadable.push_back("Anhang " + ownNames[i] + ": E-Rechnung nicht lesbar, " +
                                       read.problem);
        else if (read.kind == EInvoiceXml::Kind::Invoice)
            found.invoices.push_back({i, files[i], ownNames[i], false, std::move(read.invoice)});
    }
    return found;
}

} // namespace quillo::erechnung
