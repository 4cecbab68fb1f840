/*
 * Writes column types and row values in the form a TDS bulk load expects. bulkColumnUse decides
 * whether a column takes part, writeBulkTypeInfo declares its type, and writeBulkValue writes each
 * value by handing it to the writer for that type. The declaration and the value writers must
 * agree on the length prefix, or the server would misread everything that follows. A writer
 * returns an empty string on success and otherwise the reason for a refusal; it makes its checks
 * before its first byte, so a refused value leaves nothing in the buffer.
 */
#include "sql/tds/detail/bulkwriter.h"

#include "core/sqlclock.h"
#include "sql/tds/codepage.h"
#include "sql/tds/detail/valuecodec.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace vintrell::tds::detail {

namespace {

// Bits of the flags word that the server sends with each column's metadata.
constexpr quint16 FlagNullable = 0x0001;
constexpr quint16 FlagComputed = 0x0020;
/// The user type SQL Server gives rowversion (timestamp) columns.
constexpr quint32 UserTypeTimestamp = 0x0050;
/// datetime counts days from 1900-01-01: 1753-01-01 is the first, 9999-12-31 the last.
constexpr qint64 FirstDateTimeDay = -53690;
constexpr qint64 LastDateTimeDay = 2958463;
/// 2079-06-06, the last day of smalldatetime.
constexpr qint64 LastSmallDateTimeDay = 65535;
/// The longest text a sql_variant holds: 8000 bytes of UTF-16.
constexpr qsizetype VariantMaxChars = 4000;

// These groups join a fixed-length type with its nullable form, as both are declared in the
// nullable form and their values are written alike.
bool isInt(quint8 t) { return t == TypeInt1 || t == TypeInt2 || t == TypeInt4 || t == TypeInt8 || t == TypeIntN; }
bool isFloat(quint8 t) { return t == TypeFloat4 || t == TypeFloat8 || t == TypeFloatN; }
bool isMoney(quint8 t) { return t == TypeMoney || t == TypeMoney4 || t == TypeMoneyN; }
bool isDateTime(quint8 t) { return t == TypeDateTime || t == TypeDateTime4 || t == TypeDateTimeN; }
bool isDecimal(quint8 t)
{
    return t == TypeDecimal || t == TypeNumeric || t == TypeDecimalN || t == TypeNumericN;
}
bool isAnsi(quint8 t) { return t == TypeBigVarChar || t == TypeBigChar || t == TypeVarChar || t == TypeChar; }
bool isBinary(quint8 t) { return t == TypeBigVarBinary || t == TypeBigBinary || t == TypeVarBinary || t == TypeBinary; }
// Types of this length kind travel as PLP: a total length, then chunks, then an end mark.
bool isMax(const TypeInfo &t) { return t.lengthKind == LengthKind::Plp; }
/// CLR types of unlimited size (geography, geometry) declare 0xFFFF; others (hierarchyid) a size.
bool isLargeUdt(const TypeInfo &t) { return t.maxLength == 0xFFFF; }

// The types that have a value writer here. A type added to this list also needs a branch in
// writeBulkTypeInfo and in writeBulkValue; types outside it, such as CLR types, can only be
// written as null.
bool writable(quint8 t)
{
    return isInt(t) || t == TypeBit || t == TypeBitN || isFloat(t) || isDecimal(t) || isMoney(t) || isDateTime(t)
           || t == TypeDateN || t == TypeTimeN || t == TypeDateTime2N || t == TypeDateTimeOffsetN || t == TypeGuid
           || isAnsi(t) || t == TypeNVarChar || t == TypeNChar || isBinary(t) || t == TypeText || t == TypeNText
           || t == TypeImage || t == TypeXml || t == TypeVariant;
}

constexpr int MaxPrecision = 38;

/// 10^0 .. 10^38: a decimal of precision p holds magnitudes below 10^p.
constexpr std::array<unsigned __int128, MaxPrecision + 1> PowersOfTen = [] {
    std::array<unsigned __int128, MaxPrecision + 1> powers{};
    unsigned __int128 p = 1;
    for (auto &x : powers) {
        x = p;
        // The last round stores 10^38, which fits into 128 bits. This product then wraps, which is
        // defined for an unsigned type, and is never stored.
        p *= 10;
    }
    return powers;
}();

int decimalLength(quint8 precision)
{
    // One sign byte plus 4, 8, 12 or 16 bytes of magnitude: 10^9 is below 2^32, 10^19 below 2^64,
    // 10^28 below 2^96 and 10^38 below 2^128.
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

// A bool is not taken as a number, so it is refused for integer, float, decimal and money columns.
std::optional<qint64> integerOf(const SqlValue &v)
{
    if (auto p = std::get_if<quint8>(&v)) return *p;
    if (auto p = std::get_if<qint16>(&v)) return *p;
    if (auto p = std::get_if<qint32>(&v)) return *p;
    if (auto p = std::get_if<qint64>(&v)) return *p;
    return std::nullopt;
}

/// Date-time ticks of a date-time, or of a date at midnight.
std::optional<qint64> ticksOf(const SqlValue &v)
{
    if (auto p = std::get_if<core::DateTime>(&v)) return p->Ticks();
    if (auto p = std::get_if<core::Date>(&v)) return qint64(p->DayNumber()) * TicksPerDay;
    return std::nullopt;
}

qint64 unitOfScale(quint8 scale)
{
    // The number of 100 ns ticks in one unit of the scale: scale 7 gives 1, scale 3 multiplies
    // four times and gives 10000, which is a millisecond.
    qint64 unit = 1;
    for (int i = scale; i < 7; ++i)
        unit *= 10;
    return unit;
}

// Values are written from where they already are: no array is made per value.
void writePlp(ByteWriter &w, const char *data, qsizetype size)
{
    w.u64(quint64(size));
    // A chunk length of zero is the end mark itself, so an empty value must go without a chunk:
    // its total of 0 is followed by the one end mark below.
    if (size > 0) {
        w.u32(quint32(size));
        w.raw(data, size);
    }
    w.u32(0);
}

void writePlp(ByteWriter &w, const QByteArray &bytes)
{
    writePlp(w, bytes.constData(), bytes.size());
}

/// text, ntext and image values: a dummy text pointer and time stamp, then the length.
void writeLong(ByteWriter &w, const char *data, qsizetype size)
{
    static const char pointerAndStamp[24] = {char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF),
                                             char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF),
                                             char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF),
                                             char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF)};
    // The length of the text pointer alone; the 24 bytes after it are 16 of pointer and 8 of time
    // stamp. A zero in this place is how writeNull marks a null.
    w.u8(16);
    w.raw(pointerAndStamp, sizeof pointerAndStamp);
    w.u32(quint32(size));
    w.raw(data, size);
}

