#pragma once

namespace quillo::mailstore {

// Turns core dumps off for this process, for good: called where a password, a token or the store's
// mails come into memory, so a crash of any program that holds one (the tool, a scanner, a shell
// user's start outside the service and its LimitCORE=0) leaves no copy of it on the disk. Also
// keeps other processes of the same user from reading this one's memory.
void KeepSecretsOutOfCoreDumps();

} // namespace quillo::mailstore
