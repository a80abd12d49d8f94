#include "KeyPath.h"

namespace quillo::hive {

QString foldName(const QString& name) {
    return name.toCaseFolded();
}

std::optional<QStringList> splitKeyPath(const QString& path) {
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
