// libFuzzer entry for the pattern language: any input either reads into a pattern, whose texts
// are at most 4000 units, or fails with PlentorException; nothing else may happen.
#include "engine/plentorexception.h"
#include "engine/values/patterntext.h"

#include <cstddef>
#include <cstdint>

using vintrell::engine::PatternText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const PatternText read = PatternText::Parse(pattern);
        // A fixed small generator in place of the fake-data library's, drawing inclusively.
        uint64_t state = 0x9E3779B97F4A7C15ull;
        const PatternText::Draw draw = [&state](int least, int greatest) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const uint64_t span = uint64_t(int64_t(greatest) - int64_t(least)) + 1;
            if (greatest < least)
                __builtin_trap();
            return int(int64_t(least) + int64_t((state >> 33) % span));
        };
        for (int i = 0; i < 3; ++i) {
            if (read.Make(draw).size() > PatternText::MaxLength)
                __builtin_trap();
        }
    } catch (const vintrell::engine::PlentorException &) {
    }
    return 0;
}
