/*
 * Stores a GUID as 16 bytes and converts it to and from text, numbers and `QUuid`. The first three
 * groups lie in little-endian order while text shows them as numbers, so parsing goes through the
 * constructor that takes groups, and printing and ordering go through `a`, `b` and `c`. The last
 * eight bytes keep the same order everywhere. Code that reads `m_bytes` directly must respect this
 * split.
 */
#include "core/guid.h"

#include "core/error.h"
#include "core/valueerrors.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QRandomGenerator>

#include <cstring>

namespace vintrell::core {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Accepts ASCII digits only; digits of other scripts give -1, as does any other character.
int hexValue(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads `count` hexadecimal digits at `pos` as a number; false when one is not a digit.
bool readHex(QStringView text, qsizetype pos, int count, std::uint64_t &value)
{
    // The caller must have checked that `pos + count` lies within the text. Up to 16 digits fit
    // the result; on failure it holds the digits read so far.
    value = 0;
    for (int i = 0; i < count; ++i) {
        const int v = hexValue(text[pos + i]);
        if (v < 0)
            return false;
        value = (value << 4) | std::uint64_t(v);
    }
    return true;
}

void appendHex(QString &out, std::uint64_t value, int digits)
{
    // Starts at the highest digit, so leading zeros are kept: 0x1F with 4 digits gives "001f".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.append(QChar(kHex[(value >> shift) & 0xF]));
}

} // namespace

Guid::Guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, const std::array<std::uint8_t, 8> &d)
{
    // Lowest byte first, whatever the machine's own byte order: 0x00112233 is stored as 33 22 11
    // 00.
    for (int i = 0; i < 4; ++i)
        m_bytes[i] = std::uint8_t(a >> (8 * i));
    m_bytes[4] = std::uint8_t(b);
    m_bytes[5] = std::uint8_t(b >> 8);
    m_bytes[6] = std::uint8_t(c);
    m_bytes[7] = std::uint8_t(c >> 8);
    std::memcpy(m_bytes.data() + 8, d.data(), 8);
}

Guid Guid::FromBytes(const QByteArray &bytes)
{
    // The length is checked before the copy, which reads 16 bytes unconditionally.
    if (bytes.size() != 16)
        throw ArgumentError(QStringLiteral("bytes"),
                            QStringLiteral("A GUID needs exactly 16 bytes, not %1.").arg(bytes.size()));
    Bytes b;
    std::memcpy(b.data(), bytes.constData(), 16);
    return Guid(b);
}

Guid Guid::NewGuid()
{
    // QRandomGenerator::system() reads the operating system's cryptographic source.
    Bytes b;
    std::uint32_t words[4];
    QRandomGenerator::system()->fillRange(words);
    std::memcpy(b.data(), words, 16);
    // The third group is little-endian, so its high byte is byte 7, not byte 6. A random 0xAB
    // there becomes 0x4B, and the group prints with a leading 4.
    b[7] = std::uint8_t((b[7] & 0x0F) | 0x40); // version 4: high nibble of the third group
    b[8] = std::uint8_t((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Guid(b);
}

std::optional<Guid> Guid::TryParse(QStringView text)
{
    text = text.trimmed();
    QStringView body = text;
    // Brackets must match and are accepted only around the hyphenated form; 32 digits in braces
    // make 34 characters and are refused below.
    if (text.size() == 38 && ((text.front() == u'{' && text.back() == u'}')
                              || (text.front() == u'(' && text.back() == u')')))
        body = text.mid(1, 36);

    std::uint64_t a = 0, b = 0, c = 0, d = 0, e = 0;
    if (body.size() == 36) {
        if (body[8] != u'-' || body[13] != u'-' || body[18] != u'-' || body[23] != u'-')
            return std::nullopt;
        if (!readHex(body, 0, 8, a) || !readHex(body, 9, 4, b) || !readHex(body, 14, 4, c)
            || !readHex(body, 19, 4, d) || !readHex(body, 24, 12, e))
            return std::nullopt;
    } else if (body.size() == 32 && body.data() == text.data()) {
        if (!readHex(body, 0, 8, a) || !readHex(body, 8, 4, b) || !readHex(body, 12, 4, c)
            || !readHex(body, 16, 4, d) || !readHex(body, 20, 12, e))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // The fourth and fifth groups are stored in reading order, highest byte first. For a last
    // group of 0123456789ab the first shift is 40 and yields 01, the last is 0 and yields ab.
    std::array<std::uint8_t, 8> rest{};
    rest[0] = std::uint8_t(d >> 8);
    rest[1] = std::uint8_t(d);
    for (int i = 0; i < 6; ++i)
        rest[2 + i] = std::uint8_t(e >> (8 * (5 - i)));
    return Guid(std::uint32_t(a), std::uint16_t(b), std::uint16_t(c), rest);
}

Guid Guid::Parse(QStringView text)
{
    if (auto guid = TryParse(text))
        return *guid;
    // At most 64 characters of the text are quoted, so a long input does not swell the message.
    throw FormatError(QStringLiteral("text"),
                        QStringLiteral("The text \"%1\" is not a GUID.").arg(text.left(64)));
}

QByteArray Guid::toQByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), 16);
}