void writeLong(ByteWriter &w, const QByteArray &bytes)
{
    writeLong(w, bytes.constData(), bytes.size());
}

void pad(ByteWriter &w, qsizetype count, char byte)
{
    for (qsizetype i = 0; i < count; ++i)
        w.u8(quint8(byte));
}

void writeNull(ByteWriter &w, const TypeInfo &t)
{
    // A null has the shape of the declared type, not of the column's own. CLR columns are declared
    // as varbinary, so they take the PLP null when of unlimited size and the two-byte 0xFFFF
    // otherwise.
    switch (writable(t.type) ? t.lengthKind : isLargeUdt(t) ? LengthKind::Plp : LengthKind::UShort) {
    case LengthKind::Plp: w.u64(PlpNull); break;
    case LengthKind::UShort: w.u16(0xFFFF); break;
    case LengthKind::Variant: w.u32(0); break;
    default: w.u8(0); break; // a zero length byte, or an empty text pointer
    }
}

QString kindOf(const SqlValue &v)
{
    // Looked up by the variant's index, so the names must stay in the order of the alternatives of
    // SqlValue, and a new alternative needs a name here.
    static const char *names[] = {"null", "bool", "tinyint", "smallint", "int", "bigint", "real", "float", "decimal",
                                  "text", "binary", "guid", "date", "time", "date-time", "date-time with offset",
                                  "unreadable"};
    return QString::fromLatin1(names[v.index()]);
}

