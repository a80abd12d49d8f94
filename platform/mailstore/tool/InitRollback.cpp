/*
 * Takes stock of the store's folder when constructed and, unless keep() was called, deletes in the
 * destructor what has been added since. A root that was missing is removed from its highest
 * missing folder down; an existing one loses only its new entries.
 */
#include "InitRollback.h"

#include <system_error>

namespace quillo::mailstore {

namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& path) {
    // Looks at the link itself, so a dangling symlink counts as existing.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

} // namespace

InitRollback::InitRollback(fs::path root) : root_(fs::absolute(std::move(root)).lexically_normal()) {
    // A trailing slash leaves an empty filename, which would make parent_path() return the same
    // folder: "/srv/box/" becomes "/srv/box".
    if (root_.has_relative_path() && !root_.has_filename())
        root_ = root_.parent_path();
    if (!Exists(root_)) {
        firstMade_ = root_;
        // With only /srv present, /srv/a/box climbs to /srv/a.
        while (firstMade_.has_relative_path() && !Exists(firstMade_.parent_path()))
            firstMade_ = firstMade_.parent_path();
        return;
    }
    std::error_code error;
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error))
        before_.insert(it->path().filename());
}

InitRollback::~InitRollback() {
    if (kept_)
        return;
    std::error_code error;
    if (!firstMade_.empty()) {
        fs::remove_all(firstMade_, error);
        return;
    }
    // Gathered first, because deleting while iterating may disturb the iteration.
    std::set<fs::path> made;
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error))
        if (!before_.contains(it->path().filename()))
            made.insert(it->path());
    for (const fs::path& path : made)
        fs::remove_all(path, error);
}

} // namespace quillo::mailstore
