/* Not a plug-in: a library that proves it was loaded by creating the file named in
   QUILLO_TEST_LOADED_MARKER the moment any process loads it. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void MarkLoaded(void) {
    const char* marker = getenv("QUILLO_TEST_LOADED_MARKER");
    if (marker == NULL)
        return;
    int fd = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
}
