#pragma once

#include <QString>

#include <optional>

namespace quillo::plugins {

// The Version of the plug-in in one library file, read from a private instance of that file, so
// that neither the class registrations nor a copy already loaded are touched. nullopt with the
// reason in *error when the library cannot be loaded or answers no Version.
std::optional<QString> ReadLibraryVersion(const QString& libraryPath, const QString& pluginName,
                                          QString* error);

// Versions such as "1.0-3" compared number by number; <0, 0, >0 as a is older, equal, newer.
int CompareVersions(const QString& a, const QString& b);

} // namespace quillo::plugins
