/*
 * Turns the JSON values of the fixtures into the bytes a TDS server sends, and back into values
 * the tests can compare. A type text is parsed into a ColumnType, from which encodeTypeInfo writes
 * the description and encodeValue the value; the two must agree, because a reader finds a value's
 * length by its description. decodeFixtureValue sends a value through both and reads it with the
 * client's own decoder, while fixtureValueOf goes the other way. A fixture that cannot be encoded
 * ends in an exception. The bulk functions give and check the types a bulk load declares, and
 * readAtLeast fills a buffer from the socket.
 */
#include "tests/sql/tds/server/serverwire.h"

#include "sql/tds/codepage.h"
#include "sql/tds/detail/tlssession.h"
#include "sql/tds/detail/typeinfo.h"
#include "sql/tds/detail/valuecodec.h"
#include "core/sqlclock.h"
#include "core/textutil.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

namespace vintrell::tds::testserver {

using json = nlohmann::ordered_json;

namespace {

// Marked as not returning, so the encoders can end with it where no type matched and need no value
// to return.
[[noreturn]] void bad(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// Counts years from March, so that a leap day is the last day of its year and the month lengths
// follow one formula. 0001-01-01 becomes month 10 of year 0, which is day 306, and the final
// subtraction makes it 0. For 1900-01-01 the result is 693595, the number used for datetime below.
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    y -= m <= 2;
    // Division cuts towards zero, so years below zero are shifted first to round down. January of
    // year 0 gets there, as it counts as year -1.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 306; // days since 0001-01-01
}

// A date, a time and an offset kept apart. The parts the text does not give stay at zero, so a
// date alone means midnight.
struct Moment
{
    qint64 days = 0;
    qint64 ticks = 0; // 100 ns since midnight
    int offset = 0;   // minutes
};

// The flags say which part must be present. They are needed because date, time and offset are all
// optional in the pattern, which therefore matches even an empty text.
Moment parseMoment(const QString &text, bool wantDate, bool wantTime)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:(\d{4})-(\d{2})-(\d{2}))?(?:[T ]?(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,7}))?)?)?(?:([+-])(\d{2}):(\d{2}))?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch() || (wantDate && m.captured(1).isEmpty()) || (wantTime && !wantDate && m.captured(4).isEmpty()))
        bad(QStringLiteral("\"%1\" is not a date or time.").arg(text));
    Moment out;
    if (!m.captured(1).isEmpty())
        out.days = daysFromCivil(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!m.captured(4).isEmpty()) {
        QString frac = m.captured(7);
        // The digits are filled up on the right to seven, which makes them units of 100 ns: ".5"
        // becomes 5000000. The time 01:00:00.5 gives 36005000000 ticks.
        frac = frac.leftJustified(7, QLatin1Char('0'));
        out.ticks = ((m.captured(4).toLongLong() * 60 + m.captured(5).toLongLong()) * 60 + m.captured(6).toLongLong())
                        * 10000000 + frac.toLongLong();
    }
    // The sign applies to hours and minutes together, so "-05:30" is -330.
    if (!m.captured(8).isEmpty())
        out.offset = (m.captured(8) == QLatin1String("-") ? -1 : 1) * (m.captured(9).toInt() * 60 + m.captured(10).toInt());
    return out;
}

// The number without its point, as a magnitude with the sign reported apart: "-12.5" with scale 4
// gives 125000 and negative. 128 bits are needed because a decimal may have up to 38 digits.
unsigned __int128 parseScaled(const QString &text, int scale, bool &negative)
{
    QString s = text.trimmed();
    negative = s.startsWith(QLatin1Char('-'));
    if (negative || s.startsWith(QLatin1Char('+')))
        s = s.mid(1);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? s : s.left(dot);
    QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    // Refused instead of rounded, so that a fixture cannot silently expect a value other than the
    // one sent.
    if (frac.size() > scale)
        bad(QStringLiteral("\"%1\" has more decimals than the column.").arg(text));
    frac = frac.leftJustified(scale, QLatin1Char('0'));
    unsigned __int128 v = 0;
    for (QChar c : whole + frac) {
        if (!c.isDigit())
            bad(QStringLiteral("\"%1\" is not a number.").arg(text));
        v = v * 10 + unsigned(c.digitValue());
    }
    return v;
}

