/*
 * Converts loosely typed values to what a column takes, and writes values as text for comparing,
 * showing and parsing. `Convert` chooses by the type's family: numbers go through `Decimal`, dates
 * through `Date`, and much of the rest through `Text`, before the result is clamped, rounded or
 * cut to the column's bounds. Helpers throw when they cannot read a value, and `Convert` turns
 * that into one exception naming the column. `Key` builds the text by which two values count as
 * equal in a column. `FromSql` and `ToSql` translate between these values and those of the `tds`
 * layer.
 */
#include "engine/values/fillvalues.h"

#include "core/datetimetext.h"
#include "core/sqlclock.h"
#include "core/textutil.h"
#include "core/valueerrors.h"
#include "engine/plentorexception.h"
#include "engine/values/wholenumberof.h"
#include "sql/collations.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vintrell::engine {

namespace {

using core::TimeSpan;

constexpr qint32 VariantTextLength = 4000; // the most an nvarchar inside sql_variant holds
constexpr qint64 TicksTo1900 = 693595LL * TimeSpan::TicksPerDay; // 1900-01-01, where SQL Server puts a time alone

// Joins several lambdas into one visitor. Overload resolution picks the lambda for the exact
// alternative, and a generic `const auto &` lambda takes what no exact one matches; an integer
// goes there rather than being converted to `bool`.
template<class... F>
struct Overloaded : F...
{
    using F::operator()...;
};

// Does not return, so `Convert` can end on a call to it without a return statement.
[[noreturn]] void notA(QStringView column, const FillType &type)
{
    throw PlentorException(QStringLiteral("A value for column %1 is not a %2.").arg(column, type.Name()));
}

QString hexUpper(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Reads two digits per byte, in either case: "0aFF" gives the bytes 0x0A and 0xFF, and no digits
// give an empty array. The array may start uninitialized because each byte is written before it is
// returned; a bad digit throws instead.
QByteArray fromHex(QStringView digits)
{
    if (digits.size() % 2 != 0)
        throw core::FormatError(QStringLiteral("value"), QStringLiteral("The hexadecimal text has an odd number of digits."));
    QByteArray bytes(digits.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = hexDigit(digits[2 * i].unicode());
        const int low = hexDigit(digits[2 * i + 1].unicode());
        if (high < 0 || low < 0)
            throw core::FormatError(QStringLiteral("value"), QStringLiteral("The text is not hexadecimal."));
        bytes[i] = char(high * 16 + low);
    }
    return bytes;
}

// Removes all trailing white space that `QChar::isSpace` knows, tabs and no-break spaces included,
// not just blanks.
QString trimEnd(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    text.truncate(end);
    return text;
}

// The number of ticks in one unit of the last fractional digit kept. Scale 7 gives 1, scale 3
// gives 10,000 and scale 0 gives 10,000,000; a scale outside 0..7 is clamped, so the step is never
// 0 and can be used as a divisor.
qint64 stepOf(int scale)
{
    qint64 step = 1;
    for (int i = std::clamp(scale, 0, 7); i < 7; ++i)
        step *= 10;
    return step;
}

// The start of the character at or before `end` that keeps a surrogate pair whole.
qsizetype wholeCharacters(QStringView text, qsizetype end)
{
    // An `end` at the text's end cuts nothing, and the test for it also keeps `text[end]` in
    // range.
    if (end > 0 && end < text.size() && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        return end - 1;
    return end;
}

// How many leading UTF-16 units of `text` fit in `bytes` of a multi-byte code page, in whole
// characters.
qsizetype unitsWithinBytes(QStringView text, qint64 bytes, int codePage)
{
    qint64 used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype width = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView character = text.mid(i, width);
        // ASCII counts as one byte without asking the converter. For UTF-8 and a limit of 5, "aé€"
        // adds 1, 2 and 3 bytes; the total of 6 is too much, so two units are kept.
        used += character.front().unicode() < 0x80 ? 1 : sql::EncodedLength(character, codePage);
        // Checked before `i` moves on, so a character that does not fit is left out whole.
        if (used > bytes)
            break;
        i += width;
    }
    return i;
}

QString ticksKey(qint64 ticks)
{
    // The UTC ticks of an offset value can fall outside the range of `DateTime`: 0001-01-01 00:00
    // at +02:00 lies two hours before its start. Clamping lets such a value still have a key.
    return core::DateTime(std::clamp<qint64>(ticks, 0, core::DateTime::MaxTicks)).ToString(u"yyyy-MM-ddTHH:mm:ss.fffffff");
}

QString dateTimeKey(const core::DateTime &value, const FillType &type)
{
    // Compared as the column stores it: datetime keeps 1/300 s and smalldatetime minutes, so
    // values that the column rounds to one stored value share a key.
    if (type.Name() == u"datetime")
        return QStringLiteral("@") + QString::number(core::ThreeHundredthsOf(value.Ticks()));
    if (type.Name() == u"smalldatetime")
        return QStringLiteral("@m") + QString::number(core::SmallDateTimeMinutesOf(value.Ticks()));
    return ticksKey(value.Ticks());
}

// Hiragana letters and iteration marks whose katakana partner lies exactly 0x60 higher, which
// `textKey` relies on: U+3042 becomes U+30A2.
bool isKana(char16_t c)
{
    return (c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E;
}

// The text as a char, varchar or text column of a code page stores it: bulk copy sends each
// character the page cannot hold as "?", and two texts that differ only there are stored alike.
QString storedText(QString text, const ColumnForm &form)
{
    // Unicode columns and those of the UTF-8 page lose no character, so their text needs no
    // replacing.
    if (form.Type().Family() != FillFamily::Text || form.Type().IsUnicode() || form.CodePage() == sql::CodePageUtf8)
        return text;
    try {
        return sql::StoredText(text, form.CodePage());
    } catch (const std::runtime_error &) {
        return text; // a page this system cannot convert: the text is all there is to compare
    }
}

QString textKey(const QString &value, const ColumnForm &form)
{
    // SQL Server ignores trailing blanks when it compares texts, so "ab" and "ab " must share a
    // key.
    QString text = trimEnd(value);
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // None of the foldings in this block changes ASCII text, so plain text goes straight to
    // upper-casing. The order within matters: the code page's replacement has to see the
    // characters as they would be sent, before any folding alters them.
    if (!ascii) {
        text = storedText(std::move(text), form);
        if (form.FoldsDottedI()) {
            // Turkish and Azeri pair i with İ and ı with I; counting all four as one folds more.
            for (QChar &c : text)
                if (c.unicode() == 0x0130 || c.unicode() == 0x0131)
                    c = QLatin1Char('I');
        }
        // Full-width and half-width forms carry a compatibility decomposition to their ordinary
        // form: U+FF21 becomes "A".
        if (form.IgnoresWidth()) {
            QString narrow;
            narrow.reserve(text.size());
            for (QChar c : text) {
                if (c.decompositionTag() == QChar::Wide || c.decompositionTag() == QChar::Narrow)
                    narrow += c.decomposition();
                else
                    narrow += c;
            }
            text = std::move(narrow);
        }
        // Decomposing makes a precomposed "é" and "e" with a combining accent equal. It has to
        // come before the accents are removed, since only a separate mark has the category tested
        // there.
        text = text.normalized(QString::NormalizationForm_D);
        if (form.IgnoresAccents())
            text.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
        if (form.IgnoresKana()) {
            for (QChar &c : text)
                if (isKana(c.unicode()))
                    c = QChar(char16_t(c.unicode() + 0x60));
        }
    }
    // Case is folded whatever the column's form says, so "abc" and "ABC" share a key.
    return core::ToUpperInvariant(text);
}

QString decimalKey(const core::Decimal &value)
{
    // By value, not scale: 1.5 and 1.50 are one value.
    QString text = value.ToString();
    // Zeros are dropped only after a decimal point, so 100 stays "100", while 2.00 shrinks to "2."
    // and then to "2".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString xmlEscaped(const QString &text)
{
    QString out;
    // The 15 extra characters are the opening and closing tags, 7 and 8 long.
    out.reserve(text.size() + 15);
    out += u"<value>";
    for (QChar c : text) {
        // Each source character is looked at once, so the ampersand that an escape brings in is
        // not escaped again.
        switch (c.unicode()) {
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'&': out += u"&amp;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default: out += c; break;
        }
    }
    out += u"</value>";
    return out;
}

// How many leading UTF-16 units of the text the column keeps (see `FillValues::Cut`), or -1
// for all of them.
qsizetype unitsKept(const QString &text, const ColumnForm &form)
{
    std::optional<qint32> length = form.Type().Length();
    // A variant is held to 4000 units even where its type gives no length or a larger one.
    if (form.Type().Family() == FillFamily::Variant)
        length = std::min(length.value_or(VariantTextLength), VariantTextLength);
    // No length, or a negative one, means the column sets no limit.
    if (!length || *length < 0)
        return -1;
    if (form.CountsBytes()) {
        // Four bytes per unit is taken as the most a text can need, so a short text skips the
        // encoding: 10 units always pass a limit of 40 bytes. Longer ones are measured as a whole
        // before the slower walk by character.
        if (text.size() * 4 <= *length || sql::EncodedLength(text, form.CodePage()) <= *length)
            return -1;
        return unitsWithinBytes(text, *length, form.CodePage());
    }
    if (text.size() <= *length)
        return -1;
    // Here the length counts UTF-16 units, and a cut that would split a surrogate pair moves back
    // by one.
    return wholeCharacters(text, *length);
}

core::Decimal clampTo(const core::Decimal &number, const ColumnForm::Bounds &bounds)
{
    if (number < bounds.min)
        return bounds.min;
    if (number > bounds.max)
        return bounds.max;
    return number;
}

// A value within the bounds is returned as it came, with its kind; one outside is replaced by the
// bound itself.
core::DateTime clampDateTo(const core::DateTime &value, const ColumnForm::Bounds &bounds)
{
    if (value.Ticks() < bounds.minDate.Ticks())
        return bounds.minDate;
    if (value.Ticks() > bounds.maxDate.Ticks())
        return bounds.maxDate;
    return value;
}

core::DateTime roundTo(const core::DateTime &value, qint64 step)
{
    // Cuts down to a multiple of `step`, not to the nearest, so 23:59:59.9 at a step of one second
    // stays on its day. `step` must not be 0.
    return core::DateTime(value.Ticks() - value.Ticks() % step, value.Kind());
}

// `FillValues::Integer` with the type's range and kind worked out before.
FillValue wholeOf(const FillValue &value, const ColumnForm::Bounds &bounds)
{
    // A whole number already: clamped in 64 bits, which gives what the decimal road gives without
    // its cost (the generators of whole numbers make one per row).
    if (bounds.whole) {
        if (const std::optional<qint64> whole = WholeNumberOf(value)) {
            // Clamping has to come before the narrowing casts below: with a range of 0 to 255, 300
            // becomes 255, where a bare cast to 8 bits would give 44.
            const qint64 n = std::clamp(*whole, bounds.whole->first, bounds.whole->second);
            switch (bounds.kind) {
            case ValueKind::Byte: return quint8(n);
            case ValueKind::Int16: return qint16(n);
            case ValueKind::Int32: return qint32(n);
            default: return n;
            }
        }
    }
    // Fractions, texts and other values take this road. Rounding comes first, halves going away
    // from zero (2.5 to 3, -2.5 to -3), and the clamp then brings the whole number into range for
    // the casts below. A flag is 0 or 1, which fits each kind, and skips both.
    core::Decimal number;
    if (auto flag = std::get_if<bool>(&value))
        number = *flag ? 1 : 0;
    else
        number = clampTo(core::Decimal::Round(FillValues::Decimal(value), core::MidpointRounding::AwayFromZero), bounds);
    switch (bounds.kind) {
    case ValueKind::Byte: return quint8(number.ToInt32());
    case ValueKind::Int16: return qint16(number.ToInt32());
    case ValueKind::Int32: return number.ToInt32();
    default: return qint64(number.ToInt64());
    }
}

core::TimeSpan timeOf(const FillValue &value, qint64 step)
{
    // A date gives its time of day, and an offset value the time on its own clock, not the UTC
    // time. Anything else is parsed from its text.
    TimeSpan span;
    if (auto given = std::get_if<TimeSpan>(&value))
        span = *given;
    else if (auto time = std::get_if<core::DateTime>(&value))
        span = time->TimeOfDaySpan();
    else if (auto time = std::get_if<core::DateTimeOffset>(&value))
        span = time->ClockDateTime().TimeOfDaySpan();
    else
        span = TimeSpan::Parse(FillValues::Text(value));
    const qint64 ticks = span.Ticks() - span.Ticks() % step;
    // A time column holds one day from midnight; SQL Server refuses anything else.
    if (ticks < 0 || ticks >= TimeSpan::TicksPerDay)
        throw core::OverflowError(QStringLiteral("The time span is not a time of day."));
    return TimeSpan(ticks);
}

// The conversion of every family but text, from what the column's form worked out once.
FillValue convertUnchecked(const FillValue &value, const ColumnForm &form, QStringView column)
{
    const FillType &type = form.Type();
    const ColumnForm::Bounds &bounds = form.TypeBounds();
    switch (type.Family()) {
    case FillFamily::Integer:
        return wholeOf(value, bounds);
    case FillFamily::Decimal: {
        // Rounding can step over the maximum, so the clamp comes second: for two decimals and a
        // maximum of 999.99, 999.996 rounds to 1000.00 and is brought back to 999.99.
        const core::Decimal rounded = core::Decimal::Round(FillValues::Decimal(value), bounds.scale,
                                                           core::MidpointRounding::AwayFromZero);
        return clampTo(rounded, bounds);
    }
    case FillFamily::Float: {
        // Going through `Decimal` lets texts such as "1.5" and flags become floats too.
        const double number = FillValues::Decimal(value).ToDouble();
        if (bounds.kind == ValueKind::Single)
            return float(number);
        return number;
    }
    case FillFamily::Bit:
        return FillValues::Boolean(value);
    case FillFamily::Text:
    case FillFamily::Variant:
        if (const auto *text = std::get_if<QString>(&value))
            return FillValues::Cut(*text, form);
        return FillValues::Cut(FillValues::Text(value), form);
    case FillFamily::Binary:
        return FillValues::Bytes(value, type.Length());
    case FillFamily::Date:
        // The time of day is dropped after clamping, so the result is always a midnight.
        return clampDateTo(FillValues::Date(value), bounds).DateAtMidnight();
    case FillFamily::DateTime:
        return roundTo(clampDateTo(FillValues::Date(value), bounds), bounds.step);
    case FillFamily::DateTimeOffset: {
        // The clock time is kept and its offset replaced by 0: 10:00 at +02:00 becomes 10:00 at
        // +00:00, not 08:00. The clock is rebuilt from its ticks alone, without the kind that
        // `roundTo` carries over.
        const core::DateTime clock = roundTo(clampDateTo(FillValues::Date(value), bounds), bounds.step);
        return core::DateTimeOffset(core::DateTime(clock.Ticks()), 0);
    }
    case FillFamily::Time:
        return timeOf(value, bounds.step);
    case FillFamily::Guid:
        if (auto guid = std::get_if<core::Guid>(&value))
            return *guid;
        return core::Guid::Parse(FillValues::Text(value));
    case FillFamily::Xml:
        // The whole text becomes the content of a single element, so even text with angle brackets
        // is stored as characters, not as markup.
        return xmlEscaped(FillValues::Text(value));
    case FillFamily::RowVersion:
    case FillFamily::Unsupported:
        break;
    }
    // Reached for row versions and unsupported types, whatever the value.
    throw PlentorException(QStringLiteral("Plentor can not make values for column %1.").arg(column));
}

} // namespace

FillValue FillValues::Convert(const FillValue &value, const ColumnForm &form, QStringView column)
{
    // NULL passes for each family, even those that have no conversion; whether the column accepts
    // it is not checked here.
    if (isNull(value))
        return value;
    // The clause for `PlentorException` stands first so that its own message reaches the caller;
    // the other failures fall through to `notA`, which names the column and its type.
    try {
        return convertUnchecked(value, form, column);
    } catch (const PlentorException &) {
        throw;
    } catch (const core::Error &) {
        // Parse and range failures of the value types, and our own time-of-day refusal.
    } catch (const std::runtime_error &) {
        // A code page this system cannot convert while counting a text's bytes.
    }
    notA(column, form.Type());
}

FillValue FillValues::Convert(FillValue &&value, const ColumnForm &form, QStringView column)
{
    // A made text is handed on, not copied: most texts fit their column whole.
    if (auto *text = std::get_if<QString>(&value)) {
        // Only text bound for a text or variant column takes this short way; its result is the
        // same as that of `Cut`.
        const FillFamily family = form.Type().Family();
        if (family == FillFamily::Text || family == FillFamily::Variant) {
            qsizetype keep = -1;
            try {
                keep = unitsKept(*text, form);
            } catch (const std::runtime_error &) {
                notA(column, form.Type()); // a code page this system cannot convert
            }
            // The moved-from value must not be read after this, which is why the length is settled
            // first.
            if (keep < 0)
                return std::move(value);
            return trimEnd(text->left(keep));
        }
    }
    // Everything else, NULL included, goes to the copying overload.
    return Convert(std::as_const(value), form, column);
}

ValueKind FillValues::FieldKind(const FillType &type)
{
    // The kind has to agree with what `convertUnchecked` returns for the same family, for instance
    // `DateTime` for a plain date.
    switch (type.Family()) {
    case FillFamily::Integer:
        if (type.Name() == QLatin1StringView("tinyint"))
            return ValueKind::Byte;
        if (type.Name() == QLatin1StringView("smallint"))
            return ValueKind::Int16;
        if (type.Name() == QLatin1StringView("int"))
            return ValueKind::Int32;
        // An integer type with any other name counts as 64-bit.
        return ValueKind::Int64;
    case FillFamily::Decimal: return ValueKind::Decimal;
    case FillFamily::Float: return type.Name() == QLatin1StringView("real") ? ValueKind::Single : ValueKind::Double;
    case FillFamily::Bit: return ValueKind::Boolean;
    case FillFamily::Binary: return ValueKind::Bytes;
    case FillFamily::Date:
    case FillFamily::DateTime: return ValueKind::DateTime;
    case FillFamily::DateTimeOffset: return ValueKind::DateTimeOffset;
    case FillFamily::Time: return ValueKind::TimeSpan;
    case FillFamily::Guid: return ValueKind::Guid;
    // XML is made as escaped text and variants as cut text, so both are `Text`. The last two
    // families have no conversion and get the same kind.
    case FillFamily::Text:
    case FillFamily::Xml:
    case FillFamily::Variant:
    case FillFamily::RowVersion:
    case FillFamily::Unsupported: break;
    }
    return ValueKind::Text;
}

QString FillValues::Key(const FillValue &value, const ColumnForm &form)
{
    // NULL has a key of its own, one U+0000, so it differs from an empty text while two NULLs are
    // equal, as in a SQL Server unique index. Offset values compare by their UTC instant: 10:00 at
    // +02:00 equals 08:00 at +00:00. Whole numbers use their plain digits, so 5 has one key
    // whatever its width.
    return std::visit(Overloaded{
                          [](std::monostate) { return QString(QChar(u'\0')); },
                          [&](const QString &text) { return textKey(text, form); },
                          [](const QByteArray &bytes) { return hexUpper(bytes); },
                          [](bool flag) { return flag ? QStringLiteral("True") : QStringLiteral("False"); },
                          [](const core::Decimal &number) { return decimalKey(number); },
                          [&](const core::DateTime &time) { return dateTimeKey(time, form.Type()); },
                          [](const core::DateTimeOffset &time) { return ticksKey(time.UtcTicks()); },
                          [&](const auto &) { return Text(value); },
                      },
                      value);
}

QString FillValues::Key(std::span<const FillValue> values, std::span<const ColumnForm> forms)
{
    // Stands in for values beyond the last form, so a short or empty span of forms is allowed.
    static const ColumnForm untyped;
    QString key;
    for (size_t i = 0; i < values.size(); ++i) {
        // The separator keeps neighbouring values apart: without it ("a", "bc") and ("ab", "c")
        // would both give "ABC".
        if (i > 0)
            key += QChar(u'\x01');
        key += Key(values[i], i < forms.size() ? forms[i] : untyped);
    }
    return key;
}

std::optional<QString> FillValues::Display(const FillValue &value)
{
    // NULL gives no text at all, so a caller can tell it from an empty text.
    return std::visit(Overloaded{
                          [](std::monostate) -> std::optional<QString> { return std::nullopt; },
                          [](const QByteArray &bytes) -> std::optional<QString> { return QStringLiteral("0x") + hexUpper(bytes); },
                          [](bool flag) -> std::optional<QString> { return flag ? QStringLiteral("1") : QStringLiteral("0"); },
                          [](const core::DateTime &time) -> std::optional<QString> {
                              // A midnight is shown as a date alone, whatever column type it came
                              // from.
                              if (time.Ticks() % TimeSpan::TicksPerDay == 0)
                                  return time.ToString(u"yyyy-MM-dd");
                              return time.ToString(u"yyyy-MM-dd HH:mm:ss.FFFFFFF");
                          },
                          [](const core::DateTimeOffset &time) -> std::optional<QString> {
                              return time.ToString(u"yyyy-MM-dd HH:mm:ss.FFFFFFF zzz");
                          },
                          [](const core::TimeSpan &span) -> std::optional<QString> {
                              // The escaped point is a literal and stays when the fraction is
                              // zero, so "10:30:00." loses it below.
                              QString text = span.ToString(u"hh\\:mm\\:ss\\.FFFFFFF");
                              if (text.endsWith(u'.'))
                                  text.chop(1);
                              return text;
                          },
                          [&](const auto &) -> std::optional<QString> { return Text(value); },
                      },
                      value);
}

QString FillValues::Text(const FillValue &value)
{
    // This is the text that `Decimal`, `Date`, `Boolean` and `Bytes` fall back on. NULL becomes an
    // empty text, and a flag becomes a word that `Boolean` can read back.
    return std::visit(Overloaded{
                          [](std::monostate) { return QString(); },
                          [](const QString &text) { return text; },
                          [](quint8 n) { return QString::number(n); },
                          [](qint16 n) { return QString::number(n); },
                          [](qint32 n) { return QString::number(n); },
                          [](qint64 n) { return QString::number(n); },
                          [](const core::Decimal &number) { return number.ToString(); },
                          [](float number) { return core::FloatToRoundTrip(number); },
                          [](double number) { return core::DoubleToRoundTrip(number); },
                          [](bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); },
                          [](const QByteArray &bytes) { return hexUpper(bytes); },
                          [](const core::DateTime &time) {
                              // Fractions of a second are dropped here, so two different times can
                              // share this text; `Key` therefore builds its own for dates.
                              if (time.Ticks() % TimeSpan::TicksPerDay == 0)
                                  return time.ToString(u"yyyy-MM-dd");
                              return time.ToString(u"yyyy-MM-dd HH:mm:ss");
                          },
                          [](const core::DateTimeOffset &time) { return time.ToString(u"MM/dd/yyyy HH:mm:ss zzz"); },
                          [](const core::TimeSpan &span) { return span.ToString(); },
                          [](const core::Guid &guid) { return guid.ToString(); },
                      },
                      value);
}

FillValue FillValues::FromSql(const tds::SqlValue &value)
{
    // A plain date becomes the midnight that starts its day, and a time of day becomes a span. A
    // value the reader could not decode throws with its reason; the others are passed on with
    // their type.
    return std::visit(Overloaded{
                          [](std::monostate) -> FillValue { return std::monostate(); },
                          [](const core::Date &date) -> FillValue {
                              return core::DateTime(qint64(date.DayNumber()) * TimeSpan::TicksPerDay);
                          },
                          [](const core::TimeOfDay &time) -> FillValue { return time.ToTimeSpan(); },
                          [](const tds::SqlUnreadable &unreadable) -> FillValue {
                              throw PlentorException(unreadable.reason);
                          },
                          [](const auto &other) -> FillValue { return other; },
                      },
                      value);
}

tds::SqlValue FillValues::ToSql(const FillValue &value)
{
    return std::visit(Overloaded{
                          [](std::monostate) -> tds::SqlValue { return std::monostate(); },
                          [](const core::TimeSpan &span) -> tds::SqlValue {
                              // The range is half-open: 23:59:59.9999999 passes, while a full 24
                              // hours is refused.
                              if (span.Ticks() < 0 || span.Ticks() >= TimeSpan::TicksPerDay)
                                  throw PlentorException(
                                      QStringLiteral("The time span %1 is not a time of day.").arg(span.ToString()));
                              return core::TimeOfDay::FromTicks(span.Ticks());
                          },
                          [](const auto &other) -> tds::SqlValue { return other; },
                      },
                      value);
}

FillValue FillValues::Integer(const FillValue &value, const FillType &type)
{
    // `wholeOf` uses `min` and `max` for values that are not whole numbers already, so both are
    // filled in from the type.
    ColumnForm::Bounds bounds = ColumnForm::BoundsOf(type);
    bounds.min = type.MinValue();
    bounds.max = type.MaxValue();
    return wholeOf(value, bounds);
}

core::Decimal FillValues::Decimal(const FillValue &value)
{
    // A flag needs its own case, since its text would be "true", which is no number. Types without
    // a case are parsed from their text, and a failure there is left to the caller.
    return std::visit(Overloaded{
                          [](const core::Decimal &number) { return number; },
                          [](double number) { return core::Decimal::FromDouble(number); },
                          [](float number) { return core::Decimal::FromFloat(number); },
                          [](quint8 n) { return core::Decimal(int(n)); },
                          [](qint16 n) { return core::Decimal(int(n)); },
                          [](qint32 n) { return core::Decimal(n); },
                          [](qint64 n) { return core::Decimal(static_cast<long long>(n)); },
                          [](bool flag) { return core::Decimal(flag ? 1 : 0); },
                          [&](const auto &) { return core::Decimal::Parse(Text(value)); },
                      },
                      value);
}

// Both limits are themselves allowed values.
core::Decimal FillValues::Clamp(const core::Decimal &number, const FillType &type)
{
    if (number < type.MinValue())
        return type.MinValue();
    if (number > type.MaxValue())
        return type.MaxValue();
    return number;
}

bool FillValues::Boolean(const FillValue &value)
{
    if (auto flag = std::get_if<bool>(&value))
        return *flag;
    if (auto text = std::get_if<QString>(&value)) {
        // Case and surrounding white space do not matter, but only these eight words count: the
        // text "2" throws, while the number 2 is true.
        const QString word = core::ToLowerInvariant(QStringView(*text).trimmed());
        if (word == u"1" || word == u"y" || word == u"yes" || word == u"true")
            return true;
        if (word == u"0" || word == u"n" || word == u"no" || word == u"false")
            return false;
        throw core::FormatError(QStringLiteral("value"), QStringLiteral("The text is not a truth value."));
    }
    // Any number but zero is true, 0.5 included.
    return !Decimal(value).IsZero();
}

core::DateTime FillValues::Date(const FillValue &value)
{
    if (auto time = std::get_if<core::DateTime>(&value))
        return *time;
    // The clock time is taken as it stands, without shifting it to UTC.
    if (auto time = std::get_if<core::DateTimeOffset>(&value))
        return time->ClockDateTime();
    const auto parsed = core::ParseDateTime(Text(value));
    if (!parsed)
        throw core::FormatError(QStringLiteral("value"), QStringLiteral("The text is not a date and time."));
    // The clock time as written: a zone in the text moves nothing, and a time alone falls on
    // SQL Server's day zero rather than on this machine's today.
    const qint64 ticks = parsed->clockTicks + (parsed->hasDate ? 0 : TicksTo1900);
    // Checked before the `DateTime` is built. A text with a time alone, such as "08:30", has by
    // now become 1900-01-01 08:30.
    if (ticks < 0 || ticks > core::DateTime::MaxTicks)
        throw core::OverflowError(QStringLiteral("The date is out of range."));
    return core::DateTime(ticks);
}

core::DateTime FillValues::ClampDate(const core::DateTime &value, const FillType &type)
{
    if (value.Ticks() < type.MinDate().Ticks())
        return type.MinDate();
    if (value.Ticks() > type.MaxDate().Ticks())
        return type.MaxDate();
    return value;
}

core::DateTime FillValues::Round(const core::DateTime &value, const FillType &type)
{
    // The scale sets the step unless the type's name overrides it below. A datetime is cut to
    // whole milliseconds, which is finer than the 1/300 s it stores, so `dateTimeKey` converts
    // again when it compares.
    qint64 step = stepOf(type.Scale());
    if (type.Name() == u"smalldatetime")
        step = TimeSpan::TicksPerMinute;
    else if (type.Name() == u"datetime")
        step = TimeSpan::TicksPerMillisecond;
    return core::DateTime(value.Ticks() - value.Ticks() % step, value.Kind());
}

core::TimeSpan FillValues::Time(const FillValue &value, const FillType &type)
{
    // Throws, like the conversion of a time column, when the span is not within one day.
    return timeOf(value, stepOf(type.Scale()));
}

QByteArray FillValues::Bytes(const FillValue &value, std::optional<qint32> length)
{
    QByteArray bytes;
    if (auto given = std::get_if<QByteArray>(&value)) {
        bytes = *given;
    } else if (auto guid = std::get_if<core::Guid>(&value)) {
        bytes = guid->toQByteArray();
    } else {
        const QString text = Text(value);
        // Only the prefix marks hexadecimal: "0xFF" is one byte, while "FF" is its two letters in
        // UTF-8. "0x" alone gives no bytes, and an odd number of digits throws. Numbers arrive
        // here as their digits, so 12 becomes 0x31 0x32.
        if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
            bytes = fromHex(QStringView(text).mid(2));
        else
            bytes = text.toUtf8();
    }
    // Longer data is cut without an error and shorter data is not padded; no length or a negative
    // one leaves it whole.
    if (length && *length >= 0 && bytes.size() > *length)
        bytes.truncate(*length);
    return bytes;
}

QString FillValues::Cut(const QString &text, const ColumnForm &form)
{
    const qsizetype keep = unitsKept(text, form);
    // Trailing white space goes only when something was cut: "ab  cd" at length 4 becomes "ab",
    // while "ab  " fits and keeps its blanks.
    return keep < 0 ? text : trimEnd(text.left(keep));
}

} // namespace vintrell::engine
