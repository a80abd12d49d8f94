#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillo::hive {

// Names compare as the folded form for all of Unicode ("Eingänge" and "EINGÄNGE" are one name).
QString foldName(const QString& name);

// The components of a key path separated by "\"; the empty path is the hive's root.
// Empty components ("a\\b", "\a", "a\") make no valid path.
std::optional<QStringList> splitKeyPath(const QString& path);

} // namespace quillo::hive
