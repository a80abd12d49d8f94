#pragma once

#include "quillo/control/CommandLine.h"

namespace quillo::control {

// Saves, shows or updates plug-ins as the parsed command line asks, without any window. Messages
// go to standard error as the headless message boxes write them. Returns the exit status: 0 done,
// 1 refused or failed (nothing saved), 2 a folder that is no archive.
int RunWithoutForm(const ParsedCommandLine& parsed);

} // namespace quillo::control
