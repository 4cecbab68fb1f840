/*
 * Turns project-file dates into DateTime values and back. Reading walks one cursor from left to
 * right: the two helpers at the top move it only on success, and the reader returns nothing at the
 * first piece that does not fit. Parsing and the range checks come first, then the value is built,
 * and an offset is applied last. Writing is a single format string whose output the reader
 * accepts.
 */
#include "engine/project/detail/isodatetime.h"

#include "core/error.h"
#include "core/timespan.h"

namespace vintrell::engine::detail {

namespace {

/// Reads `count` digits at `pos`, advancing it; -1 when they are not all there.
int digits(QStringView text, qsizetype &pos, int count)
{
    // The length is tested before any character is read, so a short text gives -1 with the cursor
    // unmoved.
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        // Only ASCII digits count; digits of other scripts are refused.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    pos += count;
    return value;
}

// Moves past the character only on a match, so an optional part can be tried without stepping
// back.
bool take(QStringView text, qsizetype &pos, char16_t expected)
{
    if (pos < text.size() && text[pos].unicode() == expected) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

std::optional<core::DateTime> ReadIsoDateTime(QStringView text)
{
    qsizetype pos = 0;
    const int year = digits(text, pos, 4);
    // Year 0000 is refused here along with a failed read, which gives -1.
    if (year < 1 || !take(text, pos, u'-'))
        return std::nullopt;
    const int month = digits(text, pos, 2);
    if (month < 0 || !take(text, pos, u'-'))
        return std::nullopt;
    const int day = digits(text, pos, 2);
    if (day < 0)
        return std::nullopt;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t fraction = 0;
    core::DateTimeKind kind = core::DateTimeKind::Unspecified;
    std::int64_t offsetTicks = 0;
    bool hasOffset = false;
    if (take(text, pos, u'T')) {
        hour = digits(text, pos, 2);
        if (hour < 0 || !take(text, pos, u':'))
            return std::nullopt;
        minute = digits(text, pos, 2);
        if (minute < 0)
            return std::nullopt;
        if (take(text, pos, u':')) {
            second = digits(text, pos, 2);
            if (second < 0)
                return std::nullopt;
            if (take(text, pos, u'.')) {
                int count = 0;
                // Stops after seven digits; an eighth stays unread and makes the end-of-text check
                // below fail.
                while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9' && count < 7) {
                    fraction = fraction * 10 + (text[pos].unicode() - u'0');
                    ++pos;
                    ++count;
                }
                if (count == 0)
                    return std::nullopt;
                // Pads to seven digits so that the number counts ticks: ".5" is read as 5 and
                // becomes 5000000, half a second.
                for (; count < 7; ++count)
                    fraction *= 10;
            }
        }
        if (take(text, pos, u'Z')) {
            kind = core::DateTimeKind::Utc;
        } else if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
            const bool negative = text[pos] == u'-';
            ++pos;
            const int offsetHours = digits(text, pos, 2);
            if (offsetHours < 0 || !take(text, pos, u':'))
                return std::nullopt;
            const int offsetMinutes = digits(text, pos, 2);
            // The largest offset is 14:00 either way, so +14:00 passes and +14:01 does not.
            if (offsetMinutes < 0 || offsetMinutes > 59 || offsetHours * 60 + offsetMinutes > 14 * 60)
                return std::nullopt;
            offsetTicks = (offsetHours * 60LL + offsetMinutes) * core::TimeSpan::TicksPerMinute * (negative ? -1 : 1);
            hasOffset = true;
        }
    }
    // Leftover text is refused here, as are fields that two digits allow but a clock does not,
    // such as hour 24. The day is left to the DateTime constructor, whose error is caught below.
    if (pos != text.size() || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    try {
        const core::DateTime clock = core::DateTime(year, month, day, hour, minute, second, kind).AddTicks(fraction);
        if (!hasOffset)
            return clock;
        // The instant the offset names, shown as local time.
        const std::int64_t utcTicks = clock.Ticks() - offsetTicks;
        // Near either end of the calendar the offset can push the instant out of range. Normally
        // 12:00+02:00 just becomes 10:00 UTC.
        if (utcTicks < 0 || utcTicks > core::DateTime::MaxTicks)
            return std::nullopt;
        return core::DateTime(utcTicks, core::DateTimeKind::Utc).ToLocalTime();
    } catch (const core::Error &) {
        return std::nullopt;
    }
}

QString WriteIsoDateTime(const core::DateTime &value)
{
    // The seven F places match the seven fraction digits the reader takes.
    return value.ToString(u"yyyy-MM-dd'T'HH:mm:ss.FFFFFFFK");
}

} // namespace vintrell::engine::detail
