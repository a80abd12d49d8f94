/*
 * Files one invoice into a target folder: checks the folder, exports the original and, for an XML
 * one, a generated PDF, and then adds the row to the folder's book. The book stays locked from the
 * duplicate check to the new row, so two processes cannot file the same invoice into one folder at
 * once. For a mail with an identity a journal notes the steps, which lets an interrupted filing be
 * told from a duplicate when the mail comes again.
 */
#include "InvoiceFiling.h"

#include "InvoiceBook.h"
#include "ReadablePdf.h"

#include <Durability.h>
#include <ExportJournal.h>
#include <Fd.h>
#include <RecordPlace.h>
#include <WholeExport.h>
#include <quillo/CodeFolderReach.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::erechnung {
namespace {

// The journal positions of one invoice's steps.
constexpr std::size_t kOriginal = 1;
// The export's file list uses places 1 and 2, so the book row stands clear of them at 3.
constexpr std::size_t kBookRow = 3;

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
    return text;
}

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string Extension(const FoundInvoice& found) {
    return found.inPdf ? ".pdf" : ".xml";
}

// Folder parts would be dropped from a name; the invoice number often holds slashes.
std::string WithoutFolderSigns(std::string text) {
    for (char& c : text)
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    return text;
}

// A file of the bytes in the temporary folder, removed again when done with.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& bytes) {
        const char* folder = std::getenv("TMPDIR");
        path_ = std::string(folder && *folder ? folder : "/tmp") + "/quillo-erechnung-XXXXXX";
        // mkstemp creates the file and writes its final name over the X's, so path_ is the real
        // name from here on.
        const int fd = ::mkstemp(path_.data());
        if (fd < 0)
            throw std::runtime_error("Keine temporäre Datei " + path_ + ": " + std::strerror(errno));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // The destructor does not run after a throw in the constructor, so the file is closed
            // and removed by hand.
            if (n <= 0) {
                const int err = n < 0 ? errno : ENOSPC;
                ::close(fd);
                ::unlink(path_.c_str());
                throw std::runtime_error("Die temporäre Datei " + path_ +
                                         " ließ sich nicht schreiben: " + std::strerror(err));
            }
            done += size_t(n);
        }
        ::close(fd);
    }
    ~TemporaryFile() { ::unlink(path_.c_str()); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

std::string FilingStem(const Invoice& invoice) {
    std::string stem = IsoDate(invoice.issueDate);
    // Missing parts leave no gap: without a valid date, seller "Nordlicht GmbH" and number "RE/7"
    // give "Nordlicht GmbH RE_7".
    for (const std::string& part : {invoice.sellerName, invoice.number})
        if (!part.empty())
            stem += (stem.empty() ? "" : " ") + part;
    return WithoutFolderSigns(stem.empty() ? "E-Rechnung" : stem);
}

// The callback holds this, so the object must stay where it was built. It notes a path only after
// ExportFile has returned without throwing.
InvoiceFiling::InvoiceFiling()
    : export_([this](const std::string& source, const filedrop::Destination& destination) {
          filedrop::ExportFile(source, destination, ways_);
          exported_.push_back(destination.path);
      }) {}

InvoiceFiling::Outcome InvoiceFiling::file(const FoundInvoice& found, const std::string& targetDir,
                                           const std::string& mailIdentity) {
    // Not even the book goes where code is loaded from; the folder is compared as what it is.
    const FolderWithoutLinks opened = OpenFolderWithoutLinks(targetDir);
    const filedrop::Fd folder(opened.fd);
    if (opened.error == ELOOP)
        return {Outcome::Failed, "Zielverzeichnis " + targetDir + " führt über den symbolischen Link " +
                                     opened.stoppedAt + "; dorthin wird nichts abgelegt"};
    if (targetDir.empty() || opened.fd < 0)
        return {Outcome::Failed, "Zielverzeichnis " + targetDir + " existiert nicht (mehr)!"};
    if (ReachOfCodeFolder(opened, codeFolder_) != CodeFolderReach::Apart)
        return {Outcome::Failed, "Zielverzeichnis " + targetDir + " ist der Code-Ordner " + codeFolder_ +
                                     ", liegt darin oder führt dorthin; dorthin wird nichts abgelegt"};
    // Each invoice has its own record: attachment 2 gives the identity followed by " ERECHNUNG 2".
    // Without an identity the record stays empty and no journal is kept.
    const std::string record = mailIdentity.empty()
                                   ? std::string()
                                   : mailIdentity + " ERECHNUNG " + std::to_string(found.attachment);
    try {
        return fileLocked(found, targetDir, folder.get(), record);
    } catch (const std::exception& e) {
        return {Outcome::Failed, e.what()};
    }
}

InvoiceFiling::Outcome InvoiceFiling::fileLocked(const FoundInvoice& found, const std::string& targetDir,
                                                 int folderFd, const std::string& record) {
    const Invoice& invoice = found.invoice;
    InvoiceBook book(targetDir, books_[targetDir]); // locked from the duplicate check to the row
    filedrop::ExportJournal* journal = nullptr;
    std::shared_ptr<filedrop::ExportJournal> held;
    if (!record.empty()) {
        const std::string folder = filedrop::RecordFolder();
        filedrop::MakePrivateFolders(folder);
        held = filedrop::ExportJournal::Shared(filedrop::RecordFileFor(folder, record));
        journal = held.get();
    }
    const auto row = journal ? journal->find(record, kBookRow) : std::nullopt;
    const auto filedAt = book.filedAt(invoice.sellerName, invoice.number);
    // A row noted but not done, yet found in the book, means the run broke off between the append
    // and markDone. Noted and not in the book, the filing is carried out again. With no note for
    // this mail, a match in the book is a duplicate.
    if (row && (row->done || filedAt)) {
        // This mail's own filing, handed over again after an interruption.
        if (!row->done)
            journal->markDone(record, kBookRow);
        const auto original = journal->find(record, kOriginal);
        return {Outcome::Filed, original ? BaseName(original->path) : std::string()};
    }
    if (filedAt)
        return {Outcome::Duplicate, *filedAt};

    const std::string stem = FilingStem(invoice);
    std::vector<std::string> files{std::string(), found.source};
    std::vector<std::string> names{std::string(), stem + Extension(found)};
    // Declared out here so that the temporary PDF lasts until processMail is through with it; it
    // is removed on return.
    std::unique_ptr<TemporaryFile> readable;
    if (!found.inPdf) {
        readable = std::make_unique<TemporaryFile>(ReadablePdf(invoice, names[1]));
        files.push_back(readable->path());
        names.push_back(stem + ".pdf");
    }
    // Clears what the previous invoice left, or its file name could end up in this row.
    exported_.clear();
    export_.setAttachments(files, names);
    const std::string result = export_.processMail(targetDir, record);
    if (result.empty() || result[0] != '+')
        return {Outcome::Failed,
                result.empty() ? std::string("keine Antwort des Exports") : result.substr(1)};
    // The journal knows the original's name also where an earlier hand-over exported it.
    std::string fileName;
    if (const auto original = journal ? journal->find(record, kOriginal) : std::nullopt)
        fileName = BaseName(original->path);
    else if (!exported_.empty())
        fileName = BaseName(exported_.front());

    struct stat source {
    }, target{};
    // The row is forced to disk just when source and target lie on different devices and the
    // folder is not one that keeps nothing on disk; a failed stat leaves this false.
    const bool durable = !filedrop::KeepsNothingOnDisk(folderFd) &&
                         ::stat(found.source.c_str(), &source) == 0 && ::fstat(folderFd, &target) == 0 &&
                         source.st_dev != target.st_dev;
    // Intent goes first and done last: a break between them leaves the note that the check further
    // up resolves with the help of the book.
    if (journal)
        journal->intend(record, kBookRow, book.path(), 0, durable);
    // The verdict is a fixed text, so callers must pass only invoices that CheckInvoice had no
    // findings for.
    book.append({&invoice, fileName, "in Ordnung", NowText()}, durable);
    if (journal)
        journal->markDone(record, kBookRow);
    return {Outcome::Filed, fileName};
}

} // namespace quillo::erechnung
