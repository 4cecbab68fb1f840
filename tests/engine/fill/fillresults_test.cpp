// The result records: their text forms, equality by list object, and a summary's row total
// summed in 64 bits.

#include "engine/fill/fillresults.h"

#include "tests/engine/plan/planbuilders.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;
using vintrell::engine::testing::texts;

namespace {

// Builds a record in which the rows written may fall short of those requested, as when unique
// values run out.
TableResult result(const char *table, qint32 rows, qint32 requested, TextList notes = {})
{
    return TableResult({.Table = QString::fromLatin1(table), .Rows = rows, .Requested = requested, .Notes = std::move(notes)});
}

} // namespace

TEST(FillResults, SummaryRowsSumInSixtyFourBits)
{
    // A summary without any list and one with an empty list both total zero.
    EXPECT_EQ(FillSummary().Rows(), 0);
    EXPECT_EQ(FillSummary({.Tables = core::RecordList<TableResult>()}).Rows(), 0);

    // The sum is 4294967299, which would wrap to 3 in 32 bits. The last table has 5 rows of 10
    // requested, so the total must count rows, not requests.
    const FillSummary big({.Tables = core::RecordList<TableResult>({result("dbo.A", 2147483647, 2147483647),
                                                                     result("dbo.B", 2147483647, 2147483647),
                                                                     result("dbo.C", 5, 10)})});
    // The cast comes before the multiplication, or the expected value would itself overflow.
    EXPECT_EQ(big.Rows(), qint64(2147483647) * 2 + 5);
}

// Lists print only their item count, and a summary's Rows is computed from its tables, here 3 + 2
// = 5.
TEST(FillResults, TextFormsListFieldsInOrder)
{
    const TableResult table = result("dbo.A", 3, 5, texts({"Unique values ran out."}));
    EXPECT_EQ(table.toString(), u"TableResult { Table = dbo.A, Rows = 3, Requested = 5, Notes = [1 items] }"_qs);

    const core::RecordList<TableResult> tables({table, result("dbo.B", 2, 2)});
    // An absent script prints as nothing between the equals sign and the comma.
    EXPECT_EQ(FillSummary({.Tables = tables}).toString(), u"FillSummary { Tables = [2 items], Script = , Rows = 5 }"_qs);
    EXPECT_EQ(FillSummary({.Tables = tables, .Script = u"/tmp/fill.sql"_qs}).toString(),
              u"FillSummary { Tables = [2 items], Script = /tmp/fill.sql, Rows = 5 }"_qs);

    const FillPreview preview({.Table = u"dbo.A"_qs,
                               .Columns = texts({"Id", "Name"}),
                               .Rows = core::RecordList<TextList>({texts({"1", "Ann"})}),
                               .Notes = texts({})});
    EXPECT_EQ(preview.toString(), u"FillPreview { Table = dbo.A, Columns = [2 items], Rows = [1 items], Notes = [0 items] }"_qs);

    const FillHeader header({.Server = u"db1"_qs,
                             .Database = u"Shop"_qs,
                             .Made = core::DateTimeOffset(core::DateTime(2026, 12, 17, 7, 30, 0), 60)});
    // The date-time with offset in its round-trip form: the clock time, seven fraction digits
    // and the offset.
    EXPECT_EQ(header.toString(),
              u"FillHeader { Server = db1, Database = Shop, Made = 2026-12-17T07:30:00.0000000+01:00 }"_qs);
    // The offset is in minutes, so -330 prints as -05:30: the sign covers hours and minutes, and
    // the clock time is not shifted.
    const FillHeader west({.Server = u"s"_qs,
                           .Database = u"d"_qs,
                           .Made = core::DateTimeOffset(core::DateTime(2026, 1, 2, 23, 5, 9), -330)});
    EXPECT_EQ(west.toString(), u"FillHeader { Server = s, Database = d, Made = 2026-01-02T23:05:09.0000000-05:30 }"_qs);
}

// Two records are equal only when they hold the same list object, so code that rebuilds a list
// with the same texts gets an unequal record.
TEST(FillResults, EqualityComparesListsByObject)
{
    const TextList notes = texts({"a"});
    EXPECT_EQ(result("dbo.A", 1, 1, notes), result("dbo.A", 1, 1, notes));
    // Each call to texts makes a new list, so these differ although every field reads the same.
    EXPECT_NE(result("dbo.A", 1, 1, texts({"a"})), result("dbo.A", 1, 1, texts({"a"})));
    EXPECT_NE(result("dbo.A", 1, 1, notes), result("dbo.A", 1, 2, notes));

    // A fill summary has no script, a script summary has one: never equal.
    const core::RecordList<TableResult> tables({result("dbo.A", 1, 1, notes)});
    EXPECT_NE(FillSummary({.Tables = tables}), FillSummary({.Tables = tables, .Script = u"/tmp/a.sql"_qs}));
    // Both summaries share one list object; a rebuilt list would make them differ.
    EXPECT_EQ(FillSummary({.Tables = tables}), FillSummary({.Tables = tables}));

    // The same instant at two offsets is the same header, with the same hash.
    const FillHeader atNoonPlusTwo({.Server = u"s"_qs, .Database = u"d"_qs,
                                    .Made = core::DateTimeOffset(core::DateTime(2026, 1, 1, 12, 0, 0), 120)});
    // Noon at +120 minutes is 10:00 UTC, so the hash has to come from the instant and not from the
    // clock time, or equal headers would land in different buckets.
    const FillHeader atTenUtc({.Server = u"s"_qs, .Database = u"d"_qs,
                               .Made = core::DateTimeOffset(core::DateTime(2026, 1, 1, 10, 0, 0), 0)});
    EXPECT_EQ(atNoonPlusTwo, atTenUtc);
    EXPECT_EQ(qHash(atNoonPlusTwo), qHash(atTenUtc));
    // The instant is the same as before, so only the server name can make these differ.
    EXPECT_NE(atNoonPlusTwo, FillHeader({.Server = u"t"_qs, .Database = u"d"_qs, .Made = atTenUtc.Made()}));
}
