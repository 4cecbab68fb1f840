// The engine front's checks and previews through the real SQL service against the TDS test
// server: what refuses a fill before anything is opened, which table a preview finds and how
// many rows it shows, that a preview shows the rows a fill writes first, that its state reads
// run in a transaction that is rolled back, and the backup.

#include "engine/plentorservice.h"

#include "engine/plentorexception.h"
#include "engine/values/languagesample.h"
#include "sql/sqlbackup.h"
#include "tests/engine/plentortesting.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;
using json = nlohmann::ordered_json;

namespace {

// Copies the texts into a QStringList, so that a preview's columns and rows compare by == with
// literals and with what the server holds.
QStringList list(const TextList &texts)
{
    return QStringList(texts.begin(), texts.end());
}

// Gives a preview's rows the same shape as `stored` gives the server's, so one == checks their
// number, order and texts together.
QList<QStringList> rowsOf(const FillPreview &preview)
{
    QList<QStringList> rows;
    for (const TextList &row : preview.Rows())
        rows << list(row);
    return rows;
}

// Reads what the test server took in for a table. The name is the bracketed one, such as
// [dbo].[Customers], where the options and the plan use dbo.Customers.
QList<QStringList> stored(const FrontRig &rig, const char *table)
{
    QList<QStringList> rows;
    for (const QStringList &row : rig.server.server->tableRows(QString::fromUtf8(table)))
        rows << row;
    return rows;
}

// Sets one column's settings and keeps the rest of the table's, so the row count given to
// `shopOptions` survives. A table the options do not hold yet starts from default settings.
// `current` is a copy made before `f.Tables` is replaced, so nothing reads through `found` after
// that.
FillOptions withColumn(FillOptions options, const QString &table, const QString &column, ColumnSettings settings)
{
    const TableSettings *found = options.Tables().find(table);
    const TableSettings current = found ? *found : TableSettings();
    return options.with([&](FillOptions::Fields &f) {
        f.Tables = f.Tables.with(table, current.with([&](TableSettings::Fields &t) { t.Columns = t.Columns.with(column, settings); }));
    });
}

} // namespace