QString wrongKind(const TypeInfo &t, const SqlValue &v)
{
    return QStringLiteral("a %1 value cannot go into a %2 column").arg(kindOf(v), sqlTypeName(t));
}

QString outOfRange(const TypeInfo &t, const SqlValue &v)
{
    return QStringLiteral("%1 is out of range for %2").arg(toText(v), sqlTypeName(t));
}

QString writeInteger(ByteWriter &w, const TypeInfo &t, const SqlValue &v)
{
    const auto i = integerOf(v);
    if (!i)
        return wrongKind(t, v);
    // The width comes from the column, not from the value: a bigint value of 200 goes into a
    // tinyint column, while 256 and -1 are refused, as tinyint is unsigned.
    const int n = int(t.maxLength);
    const qint64 x = *i;
    const bool fits = n == 8 || (n == 1 ? (x >= 0 && x <= 255) : n == 2 ? (x >= -32768 && x <= 32767)
                                                                 : (x >= INT32_MIN && x <= INT32_MAX));
    if (!fits)
        return outOfRange(t, v);
    w.u8(quint8(n));
    // Once the range is checked, the low n bytes of the two's complement form hold the same
    // number, negative ones included.
    w.le(quint64(x), n);
    return {};
}

QString writeFloat(ByteWriter &w, const TypeInfo &t, const SqlValue &v)
{
    double d;
    if (auto f = std::get_if<float>(&v)) d = *f;
    else if (auto g = std::get_if<double>(&v)) d = *g;
    else if (auto i = integerOf(v)) d = double(*i);
    else return wrongKind(t, v);
    // SQL Server's float and real have no form for NaN or the infinities.
    if (!std::isfinite(d))
        return QStringLiteral("%1 is not a finite number").arg(d);
    if (t.maxLength == 4) {
        // Checked as a double, because a greater value has no finite float to be narrowed to.
        if (std::fabs(d) > double(std::numeric_limits<float>::max()))
            return QStringLiteral("%1 is out of range for real").arg(d);
        w.u8(4);
        w.f32(float(d));
    } else {
        w.u8(8);
        w.f64(d);
    }
    return {};
}

std::optional<core::Decimal> decimalOf(const SqlValue &v)
{
    if (auto p = std::get_if<core::Decimal>(&v)) return *p;
    if (auto i = integerOf(v)) return core::Decimal(static_cast<long long>(*i));
    return std::nullopt;
}

QString writeDecimal(ByteWriter &w, const TypeInfo &t, const SqlValue &v)
{
    std::optional<core::Decimal> value = decimalOf(v);
    if (!value)
        return wrongKind(t, v);
    core::Decimal d = *value;
    // Excess decimals are rounded off before the range check, so the rounded value is the one that
    // must fit.
    if (d.Scale() > t.scale)
        d = core::Decimal::Round(d, t.scale);
    unsigned __int128 m = (unsigned __int128)d.Hi() << 64 | d.Low64();
    const unsigned __int128 limit = PowersOfTen[qMin<int>(t.precision, MaxPrecision)];
    // Brings the magnitude to the column's scale. For decimal(5,2) the limit is 100000: 12.3 goes
    // from 123 to 1230 and fits, while 1000 reaches 100000 and is refused.
    for (int s = d.Scale(); s < t.scale && m < limit; ++s) m *= 10;
    if (m >= limit)
        return QStringLiteral("%1 is out of range for %2").arg(d.ToString(), sqlTypeName(t));
    const int len = decimalLength(t.precision);
    w.u8(quint8(len));
    w.u8(d.IsNegative() ? 0 : 1);
    // The length includes the sign byte, so len - 1 bytes of magnitude follow. For length 13 these
    // are 8 low bytes here and 4 high ones below; lengths 5 and 9 need no high part.
    w.le(quint64(m), qMin(8, len - 1));
    if (len > 9)
        w.le(quint64(m >> 64), len - 9);
    return {};
}

