/*
 * Gives key and value names the one folded form they are compared in, and splits key paths into
 * their components.
 */
#include "KeyPath.h"

#include "quillo/Hive.h"

namespace quillo::hive {

QString foldName(const QString& name) {
    return name.toCaseFolded();
}

bool sameName(const QString& a, const QString& b) {
    return foldName(a) == foldName(b);
}

std::optional<QStringList> splitKeyPath(const QString& path) {
    // Splitting an empty text yields one empty name, which the loop below would refuse, so the
    // root is answered first.
    if (path.isEmpty())
        return QStringList{};
    QStringList names = path.split(QLatin1Char('\\'));
    for (const QString& name : names) {
        if (name.isEmpty())
            return std::nullopt;
    }
    return names;
}

} // namespace quillo::hive
