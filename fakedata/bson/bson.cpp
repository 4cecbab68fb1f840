/*
 * Translates between BSON bytes and a tree of values. Loading runs a recursive decoder over one
 * shared bounded reader, whose position moves forward through nested documents. Serializing walks
 * the tree and builds each document's elements in a buffer of their own, because the length has to
 * be written ahead of them. In both directions a list travels as a document whose members are
 * named "0", "1" and so on, and nesting is bounded by the same limit.
 */
#include "fakedata/bson/bson.h"

#include <cstring>

namespace vintrell::fakedata {

namespace {

// Ticks of 1970-01-01T00:00:00.
constexpr qint64 UnixEpochTicks = 621355968000000000LL;
// One tick is therefore 100 nanoseconds.
constexpr qint64 TicksPerMillisecond = 10000;

[[noreturn]] void truncated()
{
    throw BsonError(QStringLiteral("The document ends before its last element is complete."));
}

// A bounded little-endian reader over the input: every read is checked against the bytes left.
class Reader
{
public:
    // Only borrows the input: the byte array must outlive the reader and stay unchanged meanwhile.
    explicit Reader(const QByteArray &bytes) : m_data(bytes.constData()), m_size(bytes.size()) {}

    qsizetype position() const { return m_position; }

    quint8 readByte()
    {
        need(1);
        return static_cast<quint8>(m_data[m_position++]);
    }

    // Starts at the highest byte and shifts down to the lowest: 2A 01 00 00 becomes 0x12A, which
    // is 298. The work is done unsigned so that the shifts never touch a sign bit.
    qint32 readInt32()
    {
        need(4);
        quint32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<quint8>(m_data[m_position + i]);
        m_position += 4;
        return static_cast<qint32>(v);
    }

    qint64 readInt64()
    {
        need(8);
        quint64 v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | static_cast<quint8>(m_data[m_position + i]);
        m_position += 8;
        return static_cast<qint64>(v);
    }

    double readDouble()
    {
        // Copies the bit pattern instead of converting the number, so NaN and negative zero
        // survive.
        const quint64 bits = static_cast<quint64>(readInt64());
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    /// count bytes; a negative count is a malformed length.
    QByteArray readBytes(qint32 count)
    {
        // Must come before `need`, which only compares with the bytes left and would let a
        // negative count pass. `QByteArray` would then take the data as NUL-terminated and measure
        // it itself.
        if (count < 0)
            throw BsonError(QStringLiteral("The document holds a negative length (%1).").arg(count));
        need(count);
        QByteArray bytes(m_data + m_position, count);
        m_position += count;
        return bytes;
    }

    /// Bytes up to a 0 byte (consumed, not returned), decoded as UTF-8.
    QString readCString()
    {
        // At the end of the input there is nothing to search, which counts as truncated, just like
        // a missing 0 byte.
        const void *end = m_position < m_size
            ? std::memchr(m_data + m_position, 0, static_cast<size_t>(m_size - m_position))
            : nullptr;
        if (!end)
            truncated();
        const qsizetype length = static_cast<const char *>(end) - (m_data + m_position);
        QString text = QString::fromUtf8(m_data + m_position, length);
        m_position += length + 1;
        return text;
    }

private:
    void need(qint64 count) const
    {
        // Subtracts instead of adding the count to the position, so a huge count cannot overflow
        // the comparison.
        if (count > m_size - m_position)
            truncated();
    }

    const char *m_data;
    qsizetype m_size;
    // Stays between 0 and `m_size`, because it moves only after the bytes have been shown to
    // exist.
    qsizetype m_position = 0;
};

class Decoder
{
public:
    explicit Decoder(const QByteArray &bytes) : reader(bytes) {}

