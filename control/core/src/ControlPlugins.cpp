/*
 * Fills the plug-in table from the code folder and lists the loaded plug-ins by name and
 * description; load has to run before list has anything to show.
 */
#include "quillo/control/ControlPlugins.h"

#include "quillo/PluginCalls.h"
#include "quillo/PluginLoader.h"

namespace quillo::control {

void ControlPlugins::load(const QString& codeFolder, Ui& ui) {
    plugins::PluginLoader(table_, ui, plugins::HostProgram::settingsTool()).LoadPlugins(codeFolder);
}

QList<PluginListing> ControlPlugins::list() const {
    QList<PluginListing> listing;
    // The table counts from 1, up to and including PluginCount.
    for (int32_t i = 1; i <= table_.PluginCount(); ++i) {
        const plugins::PluginEntry& entry = table_[i];
        QString description;
        try {
            description = plugins::textOf(entry.Instance.get("ShortDescription"));
        } catch (const component::ComponentError& e) {
            // A plug-in that cannot give its description stays in the list, with the reason in its
            // place, so it can still be chosen.
            description =
                QStringLiteral("(keine Beschreibung: %1)").arg(QString::fromStdString(e.description));
        }
        listing.append({entry.Name, description});
    }
    return listing;
}

} // namespace quillo::control
