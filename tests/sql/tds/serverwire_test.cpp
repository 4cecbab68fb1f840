// The test server's value encoding against what SQL Server sends: sql_variant property bytes as
// MS-TDS gives them per base type, and datetime and smalldatetime rounded as SQL Server rounds.

#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/tokenstream.h"
#include "tests/sql/tds/server/serverwire.h"

#include <gtest/gtest.h>

using namespace vintrell::tds;
using json = nlohmann::ordered_json;
namespace wire = vintrell::tds::testserver;

// Compares the bytes the test server encodes for chosen values and column types with bytes written
// out by hand. A column type comes either from its SQL text or from a JSON column object; it then
// goes to the encoder, and the result is checked by offset or read back in wire order. The first
// two tests cover values, the third the collation inside type descriptions. The tests share no
// state, and none of them opens a connection.
TEST(ServerWire, SqlVariantCarriesThePropertyBytesOfItsBaseType)
{
    struct Case
    {
        const char *type;
        json value;
        const char *header; // base type, property count and properties, in hex
    };
    // Multi-byte properties are little-endian. "decimal(10,2)" gives 6a 02 0a 02: base type, two
    // property bytes, precision 10, scale 2. "varchar(10)" has seven property bytes, the five of
    // the collation and then the maximum length 0a00; "nvarchar(10)" ends in 1400 because that
    // length counts bytes, 20 for 10 characters.
    const Case cases[] = {
        {"tinyint", 7, "3000"},
        {"smallint", 7, "3400"},
        {"int", 7, "3800"},
        {"bigint", 7, "7f00"},
        {"bit", true, "3200"},
        {"real", 1.5, "3b00"},
        {"float", 1.5, "3e00"},
        {"smallmoney", "1.5", "7a00"},
        {"money", "1.5", "3c00"},
        {"smalldatetime", "2024-01-02T03:04:00", "3a00"},
        {"datetime", "2024-01-02T03:04:05", "3d00"},
        {"uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "2400"},
        {"date", "2024-01-02", "2800"},
        {"time(3)", "03:04:05.123", "290103"},
        {"datetime2(7)", "2024-01-02T03:04:05", "2a0107"},
        {"datetimeoffset(2)", "2024-01-02T03:04:05+01:00", "2b0102"},
        {"decimal(10,2)", "12.5", "6a020a02"},
        {"numeric(5,0)", "12", "6c020500"},
        {"varbinary(20)", "0x0102", "a5021400"},
        {"binary(4)", "0x01020304", "ad020400"},
        {"varchar(10)", "ab", "a7070904d000340a00"},
        {"nvarchar(10)", "ab", "e7070904d000341400"},
        {"char(3)", "abc", "af070904d000340300"},
        {"nchar(3)", "abc", "ef070904d000340600"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        const QByteArray encoded = wire::encodeValue(wire::ColumnType::Parse(QStringLiteral("sql_variant")),
                                                     json{{"type", k.type}, {"value", k.value}});
        const QByteArray header = QByteArray::fromHex(k.header);
        // The four bytes skipped are the length prefix. The comparison is strict because at least
        // one byte of value must follow the header.
        ASSERT_GT(encoded.size(), 4 + header.size());
        EXPECT_EQ(encoded.mid(4, header.size()).toHex(), header.toHex());
        // The length prefix counts exactly what follows it.
        detail::ByteReader r(encoded);
        EXPECT_EQ(qsizetype(r.u32()), encoded.size() - 4);
    }
    // The one the server got wrong: no property byte for a GUID.
    const QByteArray guid = wire::encodeValue(wire::ColumnType::Parse(QStringLiteral("sql_variant")),
                                              json{{"type", "uniqueidentifier"}, {"value", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}});
    // 0x12 is 18: two header bytes (24 and the property count 00) plus the 16 bytes of the GUID.
    EXPECT_EQ(guid.left(6).toHex(), QByteArray("120000002400"));
}

TEST(ServerWire, DateTimesAreRoundedAsSqlServerRoundsThem)
{
    struct Case
    {
        const char *type;
        const char *value;
        qint64 days;     // since 1900-01-01
        quint32 time;    // three-hundredths of a second (datetime) or minutes (smalldatetime)
    };
    // A datetime is rounded to 1/300 second: .998 is 299.4 ticks and stays at 299, the day's last
    // tick 25919999, while .999 is 299.7 and carries into the next day. The smalldatetime cases
    // turn at the same place: 29.999 s rounds to 30 s and so up to the next minute, 29.998 s does
    // not.
    const Case cases[] = {
        {"datetime", "2000-01-01T23:59:59.999", 36525, 0},
        {"datetime", "2000-01-01T23:59:59.998", 36524, 25919999},
        {"datetime", "2000-01-01T23:59:59.997", 36524, 25919999},
        {"datetime", "2000-01-01T00:00:00.002", 36524, 1},
        {"datetime", "2000-01-01T00:00:00.001", 36524, 0},
        {"smalldatetime", "2000-01-01T12:34:30", 36524, 12 * 60 + 35},
        {"smalldatetime", "2000-01-01T12:34:29.998", 36524, 12 * 60 + 34},
        {"smalldatetime", "2000-01-01T12:34:29.999", 36524, 12 * 60 + 35},
        {"smalldatetime", "2000-01-01T23:59:30", 36525, 0},
        {"smalldatetime", "2000-01-01T23:59:29", 36524, 23 * 60 + 59},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.type) + " " + k.value);
        const QByteArray encoded = wire::encodeValue(wire::ColumnType::Parse(QString::fromLatin1(k.type)), json(k.value));
        detail::ByteReader r(encoded);
        // Wrapped in a QByteArray so that the text is compared, not two pointers.
        if (QByteArray(k.type) == "datetime") {
            // The first byte is the value's length. The reader moves on with each call, so days
            // must be read before time.
            ASSERT_EQ(r.u8(), 8);
            EXPECT_EQ(r.i32(), k.days);
            EXPECT_EQ(r.u32(), k.time);
        } else {
            // The short form holds two 16-bit numbers, days and then minutes.
            ASSERT_EQ(r.u8(), 4);
            EXPECT_EQ(r.u16(), k.days);
            EXPECT_EQ(r.u16(), k.time);
        }
    }
}

TEST(ServerWire, ColumnsDefaultToTheCollationTheLoginAnnounces)
{
    // The login's ENVCHANGE announces SQL_Latin1_General_CP1_CI_AS: 0x00D00409, sort id 52.
    const QByteArray announced("\x09\x04\xD0\x00\x34", 5);
    for (const char *type : {"varchar(10)", "char(3)", "nvarchar(10)", "nchar(2)"}) {
        SCOPED_TRACE(type);
        const wire::ColumnType column = wire::ColumnType::FromJson(json{{"name", "c"}, {"type", type}});
        // The collation starts at offset 3, after the type byte and a two-byte maximum length. It
        // is little-endian, so 0x00D00409 appears as 09 04 D0 00, followed by the sort id 0x34,
        // which is 52.
        EXPECT_EQ(wire::encodeTypeInfo(column).mid(3, 5).toHex(), announced.toHex());
        EXPECT_TRUE(wire::bulkTypeAccepted(column, wire::bulkTypeInfo(column)));
    }
    const wire::ColumnType text = wire::ColumnType::FromJson(json{{"name", "c"}, {"type", "text"}});
    // For text the maximum length takes four bytes, which moves the collation to offset 5.
    EXPECT_EQ(wire::bulkTypeInfo(text).mid(5, 5).toHex(), announced.toHex());
}