    BObjectPtr DecodeDocument(int depth)
    {
        // The root has depth 0, so a document at depth 100 is still accepted and one at 101 is
        // refused.
        if (depth > Bson::MaxDepth)
            throw BsonError(QStringLiteral("The document is nested more than %1 levels deep.")
                                .arg(Bson::MaxDepth));
        // The length counts itself and the terminator. An empty root document has length 5: the
        // position is 4, `last` is 4 - 4 + 5 - 1 = 4, the loop is skipped and the byte at 4 is
        // consumed. The 64-bit type keeps the sum from overflowing.
        const qint64 length = reader.readInt32();
        // The terminator lies at (position after the length) - 4 + length - 1.
        const qint64 last = static_cast<qint64>(reader.position()) - 4 + length - 1;
        auto document = std::make_shared<BObject>();
        while (reader.position() < last) {
            QString name;
            BValuePtr value = DecodeElement(name, depth);
            // Tested here so that a repeated name surfaces as a `BsonError`; `Add` would throw an
            // `ArgumentError` instead.
            if (document->ContainsKey(name))
                throw BsonError(QStringLiteral("The document holds the member name '%1' twice.")
                                    .arg(name));
            document->Add(name, std::move(value));
        }
        reader.readByte(); // the terminator; its value is not checked
        return document;
    }

private:
    // Reads the kind byte, then the name, then a payload whose size depends on the kind. The name
    // goes back through the reference, and nested documents and lists re-enter `DecodeDocument`
    // one level deeper.
    BValuePtr DecodeElement(QString &name, int depth)
    {
        const quint8 type = reader.readByte();
        name = DecodeCString();
        switch (type) {
        case 0x01: return std::make_shared<BValue>(reader.readDouble());
        case 0x02: return std::make_shared<BValue>(DecodeString());
        case 0x03: return DecodeDocument(depth + 1);
        case 0x04: return DecodeArray(depth + 1);
        case 0x05: {
            // The length covers the data only, not the subtype byte between them. It is tested
            // before that byte is read, so a negative length is reported as such even when the
            // input ends right there.
            const qint32 length = reader.readInt32();
            if (length < 0)
                throw BsonError(
                    QStringLiteral("The document holds a negative length (%1).").arg(length));
            reader.readByte(); // the subtype, not used
            return std::make_shared<BValue>(reader.readBytes(length));
        }
        case 0x08: return std::make_shared<BValue>(reader.readByte() != 0);
        case 0x09: {
            const qint64 milliseconds = reader.readInt64();
            // The range is tested in milliseconds, before multiplying, so the product cannot
            // overflow. The lowest value is -62135596800000, which lands exactly on tick 0.
            constexpr qint64 lowest = -UnixEpochTicks / TicksPerMillisecond;
            constexpr qint64 highest =
                (core::DateTime::MaxTicks - UnixEpochTicks) / TicksPerMillisecond;
            if (milliseconds < lowest || milliseconds > highest)
                throw BsonError(QStringLiteral("The date-time %1 ms from 1970 lies outside the "
                                               "years 1 to 9999.").arg(milliseconds));
            return std::make_shared<BValue>(core::DateTime(
                UnixEpochTicks + milliseconds * TicksPerMillisecond, core::DateTimeKind::Utc));
        }
        case 0x0A: return std::make_shared<BValue>();
        case 0x10: return std::make_shared<BValue>(reader.readInt32());
        case 0x12: return std::make_shared<BValue>(reader.readInt64());
        default:
            throw BsonError(QStringLiteral("Don't know elementType=%1").arg(type));
        }
    }

    BArrayPtr DecodeArray(int depth)
    {
        // Elements are fetched by name, so their order in the input does not matter: members
        // stored as "1", "0" still give the list with "0" first.
        const BObjectPtr document = DecodeDocument(depth);
        auto array = std::make_shared<BArray>();
        // Elements are the members "0", "1", ... up to the first missing index.
        for (qsizetype i = 0;; ++i) {
            BValuePtr element = (*document)[QString::number(i)];
            if (!element)
                break;
            array->Add(std::move(element));
        }
        return array;
    }

    // The full stored length is decoded, so the string's terminating NUL stays in the text.
    QString DecodeString()
    {
        // The length includes the terminator: "hi" is stored with length 3 and decodes to three
        // characters. `BValue::StringValue` strips the NUL on reading, so encoding the value again
        // does not add a second one.
        const qint32 length = reader.readInt32();
        return QString::fromUtf8(reader.readBytes(length));
    }

    QString DecodeCString() { return reader.readCString(); }

    Reader reader;
};

// One encoder serves one call: the depth count is not restored when an encoding step throws, so an
// instance that failed must not be used again.
class Encoder
{
public:
    void EncodeDocument(const BObject &document, QByteArray &out)
    {
        // A tree that holds itself would recurse forever; the decoder's bound applies here too.
        if (m_depth > Bson::MaxDepth)
            throw BsonError(QStringLiteral("The document is nested more than %1 levels deep.")
                                .arg(Bson::MaxDepth));
        ++m_depth;
        QByteArray scratch;
        for (const auto &[name, value] : document)
            EncodeElement(scratch, name, *value);
        // The 5 is four bytes of length plus the terminator. A single int32 member "a" takes 1
        // byte of kind, 2 of name and 4 of value, so the document's length is 12.
        EncodeInt32(out, static_cast<qint32>(scratch.size() + 5));
        out.append(scratch);
        out.append('\0');
        --m_depth;
    }

private:
    void EncodeElement(QByteArray &out, const QString &name, const BValue &value)
    {
        switch (value.ValueType()) {
        case BValueType::Double:
            out.append('\x01');
            EncodeCString(out, name);
            EncodeDouble(out, value.DoubleValue());
            return;
        case BValueType::String:
            out.append('\x02');
            EncodeCString(out, name);
            EncodeString(out, value.StringValue());
            return;
        case BValueType::Object:
            out.append('\x03');
            EncodeCString(out, name);
            if (!value.AsObject())
                throw BsonError(QStringLiteral("An object value is not a document object."));
            EncodeDocument(*value.AsObject(), out);
            return;
        case BValueType::Array:
            out.append('\x04');
            EncodeCString(out, name);
            EncodeArray(out, value);
            return;
        case BValueType::Binary:
            out.append('\x05');
            EncodeCString(out, name);
            EncodeBinary(out, value.BinaryValue());
            return;
        case BValueType::Boolean:
            out.append('\x08');
            EncodeCString(out, name);
            EncodeBool(out, value.BoolValue());
            return;
        case BValueType::UTCDateTime:
            out.append('\x09');
            EncodeCString(out, name);
            EncodeUTCDateTime(out, value.DateTimeValue());
            return;
        // The kind byte and the name are the whole element; there is no payload.
        case BValueType::None:
            out.append('\x0A');
            EncodeCString(out, name);
            return;
        case BValueType::Int32:
            out.append('\x10');
            EncodeCString(out, name);
            EncodeInt32(out, value.Int32Value());
            return;
        case BValueType::Int64:
            out.append('\x12');
            EncodeCString(out, name);
            EncodeInt64(out, value.Int64Value());
            return;
        }
        throw BsonError(QStringLiteral("Cannot encode a value of kind %1.")
                            .arg(static_cast<qint32>(value.ValueType())));
    }

