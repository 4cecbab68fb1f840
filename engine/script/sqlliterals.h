#pragma once

// T-SQL literal texts of fill values. Every literal is culture-invariant: a point as decimal
// separator, no digit grouping, ASCII digits, so a script reads the same on every machine.

#include "engine/plan/filltype.h"
#include "engine/values/fillvalue.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace vintrell::engine {

/// Writes the literal of a value under a family. Pure functions.
class SqlLiterals
{
public:
    /// The literal of `value` written as `family`; `type` is the column's SQL type text. A null
    /// value gives "NULL" whatever the family. A value whose kind the family cannot take, or a family
    /// without literals, is the caller's fault: `core::ArgumentError`.
    static QString Format(const FillValue &value, FillFamily family, QStringView type);
    /// A date-time as datetime, smalldatetime or (any other type name) datetime2(7).
    static QString DateTimeLiteral(const core::DateTime &value, QStringView type);
    /// The shortest round-trip text, with "E0" appended when it holds no exponent.
    static QString Float(double value);
    /// "0x" and two upper-case hexadecimal digits a byte.
    static QString Bytes(const QByteArray &value);
    /// A text literal that survives any content: control characters become CHAR/NCHAR codes,
    /// "$(" is split so no script-variable reader sees it, and long texts are cast to (max).
    static QString Text(QStringView text, bool unicode);
    /// "N" when `unicode`, then the text in apostrophes with every apostrophe doubled.
    static QString Quote(QStringView text, bool unicode);
    /// True when every UTF-16 unit is at most U+007F (true for the empty text).
    static bool Ascii(QStringView text);
    /// True for U+0000..U+001F and U+007F..U+009F.
    static bool IsControl(char16_t unit) { return unit <= 0x1F || (unit >= 0x7F && unit <= 0x9F); }
};

} // namespace vintrell::engine
