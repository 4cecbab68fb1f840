// The filter reader: which columns' NULL rows a filtered index leaves out, read from filters as
// SQL Server stores them, and how the planner keeps a unique column's share of NULLs only there.

#include "engine/plan/fillplanner.h"
#include "engine/plan/indexfilter.h"
#include "engine/values/languagesample.h"

#include "tests/engine/plan/plantesting.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::plantest;

TEST(IndexFilter, LeavesOutNullsOfTheColumnsItRejects)
{
    struct Case
    {
        const char *filter;
        const char *column;
        bool leavesOut;
    };
    const std::vector<Case> cases = {
        {"([Email] IS NOT NULL)", "Email", true},
        {"([email] is not null)", "EMAIL", true},
        {"([Email] IS NOT NULL)", "Alias", false},
        {"([IsDeleted]=(0))", "Email", false},
        {"([IsDeleted]=(0))", "IsDeleted", true},
        {"([Code]>(0))", "Code", true},
        {"((0)<[Code])", "Code", true},
        {"([Code]<>'')", "Code", true},
        {"([Code]=N'A''b')", "Code", true},
        {"([IsDeleted]=(0) AND [Email] IS NOT NULL)", "Email", true},
        {"(([IsDeleted]=(0)) AND ([Email] IS NOT NULL))", "Email", true},
        // IN is stored as an OR chain: each branch must leave the NULL out.
        {"([Status]='A' OR [Status]='B')", "Status", true},
        {"([Status]='A' OR [Email] IS NOT NULL)", "Email", false},
        {"(([Email] IS NOT NULL AND [A]=(1)) OR [Email]>'m')", "Email", true},
        {"([Email] IS NULL)", "Email", false},
        {"([Odd]]Name] IS NOT NULL)", "Odd]Name", true},
        {"([Odd]]Name] IS NOT NULL)", "Odd", false},
        // What it can not read counts as keeping the NULL rows in.
        {"([Email] like 'a%')", "Email", false},
        {"(len([Email])>(0))", "Email", false},
        {"([Code]=[Other])", "Code", false},
        {"", "Email", false},
        {"((((", "Email", false},
        {"'[Email] IS NOT NULL'", "Email", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + c.column);
        EXPECT_EQ(IndexFilter::LeavesOutNulls(QString::fromUtf8(c.filter), QString::fromUtf8(c.column)), c.leavesOut);
    }
    // A filter nested past what is read, and a long one, end quickly with "may be inside".
    QString deep = S("[Email] IS NOT NULL");
    for (int i = 0; i < 200; ++i)
        deep = S("([A]=(1) OR ") + deep + u')';
    EXPECT_FALSE(IndexFilter::LeavesOutNulls(deep, u"Email"));
    EXPECT_FALSE(IndexFilter::LeavesOutNulls(QString(200000, u'('), u"Email"));
}

TEST(IndexFilter, UniqueColumnsKeepTheirShareOnlyWhereTheFilterLeavesNullsOut)
{
    const auto table = makeTable(S("dbo"), S("Users"),
                                 {{S("Id")},
                                  {S("Email"), S("nvarchar(100)"), true},
                                  {S("Alias"), S("nvarchar(100)"), true},
                                  {S("Nick"), S("nvarchar(100)"), true},
                                  {S("A"), S("int"), true},
                                  {S("B"), S("int"), true},
                                  {S("IsDeleted"), S("bit")}},
                                 {}, 0,
                                 {{S("PK_Users"), {S("Id")}, true, true},
                                  {S("UX_Users_Email"), {S("Email")}, true, false, S("([IsDeleted]=(0))")},
                                  {S("UX_Users_Alias"), {S("Alias")}, true, false, S("([Alias] IS NOT NULL AND [IsDeleted]=(0))")},
                                  {S("UX_Users_Nick"), {S("Nick")}, true, false, S("([Nick]>'')")},
                                  {S("UX_Users_AB"), {S("A"), S("B")}, true, false, S("([A] IS NOT NULL)")}});
    const FillPlan plan = FillPlanner::Plan(makeSchema({table}), fillTables({table.FullName()}), Ref, &engine::HoldsLanguage);
    ASSERT_EQ(plan.Tables().size(), 1u);
    std::map<QString, qint32> shares;
    for (const ColumnFill &c : plan.Tables()[0].Columns())
        shares[c.Name()] = c.Rule().NullPercent();
    EXPECT_EQ(shares[S("Email")], 0);  // NULL rows that are not deleted are inside: one at most
    EXPECT_EQ(shares[S("Alias")], 10); // every NULL row is outside
    EXPECT_EQ(shares[S("Nick")], 10);
    EXPECT_EQ(shares[S("A")], 10);
    EXPECT_EQ(shares[S("B")], 0); // (a, NULL) rows are inside and count as equal
}
