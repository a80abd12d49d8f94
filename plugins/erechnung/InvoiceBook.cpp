/*
 * Keeps a folder's CSV book of filed invoices, usable by several processes at once. The
 * constructor opens the file and waits for an exclusive lock, which lasts until the destructor
 * closes the descriptor. A lookup first reads the rows added since the caller's index was last
 * brought up to date, then searches that index by seller and number. An append writes one row and
 * leaves the index alone; the next lookup picks the row up from the file.
 */
#include "InvoiceBook.h"

#include "CsvFields.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::erechnung {
namespace {

constexpr const char* kBom = "\xEF\xBB\xBF";
// Zero-based places in the row that Head() names and append() writes; all three have to change
// together.
constexpr int kSellerColumn = 2;
constexpr int kNumberColumn = 1;
constexpr int kFiledAtColumn = 11;

std::runtime_error Failure(const std::string& what, const std::string& path, int err) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(err));
}

std::string Amount(const std::optional<Decimal>& amount) {
    if (!amount)
        return {};
    std::string text = amount->text();
    text[text.find('.')] = ',';
    return text;
}

std::string Head() {
    return CsvRow({"Rechnungsdatum", "Rechnungsnummer", "Verkäufer", "USt-IdNr.", "Netto", "USt.", "Brutto",
                   "Fällig am", "Währung", "Datei", "Prüfung", "Abgelegt am"});
}

std::string Key(const std::string& seller, const std::string& number) {
    // The separator keeps pairs apart that would otherwise run together, such as "AB" + "1" and
    // "A" + "B1".
    return seller + '\x1f' + number;
}

} // namespace

InvoiceBook::InvoiceBook(const std::string& folder, Index& index)
    : path_(folder + (folder.ends_with('/') ? "" : "/") + kFileName), index_(index) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0)
        throw Failure("Das Rechnungseingangsbuch lässt sich nicht öffnen:", path_, errno);
    struct stat st {};
    struct flock lock {};
    // l_start and l_len stay 0, which with SEEK_SET covers the whole file, including rows added
    // later.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int err = 0;
    if (::fstat(fd_, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else {
        // A lock that network shares keep too; it waits for the other scanner's row.
        int rc = 0;
        while ((rc = ::fcntl(fd_, F_SETLKW, &lock)) != 0 && errno == EINTR) {
        }
        if (rc != 0)
            err = errno;
    }
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    if (err != 0) {
        ::close(fd_);
        throw Failure("Das Rechnungseingangsbuch ist keine gewöhnliche Datei oder nicht zu sperren:", path_,
                      err);
    }
}

InvoiceBook::~InvoiceBook() {
    ::close(fd_); // ends the lock
}

void InvoiceBook::catchUp() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw Failure("Das Rechnungseingangsbuch lässt sich nicht lesen:", path_, errno);
    // Another device or inode means a replaced book, a smaller size a shortened one; the offset
    // and the old entries then no longer apply.
    if (st.st_dev != index_.device || st.st_ino != index_.inode || st.st_size < index_.read) {
        index_ = Index{st.st_dev, st.st_ino, 0, {}};
    }
    std::string rows;
    char buffer[1 << 16];
    for (off_t at = index_.read; at < st.st_size;) {
        const ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Failure("Das Rechnungseingangsbuch lässt sich nicht lesen:", path_, errno);
        if (got == 0)
            break;
        rows.append(buffer, size_t(got));
        at += got;
    }
    // Only whole lines count; a row being written by hand is read once it is complete.
    const size_t whole = rows.rfind('\n');
    if (whole == std::string::npos)
        return;
    size_t start = index_.read == 0 && rows.starts_with(kBom) ? 3 : 0;
    while (start <= whole) {
        const size_t end = rows.find('\n', start);
        const auto fields = CsvFields(std::string_view(rows).substr(start, end - start));
        // emplace keeps the first row of a seller and number, so a repeated one still reports the
        // time in that first row. Rows with fewer than twelve fields are passed over.
        if (int(fields.size()) > kFiledAtColumn)
            index_.filedAt.emplace(Key(fields[kSellerColumn], fields[kNumberColumn]), fields[kFiledAtColumn]);
        start = end + 1;
    }
    // If 120 bytes were read and the last line break is at 99, the offset moves by 100 and the 20
    // bytes after it are read again next time.
    index_.read += off_t(whole + 1);
}

std::optional<std::string> InvoiceBook::filedAt(const std::string& seller, const std::string& number) {
    catchUp();
    const auto found = index_.filedAt.find(Key(CsvCell(seller), CsvCell(number)));
    if (found == index_.filedAt.end())
        return std::nullopt;
    return found->second;
}

void InvoiceBook::append(const Row& row, bool durable) {
    const Invoice& in = *row.invoice;
    std::string text =
        CsvRow({GermanDate(in.issueDate), in.number, in.sellerName, in.sellerVatId, Amount(in.taxExclusive),
                Amount(in.vatTotal), Amount(in.taxInclusive), GermanDate(in.dueDate), in.currency,
                row.fileName, row.checkResult, row.filedAt});
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw Failure("Das Rechnungseingangsbuch lässt sich nicht lesen:", path_, errno);
    // The size was taken under the lock, so two processes cannot both find the book empty and
    // write the head.
    if (st.st_size == 0)
        text = kBom + Head() + text;
    // One write under the lock; a short one is taken back, so that only whole rows stand.
    const ssize_t written = ::write(fd_, text.data(), text.size());
    const int err = written < 0 ? errno : ENOSPC;
    if (written != ssize_t(text.size())) {
        if (written > 0 && ::ftruncate(fd_, st.st_size) != 0) {
        }
        throw Failure("Die Zeile ließ sich nicht ins Rechnungseingangsbuch schreiben:", path_, err);
    }
    if (durable && ::fdatasync(fd_) != 0)
        throw Failure("Das Rechnungseingangsbuch ließ sich nicht sichern:", path_, errno);
}

} // namespace quillo::erechnung
