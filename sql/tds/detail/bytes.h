#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtEndian>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vintrell::tds::detail {

/// Thrown by `ByteReader` when the bytes of the current message run out before a field ends.
/// The token stream catches it, appends the next packet and decodes the field again; at the end
/// of a message it becomes a protocol failure.
struct NeedMoreData
{
};

/// Thrown for a field whose content is impossible (a length past every limit, an unknown
/// token); the token stream turns it into a protocol failure and closes the connection.
class MalformedData : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// A bounds-checked cursor over bytes it does not own. Never reads past `end`; every length
/// taken from the wire is checked against what is there before it is used.
class ByteReader
{
public:
    ByteReader(const char *data, qsizetype size) : m_begin(data), m_pos(data), m_end(data + size) {}
    explicit ByteReader(const QByteArray &bytes) : ByteReader(bytes.constData(), bytes.size()) {}

    qsizetype remaining() const { return m_end - m_pos; }
    qsizetype offset() const { return m_pos - m_begin; }
    const char *current() const { return m_pos; }
    void need(qsizetype n) const
    {
        if (n < 0 || remaining() < n)
            throw NeedMoreData{};
    }

    quint8 u8() { need(1); return quint8(*m_pos++); }
    quint16 u16() { return quint16(le(2)); }
    quint32 u32() { return quint32(le(4)); }
    quint64 u64() { return le(8); }
    qint16 i16() { return qint16(u16()); }
    qint32 i32() { return qint32(u32()); }
    qint64 i64() { return qint64(u64()); }
    quint16 u16be()
    {
        need(2);
        quint16 v = quint16((quint8(m_pos[0]) << 8) | quint8(m_pos[1]));
        m_pos += 2;
        return v;
    }
    /// Little-endian unsigned integer of `n` (0..8) bytes.
    quint64 le(int n)
    {
        need(n);
        quint64 v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | quint8(m_pos[i]);
        m_pos += n;
        return v;
    }
    float f32() { quint32 b = u32(); float f; std::memcpy(&f, &b, 4); return f; }
    double f64() { quint64 b = u64(); double d; std::memcpy(&d, &b, 8); return d; }

    QByteArray bytes(qsizetype n)
    {
        need(n);
        QByteArray out(m_pos, n);
        m_pos += n;
        return out;
    }
    void skip(qsizetype n) { need(n); m_pos += n; }
    /// UTF-16LE text of `chars` code units.
    QString utf16(qsizetype chars)
    {
        if (chars < 0 || chars > (qsizetype(1) << 30))
            throw MalformedData("A text length is out of range.");
        need(chars * 2);
        QString s(chars, Qt::Uninitialized);
        std::memcpy(s.data(), m_pos, size_t(chars) * 2);
        // The wire is little-endian; so is every platform we build for.
        m_pos += chars * 2;
        return s;
    }
    QString bVarchar() { return utf16(u8()); }
    QString usVarchar() { return utf16(u16()); }
    QByteArray bVarbyte() { return bytes(u8()); }

private:
    const char *m_begin;
    const char *m_pos;
    const char *m_end;
};

/// Appends little-endian fields to a byte array.
class ByteWriter
{
public:
    /// The bytes written. The caller may change the array (truncate it, take bytes off its
    /// front); later fields go after whatever it then holds.
    QByteArray &data()
    {
        if (m_spare) {
            m_data.resize(m_size); // keeps the capacity
            m_spare = false;
        }
        return m_data;
    }
    qsizetype size() const { return m_spare ? m_size : m_data.size(); }
    /// Makes room for `n` bytes in all, so that writing up to that many never moves the array.
    void reserve(qsizetype n) { m_data.reserve(n); }
    void u8(quint8 v) { *grow(1) = char(v); }
    void u16(quint16 v) { le(v, 2); }
    void u32(quint32 v) { le(v, 4); }
    void u64(quint64 v) { le(v, 8); }
    void u16be(quint16 v)
    {
        char *p = grow(2);
        p[0] = char(v >> 8);
        p[1] = char(v & 0xff);
    }
    void le(quint64 v, int n)
    {
        char bytes[8];
        qToLittleEndian(v, bytes);
        std::memcpy(grow(n), bytes, size_t(n));
    }
    void f32(float f) { quint32 b; std::memcpy(&b, &f, 4); u32(b); }
    void f64(double d) { quint64 b; std::memcpy(&b, &d, 8); u64(b); }
    void raw(const QByteArray &b) { raw(b.constData(), b.size()); }
    void raw(const char *p, qsizetype n)
    {
        if (n > 0)
            std::memcpy(grow(n), p, size_t(n));
    }
    void utf16(const QString &s) { raw(reinterpret_cast<const char *>(s.utf16()), s.size() * 2); }
    void bVarchar(const QString &s) { u8(quint8(qMin<qsizetype>(s.size(), 255))); utf16(s.left(255)); }
    void usVarchar(const QString &s) { u16(quint16(qMin<qsizetype>(s.size(), 65535))); utf16(s.left(65535)); }
    /// Overwrites a little-endian field written earlier at `at`.
    void patch(qsizetype at, quint64 v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_data[at + i] = char((v >> (8 * i)) & 0xff);
    }

private:
    /// Makes room for `n` more bytes at the end and returns where they go. Between calls to
    /// `data()` the array is kept longer than what was written (`m_size`), so a field costs a
    /// size check and a copy rather than a call into QByteArray.
    char *grow(qsizetype n)
    {
        if (!m_spare) {
            m_size = m_data.size();
            m_spare = true;
        }
        const qsizetype at = m_size;
        if (m_data.size() - at < n)
            m_data.resize(qMax(at + n, qMax<qsizetype>(m_data.capacity(), 2 * m_data.size())));
        m_size = at + n;
        return m_data.data() + at;
    }

    QByteArray m_data;
    qsizetype m_size = 0;
    bool m_spare = false; // m_data holds unwritten bytes past m_size
};

} // namespace vintrell::tds::detail
