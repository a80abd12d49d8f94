// Lets the disk fail one kind of call for the files whose path holds a given part, so that a test
// sees what a program does then. Loaded with LD_PRELOAD and QUILLO_FAIL_IO="CALL:PART":
//   fsync, fdatasync  every such call fails with EIO
//   write             the first such write fails with EIO and writes nothing
//   lying-write       the first such write writes half its bytes and says it wrote them all
// With write and lying-write the kernel's copy into such files is refused (EXDEV), as on a file
// system without it, so that their bytes go through write.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failedOnce;

static int matches(int fd, const char* call) {
    const char* rule = getenv("QUILLO_FAIL_IO");
    const size_t length = strlen(call);
    if (!rule || strncmp(rule, call, length) != 0 || rule[length] != ':')
        return 0;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0)
        return 0;
    path[n] = '\0';
    return strstr(path, rule + length + 1) != NULL;
}

ssize_t write(int fd, const void* bytes, size_t count) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (!failedOnce && count > 0 && matches(fd, "write")) {
        failedOnce = 1;
        errno = EIO;
        return -1;
    }
    if (!failedOnce && count > 1 && matches(fd, "lying-write")) {
        failedOnce = 1;
        const ssize_t put = real(fd, bytes, count / 2);
        return put < 0 ? put : (ssize_t)count;
    }
    return real(fd, bytes, count);
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (matches(fd, "fsync")) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    if (matches(fd, "fdatasync")) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t length, unsigned flags) {
    static ssize_t (*real)(int, off_t*, int, off_t*, size_t, unsigned);
    if (!real)
        real = (ssize_t(*)(int, off_t*, int, off_t*, size_t, unsigned))dlsym(RTLD_NEXT, "copy_file_range");
    if (matches(out, "write") || matches(out, "lying-write")) {
        errno = EXDEV;
        return -1;
    }
    return real(in, inOffset, out, outOffset, length, flags);
}
