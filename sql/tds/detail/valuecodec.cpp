/*
 * Turns the bytes of SQL Server values into `SqlValue`. `readValue` strips the length prefix that
 * the type's `LengthKind` calls for and hands the bare content to `decodeContent`, which picks the
 * form by wire type and checks the length. A sql_variant goes through `decodeVariant`, which
 * builds an inner `TypeInfo` and comes back to `decodeContent`. `readValueInto` takes the same
 * road but can refill storage the caller already has, and `hasWholeValue` walks the same prefixes
 * without decoding. A change to the framing in `readValue` therefore has to be made in those two
 * as well.
 */
#include "sql/tds/detail/valuecodec.h"

#include <cstring>

namespace vintrell::tds::detail {

namespace {

// Being `[[noreturn]]`, it can end a `case` of `decodeContent` without a `break` or a fall into
// the next type.
[[noreturn]] void badLength(const TypeInfo &t, qsizetype len)
{
    throw MalformedData(QStringLiteral("A %1 value has the impossible length %2.")
                            .arg(sqlTypeName(t)).arg(len).toStdString());
}

// Little-endian, for `n` up to 8: the bytes 34 12 give 0x1234. Going byte by byte makes it
// independent of alignment and host byte order, and the `quint8` cast keeps a byte of 0x80 or more
// from being sign-extended. The result is unsigned, so callers cast it to the width they need to
// get a sign.
quint64 leBytes(const char *p, int n)
{
    quint64 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

// Gives 1 for zero and for a negative `n`; 18 is the largest `n` whose result fits.
qint64 pow10(int n)
{
    qint64 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

// A decimal from its wire magnitude; one of more than 96 bits (or a scale above 28) keeps its
// trailing zeros only as long as needed, and is unreadable when it still does not fit.
SqlValue decimalOf(unsigned __int128 magnitude, int scale, bool negative)
{
    // The value 1.5 at scale 30 arrives as 15 followed by 29 zeros. Two zeros go, the scale
    // reaches 28, the magnitude then fits in 96 bits and the loop stops. Dividing only while the
    // last digit is 0 keeps the value exact; nothing is rounded.
    while ((scale > core::Decimal::MaxScale || (magnitude >> 96) != 0) && scale > 0 && magnitude % 10 == 0) {
        magnitude /= 10;
        --scale;
    }
    if (scale > core::Decimal::MaxScale || (magnitude >> 96) != 0) {
        // Reported as a value and not thrown, so one such decimal does not stop the rest of the
        // row from being read. The digits are made by hand because `QString::number` takes no
        // 128-bit integer.
        QString digits;
        unsigned __int128 v = magnitude;
        do {
            digits.prepend(QChar(u'0' + int(v % 10)));
            v /= 10;
        } while (v != 0);
        return SqlUnreadable{QStringLiteral("The decimal value with the digits %1 and scale %2 has more than the 28 "
                                            "significant digits this application can hold.").arg(digits).arg(scale)};
    }
    // The three 32-bit words go in from lowest to highest. Testing the magnitude keeps a zero with
    // a negative sign from becoming a negative zero.
    return core::Decimal::FromParts(std::uint32_t(magnitude), std::uint32_t(magnitude >> 32),
                                    std::uint32_t(magnitude >> 64), negative && magnitude != 0, scale);
}

// Money is a whole number of ten-thousandths: 12345 is 1.2345. Adding 1 before negating and again
// afterwards gives the right magnitude for the lowest qint64 too, whose plain negation would
// overflow.
SqlValue moneyOf(qint64 v)
{
    const bool negative = v < 0;
    const unsigned __int128 magnitude = negative ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
    return decimalOf(magnitude, 4, negative);
}

SqlValue dateTimeOf(qint64 ticks)
{
    if (ticks < 0 || ticks > core::DateTime::MaxTicks)
        throw MalformedData("A date-time value is out of range.");
    return core::DateTime(ticks);
}

// Scales a count of 10^-scale seconds to ticks of 100 ns: at scale 3, 45296789 becomes
// 452967890000, which is 12:34:56.789. The scale must not be above 7, since `pow10` would then
// leave the count as it is. With the lengths `timeLength` gives, the product stays far inside a
// qint64.
qint64 timeTicks(const char *p, int n, quint8 scale)
{
    return qint64(leBytes(p, n)) * pow10(7 - scale);
}

// Layout: the inner type id, a byte with the size of the properties, the properties, then the
// content up to the end. The properties stand in for the TYPE_INFO a column would have supplied.
SqlValue decodeVariant(const char *p, qsizetype len)
{
    if (len < 2)
        badLength(TypeInfo{}, len);
    ByteReader r(p, len);
    TypeInfo inner;
    inner.type = r.u8();
    const quint8 propLength = r.u8();
    if (propLength > r.remaining())
        throw MalformedData("A sql_variant value has properties past its end.");
    // A reader of their own keeps the properties from running into the content, and `r` lands on
    // the content even if some of them go unread.
    ByteReader props(r.current(), propLength);
    r.skip(propLength);
    try {
        switch (inner.type) {
        case TypeDecimalN: case TypeNumericN:
            inner.precision = props.u8();
            inner.scale = props.u8();
            if (inner.precision > 38 || inner.scale > inner.precision)
                throw MalformedData("A sql_variant decimal has an impossible precision.");
            break;
        case TypeTimeN: case TypeDateTime2N: case TypeDateTimeOffsetN:
            inner.scale = props.u8();
            if (inner.scale > 7)
                throw MalformedData("A sql_variant time has a scale above 7.");
            break;
        case TypeBigVarChar: case TypeBigChar: case TypeNVarChar: case TypeNChar:
            // The collation comes first, then the maximum length.
            inner.collation.info = props.u32();
            inner.collation.sortId = props.u8();
            inner.maxLength = props.u16();
            break;
        case TypeBigVarBinary: case TypeBigBinary:
            inner.maxLength = props.u16();
            break;
        case TypeInt1: case TypeBit: case TypeInt2: case TypeInt4: case TypeInt8: case TypeDateTime4:
        case TypeFloat4: case TypeFloat8: case TypeMoney: case TypeMoney4: case TypeDateTime:
        case TypeGuid: case TypeDateN:
            break;
        default:
            throw MalformedData("A sql_variant holds a type it cannot hold.");
        }
    } catch (const NeedMoreData &) {
        // The whole variant is already in hand, so running out here means bad data; passed on as
        // `NeedMoreData` it would look like input still to come.
        throw MalformedData("A sql_variant value has too few properties.");
    }
    inner.lengthKind = LengthKind::Byte;
    // The content has no length prefix: it is whatever follows the properties. The switch above
    // refuses `TypeVariant`, so this goes only one level deep.
    return decodeContent(inner, r.current(), r.remaining());
}

} // namespace

// The fewest bytes that hold a day's count: 8640000 hundredths fit in 3 bytes, 864000000 units at
// scale 4 fit in 4, and 864000000000 at scale 7 need 5.
int timeLength(quint8 scale)
{
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

SqlValue decodeContent(const TypeInfo &t, const char *p, qsizetype len)
{
    switch (t.type) {
    case TypeNull:
        return std::monostate{};
    case TypeInt1: case TypeInt2: case TypeInt4: case TypeInt8: case TypeIntN:
        // The length, not the type id, picks the width, as `TypeIntN` covers them all. One byte is
        // unsigned (FF is 255), the wider ones are signed (FF FF is -1).
        switch (len) {
        case 1: return quint8(p[0]);
        case 2: return qint16(leBytes(p, 2));
        case 4: return qint32(leBytes(p, 4));
        case 8: return qint64(leBytes(p, 8));
        default: badLength(t, len);
        }
    case TypeBit: case TypeBitN:
        if (len != 1)
            badLength(t, len);
        return p[0] != 0;
    case TypeFloat4: case TypeFloat8: case TypeFloatN:
        if (len == 4) {
            const quint32 b = quint32(leBytes(p, 4));
            float f;
            std::memcpy(&f, &b, 4);
            return f;
        }
        if (len == 8) {
            const quint64 b = leBytes(p, 8);
            double d;
            std::memcpy(&d, &b, 8);
            return d;
        }
        badLength(t, len);
    case TypeMoney4: case TypeMoney: case TypeMoneyN:
        if (len == 4)
            return moneyOf(qint32(leBytes(p, 4)));
        // The eight-byte form has its high half first, each half little-endian, so one `leBytes`
        // over all eight would swap the halves.
        if (len == 8)
            return moneyOf(qint64((leBytes(p, 4) << 32) | leBytes(p + 4, 4)));
        badLength(t, len);
    case TypeDateTime4: case TypeDateTime: case TypeDateTimeN:
        if (len == 4) {
            // Two bytes of days since 1900, then two bytes of minutes since midnight; a minute is
            // 600000000 ticks.
            const qint64 days = DaysTo1900 + qint64(leBytes(p, 2));
            const qint64 minutes = qint64(leBytes(p + 2, 2));
            if (minutes >= 1440)
                throw MalformedData("A smalldatetime value has more minutes than a day.");
            return dateTimeOf(days * TicksPerDay + minutes * 600000000LL);
        }
        if (len == 8) {
            // The days are signed here, as datetime reaches back before 1900: -53690 gives day
            // 639905, 1753-01-01.
            const qint64 days = DaysTo1900 + qint64(qint32(leBytes(p, 4)));
            const qint64 t300 = qint64(leBytes(p + 4, 4));
            if (days < 0 || days > core::Date::MaxDayNumber || t300 >= 300LL * 86400)
                throw MalformedData("A datetime value is out of range.");
            // Three-hundredths of a second, rounded to whole milliseconds.
            const qint64 ms = (20 * t300 + 3) / 6;
            // The counts 1, 2 and 3 give 3, 7 and 10 ms.
            return dateTimeOf(days * TicksPerDay + ms * 10000);
        }
        badLength(t, len);
    case TypeGuid: {
        if (len != 16)
            badLength(t, len);
        core::Guid::Bytes bytes;
        std::memcpy(bytes.data(), p, 16);
        return core::Guid(bytes);
    }
    case TypeDecimal: case TypeNumeric: case TypeDecimalN: case TypeNumericN: {
        if (len < 2 || len > 17)
            badLength(t, len);
        unsigned __int128 magnitude = 0;
        // Byte 0 is the sign, 0 for negative; the magnitude follows, lowest byte first, in at most
        // 16 bytes. At scale 2, 01 39 30 00 00 is 0x3039 = 12345, so 123.45.
        for (qsizetype i = len - 1; i >= 1; --i)
            magnitude = (magnitude << 8) | quint8(p[i]);
        return decimalOf(magnitude, t.scale, p[0] == 0);
    }
    case TypeDateN:
        if (len != 3)
            badLength(t, len);
    {
        const qint64 day = qint64(leBytes(p, 3));
        if (day > core::Date::MaxDayNumber)
            throw MalformedData("A date value is out of range.");
        return core::Date::FromDayNumber(int(day));
    }
    case TypeTimeN: {
        if (len != timeLength(t.scale))
            badLength(t, len);
        const qint64 ticks = timeTicks(p, int(len), t.scale);
        if (ticks >= TicksPerDay)
            throw MalformedData("A time value is longer than a day.");
        return core::TimeOfDay::FromTicks(ticks);
    }
    case TypeDateTime2N: case TypeDateTimeOffsetN: {
        const int tl = timeLength(t.scale);
        // Time, three bytes of date and, for an offset type, two bytes of offset: 5 + 3 + 2 = 10
        // at scale 7.
        const int expected = tl + 3 + (t.type == TypeDateTimeOffsetN ? 2 : 0);
        if (len != expected)
            badLength(t, len);
        const qint64 ticks = timeTicks(p, tl, t.scale);
        if (ticks >= TicksPerDay)
            throw MalformedData("A time value is longer than a day.");
        const qint64 days = qint64(leBytes(p + tl, 3));
        if (days > core::Date::MaxDayNumber)
            throw MalformedData("A date-time value is out of range.");
        const qint64 utc = days * TicksPerDay + ticks;
        if (t.type == TypeDateTime2N)
            return dateTimeOf(utc);
        const qint16 offset = qint16(leBytes(p + tl + 3, 2));
        if (offset < -840 || offset > 840)
            throw MalformedData("A datetimeoffset value has an offset beyond 14 hours.");
        // The wire has the moment in UTC, while the result is built from the local clock time:
        // 23:30 with offset 120 becomes 01:30 on the next day. The shift can leave the calendar at
        // either end, hence the check after it.
        const qint64 clock = utc + qint64(offset) * 600000000LL;
        if (clock < 0 || clock > core::DateTime::MaxTicks || utc > core::DateTime::MaxTicks)
            throw MalformedData("A datetimeoffset value is out of range.");
        return core::DateTimeOffset(core::DateTime(clock), offset);
    }
    case TypeBigVarChar: case TypeBigChar: case TypeChar: case TypeVarChar: case TypeText:
        return decodeCodePage(QByteArray(p, len), t.collation.codePage());
    case TypeNVarChar: case TypeNChar: case TypeNText: case TypeXml: {
        if (len % 2 != 0)
            badLength(t, len);
        // The length is in bytes and the string in UTF-16 units, so it is halved. The bytes are
        // copied as they stand, which relies on a little-endian host.
        QString s(len / 2, Qt::Uninitialized);
        std::memcpy(s.data(), p, size_t(len));
        return s;
    }
    case TypeBigVarBinary: case TypeBigBinary: case TypeBinary: case TypeVarBinary: case TypeImage:
    case TypeUdt:
        return QByteArray(p, len);
    case TypeVariant:
        return decodeVariant(p, len);
    default:
        throw MalformedData("A value of an unknown type.");
    }
}

SqlValue decodeLarge(const TypeInfo &type, const QByteArray &bytes)
{
    return decodeContent(type, bytes.constData(), bytes.size());
}

SqlValue readValue(ByteReader &r, const TypeInfo &t)
{
    switch (t.lengthKind) {
    case LengthKind::Fixed: {
        const char *p = r.current();
        r.skip(t.maxLength);
        return decodeContent(t, p, t.maxLength);
    }
    case LengthKind::Byte: {
        const quint8 len = r.u8();
        // With this prefix a length of 0 is NULL, so an empty value cannot be told apart from it.
        if (len == 0)
            return std::monostate{};
        const char *p = r.current();
        r.skip(len);
        return decodeContent(t, p, len);
    }
    case LengthKind::UShort: {
        const quint16 len = r.u16();
        // Here only 0xFFFF is NULL; a length of 0 is an empty value and goes on to
        // `decodeContent`.
        if (len == 0xFFFF)
            return std::monostate{};
        const char *p = r.current();
        r.skip(len);
        return decodeContent(t, p, len);
    }
    case LengthKind::Variant: {
        const quint32 len = r.u32();
        if (len == 0)
            return std::monostate{};
        if (len > 8016)
            throw MalformedData("A sql_variant value is longer than any can be.");
        const char *p = r.current();
        r.skip(len);
        return decodeContent(t, p, len);
    }
    case LengthKind::Text: {
        const quint8 ptrLen = r.u8();
        if (ptrLen == 0)
            return std::monostate{};
        r.skip(ptrLen + 8); // text pointer and timestamp
        const quint32 len = r.u32();
        if (len > MaxValueBytes)
            throw MalformedData("A text value is longer than any can be.");
        const char *p = r.current();
        r.skip(len);
        return decodeContent(t, p, len);
    }
    case LengthKind::Plp: {
        // A total length, then chunks each with a four-byte length, ended by a chunk of length 0.
        // A total of 10 may come as 6, 4, 0.
        const quint64 total = r.u64();
        if (total == PlpNull)
            return std::monostate{};
        QByteArray acc;
        for (;;) {
            const quint32 chunk = r.u32();
            if (chunk == 0)
                break;
            // Tested before `need`, so an oversized chunk is refused without its bytes having to
            // be there. The sum is 64-bit and cannot wrap.
            if (qint64(acc.size()) + chunk > MaxValueBytes)
                throw MalformedData("A value is longer than any can be.");
            r.need(chunk);
            acc.append(r.current(), chunk);
            r.skip(chunk);
        }
        if (total != PlpUnknownLength && total != quint64(acc.size()))
            throw MalformedData("A value's chunks do not add up to its length.");
        return decodeLarge(t, acc);
    }
    }
    throw MalformedData("A value of an unknown kind.");
}

void readValueInto(ByteReader &r, const TypeInfo &t, SqlValue &out)
{
    if (t.lengthKind != LengthKind::UShort) {
        out = readValue(r, t);
        return;
    }
    // 8-bit text is left out, since it has to pass through its code page and cannot be copied
    // straight in.
    const bool text = t.type == TypeNVarChar || t.type == TypeNChar;
    const bool bytes = t.type == TypeBigVarBinary || t.type == TypeBigBinary;
    if (!text && !bytes) {
        out = readValue(r, t);
        return;
    }
    // From here on the prefix is consumed, so `readValue` can no longer be called; what is not
    // copied in place ends in `decodeContent`.
    const quint16 len = r.u16();
    if (len == 0xFFFF) {
        out = std::monostate{};
        return;
    }
    const char *p = r.current();
    r.skip(len);
    // Empty and odd lengths take the common road: an empty value's form, a length's failure.
    if (len > 0 && text && len % 2 == 0) {
        auto *s = std::get_if<QString>(&out);
        // Writing to shared storage would detach it and allocate after all. The capacity counts
        // UTF-16 units, so a value of 40 bytes needs 20.
        if (s && s->isDetached() && s->capacity() >= len / 2) {
            s->resize(len / 2);
            std::memcpy(s->data(), p, len);
            return;
        }
    } else if (len > 0 && bytes) {
        auto *b = std::get_if<QByteArray>(&out);
        if (b && b->isDetached() && b->capacity() >= len) {
            b->resize(len);
            std::memcpy(b->data(), p, len);
            return;
        }
    }
    out = decodeContent(t, p, len);
}

bool hasWholeValue(const char *p, qsizetype size, const TypeInfo &t)
{
    switch (t.lengthKind) {
    case LengthKind::Fixed:
        return size >= qsizetype(t.maxLength);
    case LengthKind::Byte:
        return size >= 1 && size >= 1 + qsizetype(quint8(p[0]));
    case LengthKind::UShort: {
        if (size < 2)
            return false;
        const quint16 len = quint16(leBytes(p, 2));
        return len == 0xFFFF || size >= 2 + qsizetype(len);
    }
    case LengthKind::Variant: {
        if (size < 4)
            return false;
        const quint32 len = quint32(leBytes(p, 4));
        // A length `readValue` refuses counts as whole: it throws on the prefix alone, and waiting
        // for the content would only delay that.
        return len == 0 || len > 8016 || size >= 4 + qsizetype(len);
    }
    case LengthKind::Text: {
        if (size < 1)
            return false;
        const qsizetype ptrLen = quint8(p[0]);
        if (ptrLen == 0)
            return true;
        // Pointer length, pointer, timestamp and data length: with a 16-byte pointer the head is
        // 29 bytes, and its last four are the data length.
        const qsizetype head = 1 + ptrLen + 8 + 4;
        if (size < head)
            return false;
        const quint32 len = quint32(leBytes(p + head - 4, 4));
        return len > MaxValueBytes || size >= head + qsizetype(len);
    }
    case LengthKind::Plp: {
        if (size < 8)
            return false;
        if (leBytes(p, 8) == PlpNull)
            return true;
        // Steps from one chunk length to the next without copying. The announced total is not
        // compared here; `readValue` does that.
        qsizetype at = 8;
        qint64 total = 0;
        for (;;) {
            if (size - at < 4)
                return false;
            const quint32 chunk = quint32(leBytes(p + at, 4));
            at += 4;
            if (chunk == 0)
                return true;
            total += chunk;
            if (total > MaxValueBytes)
                return true;
            if (size - at < qsizetype(chunk))
                return false;
            at += chunk;
        }
    }
    }
    return true;
}

} // namespace vintrell::tds::detail