// money is a 64-bit count of ten-thousandths (high half first), smallmoney a 32-bit one.
// Further decimals round half away from zero, as SQL Server rounds them.
QString writeMoney(ByteWriter &w, const TypeInfo &t, const SqlValue &v)
{
    std::optional<core::Decimal> value = decimalOf(v);
    if (!value)
        return wrongKind(t, v);
    core::Decimal d = *value;
    if (d.Scale() > 4)
        d = core::Decimal::Round(d, 4, core::MidpointRounding::AwayFromZero);
    __int128 m = (__int128)((unsigned __int128)d.Hi() << 64 | d.Low64());
    // Scales up to ten-thousandths: 12.5 is 125 with scale 1 and becomes 125000 after three
    // rounds.
    for (int s = d.Scale(); s < 4; ++s)
        m *= 10;
    if (d.IsNegative())
        m = -m;
    const bool small = t.maxLength == 4 || t.type == TypeMoney4;
    const __int128 lo = small ? INT32_MIN : std::numeric_limits<qint64>::min();
    const __int128 hi = small ? INT32_MAX : std::numeric_limits<qint64>::max();
    // The check follows the rounding, but the message shows the value as it was given.
    if (m < lo || m > hi)
        return QStringLiteral("%1 is out of range for %2").arg(value->ToString(), sqlTypeName(t));
    const quint64 bits = quint64(qint64(m));
    if (small) {
        w.u8(4);
        w.u32(quint32(bits));
    } else {
        w.u8(8);
        w.u32(quint32(bits >> 32));
        w.u32(quint32(bits));
    }
    return {};
}

// datetime keeps three-hundredths of a second, rounded to the nearest (half up, which may carry
// into the next day). smalldatetime keeps minutes: like SQL Server, it rounds to datetime first
// and then at 30 seconds, so 29.998 seconds round down and 29.999 up.
QString writeLegacyDateTime(ByteWriter &w, const TypeInfo &t, const SqlValue &v)
{
    const std::optional<qint64> ticks = ticksOf(v);
    if (!ticks)
        return wrongKind(t, v);
    if (t.maxLength == 4 || t.type == TypeDateTime4) {
        // Minutes counted from the first day of core::Date, so a minute rounded up past midnight
        // moves to the next day by the division alone. DaysTo1900 then shifts the count to the
        // days smalldatetime uses.
        const qint64 total = core::SmallDateTimeMinutesOf(*ticks);
        const qint64 days = total / 1440 - DaysTo1900;
        const qint64 minutes = total % 1440;
        if (days < 0 || days > LastSmallDateTimeDay)
            return outOfRange(t, v);
        w.u8(4);
        w.u16(quint16(days));
        w.u16(quint16(minutes));
        return {};
    }
    const qint64 units = core::ThreeHundredthsOf(*ticks);
    const qint64 days = units / core::ThreeHundredthsPerDay - DaysTo1900;
    const qint64 inDay = units % core::ThreeHundredthsPerDay;
    // Tested after rounding: 9999-12-31 23:59:59.999 rounds up to midnight, day 2958464, and is
    // refused.
    if (days < FirstDateTimeDay || days > LastDateTimeDay)
        return outOfRange(t, v);
    w.u8(8);
    // Days before 1900 are negative and are sent as the bits of a signed 32-bit number.
    w.u32(quint32(qint32(days)));
    w.u32(quint32(inDay));
    return {};
}

