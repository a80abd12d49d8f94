#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

// Maildir primitives: complete messages only ever appear by rename out of tmp/.
namespace quillo::mailstore::maildir {

namespace fs = std::filesystem;

// Writes one message into an open file; throws StoreError on failure.
using Writer = std::function<void(int fd)>;

// Readers see only complete messages either way (tmp/, then rename). Now: flushed to disk before
// the call returns, as a delivering mail transfer agent must. Later: the caller flushes the file
// system once for many changes (see Session), which keeps a pass over many mails fast.
enum class Durability { Now, Later };

// Makes cur/, new/ and tmp/ (mode 0700); `asFolder` also marks it as a Maildir++ sub-folder.
void Create(const fs::path& dir, bool asFolder);
bool IsMaildir(const fs::path& dir);

// The message files of new/ and cur/ at this moment, ordered by file name (delivery order).
std::vector<fs::path> ListMessages(const fs::path& dir);

// A complete new message in new/ (as a mail transfer agent delivers) or cur/ (as a client saves).
// `nameFields` (",K=7") is appended to the unique part of the file name.
enum class Subdir { New, Cur };
fs::path Deliver(const fs::path& dir, Subdir subdir, std::string_view nameFields, const Writer& write,
                 Durability durability);

// Replaces `message` in one step by a complete new text; readers see the old or the new one.
void Replace(const fs::path& message, const Writer& write, Durability durability);

// Where `message` goes in `targetDir`: the same subdirectory and flags under a new unique part, so
// that a mail moved away and back later is a new mail of its archive, as a new UID makes it on IMAP.
fs::path MovedName(const fs::path& message, const fs::path& targetDir);

// Moves `message` to `target` (a MovedName), never overwriting. Across file systems it copies,
// flushes, then removes the original, and runs `beforeCopy` first; a rename within one file system
// is left to the caller's later flush. On failure the message is where it was and nothing is left
// in the target, unless the process ends between the copy and the removal.
void Move(const fs::path& message, const fs::path& target, const std::function<void()>& beforeCopy);

// Finishes a Move to `target` that was cut short: the original goes when the copy is there,
// else the move is made again. Nothing to do when the original is gone.
void FinishMove(const fs::path& message, const fs::path& target);

// Writer helpers.
Writer TextWriter(std::string_view text);
Writer FileCopier(const fs::path& source);
// A mail file with LF line ends, as a mail transfer agent writes one into a Maildir.
Writer MailCopier(const fs::path& source);

} // namespace quillo::mailstore::maildir
