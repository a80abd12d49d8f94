/*
 * Writes the bytes to a hidden temporary file beside the target, forces them to disk, checks the
 * size and renames the file over the target. The target is not touched before the rename. The
 * helpers report failure through errno, so each step saves or reads it before another system call
 * can change it. The folder is synced last, because the rename is an entry in the folder.
 */
#include "quillo/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo {
namespace {

// Atomic, so that threads writing the same target at once get different temporary names; the
// process id in the name separates processes.
std::atomic<unsigned> temporaryCount{0};

// Beside the target, so that the rename stays on one file system; hidden, unique to this process.
QByteArray TemporaryPathFor(const QString& path) {
    const QFileInfo info(path);
    const QString name = QStringLiteral(".%1.%2-%3.tmp")
                             .arg(info.fileName())
                             .arg(getpid())
                             .arg(temporaryCount.fetch_add(1));
    return QFile::encodeName(info.absoluteDir().filePath(name));
}

// Loops because write may take fewer bytes than offered; on false, errno holds the reason.
bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so a stale value would be reported without this.
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

// The rename is durable only once the folder entry is; a file system that cannot sync folders
// (EINVAL) has nothing more to do.
bool SyncFolderOf(const QString& path) {
    const int fd = open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    // close may overwrite errno, which the caller reads for the reason.
    const int saved = errno;
    close(fd);
    errno = saved;
    return synced;
}

} // namespace

std::optional<AtomicWriteFailure> WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    const QString where = QDir::toNativeSeparators(path);
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = TemporaryPathFor(path);
    const auto fail = [&](const QString& step) {
        // Read before unlink, which may change it; so fail must directly follow the step that
        // failed.
        const int errorNumber = errno;
        unlink(temporary.constData());
        return AtomicWriteFailure{errorNumber, step.arg(where)};
    };

    // O_EXCL refuses a name already in use. That file is not ours, so this failure returns without
    // the unlink in fail.
    const int fd = open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return AtomicWriteFailure{errno, QStringLiteral("create a temporary file beside %1").arg(where)};
    // A replaced file keeps who may read it.
    struct stat old {};
    if (stat(target.constData(), &old) == 0)
        fchmod(fd, old.st_mode & 07777);
    struct stat written {};
    const bool whole = WriteAll(fd, bytes) && fsync(fd) == 0 && fstat(fd, &written) == 0;
    // The && chain stops at the first failing call, so errno belongs to that call until close
    // runs. If close alone fails, its own errno stands.
    const int writeError = errno;
    if (close(fd) != 0 || !whole) {
        if (!whole)
            errno = writeError;
        return fail(QStringLiteral("write %1"));
    }
    if (written.st_size != bytes.size()) {
        errno = EIO;
        return fail(QStringLiteral("write %1"));
    }
    if (rename(temporary.constData(), target.constData()) != 0)
        return fail(QStringLiteral("replace %1"));
    // The temporary name is gone after the rename, so fail with its unlink is not used here.
    if (!SyncFolderOf(path))
        return AtomicWriteFailure{errno, QStringLiteral("sync the folder of %1").arg(where)};
    return std::nullopt;
}

} // namespace quillo
