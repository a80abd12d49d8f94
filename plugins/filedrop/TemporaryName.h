#pragma once

#include <string>
#include <string_view>

namespace quillo::filedrop {

// Hidden names of exports in progress: ".quillo-export-<host>-<pid>-<random>", where host is a
// short tag of this machine, so that a leftover of a killed export can be told from one another
// process (here or on another machine sharing the folder) is still writing.
std::string NewTemporaryName();

// True exactly for names of that form; an attachment may well be called ".quillo-export-x.pdf".
bool IsExportInProgress(std::string_view fileName);

// Removes the hidden files of exports killed mid-way from the folder: those of this machine whose
// process is gone, and any older than a day (a process of another machine, or a reused pid).
// Best effort: what cannot be listed or removed stays for the next time.
void RemoveLeftoverExports(int dirFd);

} // namespace quillo::filedrop
