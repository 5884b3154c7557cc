/*
 * Repeats write until the whole buffer is out; a result of zero counts as failure, which keeps the
 * loop from spinning.
 */
#include "RawWrite.h"

#include <cerrno>
#include <unistd.h>

bool WriteAll(int fd, const char* p, qint64 n)
{
    while (n > 0) {
        const ssize_t written = write(fd, p, size_t(n));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        p += written;
        n -= written;
    }
    return true;
}
