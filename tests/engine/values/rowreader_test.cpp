// Row reader: its members before, during and after the rows, and bulk copy of a table with a
// column of every family the engine writes into the TDS test server, read back as made.

#include "engine/values/rowreader.h"

#include "core/error.h"
#include "core/invalidoperationerror.h"
#include "engine/fill/fillstate.h"
#include "engine/plentorexception.h"
#include "engine/values/fillvalues.h"
#include "sql/tds/bulkcopy.h"
#include "tests/engine/qstringprint.h"
#include "tests/engine/support/schemafixture.h"
#include "tests/tds/tdstestsupport.h"

#include <gtest/gtest.h>

using namespace vintrell;
using engine::ColumnFill;
using engine::ColumnForm;
using engine::ColumnRole;
using engine::FillRow;
using engine::FillState;
using engine::FillValue;
using engine::FillValues;
using engine::RowMaker;
using engine::RowReader;
using engine::TableFill;
using engine::ValueRule;

namespace {

const core::DateTime Reference(2024, 5, 1);

ColumnFill column(const char *name, const char *type, ColumnRole role, const char *generator, ValueRule rule = {})
{
    return ColumnFill({.Column = sql::ColumnInfo({.Name = QString::fromLatin1(name), .Type = QString::fromLatin1(type),
                                                  .Nullable = role != ColumnRole::Identity}),
                       .Type = engine::FillType::Parse(QString::fromLatin1(type)),
                       .Role = role,
                       .Generator = QString::fromLatin1(generator),
                       .Rule = std::move(rule)});
}

TableFill table(std::vector<ColumnFill> columns, qint32 rows, const char *name = "T")
{
    return TableFill({.Table = sql::TableInfo({.Schema = u"dbo"_qs, .Name = QString::fromLatin1(name)}),
                      .Rows = rows,
                      .Columns = core::RecordList<ColumnFill>(std::move(columns))});
}

template<class E>
QString failure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const E &e) {
        return e.message();
    }
    return QStringLiteral("no failure");
}

struct Small
{
    FillState state;
    RowMaker maker{table({column("Name", "nvarchar(20)", ColumnRole::Value, "first-name"), column("N", "int", ColumnRole::Value, "integer"),
                          column("Gone", "int", ColumnRole::Empty, "empty")},
                         3),
                   engine::FillOptions(), state, Reference};
    RowReader reader{maker};
};

// A column of every family the engine writes, with a generator that fits it.
struct Family
{
    const char *name;
    const char *type;
    ColumnRole role;
    const char *generator;
    ValueRule rule = {};
};

std::vector<Family> families()
{
    return {
        {"Id", "int", ColumnRole::Identity, "identity"},
        {"Tiny", "tinyint", ColumnRole::Value, "integer"},
        {"Small", "smallint", ColumnRole::Value, "integer"},
        {"Big", "bigint", ColumnRole::Value, "integer", ValueRule({.Min = core::Decimal(-5000000000LL), .Max = core::Decimal(5000000000LL)})},
        {"Amount", "decimal(10,2)", ColumnRole::Value, "amount"},
        {"Cash", "money", ColumnRole::Value, "amount"},
        {"Ratio", "float", ColumnRole::Value, "decimal"},
        {"Share", "real", ColumnRole::Value, "decimal"},
        {"Flag", "bit", ColumnRole::Value, "boolean"},
        {"Name", "nvarchar(50)", ColumnRole::Value, "full-name", ValueRule({.NullPercent = 30})},
        {"Code", "varchar(12)", ColumnRole::Value, "code"},
        {"Country", "char(2)", ColumnRole::Value, "country-code"},
        {"Data", "varbinary(16)", ColumnRole::Value, "bytes"},
        {"Day", "date", ColumnRole::Value, "date"},
        {"Old", "datetime", ColumnRole::Value, "date-time"},
        {"Minute", "smalldatetime", ColumnRole::Value, "date-time"},
        {"Stamp", "datetime2(7)", ColumnRole::Value, "date-time"},
        {"Zoned", "datetimeoffset(7)", ColumnRole::Value, "date-time"},
        {"At", "time(7)", ColumnRole::Value, "time"},
        {"Uid", "uniqueidentifier", ColumnRole::Value, "guid"},
        {"Doc", "xml", ColumnRole::Value, "list", ValueRule({.Values = engine::TextList({u"<a/>"_qs, u"<b>x</b>"_qs})})},
        {"Nothing", "int", ColumnRole::Empty, "empty"},
    };
}

} // namespace

