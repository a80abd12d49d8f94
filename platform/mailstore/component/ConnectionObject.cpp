/*
 * Turns a logged-on session into archive objects, found by display name or by folder path. The
 * session is shared with the archives handed out, so Logoff ends it for them as well.
 */
#include "ConnectionObject.h"

#include "ArchiveObject.h"
#include "Session.h"
#include "StoreError.h"

namespace quillo::mailstore {

ConnectionObject::ConnectionObject(std::shared_ptr<Session> session) {
    property("ArchiveRootPath", [session] { return session->store().root().string(); });
    method("OpenArchive", [session](component::Args& args) {
        args.expect(1);
        const std::string name = args.text(0);
        if (!session->backend().archiveExists(name))
            throw StoreError("There is no archive '" + name + "' in the mail store at '" +
                             session->store().root().string() + "'");
        return component::make<ArchiveObject>(session, name);
    });
    // No archiveExists test is made here: the backend turns the path into a display name or
    // throws.
    method("OpenArchiveByPath", [session](component::Args& args) {
        args.expect(1);
        return component::make<ArchiveObject>(session, session->backend().archiveAtPath(args.text(0)));
    });
    method("Logoff", [session] { session->logoff(); });
}

} // namespace quillo::mailstore
