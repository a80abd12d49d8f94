#pragma once

#include "Store.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillo::mailstore {

// The administrator's commands; each throws StoreError with what failed. An OAuth sign-in
// prompts on `out` and takes a pasted address from `pasteFd`.
void InitStore(const Store& store, const std::optional<ImapSettings>& imap,
               const std::filesystem::path& componentLibrary, int pasteFd, std::ostream& out);
// Signs an OAuth store's user in anew (a revoked or expired refresh token) and checks the logon.
void Login(const Store& store, int pasteFd, std::ostream& out);
void MakeArchive(const Store& store, const std::string& name);
void DeliverFiles(const Store& store, const std::string& archive, int kind,
                  const std::vector<std::filesystem::path>& files);
void ListArchives(const Store& store, std::ostream& out);
// With `withIds`, each line starts with the entry's id and a tab: what `mv` takes.
void ListEntries(const Store& store, const std::string& archive, bool withIds, std::ostream& out);
// Moves the mails of `source` named by `ids` (every mail with `all`) into `target`, so that the
// scanner hands them over again; an id not found moves nothing. Says how many moved.
void MoveEntries(const Store& store, const std::string& source, const std::string& target, bool all,
                 const std::vector<std::string>& ids, std::ostream& out);

} // namespace quillo::mailstore
