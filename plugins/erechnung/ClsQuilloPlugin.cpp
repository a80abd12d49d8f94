// The component face of the plug-in: the hosts create "ERECHNUNG.clsQuilloPlugin" by name and
// call its members by name; the work itself lives in EInvoiceIntake.
#include "EInvoiceIntake.h"

#include <quillo/component.h>

#include <dlfcn.h>

#include <string>

namespace quillo::erechnung {
namespace {

using component::Args;
using component::ComponentError;

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRevision = 0;
constexpr int kInterfaceLevel = 1;
// The store's field naming a mail across restarts; a host without it gets filing without a record.
constexpr int32_t kFieldMailIdentity = static_cast<int32_t>(0x8000F001u);
constexpr int kSubscriptOutOfRange = 9;

std::string mailIdentityOf(const component::Value& mail) {
    try {
        return mail.toObject()
            .get("Fields")
            .toObject()
            .call("Item", kFieldMailIdentity)
            .toObject()
            .get("Value")
            .toText();
    } catch (const std::exception&) {
        return {};
    }
}

// The folder this library was loaded from: the hosts load plug-ins only from their code folder.
std::string loadedFrom() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&loadedFrom), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    return slash == std::string::npos ? std::string() : library.substr(0, slash == 0 ? 1 : slash);
}

class ClsQuilloPlugin : public component::Implementation {
public:
    ClsQuilloPlugin() {
        intake_.setCodeFolder(loadedFrom());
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
        method("Attachments", [this](Args& a) {
            a.expect(2);
            try {
                intake_.setAttachments(a.texts(0), a.texts(1));
            } catch (const std::out_of_range& e) {
                throw ComponentError(kSubscriptOutOfRange, e.what());
            }
        });
        method("ProcessMail", [this](Args& a) {
            a.expect(2);
            return intake_.processMail(a.text(1), mailIdentityOf(a.value(0)));
        });
    }

private:
    EInvoiceIntake intake_;
};

const component::ClassEntry kClasses[] = {
    component::classEntry<ClsQuilloPlugin>("ERECHNUNG.clsQuilloPlugin"),
};

} // namespace
} // namespace quillo::erechnung

QUILLO_COMPONENT_LIBRARY(quillo::erechnung::kClasses)
