/*
 * Reads the version a plug-in library reports about itself and orders two such version texts. The
 * library is opened by path and its object made through its own DllGetClassObject, so the class
 * need not be registered first. Failures come back as an empty optional with the reason in *error,
 * which stays untouched on success.
 */
#include "quillo/LibraryVersion.h"

#include "quillo/PluginCalls.h"

#include <QFile>
#include <QRegularExpression>

#include <dlfcn.h>

namespace quillo::plugins {

namespace qc = quillo::component;

namespace {

QList<int> Numbers(const QString& version) {
    static const QRegularExpression number(QStringLiteral("\\d+"));
    QList<int> numbers;
    for (auto it = number.globalMatch(version); it.hasNext();)
        numbers << it.next().captured().toInt();
    return numbers;
}

} // namespace

std::optional<QString> ReadLibraryVersion(const QString& libraryPath, const QString& pluginName,
                                          QString* error) {
    void* library = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        *error = QString::fromLocal8Bit(dlerror());
        return std::nullopt;
    }
    std::optional<QString> version;
    auto create = reinterpret_cast<qc_get_class_object_fn>(dlsym(library, "DllGetClassObject"));
    if (!create) {
        *error = QStringLiteral("%1 has no DllGetClassObject").arg(libraryPath);
    } else {
        qc_object* raw = nullptr;
        qc_error failure{};
        const QByteArray className = pluginClassName(pluginName).toUtf8();
        // A null object counts as a failure even when the call returned 0, and the description may
        // be null in either case.
        if (create(className.constData(), QC_ABI_VERSION, &raw, &failure) != 0 || !raw) {
            *error = QStringLiteral("%1 cannot create %2: %3")
                         .arg(libraryPath, QString::fromUtf8(className),
                              QString::fromUtf8(failure.description ? failure.description : "no reason given"));
            qc_error_clear(&failure);
        } else {
            try {
                // The adopted object is a temporary that goes at the end of this statement, before
                // dlclose can take away the code it runs on.
                version = textOf(qc::Object::adopt(raw).get("Version"));
            } catch (const qc::ComponentError& e) {
                *error = QStringLiteral("%1: Version: %2").arg(libraryPath, QString::fromStdString(e.description));
            }
        }
    }
    // The instance is gone; a library that still holds objects of its own stays loaded.
    auto canUnload = reinterpret_cast<qc_can_unload_now_fn>(dlsym(library, "DllCanUnloadNow"));
    if (!canUnload || canUnload() == 0)
        dlclose(library);
    return version;
}

// Missing numbers count as 0 and separators are ignored: "1.10" is above "1.9", and "1.0" equals
// "1.0-0".
int CompareVersions(const QString& a, const QString& b) {
    const QList<int> x = Numbers(a);
    const QList<int> y = Numbers(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const int p = i < x.size() ? x[i] : 0;
        const int q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

} // namespace quillo::plugins
