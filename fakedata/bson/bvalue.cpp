/*
 * Holds one value together with a tag for its kind, and converts it on request. Each scalar
 * constructor sets the tag and the one matching field, and the getters switch on the tag to decide
 * which field to read or whether to refuse. Objects and lists derive from this class and override
 * the container operations, which do nothing here. Numeric conversions are lenient between number
 * kinds, while binary data, dates and booleans must match exactly.
 */
#include "fakedata/bson/bvalue.h"

#include "fakedata/bson/barray.h"
#include "fakedata/bson/bobject.h"

#include "core/textutil.h"

#include <cmath>
#include <limits>

namespace vintrell::fakedata {

QString bValueTypeName(BValueType type)
{
    switch (type) {
    case BValueType::Double: return QStringLiteral("Double");
    case BValueType::String: return QStringLiteral("String");
    case BValueType::Array: return QStringLiteral("Array");
    case BValueType::Binary: return QStringLiteral("Binary");
    case BValueType::Boolean: return QStringLiteral("Boolean");
    case BValueType::UTCDateTime: return QStringLiteral("UTCDateTime");
    case BValueType::None: return QStringLiteral("None");
    case BValueType::Int32: return QStringLiteral("Int32");
    case BValueType::Int64: return QStringLiteral("Int64");
    case BValueType::Object: return QStringLiteral("Object");
    }
    // Reached only for a number outside the enumeration, so that an error message can still show
    // it.
    return QString::number(static_cast<qint32>(type));
}

BValue::BValue() : m_valueType(BValueType::None) {}
// For the containers, which keep their contents themselves. Passing `Object` or `Array` from any
// class but `BObject` or `BArray` would break the casts in `AsObject` and `AsArray`.
BValue::BValue(BValueType type) : m_valueType(type) {}
BValue::BValue(double value) : m_valueType(BValueType::Double), m_double(value) {}
BValue::BValue(const QString &value) : m_valueType(BValueType::String), m_string(value) {}
BValue::BValue(const QByteArray &value) : m_valueType(BValueType::Binary), m_binary(value) {}
BValue::BValue(bool value) : m_valueType(BValueType::Boolean), m_bool(value) {}
BValue::BValue(core::DateTime value) : m_valueType(BValueType::UTCDateTime), m_dateTime(value) {}
BValue::BValue(qint32 value) : m_valueType(BValueType::Int32), m_int32(value) {}
BValue::BValue(qint64 value) : m_valueType(BValueType::Int64), m_int64(value) {}
BValue::~BValue() = default;

// Defaults for scalars: lookups find nothing and changes are ignored without an error, so a caller
// that needs a container must check the kind first.
BValuePtr BValue::operator[](const QString &) const { return nullptr; }
void BValue::Set(const QString &, BValuePtr) {}
BValuePtr BValue::operator[](qsizetype) const { return nullptr; }
void BValue::Set(qsizetype, BValuePtr) {}
void BValue::Clear() {}
void BValue::Add(const QString &, BValuePtr) {}
void BValue::Add(BValuePtr) {}
bool BValue::Contains(const BValuePtr &) const { return false; }
bool BValue::ContainsKey(const QString &) const { return false; }

// Always throws, which is why the getters can end their switches with it and return nothing
// afterwards. Reading binary data as a date gives "Original type is Binary. Cannot convert from
// Binary to DateTime".
void BValue::failConversion(const char *target) const
{
    const QString type = bValueTypeName(m_valueType);
    throw BsonError(QStringLiteral("Original type is %1. Cannot convert from %1 to %2")
                        .arg(type, QLatin1String(target)));
}

double BValue::DoubleValue() const
{
    switch (m_valueType) {
    case BValueType::Double: return m_double;
    case BValueType::Int32: return m_int32;
    // Whole numbers beyond 2^53 may be rounded, as a double cannot hold them all.
    case BValueType::Int64: return static_cast<double>(m_int64);
    // None reads as NaN here, whereas the integer getters refuse it.
    case BValueType::None: return std::numeric_limits<double>::quiet_NaN();
    default: failConversion("double");
    }
}

namespace {

// Truncation toward zero that saturates at the bounds of T and maps NaN to 0; a plain cast of
// an out-of-range double is undefined behaviour.
template <typename T>
T saturatingTruncate(double value)
{
    // Must come first: comparisons with NaN are false, so it would slip past both bounds and reach
    // the cast.
    if (std::isnan(value))
        return 0;
    // Both bounds are exact powers of two (or their negation), so the comparisons are exact.
    constexpr double upper = -static_cast<double>(std::numeric_limits<T>::min());
    constexpr double lower = static_cast<double>(std::numeric_limits<T>::min());
    // `upper` is one above the largest T, hence the `>=`. For qint32 it is 2147483648, so
    // 2147483647.5 passes and truncates to 2147483647. It is derived from the minimum because the
    // largest qint64 has no exact double.
    if (value >= upper)
        return std::numeric_limits<T>::max();
    if (value <= lower)
        return std::numeric_limits<T>::min();
    return static_cast<T>(std::trunc(value));
}

} // namespace

qint32 BValue::Int32Value() const
{
    switch (m_valueType) {
    case BValueType::Double: return saturatingTruncate<qint32>(m_double);
    case BValueType::Int32: return m_int32;
    // Keeps the low 32 bits, unlike the double case, which saturates: 4294967301 becomes 5 and
    // 2147483648 becomes -2147483648.
    case BValueType::Int64: return static_cast<qint32>(static_cast<quint32>(m_int64));
    default: failConversion("Int32");
    }
}

qint64 BValue::Int64Value() const
{
    switch (m_valueType) {
    case BValueType::Double: return saturatingTruncate<qint64>(m_double);
    case BValueType::Int32: return m_int32;
    case BValueType::Int64: return m_int64;
    default: failConversion("Int64");
    }
}

QByteArray BValue::BinaryValue() const
{
    if (m_valueType != BValueType::Binary)
        failConversion("binary");
    return m_binary;
}

core::DateTime BValue::DateTimeValue() const
{
    if (m_valueType != BValueType::UTCDateTime)
        failConversion("DateTime");
    return m_dateTime;
}

namespace {

// Removes the terminator that decoded strings carry, along with any further NULs at the end. Those
// inside the text stay: "ab" followed by two NULs gives "ab", but a NUL between a and b is kept.
QString withoutTrailingNuls(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QChar(u'\0'))
        --end;
    text.truncate(end);
    return text;
}

} // namespace