// time, datetime2 and datetimeoffset keep 10^-scale seconds, rounded half up.
QString writeScaledTime(ByteWriter &w, const TypeInfo &t, const SqlValue &v)
{
    const qint64 unit = unitOfScale(t.scale);
    const int timeBytes = timeLength(t.scale);
    // Only time wraps at midnight: for time(0), 23:59:59.6 gives 86400 seconds, and the remainder
    // by 86400 makes it 0. The types with a date carry into the next day below.
    if (t.type == TypeTimeN) {
        const core::TimeOfDay *time = std::get_if<core::TimeOfDay>(&v);
        if (!time)
            return wrongKind(t, v);
        // Like SQL Server, a time that rounds up to midnight becomes 00:00.
        const qint64 units = (time->Ticks() + unit / 2) / unit % (TicksPerDay / unit);
        w.u8(quint8(timeBytes));
        w.le(quint64(units), timeBytes);
        return {};
    }
    qint64 ticks;
    int offset = 0;
    if (t.type == TypeDateTimeOffsetN) {
        const core::DateTimeOffset *dto = std::get_if<core::DateTimeOffset>(&v);
        if (!dto)
            return wrongKind(t, v);
        // The date and time of a datetimeoffset travel in UTC, with the offset in minutes after
        // them; 12:00 +02:00 is sent as 10:00 and 120.
        ticks = dto->UtcTicks();
        offset = dto->OffsetMinutes();
    } else {
        const std::optional<qint64> t2 = ticksOf(v);
        if (!t2)
            return wrongKind(t, v);
        ticks = *t2;
    }
    // Rounded to the column's scale; a carry moves into the next day.
    const qint64 rounded = (ticks + unit / 2) / unit * unit;
    const qint64 days = rounded / TicksPerDay;
    // The ticks are tested for the lower end, because a division that truncates towards zero would
    // turn a time just before the first day into day 0. The upper end is tested after rounding,
    // which can carry past the last day.
    if (ticks < 0 || days > core::Date::MaxDayNumber)
        return outOfRange(t, v);
    const bool withOffset = t.type == TypeDateTimeOffsetN;
    // The length covers the time, 3 bytes of date and 2 of offset: a datetimeoffset(7) takes 5 + 3
    // + 2 = 10.
    w.u8(quint8(timeBytes + 3 + (withOffset ? 2 : 0)));
    w.le(quint64((rounded % TicksPerDay) / unit), timeBytes);
    w.le(quint64(days), 3);
    if (withOffset)
        w.u16(quint16(qint16(offset)));
    return {};
}

// char, varchar and text in the collation's code page; the declared length counts bytes.
QString writeAnsi(ByteWriter &w, const TypeInfo &t, const QString &text)
{
    const int codePage = t.collation.codePage();
    QByteArray bytes;
    try {
        // Encoded before any length check, as the limits below count bytes of the code page. In
        // UTF-8 "é" takes two bytes and does not fit a varchar(1).
        bytes = encodeCodePage(text, codePage);
    } catch (const std::runtime_error &) {
        return QStringLiteral("text in code page %1 cannot be written on this system").arg(codePage);
    }
    if (t.type == TypeText) {
        if (bytes.size() > MaxValueBytes)
            return QStringLiteral("the text takes more bytes than a text column holds");
        writeLong(w, bytes);
        return {};
    }
    if (isMax(t)) {
        if (bytes.size() > MaxValueBytes)
            return QStringLiteral("the text takes more bytes than %1 holds").arg(sqlTypeName(t));
        writePlp(w, bytes);
        return {};
    }
    if (bytes.size() > qsizetype(t.maxLength))
        return QStringLiteral("the text of %1 characters takes %2 bytes in code page %3, more than %4 holds")
            .arg(text.size()).arg(bytes.size()).arg(codePage).arg(sqlTypeName(t));
    // The fixed-length types are filled up to their declared size with spaces, and the length
    // written next includes them.
    const qsizetype padding = t.type == TypeBigChar || t.type == TypeChar ? qsizetype(t.maxLength) - bytes.size() : 0;
    w.u16(quint16(bytes.size() + padding));
    w.raw(bytes);
    pad(w, padding, ' ');
    return {};
}

