// The component face of the plug-in: the hosts create "FILEDROP.clsQuilloPlugin" by name and
// call its members by name; the work itself lives in AttachmentExport.
#include "AttachmentExport.h"
#include "FiledropError.h"

#include "PluginHost.h"

#include <quillo/component.h>

#include <string>

namespace quillo::filedrop {
namespace {

using component::Args;
using component::ComponentError;

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRevision = 3;
constexpr int kInterfaceLevel = 1;

// Hosts see the number and text of a failure, so the export's own numbers cross unchanged.
template <class F> auto carried(F work) {
    try {
        return work();
    } catch (const FiledropError& e) {
        throw ComponentError(e.number(), e.what());
    }
}

class ClsQuilloPlugin : public component::Implementation {
public:
    ClsQuilloPlugin() {
        export_.setCodeFolder(LoadedFrom());
        property("InterfaceLevel", [] { return int32_t{kInterfaceLevel}; });
        property("Version", [] {
            return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "-" +
                   std::to_string(kVersionRevision);
        });
        property("Copyright", [] { return "Copyright © 2006 Ambervale"; });
        property("ShortDescription", [] { return "Handling aller Attachments"; });
        property("LongDescription", [] {
            return "Im Anhang $01, $02, ... jeder eMail wird eine Datei erwartet. Alle diese Dateien werden "
                   "herauskopiert und unter ihrem Originalnamen ins vorgegebene Zielverzeichnis abgelegt.";
        });
        // The bodies are handed over to every plug-in; this one has no use for them.
        method("MailText", [](Args& a) { a.expect(1); });
        method("MailHTML", [](Args& a) { a.expect(1); });
        method("Attachments", [this](Args& a) {
            a.expect(2);
            carried([&] { export_.setAttachments(a.texts(0), a.texts(1)); });
        });
        method("ProcessMail", [this](Args& a) {
            a.expect(2);
            return carried([&] { return export_.processMail(a.text(1), MailIdentityOf(a.value(0))); });
        });
    }

private:
    AttachmentExport export_;
};

const component::ClassEntry kClasses[] = {
    component::classEntry<ClsQuilloPlugin>("FILEDROP.clsQuilloPlugin"),
};

} // namespace
} // namespace quillo::filedrop

QUILLO_COMPONENT_LIBRARY(quillo::filedrop::kClasses)
