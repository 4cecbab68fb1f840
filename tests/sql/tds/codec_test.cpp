// Codecs and the token stream without a network: data sources, PRELOGIN, the login password,
// packets, and a token stream that is cut, split and corrupted at every byte.

#include "sql/tds/connectionoptions.h"
#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/login7.h"
#include "sql/tds/detail/packet.h"
#include "sql/tds/detail/prelogin.h"
#include "sql/tds/detail/tokenstream.h"
#include "sql/tds/detail/valuecodec.h"
#include "tests/sql/tds/server/serverwire.h"

#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <random>

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::detail;
namespace wire = vintrell::tds::testserver;

TEST(DataSource, ParsesTheForms)
{
    struct Case
    {
        const char *text;
        const char *host;
        quint16 port; // 0: asked of the browser service
        const char *instance;
    };
    const Case cases[] = {
        {"db.example.com", "db.example.com", 1433, ""},
        {" db.example.com , 14330 ", "db.example.com", 14330, ""},
        {"tcp:db.example.com,1500", "db.example.com", 1500, ""},
        {"TCP:10.0.0.5", "10.0.0.5", 1433, ""},
        {"[fe80::1],2000", "fe80::1", 2000, ""},
        {"::1", "::1", 1433, ""},
        {"server\\SQLEXPRESS", "server", 0, "SQLEXPRESS"},
        {"tcp:server\\Dev_2$,1500", "server", 1500, "Dev_2$"},
        {"[fe80::1]\\inst", "fe80::1", 0, "inst"},
        {"[fe80::1]\\inst,2000", "fe80::1", 2000, "inst"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        const DataSource s = DataSource::Parse(QString::fromUtf8(k.text));
        EXPECT_EQ(s.host, QString::fromUtf8(k.host));
        EXPECT_EQ(s.port, k.port);
        EXPECT_EQ(s.instance, QString::fromUtf8(k.instance));
    }
    for (const char *bad : {"", "  ", "host,", "host,0", "host,70000", "host,12ab", "a b", "[::1", "h:1", "\\inst",
                            "server\\", "server\\a\\b", "server\\in;st", "server\\in st",
                            "server\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "server\\inst\u00e9"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(DataSource::Parse(QString::fromUtf8(bad)), core::ArgumentError);
    }
}

TEST(PreLogin, RoundTripsAndRefusesOptionsOutsideTheMessage)
{
    std::map<quint8, QByteArray> options = {{PreLoginVersion, QByteArray("\x10\x00\x00\x00\x00\x00", 6)},
                                            {PreLoginEncryption, QByteArray(1, '\x01')},
                                            {PreLoginFedAuthRequired, QByteArray(1, '\x01')}};
    const QByteArray encoded = encodePreLogin(options);
    EXPECT_EQ(decodePreLogin(encoded), options);
    QByteArray broken = encoded;
    broken[2] = char(0x7F); // the VERSION option's offset, far past the end
    EXPECT_THROW(decodePreLogin(broken), MalformedData);
    EXPECT_THROW(decodePreLogin(encoded.left(3)), MalformedData);
}

TEST(Login7, PasswordIsScrambledByNibbleSwapAndXor)
{
    // 'a' (0x61) swaps to 0x16, XOR 0xA5 gives 0xB3; the high byte 0x00 gives 0xA5.
    char scrambled[4] = {};
    scramblePassword(QByteArrayView("a\0", 2), scrambled);
    EXPECT_EQ(QByteArray(scrambled, 2), QByteArray("\xB3\xA5", 2));
    const QByteArray password("p\0w\0", 4);
    Login7Fields f;
    f.userName = QStringLiteral("u");
    f.passwordUtf16 = password;
    const QByteArray login = encodeLogin7(f);
    EXPECT_FALSE(login.contains(password));
    scramblePassword(password, scrambled);
    EXPECT_TRUE(login.contains(QByteArray(scrambled, 4)));
    ByteReader r(login);
    EXPECT_EQ(r.u32(), quint32(login.size()));
    EXPECT_EQ(r.u32(), TdsVersion74);
}

TEST(ByteWriter, FieldsFollowWhatTheArrayHoldsAfterItIsChanged)
{
    ByteWriter w;
    w.u8(0x01);
    w.u16(0x0302);
    w.u32(0x07060504);
    w.le(0x0a0908, 3);
    EXPECT_EQ(w.size(), 10);
    EXPECT_EQ(w.data(), QByteArray::fromHex("0102030405060708090a"));

    // A copy taken from the array keeps its bytes while the writer goes on.
    const QByteArray taken = w.data();
    w.u64(0x1112131415161718ULL);
    EXPECT_EQ(taken.size(), 10);
    EXPECT_EQ(w.size(), 18);
    EXPECT_EQ(w.data().right(8), QByteArray::fromHex("1817161514131211"));

    // Cut back (a row that does not fit) and take bytes off the front (packets sent): later fields
    // go right after what is left.
    w.data().truncate(4);
    w.data().remove(0, 1);
    EXPECT_EQ(w.size(), 3);
    w.u16be(0xabcd);
    w.utf16(QStringLiteral("hi"));
    w.raw("", 0);
    w.patch(0, 0xeeff, 2);
    EXPECT_EQ(w.data(), QByteArray::fromHex("ffee04abcd68006900"));

    // Many small fields: the array grows without losing any.
    ByteWriter big;
    for (quint32 i = 0; i < 100000; ++i)
        big.u32(i);
    ASSERT_EQ(big.size(), 400000);
    ByteReader r(big.data());
    for (quint32 i = 0; i < 100000; ++i)
        ASSERT_EQ(r.u32(), i);
}

TEST(Packets, SplitsAMessageAndMarksOnlyTheLast)
{
    for (int size : {0, 1, 503, 504, 505, 2000}) {
        SCOPED_TRACE(size);
        const QByteArray payload(size, 'x');
        const QByteArray packets = packetize(PacketType::SqlBatch, payload, 512);
        QByteArray joined;
        qsizetype pos = 0;
        int count = 0;
        bool lastSeen = false;
        while (pos < packets.size()) {
            const PacketHeader h = parseHeader(packets.constData() + pos);
            EXPECT_FALSE(lastSeen);
            EXPECT_LE(h.length, 512);
            lastSeen = h.status & StatusEndOfMessage;
            EXPECT_EQ(h.packetId, quint8(++count));
            joined += packets.mid(pos + 8, h.length - 8);
            pos += h.length;
        }
        EXPECT_TRUE(lastSeen);
        EXPECT_EQ(joined, payload);
    }
}

namespace {

// A response with one result set of many kinds of column, built by the test server's encoder.
QByteArray sampleResponse()
{
    using json = nlohmann::ordered_json;
    const std::vector<std::pair<const char *, json>> columns = {
        {"int", 7}, {"nvarchar(10)", "héllo"}, {"decimal(10,2)", "-3.25"}, {"nvarchar(max)", "split me across chunks"},
        {"varbinary(max)", nullptr}, {"datetimeoffset(3)", "2024-01-02T03:04:05.678-02:30"}, {"text", "t"},
        {"sql_variant", json{{"type", "nvarchar(5)"}, {"value", "v"}}}, {"uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}};
    QByteArray meta = QByteArray(1, char(0x81)) + wire::le(columns.size(), 2);
    QByteArray row(1, char(0xD1));
    QByteArray nbc = QByteArray(1, char(0xD2)) + QByteArray(2, '\0');
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto type = wire::ColumnType::Parse(QString::fromLatin1(columns[i].first));
        meta += wire::le(0, 4) + wire::le(1, 2) + wire::encodeTypeInfo(type) + wire::bVarchar(QStringLiteral("c%1").arg(i));
        row += wire::encodeValue(type, columns[i].second);
        nbc[1 + int(i / 8)] = char(nbc[1 + int(i / 8)] | (1 << (i % 8)));
    }
    const QByteArray done = QByteArray(1, char(0xFD)) + wire::le(0x10, 2) + wire::le(0xC1, 2) + wire::le(2, 8);
    return meta + row + nbc + done;
}

// Decodes the whole stream, fed in pieces of `piece` bytes; returns the rows as text.
QStringList decodeAll(const QByteArray &bytes, qsizetype piece)
{
    Transport unused;
    TokenStream stream(unused);
    QStringList out;
    qsizetype pos = 0;
    for (;;) {
        Token t;
        if (!stream.tryNext(t)) {
            const QByteArray next = bytes.mid(pos, piece);
            pos += next.size();
            stream.feed(next, pos >= bytes.size());
            continue;
        }
        if (std::holds_alternative<EndOfMessage>(t))
            return out;
        if (std::holds_alternative<RowToken>(t)) {
            QStringList row;
            for (const SqlValue &v : stream.row())
                row << toText(v);
            out << row.join(QLatin1Char('|'));
        }
    }
}

} // namespace

TEST(TokenStream, SameRowsWhateverThePacketSplit)
{
    const QByteArray bytes = sampleResponse();
    const QStringList whole = decodeAll(bytes, bytes.size());
    ASSERT_EQ(whole.size(), 2);
    EXPECT_EQ(whole[0], QStringLiteral("7|héllo|-3.25|split me across chunks|NULL|2024-01-02T03:04:05.6780000-02:30|t|v|"
                                       "6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(whole[1], QStringLiteral("NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"));
    for (qsizetype piece : {1, 2, 3, 7, 64})
        EXPECT_EQ(decodeAll(bytes, piece), whole) << "pieces of " << piece;
}

TEST(TokenStream, ACutStreamIsAProtocolFailureAtEveryByte)
{
    const QByteArray bytes = sampleResponse();
    for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
        Transport unused;
        TokenStream stream(unused);
        stream.feed(bytes.left(cut), true);
        bool failed = false;
        try {
            Token t;
            for (int i = 0; i < 100 && stream.tryNext(t) && !std::holds_alternative<EndOfMessage>(t); ++i) {
            }
        } catch (const MalformedData &) {
            failed = true;
        }
        EXPECT_TRUE(failed) << "cut at " << cut;
    }
}

TEST(TokenStream, CorruptBytesNeverCrashOrOverRead)
{
    const QByteArray bytes = sampleResponse();
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        for (quint8 value : {quint8(0x00), quint8(0xFF), quint8(0x7F), quint8(bytes[at] ^ 0x80)}) {
            QByteArray corrupt = bytes;
            corrupt[at] = char(value);
            Transport unused;
            TokenStream stream(unused);
            // An exact-size copy so that AddressSanitizer sees any read past the end.
            stream.feed(QByteArray(corrupt.constData(), corrupt.size()), true);
            try {
                Token t;
                for (int i = 0; i < 1000 && stream.tryNext(t) && !std::holds_alternative<EndOfMessage>(t); ++i) {
                }
            } catch (const MalformedData &) {
            }
        }
    }
    SUCCEED() << "every corruption ended in a value or a protocol failure";
}

TEST(TokenStream, LengthFieldsAreNotTrusted)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"row before metadata", QByteArray(1, char(0xD1)) + wire::le(1, 4)},
        {"unknown token", QByteArray(1, char(0x42))},
        {"too many columns", QByteArray(1, char(0x81)) + wire::le(60000, 2)},
        {"PLP longer than any value", QByteArray(1, char(0x81)) + wire::le(1, 2) + wire::le(0, 4) + wire::le(0, 2)
                                          + QByteArray("\xA5\xFF\xFF", 3) + wire::bVarchar(QStringLiteral("c"))
                                          + QByteArray(1, char(0xD1)) + wire::le(0x7FFFFFFFFFFFULL, 8) + wire::le(16, 4)},
        {"ENVCHANGE longer than its token", QByteArray(1, char(0xE3)) + wire::le(3, 2) + QByteArray(1, '\x01') + QByteArray(1, char(50))
                                                + QByteArray(1, 'x')},
        {"decimal precision 60", QByteArray(1, char(0x81)) + wire::le(1, 2) + wire::le(0, 4) + wire::le(0, 2)
                                     + QByteArray("\x6A\x11\x3C\x02", 4) + wire::bVarchar(QStringLiteral("c"))},
        {"chunks that do not add up", QByteArray(1, char(0x81)) + wire::le(1, 2) + wire::le(0, 4) + wire::le(0, 2)
                                          + QByteArray("\xA5\xFF\xFF", 3) + wire::bVarchar(QStringLiteral("c"))
                                          + QByteArray(1, char(0xD1)) + wire::le(5, 8) + wire::le(2, 4) + QByteArray("ab") + wire::le(0, 4)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Transport unused;
        TokenStream stream(unused);
        stream.feed(k.bytes, true);
        EXPECT_THROW(
            {
                Token t;
                for (int i = 0; i < 10; ++i)
                    stream.tryNext(t);
            },
            MalformedData);
    }
}

// A datetime's day count is a signed 32-bit number of days from 1900; one past 9999-12-31 is not
// a date, however large (found by the token stream fuzzer: the day count overflowed into ticks).
TEST(TokenStream, DateTimeDaysBeyondTheCalendarAreAProtocolFailure)
{
    struct Case
    {
        qint64 days;
        const char *expected; // nullptr: a protocol failure
    };
    const Case cases[] = {
        {2958463, "9999-12-31T00:00:03.0000000"},
        {-53690, "1753-01-01T00:00:03.0000000"},
        {2958464, nullptr},
        {16625608, nullptr},
        {0x7FFFFFFF, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.days);
        const QByteArray bytes = QByteArray(1, char(0x81)) + wire::le(1, 2) + wire::le(0, 4) + wire::le(1, 2)
                                 + QByteArray("\x6F\x08", 2) + wire::bVarchar(QStringLiteral("c"))
                                 + QByteArray(1, char(0xD1)) + QByteArray(1, char(8)) + wire::le(quint64(k.days) & 0xFFFFFFFF, 4)
                                 + wire::le(900, 4) + QByteArray(1, char(0xFD)) + wire::le(0x10, 2) + wire::le(0xC1, 2)
                                 + wire::le(1, 8);
        if (k.expected) {
            EXPECT_EQ(decodeAll(bytes, bytes.size()), QStringList{QString::fromLatin1(k.expected)});
        } else {
            EXPECT_THROW(decodeAll(bytes, bytes.size()), MalformedData);
        }
    }
}

// The datetime time count is in three-hundredths of a second since midnight: 25,920,000 is the
// next midnight, never a time of day, however a server rounds.
TEST(TokenStream, DateTimeTimeCountsPastTheDayAreAProtocolFailure)
{
    struct Case
    {
        quint32 t300;
        const char *expected; // nullptr: a protocol failure
    };
    const Case cases[] = {
        {25919999, "2000-01-01T23:59:59.9970000"},
        {0, "2000-01-01T00:00:00.0000000"},
        {25920000, nullptr},
        {0xFFFFFFFF, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.t300);
        const QByteArray bytes = QByteArray(1, char(0x81)) + wire::le(1, 2) + wire::le(0, 4) + wire::le(1, 2)
                                 + QByteArray("\x6F\x08", 2) + wire::bVarchar(QStringLiteral("c"))
                                 + QByteArray(1, char(0xD1)) + QByteArray(1, char(8)) + wire::le(36524, 4)
                                 + wire::le(k.t300, 4) + QByteArray(1, char(0xFD)) + wire::le(0x10, 2) + wire::le(0xC1, 2)
                                 + wire::le(1, 8);
        if (k.expected) {
            EXPECT_EQ(decodeAll(bytes, bytes.size()), QStringList{QString::fromLatin1(k.expected)});
        } else {
            EXPECT_THROW(decodeAll(bytes, bytes.size()), MalformedData);
        }
    }
}

// Tokens the client does not use are skipped in a loop. On a thread with a small stack, a
// response of hundreds of thousands of them would overflow it if each skip went one call deeper.
TEST(TokenStream, ManyUnusedTokensTakeNoStackInProportion)
{
    constexpr int count = 300000;
    QByteArray bytes;
    bytes.reserve(count * 3 + 13);
    for (int i = 0; i < count; ++i)
        bytes += QByteArray(1, char(0xA9)) + wire::le(0, 2); // ORDER with no columns
    bytes += QByteArray(1, char(0xFD)) + wire::le(0, 2) + wire::le(0xC1, 2) + wire::le(0, 8);
    bool ended = false;
    int tokens = 0;
    QThread *thread = QThread::create([&] {
        Transport unused;
        TokenStream stream(unused);
        stream.feed(bytes, true);
        Token t;
        while (stream.tryNext(t)) {
            ++tokens;
            if (std::holds_alternative<EndOfMessage>(t)) {
                ended = true;
                break;
            }
        }
    });
    thread->setStackSize(256 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    delete thread;
    EXPECT_TRUE(ended);
    EXPECT_EQ(tokens, 2); // the DONE, then the end of the message
}

namespace {

using json = nlohmann::ordered_json;

// A column of every type the client reads, with a value that fills it out.
const std::vector<std::pair<const char *, json>> &everyType()
{
    static const std::vector<std::pair<const char *, json>> columns = {
        {"int", -2147483648LL}, {"bigint", 9223372036854775807LL}, {"smallint", -32768}, {"tinyint", 255},
        {"bit", true}, {"decimal(18,4)", "-12345678901234.5678"}, {"numeric(38,2)", "12345678901234567890123456.78"},
        {"money", "-922337203685477.5808"}, {"smallmoney", "214748.3647"}, {"float", 1.5e+300}, {"real", 3.25},
        {"nvarchar(50)", "Grüße, 世界"}, {"varchar(20)", "café"}, {"nchar(3)", "abc"}, {"char(4)", "ab  "},
        {"varbinary(8)", "0x00FF10"}, {"binary(3)", "0x0A0B0C"}, {"date", "0001-01-01"}, {"time(7)", "23:59:59.9999999"},
        {"time(0)", "01:02:03"}, {"datetime", "2024-02-29T13:45:30.997"}, {"smalldatetime", "2079-06-06T23:59"},
        {"datetime2(3)", "9999-12-31T23:59:59.999"}, {"datetimeoffset(7)", "2024-05-06T07:08:09.1234567+05:30"},
        {"uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}, {"nvarchar(max)", "long text"},
        {"varchar(max)", "long ascii"}, {"varbinary(max)", "0xCAFEBABE"}, {"xml", "<a>1</a>"}, {"text", "old text"},
        {"ntext", "old ntext ✓"}, {"image", "0x0102"}, {"sql_variant", json{{"type", "decimal(10,3)"}, {"value", "-1.250"}}},
    };
    return columns;
}

// COLMETADATA for `columns`, a ROW of `rows` each, an NBCROW of nothing but NULLs, and DONE.
QByteArray responseOf(const std::vector<std::pair<const char *, json>> &columns, const std::vector<json> &rows)
{
    QByteArray out = QByteArray(1, char(0x81)) + wire::le(columns.size(), 2);
    for (size_t i = 0; i < columns.size(); ++i)
        out += wire::le(0, 4) + wire::le(1, 2) + wire::encodeTypeInfo(wire::ColumnType::Parse(QString::fromLatin1(columns[i].first)))
               + wire::bVarchar(QStringLiteral("c%1").arg(i));
    for (const json &row : rows) {
        out += QByteArray(1, char(0xD1));
        for (size_t i = 0; i < columns.size(); ++i)
            out += wire::encodeValue(wire::ColumnType::Parse(QString::fromLatin1(columns[i].first)), row[i]);
    }
    out += QByteArray(1, char(0xD2)) + QByteArray(qsizetype((columns.size() + 7) / 8), char(0xFF));
    return out + QByteArray(1, char(0xFD)) + wire::le(0x10, 2) + wire::le(0xC1, 2) + wire::le(rows.size() + 1, 8);
}

// The rows as the client should read them, from the fixture's own decoder.
QStringList expectedRows(const std::vector<std::pair<const char *, json>> &columns, const std::vector<json> &rows)
{
    QStringList out;
    for (const json &row : rows) {
        QStringList texts;
        for (size_t i = 0; i < columns.size(); ++i)
            texts << toText(wire::decodeFixtureValue(wire::ColumnType::Parse(QString::fromLatin1(columns[i].first)), row[i]));
        out << texts.join(QLatin1Char('|'));
    }
    QStringList nulls;
    for (size_t i = 0; i < columns.size(); ++i)
        nulls << QStringLiteral("NULL");
    out << nulls.join(QLatin1Char('|'));
    return out;
}

// Decodes `bytes` arriving in two packets, the first ending after `cut` bytes.
QStringList decodeSplit(const QByteArray &bytes, qsizetype cut)
{
    Transport unused;
    TokenStream stream(unused);
    QStringList out;
    // Exact-size copies, so that AddressSanitizer sees a read past what has arrived.
    stream.feed(QByteArray(bytes.constData(), cut), cut == bytes.size());
    for (;;) {
        Token t;
        if (!stream.tryNext(t)) {
            // A stream that has had its last packet ends or fails; it never asks for more.
            EXPECT_LT(cut, bytes.size());
            if (cut == bytes.size())
                return out;
            stream.feed(QByteArray(bytes.constData() + cut, bytes.size() - cut), true);
            cut = bytes.size();
            continue;
        }
        if (std::holds_alternative<EndOfMessage>(t))
            return out;
        if (std::holds_alternative<RowToken>(t)) {
            QStringList row;
            for (const SqlValue &v : stream.row())
                row << toText(v);
            out << row.join(QLatin1Char('|'));
        }
    }
}

} // namespace

TEST(TokenStream, EveryTypeReadsTheSameWhereverAPacketEnds)
{
    std::vector<json> values(2, json::array());
    for (const auto &[type, value] : everyType()) {
        values[0].push_back(value);
        values[1].push_back(nullptr); // NULL in a ROW token, by each type's own NULL form
    }
    const QByteArray bytes = responseOf(everyType(), values);
    const QStringList expected = expectedRows(everyType(), values);
    ASSERT_EQ(decodeSplit(bytes, bytes.size()), expected);
    // A packet boundary after every byte: inside each length prefix, each value, each row and
    // null-bitmap header and between them.
    for (qsizetype cut = 1; cut < bytes.size(); ++cut)
        ASSERT_EQ(decodeSplit(bytes, cut), expected) << "packet ends after " << cut << " bytes";
}

TEST(TokenStream, TellsAWholeValueFromItsLengthPrefix)
{
    // Each type's value, and its NULL, is whole with all its bytes and with more after it, and
    // never with fewer.
    for (const auto &[typeText, value] : everyType()) {
        const wire::ColumnType type = wire::ColumnType::Parse(QString::fromLatin1(typeText));
        Transport unused;
        TokenStream stream(unused);
        stream.feed(QByteArray(1, char(0x81)) + wire::le(1, 2) + wire::le(0, 4) + wire::le(1, 2) + wire::encodeTypeInfo(type)
                        + wire::bVarchar(QStringLiteral("c")),
                    false);
        Token t;
        ASSERT_TRUE(stream.tryNext(t)) << typeText;
        const TypeInfo &info = (*stream.columns())[0].type;
        for (const json &v : {value, json(nullptr)}) {
            const QByteArray encoded = wire::encodeValue(type, v) + QByteArray("tail");
            const qsizetype size = encoded.size() - 4;
            for (qsizetype n = 0; n < size; ++n)
                EXPECT_FALSE(hasWholeValue(encoded.constData(), n, info)) << typeText << " with " << n << " of " << size;
            EXPECT_TRUE(hasWholeValue(encoded.constData(), size, info)) << typeText;
            EXPECT_TRUE(hasWholeValue(encoded.constData(), encoded.size(), info)) << typeText;
        }
    }
}

namespace {

/// What reading one value gave: the value and where the reader stopped, or which failure.
struct ReadOutcome
{
    SqlValue value;
    qsizetype offset = -1;
    int failure = 0; // 1: ran out of bytes, 2: malformed
};

template<typename F>
ReadOutcome outcomeOf(const QByteArray &bytes, F read)
{
    ReadOutcome o;
    ByteReader r(bytes.constData(), bytes.size());
    try {
        o.value = read(r);
        o.offset = r.offset();
    } catch (const NeedMoreData &) {
        o.failure = 1;
    } catch (const MalformedData &) {
        o.failure = 2;
    }
    return o;
}

void expectSameValue(const SqlValue &a, const SqlValue &b)
{
    ASSERT_EQ(a.index(), b.index());
    EXPECT_TRUE(a == b) << toText(a).toStdString() << " vs " << toText(b).toStdString();
    // Empty and null text or bytes stay told apart.
    if (const auto *s = std::get_if<QString>(&a)) {
        EXPECT_EQ(s->isNull(), std::get<QString>(b).isNull());
    }
    if (const auto *x = std::get_if<QByteArray>(&a)) {
        EXPECT_EQ(x->isNull(), std::get<QByteArray>(b).isNull());
    }
}

} // namespace

TEST(ValueCodec, ReadingIntoAHeldValueMatchesReadingAFreshOne)
{
    // Every type's value and NULL, and random text and bytes of every length (odd, empty,
    // cut short), read over every kind of value a row's slot may hold from a row before:
    // the same value, the same bytes taken, the same failure; a value shared with the caller
    // is never written over.
    std::vector<std::pair<TypeInfo, QByteArray>> inputs;
    const auto typeOf = [](const wire::ColumnType &type) {
        const QByteArray info = wire::encodeTypeInfo(type);
        ByteReader r(info.constData(), info.size());
        return readTypeInfo(r);
    };
    for (const auto &[typeText, value] : everyType()) {
        const wire::ColumnType type = wire::ColumnType::Parse(QString::fromLatin1(typeText));
        for (const json &v : {value, json(nullptr)})
            inputs.emplace_back(typeOf(type), wire::encodeValue(type, v));
    }
    std::mt19937 random(1812);
    const char *const kinds[] = {"nvarchar(60)", "nchar(30)", "varbinary(64)", "binary(20)"};
    for (int i = 0; i < 4000; ++i) {
        const wire::ColumnType type = wire::ColumnType::Parse(QString::fromLatin1(kinds[random() % 4]));
        const quint16 len = random() % 10 == 0 ? quint16(0xFFFF) : quint16(random() % 130);
        QByteArray bytes = wire::le(len, 2);
        for (int b = 0; b < (len == 0xFFFF ? 0 : len); ++b)
            bytes += char(random());
        if (random() % 8 == 0)
            bytes.truncate(qsizetype(random() % (bytes.size() + 1)));
        inputs.emplace_back(typeOf(type), bytes + QByteArray("tail"));
    }
    const auto priors = [&](int which) -> SqlValue {
        switch (which) {
        case 0: return std::monostate{};
        case 1: return QString(QStringLiteral("short"));
        case 2: { QString s(200, QLatin1Char('p')); return s; }
        case 3: { QByteArray b(3, 'q'); return b; }
        case 4: { QByteArray b(300, 'q'); return b; }
        case 5: return qint32(7);
        default: { QString s; s.reserve(500); return s; }
        }
    };
    for (const auto &[info, bytes] : inputs) {
        for (int which = 0; which < 7; ++which) {
            for (const bool shared : {false, true}) {
                SCOPED_TRACE(::testing::Message() << sqlTypeName(info).toStdString() << " " << bytes.toHex().toStdString()
                                                  << " over prior " << which << (shared ? " (shared)" : ""));
                const ReadOutcome expected = outcomeOf(bytes, [&](ByteReader &r) { return readValue(r, info); });
                SqlValue slot = priors(which);
                const SqlValue held = shared ? slot : SqlValue();
                const SqlValue heldBefore = priors(which);
                const ReadOutcome actual = outcomeOf(bytes, [&](ByteReader &r) {
                    readValueInto(r, info, slot);
                    return slot;
                });
                ASSERT_EQ(actual.failure, expected.failure);
                if (shared)
                    expectSameValue(held, heldBefore);
                if (expected.failure != 0)
                    continue;
                EXPECT_EQ(actual.offset, expected.offset);
                expectSameValue(actual.value, expected.value);
            }
        }
    }
}

TEST(TokenStream, LongValuesReadWholeOverManyPackets)
{
    // Values many packets long, of the long-value kinds (chunked and text/image), read in
    // packets of a normal payload size and of a small one.
    QString longText;
    for (int i = 0; i < 12000; ++i)
        longText += QChar(u"aé世✓"[i % 4]);
    QByteArray longBytes(30001, Qt::Uninitialized);
    for (qsizetype i = 0; i < longBytes.size(); ++i)
        longBytes[i] = char(i * 7);
    const std::string hex = "0x" + longBytes.toHex().toStdString();
    const std::vector<std::pair<const char *, json>> columns = {
        {"nvarchar(max)", longText.toStdString()}, {"varbinary(max)", hex}, {"int", 5},
        {"ntext", longText.toStdString()}, {"image", hex}, {"varchar(max)", std::string(20000, 'q')}};
    std::vector<json> rows(2, json::array());
    for (const auto &[type, value] : columns) {
        rows[0].push_back(value);
        rows[1].push_back(value);
    }
    const QByteArray bytes = responseOf(columns, rows);
    const QStringList expected = expectedRows(columns, rows);
    ASSERT_TRUE(expected[0].contains(longText));
    for (qsizetype piece : {qsizetype(4088), qsizetype(511), qsizetype(bytes.size())})
        EXPECT_EQ(decodeAll(bytes, piece), expected) << "pieces of " << piece;
}
