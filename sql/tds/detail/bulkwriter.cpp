#include "sql/tds/detail/bulkwriter.h"

#include "sql/tds/detail/valuecodec.h"

#include <cmath>
#include <limits>
#include <optional>

namespace vintrell::tds::detail {

namespace {

bool isInt(quint8 t) { return t == TypeInt1 || t == TypeInt2 || t == TypeInt4 || t == TypeInt8 || t == TypeIntN; }
bool isFloat(quint8 t) { return t == TypeFloat4 || t == TypeFloat8 || t == TypeFloatN; }
bool isDecimal(quint8 t)
{
    return t == TypeDecimal || t == TypeNumeric || t == TypeDecimalN || t == TypeNumericN;
}
bool isMax(const TypeInfo &t) { return t.lengthKind == LengthKind::Plp; }

int decimalLength(quint8 precision)
{
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

std::optional<qint64> integerOf(const SqlValue &v)
{
    if (auto p = std::get_if<quint8>(&v)) return *p;
    if (auto p = std::get_if<qint16>(&v)) return *p;
    if (auto p = std::get_if<qint32>(&v)) return *p;
    if (auto p = std::get_if<qint64>(&v)) return *p;
    return std::nullopt;
}

void writePlp(ByteWriter &w, const QByteArray &bytes)
{
    w.u64(quint64(bytes.size()));
    if (!bytes.isEmpty()) {
        w.u32(quint32(bytes.size()));
        w.raw(bytes);
    }
    w.u32(0);
}

QString kindOf(const SqlValue &v)
{
    static const char *names[] = {"null", "bool", "tinyint", "smallint", "int", "bigint", "real", "float", "decimal",
                                  "text", "binary", "guid", "date", "time", "date-time", "date-time with offset",
                                  "unreadable"};
    return QString::fromLatin1(names[v.index()]);
}

QString wrongKind(const TypeInfo &t, const SqlValue &v)
{
    return QStringLiteral("a %1 value cannot go into a %2 column").arg(kindOf(v), sqlTypeName(t));
}

} // namespace

bool bulkWritable(const TypeInfo &t)
{
    return isInt(t.type) || t.type == TypeBit || t.type == TypeBitN || isFloat(t.type) || isDecimal(t.type)
           || t.type == TypeNVarChar || t.type == TypeNChar || t.type == TypeBigVarBinary || t.type == TypeBigBinary
           || t.type == TypeDateN || t.type == TypeDateTime2N || t.type == TypeGuid;
}

void writeBulkTypeInfo(ByteWriter &w, const TypeInfo &t)
{
    if (isInt(t.type)) {
        w.u8(TypeIntN); w.u8(quint8(t.maxLength));
    } else if (t.type == TypeBit || t.type == TypeBitN) {
        w.u8(TypeBitN); w.u8(1);
    } else if (isFloat(t.type)) {
        w.u8(TypeFloatN); w.u8(quint8(t.maxLength));
    } else if (isDecimal(t.type)) {
        w.u8(t.type == TypeNumeric || t.type == TypeNumericN ? TypeNumericN : TypeDecimalN);
        w.u8(quint8(decimalLength(t.precision))); w.u8(t.precision); w.u8(t.scale);
    } else if (t.type == TypeNVarChar || t.type == TypeNChar) {
        w.u8(t.type); w.u16(isMax(t) ? 0xFFFF : quint16(t.maxLength));
        w.u32(t.collation.info); w.u8(t.collation.sortId);
    } else if (t.type == TypeBigVarBinary || t.type == TypeBigBinary) {
        w.u8(t.type); w.u16(isMax(t) ? 0xFFFF : quint16(t.maxLength));
    } else if (t.type == TypeDateN) {
        w.u8(TypeDateN);
    } else if (t.type == TypeDateTime2N) {
        w.u8(TypeDateTime2N); w.u8(t.scale);
    } else if (t.type == TypeGuid) {
        w.u8(TypeGuid); w.u8(16);
    }
}

QString writeBulkValue(ByteWriter &w, const TypeInfo &t, const SqlValue &v)
{
    const bool null = isNull(v);
    if (isInt(t.type)) {
        const int n = int(t.maxLength);
        if (null) { w.u8(0); return {}; }
        const auto i = integerOf(v);
        if (!i)
            return wrongKind(t, v);
        const qint64 x = *i;
        const bool fits = n == 8 || (n == 1 ? (x >= 0 && x <= 255) : n == 2 ? (x >= -32768 && x <= 32767)
                                                                     : (x >= INT32_MIN && x <= INT32_MAX));
        if (!fits)
            return QStringLiteral("%1 is out of range for %2").arg(x).arg(sqlTypeName(t));
        w.u8(quint8(n)); w.le(quint64(x), n);
        return {};
    }
    if (t.type == TypeBit || t.type == TypeBitN) {
        if (null) { w.u8(0); return {}; }
        const bool *b = std::get_if<bool>(&v);
        if (!b)
            return wrongKind(t, v);
        w.u8(1); w.u8(*b ? 1 : 0);
        return {};
    }
    if (isFloat(t.type)) {
        if (null) { w.u8(0); return {}; }
        double d;
        if (auto f = std::get_if<float>(&v)) d = *f;
        else if (auto g = std::get_if<double>(&v)) d = *g;
        else if (auto i = integerOf(v)) d = double(*i);
        else return wrongKind(t, v);
        if (!std::isfinite(d))
            return QStringLiteral("%1 is not a finite number").arg(d);
        if (t.maxLength == 4) {
            if (std::fabs(d) > double(std::numeric_limits<float>::max()))
                return QStringLiteral("%1 is out of range for real").arg(d);
            w.u8(4); w.f32(float(d));
        } else {
            w.u8(8); w.f64(d);
        }
        return {};
    }
    if (isDecimal(t.type)) {
        if (null) { w.u8(0); return {}; }
        core::Decimal d;
        if (auto p = std::get_if<core::Decimal>(&v)) d = *p;
        else if (auto i = integerOf(v)) d = core::Decimal(static_cast<long long>(*i));
        else return wrongKind(t, v);
        if (d.Scale() > t.scale)
            d = core::Decimal::Round(d, t.scale);
        unsigned __int128 m = (unsigned __int128)d.Hi() << 64 | d.Low64();
        unsigned __int128 limit = 1;
        for (int i = 0; i < t.precision; ++i) limit *= 10;
        for (int s = d.Scale(); s < t.scale && m < limit; ++s) m *= 10;
        if (m >= limit)
            return QStringLiteral("%1 is out of range for %2").arg(d.ToString(), sqlTypeName(t));
        const int len = decimalLength(t.precision);
        w.u8(quint8(len)); w.u8(d.IsNegative() ? 0 : 1);
        w.u64(quint64(m)); 
        if (len > 9) w.le(quint64(m >> 64), len - 9);
        // 5-byte decimals carry four bytes of the 64-bit mantissa
        if (len == 5) w.data().chop(4);
        return {};
    }
    if (t.type == TypeNVarChar || t.type == TypeNChar) {
        const bool max = isMax(t);
        if (null) { if (max) w.u64(PlpNull); else w.u16(0xFFFF); return {}; }
        const QString *s = std::get_if<QString>(&v);
        if (!s)
            return wrongKind(t, v);
        QString text = *s;
        if (!max) {
            const qsizetype chars = t.maxLength / 2;
            if (text.size() > chars)
                return QStringLiteral("the text of %1 characters is longer than %2").arg(text.size()).arg(sqlTypeName(t));
            if (t.type == TypeNChar)
                text = text.leftJustified(chars, QLatin1Char(' '));
        }
        const QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        if (max) { writePlp(w, bytes); return {}; }
        w.u16(quint16(bytes.size())); w.raw(bytes);
        return {};
    }
    if (t.type == TypeBigVarBinary || t.type == TypeBigBinary) {
        const bool max = isMax(t);
        if (null) { if (max) w.u64(PlpNull); else w.u16(0xFFFF); return {}; }
        const QByteArray *b = std::get_if<QByteArray>(&v);
        if (!b)
            return wrongKind(t, v);
        QByteArray bytes = *b;
        if (!max) {
            if (bytes.size() > qsizetype(t.maxLength))
                return QStringLiteral("%1 bytes are longer than %2").arg(bytes.size()).arg(sqlTypeName(t));
            if (t.type == TypeBigBinary)
                bytes.append(QByteArray(qsizetype(t.maxLength) - bytes.size(), '\0'));
        }
        if (max) { writePlp(w, bytes); return {}; }
        w.u16(quint16(bytes.size())); w.raw(bytes);
        return {};
    }
    if (t.type == TypeDateN) {
        if (null) { w.u8(0); return {}; }
        const core::Date *d = std::get_if<core::Date>(&v);
        if (!d)
            return wrongKind(t, v);
        w.u8(3); w.le(quint64(d->DayNumber()), 3);
        return {};
    }
    if (t.type == TypeDateTime2N) {
        if (null) { w.u8(0); return {}; }
        const core::DateTime *d = std::get_if<core::DateTime>(&v);
        if (!d)
            return wrongKind(t, v);
        qint64 unit = 1;
        for (int i = t.scale; i < 7; ++i) unit *= 10;
        // Rounded half up to the column's scale; a carry moves into the next day.
        const qint64 ticks = (d->Ticks() + unit / 2) / unit * unit;
        const qint64 days = ticks / TicksPerDay;
        if (d->Ticks() < 0 || days > core::Date::MaxDayNumber)
            return QStringLiteral("the date-time is out of range for %1").arg(sqlTypeName(t));
        w.u8(quint8(timeLength(t.scale) + 3));
        w.le(quint64((ticks % TicksPerDay) / unit), timeLength(t.scale));
        w.le(quint64(days), 3);
        return {};
    }
    if (t.type == TypeGuid) {
        if (null) { w.u8(0); return {}; }
        const core::Guid *g = std::get_if<core::Guid>(&v);
        if (!g)
            return wrongKind(t, v);
        w.u8(16); w.raw(reinterpret_cast<const char *>(g->ToByteArray().data()), 16);
        return {};
    }
    return QStringLiteral("bulk copy cannot write %1 columns").arg(sqlTypeName(t));
}

} // namespace vintrell::tds::detail
