#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace quillo::testing {

// A tmpfs of a few KiB mounted on a temp folder: a disk that really runs full. Mounting needs
// root; without it skipReason() says why and tests skip.
class TinyTmpfs {
public:
    explicit TinyTmpfs(const char* size = "size=8k") {
        if (!dir_.isValid()) {
            skipReason_ = QStringLiteral("no temp folder for the mount");
        } else if (mount("quillo-test", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, size) != 0) {
            skipReason_ = QStringLiteral("cannot mount a tmpfs on %1 (%2): the full-disk cases need root")
                              .arg(dir_.path(), QString::fromLocal8Bit(std::strerror(errno)));
        } else {
            mounted_ = true;
        }
    }
    ~TinyTmpfs() {
        if (mounted_)
            umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    TinyTmpfs(const TinyTmpfs&) = delete;
    TinyTmpfs& operator=(const TinyTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const QString& skipReason() const { return skipReason_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // Takes every free byte with a file of its own; false when the disk did not run full.
    bool fill() const {
        const int fd = open(QFile::encodeName(dir_.filePath(QStringLiteral(".filler"))).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        const QByteArray block(512, 'f');
        while (write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        close(fd);
        return full;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString skipReason_;
};

} // namespace quillo::testing
