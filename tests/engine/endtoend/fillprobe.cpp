// The repeatability probe: one script and one fill of a generated database against a test server
// of its own, printed as hashes. The repeatability test runs it under other locales, time zones
// and clocks. Usage: engine_fillprobe SEED

#include "tests/engine/endtoend/fillfingerprint.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <cstdio>

int main(int argc, char **argv)
{
    using namespace vintrell::engine::testing;
    vintrell::tds::testing::app();
    const quint64 seed = argc > 1 ? QByteArray(argv[1]).toULongLong() : 1;
    try {
        std::fputs(TakeFingerprint(seed).toString().toUtf8().constData(), stdout);
        // What the process ran under, so the test sees that its settings took.
        std::printf("locale %s\nyear %d\n", QLocale().name().toUtf8().constData(), QDateTime::currentDateTimeUtc().date().year());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "probe failed: %s\n", e.what());
        return 1;
    }
}
