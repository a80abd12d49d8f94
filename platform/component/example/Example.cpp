// A complete plug-in built outside the project: one header, one runtime library, one command
// (see README.md in this folder). It answers every mail with "+" and a line naming the target.

#include "quillo/component.h"

#include <string>
#include <vector>

using namespace quillo::component;

namespace {

class Plugin : public Implementation {
public:
    Plugin() {
        property("InterfaceLevel", [] { return 1; });
        property("Version", [] { return "1.0-0"; });
        property("Copyright", [] { return "Copyright (C) 2026 Example author"; });
        property("ShortDescription", [] { return "Beispiel: bestaetigt jede Mail"; });
        property("LongDescription", [] { return "Ein Beispiel-Plugin, das jede Mail als erledigt meldet."; });
        method("MailText", [this](Args& a) { text_ = a.text(0); });
        method("MailHTML", [this](Args& a) { html_ = a.text(0); });
        method("Attachments", [this](Args& a) {
            a.expect(2);
            attachments_ = a.texts(1);
        });
        method("ProcessMail", [this](Args& a) {
            a.expect(2);
            const size_t count = attachments_.empty() ? 0 : attachments_.size() - 1;
            return "+Beispiel: " + std::to_string(count) + " Anhang/Anhaenge fuer " + a.text(1);
        });
    }

private:
    std::string text_, html_;
    std::vector<std::string> attachments_;
};

const ClassEntry classes[] = {classEntry<Plugin>("EXAMPLE.clsQuilloPlugin")};

} // namespace

QUILLO_COMPONENT_LIBRARY(classes)
