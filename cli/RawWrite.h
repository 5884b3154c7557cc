#pragma once

#include <QtGlobal>

// Writes all n bytes to the descriptor, going on after an interrupted or short write. False when the
// descriptor takes no more (errno says why).
bool WriteAll(int fd, const char* p, qint64 n);
