/*
 * Fills the plug-in table from a code folder, in bulk or one plug-in at a time by name. A library
 * first passes mayLoad, then its class is created by name, its interface level checked, and the
 * instance moved into the table. Bulk loading also registers each library before the creation,
 * while FindOrLoadPlugin relies on a registration already made. Refusals by mayLoad and
 * acceptLevel are shown to the user; a class that cannot be created is skipped silently.
 */
#include "quillo/PluginLoader.h"

#include "LibraryFiles.h"
#include "quillo/LibrarySafety.h"
#include "quillo/PluginCalls.h"
#include "quillo/TextPath.h"

namespace quillo::plugins {

namespace qc = quillo::component;

namespace {

const QString kDebugPlugin = QStringLiteral("PROBEMOD");
const QString kLibrarySuffix = QStringLiteral(".dll");

// A new plug-in instance, or a null one when the class cannot be created.
qc::Object tryCreate(const QString& pluginName) {
    try {
        return qc::createObject(pluginClassName(pluginName).toStdString());
    } catch (const qc::ComponentError&) {
        return {};
    }
}

} // namespace

PluginLoader::PluginLoader(PluginTable& table, Ui& ui, HostProgram host,
                           std::chrono::milliseconds registrationWait)
    : table_(table), ui_(ui), host_(std::move(host)), registrationWait_(registrationWait) {}

// Accepts levels from kLowestInterfaceLevel to kHighestInterfaceLevel, both included, and hands
// the level back for the table entry. The shown name is used for the message alone.
bool PluginLoader::acceptLevel(const qc::Object& instance, const QString& shownName, int32_t& level) {
    try {
        level = instance.get("InterfaceLevel").toInt32();
    } catch (const qc::ComponentError&) {
        // A plug-in without a readable level is treated as level 0 and takes the "too low" path
        // below.
        level = 0;
    }
    // Joined, not QString::arg'ed: a path holding "%1" must come out as it is.
    if (level < kLowestInterfaceLevel) {
        ui_.tell("Das Plugin " + shownName + " hat nur Interfacelevel " + QString::number(level) +
                     ". Erwartet wird aber mindestens InterfaceLevel " +
                     QString::number(kLowestInterfaceLevel),
                 host_.name);
        return false;
    }
    if (level > kHighestInterfaceLevel) {
        ui_.tell("Das Plugin " + shownName + " hat schon Interfacelevel " + QString::number(level) + ". " +
                     host_.name + " unterstützt aber höchstens Interfacelevel " +
                     QString::number(kHighestInterfaceLevel),
                 host_.name);
        return false;
    }
    return true;
}

// Has to be asked before RegisterDLL or tryCreate, because opening a library already runs its
// initialisation code.
bool PluginLoader::mayLoad(const QString& libraryPath) {
    const QString why = WhyLibraryUnsafe(libraryPath);
    if (why.isEmpty())
        return true;
    ui_.tell("Das Plugin " + libraryPath + " wird nicht geladen: " + why +
                 ". Plugins lädt " + host_.name + " nur, wenn niemand sonst sie ändern kann.",
             host_.name, Icon::Exclamation);
    return false;
}

QString PluginLoader::versionOf(const qc::Object& instance) const {
    try {
        return textOf(instance.get("Version"));
    } catch (const qc::ComponentError&) {
        return QString::fromLatin1(kUnknownVersion);
    }
}

void PluginLoader::LoadPlugins(const QString& codeFolder) {
    table_.clear();
    for (const QString& file : listLibraryFiles(codeFolder)) {
        if (!mayLoad(JoinPath(codeFolder, file)))
            continue;
        // A registration that hangs holds up the loop for at most registrationWait_.
        RegisterDLL(JoinPath(codeFolder, file), registrationWait_); // a failed registration may be an old one
        // Cuts by length, so the suffix may be in any case: "Level2.DLL" gives "Level2".
        const QString name = file.left(file.size() - kLibrarySuffix.size());
        qc::Object instance = tryCreate(name);
        if (!instance)
            continue;
        int32_t level = 0;
        if (!acceptLevel(instance, name, level))
            continue;
        // The version must be read before the instance is moved into the entry on the next line.
        const QString version = host_.readsVersion ? versionOf(instance) : QString();
        table_.append({name, version, std::move(instance), int16_t(level)});
    }
    table_.trim();
}

// Gives the plug-in's table number, or 0 when it is neither in the table nor loadable. A newly
// loaded entry keeps the spelling of the name it was asked for, and later look-ups ignore case.
int16_t PluginLoader::FindOrLoadPlugin(const QString& codeFolder, const QString& name) {
    if (const int32_t known = table_.find(name))
        return int16_t(known);
    // Without this, an empty name would search for a file called just ".dll".
    if (name.isEmpty())
        return 0;
    const QString library = findLibraryFile(codeFolder, name + kLibrarySuffix);
    if (library.isEmpty() || !mayLoad(library))
        return 0;
    qc::Object instance = tryCreate(name);
    if (!instance)
        return 0;
    int32_t level = 0;
    // Unlike the bulk loading, the message here shows the full path of the library.
    if (!acceptLevel(instance, library, level))
        return 0;
    const QString version = versionOf(instance);
    const int32_t number = table_.append({name, version, std::move(instance), int16_t(level)});
    table_.trim();
    return int16_t(number);
}

// Replaces the whole table with the one debug plug-in, created by class name without a look at any
// folder. Its level is entered as 1 without being asked for, and a failure to read the version
// ends the program just as a failed creation does.
void PluginLoader::LoadDebugPlugin() {
    table_.clear();
    try {
        qc::Object instance = qc::createObject(pluginClassName(kDebugPlugin).toStdString());
        const QString version = textOf(instance.get("Version"));
        table_.append({kDebugPlugin, version, std::move(instance), 1});
    } catch (const qc::ComponentError& e) {
        // Both arguments go into one arg call, so a "%1" inside the description is not replaced in
        // turn.
        ui_.tell(QStringLiteral("Das DEBUG-Plugin %1 konnte nicht geladen werden.\r\n%2\r\n\r\n"
                                "Registrieren Sie es mit: regsvr <Pfad>/%1.dll")
                     .arg(kDebugPlugin, QString::fromStdString(e.description)),
                 host_.name, Icon::Critical);
        ui_.end();
    }
}

} // namespace quillo::plugins