// Plans each case against one schema and compares the whole text of the refusal. The cases fix the
// order of the checks: problems are reported first, even where all three tables have rows to fill,
// and only then the reasons why no table is left.
TEST(PlentorService, RefuseNamesProblemsOrWhyThereIsNothingToFill)
{
    FrontRig rig(shop());
    struct Case
    {
        const char *what;
        FillOptions options;
        const char *message; // empty: the plan is accepted
    };
    // In the first case the two problems are joined by a space in one message, Customers before
    // Orders. The third names no table at all, because a row count of 0 is a choice and not a
    // reason to report.
    const std::vector<Case> cases = {
        {"problems beat tables",
         withColumn(withColumn(shopOptions(5, 5, 5), u"dbo.Customers"_qs, u"Nope"_qs, ColumnSettings()), u"dbo.Orders"_qs,
                    u"Gone"_qs, ColumnSettings()),
         "dbo.Customers has no column Nope. dbo.Orders has no column Gone."},
        {"only a table that is not there",
         FillOptions({.Tables = NameMap<TableSettings>({{u"dbo.Missing"_qs, TableSettings({.Rows = 5})}})}),
         "There is nothing to fill. dbo.Missing: It is not in the database."},
        {"nothing chosen", shopOptions(0, 0, 0), "There is nothing to fill: choose at least one table."},
        {"a plan that can be filled", shopOptions(5, 0, 0), ""},
    };
    const sql::DatabaseSchema schema = rig.schema();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FillPlan plan = FillPlanner::Plan(schema, c.options, Reference, &engine::HoldsLanguage);
        // The accepted plan needs its own branch: the code below counts a return without an
        // exception as a failure.
        if (!*c.message) {
            EXPECT_NO_THROW(PlentorService::Refuse(plan));
            continue;
        }
        // Caught by hand, since the message is compared as well as the type. An exception of
        // another type leaves the test and fails it.
        try {
            PlentorService::Refuse(plan);
            ADD_FAILURE() << "accepted";
        } catch (const PlentorException &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

// The code is matched as written, with no folding of case: "en" is accepted and "EN" is refused.
// The message repeats the code just as the options gave it.
TEST(PlentorService, LocaleNeedsTheLibrarysExactCode)
{
    for (const char *code : {"en", "en_GB", "de", "fr"})
        EXPECT_NO_THROW(PlentorService::Locale(FillOptions({.Locale = QString::fromUtf8(code)}))) << code;
    for (const char *code : {"xx", "EN", ""}) {
        SCOPED_TRACE(code);
        try {
            PlentorService::Locale(FillOptions({.Locale = QString::fromUtf8(code)}));
            ADD_FAILURE() << "accepted";
        } catch (const PlentorException &e) {
            EXPECT_EQ(e.message(), u"Plentor can not make names and addresses in "_qs + QString::fromUtf8(code)
                                       + u". Use a language such as en, en_GB, de or fr."_qs);
        }
    }
}

// The table is found whatever the case of its name, and the rows shown are the smaller of those
// asked for and those planned.
TEST(PlentorService, PreviewFindsThePlannedTableAndShowsAtMostItsRows)
{
    FrontRig rig(shop());
    const FillOptions options = shopOptions(10, 0, 0);
    const FillPlan plan = rig.plan(options);
    struct Case
    {
        const char *table;
        qint32 rows;
        int shown;
    };
    // With 10 rows planned, asking for 50 shows 10, asking for 3 shows 3, and asking for 0 gives
    // an empty preview that still names its table and columns.
    for (const Case c : {Case{"dbo.customers", 50, 10}, Case{"DBO.CUSTOMERS", 3, 3}, Case{"dbo.Customers", 0, 0}}) {
        SCOPED_TRACE(c.table);
        const FillPreview preview = tds::testing::run(
            rig.front.PreviewAsync(rig.target, plan, options, QString::fromUtf8(c.table), c.rows, Reference, {}));
        // The name comes back as the schema spells it, not as the caller typed it.
        EXPECT_EQ(preview.Table(), u"dbo.Customers"_qs);
        EXPECT_EQ(list(preview.Columns()), (QStringList{u"Id"_qs, u"Name"_qs, u"City"_qs}));
        ASSERT_EQ(int(preview.Rows().size()), c.shown);
        for (int i = 0; i < c.shown; ++i) {
            ASSERT_EQ(preview.Rows()[size_t(i)].size(), 3u);
            // Id is an identity column, so the preview has to show the numbers a fill of an empty
            // table would give: 1, 2, 3 and so on.
            EXPECT_EQ(preview.Rows()[size_t(i)][0], QString::number(i + 1));
            EXPECT_FALSE(preview.Rows()[size_t(i)][1].isEmpty());
        }
    }
    // A preview writes nothing.
    EXPECT_TRUE(stored(rig, "[dbo].[Customers]").isEmpty());
    EXPECT_TRUE(rig.requests(u"bulk"_qs).empty());
    EXPECT_TRUE(rig.requests(u"commit"_qs).empty());
}

TEST(PlentorService, PreviewOfATableNotFilledOpensNothing)
{
    FrontRig rig(shop());
    const FillOptions options = shopOptions(10, 0, 0);
    const FillPlan plan = rig.plan(options);
    // Taken after `rig.plan`, which connects to read the schema; taken earlier, the comparison at
    // the end would count that connection too.
    const int before = rig.server.server->connections();
    // dbo.lines is in the database but was given 0 rows, and dbo.Nowhere does not exist. Both get
    // the same refusal, with the name in the caller's spelling.
    for (const char *table : {"dbo.lines", "dbo.Nowhere"}) {
        const auto run = outcome(rig.front.PreviewAsync(rig.target, plan, options, QString::fromUtf8(table), 50, Reference, {}));
        EXPECT_EQ(run.message<PlentorException>(), QString::fromUtf8(table) + u" is not being filled."_qs);
    }
    EXPECT_EQ(rig.server.server->connections(), before);
}

// A line needs an order to point at, and an order a customer, so a preview of Lines has to make
// rows of both first. The plan has 3000 and 5000 of them; the cap keeps a preview from making them
// all.
TEST(PlentorService, PreviewOfTheThirdTableMakesAtMostAThousandRowsOfEachEarlierOne)
{
    FrontRig rig(shop());
    const FillOptions options = shopOptions(3000, 5000, 50);
    const FillPlan plan = rig.plan(options);
    ASSERT_EQ(plan.Tables().size(), 3u);
    // Parents come before their children in the plan, which puts Lines third.
    ASSERT_EQ(plan.Tables()[2].FullName(), u"dbo.Lines"_qs);
    const FillPreview preview = tds::testing::run(rig.front.PreviewAsync(rig.target, plan, options, u"dbo.Lines"_qs, 50, Reference, {}));
    ASSERT_EQ(preview.Rows().size(), 50u);
    // Orders were numbered from 1, so a line can only point at one of the first thousand.
    QSet<int> parents;
    for (const TextList &row : preview.Rows()) {
        // Column 1 is OrderId. A text that is not a number becomes 0 here and fails the lower
        // bound.
        const int order = row[1].toInt();
        EXPECT_GE(order, 1);
        EXPECT_LE(order, 1000);
        parents.insert(order);
    }
    // Without this, lines that all pointed at order 1 would pass the range checks above.
    EXPECT_GT(parents.size(), 1);
}

// Holds previews and fills to the same values: for equal options and reference date, the preview's
// rows must equal the first rows stored, text for text.
TEST(PlentorService, PreviewShowsTheRowsAFillWritesFirst)
{
    FrontRig rig(shop());
    const FillOptions options = shopOptions(5, 20, 30);
    const FillPlan plan = rig.plan(options);
    const FillPreview lines = tds::testing::run(rig.front.PreviewAsync(rig.target, plan, options, u"dbo.Lines"_qs, 10, Reference, {}));
    // Asking for 50 of 5 customers returns them all, so they are compared with the whole table;
    // the 10 lines are compared with the first 10 of 30.
    const FillPreview customers =
        tds::testing::run(rig.front.PreviewAsync(rig.target, plan, options, u"dbo.Customers"_qs, 50, Reference, {}));

    const FillSummary summary = tds::testing::run(rig.front.FillAsync(rig.target, options, Reference, {}, {}));
    // 5 customers, 20 orders and 30 lines.
    EXPECT_EQ(summary.Rows(), 55);
    EXPECT_EQ(rowsOf(customers), stored(rig, "[dbo].[Customers]"));
    EXPECT_EQ(rowsOf(lines), stored(rig, "[dbo].[Lines]").mid(0, 10));
}

// A problem in the plan does not stop a preview, which still shows the 5 planned rows, but a fill
// and a script are refused with the problem's text.
TEST(PlentorService, APlanWithProblemsIsPreviewedButNeitherFilledNorScripted)
{
    FrontRig rig(shop());
    const FillOptions options = withColumn(shopOptions(5, 0, 0), u"dbo.Customers"_qs, u"Nope"_qs, ColumnSettings());
    const FillPlan plan = rig.plan(options);
    ASSERT_FALSE(plan.Problems().empty());
    const FillPreview preview =
        tds::testing::run(rig.front.PreviewAsync(rig.target, plan, options, u"dbo.Customers"_qs, 50, Reference, {}));
    EXPECT_EQ(preview.Rows().size(), 5u);

    QTemporaryDir folder;
    const QString path = folder.filePath(u"fill.sql"_qs);
    // Counted after the plan and the preview, which made connections of their own.
    const int before = rig.server.server->connections();
    const auto fill = outcome(rig.front.FillAsync(rig.target, options, Reference, {}, {}));
    EXPECT_EQ(fill.message<PlentorException>(), u"dbo.Customers has no column Nope."_qs);
    const auto script = outcome(rig.front.WriteScriptAsync(rig.target, options, path, Reference, {}, {}));
    EXPECT_EQ(script.message<PlentorException>(), u"dbo.Customers has no column Nope."_qs);
    // Each opened only its schema read.
    EXPECT_EQ(rig.server.server->connections(), before + 2);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(rig.requests(u"bulk"_qs).empty());
}

// The options carry a language that has no data. The one extra connection is the schema read, so
// the refusal comes after it and before any connection for the fill itself.
TEST(PlentorService, ALanguageWithoutDataRefusesAFillAfterTheSchemaRead)
{
    FrontRig rig(shop());
    const FillOptions options = shopOptions(5, 0, 0).with([](FillOptions::Fields &f) { f.Locale = u"xx"_qs; });
    const int before = rig.server.server->connections();
    const auto fill = outcome(rig.front.FillAsync(rig.target, options, Reference, {}, {}));
    EXPECT_EQ(fill.message<PlentorException>(),
              u"Plentor can not make names and addresses in xx. Use a language such as en, en_GB, de or fr."_qs);
    EXPECT_EQ(rig.server.server->connections(), before + 1);
}

// The query is an UPDATE that returns rows through OUTPUT, so running it for a preview would
// change the user's data if the transaction were not rolled back.
TEST(PlentorService, PreviewReadsTheUsersQueryInsideATransactionThatIsRolledBack)
{
    const QString query = u"UPDATE dbo.Towns SET Seen = 1 OUTPUT inserted.Name"_qs;
    json fixture = MakeSchemaFixture(shop());
    fixture["queries"].push_back({{"text", query.toStdString()},
                                  {"results", json::array({{{"columns", json::array({{{"name", "Name"}, {"type", "nvarchar(40)"}}})},
                                                            {"rows", json::array({{"Lyon"}, {"Porto"}})}}})}});
    FrontRig rig(fixture);
    const FillOptions options = withColumn(shopOptions(4, 0, 0), u"dbo.Customers"_qs, u"City"_qs,
                                           ColumnSettings({.Generator = u"sql"_qs, .Query = query}));
    const FillPlan plan = rig.plan(options);
    // The streamed text is evaluated only when the assertion fails, so the first problem is not
    // read from an empty list.
    ASSERT_TRUE(plan.Problems().empty()) << plan.Problems()[0].toStdString();
    // Drops the requests of the planning schema read, so the counts of begin and rollback below
    // belong to the preview alone.
    rig.server.server->clearRequests();
    const FillPreview preview =
        tds::testing::run(rig.front.PreviewAsync(rig.target, plan, options, u"dbo.Customers"_qs, 50, Reference, {}));
    // City is the third column, and its values may only be the two towns the fixture returns for
    // the query.
    for (const TextList &row : preview.Rows())
        EXPECT_TRUE(row[2] == u"Lyon"_qs || row[2] == u"Porto"_qs) << row[2].toStdString();

    std::optional<tds::testserver::RecordedRequest> ran;
    for (const auto &r : rig.server.server->requests())
        if (r.text == query)
            ran = r;
    ASSERT_TRUE(ran);
    // A request sent outside a transaction carries descriptor 0, so this shows that the query
    // itself ran inside one.
    EXPECT_NE(ran->transactionDescriptor, 0u);
    EXPECT_EQ(rig.requests(u"begin"_qs).size(), 1u);
    EXPECT_EQ(rig.requests(u"rollback"_qs).size(), 1u);
    EXPECT_TRUE(rig.requests(u"commit"_qs).empty());
}

TEST(PlentorService, BackUpIsRefusedOnAzureBeforeAnyConnection)
{
    FrontRig rig(shop());
    const sql::DatabaseSchema read = rig.schema();
    // The change below reaches through the optional `ServerInfo`, which must hold a value first.
    ASSERT_TRUE(read.ServerInfo());
    // Takes the schema just read and changes only the engine edition to the one the refusal treats
    // as Azure SQL, so nothing else can be the cause.
    const sql::DatabaseSchema azure = read.with([](sql::DatabaseSchema::Fields &f) {
        f.ServerInfo = f.ServerInfo->with([](sql::ServerInfo::Fields &s) { s.EngineEdition = 5; });
    });
    const int before = rig.server.server->connections();
    const auto run = outcome(rig.front.BackUpAsync(rig.target, azure, core::DateTimeOffset(), {}));
    EXPECT_EQ(run.message<PlentorException>(),
              u"Sales is on Azure SQL, which keeps its own point-in-time backups, so Vintrell does not back it up."_qs);
    EXPECT_EQ(rig.server.server->connections(), before);
}

TEST(PlentorService, BackUpReturnsWhereTheFileWentAndClosesItsConnection)
{
    json fixture = MakeSchemaFixture(shop());
    fixture["queries"].push_back(
        {{"text", "SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS nvarchar(4000));"},
         {"results", json::array({{{"columns", json::array({{{"name", "p"}, {"type", "nvarchar(4000)"}}})},
                                   {"rows", json::array({{"/var/opt/mssql/backup"}})}}})}});
    // Matched by prefix, because the rest of the statement depends on the file the backup goes to.
    fixture["queries"].push_back({{"text", "BACKUP DATABASE [Sales]"}, {"match", "prefix"}, {"results", json::array()}});
    FrontRig rig(fixture);
    const sql::DatabaseSchema schema = rig.schema();
    // A fixed time, so that the expected file name can be worked out again with the same call
    // below.
    const core::DateTimeOffset stamp(core::DateTime(2026, 3, 4, 5, 6, 7), 0);
    const QString text = tds::testing::run(rig.front.BackUpAsync(rig.target, schema, stamp, {}));
    // The folder the server reports has no slash at its end, so the result must add one before the
    // file name.
    EXPECT_EQ(text, u"/var/opt/mssql/backup/"_qs + sql::SqlBackup::FileName(u"Sales"_qs, stamp));
    EXPECT_EQ(rig.requests(u"rpc"_qs).size(), 1u);
    // Waits for up to five seconds, since the server may notice the end of a session a little
    // after the awaited call has returned.
    EXPECT_TRUE(rig.allClosed());
}
