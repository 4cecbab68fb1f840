// Row relay: the rows of a table made on the relay's thread come in batches, in making order, with
// the values the maker gives walked alone; a failure of the making comes after the rows made
// before it; the relay's end stops the making and leaves the maker to its owner.

#include "engine/script/rowrelay.h"

#include "engine/plentorexception.h"
#include "engine/values/fillstate.h"
#include "engine/values/fillvalues.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vintrell;
using engine::ColumnFill;
using engine::ColumnRole;
using engine::FillRow;
using engine::FillState;
using engine::FillValue;
using engine::FillValues;
using engine::RowMaker;
using engine::RowRelay;
using engine::TableFill;
using engine::ValueRule;

namespace {

const core::DateTime Reference(2024, 5, 1);

ColumnFill column(const char *name, const char *type, const char *generator, ValueRule rule = {})
{
    return ColumnFill({.Column = sql::ColumnInfo({.Name = QString::fromLatin1(name), .Type = QString::fromLatin1(type),
                                                  .Nullable = true}),
                       .Type = engine::FillType::Parse(QString::fromLatin1(type)),
                       .Role = ColumnRole::Value,
                       .Generator = QString::fromLatin1(generator),
                       .Rule = std::move(rule)});
}

TableFill table(std::vector<ColumnFill> columns, qint32 rows)
{
    return TableFill({.Table = sql::TableInfo({.Schema = u"dbo"_qs, .Name = u"T"_qs}),
                      .Rows = rows,
                      .Columns = core::RecordList<ColumnFill>(std::move(columns))});
}

/// Texts of every length (names, sentences, some null), numbers and amounts: a row whose texts
/// the next row's texts would overwrite if a batch shared them with the maker.
TableFill mixed(qint32 rows)
{
    return table({column("Name", "nvarchar(60)", "full-name", ValueRule({.NullPercent = 20})),
                  column("Note", "nvarchar(400)", "sentence"), column("N", "int", "integer"),
                  column("Price", "decimal(10,2)", "amount"), column("Mail", "varchar(80)", "email")},
                 rows);
}

std::vector<tds::SqlValue> valuesOf(const FillRow &row)
{
    std::vector<tds::SqlValue> values;
    for (const FillValue &value : row)
        values.push_back(FillValues::ToSql(value));
    return values;
}

/// The rows of `t` as a maker walked alone on this thread gives them.
std::vector<std::vector<tds::SqlValue>> madeAlone(const TableFill &t)
{
    FillState state;
    RowMaker maker(t, engine::FillOptions(), state, Reference);
    auto rows = maker.Rows();
    std::vector<std::vector<tds::SqlValue>> made;
    while (const FillRow *row = rows.Next())
        made.push_back(valuesOf(*row));
    return made;
}

} // namespace

TEST(RowRelayTest, RowsComeInBatchesInMakingOrderWithTheValuesMadeAlone)
{
    const qint32 rows = 2345;
    const TableFill t = mixed(rows);
    const auto expected = madeAlone(t);
    ASSERT_EQ(expected.size(), size_t(rows));
    // One row a batch, batches that do not divide the rows, one batch larger than the table.
    for (const qsizetype batchRows : {qsizetype(1), qsizetype(7), qsizetype(1000), qsizetype(5000)}) {
        SCOPED_TRACE(batchRows);
        FillState state;
        RowMaker maker(t, engine::FillOptions(), state, Reference);
        std::vector<std::vector<tds::SqlValue>> read;
        std::vector<qsizetype> counts;
        {
            RowRelay relay(maker.Rows(), batchRows);
            while (const RowRelay::Batch *batch = relay.Next()) {
                counts.push_back(batch->count);
                for (qsizetype i = 0; i < batch->count; ++i)
                    read.push_back(valuesOf(batch->rows[size_t(i)]));
            }
            EXPECT_EQ(relay.Next(), nullptr);
        }
        ASSERT_EQ(read.size(), expected.size());
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_EQ(read[i], expected[i]) << i;
        ASSERT_FALSE(counts.empty());
        for (size_t i = 0; i + 1 < counts.size(); ++i)
            EXPECT_EQ(counts[i], batchRows) << i;
        EXPECT_GT(counts.back(), 0);
        EXPECT_LE(counts.back(), batchRows);
        EXPECT_EQ(maker.Made(), rows);
    }
}

TEST(RowRelayTest, AFailureComesAfterTheRowsMadeBeforeIt)
{
    // One value in many is not a number: every row before the one that draws it is handed over
    // first, across several whole batches, then the failure, then nothing.
    std::vector<QString> values;
    for (int i = 0; i < 4000; ++i)
        values.push_back(QString::number(i));
    values.push_back(u"not a number"_qs);
    const TableFill picks = table({column("N", "int", "list", ValueRule({.Values = engine::TextList(values)})),
                                   column("Name", "nvarchar(60)", "full-name")},
                                  1000000);

    FillState aloneState;
    RowMaker alone(picks, engine::FillOptions(), aloneState, Reference);
    auto expected = alone.Rows();
    std::vector<std::vector<tds::SqlValue>> before;
    QString aloneFailure;
    try {
        while (const FillRow *row = expected.Next())
            before.push_back(valuesOf(*row));
    } catch (const engine::PlentorException &e) {
        aloneFailure = e.message();
    }
    ASSERT_EQ(aloneFailure, u"A value for column N is not a int."_qs);
    const qsizetype batchRows = 64;
    ASSERT_GT(before.size(), size_t(3 * batchRows));

    FillState state;
    RowMaker maker(picks, engine::FillOptions(), state, Reference);
    RowRelay relay(maker.Rows(), batchRows);
    std::vector<std::vector<tds::SqlValue>> read;
    QString failure;
    try {
        while (const RowRelay::Batch *batch = relay.Next())
            for (qsizetype i = 0; i < batch->count; ++i)
                read.push_back(valuesOf(batch->rows[size_t(i)]));
    } catch (const engine::PlentorException &e) {
        failure = e.message();
    }
    EXPECT_EQ(failure, aloneFailure);
    // The batch being filled when the making failed is dropped whole, so the rows read are the
    // first rows made alone, up to a batch short of the failure.
    ASSERT_LE(read.size(), before.size());
    EXPECT_GT(read.size() + size_t(batchRows), before.size());
    for (size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(read[i], before[i]) << i;
    EXPECT_EQ(relay.Next(), nullptr);
}

TEST(RowRelayTest, TheRelaysEndStopsTheMakingAndGivesTheMakerBack)
{
    // Read a few batches of a large table, then end the relay: the making stops within the
    // batches it may hold, its count no longer moves, and this thread may use the maker again.
    const qint32 rows = 500000;
    const qsizetype batchRows = 100;
    FillState state;
    RowMaker maker(mixed(rows), engine::FillOptions(), state, Reference);
    {
        RowRelay relay(maker.Rows(), batchRows);
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(relay.Next(), nullptr);
    }
    const qint32 made = maker.Made();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(maker.Made(), made);
    EXPECT_LT(made, 20 * qint32(batchRows));
    auto more = maker.Rows();
    EXPECT_NE(more.Next(), nullptr);
}
