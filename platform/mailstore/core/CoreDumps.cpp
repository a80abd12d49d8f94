#include "CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace quillo::mailstore {

void KeepSecretsOutOfCoreDumps() {
    // Both: a core handler behind a pipe ignores the size limit, and a kernel set to dump
    // non-dumpable processes anyway (suid_dumpable 2) still honours it.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace quillo::mailstore
