#pragma once

namespace quillo::mailstore {

// Ends `work` with a StoreError once the program is asked to end (quillo/stop_request.h): loops
// over a mail's bytes call it between their steps, so a stop never waits for a mail's end.
void EndWhenStopRequested(const char* work);

} // namespace quillo::mailstore
