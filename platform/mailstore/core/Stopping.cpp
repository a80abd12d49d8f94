/*
 * Turns a pending stop request into an exception that unwinds the work polling it.
 */
#include "Stopping.h"

#include "StoreError.h"
#include "quillo/stop_request.h"

namespace quillo::mailstore {

void EndWhenStopRequested(const char* work) {
    if (qc_stop_requested())
        throw StoreError(std::string(work) + " was stopped, as the program is ending");
}

} // namespace quillo::mailstore
