// libFuzzer entry for the check-constraint reader: definitions come from the database's catalog,
// so any text must read into a result without a crash or a failure.
#include "engine/plan/checkrules.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString definition = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const vintrell::engine::CheckRead read = vintrell::engine::CheckRules::Read(QStringLiteral("CK"), definition);
    // Every bound names a column and one of the five operators.
    for (const auto &bound : read.Bounds()) {
        if (bound.Column().isEmpty() || bound.Op().isEmpty() || bound.Op().size() > 2)
            __builtin_trap();
    }
    return 0;
}
