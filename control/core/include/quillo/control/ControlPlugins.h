#pragma once

#include "quillo/PluginTable.h"
#include "quillo/Ui.h"
#include "quillo/control/ControlSession.h"

namespace quillo::control {

// The settings tool's plug-in table: loaded once at start, listed each time the list opens.
class ControlPlugins : public PluginCatalog {
public:
    // Registers, creates and checks every library of the code folder; refusals are reported.
    void load(const QString& codeFolder, Ui& ui);

    // Name and short description of every plug-in. A plug-in whose description cannot be read is
    // still listed, with the reason in place of the description.
    QList<PluginListing> list() const override;

private:
    plugins::PluginTable table_;
};

} // namespace quillo::control
