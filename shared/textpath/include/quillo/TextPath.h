#pragma once

// Helpers of both programs over Qt strings. Windows path syntax ("X:\...", "\\server\share")
// stays parsable; real file-system work uses native paths.

#include "quillo/PathCore.h"

#include <QString>

namespace quillo {

int FileOrFolderExist(const QString& path);

// Takes the next field from the front of text, shortening text; see NextPart.cpp for the rules
// (quotes 34, U+201E/U+201C, doubled quotes, the dropped character after a closing quote).
QString NextPart(QString& text, const QString& separator);

// Creates the directory and every missing directory above it; 0 or a non-zero errno value.
// Nothing is created after a failure; directories created before it stay. A relative path is
// created against the working directory, where FileOrFolderExist looks for it. Drive and network
// roots name nothing on this host and fail (ENOENT); "\\server\share" alone and paths holding
// wildcards fail with EINVAL.
int MkDirPath(const QString& path);

// How MkDirPath splits a path: root ("X:", "\\server\share", "/" or empty) and directory part.
struct PathRoot {
    QString root;
    QString rest;
    bool valid = true; // false for "\\server\share" with nothing after the share
};
PathRoot SplitPathRoot(const QString& path);

// Text up to its first NUL character.
QString NullTrim(const QString& text);

// Joins with the native separator ("/" on Linux); never concatenate "\\" by hand.
QString JoinPath(const QString& folder, const QString& name);

} // namespace quillo
