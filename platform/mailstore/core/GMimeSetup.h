#pragma once

typedef struct _GMimeParserOptions GMimeParserOptions;

namespace quillo::mailstore {

// Initialises GMime once per process; every GMime call of the store comes after it.
void EnsureGMime();
// Options for reading real-world mail, which breaks the rules often.
GMimeParserOptions* LenientParserOptions();

} // namespace quillo::mailstore
