/*
 * Feeds SQL Server type texts to FillType::Parse and checks the name, family, length, precision,
 * scale and value bounds that come out. A table of cases covers the spellings one by one, and
 * plain tests pin the power-of-ten and decimal-maximum helpers, equality, hashing and the text
 * form. The last test reads a recorded catalog in two ways, once through the schema reader and
 * once straight from the raw result rows, and joins the two by a key of table and column name. The
 * parsed type of each column the reader gives must then agree with the catalog's own numbers.
 */
#include "engine/plan/filltype.h"

#include "sql/databaseschema.h"
#include "sql/schemareader.h"
#include "tests/sql/support/catalogfixture.h"
#include "tests/sql/support/syncwait.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

#include <map>

using namespace vintrell;
using engine::FillFamily;
using engine::FillType;

namespace {

core::Decimal dec(const char *text)
{
    return core::Decimal::Parse(QString::fromLatin1(text));
}

struct TypeCase
{
    const char *text;
    const char *name;
    FillFamily family;
    // Empty both for types that take no length and for max: int and nvarchar(MAX) give none, while
    // nvarchar(50) gives 50 and a bare char gives 1.
    std::optional<qint32> length;
    qint32 precision;
    qint32 scale;
    const char *minValue;
    const char *maxValue;
    core::DateTime minDate;
    core::DateTime maxDate;
};

// The widest date range in the cases. Types that are not dates carry it too, and only datetime and
// smalldatetime narrow it.
const core::DateTime Start(1, 1, 1);
const core::DateTime End(9999, 12, 31);
constexpr auto None = std::nullopt;

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TypeCase. A failing case is then shown by its type text instead of a dump of bytes.
void PrintTo(const TypeCase &c, std::ostream *out)
{
    *out << '"' << c.text << '"';
}

class FillTypeParse : public testing::TestWithParam<TypeCase>
{
};

TEST_P(FillTypeParse, GivesFieldsAndBounds)
{
    const TypeCase &c = GetParam();
    const FillType type = FillType::Parse(QString::fromUtf8(c.text));
    EXPECT_EQ(type.Name(), QString::fromLatin1(c.name));
    EXPECT_EQ(type.Family(), c.family);
    EXPECT_EQ(type.Length(), c.length);
    EXPECT_EQ(type.Precision(), c.precision);
    EXPECT_EQ(type.Scale(), c.scale);
    EXPECT_EQ(type.MinValue().ToString(), QString::fromLatin1(c.minValue));
    EXPECT_EQ(type.MaxValue().ToString(), QString::fromLatin1(c.maxValue));
    EXPECT_EQ(type.MinDate(), c.minDate);
    EXPECT_EQ(type.MaxDate(), c.maxDate);
}

// Decimal bounds follow from the digits: decimal(10,2) leaves 10 - 2 = 8 digits before the point
// and 2 after, so 99999999.99, and decimal(5,5) leaves none before it, so 0.99999. At
// decimal(38,0) the bound stops at 27 nines. A bare numeric counts as (18,0). Case, outer spaces
// and signs inside the brackets are accepted, as in ( +7 , -0 ). A text length that is no number
// or does not fit 32 bits, such as 99999999999, falls back to 1, as for a bare char. Unknown names
// and empty text parse as Unsupported.
INSTANTIATE_TEST_SUITE_P(
    Texts, FillTypeParse,
    testing::Values(
        TypeCase{" INT ", "int", FillFamily::Integer, None, 0, 0, "-2147483648", "2147483647", Start, End},
        TypeCase{"tinyint", "tinyint", FillFamily::Integer, None, 0, 0, "0", "255", Start, End},
        TypeCase{"smallint", "smallint", FillFamily::Integer, None, 0, 0, "-32768", "32767", Start, End},
        TypeCase{"bigint", "bigint", FillFamily::Integer, None, 0, 0, "-9223372036854775808",
                 "9223372036854775807", Start, End},
        TypeCase{"Decimal(10, 2)", "decimal", FillFamily::Decimal, None, 10, 2, "-99999999.99", "99999999.99", Start, End},
        TypeCase{"numeric", "numeric", FillFamily::Decimal, None, 18, 0, "-999999999999999999",
                 "999999999999999999", Start, End},
        TypeCase{"decimal(18,2)", "decimal", FillFamily::Decimal, None, 18, 2, "-9999999999999999.99",
                 "9999999999999999.99", Start, End},
        TypeCase{"decimal(5,5)", "decimal", FillFamily::Decimal, None, 5, 5, "-0.99999", "0.99999", Start, End},
        TypeCase{"decimal(38,0)", "decimal", FillFamily::Decimal, None, 38, 0, "-999999999999999999999999999",
                 "999999999999999999999999999", Start, End},
        TypeCase{"decimal( +7 , -0 )", "decimal", FillFamily::Decimal, None, 7, 0, "-9999999", "9999999", Start, End},
        TypeCase{"money", "money", FillFamily::Decimal, None, 19, 4, "-922337203685477.5808",
                 "922337203685477.5807", Start, End},
        TypeCase{"smallmoney", "smallmoney", FillFamily::Decimal, None, 10, 4, "-214748.3648", "214748.3647", Start, End},
        TypeCase{"float(53)", "float", FillFamily::Float, None, 0, 0, "-1000000000000", "1000000000000", Start, End},
        TypeCase{"real", "real", FillFamily::Float, None, 0, 0, "-1000000000000", "1000000000000", Start, End},
        TypeCase{"bit", "bit", FillFamily::Bit, None, 0, 0, "0", "0", Start, End},
        TypeCase{"nvarchar(MAX)", "nvarchar", FillFamily::Text, None, 0, 0, "0", "0", Start, End},
        TypeCase{"varchar(max)", "varchar", FillFamily::Text, None, 0, 0, "0", "0", Start, End},
        TypeCase{"nvarchar(50)", "nvarchar", FillFamily::Text, 50, 0, 0, "0", "0", Start, End},
        TypeCase{"char", "char", FillFamily::Text, 1, 0, 0, "0", "0", Start, End},
        TypeCase{"varchar(abc)", "varchar", FillFamily::Text, 1, 0, 0, "0", "0", Start, End},
        TypeCase{"varchar(99999999999)", "varchar", FillFamily::Text, 1, 0, 0, "0", "0", Start, End},
        TypeCase{"text", "text", FillFamily::Text, None, 0, 0, "0", "0", Start, End},
        TypeCase{"ntext", "ntext", FillFamily::Text, None, 0, 0, "0", "0", Start, End},
        TypeCase{"binary(16)", "binary", FillFamily::Binary, 16, 0, 0, "0", "0", Start, End},
        TypeCase{"varbinary(max)", "varbinary", FillFamily::Binary, None, 0, 0, "0", "0", Start, End},
        TypeCase{"image", "image", FillFamily::Binary, None, 0, 0, "0", "0", Start, End},
        TypeCase{"date", "date", FillFamily::Date, None, 0, 0, "0", "0", Start, End},
        TypeCase{"datetime", "datetime", FillFamily::DateTime, None, 0, 0, "0", "0", core::DateTime(1753, 1, 1), End},
        TypeCase{"smalldatetime", "smalldatetime", FillFamily::DateTime, None, 0, 0, "0", "0",
                 core::DateTime(1900, 1, 1), core::DateTime(2079, 6, 6)},
        // A date type with a scale gets the decimal bounds of precision 0 and that scale; no number
        // generator fits it, so they are never used.
        TypeCase{"datetime2", "datetime2", FillFamily::DateTime, None, 0, 7, "-0.9999999", "0.9999999", Start, End},
        TypeCase{"datetimeoffset(0)", "datetimeoffset", FillFamily::DateTimeOffset, None, 0, 0, "0", "0", Start, End},
        TypeCase{"time", "time", FillFamily::Time, None, 0, 7, "-0.9999999", "0.9999999", Start, End},
        TypeCase{"time(3)", "time", FillFamily::Time, None, 0, 3, "-0.999", "0.999", Start, End},
        TypeCase{"uniqueidentifier", "uniqueidentifier", FillFamily::Guid, None, 0, 0, "0", "0", Start, End},
        TypeCase{"xml", "xml", FillFamily::Xml, None, 0, 0, "0", "0", Start, End},
        TypeCase{"sql_variant", "sql_variant", FillFamily::Variant, None, 0, 0, "0", "0", Start, End},
        TypeCase{"timestamp", "timestamp", FillFamily::RowVersion, None, 0, 0, "0", "0", Start, End},
        TypeCase{"rowversion", "rowversion", FillFamily::RowVersion, None, 0, 0, "0", "0", Start, End},
        TypeCase{"geography", "geography", FillFamily::Unsupported, None, 0, 0, "0", "0", Start, End},
        TypeCase{"hierarchyid", "hierarchyid", FillFamily::Unsupported, None, 0, 0, "0", "0", Start, End},
        TypeCase{"sysname", "sysname", FillFamily::Unsupported, None, 0, 0, "0", "0", Start, End},
        TypeCase{"", "", FillFamily::Unsupported, None, 0, 0, "0", "0", Start, End},
        TypeCase{"(", "", FillFamily::Unsupported, None, 0, 0, "0", "0", Start, End}));

TEST(FillTypeTest, DecimalMaxAndPow10AreExact)
{
    EXPECT_EQ(FillType::Pow10(0), core::Decimal(1));
    EXPECT_EQ(FillType::Pow10(12).ToString(), QStringLiteral("1000000000000"));
    EXPECT_EQ(FillType::Pow10(-3).ToString(), QStringLiteral("0.001"));
    EXPECT_EQ(FillType::Pow10(28), dec("10000000000000000000000000000"));
    EXPECT_EQ(FillType::DecimalMax(0, 0), core::Decimal(0));
    // The result keeps at most 27 digits in all. Here 38 - 38 = 0 digits stand before the point,
    // so all 27 go after it.
    EXPECT_EQ(FillType::DecimalMax(38, 38).ToString(), QStringLiteral("0.") + QString(27, u'9'));
    // Digits before the point come first: 38 - 10 = 28 are wanted, 27 are kept, and no room is
    // left for the fraction.
    EXPECT_EQ(FillType::DecimalMax(38, 10).ToString(), QString(27, u'9'));
    EXPECT_EQ(FillType::DecimalMax(20, 10).ToString(), QString(10, u'9') + u'.' + QString(10, u'9'));
    // A nonsense scale from a hand-written type never yields a bound above the digits.
    EXPECT_EQ(FillType::DecimalMax(5, -2).ToString(), QStringLiteral("9999999"));
}

TEST(FillTypeTest, EqualityOverFieldsAndTextForm)
{
    EXPECT_EQ(FillType::Parse(u"NVARCHAR ( 20 )"), FillType::Parse(u"nvarchar(20)"));
    EXPECT_NE(FillType::Parse(u"nvarchar(20)"), FillType::Parse(u"nvarchar(21)"));
    // Equal types must hash alike, or a hash table would miss a type stored under another
    // spelling.
    EXPECT_EQ(qHash(FillType::Parse(u"decimal(9,2)")), qHash(FillType::Parse(u"DECIMAL(9, 2)")));
    EXPECT_EQ(FillType::Parse(u"nvarchar(20)").toString(),
              QStringLiteral("FillType { Name = nvarchar, Family = Text, Length = 20, Precision = 0, "
                             "Scale = 0, IsUnicode = True, IsNumber = False, IsDate = False, "
                             "IsText = True, MinValue = 0, MaxValue = 0, "
                             "MinDate = 0001-01-01T00:00:00.0000000, MaxDate = 9999-12-31T00:00:00.0000000 }"));
    // The flags do not simply mirror the family names: sql_variant counts as text, while bit is no
    // number and time is no date.
    EXPECT_TRUE(FillType::Parse(u"ntext").IsUnicode());
    EXPECT_FALSE(FillType::Parse(u"varchar(3)").IsUnicode());
    EXPECT_FALSE(FillType::Parse(u"bit").IsNumber());
    EXPECT_FALSE(FillType::Parse(u"time").IsDate());
    EXPECT_TRUE(FillType::Parse(u"sql_variant").IsText());
}

// The catalog's own description of a column, as the catalog batch returns it.
struct CatalogColumn
{
    // The base type's name when the column has a user type, since the rows are resolved before
    // they are stored here.
    QString type;
    // In bytes, so an nvarchar(50) column has 100 here; -1 stands for max.
    int maxLength;
    int precision;
    int scale;
};

// Every column's type text from the landed catalog reader parses to what its catalog row says.
TEST(FillTypeTest, AgreesWithEveryColumnOfTheCatalogFixture)
{
    using sql::testing::Fixture;
    const Fixture fixture = Fixture::load(QStringLiteral(SQL_DATA_DIR "/catalog-onprem.json"));
    sql::testing::FixtureConnection connection(fixture);
    const sql::DatabaseSchema schema = sql::testing::syncWait(sql::SchemaReader::ReadAsync(&connection, {}));

    // The raw rows: tables (object id → full name), columns and user types.
    const sql::testing::FixtureBatch *catalog = nullptr;
    // There is no break, so the last batch of that name would win. The pointer is borrowed from
    // the fixture, which has to outlive its use.
    for (const auto &batch : fixture.Batches) {
        if (batch->Name == u"catalog")
            catalog = batch.get();
    }
    ASSERT_NE(catalog, nullptr);
    const auto text = [](const sql::SqlValue &value) { return sql::invariantText(value).value_or(QString()); };
    const auto number = [&](const sql::SqlValue &value) { return text(value).toInt(); };
    std::map<qint64, QString> tableNames;
    // Result sets and their columns are picked by position, so these indexes must follow the order
    // in which the catalog batch returns them.
    for (const auto &row : catalog->Results[3].Rows)
        tableNames[text(row[0]).toLongLong()] = text(row[1]) + u'.' + text(row[2]);
    std::map<QString, QString> userTypeBases;
    for (const auto &row : catalog->Results[15].Rows)
        userTypeBases[text(row[1]) + u'.' + text(row[2])] = text(row[4]);
    std::map<QString, CatalogColumn> rows;
    for (const auto &row : catalog->Results[4].Rows) {
        QString type = text(row[3]);
        // For a user type row[3] holds the user type's own name and row[4] its schema; the pair
        // leads to the base type. An unknown pair makes at() throw, which fails the test.
        if (text(row[5]) == u"True")
            type = userTypeBases.at(text(row[4]) + u'.' + type);
        // The key has the form schema.table|column, the same form the loop below builds from the
        // schema.
        rows[tableNames.at(text(row[0]).toLongLong()) + u'|' + text(row[2])] =
            CatalogColumn{type, number(row[6]), number(row[7]), number(row[8])};
    }

    // Written out by hand and not taken from Parse, so that it is an independent check. A type
    // that is new in the fixture needs an entry here, or the ASSERT in the loop stops the test.
    const std::map<QString, FillFamily> families = {
        {QStringLiteral("int"), FillFamily::Integer}, {QStringLiteral("bigint"), FillFamily::Integer},
        {QStringLiteral("smallint"), FillFamily::Integer}, {QStringLiteral("decimal"), FillFamily::Decimal},
        {QStringLiteral("numeric"), FillFamily::Decimal}, {QStringLiteral("money"), FillFamily::Decimal},
        {QStringLiteral("char"), FillFamily::Text}, {QStringLiteral("varchar"), FillFamily::Text},
        {QStringLiteral("nvarchar"), FillFamily::Text}, {QStringLiteral("varbinary"), FillFamily::Binary},
        {QStringLiteral("date"), FillFamily::Date}, {QStringLiteral("datetime2"), FillFamily::DateTime},
        {QStringLiteral("datetimeoffset"), FillFamily::DateTimeOffset}, {QStringLiteral("uniqueidentifier"), FillFamily::Guid},
        {QStringLiteral("geography"), FillFamily::Unsupported}};

    int seen = 0;
    for (const sql::TableInfo &table : schema.Tables()) {
        for (const sql::ColumnInfo &column : table.Columns()) {
            const QString key = table.FullName() + u'|' + column.Name();
            SCOPED_TRACE(key.toStdString());
            ASSERT_EQ(rows.count(key), 1u);
            const CatalogColumn &row = rows.at(key);
            const FillType type = FillType::Parse(column.BaseType().value_or(column.Type()));
            EXPECT_EQ(type.Name(), row.type);
            ASSERT_EQ(families.count(row.type), 1u) << row.type.toStdString();
            EXPECT_EQ(type.Family(), families.at(row.type));
            // The catalog counts bytes and the parsed length counts characters: 100 bytes of
            // nvarchar are 50 characters, while varchar and varbinary keep the number as it is.
            // For max the length stays empty.
            std::optional<qint32> length;
            if (type.Family() == FillFamily::Text || type.Family() == FillFamily::Binary) {
                if (row.maxLength != -1)
                    length = type.IsUnicode() ? row.maxLength / 2 : row.maxLength;
            }
            EXPECT_EQ(type.Length(), length);
            const bool decimal = row.type == u"decimal" || row.type == u"numeric";
            EXPECT_EQ(type.Precision(), decimal ? row.precision : row.type == u"money" ? 19 : 0);
            const bool scaled = decimal || row.type == u"datetime2" || row.type == u"datetimeoffset";
            EXPECT_EQ(type.Scale(), scaled ? row.scale : row.type == u"money" ? 4 : 0);
            ++seen;
        }
    }
    // The loop only visits columns the reader gave, so the count is what reveals catalog rows it
    // left out.
    EXPECT_EQ(seen, int(rows.size()));
}

} // namespace
