#pragma once

#include "quillo/testing/UserHiveScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <ostream>

// Readable QString values in test failure output.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace quillo::testing {

// A throw-away hive and a code folder beside it, filled with built test plug-ins.
class CodeFolder {
public:
    CodeFolder() { QDir(hive.folder()).mkpath(kName); }

    // Blanks, a percent sign and a non-ASCII letter, as real folder names may hold them.
    static constexpr const char* kName = "Code %1 ä";

    QString path() const { return QDir(hive.folder()).filePath(kName); }
    QString file(const QString& name) const { return QDir(path()).filePath(name); }

    // Copies the test plug-in "<plugin>.dll" into the folder as `asName` (default: its own name).
    QString add(const QString& plugin, QString asName = {}) const {
        if (asName.isEmpty())
            asName = plugin + ".dll";
        const QString target = file(asName);
        QFile::copy(builtPlugin(plugin), target);
        return target;
    }

    static QString builtPlugin(const QString& plugin) {
        return QDir(QStringLiteral(QUILLO_TEST_PLUGIN_DIR)).filePath(plugin + ".dll");
    }

    UserHiveScope hive;
};

// Whether the library at `path` is loaded in this process (without loading it).
inline bool isLoaded(const QString& path) {
    void* handle =
        dlopen(QFile::encodeName(QFileInfo(path).canonicalFilePath()).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle); // only the reference this look took
    return true;
}

} // namespace quillo::testing
