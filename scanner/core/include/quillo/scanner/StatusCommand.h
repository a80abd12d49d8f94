#pragma once

namespace quillo::scanner {

// "Quillo --status": finds the code folder of the store the settings name (DAVID_ROOT), reads the
// status file the scanner writes after every pass and prints it as a table on standard output.
// Needs no running scanner. Returns the exit status: 0, or 1 with the reason on standard error.
int PrintPassStatus();

} // namespace quillo::scanner
