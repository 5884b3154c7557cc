#pragma once

#include <QtGlobal>

#include <algorithm>
#include <limits>

// A 64-bit sum or product of sizes brought back into int, saturating instead of wrapping.
inline int ClampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
