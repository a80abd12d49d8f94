/*
 * Hashes a store's settings and root path into a scope and joins that with a mail's own part to
 * name the mail.
 */
#include "MailIdentity.h"

#include "Store.h"

#include <glib.h>

#include <memory>
#include <system_error>

namespace quillo::mailstore {
namespace {

// Cuts the 64 hex digits of SHA-256 to the first 128 bits.
constexpr std::size_t ScopeDigits = 32;

void Add(GChecksum* sum, std::string_view part) {
    // Each part ends in a zero byte, so that no two lists of parts read alike.
    g_checksum_update(sum, reinterpret_cast<const guchar*>(part.data()), static_cast<gssize>(part.size()));
    g_checksum_update(sum, reinterpret_cast<const guchar*>(""), 1);
}

} // namespace

std::string StoreScope(const Store& store) {
    const StoreSettings settings = store.settings();
    std::error_code error;
    // Resolves symlinks and ".." so that two spellings of one folder give one scope.
    fs::path root = fs::weakly_canonical(fs::absolute(store.root()), error);
    if (error)
        root = fs::absolute(store.root());
    const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                     &g_checksum_free);
    Add(sum.get(), settings.id);
    Add(sum.get(), root.string());
    // Without IMAP two empty parts are still added, so the list hashed has four parts either way.
    Add(sum.get(), settings.imap ? settings.imap->url : std::string());
    Add(sum.get(), settings.imap ? settings.imap->user : std::string());
    return std::string(g_checksum_get_string(sum.get())).substr(0, ScopeDigits);
}

std::string MailIdentity(std::string_view storeScope, std::string_view mailPart) {
    return std::string(storeScope) + " " + std::string(mailPart);
}

} // namespace quillo::mailstore
