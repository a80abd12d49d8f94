#pragma once

#include <QString>

namespace quillo::plugins {

// A plug-in library runs with the rights of the program that loads it, so only one that no one
// else could have put or changed is loaded: the file (and, for a link, what it points to) and the
// folder it lies in must belong to this user or to root and must not be writable by group or others,
// and so must every folder above, as written and with links resolved (sticky ones, like /tmp, may be
// writable by others).
// Empty when the library may be loaded, else why not (German, naming the file or folder).
QString WhyLibraryUnsafe(const QString& libraryPath);

} // namespace quillo::plugins