QString writeUnicode(ByteWriter &w, const TypeInfo &t, const QString &text)
{
    const bool unlimited = isMax(t) || t.type == TypeXml || t.type == TypeNText;
    qsizetype padding = 0;
    if (unlimited) {
        // Each UTF-16 unit takes two bytes, so the limit in bytes is halved to compare it with a
        // count of units.
        if (text.size() > MaxValueBytes / 2)
            return QStringLiteral("the text of %1 characters is longer than %2 holds").arg(text.size()).arg(sqlTypeName(t));
    } else {
        // The declared length counts bytes: nchar(10) has 20 and holds 10 UTF-16 units. A
        // character outside the basic plane uses two of them.
        const qsizetype chars = t.maxLength / 2;
        if (text.size() > chars)
            return QStringLiteral("the text of %1 characters is longer than %2").arg(text.size()).arg(sqlTypeName(t));
        if (t.type == TypeNChar)
            padding = chars - text.size();
    }
    if (t.type == TypeNText || unlimited) {
        // The units are written as they lie in memory, which is the little-endian order of TDS
        // only on a little-endian machine.
        const char *utf16 = reinterpret_cast<const char *>(text.utf16());
        if (t.type == TypeNText)
            writeLong(w, utf16, text.size() * 2);
        else
            writePlp(w, utf16, text.size() * 2);
        return {};
    }
    // The common case: the UTF-16 goes straight from the text into the row, nchar padded with spaces.
    w.u16(quint16((text.size() + padding) * 2));
    w.utf16(text);
    for (qsizetype i = 0; i < padding; ++i)
        w.u16(0x0020);
    return {};
}

QString writeBinary(ByteWriter &w, const TypeInfo &t, const QByteArray &bytes)
{
    if (t.type == TypeImage) {
        writeLong(w, bytes);
        return {};
    }
    if (isMax(t)) {
        writePlp(w, bytes);
        return {};
    }
    if (bytes.size() > qsizetype(t.maxLength))
        return QStringLiteral("%1 bytes are longer than %2").arg(bytes.size()).arg(sqlTypeName(t));
    // binary is filled up with zero bytes to its declared size, while varbinary keeps the length
    // of the value.
    const qsizetype padding = t.type == TypeBigBinary || t.type == TypeBinary ? qsizetype(t.maxLength) - bytes.size() : 0;
    w.u16(quint16(bytes.size() + padding));
    w.raw(bytes);
    pad(w, padding, '\0');
    return {};
}

// A sql_variant carrying nvarchar: base type, property bytes (collation, then the byte length)
// and the UTF-16 text, after the value's four-byte length.
QString writeVariant(ByteWriter &w, const TypeInfo &t, const SqlValue &v)
{
    // Text is the only kind written into a sql_variant; numbers, dates and the rest are refused
    // and not converted.
    const QString *text = std::get_if<QString>(&v);
    if (!text)
        return wrongKind(t, v);
    if (text->size() > VariantMaxChars)
        return QStringLiteral("the text of %1 characters is longer than the %2 a sql_variant holds")
            .arg(text->size()).arg(VariantMaxChars);
    const quint16 bytes = quint16(text->size() * 2);
    // The length counts all that follows it: 2 bytes for the base type and the size of the
    // properties, 7 of properties (4 + 1 of collation, 2 of length) and the text. "ab" gives 2 + 7
    // + 4 = 13.
    w.u32(2 + 7 + quint32(bytes));
    w.u8(TypeNVarChar);
    w.u8(7);
    w.u32(t.collation.info);
    w.u8(t.collation.sortId);
    w.u16(bytes);
    w.utf16(*text);
    return {};
}

} // namespace

