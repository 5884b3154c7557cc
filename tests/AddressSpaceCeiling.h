#pragma once

#include <QFile>

#include <sys/resource.h>

// Caps the address space at what the process uses now plus a margin, until the end of the scope.
struct AddressSpaceCeiling {
    rlimit saved {};
    bool set = false;
    explicit AddressSpaceCeiling(qint64 margin)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &saved) != 0)
            return;
        qint64 used = 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                used = line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
        if (used <= 0)
            return;
        rlimit limited = saved;
        limited.rlim_cur = rlim_t(used + margin);
        set = setrlimit(RLIMIT_AS, &limited) == 0;
    }
    ~AddressSpaceCeiling()
    {
        if (set)
            setrlimit(RLIMIT_AS, &saved);
    }
    bool isSet() const { return set; }
};
