#include "RootObject.h"

#include "ConnectionObject.h"
#include "OpenBackend.h"
#include "Session.h"
#include "Store.h"

namespace quillo::mailstore {
namespace {

// The store's own settings say who logs on (the file system's permissions, or the IMAP account
// they name); a user name or password here would be ignored silently, so it is refused instead.
void CheckLogonArguments(component::Args& args) {
    args.expect(0, 6);
    for (int32_t i = 0; i < args.count() && i < 5; ++i)
        if (!args.text(i).empty())
            throw component::ComponentError(QC_E_INVALID_CALL,
                                            "Logon: the mail store takes no user name, password or server; "
                                            "its settings file names them");
    if (args.count() == 6 && !qc_names_equal(args.text(5).c_str(), "AUTH") && !args.text(5).empty())
        throw component::ComponentError(QC_E_INVALID_CALL, "Logon: unknown mode '" + args.text(5) + "'");
}

} // namespace

RootObject::RootObject() {
    auto store = std::make_shared<Store>(Store::RootFromEnvironment());
    auto preLogonOption = std::make_shared<int32_t>(0);
    property("ServerMajorVersion", [store] { return store->version().major; });
    property("ServerMinorVersion", [store] { return store->version().minor; });
    property("ServerVersionText", [store] { return store->version().text; });
    property(
        "PreLogonOption", [preLogonOption] { return *preLogonOption; },
        [preLogonOption](const component::Value& value) { *preLogonOption = value.toInt32(); });
    method("Logon", [store](component::Args& args) {
        CheckLogonArguments(args);
        return component::make<ConnectionObject>(std::make_shared<Session>(*store, OpenBackend(*store)));
    });
}

} // namespace quillo::mailstore
