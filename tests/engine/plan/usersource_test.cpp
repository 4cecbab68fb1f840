// The columns of the settings whose values come from the user's queries and files.

#include "engine/plan/usersource.h"

#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using engine::UserSource;

namespace {

// The names are given against the alphabet, dbo.B before dbo.A and Q before F, so a result sorted
// by name would fail. Column N has neither a query nor a file generator and must drop out.
TEST(UserSourceTest, ListsQueriesAndFilesInTheOptionsOrder)
{
    using engine::ColumnSettings;
    using engine::NameMap;
    using engine::TableSettings;
    // "SQL" is written in capitals here and expected back as "sql". Column G asks for csv without
    // naming a file.
    const engine::FillOptions options({.Tables = NameMap<TableSettings>{
                                           {u"dbo.B"_qs, TableSettings({.Columns = NameMap<ColumnSettings>{
                                                             {u"Q"_qs, ColumnSettings({.Generator = u"SQL"_qs, .Query = u"SELECT 1"_qs})},
                                                             {u"N"_qs, ColumnSettings({.Generator = u"name"_qs})},
                                                             {u"F"_qs, ColumnSettings({.Generator = u"csv"_qs, .File = u"/tmp/x.csv"_qs})},
                                                         }})},
                                           {u"dbo.A"_qs, TableSettings({.Columns = NameMap<ColumnSettings>{
                                                             {u"G"_qs, ColumnSettings({.Generator = u"csv"_qs})},
                                                         }})},
                                       }});
    QStringList shown;
    for (const auto &source : UserSource::Of(options))
        shown << QStringList{source.Table, source.Column, source.Generator, source.Source}.join(u'|');
    // The bar at the end of the last entry is the empty source of G: such a column is still
    // listed, not skipped.
    EXPECT_EQ(shown, (QStringList{u"dbo.B|Q|sql|SELECT 1"_qs, u"dbo.B|F|csv|/tmp/x.csv"_qs, u"dbo.A|G|csv|"_qs}));
}

} // namespace