// Numbers may stand in a fixture with or without quotes; unquoted ones are taken as JSON prints
// them.
QString textOf(const json &v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// The size must hold the units of a whole day. At scale 2 these are 8640000, which fits three
// bytes; at scale 4 they are 864000000, which needs four; at scale 7 it takes five.
int timeBytes(int scale)
{
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

// Ticks have seven decimals, so they are divided by ten for each one the scale lacks. At scale 3
// the divisor is 10000, and 36005000000 ticks become 3600500 ms. Further digits are cut off, not
// rounded.
QByteArray timePart(qint64 ticks, int scale)
{
    qint64 div = 1;
    for (int i = scale; i < 7; ++i)
        div *= 10;
    return le(quint64(ticks / div), timeBytes(scale));
}

// Five bytes on the wire, four of collation info and one sort id. bulkTypeAccepted and the
// sql_variant code rely on this size.
QByteArray collation(const ColumnType &t)
{
    return le(t.collationInfo, 4) + QByteArray(1, char(t.collationSortId));
}

// Text of char, varchar and text columns in the code page of the column's collation.
QByteArray ansi(const ColumnType &t, const QString &s)
{
    return encodeCodePage(s, detail::Collation{t.collationInfo, t.collationSortId}.codePage());
}

bool isUdt(const QString &base)
{
    return base == QLatin1String("geography") || base == QLatin1String("geometry") || base == QLatin1String("hierarchyid");
}

// The form for values of unlimited length: the total size in eight bytes, then chunks with a size
// of four bytes each, then an empty chunk as the end.
QByteArray plp(const QByteArray &bytes, bool chunked)
{
    QByteArray out = le(quint64(bytes.size()), 8);
    // Several chunks, so a reader must join them.
    const qsizetype chunk = chunked ? qMax<qsizetype>(1, bytes.size() / 3 + 1) : bytes.size();
    // Ten bytes with `chunked` set go out as 4, 4 and 2. An empty value skips the loop, so a chunk
    // size of zero never leads to an endless one.
    for (qsizetype pos = 0; pos < bytes.size(); pos += chunk) {
        const qsizetype n = qMin(chunk, bytes.size() - pos);
        out += le(quint64(n), 4) + bytes.mid(pos, n);
    }
    return out + le(0, 4);
}

// The "0x" in front is optional, so the text fixtureValueOf writes for binary values can be read
// back.
QByteArray hexBytes(const QString &text)
{
    QString t = text;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    return QByteArray::fromHex(t.toLatin1());
}

// 00112233-4455-6677-8899-AABBCCDDEEFF is sent as 33 22 11 00 55 44 77 66 and then unchanged from
// 88 on.
QByteArray guidBytes(const QString &text)
{
    const QByteArray hex = QString(text).remove(QLatin1Char('-')).remove(QLatin1Char('{')).remove(QLatin1Char('}')).toLatin1();
    const QByteArray b = QByteArray::fromHex(hex);
    // fromHex skips characters that are not hex digits, so the size test also catches most
    // misspelt texts.
    if (b.size() != 16)
        bad(QStringLiteral("\"%1\" is not a GUID.").arg(text));
    QByteArray out = b;
    // The first three groups travel little-endian.
    out[0] = b[3]; out[1] = b[2]; out[2] = b[1]; out[3] = b[0];
    out[4] = b[5]; out[5] = b[4]; out[6] = b[7]; out[7] = b[6];
    return out;
}

} // namespace

// Low byte first. A character outside the basic plane is two QChars and comes out as four bytes.
QByteArray utf16(const QString &s)
{
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}
// The length in front counts UTF-16 units, not bytes, and has a single byte, so the text may have
// at most 255 of them.
QByteArray bVarchar(const QString &s) { return QByteArray(1, char(s.size())) + utf16(s); }
// The same with a two-byte count, again of UTF-16 units.
QByteArray usVarchar(const QString &s) { return le(quint64(s.size()), 2) + utf16(s); }
// Writes the low `n` bytes, lowest first: le(0x1234, 2) is 34 12. Higher bytes are dropped, which
// is what lets a negative number cast to quint64 be cut to its size and keep its value. `n` must
// not exceed 8.
QByteArray le(quint64 v, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
    return out;
}

// Reads texts such as "int", "nvarchar(max)" or "decimal(10,2)". It checks the form alone; an
// unknown type name passes here and is refused when it is encoded.
ColumnType ColumnType::Parse(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*([a-z_0-9]+)\s*(?:\(\s*(max|\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    if (!m.hasMatch())
        bad(QStringLiteral("\"%1\" is not a column type.").arg(text));
    ColumnType t;
    t.base = m.captured(1).toLower();
    const QString a = m.captured(2).toLower();
    // What the number in parentheses means depends on the type: precision for decimals, scale for
    // the time types, length for the rest. Missing ones become 18 and 0, 7, and 1; "max" becomes
    // the length -1, which the encoders test for.
    if (t.base == QLatin1String("decimal") || t.base == QLatin1String("numeric")) {
        t.precision = a.isEmpty() ? 18 : a.toInt();
        t.scale = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    } else if (t.base == QLatin1String("time") || t.base == QLatin1String("datetime2")
               || t.base == QLatin1String("datetimeoffset")) {
        t.scale = a.isEmpty() ? 7 : a.toInt();
    } else {
        t.length = a == QLatin1String("max") ? -1 : a.isEmpty() ? 1 : a.toInt();
    }
    return t;
}

// Adds to the parsed type what stands beside it in the fixture's column. Without a "collation"
// entry the type keeps the one it had from Parse.
ColumnType ColumnType::FromJson(const json &column)
{
    ColumnType t = Parse(textOf(column.at("type")));
    if (column.contains("collation")) {
        // The info value and sort id for each name. The encoders send these numbers, and ansi
        // picks the code page from them, so a name missing here is an error and not a silent
        // default.
        static const std::vector<std::tuple<const char *, quint32, quint8>> known = {
            {"Latin1_General_CI_AS", 0x00D00409, 0},
            {"SQL_Latin1_General_CP1_CI_AS", 0x00D00409, 52},
            {"Japanese_CI_AS", 0x00D00411, 0},
            {"Chinese_PRC_CI_AS", 0x00D00804, 0},
            {"Chinese_Taiwan_Stroke_CI_AS", 0x00D00404, 0},
            {"Korean_Wansung_CI_AS", 0x00D00412, 0},
            {"Cyrillic_General_CI_AS", 0x00D00419, 0},
            {"Greek_CI_AS", 0x00D00408, 0},
            {"Latin1_General_100_CI_AS_SC_UTF8", 0x24D00409, 0},
        };
        const QString name = textOf(column.at("collation"));
        auto it = std::find_if(known.begin(), known.end(), [&](const auto &k) { return name == QLatin1String(std::get<0>(k)); });
        if (it == known.end())
            bad(QStringLiteral("The test server does not know the collation \"%1\".").arg(name));
        t.collationInfo = std::get<1>(*it);
        t.collationSortId = std::get<2>(*it);
    }
    // Columns are nullable unless the fixture says otherwise, except for row versions, which
    // always hold a value.
    t.nullable = column.value("nullable", t.base != QLatin1String("timestamp") && t.base != QLatin1String("rowversion"));
    t.computed = column.value("computed", false);
    return t;
}

// A row version is described as binary of eight bytes, so this number is what tells the two apart.
quint32 ColumnType::userType() const
{
    return base == QLatin1String("timestamp") || base == QLatin1String("rowversion") ? 0x50 : 0;
}

// The bits are nullable, updatable and computed. A plain nullable column has 0x05, a computed
// nullable one 0x21, and a row version that is not nullable 0.
quint16 ColumnType::flags() const
{
    const bool readOnly = computed || userType() != 0;
    return quint16((nullable ? 0x01 : 0) | (readOnly ? 0 : 0x04) | (computed ? 0x20 : 0));
}

// The description a bulk load has to declare where it differs from the one in a result set: xml
// travels as nvarchar(max) without a collation, the CLR types as varbinary, and the old text types
// without the table name that encodeTypeInfo adds.
QByteArray bulkTypeInfo(const ColumnType &t)
{
    const QString &b = t.base;
    if (b == QLatin1String("xml"))
        return QByteArray(1, char(0xE7)) + le(0xFFFF, 2) + le(0, 5);
    if (isUdt(b))
        return QByteArray(1, char(0xA5)) + le(b == QLatin1String("hierarchyid") ? 892 : 0xFFFF, 2);
    if (b == QLatin1String("text") || b == QLatin1String("ntext"))
        return QByteArray(1, char(b == QLatin1String("text") ? 0x23 : 0x63)) + le(0x7FFFFFFF, 4) + collation(t);
    if (b == QLatin1String("image"))
        return QByteArray(1, char(0x22)) + le(0x7FFFFFFF, 4);
    return encodeTypeInfo(t);
}

// Compares a declared type with the expected one as far as it matters. The type byte must always
// agree; what else is compared depends on the type.
bool bulkTypeAccepted(const ColumnType &t, const QByteArray &declared)
{
    const QByteArray expected = bulkTypeInfo(t);
    if (declared.isEmpty() || declared[0] != expected[0])
        return false;
    switch (quint8(expected[0])) {
    // The length byte is the real type here, for example int against bigint, so it has to match
    // and nothing may follow it.
    case 0x26: case 0x68: case 0x6D: case 0x6E: case 0x6F: // sized by a length byte
        return declared.size() == 2 && declared[1] == expected[1];
    // The first three bytes are the type and the length. Comparing from there lets a load declare
    // another length but not another collation.
    case 0xA7: case 0xAF: // varchar, char: collation after the length
        return declared.mid(3) == expected.mid(3);
    // The length has four bytes for this type, so the collation starts two bytes later.
    case 0x23: // text: collation after the length
        return declared.mid(5) == expected.mid(5);
    default:
        return true;
    }
}

// Describes a column as a result set does. Numbers, bit and the older date types use the nullable
// families with a size byte, since only those can carry NULL, as a value of length zero.
QByteArray encodeTypeInfo(const ColumnType &t)
{
    const QString &b = t.base;
    auto one = [](int type) { return QByteArray(1, char(type)); };
    if (b == QLatin1String("int")) return one(0x26) + one(4);
    if (b == QLatin1String("bigint")) return one(0x26) + one(8);
    if (b == QLatin1String("smallint")) return one(0x26) + one(2);
    if (b == QLatin1String("tinyint")) return one(0x26) + one(1);
    if (b == QLatin1String("bit")) return one(0x68) + one(1);
    if (b == QLatin1String("float")) return one(0x6D) + one(8);
    if (b == QLatin1String("real")) return one(0x6D) + one(4);
    if (b == QLatin1String("money")) return one(0x6E) + one(8);
    if (b == QLatin1String("smallmoney")) return one(0x6E) + one(4);
    if (b == QLatin1String("datetime")) return one(0x6F) + one(8);
    if (b == QLatin1String("smalldatetime")) return one(0x6F) + one(4);
    if (b == QLatin1String("decimal") || b == QLatin1String("numeric")) {
        // These sizes include the sign byte, so they are one more than the magnitude sizes in
        // encodeValue. decimal(18,0) gets 9, for a sign and eight bytes.
        const int len = t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17;
        return one(b == QLatin1String("decimal") ? 0x6A : 0x6C) + one(len) + one(t.precision) + one(t.scale);
    }
    if (b == QLatin1String("uniqueidentifier")) return one(0x24) + one(16);
    if (b == QLatin1String("date")) return one(0x28);
    if (b == QLatin1String("time")) return one(0x29) + one(t.scale);
    if (b == QLatin1String("datetime2")) return one(0x2A) + one(t.scale);
    if (b == QLatin1String("datetimeoffset")) return one(0x2B) + one(t.scale);
    // The length is in bytes, so nvarchar(50) is sent as 100. For max it is 0xFFFF, which also
    // switches the value to the chunked form in encodeValue.
    if (b == QLatin1String("nvarchar") || b == QLatin1String("nchar"))
        return one(b == QLatin1String("nvarchar") ? 0xE7 : 0xEF) + le(t.length < 0 ? 0xFFFF : quint64(t.length * 2), 2) + collation(t);
    if (b == QLatin1String("varchar") || b == QLatin1String("char"))
        return one(b == QLatin1String("varchar") ? 0xA7 : 0xAF) + le(t.length < 0 ? 0xFFFF : quint64(t.length), 2) + collation(t);
    if (b == QLatin1String("varbinary") || b == QLatin1String("binary"))
        return one(b == QLatin1String("varbinary") ? 0xA5 : 0xAD) + le(t.length < 0 ? 0xFFFF : quint64(t.length), 2);
    if (b == QLatin1String("xml")) return one(0xF1) + one(0);
    // After the collation comes the name of the table the column belongs to, as a count of parts
    // and the part itself.
    if (b == QLatin1String("text") || b == QLatin1String("ntext"))
        return one(b == QLatin1String("text") ? 0x23 : 0x63) + le(0x7FFFFFFF, 4) + collation(t) + one(1) + usVarchar(QStringLiteral("t"));
    if (b == QLatin1String("image")) return one(0x22) + le(0x7FFFFFFF, 4) + one(1) + usVarchar(QStringLiteral("t"));
    if (b == QLatin1String("sql_variant")) return one(0x62) + le(8016, 4);
    if (b == QLatin1String("timestamp") || b == QLatin1String("rowversion")) return one(0xAD) + le(8, 2);
    // A CLR type is described by its database, schema and type name, followed by the name of the
    // class behind it.
    if (isUdt(b)) {
        const QString clr = b == QLatin1String("geography") ? QStringLiteral("SqlGeography")
                          : b == QLatin1String("geometry") ? QStringLiteral("SqlGeometry") : QStringLiteral("SqlHierarchyId");
        return one(0xF0) + le(b == QLatin1String("hierarchyid") ? 892 : 0xFFFF, 2) + bVarchar(QStringLiteral("master"))
               + bVarchar(QStringLiteral("sys")) + bVarchar(b) + usVarchar(QStringLiteral("Microsoft.SqlServer.Types.") + clr);
    }
    bad(QStringLiteral("The test server cannot send the type \"%1\".").arg(b));
}

// Writes a value as it stands in a row: a length prefix and the content. The form of NULL goes
// with the prefix: a zero byte, 0xFFFF for two-byte lengths, eight bytes of 0xFF for the chunked
// form, and four zero bytes for sql_variant.
QByteArray encodeValue(const ColumnType &t, const json &v)
{
    const QString &b = t.base;
    const bool null = v.is_null();
    auto byteLen = [&](const QByteArray &content) { return QByteArray(1, char(content.size())) + content; };
    if (b == QLatin1String("int") || b == QLatin1String("bigint") || b == QLatin1String("smallint") || b == QLatin1String("tinyint")) {
        const int n = b == QLatin1String("int") ? 4 : b == QLatin1String("bigint") ? 8 : b == QLatin1String("smallint") ? 2 : 1;
        if (null) return QByteArray(1, '\0');
        return byteLen(le(quint64(v.get<qint64>()), n));
    }
    if (b == QLatin1String("bit"))
        return null ? QByteArray(1, '\0') : byteLen(QByteArray(1, char(v.get<bool>() ? 1 : 0)));
    if (b == QLatin1String("float") || b == QLatin1String("real")) {
        if (null) return QByteArray(1, '\0');
        const double d = v.get<double>();
        // Narrowed to float before the bits are taken; the low half of a double's bits would be
        // another number. memcpy copies the bits without a conversion.
        if (b == QLatin1String("real")) {
            const float f = float(d);
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            return byteLen(le(bits, 4));
        }
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        return byteLen(le(bits, 8));
    }
    if (b == QLatin1String("money") || b == QLatin1String("smallmoney")) {
        if (null) return QByteArray(1, '\0');
        bool neg = false;
        // Money is a whole number of ten-thousandths, so "1.25" is 12500.
        const quint64 mag = quint64(parseScaled(textOf(v), 4, neg));
        const quint64 m = neg ? ~mag + 1 : mag; // two's complement without signed overflow
        if (b == QLatin1String("smallmoney")) return byteLen(le(m, 4));
        // The eight bytes go out as two halves, the high one first, and each half with its low
        // byte first. 12500 is therefore 00 00 00 00 D4 30 00 00.
        return byteLen(le(m >> 32, 4) + le(m & 0xffffffffu, 4));
    }
    if (b == QLatin1String("decimal") || b == QLatin1String("numeric")) {
        if (null) return QByteArray(1, '\0');
        bool neg = false;
        const unsigned __int128 m = parseScaled(textOf(v), t.scale, neg);
        // Sizes of the magnitude alone; the sign byte in front of it is 1 for positive and 0 for
        // negative. "-1.5" as decimal(5,2) is sent as 0 and then 150 in four bytes.
        const int len = t.precision <= 9 ? 4 : t.precision <= 19 ? 8 : t.precision <= 28 ? 12 : 16;
        QByteArray mag;
        for (int i = 0; i < len; ++i)
            mag.append(char(quint8(m >> (8 * i))));
        return byteLen(QByteArray(1, char(neg ? 0 : 1)) + mag);
    }
    if (b == QLatin1String("datetime") || b == QLatin1String("smalldatetime")) {
        if (null) return QByteArray(1, '\0');
        const Moment mo = parseMoment(textOf(v), true, false);
        // Stored as SQL Server stores them, into the next day when they round past its end;
        // days count from 1900-01-01.
        const qint64 ticks = mo.days * 864000000000LL + mo.ticks;
        if (b == QLatin1String("smalldatetime")) {
            // 693595 is the number of days from 0001-01-01 to 1900-01-01. The rest is split into
            // whole days and minutes of the day, two bytes each.
            const qint64 minutes = core::SmallDateTimeMinutesOf(ticks) - 693595LL * 1440;
            return byteLen(le(quint64(minutes / 1440), 2) + le(quint64(minutes % 1440), 2));
        }
        const qint64 units = core::ThreeHundredthsOf(ticks);
        // Negative for dates before 1900, which is why the day count passes through qint32. The
        // time part cannot be negative, because the units still count from year 1.
        const qint64 days = units / core::ThreeHundredthsPerDay - 693595;
        return byteLen(le(quint64(qint32(days)), 4) + le(quint64(units % core::ThreeHundredthsPerDay), 4));
    }
    if (b == QLatin1String("uniqueidentifier"))
        return null ? QByteArray(1, '\0') : byteLen(guidBytes(textOf(v)));
    if (b == QLatin1String("date")) {
        if (null) return QByteArray(1, '\0');
        return byteLen(le(quint64(parseMoment(textOf(v), true, false).days), 3));
    }
    if (b == QLatin1String("time")) {
        if (null) return QByteArray(1, '\0');
        return byteLen(timePart(parseMoment(textOf(v), false, true).ticks, t.scale));
    }
    if (b == QLatin1String("datetime2") || b == QLatin1String("datetimeoffset")) {
        if (null) return QByteArray(1, '\0');
        Moment mo = parseMoment(textOf(v), true, false);
        // The offset is taken off the joined value and not off the time alone, because it can
        // change the day: 01:00 on 2020-01-01 at +02:00 is stored as 23:00 on 2019-12-31.
        qint64 total = mo.days * 864000000000LL + mo.ticks;
        if (b == QLatin1String("datetimeoffset"))
            total -= qint64(mo.offset) * 600000000LL; // stored as UTC
        QByteArray content = timePart(total % 864000000000LL, t.scale) + le(quint64(total / 864000000000LL), 3);
        // The offset follows as signed minutes, so the reader can restore the local time from the
        // UTC value. -330 is sent as B6 FE.
        if (b == QLatin1String("datetimeoffset"))
            content += le(quint64(qint16(mo.offset)), 2);
        return byteLen(content);
    }
    const bool isMax = t.length < 0;
    if (b == QLatin1String("nvarchar") || b == QLatin1String("nchar") || b == QLatin1String("varchar")
        || b == QLatin1String("char") || b == QLatin1String("varbinary") || b == QLatin1String("binary")
        || b == QLatin1String("xml")) {
        const bool xml = b == QLatin1String("xml");
        // xml uses the chunked form although its type text has no "max", so it is tested beside
        // the length here and below.
        if (null) return isMax || xml ? le(0xFFFFFFFFFFFFFFFFULL, 8) : le(0xFFFF, 2);
        QByteArray bytes;
        if (b.startsWith(QLatin1Char('n')) || xml) bytes = utf16(textOf(v));
        else if (b.endsWith(QLatin1String("binary"))) bytes = hexBytes(textOf(v));
        else bytes = ansi(t, textOf(v));
        // Split into several chunks on purpose, and without the two-byte length that limited
        // columns have.
        if (isMax || xml) return plp(bytes, true);
        return le(quint64(bytes.size()), 2) + bytes;
    }
    if (b == QLatin1String("text") || b == QLatin1String("ntext") || b == QLatin1String("image")) {
        if (null) return QByteArray(1, '\0');
        const QByteArray bytes = b == QLatin1String("ntext") ? utf16(textOf(v))
                               : b == QLatin1String("image") ? hexBytes(textOf(v)) : ansi(t, textOf(v));
        // The first byte is the length of the text pointer, where zero would mean NULL. The
        // pointer, eight bytes of time stamp and the size of the data in four bytes follow.
        return QByteArray(1, char(16)) + QByteArray(16, 'p') + QByteArray(8, 's') + le(quint64(bytes.size()), 4) + bytes;
    }
    if (b == QLatin1String("sql_variant")) {
        if (null) return le(0, 4);
        // The fixture gives an object with "type" and "value". Both are encoded as for a normal
        // column, and the parts are then rearranged into the layout of a variant.
        const ColumnType inner = ColumnType::Parse(QString::fromStdString(v.at("type").get<std::string>()));
        QByteArray typeInfo = encodeTypeInfo(inner);
        QByteArray value = encodeValue(inner, v.at("value"));
        QByteArray props;
        quint8 base = quint8(typeInfo[0]);
        // A variant names the fixed-size type itself and not the nullable family, so the family
        // byte and its size become one type: 0x26 with size 4 becomes 0x38, int.
        if (base == 0x26) base = typeInfo[1] == 1 ? 0x30 : typeInfo[1] == 2 ? 0x34 : typeInfo[1] == 4 ? 0x38 : 0x7F;
        else if (base == 0x68) base = 0x32;
        else if (base == 0x6D) base = typeInfo[1] == 4 ? 0x3B : 0x3E;
        else if (base == 0x6E) base = typeInfo[1] == 4 ? 0x7A : 0x3C;
        else if (base == 0x6F) base = typeInfo[1] == 4 ? 0x3A : 0x3D;
        else if (base == 0xE7 || base == 0xEF || base == 0xA7 || base == 0xAF)
            props = typeInfo.mid(3, 5) + typeInfo.mid(1, 2); // collation, then the maximum length
        else if (base != 0x24 && base != 0x28)
            props = typeInfo.mid(1); // scale of the time types, maximum length of binary
        // uniqueidentifier and date carry no properties: their size is fixed.
        // Strip the value's own length prefix: byte for most, two bytes for the long kinds.
        const bool ushort = base == 0xE7 || base == 0xEF || base == 0xA7 || base == 0xAF || base == 0xA5 || base == 0xAD;
        value = value.mid(ushort ? 2 : 1);
        // Decimals also came through the branch above, which took their size byte along. It has no
        // place among a variant's properties, so they are set again without it.
        if (base == 0x6A || base == 0x6C) props = typeInfo.mid(2); // precision, scale
        // The int 5 gives the type 38, no properties as 00, and 05 00 00 00, which is six bytes.
        // The total of six goes in front, in four bytes.
        QByteArray content = QByteArray(1, char(base)) + QByteArray(1, char(props.size())) + props + value;
        return le(quint64(content.size()), 4) + content;
    }
    if (b == QLatin1String("timestamp") || b == QLatin1String("rowversion"))
        return null ? le(0xFFFF, 2) : le(8, 2) + hexBytes(textOf(v));
    if (isUdt(b))
        return null ? le(0xFFFFFFFFFFFFFFFFULL, 8) : plp(hexBytes(textOf(v)), false);
    bad(QStringLiteral("The test server cannot send the type \"%1\".").arg(b));
}

// Going through the wire format gives the stored value the same C++ type and the same rounding
// that a client would get from the server.
SqlValue decodeFixtureValue(const ColumnType &t, const json &value)
{
    const QByteArray typeInfo = encodeTypeInfo(t);
    const QByteArray bytes = encodeValue(t, value);
    detail::ByteReader typeReader(typeInfo);
    const detail::TypeInfo type = detail::readTypeInfo(typeReader);
    detail::ByteReader r(bytes);
    return detail::readValue(r, type);
}

// The inverse of decodeFixtureValue, as far as JSON allows. Numbers and bits stay what they are,
// binary becomes "0x" text, and everything else, decimals included, becomes text. Unreadable
// values come out as null, like NULL itself.
json fixtureValueOf(const SqlValue &value)
{
    return std::visit(
        [&](const auto &v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, SqlUnreadable>)
                return nullptr;
            else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, quint8> || std::is_same_v<T, qint16>
                               || std::is_same_v<T, qint32> || std::is_same_v<T, qint64> || std::is_same_v<T, float>
                               || std::is_same_v<T, double>)
                return v;
            else if constexpr (std::is_same_v<T, QByteArray>)
                return "0x" + v.toHex().toStdString();
            else
                return toText(value).toStdString();
        },
        value);
}

namespace {

// Brings bits, integers, floating numbers and decimals to one type, so that values of different
// number types can be compared. Anything else gives nothing, and a text of digits is not treated
// as a number.
std::optional<long double> numberOf(const SqlValue &v)
{
    return std::visit(
        [](const auto &x) -> std::optional<long double> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, quint8> || std::is_same_v<T, qint16>
                          || std::is_same_v<T, qint32> || std::is_same_v<T, qint64> || std::is_same_v<T, float>
                          || std::is_same_v<T, double>)
                return static_cast<long double>(x);
            else if constexpr (std::is_same_v<T, core::Decimal>)
                return std::strtold(x.ToString().toLatin1().constData(), nullptr);
            else
                return std::nullopt;
        },
        v);
}

} // namespace

