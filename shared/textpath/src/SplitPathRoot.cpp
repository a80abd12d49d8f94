#include "quillo/TextPath.h"

namespace quillo {
namespace {

bool isDriveLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isWindowsSeparator(QChar c) {
    return c == u'\\' || c == u'/';
}

// "\\server\share\rest": the root runs up to the separator after the share name.
PathRoot splitNetworkPath(const QString& path) {
    const qsizetype afterServer = path.indexOf(u'\\', 2);
    const qsizetype afterShare = afterServer < 0 ? -1 : path.indexOf(u'\\', afterServer + 1);
    const bool named = afterServer > 2 && afterShare > afterServer + 1;
    if (!named)
        return {path, QString(), false};
    return {path.left(afterShare), path.mid(afterShare), true};
}

} // namespace

PathRoot SplitPathRoot(const QString& path) {
    if (path.startsWith(u"\\\\"))
        return splitNetworkPath(path);

    // "X:name" is read as "X:\name", a name under the drive's root.
    if (path.size() >= 2 && path[1] == u':' && isDriveLetter(path[0])) {
        QString rest = path.mid(2);
        if (rest.isEmpty() || !isWindowsSeparator(rest.front()))
            rest.prepend(u'\\');
        return {path.left(2), rest, true};
    }

    if (path.startsWith(u'/'))
        return {QStringLiteral("/"), path.mid(1), true};

    // A relative path stays relative to the working directory, where FileOrFolderExist looks too.
    return {QString(), path, true};
}

} // namespace quillo
