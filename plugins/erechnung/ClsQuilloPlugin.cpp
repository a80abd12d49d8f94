// The component face of the plug-in: the hosts create "ERECHNUNG.clsQuilloPlugin" by name and
// call its members by name; the work itself lives in EInvoiceIntake.
#include "EInvoiceIntake.h"

#include "PluginHost.h"

#include <quillo/component.h>

#include <string>

namespace quillo::erechnung {
namespace {

using component::Args;
using component::ComponentError;
using filedrop::LoadedFrom;
using filedrop::MailIdentityOf;

// The three version parts are joined as major.minor-revision, here "1.0-0".
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRevision = 0;
constexpr int kInterfaceLevel = 1;
// Error number handed to the host when the two attachment lists do not fit together.
constexpr int kSubscriptOutOfRange = 9;

// Registers its properties and methods by name in the constructor. The lambdas that capture `this`
// work on one intake object, so the attachments set by one call are still there for the next.
class ClsQuilloPlugin : public component::Implementation {
public:
    ClsQuilloPlugin() {
        // Done before the members are registered, so the intake has its code folder whichever
        // member a host calls first.
        intake_.setCodeFolder(LoadedFrom());
        property("InterfaceLevel", [] { return int32_t{kInterfaceLevel}; });
        property("Version", [] {
            return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "-" +
                   std::to_string(kVersionRevision);
        });
        property("Copyright", [] { return "Copyright © 2026 Ambervale"; });
        property("ShortDescription", [] { return "E-Rechnungen prüfen und ablegen"; });
        property("LongDescription", [] {
            return "Jede E-Rechnung einer eMail (XRechnung als XML, ZUGFeRD oder Factur-X als PDF) wird "
                   "gelesen "
                   "und nachgerechnet, unter Datum, Verkäufer und Rechnungsnummer ins vorgegebene "
                   "Zielverzeichnis "
                   "abgelegt und im Rechnungseingangsbuch vermerkt; zu einer reinen XML-Rechnung kommt eine "
                   "lesbare PDF-Fassung dazu.";
        });
        // The bodies are handed over to every plug-in; this one has no use for them.
        method("MailText", [](Args& a) { a.expect(1); });
        method("MailHTML", [](Args& a) { a.expect(1); });
        // Has to be called before ProcessMail, which takes no files itself and works on the lists
        // stored here.
        method("Attachments", [this](Args& a) {
            a.expect(2);
            try {
                intake_.setAttachments(a.texts(0), a.texts(1));
            } catch (const std::out_of_range& e) {
                // Keeps the message and adds the error number, which std::out_of_range does not
                // carry.
                throw ComponentError(kSubscriptOutOfRange, e.what());
            }
        });
        // Argument 0 is the mail, from which an identity is derived, and argument 1 the target
        // folder; processMail takes them in the opposite order.
        method("ProcessMail", [this](Args& a) {
            a.expect(2);
            return intake_.processMail(a.text(1), MailIdentityOf(a.value(0)));
        });
    }

private:
    EInvoiceIntake intake_;
};

// Hosts ask for the class by this exact string, so the string must stay even if the C++ class is
// renamed.
const component::ClassEntry kClasses[] = {
    component::classEntry<ClsQuilloPlugin>("ERECHNUNG.clsQuilloPlugin"),
};

} // namespace
} // namespace quillo::erechnung

QUILLO_COMPONENT_LIBRARY(quillo::erechnung::kClasses)