std::uint32_t Guid::a() const noexcept
{
    // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
    // would not fit after a shift by 24.
    return std::uint32_t(m_bytes[0]) | std::uint32_t(m_bytes[1]) << 8 | std::uint32_t(m_bytes[2]) << 16
           | std::uint32_t(m_bytes[3]) << 24;
}

std::uint16_t Guid::b() const noexcept
{
    return std::uint16_t(m_bytes[4] | m_bytes[5] << 8);
}

std::uint16_t Guid::c() const noexcept
{
    return std::uint16_t(m_bytes[6] | m_bytes[7] << 8);
}

QString Guid::ToString() const
{
    QString out;
    out.reserve(36);
    appendHex(out, a(), 8);
    out.append(u'-');
    appendHex(out, b(), 4);
    out.append(u'-');
    appendHex(out, c(), 4);
    out.append(u'-');
    for (int i = 8; i < 16; ++i) {
        // The hyphen before byte 10 splits the last eight bytes into groups of 4 and 12 digits.
        if (i == 10)
            out.append(u'-');
        appendHex(out, m_bytes[i], 2);
    }
    return out;
}

// The format must match exactly, without surrounding spaces. The case of the letter does not
// change the output, which is lower-case in every form.
QString Guid::ToString(QStringView format) const
{
    if (format.isEmpty() || format == u"D" || format == u"d")
        return ToString();
    if (format == u"N" || format == u"n")
        return ToString().remove(u'-');
    if (format == u"B" || format == u"b")
        return u'{' + ToString() + u'}';
    if (format == u"P" || format == u"p")
        return u'(' + ToString() + u')';
    throw ArgumentError(QStringLiteral("format"),
                        QStringLiteral("The GUID format \"%1\" is not one of D, N, B or P.").arg(format));
}

bool Guid::IsEmpty() const noexcept
{
    for (auto byte : m_bytes)
        if (byte != 0)
            return false;
    return true;
}

QUuid Guid::toQUuid() const
{
    return QUuid(a(), b(), c(), m_bytes[8], m_bytes[9], m_bytes[10], m_bytes[11], m_bytes[12], m_bytes[13],
                 m_bytes[14], m_bytes[15]);
}

Guid Guid::fromQUuid(const QUuid &uuid)
{
    return Guid(uuid.data1, uuid.data2, uuid.data3,
                {uuid.data4[0], uuid.data4[1], uuid.data4[2], uuid.data4[3], uuid.data4[4], uuid.data4[5],
                 uuid.data4[6], uuid.data4[7]});
}

// Compares groups as numbers, because raw byte order would differ: 1 is stored as 01 00 00 00 and
// 256 as 00 01 00 00, so a byte comparison would put 256 first.
std::strong_ordering Guid::operator<=>(const Guid &other) const noexcept
{
    if (auto r = a() <=> other.a(); r != 0)
        return r;
    if (auto r = b() <=> other.b(); r != 0)
        return r;
    if (auto r = c() <=> other.c(); r != 0)
        return r;
    for (int i = 8; i < 16; ++i)
        if (auto r = m_bytes[i] <=> other.m_bytes[i]; r != 0)
            return r;
    return std::strong_ordering::equal;
}

std::size_t qHash(const Guid &guid, std::size_t seed) noexcept
{
    // Hashes the same 16 bytes that `operator==` compares, so equal GUIDs get equal hashes for a
    // given seed.
    return qHashBits(guid.ToByteArray().data(), 16, seed);
}

} // namespace vintrell::core

std::size_t std::hash<vintrell::core::Guid>::operator()(const vintrell::core::Guid &guid) const noexcept
{
    return vintrell::core::qHash(guid, 0);
}
