// Bulk copy of the money, 8-bit text, large, legacy date-time, offset, xml and sql_variant types
// into the test server; code pages of collations; range edges; NULL for CLR types.

#include "sql/tds/bulkcopy.h"
#include "sql/tds/codepage.h"
#include "sql/tds/detail/session.h"
#include "sql/tds/detail/typeinfo.h"
#include "tests/sql/tds/tdstestsupport.h"

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::testing;
using json = nlohmann::ordered_json;

namespace {

// The fixture registers the tables under these bracketed names, and refusal() looks for the same
// spelling inside error messages. EveryTypeRoundTripsWithNulls passes dbo.Types without brackets
// and still reaches the first of them, so the copy has to accept both forms.
const QString Types = QStringLiteral("[dbo].[Types]");
const QString Texts = QStringLiteral("[dbo].[Texts]");
const QString Clr = QStringLiteral("[dbo].[Clr]");
const QString ClrStrict = QStringLiteral("[dbo].[ClrStrict]");

// The extra keys are merged in last, so a "name" or "type" among them would replace the one given
// as an argument. That is how collation, nullable and computed get into a column.
json column(const char *name, const char *type, json extra = json::object())
{
    json c = {{"name", name}, {"type", type}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

json fixture()
{
    // Column d comes last and is missing from the names in EveryTypeRoundTripsWithNulls. The
    // INSERT BULK text expected there therefore lists sixteen of these seventeen columns;
    // RangeEdgesAndRounding covers d.
    json types = json::array({column("m", "money"), column("sm", "smallmoney"), column("v", "varchar(10)"),
                              column("c", "char(4)"), column("vm", "varchar(max)"), column("tx", "text"),
                              column("nt", "ntext"), column("im", "image"), column("t3", "time(3)"),
                              column("t0", "time(0)"), column("dt", "datetime"), column("sdt", "smalldatetime"),
                              column("dto", "datetimeoffset(2)"), column("dto0", "datetimeoffset(0)"),
                              column("x", "xml"), column("sv", "sql_variant"), column("d", "date")});
    // Six bytes in each collation's code page.
    json texts = json::array();
    // The declared length is the same for every collation, so the number of characters that fit
    // depends on the code page alone: six Cyrillic letters, three kanji, or two euro signs in
    // UTF-8.
    for (auto [name, collation] : std::vector<std::pair<const char *, const char *>>{
             {"latin", "Latin1_General_CI_AS"}, {"sqlLatin", "SQL_Latin1_General_CP1_CI_AS"},
             {"ja", "Japanese_CI_AS"}, {"zh", "Chinese_PRC_CI_AS"}, {"tw", "Chinese_Taiwan_Stroke_CI_AS"},
             {"ko", "Korean_Wansung_CI_AS"}, {"ru", "Cyrillic_General_CI_AS"}, {"el", "Greek_CI_AS"},
             {"u8", "Latin1_General_100_CI_AS_SC_UTF8"}})
        texts.push_back(column(name, "varchar(6)", {{"collation", collation}}));
    // A text column has no declared length. The six-character Japanese sentence copied into it
    // takes twelve bytes in code page 932, which the varchar(6) columns would refuse.
    texts.push_back(column("jaText", "text", {{"collation", "Japanese_CI_AS"}}));
    // A fixed-length column shows what padding counts: é takes two bytes in UTF-8, so four spaces
    // follow it to make six bytes.
    texts.push_back(column("u8Char", "char(6)", {{"collation", "Latin1_General_100_CI_AS_SC_UTF8"}}));
    // The last two columns are ones the server fills itself, a row version and a computed value. A
    // source may offer values for them, but the copy must leave them out of its statement.
    json clr = json::array({column("id", "int"), column("g", "geography"), column("h", "hierarchyid"),
                            column("rv", "timestamp"), column("calc", "int", {{"computed", true}})});
    // The copy sends NULL for CLR types, so a geometry column that refuses NULL cannot be loaded
    // at all. This table exists to provoke that failure.
    json strict = json::array({column("id", "int"), column("g", "geometry", {{"nullable", false}})});
    json tables = json::array();
    tables.push_back({{"name", Types.toStdString()}, {"columns", types}});
    tables.push_back({{"name", Texts.toStdString()}, {"columns", texts}});
    tables.push_back({{"name", Clr.toStdString()}, {"columns", clr}});
    tables.push_back({{"name", ClrStrict.toStdString()}, {"columns", strict}});
    // The same collations on the way out: a result set's 8-bit text is read in its code page.
    json readColumns = json::array();
    json readRow = json::array();
    // Each result column is named after its collation. The order of the pairs fixes the order of
    // the row, and ResultTextIsReadInItsCollationsCodePage repeats it in its expected list.
    for (auto [collation, text] : std::vector<std::pair<const char *, const char *>>{
             {"Japanese_CI_AS", "日本語ｱ"}, {"Chinese_PRC_CI_AS", "中文"}, {"Chinese_Taiwan_Stroke_CI_AS", "繁體"},
             {"Korean_Wansung_CI_AS", "한국어"}, {"Cyrillic_General_CI_AS", "Привет"}, {"Greek_CI_AS", "Ωμέγα"},
             {"Latin1_General_100_CI_AS_SC_UTF8", "€ ✓"}, {"Latin1_General_CI_AS", "déjà €"}}) {
        readColumns.push_back(column(collation, "varchar(20)", {{"collation", collation}}));
        readRow.push_back(text);
    }
    // The nesting is one query holding one result set holding one row. nlohmann reads a brace list
    // as an object when each element is a pair that starts with a string, so dropping a level of
    // braces would change the shape.
    json queries = json::array({{{"text", "SELECT texts"},
                                 {"results", json::array({{{"columns", readColumns}, {"rows", json::array({readRow})}}})}}});
    // Packets of 512 bytes make the longer values cross packet borders. The 9000-byte varchar(max)
    // value alone needs more than seventeen of them.
    return json{{"packetSize", 512}, {"tables", tables}, {"queries", queries}};
}

/// Rows held in memory, pulled one at a time.
class Rows : public BulkRowSource
{
public:
    // Each inner vector needs one value per name, in the same order. Nothing here checks that, and
    // GetValue indexes straight into the vectors.
    Rows(QStringList names, std::vector<std::vector<SqlValue>> rows) : m_names(std::move(names)), m_rows(std::move(rows)) {}
    int FieldCount() const override { return int(m_names.size()); }
    QString GetName(int i) const override { return m_names[i]; }
    bool Read() override
    {
        // The counter goes up on each call, including the one that finds no more rows. Copying two
        // rows to the end therefore leaves it at three.
        ++pulled;
        return ++m_current < qsizetype(m_rows.size());
    }
    // Valid only after Read() has returned true, since m_current is -1 before the first call and
    // equals the row count after the last.
    SqlValue GetValue(int i) const override { return m_rows[size_t(m_current)][size_t(i)]; }
    // Tells a test how far the copy got before it failed: 0 means that the source was never read,
    // 2 that it stopped at the second row.
    int pulled = 0;

private:
    QStringList m_names;
    std::vector<std::vector<SqlValue>> m_rows;
    qsizetype m_current = -1;
};

core::Decimal dec(const char16_t *text) { return core::Decimal::Parse(QStringView(text)); }
core::DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return core::DateTime(y, mo, d, h, mi, s, ms);
}
// A tick is 100 ns, so 1250000 ticks are 0.125 s. The count may be negative: -1 gives the last
// instant before the given time.
core::DateTime plusTicks(core::DateTime t, qint64 ticks) { return core::DateTime(t.Ticks() + ticks); }

// GoogleTest builds a new fixture object for each test, so each one starts with its own server and
// empty tables. Within one test the stored rows pile up over several copies.
class BulkTypesTest : public ::testing::Test
{
protected:
    ServerUnderTest server{fixture()};

    // Builds a new BulkCopy for each call on a connection the caller has opened, and returns the
    // number of rows copied. A failure leaves as an exception, which refusal() and the ClrStrict
    // test catch.
    qint64 copy(Connection &c, const QString &table, BulkRowSource &source)
    {
        BulkCopy bulk(c);
        bulk.DestinationTableName = table;
        return run(bulk.WriteToServerAsync(source));
    }

    /// Copies one value into one column and reads back what the server stored.
    QString roundTrip(const QString &table, const QString &name, const SqlValue &value)
    {
        server.server->clearRequests();
        Rows source({name}, {{value}});
        auto c = server.open();
        copy(*c, table, source);
        const auto stored = server.server->tableRows(table);
        // Earlier calls in the same test have left their rows in the table, so the newest row is
        // the one that counts. It holds just the copied column, hence first(). The marker text
        // keeps a missing row apart from a stored "NULL" and from an empty string.
        return stored.empty() || stored.back().isEmpty() ? QStringLiteral("<nothing>") : stored.back().first();
    }

    /// Copies a NULL row and then `value`: the copy must fail on row 2 before the server takes a
    /// load. Returns the failure's message.
    QString refusal(const QString &table, const QString &name, const SqlValue &value)
    {
        // A test may mix roundTrip() and refusal(). Without clearing the log, the search below
        // would find the bulk loads of earlier, successful copies.
        server.server->clearRequests();
        // The leading NULL makes the bad value row 2, so the row number in the message is really
        // tested. The trailing NULL leaves something unread, so a pull count of 2 shows that the
        // copy stopped at the bad row and not at the end of the source.
        Rows source({name}, {{std::monostate{}}, {value}, {std::monostate{}}});
        auto c = server.open();
        // The copy runs inside the caller's transaction. The rollback further down succeeds only
        // if the failed copy has left both the transaction and the connection in working order.
        run(c->BeginTransactionAsync());
        // When nothing is thrown, the checks in the catch block are skipped and this text is
        // returned. The callers then fail, because they search it for the reason of the refusal.
        QString message = QStringLiteral("<no failure>");
        try {
            copy(*c, table, source);
        } catch (const core::ArgumentError &e) {
            message = e.message();
            // The message has to name the row, counted from 1, the quoted table and the quoted
            // column, so that a user can find the value in the source.
            EXPECT_TRUE(message.contains(QStringLiteral("Row 2"))) << message.toStdString();
            EXPECT_TRUE(message.contains(table)) << message.toStdString();
            EXPECT_TRUE(message.contains(quoteIdentifier(name))) << message.toStdString();
        }
        EXPECT_EQ(source.pulled, 2);
        // The kind "bulk" is the row data itself. An INSERT BULK statement sent ahead of it would
        // not fail this check; the ClrStrict test is the one that searches for the statement.
        for (const auto &r : server.server->requests())
            EXPECT_NE(r.kind, QStringLiteral("bulk"));
        run(c->RollbackAsync());
        return message;
    }
};

} // namespace

TEST_F(BulkTypesTest, EveryTypeRoundTripsWithNulls)
{
    // The values in both rows and the expected strings follow this order by position, so a column
    // added here needs an entry in each of them.
    const QStringList names = {"m", "sm", "v", "c", "vm", "tx", "nt", "im", "t3", "t0", "dt", "sdt", "dto", "dto0", "x", "sv"};
    // é is one byte in code page 1252, so this makes 9000 bytes: more than the 8000 a plain
    // varchar can declare, and therefore a real test of varchar(max).
    const QString long8bit(9000, QChar(u'é'));
    // Several values are finer than their column, so they come back rounded. The datetime's 125 ms
    // are 37.5 units of 1/300 s, which become 38 and print as .127. In datetimeoffset(2) 0.125 s
    // becomes .13, and in time(3) 0.1234567 s becomes .123. The offsets are minutes, 330 being
    // +05:30, and the date-time beside them is the local clock time.
    std::vector<std::vector<SqlValue>> rows = {
        {dec(u"-1234.5678"), qint32(-7), QStringLiteral("héllo €"), QStringLiteral("ab"), long8bit,
         QStringLiteral("text ü"), QStringLiteral("ntext ✓ 日本"), QByteArray("\x01\x02\xff", 3),
         core::TimeOfDay::FromTicks(core::TimeOfDay(13, 14, 15).Ticks() + 1234567),
         core::TimeOfDay(23, 0, 0), at(2024, 2, 29, 12, 34, 56, 125), at(2079, 6, 6, 23, 59),
         core::DateTimeOffset(plusTicks(at(2024, 5, 1, 10, 20, 30), 1250000), 330),
         core::DateTimeOffset(at(2024, 1, 1, 0, 30), -480), QStringLiteral("<a x=\"1\">&amp;</a>"),
         QStringLiteral("variant ✓")},
        std::vector<SqlValue>(size_t(names.size()), std::monostate{}),
    };
    Rows source(names, rows);
    auto c = server.open();
    EXPECT_EQ(copy(*c, QStringLiteral("dbo.Types"), source), 2);

    const auto stored = server.server->tableRows(Types);
    ASSERT_EQ(stored.size(), 2u);
    // The char(4) value comes back padded to "ab  ", and the integer -7 takes the four decimals of
    // smallmoney.
    const QStringList first = {"-1234.5678", "-7.0000", "héllo €", "ab  ", long8bit, "text ü", "ntext ✓ 日本", "0102FF",
                               "13:14:15.1230000", "23:00:00.0000000", "2024-02-29T12:34:56.1270000",
                               "2079-06-06T23:59:00.0000000", "2024-05-01T10:20:30.1300000+05:30",
                               "2024-01-01T00:30:00.0000000-08:00", "<a x=\"1\">&amp;</a>", "variant ✓"};
    EXPECT_EQ(stored[0], first);
    EXPECT_EQ(stored[1], QStringList(names.size(), QStringLiteral("NULL")));

    // The declared types: xml and the large types keep their names in the statement.
    bool seen = false;
    for (const auto &r : server.server->requests())
        if (r.text.startsWith(QLatin1String("INSERT BULK"))) {
            EXPECT_EQ(r.text, QStringLiteral("INSERT BULK [dbo].[Types] ([m] money, [sm] smallmoney, [v] varchar(10), "
                                             "[c] char(4), [vm] varchar(max), [tx] text, [nt] ntext, [im] image, "
                                             "[t3] time(3), [t0] time(0), [dt] datetime, [sdt] smalldatetime, "
                                             "[dto] datetimeoffset(2), [dto0] datetimeoffset(0), [x] xml, "
                                             "[sv] sql_variant)"));
            seen = true;
        }
    EXPECT_TRUE(seen);
}

TEST_F(BulkTypesTest, TextTakesTheCollationsCodePageAndItsLengthCountsBytes)
{
    struct Case
    {
        const char *column;
        QString value;
        QString stored; // empty: the value does not fit
    };
    // One character outside the basic plane: two UTF-16 units, four bytes in UTF-8, and a single
    // "?" in a code page that lacks it. Counting QString units would give the wrong length in each
    // of these cases.
    const QString grin = QString::fromUtf8("😀");
    // The length is measured after conversion. Six emoji are twelve UTF-16 units but become six
    // "?" and fit, while seven make seven bytes and are refused. In UTF-8 "€€x" is 3 + 3 + 1 = 7
    // bytes, one too many, and in code page 932 "ab日本" is 1 + 1 + 2 + 2 = 6, which just fits.
    const std::vector<Case> cases = {
        // Every column holds six bytes: six single-byte characters, three double-byte ones.
        {"latin", QStringLiteral("ÀÉÎõü€"), QStringLiteral("ÀÉÎõü€")},
        {"sqlLatin", QStringLiteral("ÀÉÎõü€"), QStringLiteral("ÀÉÎõü€")},
        {"ja", QStringLiteral("日本語"), QStringLiteral("日本語")},
        {"ja", QStringLiteral("ｱｲｳｴｵｶ"), QStringLiteral("ｱｲｳｴｵｶ")}, // half-width kana take one byte
        {"ja", QStringLiteral("日本語x"), {}},
        {"ja", QStringLiteral("ab日本"), QStringLiteral("ab日本")},
        {"zh", QStringLiteral("中文字"), QStringLiteral("中文字")},
        {"zh", QStringLiteral("中文字典"), {}},
        {"tw", QStringLiteral("繁體字"), QStringLiteral("繁體字")},
        {"ko", QStringLiteral("한국어"), QStringLiteral("한국어")},
        {"ko", QStringLiteral("한국어a"), {}},
        {"ru", QStringLiteral("Привет"), QStringLiteral("Привет")},
        {"ru", QStringLiteral("Привет!"), {}},
        {"el", QStringLiteral("αβγδεζ"), QStringLiteral("αβγδεζ")},
        // UTF-8 collations count UTF-8 bytes: € takes three, é two, an emoji four.
        {"u8", QStringLiteral("€€"), QStringLiteral("€€")},
        {"u8", QStringLiteral("ééé"), QStringLiteral("ééé")},
        {"u8", QStringLiteral("€€x"), {}},
        {"u8", grin + QStringLiteral("ab"), grin + QStringLiteral("ab")},
        {"u8", grin + QStringLiteral("abc"), {}},
        {"u8Char", QStringLiteral("é"), QStringLiteral("é    ")}, // padded to six bytes, not six characters
        // A character the code page cannot hold is stored as one "?", an emoji too.
        {"latin", QStringLiteral("Жx") + grin, QStringLiteral("?x?")},
        {"ru", QStringLiteral("日本"), QStringLiteral("??")},
        {"ja", QStringLiteral("€1"), QStringLiteral("?1")},
        {"latin", grin.repeated(6), QStringLiteral("??????")},
        {"latin", grin.repeated(7), {}},
        {"u8", QString(QChar(0xD800)) + QStringLiteral("a"), QStringLiteral("?a")}, // a broken surrogate
        {"jaText", QStringLiteral("長い文章です"), QStringLiteral("長い文章です")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 <- %2").arg(QLatin1String(k.column), k.value).toStdString());
        // An empty expectation selects the refusal path, so this table cannot describe a value
        // that is stored as an empty string.
        if (k.stored.isEmpty()) {
            const QString m = refusal(Texts, QString::fromLatin1(k.column), k.value);
            EXPECT_TRUE(m.contains(QStringLiteral("bytes in code page"))) << m.toStdString();
        } else {
            EXPECT_EQ(roundTrip(Texts, QString::fromLatin1(k.column), k.value), k.stored);
        }
    }
}

TEST_F(BulkTypesTest, RangeEdgesAndRounding)
{
    // The last whole second a date-time can hold. Adding 4999999 ticks still rounds down to it at
    // scale 0; one more tick reaches the half second and would round into the year 10000.
    const core::DateTime lastDay = at(9999, 12, 31, 23, 59, 59);
    struct Case
    {
        const char *column;
        SqlValue value;
        // A null pointer is used here, not an empty string, to choose between refusal() and
        // roundTrip() in the loop below.
        const char *stored; // nullptr: out of range
    };
    // Money is a 64-bit count of ten-thousandths and smallmoney a 32-bit one, so the negative edge
    // reaches one step further than the positive. For datetime, 2 ms are 0.6 of a 1/300 s unit and
    // become one unit, printed .003; 5 ms are 1.5 units and become two, printed .007; 999 ms are
    // 299.7 units, which round to 300 and carry into the next second. A time(0) of 23:59:59.6
    // wraps to midnight, whereas a datetimeoffset that rounds past the last day is refused.
    const std::vector<Case> cases = {
        {"m", dec(u"922337203685477.5807"), "922337203685477.5807"},
        {"m", dec(u"922337203685477.5808"), nullptr},
        {"m", dec(u"-922337203685477.5808"), "-922337203685477.5808"},
        {"m", dec(u"-922337203685477.5809"), nullptr},
        {"m", dec(u"1.00005"), "1.0001"}, // half away from zero
        {"m", dec(u"-1.00005"), "-1.0001"},
        {"m", dec(u"2.00004"), "2.0000"},
        {"m", qint64(922337203685477LL), "922337203685477.0000"},
        {"m", qint64(922337203685478LL), nullptr},
        {"sm", dec(u"214748.3647"), "214748.3647"},
        {"sm", dec(u"214748.3648"), nullptr},
        {"sm", dec(u"-214748.3648"), "-214748.3648"},
        {"sm", dec(u"-214748.3649"), nullptr},
        // datetime: 1/300 s, rounded half up, carrying into the next day.
        {"dt", at(1753, 1, 1), "1753-01-01T00:00:00.0000000"},
        {"dt", at(1752, 12, 31, 23, 59, 59, 998), nullptr},
        {"dt", plusTicks(at(1753, 1, 1), -1), "1753-01-01T00:00:00.0000000"}, // rounds up into range
        {"dt", at(2024, 1, 1, 0, 0, 0, 1), "2024-01-01T00:00:00.0000000"},
        {"dt", at(2024, 1, 1, 0, 0, 0, 2), "2024-01-01T00:00:00.0030000"},
        {"dt", at(2024, 1, 1, 0, 0, 0, 5), "2024-01-01T00:00:00.0070000"},
        {"dt", at(2024, 1, 1, 23, 59, 59, 999), "2024-01-02T00:00:00.0000000"},
        {"dt", at(9999, 12, 31, 23, 59, 59, 997), "9999-12-31T23:59:59.9970000"},
        {"dt", at(9999, 12, 31, 23, 59, 59, 999), nullptr}, // rounds past the last day
        {"dt", core::Date(2000, 2, 29), "2000-02-29T00:00:00.0000000"},
        // smalldatetime: minutes, rounded at 30 seconds after rounding to datetime.
        {"sdt", at(1900, 1, 1), "1900-01-01T00:00:00.0000000"},
        {"sdt", at(1899, 12, 31, 23, 59), nullptr},
        {"sdt", at(2079, 6, 6, 23, 59), "2079-06-06T23:59:00.0000000"},
        {"sdt", at(2079, 6, 6, 23, 59, 29, 998), "2079-06-06T23:59:00.0000000"},
        {"sdt", at(2079, 6, 6, 23, 59, 29, 999), nullptr}, // 29.999 s is 30 s as datetime
        {"sdt", at(2079, 6, 6, 23, 59, 30), nullptr},
        {"sdt", at(2079, 6, 7), nullptr},
        {"sdt", at(2024, 3, 1, 10, 0, 29), "2024-03-01T10:00:00.0000000"},
        {"sdt", at(2024, 3, 1, 10, 0, 30), "2024-03-01T10:01:00.0000000"},
        // A date column takes the day of a date-time.
        {"d", at(2024, 2, 29, 13, 45), "2024-02-29"},
        // time and datetimeoffset at the column's scale.
        {"t3", core::TimeOfDay::FromTicks(4995), "00:00:00.0000000"},
        {"t3", core::TimeOfDay::FromTicks(5000), "00:00:00.0010000"},
        {"t0", core::TimeOfDay::FromTicks(core::TimeOfDay(23, 59, 59).Ticks() + 6000000), "00:00:00.0000000"},
        {"dto0", core::DateTimeOffset(plusTicks(lastDay, 4999999), 0), "9999-12-31T23:59:59.0000000+00:00"},
        {"dto0", core::DateTimeOffset(plusTicks(lastDay, 5000000), 0), nullptr},
        {"dto0", core::DateTimeOffset(at(1, 1, 1, 14), 840), "0001-01-01T14:00:00.0000000+14:00"},
    };
    for (const Case &k : cases) {
        // Column names repeat many times in the table, so the trace also prints the value to
        // identify the failing case.
        SCOPED_TRACE(QStringLiteral("%1 <- %2").arg(QLatin1String(k.column), toText(k.value)).toStdString());
        if (k.stored) {
            EXPECT_EQ(roundTrip(Types, QString::fromLatin1(k.column), k.value), QString::fromUtf8(k.stored));
        } else {
            const QString m = refusal(Types, QString::fromLatin1(k.column), k.value);
            EXPECT_TRUE(m.contains(QStringLiteral("out of range"))) << m.toStdString();
        }
    }
}

TEST_F(BulkTypesTest, ValuesOfTheWrongKindOrLengthAreRefused)
{
    struct Case
    {
        const char *column;
        SqlValue value;
        // A piece of the expected message, searched for as it stands. The article stays "a" before
        // every type name, as in "a int value", so rewording the message means changing these
        // strings too.
        const char *why;
    };
    // Values are not converted between kinds: the text "12.5" is refused for money although it
    // reads as a number, and a date-time is not cut down to a time. The length cases exceed their
    // limits by one: 11 bytes for varchar(10), five one-byte euro signs for char(4), and 4001
    // characters for sql_variant.
    const std::vector<Case> cases = {
        {"m", QStringLiteral("12.5"), "a text value cannot go into a money column"},
        {"m", 1.5, "a float value cannot go into a money column"},
        {"dt", core::TimeOfDay(1, 0), "a time value cannot go into a datetime column"},
        {"t3", at(2024, 1, 1, 1), "a date-time value cannot go into a time(3) column"},
        {"dto", at(2024, 1, 1), "a date-time value cannot go into a datetimeoffset(2) column"},
        {"x", qint32(1), "a int value cannot go into a xml column"},
        {"sv", qint32(1), "a int value cannot go into a sql_variant column"},
        {"sv", QString(4001, QLatin1Char('v')), "longer than the 4000 a sql_variant holds"},
        {"im", QStringLiteral("00"), "a text value cannot go into a image column"},
        {"nt", QByteArray("x"), "a binary value cannot go into a ntext column"},
        {"v", QStringLiteral("eleven char"), "takes 11 bytes in code page 1252, more than varchar(10) holds"},
        {"c", QStringLiteral("€€€€€"), "more than char(4) holds"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.column);
        const QString m = refusal(Types, QString::fromLatin1(k.column), k.value);
        EXPECT_TRUE(m.contains(QLatin1String(k.why))) << m.toStdString();
    }
    // The longest sql_variant text fits.
    EXPECT_EQ(roundTrip(Types, QStringLiteral("sv"), QString(4000, QLatin1Char('v'))), QString(4000, QLatin1Char('v')));
}

TEST_F(BulkTypesTest, ClrColumnsGetNullAndServerColumnsAreNotSent)
{
    // The first row offers real bytes for the CLR columns and values for the two server-filled
    // ones; the second offers NULL. Both must store the same NULLs, so the bytes are dropped
    // without an error.
    Rows source({"id", "g", "h", "rv", "calc"},
                {{qint32(1), QByteArray("\xe6\x10", 2), QByteArray("\x58", 1), QByteArray(8, '\1'), qint32(5)},
                 {qint32(2), std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}}});
    auto c = server.open();
    EXPECT_EQ(copy(*c, Clr, source), 2);
    // Three strings per row, not five, show that rv and calc were never loaded.
    EXPECT_EQ(server.server->tableRows(Clr), (std::vector<QStringList>{{"1", "NULL", "NULL"}, {"2", "NULL", "NULL"}}));
    // Collecting the statements in a list checks two things at once: the exact text, and that a
    // single INSERT BULK was sent for both rows.
    QStringList inserts;
    for (const auto &r : server.server->requests())
        if (r.text.startsWith(QLatin1String("INSERT BULK")))
            inserts << r.text;
    // The CLR columns are declared as varbinary in the statement, not under their own type names.
    EXPECT_EQ(inserts, QStringList{QStringLiteral("INSERT BULK [dbo].[Clr] ([id] int, [g] varbinary(max), [h] varbinary(892))")});
}

TEST_F(BulkTypesTest, ClrColumnThatRefusesNullFailsBeforeAnyLoad)
{
    Rows source({"id", "g"}, {{qint32(1), QByteArray("\x01", 1)}});
    auto c = server.open();
    try {
        copy(*c, ClrStrict, source);
        // Reached when the copy returns normally. Without it, a copy that succeeded would skip the
        // checks in the catch block unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const TdsError &e) {
        // The fault lies in the table's definition and not in a row, so this is a TdsError and not
        // the ArgumentError that refusal() expects.
        EXPECT_EQ(e.kind(), TdsError::Kind::Unsupported);
        EXPECT_TRUE(e.message().contains(QStringLiteral("geometry column [g] of [dbo].[ClrStrict]"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("does not allow NULL"))) << e.message().toStdString();
    }
    // The column check comes before the first Read(), so a source that can be read just once is
    // still untouched after this failure.
    EXPECT_EQ(source.pulled, 0);
    for (const auto &r : server.server->requests())
        EXPECT_FALSE(r.text.startsWith(QLatin1String("INSERT BULK"))) << r.text.toStdString();
    // Without the column the table loads.
    Rows idOnly({"id"}, {{qint32(3)}});
    // This runs on the same connection, which shows that the refused copy has not spoiled it.
    EXPECT_EQ(copy(*c, ClrStrict, idOnly), 1);
}

TEST_F(BulkTypesTest, ResultTextIsReadInItsCollationsCodePage)
{
    auto c = server.open();
    const auto rows = readAll(*c, SqlCommand{QStringLiteral("SELECT texts")});
    ASSERT_EQ(rows.size(), 1);
    // The euro sign appears under two collations with different bytes, 80 in code page 1252 and E2
    // 82 AC in UTF-8, so reading both columns in one code page would garble at least one of them.
    EXPECT_EQ(rows[0], (QStringList{"日本語ｱ", "中文", "繁體", "한국어", "Привет", "Ωμέγα", "€ ✓", "déjà €"}));
}

TEST(CodePages, TheDatabaseCollationComesFromTheServer)
{
    app();
    // No connection is involved: the session gets the change token directly, as if it had been
    // parsed from a server response.
    detail::Session session;
    EXPECT_EQ(session.facts.collation.codePage(), 1252); // until the server names one
    detail::EnvChangeToken change;
    change.type = detail::EnvCollation;
    // Four bytes of collation info in little-endian order, then one byte of sort id. 11 04 D0 00
    // reads as 0x00D00411, and its language id 0x0411 leads to code page 932.
    change.newBytes = QByteArray("\x11\x04\xD0\x00\x00", 5); // Japanese_CI_AS
    session.apply(change);
    EXPECT_EQ(session.facts.collation.info, 0x00D00411u);
    EXPECT_EQ(session.facts.collation.codePage(), 932);
    // These two bytes are the start of a Cyrillic collation. Had they been taken, the code page
    // would no longer be 932, so a half-applied change would show.
    change.newBytes = QByteArray("\x19\x04", 2); // cut short: ignored
    session.apply(change);
    EXPECT_EQ(session.facts.collation.codePage(), 932);
}

TEST(CodePages, CollationsNameTheirCodePage)
{
    using vintrell::tds::detail::Collation;
    // Each entry is collation info, sort id, code page. A non-zero sort id decides by itself: the
    // same info gives 437 with sort id 30 and 932 with 192. The info's UTF-8 flag outweighs its
    // language, as 0x24D00411 shows. The language id must be compared whole, since 0x081A gives
    // 1250 but 0x0C1A gives 1251, while the sort bits above it, as in 0x00D30404, change nothing.
    const std::vector<std::tuple<quint32, quint8, int>> cases = {
        {0x00D00409, 0, 1252},   {0x00D00411, 0, 932},    {0x00D00804, 0, 936},    {0x00D01004, 0, 936},
        {0x00D00404, 0, 950},    {0x00D00C04, 0, 950},    {0x00D30404, 0, 950},    {0x00D20804, 0, 936},
        {0x00D00412, 0, 949},    {0x00D00419, 0, 1251},   {0x00D0081A, 0, 1250},   {0x00D00C1A, 0, 1251},
        {0x00D0041A, 0, 1250},   {0x00D0042C, 0, 1254},   {0x00D0082C, 0, 1251},   {0x00D00408, 0, 1253},
        {0x00D0041F, 0, 1254},   {0x00D0040D, 0, 1255},   {0x00D00401, 0, 1256},   {0x00D00425, 0, 1257},
        {0x00D0042A, 0, 1258},   {0x00D0041E, 0, 874},    {0x00D00405, 0, 1250},   {0x00D00407, 0, 1252},
        {0x24D00409, 0, 65001},  {0x24D00411, 0, 65001},  {0x00D00409, 52, 1252},  {0x00D00409, 30, 437},
        {0x00D00409, 42, 850},   {0x00D00409, 56, 850},   {0x00D00409, 82, 1250},  {0x00D00409, 106, 1251},
        {0x00D00409, 114, 1253}, {0x00D00409, 130, 1254}, {0x00D00409, 138, 1255}, {0x00D00409, 146, 1256},
        {0x00D00409, 154, 1257}, {0x00D00409, 184, 1252}, {0x00D00409, 192, 932},  {0x00D00409, 198, 936},
    };
    for (const auto &[info, sortId, codePage] : cases) {
        SCOPED_TRACE(QStringLiteral("0x%1 sort %2").arg(info, 8, 16, QLatin1Char('0')).arg(sortId).toStdString());
        // The extra parentheses keep the macro from splitting its argument at the comma inside the
        // braces.
        EXPECT_EQ((Collation{info, sortId}.codePage()), codePage);
    }
}

TEST(CodePages, EncodeAndDecodeEveryCodePage)
{
    using namespace vintrell::tds::detail;
    struct Case
    {
        int codePage;
        QString text;
        QByteArray bytes;
        // Counts characters, not UTF-16 units: an emoji is one replacement although it is a
        // surrogate pair. Two surrogates in the wrong order form no pair and count as two.
        int replaced;
    };
    const std::vector<Case> cases = {
        {1252, QStringLiteral("é€"), QByteArray("\xE9\x80"), 0},
        {1250, QStringLiteral("čő"), QByteArray("\xE8\xF5"), 0},
        {1251, QStringLiteral("Жя"), QByteArray("\xC6\xFF"), 0},
        {1253, QStringLiteral("Ωα"), QByteArray("\xD9\xE1"), 0},
        {1254, QStringLiteral("ğş"), QByteArray("\xF0\xFE"), 0},
        {1255, QStringLiteral("א"), QByteArray("\xE0"), 0},
        {1256, QStringLiteral("ب"), QByteArray("\xC8"), 0},
        {1257, QStringLiteral("ą"), QByteArray("\xE0"), 0},
        {1258, QStringLiteral("Đ"), QByteArray("\xD0"), 0},
        {874, QStringLiteral("ก"), QByteArray("\xA1"), 0},
        {437, QStringLiteral("é"), QByteArray("\x82"), 0},
        {850, QStringLiteral("é"), QByteArray("\x82"), 0},
        {932, QStringLiteral("日ｱ"), QByteArray("\x93\xFA\xB1"), 0},
        {936, QStringLiteral("中"), QByteArray("\xD6\xD0"), 0},
        {949, QStringLiteral("한"), QByteArray("\xC7\xD1"), 0},
        {950, QStringLiteral("中"), QByteArray("\xA4\xA4"), 0},
        {65001, QStringLiteral("é€"), QByteArray("\xC3\xA9\xE2\x82\xAC"), 0},
        {1252, QStringLiteral("a日b"), QByteArray("a?b"), 1},
        {932, QStringLiteral("€") + QString::fromUtf8("😀"), QByteArray("??"), 2},
        {1252, QString(QChar(0xDC00)) + QString(QChar(0xD800)), QByteArray("??"), 2},
        {65001, QString(QChar(0xD800)), QByteArray("?"), 1},
        {1252, QStringLiteral("plain ascii"), QByteArray("plain ascii"), 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(k.codePage).arg(k.text).toStdString());
        ASSERT_TRUE(codePageSupported(k.codePage));
        // Starts at a value no case expects, so the encoder has to write the count even when it
        // replaced nothing.
        int replaced = -1;
        EXPECT_EQ(encodeCodePage(k.text, k.codePage, &replaced), k.bytes);
        EXPECT_EQ(replaced, k.replaced);
        // Text that lost characters to "?" cannot be decoded back to the original, so the way back
        // is checked for lossless cases alone.
        if (k.replaced == 0) {
            EXPECT_EQ(decodeCodePage(k.bytes, k.codePage), k.text);
        }
    }
    // Bytes a code page leaves undefined, or a double-byte character cut short, read as U+FFFD.
    EXPECT_EQ(decodeCodePage(QByteArray("a\x81z"), 1252).size(), 3);
    // 0x93 is the first half of a double-byte character in code page 932, as in 93 FA for 日. With
    // nothing after it, it yields one replacement character and does not read past the end.
    EXPECT_EQ(decodeCodePage(QByteArray("a\x93"), 932), QStringLiteral("a") + QChar(0xFFFD));
    EXPECT_FALSE(codePageSupported(12345));
    // An unknown code page throws and does not fall back to another one, so a caller can ask
    // codePageSupported() first.
    EXPECT_THROW(encodeCodePage(QStringLiteral("é"), 12345), std::runtime_error);
}