BulkColumnUse bulkColumnUse(const ColumnMeta &column)
{
    // The server makes the values of computed and rowversion columns itself, so they are left out
    // of the load.
    if ((column.flags & FlagComputed) != 0 || column.userType == UserTypeTimestamp)
        return BulkColumnUse::Skip;
    if (writable(column.type.type))
        return BulkColumnUse::Write;
    // A type without a writer can still take part if its column accepts nulls; otherwise there is
    // nothing that could be sent for it.
    return (column.flags & FlagNullable) != 0 ? BulkColumnUse::NullOnly : BulkColumnUse::Refuse;
}

QString bulkTypeName(const TypeInfo &t)
{
    if (writable(t.type))
        return sqlTypeName(t);
    // CLR types travel as the varbinary of their serialized form.
    return isLargeUdt(t) ? QStringLiteral("varbinary(max)") : QStringLiteral("varbinary(%1)").arg(t.maxLength);
}

void writeBulkTypeInfo(ByteWriter &w, const TypeInfo &t)
{
    // The nullable form is declared even for a NOT NULL column, since it gives each value a length
    // byte. An int column becomes TypeIntN with size 4; its values start with a 4, and a null is a
    // single 0.
    if (isInt(t.type)) {
        w.u8(TypeIntN); w.u8(quint8(t.maxLength));
    } else if (t.type == TypeBit || t.type == TypeBitN) {
        w.u8(TypeBitN); w.u8(1);
    } else if (isFloat(t.type)) {
        w.u8(TypeFloatN); w.u8(quint8(t.maxLength));
    } else if (isMoney(t.type)) {
        w.u8(TypeMoneyN); w.u8(quint8(t.maxLength));
    } else if (isDateTime(t.type)) {
        w.u8(TypeDateTimeN); w.u8(quint8(t.maxLength));
    } else if (isDecimal(t.type)) {
        w.u8(t.type == TypeNumeric || t.type == TypeNumericN ? TypeNumericN : TypeDecimalN);
        // The size is the same one writeDecimal puts before each value: decimal(18,2) declares 9,
        // 18 and 2.
        w.u8(quint8(decimalLength(t.precision))); w.u8(t.precision); w.u8(t.scale);
    } else if (t.type == TypeNVarChar || t.type == TypeNChar) {
        // 0xFFFF stands for max and announces PLP values, so this test must be the same one that
        // makes writeUnicode and writeNull choose PLP.
        w.u8(t.type); w.u16(isMax(t) ? 0xFFFF : quint16(t.maxLength));
        w.u32(t.collation.info); w.u8(t.collation.sortId);
    } else if (isAnsi(t.type)) {
        // The older char and varchar types are declared in their big forms, whose values have the
        // two-byte length that writeAnsi writes. Fixed and variable length stay apart, as
        // writeAnsi pads only the fixed ones.
        w.u8(t.type == TypeBigChar || t.type == TypeChar ? TypeBigChar : TypeBigVarChar);
        w.u16(isMax(t) ? 0xFFFF : quint16(t.maxLength));
        w.u32(t.collation.info); w.u8(t.collation.sortId);
    } else if (isBinary(t.type)) {
        // As with text, the older types move to the forms with a two-byte length, and the fixed
        // one remains fixed.
        w.u8(t.type == TypeBigBinary || t.type == TypeBinary ? TypeBigBinary : TypeBigVarBinary);
        w.u16(isMax(t) ? 0xFFFF : quint16(t.maxLength));
    } else if (t.type == TypeText || t.type == TypeNText) {
        w.u8(t.type); w.u32(t.maxLength);
        w.u32(t.collation.info); w.u8(t.collation.sortId);
    } else if (t.type == TypeImage) {
        w.u8(t.type); w.u32(t.maxLength);
    } else if (t.type == TypeXml) {
        // Bulk load refuses the xml type itself: its values go as nvarchar(max).
        w.u8(TypeNVarChar); w.u16(0xFFFF); w.u32(0); w.u8(0);
    } else if (t.type == TypeVariant) {
        w.u8(TypeVariant); w.u32(t.maxLength);
    } else if (t.type == TypeDateN) {
        w.u8(TypeDateN);
    } else if (t.type == TypeTimeN || t.type == TypeDateTime2N || t.type == TypeDateTimeOffsetN) {
        // Only the scale is declared; the server derives the number of time bytes from it, so it
        // must be the scale writeScaledTime rounds to.
        w.u8(t.type); w.u8(t.scale);
    } else if (t.type == TypeGuid) {
        w.u8(TypeGuid); w.u8(16);
    } else {
        // CLR types end up here. They are declared as varbinary, but only their nulls get past
        // writeBulkValue.
        w.u8(TypeBigVarBinary); w.u16(isLargeUdt(t) ? 0xFFFF : quint16(t.maxLength));
    }
}

