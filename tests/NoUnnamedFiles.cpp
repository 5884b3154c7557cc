// Preloaded into the converter by its tests: the file system seems to make no unnamed files
// (O_TMPFILE fails as on vfat, exfat and network file systems), so temporary files get names; and,
// when VIZPAIR_TEST_HOLD_RENAME names a file, the first rename makes that file and then waits for
// ever, holding a finished temporary file in place for a signal to find.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

int openWith(const char* name, const char* path, int flags, mode_t mode)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name));
    return real(path, flags, mode);
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openWith("open64", path, flags, mode);
}

int rename(const char* from, const char* to)
{
    const char* marker = getenv("VIZPAIR_TEST_HOLD_RENAME");
    if (marker) {
        const int fd = openWith("open", marker, O_WRONLY | O_CREAT, 0644);
        if (fd >= 0)
            close(fd);
        for (;;)
            pause();
    }
    using RenameFunction = int (*)(const char*, const char*);
    const auto real = reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

} // extern "C"