// Gives the order used for ORDER BY: negative, zero or positive. The kinds are tried in turn, and
// a pair that fits none of them is compared by its text.
int compareValues(const SqlValue &a, const SqlValue &b)
{
    // NULL sorts below every value: with `a` NULL and `b` not, this is 0 - 1. Two NULLs are equal.
    if (isNull(a) || isNull(b))
        return int(!isNull(a)) - int(!isNull(b));
    if (const auto x = numberOf(a), y = numberOf(b); x && y)
        return *x < *y ? -1 : *x > *y ? 1 : 0;
    const auto *da = std::get_if<core::DateTime>(&a), *db = std::get_if<core::DateTime>(&b);
    if (da && db)
        return da->Ticks() < db->Ticks() ? -1 : da->Ticks() > db->Ticks() ? 1 : 0;
    const auto *ta = std::get_if<QString>(&a), *tb = std::get_if<QString>(&b);
    if (ta && tb)
        return core::CompareOrdinalIgnoreCase(*ta, *tb);
    // Dates, times and offsets: their invariant texts sort as their instants for the values the
    // tests use (the same offset throughout).
    return core::CompareOrdinal(toText(a), toText(b));
}

// Fills `in` until it holds at least `bytes` in total, counting what was there before. More may
// arrive than was asked for and stays in the buffer for the next call. False means a timeout, a
// closed or failed connection, or a TLS error; what was read until then is kept.
bool readAtLeast(int fd, detail::TlsSession *tls, QByteArray &in, qsizetype bytes, int timeoutMs)
{
    while (in.size() < bytes) {
        // The limit applies to each wait and not to the whole call. A negative one means waiting
        // without limit.
        if (timeoutMs >= 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
        }
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        if (tls) {
            // What comes from the socket is encrypted here, and one piece may not complete a TLS
            // record. `in` may then not grow at all, and the loop reads on.
            tls->feed(buf, n);
            if (!tls->read(in))
                return false;
        } else {
            in.append(buf, n);
        }
    }
    return true;
}

} // namespace vintrell::tds::testserver
