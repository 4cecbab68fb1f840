#pragma once

#include "core/datetime.h"
#include "core/error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <QtGlobal>

#include <memory>

namespace vintrell::fakedata {

class BValue;
class BObject;
class BArray;

/// Values of a decoded document are shared: a container holds its members by pointer, and a
/// lookup hands out the very object the document holds.
using BValuePtr = std::shared_ptr<BValue>;
using BObjectPtr = std::shared_ptr<BObject>;
using BArrayPtr = std::shared_ptr<BArray>;

/// The kind of a document value.
enum class BValueType : qint32 {
    Double = 0,
    String = 1,
    Array = 2,
    Binary = 3,
    Boolean = 4,
    UTCDateTime = 5,
    None = 6,
    Int32 = 7,
    Int64 = 8,
    Object = 9,
};

/// The member name of a kind ("Double", "UTCDateTime", ...).
QString bValueTypeName(BValueType type);

/// A typed read of a value of another kind, an encoding failure, or a malformed document.
class BsonError : public core::Error
{
public:
    explicit BsonError(QString message) : core::Error(std::move(message)) {}
    QString typeName() const override { return QStringLiteral("BsonError"); }
};

/// One value of a document: a scalar of one kind, or (in the subclasses) an object or a list.
/// The virtual members give every value the shape of a container; a scalar answers them with
/// null, false or nothing.
class BValue
{
public:
    BValue();
    BValue(double value);
    BValue(const QString &value);
    BValue(const QByteArray &value);
    explicit BValue(bool value);
    BValue(core::DateTime value);
    BValue(qint32 value);
    BValue(qint64 value);
    virtual ~BValue();

    BValue(const BValue &) = default;
    BValue &operator=(const BValue &) = default;
    /// Values compare by identity (compare the pointers), never by content.
    bool operator==(const BValue &) const = delete;

    /// Member by name: null unless this is an object that has it.
    virtual BValuePtr operator[](const QString &name) const;
    /// Adds or replaces a member of an object; does nothing on other kinds.
    virtual void Set(const QString &name, BValuePtr value);
    /// Element by index of a list (an index out of range fails); null on other kinds.
    virtual BValuePtr operator[](qsizetype index) const;
    /// Replaces an element of a list (an index out of range fails); nothing on other kinds.
    virtual void Set(qsizetype index, BValuePtr value);
    /// Removes every member or element.
    virtual void Clear();
    /// Adds a member to an object; fails when the name exists. Nothing on other kinds.
    virtual void Add(const QString &name, BValuePtr value);
    /// Appends an element to a list; nothing on other kinds.
    virtual void Add(BValuePtr value);
    /// True when a member or element is that very object.
    virtual bool Contains(const BValuePtr &value) const;
    /// True when an object has a member of that name.
    virtual bool ContainsKey(const QString &name) const;

    BValueType ValueType() const { return m_valueType; }
    bool IsNone() const { return m_valueType == BValueType::None; }

    /// Double; Int32 and Int64 widened; None gives NaN.
    double DoubleValue() const;
    /// Double truncated toward zero and saturated (NaN gives 0); Int64 keeps its low 32 bits.
    qint32 Int32Value() const;
    /// Double truncated toward zero and saturated (NaN gives 0); Int32 widened.
    qint64 Int64Value() const;
    QByteArray BinaryValue() const;
    core::DateTime DateTimeValue() const;
    /// Text without its trailing NULs (null for a null text); Binary as UTF-8; numbers in the
    /// invariant culture's form (a double as core::DoubleToRoundTrip writes it), never the
    /// machine's locale, so generated values do not depend on where they are made.
    QString StringValue() const;
    bool BoolValue() const;

    explicit operator double() const { return DoubleValue(); }
    explicit operator qint32() const { return Int32Value(); }
    explicit operator qint64() const { return Int64Value(); }
    explicit operator QByteArray() const { return BinaryValue(); }
    explicit operator core::DateTime() const { return DateTimeValue(); }
    explicit operator QString() const { return StringValue(); }

    /// This value as an object or a list, or null when it is of another kind.
    BObject *AsObject();
    const BObject *AsObject() const;
    BArray *AsArray();
    const BArray *AsArray() const;

protected:
    explicit BValue(BValueType type);

private:
    [[noreturn]] void failConversion(const char *target) const;

    BValueType m_valueType;
    double m_double = 0;
    QString m_string;
    QByteArray m_binary;
    bool m_bool = false;
    core::DateTime m_dateTime;
    qint32 m_int32 = 0;
    qint64 m_int64 = 0;
};

} // namespace vintrell::fakedata