QString writeBulkValue(ByteWriter &w, const TypeInfo &t, const SqlValue &v)
{
    // Taken first for all types, because the writers below would report a null as a value of the
    // wrong kind.
    if (isNull(v)) {
        writeNull(w, t);
        return {};
    }
    if (isInt(t.type))
        return writeInteger(w, t, v);
    if (t.type == TypeBit || t.type == TypeBitN) {
        // A bit column takes a bool only; an integer 0 or 1 is refused.
        const bool *b = std::get_if<bool>(&v);
        if (!b)
            return wrongKind(t, v);
        w.u8(1);
        w.u8(*b ? 1 : 0);
        return {};
    }
    if (isFloat(t.type))
        return writeFloat(w, t, v);
    if (isDecimal(t.type))
        return writeDecimal(w, t, v);
    if (isMoney(t.type))
        return writeMoney(w, t, v);
    if (isDateTime(t.type))
        return writeLegacyDateTime(w, t, v);
    if (t.type == TypeTimeN || t.type == TypeDateTime2N || t.type == TypeDateTimeOffsetN)
        return writeScaledTime(w, t, v);
    if (t.type == TypeDateN) {
        // A date-time gives its day, as the date of a date-time column would.
        const std::optional<qint64> ticks = ticksOf(v);
        if (!ticks)
            return wrongKind(t, v);
        w.u8(3);
        // The whole days since 0001-01-01 in three bytes; the division drops the time of day
        // without rounding, so 23:59 stays on its day.
        w.le(quint64(*ticks / TicksPerDay), 3);
        return {};
    }
    if (t.type == TypeGuid) {
        const core::Guid *g = std::get_if<core::Guid>(&v);
        if (!g)
            return wrongKind(t, v);
        w.u8(16);
        // The array returned by ToByteArray lives until the end of this statement, so its data
        // must be copied into the writer within it.
        w.raw(reinterpret_cast<const char *>(g->ToByteArray().data()), 16);
        return {};
    }
    if (isAnsi(t.type) || t.type == TypeText || t.type == TypeNVarChar || t.type == TypeNChar || t.type == TypeNText
        || t.type == TypeXml) {
        const QString *s = std::get_if<QString>(&v);
        if (!s)
            return wrongKind(t, v);
        // The column decides the encoding: the same text goes out in the collation's code page for
        // char, varchar and text, and as UTF-16 for the others, xml included.
        return isAnsi(t.type) || t.type == TypeText ? writeAnsi(w, t, *s) : writeUnicode(w, t, *s);
    }
    if (isBinary(t.type) || t.type == TypeImage) {
        const QByteArray *b = std::get_if<QByteArray>(&v);
        if (!b)
            return wrongKind(t, v);
        return writeBinary(w, t, *b);
    }
    if (t.type == TypeVariant)
        return writeVariant(w, t, v);
    // Reached by a value that is not null in a column of a type without a writer, such as a CLR
    // type.
    return QStringLiteral("bulk copy cannot write %1 values").arg(sqlTypeName(t));
}

} // namespace vintrell::tds::detail