TEST(RowReaderTest, MembersBeforeDuringAndAfterTheRows)
{
    Small s;
    RowReader &r = s.reader;
    EXPECT_EQ(r.FieldCount(), 3);
    EXPECT_EQ(r.GetName(1), u"N"_qs);
    EXPECT_EQ(r.GetOrdinal(u"name"_qs), 0);
    EXPECT_EQ(r.GetOrdinal(u"GONE"_qs), 2);
    EXPECT_EQ(failure<core::ArgumentError>([&] { r.GetOrdinal(u"Missing"_qs); }), u"There is no column named Missing."_qs);
    EXPECT_EQ(r.GetFieldType(0), engine::ValueKind::Text);
    EXPECT_EQ(r.GetFieldType(1), engine::ValueKind::Int32);
    EXPECT_EQ(r.GetDataTypeName(0), u"nvarchar"_qs);

    const QString none = u"There is no row to read."_qs;
    EXPECT_EQ(failure<core::InvalidOperationError>([&] { r.GetValue(0); }), none);
    EXPECT_EQ(failure<core::InvalidOperationError>([&] { r.IsDBNull(0); }), none);

    ASSERT_TRUE(r.Read());
    EXPECT_TRUE(std::holds_alternative<QString>(r.GetValue(0)));
    EXPECT_TRUE(r.IsDBNull(2));
    EXPECT_TRUE(tds::isNull(r.GetValue(2)));
    std::vector<tds::SqlValue> two(2);
    EXPECT_EQ(r.GetValues(two), 2);
    EXPECT_EQ(two[1], r.GetValue(1));
    std::vector<tds::SqlValue> five(5);
    EXPECT_EQ(r.GetValues(five), 3);

    ASSERT_TRUE(r.Read());
    ASSERT_TRUE(r.Read());
    EXPECT_FALSE(r.Read());
    EXPECT_FALSE(r.Read());
    EXPECT_EQ(failure<core::InvalidOperationError>([&] { r.GetValue(0); }), none);
    EXPECT_EQ(s.maker.Made(), 3);
}

TEST(RowReaderTest, CloseEndsTheRowsThatRemain)
{
    Small s;
    ASSERT_TRUE(s.reader.Read());
    s.reader.Close();
    EXPECT_FALSE(s.reader.Read());
    EXPECT_EQ(failure<core::InvalidOperationError>([&] { s.reader.GetValue(0); }), u"There is no row to read."_qs);
    EXPECT_EQ(s.maker.Made(), 1);
}

TEST(RowReaderTest, MakerFailuresSurfaceFromRead)
{
    FillState state;
    RowMaker maker(table({column("At", "time(7)", ColumnRole::Value, "list", ValueRule({.Values = engine::TextList({u"25:00:00"_qs})}))}, 2),
                   engine::FillOptions(), state, Reference);
    RowReader reader(maker);
    EXPECT_EQ(failure<engine::PlentorException>([&] { reader.Read(); }), u"A value for column At is not a time."_qs);
}

TEST(RowReaderTest, BulkCopyStoresTheMadeRows)
{
    engine::testing::TableDescription description;
    description.name = u"Every"_qs;
    std::vector<ColumnFill> columns;
    for (const Family &f : families()) {
        engine::testing::ColumnDescription c;
        c.name = QString::fromLatin1(f.name);
        c.type = QString::fromLatin1(f.type);
        if (f.role == ColumnRole::Identity) {
            c.nullable = false;
            c.identity = engine::testing::IdentityDescription{};
        }
        description.columns.push_back(c);
        columns.push_back(column(f.name, f.type, f.role, f.generator, f.rule));
    }
    tds::testing::ServerUnderTest server(engine::testing::MakeSchemaFixture(engine::testing::SchemaDescription{{description}}));
    auto connection = server.open();

    // The rows are made twice from the same state: once to copy, once to compare with.
    const TableFill every = table(columns, 40, "Every");
    const auto prepared = [] {
        FillState state;
        state.NextIdentity[u"dbo.Every"_qs] = 1;
        state.IdentityStep[u"dbo.Every"_qs] = 1;
        return state;
    };
    FillState copyState = prepared();
    RowMaker maker(every, engine::FillOptions(), copyState, Reference);
    RowReader reader(maker);
    tds::BulkCopy bulk(*connection, tds::BulkCopyOptions{.keepIdentity = true});
    bulk.DestinationTableName = u"dbo.Every"_qs;
    EXPECT_EQ(tds::testing::run(bulk.WriteToServerAsync(reader)), 40);
    EXPECT_EQ(maker.Made(), 40);

    FillState expectState = prepared();
    RowMaker again(every, engine::FillOptions(), expectState, Reference);
    std::vector<FillRow> made;
    auto rows = again.Rows();
    while (const FillRow *row = rows.Next())
        made.push_back(*row);

    std::vector<QString> names;
    std::vector<ColumnForm> forms;
    for (const ColumnFill &c : columns) {
        names.push_back(c.Name());
        forms.push_back(ColumnForm::Of(c));
    }
    const engine::ParentPool stored = tds::testing::run(
        FillState::ReadRowsAsync(connection.get(), u"[dbo].[Every]"_qs, engine::TextList(names), false, {}));
    ASSERT_EQ(stored.Count(), qsizetype(made.size()));
    int nulls = 0;
    for (qsizetype i = 0; i < stored.Count(); ++i) {
        for (size_t c = 0; c < columns.size(); ++c) {
            SCOPED_TRACE(columns[c].Name().toStdString() + " row " + std::to_string(i));
            const FillValue &back = stored.Row(i)[c];
            // datetime is stored at 1/300 s and smalldatetime at the minute: the keys compare
            // what SQL Server keeps.
            EXPECT_EQ(FillValues::Key(back, forms[c]), FillValues::Key(made[size_t(i)][c], forms[c]));
            EXPECT_EQ(FillValues::Text(back).isEmpty() && engine::isNull(back), engine::isNull(made[size_t(i)][c]));
            nulls += engine::isNull(back) && columns[c].Role() == ColumnRole::Value ? 1 : 0;
        }
    }
    EXPECT_GT(nulls, 0);
}
