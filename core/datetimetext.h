#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstdint>
#include <optional>

// The invariant text engine behind DateTime, DateTimeOffset, Date and TimeOfDay.
namespace vintrell::core {

/// What a custom date-time format can show.
struct FormatFields
{
    int year = 1, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int fraction = 0;  ///< ticks within the second, 0..9999999
    int dayOfWeek = 1; ///< 0 is Sunday
    /// The offset written by z, zz, zzz and (with kind Offset) K, in minutes.
    int offsetMinutes = 0;
    enum class Zone { None, Utc, Offset } zone = Zone::None; ///< what K writes
};

/// Formats with a custom pattern: yyyy, MM, MMM, dd, ddd, HH, hh, mm, ss, f..fffffff,
/// F..FFFFFFF (trailing zeros dropped; with a zero fraction the "." before it goes too), tt, z,
/// zz, zzz, K, g, quoted literals, "\" escapes and "%" for a one-letter custom pattern; ":" and
/// "/" are the invariant separators; anything else stands for itself. FormatError on a
/// malformed pattern (eight or more f, an open quote, a trailing "\").
QString FormatCustom(QStringView format, const FormatFields &fields);

/// Expands a one-letter standard format for a date-time ("O", "o", "s", "u") or a date-time with
/// offset (the same, with zzz in "O"); throws FormatError on another single letter. Longer
/// formats come back unchanged.
QString ExpandStandard(QStringView format, bool withOffset);

/// A date-time read from text: the clock time and what the text said about its zone.
struct ParsedDateTime
{
    std::int64_t clockTicks = 0;
    enum class Zone { None, Utc, Offset } zone = Zone::None;
    int offsetMinutes = 0;
    bool hasDate = true; ///< false when the text held only a time of day
};

/// Reads invariant date-time text: a date as yyyy-MM-dd, yyyy/MM/dd or MM/dd/yyyy (one- or
/// two-digit month and day), optionally followed by " " or "T" and a time H:mm[:ss[.fraction]]
/// with an optional AM/PM, then an optional "Z" or offset (+hh:mm, +hhmm, +hh); or a time of
/// day alone. Fractions beyond seven digits round half to even. Nothing on malformed text.
std::optional<ParsedDateTime> ParseDateTime(QStringView text);

/// Copies the literal that starts at `i` of a custom format (a quoted run, or the character after
/// "\\") to `out` and returns the index after it; nothing when the quote is never closed or the
/// format ends in "\\". Shared by the date-time and time-span formatters.
std::optional<qsizetype> AppendLiteral(QStringView format, qsizetype i, QString &out);

/// The "+hh:mm" text of an offset in minutes.
QString OffsetText(int offsetMinutes);

} // namespace vintrell::core
