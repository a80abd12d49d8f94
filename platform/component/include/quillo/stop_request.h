#ifndef QUILLO_STOP_REQUEST_H
#define QUILLO_STOP_REQUEST_H

/*
 * The program's wish to end, shared by the program and every component library of the process.
 *
 * A program's SIGTERM/SIGINT handler calls qc_request_stop() (async-signal-safe). A component
 * that waits on the network polls qc_stop_fd() beside its socket, which becomes readable and
 * stays so, and gives up its wait; long loops check qc_stop_requested() between their steps.
 */

#include "quillo/component.h"

#ifdef __cplusplus
extern "C" {
#endif

QC_API void qc_request_stop(void);
QC_API int qc_stop_requested(void);
/* Readable once a stop is requested; -1 when it cannot be made (then only the flag tells). */
QC_API int qc_stop_fd(void);

#ifdef __cplusplus
}
#endif

#endif
