/*
 * Reads a Windows-1252 file as a list of lines and writes such a list back. Reading takes the raw
 * bytes, decodes them and splits the text at CR, LF or CR LF; writing encodes line by line, ends
 * each line with CR LF and hands the joined bytes to WriteFileAtomically. A file with other line
 * ends therefore changes its bytes on a round trip.
 */
#include "quillo/AnsiText.h"

#include "quillo/AtomicFile.h"
#include "quillo/SystemReason.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace quillo {

// "a\n\nb\r\n" gives "a", "" and "b": a break at the end opens no further line, and empty text
// gives an empty list.
QStringList SplitAnsiLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF is one break; without this step its LF would add an empty line.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

namespace {

// POSIX rather than QFile: a failure keeps its errno, so the user reads the system's own reason.
std::optional<QByteArray> ReadWholeFile(const QString& path, int* errorNumber) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *errorNumber = errno;
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        // A read may return less than the buffer holds, so only 0 ends the loop; EINTR simply
        // reads again.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            *errorNumber = errno;
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

} // namespace

std::optional<QStringList> ReadAnsiLines(const QString& path, QString* reason) {
    int errorNumber = 0;
    const std::optional<QByteArray> bytes = ReadWholeFile(path, &errorNumber);
    if (!bytes) {
        if (reason)
            *reason = SystemReason(errorNumber);
        return std::nullopt;
    }
    return SplitAnsiLines(DecodeCp1252(*bytes));
}

WriteResult WriteAnsiLines(const QString& path, const QStringList& lines) {
    WriteResult result;
    QByteArray bytes;
    for (const QString& line : lines) {
        int missing = 0;
        bytes += EncodeCp1252(line, &missing);
        bytes += "\r\n";
        // Characters without a Windows-1252 byte are counted over all lines but do not stop the
        // write, so ok may be true with a count above 0.
        result.unmappable += missing;
    }

    if (const std::optional<AtomicWriteFailure> failure = WriteFileAtomically(path, bytes)) {
        result.reason = SystemReason(failure->errorNumber);
        result.error = QStringLiteral("Cannot %1: %2").arg(failure->step, result.reason);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace quillo