    void EncodeArray(QByteArray &out, const BValue &value)
    {
        const BArray *array = value.AsArray();
        if (!array)
            throw BsonError(QStringLiteral("An array value is not a document list."));
        // The temporary object shares the elements instead of copying them, and keeps them in
        // index order. Going through `EncodeDocument` makes a list count as one nesting level, as
        // it does when decoding.
        BObject members;
        for (qsizetype i = 0; i < array->Count(); ++i)
            members.Add(QString::number(i), (*array)[i]);
        EncodeDocument(members, out);
    }

    static void EncodeBinary(QByteArray &out, const QByteArray &bytes)
    {
        // The length leaves out the subtype byte written next, which matches how the decoder reads
        // it.
        EncodeInt32(out, static_cast<qint32>(bytes.size()));
        out.append('\0');
        out.append(bytes);
    }

    static void EncodeCString(QByteArray &out, const QString &text)
    {
        out.append(text.toUtf8());
        out.append('\0');
    }

    static void EncodeString(QByteArray &out, const QString &text)
    {
        // Only a null text is refused; an empty one is written as length 1 and a single NUL.
        if (text.isNull())
            throw BsonError(QStringLiteral("A null text cannot be encoded."));
        const QByteArray utf8 = text.toUtf8();
        // Counts UTF-8 bytes plus the terminator, not characters: "é" gives 3.
        EncodeInt32(out, static_cast<qint32>(utf8.size() + 1));
        out.append(utf8);
        out.append('\0');
    }

    static void EncodeDouble(QByteArray &out, double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        EncodeInt64(out, static_cast<qint64>(bits));
    }

    static void EncodeBool(QByteArray &out, bool value) { out.append(value ? '\x01' : '\0'); }

    // Writes the low byte first; -2 becomes FE FF FF FF. Converting to unsigned makes the shifts
    // independent of the sign.
    static void EncodeInt32(QByteArray &out, qint32 value)
    {
        const auto v = static_cast<quint32>(value);
        for (int i = 0; i < 4; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    static void EncodeInt64(QByteArray &out, qint64 value)
    {
        const auto v = static_cast<quint64>(value);
        for (int i = 0; i < 8; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    // Milliseconds since 1970-01-01 UTC; a local value is measured from that instant's local
    // clock time.
    static void EncodeUTCDateTime(QByteArray &out, const core::DateTime &value)
    {
        // A local value's ticks include the zone offset, so the epoch must include it too. Where
        // local time was one hour ahead in 1970, 01:00 local on that first day gives 0. Any other
        // kind is measured as if it were UTC.
        const qint64 epoch = value.Kind() == core::DateTimeKind::Local
            ? core::DateTime::UnixEpoch().ToLocalTime().Ticks()
            : UnixEpochTicks;
        // The division drops fractions of a millisecond toward 1970: -15000 ticks become -1.
        EncodeInt64(out, (value.Ticks() - epoch) / TicksPerMillisecond);
    }

    // Number of documents open on the path from the root. It drops again after each one, so
    // siblings do not add up.
    int m_depth = 0;
};

} // namespace

BObjectPtr Bson::Load(const QByteArray &bytes)
{
    // The decoder borrows `bytes`, which lives until this call returns.
    Decoder decoder(bytes);
    return decoder.DecodeDocument(0);
}

QByteArray Bson::Serialize(const BObject &document)
{
    QByteArray out;
    Encoder().EncodeDocument(document, out);
    return out;
}

} // namespace vintrell::fakedata
