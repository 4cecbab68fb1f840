// The plan's note on text a column's code page can not hold: a varchar column of code page 1252
// filled in Russian, Japanese, Korean or Persian is stored as question marks, and the plan says
// so per column; columns that hold the language's letters, and values that are not the
// language's text, get no note. The planner asks the check it is given, with each column's own
// code page; the value makers' sample check answers as the plan's users see it.

#include "engine/plan/fillplanner.h"
#include "engine/values/languagesample.h"

#include "tests/engine/plan/plantesting.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::plantest;

namespace {

// dbo.People: names in varchar of code page 1252, in nvarchar, in varchar of 1251 and in UTF-8
// varchar, an e-mail and a number in varchar of 1252.
sql::DatabaseSchema people()
{
    const auto table = makeTable(S("dbo"), S("People"),
                                 {{S("Id")},
                                  {S("FirstName"), S("varchar(40)")},
                                  {S("LastName"), S("nvarchar(40)")},
                                  {S("City"), S("varchar(40)")},
                                  {S("Company"), S("varchar(60)")},
                                  {S("Email"), S("varchar(100)")},
                                  {S("Amount"), S("varchar(20)")}},
                                 {}, 0, {{S("PK_People"), {S("Id")}, true, true}});
    const std::map<QString, QString> collations = {{S("FirstName"), S("SQL_Latin1_General_CP1_CI_AS")},
                                                   {S("LastName"), S("SQL_Latin1_General_CP1_CI_AS")},
                                                   {S("City"), S("Cyrillic_General_CI_AS")},
                                                   {S("Company"), S("Latin1_General_100_CI_AS_SC_UTF8")},
                                                   {S("Email"), S("SQL_Latin1_General_CP1_CI_AS")},
                                                   {S("Amount"), S("SQL_Latin1_General_CP1_CI_AS")}};
    std::vector<sql::ColumnInfo> columns;
    for (const sql::ColumnInfo &c : table.Columns()) {
        const auto found = collations.find(c.Name());
        columns.push_back(found == collations.end() ? c : c.with([&](sql::ColumnInfo::Fields &f) { f.Collation = found->second; }));
    }
    return makeSchema({table.with([&](sql::TableInfo::Fields &f) { f.Columns = sql::SchemaList<sql::ColumnInfo>(std::move(columns)); })});
}

QStringList notes(const QString &language, const CodePageCheck &holds = &engine::HoldsLanguage)
{
    FillOptions options = fillTables({S("dbo.People")});
    options = options.with([&](FillOptions::Fields &f) {
        f.Locale = language;
        f.Tables = f.Tables.with(S("dbo.People"), TableSettings({.Rows = 10,
                                                                 .Columns = NameMap<ColumnSettings>{
                                                                     {S("Amount"), ColumnSettings({.Generator = S("integer")})},
                                                                     {S("Email"), ColumnSettings({.Generator = S("email")})}}}));
    });
    const FillPlan plan = FillPlanner::Plan(people(), options, Ref, holds);
    EXPECT_EQ(plan.Tables().size(), 1u);
    return plan.Tables().empty() ? QStringList() : QStringList(plan.Tables()[0].Notes().begin(), plan.Tables()[0].Notes().end());
}

QString note(const char *column, const char *type, int codePage, const char *language)
{
    return S("Column %1 is %2 in code page %3, which can not hold all the letters its generator makes in %4, so SQL Server "
             "stores those letters as \"?\".")
        .arg(S(column), S(type))
        .arg(codePage)
        .arg(S(language));
}

} // namespace

TEST(CodePagePlanner, NotesEachColumnWhoseCodePageCanNotHoldTheLanguage)
{
    struct Case
    {
        const char *language;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"en", {}},
        // German umlauts are in 1252, not in 1251.
        {"de", {note("City", "varchar", 1251, "de")}},
        // Cyrillic is in code page 1251, not in 1252.
        {"ru", {note("FirstName", "varchar", 1252, "ru")}},
        {"ja", {note("FirstName", "varchar", 1252, "ja"), note("City", "varchar", 1251, "ja")}},
        {"ko", {note("FirstName", "varchar", 1252, "ko"), note("City", "varchar", 1251, "ko")}},
        {"fa", {note("FirstName", "varchar", 1252, "fa"), note("City", "varchar", 1251, "fa")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(notes(S(c.language)), c.expected);
    }
}

TEST(CodePagePlanner, AsksTheCheckWithEachTextColumnsOwnCodePage)
{
    // The planner asks about every varchar column in the table's order, each with its own
    // collation's page (UTF-8's too: whether that holds is the check's to say), and never about
    // the nvarchar column, whose letters are always held.
    QStringList asked;
    const CodePageCheck refusesCyrillicPage = [&](const ColumnFill &column, const QString &language, int codePage) {
        asked.push_back(S("%1 %2 %3").arg(column.Name(), language).arg(codePage));
        return codePage != 1251;
    };
    EXPECT_EQ(notes(S("de"), refusesCyrillicPage), QStringList{note("City", "varchar", 1251, "de")});
    EXPECT_EQ(asked, (QStringList{S("FirstName de 1252"), S("City de 1251"), S("Company de 65001"), S("Email de 1252"),
                                  S("Amount de 1252")}));
    // Without a check the plan makes no such note.
    EXPECT_TRUE(notes(S("ru"), CodePageCheck()).isEmpty());
}
