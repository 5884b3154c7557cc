// Bytes -> AfxSimpleScanInt, the number parsing of the save options. Besides not crashing, a number
// it accepts must print and parse back to itself.

#include "framework/DataExchange.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const QString& text)
{
    int value = 0;
    if (!AfxSimpleScanInt(text, &value))
        return;
    int again = 0;
    if (!AfxSimpleScanInt(QString::number(value), &again) || again != value)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The same bytes as UTF-8 text and as UTF-16, so both narrow and wide characters are tried.
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    check(QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2)));
    return 0;
}