QString BValue::StringValue() const
{
    switch (m_valueType) {
    case BValueType::String:
        // A null text stays null, so the encoder can tell it from an empty one and refuse it.
        return m_string.isNull() ? QString() : withoutTrailingNuls(m_string);
    case BValueType::Binary: return withoutTrailingNuls(QString::fromUtf8(m_binary));
    case BValueType::Double: return core::DoubleToRoundTrip(m_double);
    case BValueType::Int32: return QString::number(m_int32);
    case BValueType::Int64: return QString::number(m_int64);
    // Booleans, dates, None and the containers have no text form here.
    default: failConversion("string");
    }
}

bool BValue::BoolValue() const
{
    if (m_valueType != BValueType::Boolean)
        failConversion("bool");
    return m_bool;
}

// The cast relies on the tag alone, with no runtime type check. The pointer does not share
// ownership, so the caller must keep the value alive while using it.
BObject *BValue::AsObject()
{
    return m_valueType == BValueType::Object ? static_cast<BObject *>(this) : nullptr;
}

const BObject *BValue::AsObject() const
{
    return m_valueType == BValueType::Object ? static_cast<const BObject *>(this) : nullptr;
}

// Follows the same rules as `AsObject`, with the tag set by the `BArray` constructor.
BArray *BValue::AsArray()
{
    return m_valueType == BValueType::Array ? static_cast<BArray *>(this) : nullptr;
}

const BArray *BValue::AsArray() const
{
    return m_valueType == BValueType::Array ? static_cast<const BArray *>(this) : nullptr;
}

} // namespace vintrell::fakedata
