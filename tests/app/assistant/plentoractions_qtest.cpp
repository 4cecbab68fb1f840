// The fill actions over a real fill editor: the real service hub, SQL service and engine front,
// our TDS client and the TDS test server holding a described database, with the Fill window
// answered by the scripted window service.

#include "app/assistant/plentoractions.h"

#include "app/assistant/assistantviewmodel.h"

#include "app/editor/fillchoicesviewmodel.h"
#include "app/editor/fillcolumnviewmodel.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/editor/previewviewmodel.h"
#include "assistant/assistantsecrets.h"
#include "assistant/assistantservice.h"
#include "assistant/assistantsettingsstore.h"
#include "sql/schemareader.h"
#include "sql/sqlservice.h"
#include "tests/app/assistant/anthropicscript.h"
#include "tests/core/support/httpsserver.h"
#include "tests/core/support/memorysecretstore.h"
#include "tests/app/editor/editortesting.h"
#include "tests/engine/support/schemafixture.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <QtNetwork/QSslConfiguration>
#include <QtTest/QtTest>

using namespace vintrell;
using namespace vintrell::app;
using engine::testing::ColumnDescription;
using engine::testing::IdentityDescription;
using engine::testing::TableDescription;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Customers (two rows already) and their orders in dbo, and a second Customers table in sales.
nlohmann::ordered_json shop()
{
    // The second customer has a null City, so the nullable column starts with both a value and a
    // null. These two rows are the "2 rows now" of the answers and the base of the later row
    // counts, such as 2 + 10 = 12.
    TableDescription customers;
    customers.name = u("Customers");
    customers.columns = {{u("Id"), u("int"), false, IdentityDescription{1, 1, 2}, {}, {}},
                         {u("Name"), u("nvarchar(50)"), false, {}, {}, {}},
                         {u("City"), u("nvarchar(40)"), true, {}, {}, {}}};
    customers.primaryKeyName = u("PK_Customers");
    customers.primaryKey = {u("Id")};
    customers.rows = nlohmann::ordered_json::array({{1, "Ann", "Oslo"}, {2, "Bo", nullptr}});
    TableDescription orders;
    orders.name = u("Orders");
    orders.columns = {{u("Id"), u("int"), false, IdentityDescription{}, {}, {}},
                      {u("CustomerId"), u("int"), false, {}, {}, {}},
                      {u("Quantity"), u("int"), false, {}, {}, {}}};
    orders.primaryKeyName = u("PK_Orders");
    orders.primaryKey = {u("Id")};
    // This reference makes CustomerId a column whose values the fill reads from dbo.Customers. The
    // preview test relies on that to see values withheld.
    orders.foreignKeys = {{u("FK_Orders_Customers"), {u("CustomerId")}, u("dbo"), u("Customers"), {u("Id")}}};
    // It shares its name with dbo.Customers, so a bare "customers" is ambiguous and only the
    // schema tells the two apart. It has no primary key, and the other two tables leave the schema
    // at its default, which the answers show as dbo.
    TableDescription codes;
    codes.schema = u("sales");
    codes.name = u("Customers");
    codes.columns = {{u("Code"), u("int"), false, {}, {}, {}}};
    return engine::testing::MakeSchemaFixture({{customers, orders, codes}});
}

engine::FillOptions options(std::vector<std::pair<QString, qint32>> tables, QString locale = QStringLiteral("en"))
{
    // Each pair becomes a ticked table with only its row count set, so its columns stay without
    // settings of their own. For example {dbo.Customers, 10} later reads "1 table, 10 rows to
    // add".
    std::vector<engine::NameMap<engine::TableSettings>::Entry> entries;
    for (auto &[name, rows] : tables)
        entries.emplace_back(name, engine::TableSettings({.Rows = rows}));
    return engine::FillOptions({.Tables = engine::NameMap<engine::TableSettings>(std::move(entries)), .Locale = std::move(locale)});
}

// Runs one call on whatever editor `source` gives and returns its answer (bounded wait).
QString runOn(PlentorActions::EditorSource source, const QString &name, const QString &arguments,
              std::function<void()> meanwhile = {})
{
    // Doubles as the end mark: it stays empty until the coroutine has an answer or a failure, and
    // the loop below waits on it.
    std::optional<QString> answer;
    // The lambda needs a name here. Its coroutine reaches the captures through the lambda object,
    // so a temporary called on the spot would be gone by the time the coroutine resumes.
    auto waiter = [&]() -> QCoro::Task<> {
        try {
            answer = co_await PlentorActions::RunAsync(source, assistant::AssistantCall(u("c1"), name, arguments), {});
        } catch (const std::exception &failure) {
            // A thrown failure becomes ordinary answer text, so a test can compare it like any
            // other. The "bad json" row waits for exactly this prefix.
            answer = u("failed: ") + QString::fromUtf8(failure.what());
        }
    };
    // The task starts at once and runs to its first suspension, so `meanwhile` acts on a call that
    // is already under way, for instance by deleting the editor beneath it.
    auto task = waiter();
    if (meanwhile)
        meanwhile();
    // Timers and socket replies arrive only while events are processed, so the wait pumps the loop
    // in slices of up to 20 ms. After 20 seconds it gives up.
    QElapsedTimer clock;
    clock.start();
    while (!answer && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A call that never ends shows up as a readable mismatch in the comparison rather than as a
    // hanging test.
    return answer.value_or(u("(no answer)"));
}

// The server, the hub over a real SQL service that knows the login, and an editor that has read.
struct Rig
{
    explicit Rig(engine::FillOptions fill = options({{u("dbo.Customers"), 10}}), nlohmann::ordered_json fixture = shop())
        : server(std::move(fixture)),
          hub([this](std::shared_ptr<core::TokenCredential> credential) -> std::shared_ptr<sql::ISqlService> {
              // The factory reads hub.passwords when it is called, so the SQL service shares the
              // store that the constructor body puts the password in. The test CA is passed along
              // so that the client accepts the test server's certificate.
              sql::SqlServiceSettings settings;
              settings.trustedCaPem = tds::testing::certificates().caPem;
              return std::make_shared<sql::SqlService>(std::move(credential), hub.passwords, settings);
          }),
          target(QStringLiteral("localhost,%1").arg(server.server->port()), u("Sales"), sql::SqlSignIn::SqlLogin, false,
                 server.user),
          editor(new FillViewModel(&hub.services, SavedFill(target, std::move(fill))))
    {
        // The password has to be in the store before the read, because the SQL login looks it up
        // by server and user. The tests then start from an editor whose schema is known.
        hub.passwords->Set(target.Server(), server.user, server.password, false);
        QVERIFY(vintrell::testing::readNow(*editor));
        QVERIFY(editor->Schema().has_value());
    }
    ~Rig()
    {
        // The editor holds a pointer to hub.services, so it goes before the members are destroyed.
        // If a test has deleted it already, the QPointer is null and this delete does nothing.
        delete editor;
        hub.passwords->Forget(target.Server(), server.user);
    }

    // Runs one call to its end (bounded) and returns its answer, or the failure's message.
    QString run(const QString &name, const QString &arguments = QString(), std::function<void()> meanwhile = {})
    {
        // The source looks at `editor` each time it is asked, so an action that asks again after
        // the editor was deleted gets a null pointer, not a dangling one.
        return runOn([this] { return editor; }, name, arguments, std::move(meanwhile));
    }

    // Counts what the server holds rather than what the editor believes. The table is named in
    // bracketed form, as in [dbo].[Orders], unlike the names given to the actions.
    qsizetype serverRows(const char *table) const { return qsizetype(server.server->tableRows(u(table)).size()); }

    FillTableViewModel *row(const QString &name) const
    {
        // The match is exact, case included, on the full name such as dbo.Orders. Most callers use
        // the result without a check, so a wrong name here would crash the test.
        for (FillTableViewModel *table : editor->tables())
            if (table->name() == name)
                return table;
        return nullptr;
    }

    void accept()
    {
        // The answer stays in place for every later fill of this rig. Reading after the fill is
        // off, so the tests check new rows through serverRows and not through the editor. Without
        // this call the Fill window counts as closed.
        hub.windows.fillAnswer = [](FillChoicesViewModel *choices) {
            choices->setBackUp(false);
            choices->setReadAfter(false);
            choices->setAccepted(true);
        };
    }

    // The order of these members matters: the target needs the server's port, and the editor needs
    // both the hub and the target. They are built from top to bottom and destroyed the other way
    // round.
    tds::testing::ServerUnderTest server;
    vintrell::testing::EditorServices hub;
    sql::SqlTarget target;
    // A QPointer, so that it turns null by itself when a test deletes the editor in the middle of
    // an action.
    QPointer<FillViewModel> editor;
};

} // namespace

// The schema texts of the three tables, as the schema text describes them.
#define CUSTOMERS "dbo.Customers (table)\n  Id int not null, identity\n  Name nvarchar(50) not null\n  City nvarchar(40) null\n" "  PK PK_Customers (Id)\n"
// These are macros so that the compiler can join them with the literals beside them inside one
// u(...) call, as in CUSTOMERS ORDERS CODES. Each ends in a line break, so whatever follows starts
// on a line of its own.
#define ORDERS "dbo.Orders (table)\n  Id int not null, identity\n  CustomerId int not null\n  Quantity int not null\n" "  PK PK_Orders (Id)\n  FK FK_Orders_Customers (CustomerId) -> dbo.Customers (Id)\n"
#define CODES "sales.Customers (table)\n  Code int not null\n"

// Most tests go through runOn with the action's name and its JSON arguments, as the model would
// send them, then compare the answer with the state of the editor and the server. They build their
// own editors, so ticks and picks do not carry over.
class PlentorActionsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. A fixed locale keeps locale-dependent text
    // in the answers the same on every machine, and cleanup puts the C locale back.
    void init() { QLocale::setDefault(QLocale(u("en_US"))); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Every row meets the default rig: dbo.Customers ticked with 10 rows, the other two tables
    // unticked. An expected answer that ends in ": " is only the start of the real one.
    void answers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::newRow("list all") << u("list_tables") << QString() << u("Plan: 1 table, 10 rows to add.\ndbo.Customers: 2 rows now, ticked, adds 10 rows\n"
                                                                 "dbo.Orders: 0 rows now, not ticked\nsales.Customers: 0 rows now, not ticked");
        // The filter is trimmed and ignores case, so " ORD " finds dbo.Orders. It narrows the list
        // only: the plan line still speaks of the whole fill, whose one ticked table is not in
        // this list.
        QTest::newRow("list filtered") << u("list_tables") << u(R"({"filter":" ORD "})") << u("Plan: 1 table, 10 rows to add.\ndbo.Orders: 0 rows now, not ticked");
        QTest::newRow("list filter matching nothing") << u("list_tables") << u(R"({"filter":"zzz"})")
                                                      << u("No table's name holds zzz.");
        // A name the actions do not know gets an answer in words, not an exception, so the model
        // can read it and go on.
        QTest::newRow("unknown action") << u("drop_table") << u("{}") << u("There is no action called drop_table.");
        // Blank arguments count as none, so the name is empty. That is why the expected text has
        // two spaces after "called".
        QTest::newRow("blank arguments") << u("show_table") << u("  ")
                                         << u("There is no table called  in Sales. Use list_tables to see its tables.");
        // An array is valid JSON but has no "name" member, so it ends in the same answer as blank
        // arguments.
        QTest::newRow("array arguments") << u("show_table") << u("[\"dbo.Customers\"]")
                                         << u("There is no table called  in Sales. Use list_tables to see its tables.");
        // The name is trimmed before the lookup, and the answer repeats the trimmed form. Sales is
        // the database of the rig's target.
        QTest::newRow("not found") << u("select_table") << u(R"({"name":" dbo.Nope "})")
                                   << u("There is no table called dbo.Nope in Sales. Use list_tables to see its tables.");
        // The trailing comma makes this invalid JSON, so the call throws and runOn adds the
        // prefix. Only the prefix is compared, which leaves the parser's own wording open.
        QTest::newRow("bad json") << u("list_tables") << u(R"({"filter":"a",})") << u("failed: ");
        // A missing count must not be read as 0, since 0 means clear the table. Fractions and
        // negative numbers are refused with the same answer.
        QTest::newRow("rows missing") << u("set_rows") << u(R"({"table":"dbo.Orders"})")
                                      << u("Not changed: give the rows to add, or 0 to clear the table.");
        QTest::newRow("rows 2.5") << u("set_rows") << u(R"({"table":"dbo.Orders","rows":2.5})")
                                  << u("Not changed: give the rows to add, or 0 to clear the table.");
        QTest::newRow("rows -1") << u("set_rows") << u(R"({"table":"dbo.Orders","rows":-1})")
                                 << u("Not changed: give the rows to add, or 0 to clear the table.");
        // A whole number in quotes is accepted, and so is a bracketed table name. The plan becomes
        // 10 + 500 = 510 rows over two tables.
        QTest::newRow("rows as a string") << u("set_rows") << u(R"({"table":"[dbo].[Orders]","rows":"500"})")
                                          << u("Ticked dbo.Orders with 500 rows to add. Plan: 2 tables, 510 rows to add.");
        // Checks the singular "1 row", and that a name without its schema finds dbo.Orders.
        QTest::newRow("one row") << u("set_rows") << u(R"({"table":"Orders","rows":1})") << u("Ticked dbo.Orders with 1 row to add. Plan: 2 tables, 11 rows to add.");
        // Clearing a table that was never ticked counts as success and leaves the plan as it was.
        QTest::newRow("clear an unticked table") << u("set_rows") << u(R"({"table":"dbo.Orders","rows":0})")
                                                 << u("Cleared dbo.Orders, so the fill adds nothing to it. Plan: 1 table, 10 rows to add.");
        // The bare name fits both dbo.Customers and sales.Customers, and the first in the list is
        // taken. The next row shows that giving the schema reaches the other one.
        QTest::newRow("first Customers wins") << u("select_table") << u(R"({"name":"customers"})")
                                              << u("Picked dbo.Customers in the list.");
        QTest::newRow("schema qualified") << u("select_table") << u(R"({"name":"SALES.customers"})")
                                          << u("Picked sales.Customers in the list.");
        // A ticked table gets three parts: its line from the list, the schema texts with the asked
        // table first, and one line per column with the type, the generator and the reason for it.
        QTest::newRow("show a ticked table") << u("show_table") << u(R"({"name":"dbo.Customers"})") << u("dbo.Customers: 2 rows now, ticked, adds 10 rows\n" CUSTOMERS ORDERS CODES
                                                  "How the fill writes dbo.Customers:\n"
                                                  "Id int: Identity; Identity, numbered on from the table's last value\n"
                                                  "Name nvarchar(50): full-name; A person's name, from the column's and the table's names\n"
                                                  "City nvarchar(40) null NULL: city; City, from the column's name");
        // No column lines here, as the fill writes nothing to an unticked table. One sentence
        // takes their place.
        QTest::newRow("show an unticked table") << u("show_table") << u(R"({"name":"dbo.Orders"})") << u("dbo.Orders: 0 rows now, not ticked\n" ORDERS CUSTOMERS CODES
                                                     "dbo.Orders is not ticked, so the fill adds nothing to it.");
        QTest::newRow("preview an unticked table") << u("preview_table") << u(R"({"name":"dbo.Orders"})")
                                                   << u("Not previewed: dbo.Orders is not ticked. Use set_rows to tick it first.");
    }

    void answers()
    {
        QFETCH(QString, name);
        QFETCH(QString, arguments);
        QFETCH(QString, answer);
        // A new rig for each row, so that a row which ticks a table cannot change the plan the
        // next row expects.
        Rig rig;
        const QString got = rig.run(name, arguments);
        if (answer.endsWith(u": "))
            QVERIFY2(got.startsWith(answer), qPrintable(got));
        else
            QCOMPARE(got, answer);
    }

    void withoutAReadFill()
    {
        // A null editor stands for a user who has no fill picked.
        QCOMPARE(runOn([] { return QPointer<FillViewModel>(); }, u("list_tables"), QString()),
                 u("No fill is picked. Ask the user to pick one in the Fills list first."));

        // Nothing read yet, then a read that failed: its error goes into the answer.
        // A real SQL service, on a port nobody listens on.
        std::shared_ptr<sql::SqlPasswords> passwords;
        // The factory looks at `passwords` when it is called, so the assignment after this
        // statement has to come before the first read. From then on the service and the hub share
        // one store.
        vintrell::testing::EditorServices hub([&passwords](std::shared_ptr<core::TokenCredential> credential) -> std::shared_ptr<sql::ISqlService> {
            return std::make_shared<sql::SqlService>(std::move(credential), passwords, sql::SqlServiceSettings());
        });
        passwords = hub.passwords;
        const sql::SqlTarget closed(u("127.0.0.1,1"), u("Sales"), sql::SqlSignIn::SqlLogin, false, u("nobody"));
        hub.passwords->Set(closed.Server(), u("nobody"), u("unused-here"), false);
        FillViewModel editor(&hub.services, SavedFill(closed));
        const auto source = [&editor] { return QPointer<FillViewModel>(&editor); };
        // Without a schema the table name cannot be checked, so even set_rows asks for a read
        // first.
        QCOMPARE(runOn(source, u("set_rows"), u(R"({"table":"dbo.A","rows":5})")),
                 u("The database has not been read yet. Ask the user to press Read again first."));
        // The read fails and readNow still returns true: it tells that the read ended, not that it
        // worked. The error is checked on its own for that reason.
        QVERIFY(vintrell::testing::readNow(editor));
        QVERIFY(editor.error().has_value());
        QCOMPARE(runOn(source, u("fill_database"), QString()),
                 u("The database has not been read yet: ") + *editor.error() + u(". Ask the user to press Read again first."));
        hub.passwords->Forget(closed.Server(), u("nobody"));
    }

    void clearingKeepsColumnSettingsTheUserChose()
    {
        engine::FillOptions chosen = options({{u("dbo.Customers"), 10}, {u("dbo.Orders"), 5}});
        const engine::TableSettings customers(
            {.Rows = 10, .Columns = engine::NameMap<engine::ColumnSettings>(
                             {{u("City"), engine::ColumnSettings({.Generator = u("word")})}})});
        // The options are changed through a copy of their fields: `with` returns a map in which
        // Customers has the new settings, and new FillOptions are built from the result. Orders
        // keeps its 5 rows and has no column settings.
        engine::FillOptions::Fields fields = chosen.fields();
        fields.Tables = fields.Tables.with(u("dbo.Customers"), customers);
        Rig rig{engine::FillOptions(fields)};
        QCOMPARE(rig.run(u("set_rows"), u(R"({"table":"dbo.Customers","rows":0})")),
                 u("Not changed: dbo.Customers has column settings the user chose, which clearing it would remove. "
                   "Ask the user to clear it in the list."));
        QVERIFY(rig.row("dbo.Customers")->isChecked());
        // The refusal must leave everything alone: the tick, the City setting and the saved fills,
        // of which there are still none. The clear further down is the first change that saves
        // one.
        const engine::TableSettings *saved = rig.editor->fill().Options().Tables().find(u("dbo.Customers"));
        QVERIFY(saved && !saved->Columns().empty());
        QCOMPARE(rig.hub.SavedFills().size(), 0);

        // A table without column settings clears as asked.
        QCOMPARE(rig.run(u("set_rows"), u(R"({"table":"dbo.Orders","rows":0})")),
                 u("Cleared dbo.Orders, so the fill adds nothing to it. Plan: 1 table, 10 rows to add."));
        QVERIFY(!rig.row("dbo.Orders")->isChecked());
        QCOMPARE(rig.hub.SavedFills().size(), 1);
    }

    void leftOutTablesAndProblems()
    {
        // dbo.Gone is not in the shop's schema. It stays ticked in the fill, but the plan leaves
        // it out and gives a reason.
        Rig gone{options({{u("dbo.Customers"), 10}, {u("dbo.Gone"), 5}})};
        const QString why = gone.row("dbo.Gone")->leftOutWhy().value_or(QString());
        QVERIFY(!why.isEmpty());
        QVERIFY(gone.run(u("list_tables"), u(R"({"filter":"gone"})"))
                    .endsWith(u("dbo.Gone: rows now unknown, ticked, adds 5 rows; left out: ") + why));
        QVERIFY(gone.run(u("set_rows"), u(R"({"table":"dbo.Gone","rows":7})"))
                    .startsWith(u("Ticked dbo.Gone with 7 rows to add. Plan: 1 table, 10 rows to add, 1 left out. Left out: ")));
        QCOMPARE(gone.run(u("preview_table"), u(R"({"name":"dbo.Gone"})")),
                 u("Not previewed: dbo.Gone is not in the plan: ") + *gone.row("dbo.Gone")->leftOutWhy() + u(", or the fill is busy."));

        // A language without data stops the fill: no plan, one problem.
        Rig xx{options({{u("dbo.Customers"), 10}}, u("xx"))};
        // With the problem in place the plan text is empty, hence the two spaces after "Plan:" in
        // the next answer. The tick is still made. Filling is refused with the problem itself, not
        // with the answer of a closed window.
        QCOMPARE(xx.editor->problems().size(), 1);
        const QString problem = xx.editor->problems().front();
        QCOMPARE(xx.run(u("set_rows"), u(R"({"table":"dbo.Orders","rows":5})")),
                 u("Ticked dbo.Orders with 5 rows to add. Plan:  Stops the fill: ") + problem);
        QCOMPARE(xx.run(u("fill_database")), u("Not filled: ") + problem);
        QCOMPARE(PlentorActions::SettingsLines(*xx.editor),
                 u("Seed 1, language xx, empty tables first off, let triggers fire off, check constraints on.\nStops the fill: ")
                     + problem);
        // For the same state PlanLines says "not planned yet" where set_rows gives an empty plan
        // text.
        QVERIFY(PlentorActions::PlanLines(*xx.editor)->startsWith(u("Plan: not planned yet\ndbo.Customers: 2 rows now, ")));

        // The schema has been read but nothing is ticked, so the refusal names the action that
        // would help.
        Rig none{options({})};
        QCOMPARE(none.run(u("fill_database")), u("Not filled: no table is ticked. Use set_rows to tick the tables first."));
    }

    void pickingTables()
    {
        Rig rig{options({{u("dbo.Customers"), 10}, {u("dbo.Orders"), 5}})};
        // Customers is picked at first, so showing Orders has to move the pick. The expected text
        // below is built from the columns of Orders, which are there only once the call has picked
        // it. C++17 runs the call before it evaluates the argument of endsWith.
        QCOMPARE(rig.editor->selectedTable(), rig.row("dbo.Customers"));
        // Showing a ticked table that has no column rows picks it, so that they are built.
        QVERIFY(rig.run(u("show_table"), u(R"({"name":"orders"})"))
                    .endsWith(u("How the fill writes dbo.Orders:\nId int: Identity; Identity, numbered on from the table's last value\n"
                                "CustomerId int: Foreign key; ")
                              + rig.row("dbo.Orders")->columns().at(1)->why()
                              + u("\nQuantity int: ") + rig.row("dbo.Orders")->columns().at(2)->generator() + u("; ")
                              + rig.row("dbo.Orders")->columns().at(2)->why()));
        QCOMPARE(rig.editor->selectedTable(), rig.row("dbo.Orders"));
        QCOMPARE(PlentorActions::TableLine(*rig.editor->selectedTable()), u("dbo.Orders: 0 rows now, ticked, adds 5 rows"));
        // The picked table's text is its schema text followed by the same column lines that
        // ColumnLines gives.
        const QString picked = *PlentorActions::PickedTable(*rig.editor);
        QVERIFY(picked.startsWith(u("dbo.Orders (table)\n")));
        QVERIFY(picked.endsWith(PlentorActions::ColumnLines(*rig.row("dbo.Orders"))));

        // A table the filter hides: the filter goes, the table is picked on the columns tab.
        rig.editor->setFilter(u("Orders"));
        // Starts away from the columns tab, so that the return to tab 0 below is seen to be the
        // action's doing.
        rig.editor->setDetailTab(1);
        QVERIFY(!rig.row("sales.Customers")->isShown());
        QCOMPARE(rig.run(u("select_table"), u(R"({"name":"[sales].[Customers]"})")), u("Picked sales.Customers in the list."));
        QCOMPARE(rig.editor->filter(), QString());
        QCOMPARE(rig.editor->selectedTable(), rig.row("sales.Customers"));
        QCOMPARE(rig.editor->detailTab(), 0);
        const QString codes = *PlentorActions::PickedTable(*rig.editor);
        QVERIFY(codes.startsWith(u("sales.Customers (table)\n  Code int not null\n")));
        QVERIFY(codes.endsWith(u("\nsales.Customers is not ticked, so the fill adds nothing to it.")));
    }

    void manyTablesAndNone()
    {
        QStringList names;
        // One table more than PlanLines lists: 1 plan line, 150 tables and 1 note make 152 lines.
        // The long names serve the second check. Each has 109 characters, so list_tables grows
        // past AnswerLimit.
        for (int i = 0; i < 151; ++i)
            names << u("dbo.T%1_%2").arg(i, 3, 10, QLatin1Char('0')).arg(QString(100, QLatin1Char('x')));
        // This service hands out a ready-made schema, so no server is needed for 151 tables.
        vintrell::testing::EditorServices hub(std::make_shared<vintrell::testing::SchemaService>(
            std::make_shared<const sql::DatabaseSchema>(vintrell::testing::tablesSchema(names))));
        FillViewModel editor(&hub.services, SavedFill(vintrell::testing::windowsTarget()));
        QVERIFY(vintrell::testing::readNow(editor));
        const QStringList lines = PlentorActions::PlanLines(editor)->split(u'\n');
        QCOMPARE(lines.size(), 152);
        QCOMPARE(lines.front(), u("Plan: Tick the tables to fill."));
        QCOMPARE(lines.back(), u("(1 more tables are not listed; use list_tables with a filter)"));
        const QString listed = runOn([&editor] { return QPointer<FillViewModel>(&editor); }, u("list_tables"), QString());
        const QString note = u("\n(cut here, as it was too long)");
        // The answer is cut at exactly AnswerLimit characters and the note comes on top, so the
        // full answer is longer than the limit by the length of the note.
        QCOMPARE(listed.size(), PlentorActions::AnswerLimit + note.size());
        QVERIFY(listed.endsWith(note));

        vintrell::testing::EditorServices empty(std::make_shared<vintrell::testing::SchemaService>(
            std::make_shared<const sql::DatabaseSchema>(vintrell::testing::tablesSchema({}))));
        FillViewModel bare(&empty.services, SavedFill(vintrell::testing::windowsTarget()));
        // Before the read there is nothing to tell, hence no value. After it, an empty database
        // gets a sentence, so the two states stay apart.
        QCOMPARE(PlentorActions::PlanLines(bare), std::nullopt);
        QVERIFY(vintrell::testing::readNow(bare));
        QCOMPARE(runOn([&bare] { return QPointer<FillViewModel>(&bare); }, u("list_tables"), u("{}")), u("Shop has no tables."));
        QCOMPARE(PlentorActions::PlanLines(bare), std::optional(u("The database has no tables.")));
        QCOMPARE(PlentorActions::PickedTable(bare), std::nullopt);
    }

    void previews()
    {
        Rig rig{options({{u("dbo.Customers"), 100}, {u("dbo.Orders"), 20}})};
        const QStringList lines = rig.run(u("preview_table"), u(R"({"name":"dbo.customers"})")).split(u'\n');
        QVERIFY(rig.editor->preview());
        QCOMPARE(lines.at(0), rig.editor->preview()->text());
        QStringList columns;
        for (const PreviewColumnViewModel &column : rig.editor->preview()->columns())
            columns << column.Name;
        QCOMPARE(lines.at(1), columns.join(u(" | ")));
        QCOMPARE(lines.at(12), u("(40 more rows are on the Preview tab)"));
        QCOMPARE(lines.size(), 13 + rig.editor->preview()->notes().size());
        QVERIFY(!lines.join(u'\n').contains(u("(not sent")));

        // Key values come from the database: the model does not get them, the Preview tab shows them.
        const QStringList orders = rig.run(u("preview_table"), u(R"({"name":"dbo.Orders"})")).split(u'\n');
        QCOMPARE(rig.editor->selectedTable(), rig.row("dbo.Orders"));
        QCOMPARE(orders.at(1), u("Id | CustomerId | Quantity"));
        for (int i = 2; i < 12; ++i) {
            const QStringList cells = orders.at(i).split(u(" | "));
            QCOMPARE(cells.size(), 3);
            QCOMPARE(cells.at(1), u("(not sent)"));
            QVERIFY(cells.at(2) != u("(not sent)"));
        }
        QCOMPARE(orders.back(), u("(not sent: values the fill reads from the database or a file)"));
        // Only the answer is masked. The preview's own cells keep the real values for the user.
        QVERIFY(!rig.editor->preview()->rows().front().Cells[1].Text.contains(u("not sent")));
    }

    void previewWithholdsValuesReadFromAFile()
    {
        // The directory and its file are removed when this goes out of scope, so it has to outlive
        // the preview that reads the file.
        QTemporaryDir dir;
        QFile csv(dir.filePath(u("cities.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // The first line is the header, and FileColumn below picks the column by that name.
        csv.write("city\nOslo\nBergen\n");
        csv.close();
        engine::FillOptions::Fields fields = options({{u("dbo.Customers"), 20}}).fields();
        fields.Tables = fields.Tables.with(
            u("dbo.Customers"),
            engine::TableSettings({.Rows = 20, .Columns = engine::NameMap<engine::ColumnSettings>(
                                                   {{u("City"), engine::ColumnSettings({.Generator = u("csv"),
                                                                                        .File = csv.fileName(),
                                                                                        .FileColumn = u("city")})}})}));
        Rig rig{engine::FillOptions(fields)};
        const QStringList lines = rig.run(u("preview_table"), u(R"({"name":"dbo.Customers"})")).split(u'\n');
        QVERIFY2(rig.editor->preview(), qPrintable(lines.join(u'\n')));
        QCOMPARE(lines.at(1), u("Id | Name | City"));
        // City is the last column, so the end of each line shows whether its value was withheld.
        for (int i = 2; i < 12; ++i)
            QVERIFY2(lines.at(i).endsWith(u(" | (not sent)")), qPrintable(lines.at(i)));
        QCOMPARE(lines.back(), u("(not sent: values the fill reads from the database or a file)"));
    }

    void fillOutcomes()
    {
        Rig rig{options({{u("dbo.Customers"), 10}})};
        // No answer has been scripted yet, and the window then counts as closed. The server must
        // still hold its two rows.
        QCOMPARE(rig.run(u("fill_database")), u("The Fill window was closed without filling."));
        QCOMPARE(rig.serverRows("[dbo].[Customers]"), 2);

        rig.accept();
        const QString filled = rig.run(u("fill_database"));
        // The answer is the text of the fill's recorded outcome, word for word. The server
        // confirms it with 2 + 10 = 12 rows.
        QCOMPARE(rig.editor->LastFill().Outcome, FillOutcome::Kind::Filled);
        QCOMPARE(filled, rig.editor->LastFill().Text);
        QVERIFY(!filled.isEmpty());
        QCOMPARE(rig.serverRows("[dbo].[Customers]"), 12);

        // The password is gone and the user gives none.
        rig.hub.passwords->Forget(rig.target.Server(), rig.server.user);
        QCOMPARE(rig.run(u("fill_database")), u("Not filled: no password was given."));
        QCOMPARE(rig.serverRows("[dbo].[Customers]"), 12);
    }

    // The answer of a fill is the fill's own outcome: a read after it that failed is said after
    // what was filled, a failed fill says why, and an error left from an earlier run never
    // stands for what this run did.
    void fillAnswersComeFromTheFillItself()
    {
        nlohmann::ordered_json fixture = shop();
        // A slow commit leaves time to take the catalog away before the read after the fill.
        fixture["commit"] = {{"delayMs", 300}};
        Rig rig{options({{u("dbo.Customers"), 3}}), fixture};
        // Unlike accept(), this asks for a read after the fill, which is the step that has to fail
        // here.
        rig.hub.windows.fillAnswer = [](FillChoicesViewModel *choices) {
            choices->setBackUp(false);
            choices->setReadAfter(true);
            choices->setAccepted(true);
        };
        nlohmann::ordered_json noCatalog = fixture;
        // Ahead of the fixture's own answer to the catalog batch, which comes first otherwise.
        auto &queries = noCatalog["queries"];
        queries.insert(queries.begin(), nlohmann::ordered_json{{"text", sql::SchemaReader::CatalogBatch().toStdString()},
                                                               {"match", "prefix"},
                                                               {"error", {{"number", 50000}, {"message", "The catalog is away."}}}});
        QTimer watch;
        // The timer fires while runOn pumps events. Once a bulk request is seen, the rows are on
        // their way, and the swap makes the next catalog read fail. It has to stop then: the
        // request stays in the list and would trigger the swap again on each tick.
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            for (const auto &request : rig.server.server->requests())
                if (request.kind == u"bulk") {
                    rig.server.server->setFixture(noCatalog);
                    watch.stop();
                }
        });
        // The watch starts only after the call has begun, through `meanwhile`.
        const QString readFailed = rig.run(u("fill_database"), QString(), [&] { watch.start(5); });
        // The fill stands although the read after it failed: 2 + 3 = 5 rows, and the outcome is
        // still Filled. The failure is told by ReadAfterFailed and the editor's error, and the
        // answer joins both.
        QCOMPARE(rig.serverRows("[dbo].[Customers]"), 5);
        QCOMPARE(rig.editor->LastFill().Outcome, FillOutcome::Kind::Filled);
        QVERIFY(rig.editor->LastFill().ReadAfterFailed);
        QVERIFY2(rig.editor->error() && rig.editor->error()->contains(u("The catalog is away.")),
                 qPrintable(rig.editor->error().value_or(QString())));
        QCOMPARE(readFailed, rig.editor->LastFill().Text + u(" The read after the fill failed: ") + *rig.editor->error());
        QVERIFY(readFailed.startsWith(u("Filled Sales: 3 rows")));

        // The next fill loses its connection halfway: nothing is filled, and the answer says why.
        nlohmann::ordered_json dropping = shop();
        // The server drops the connection after the first of three rows. This fixture starts from
        // shop() again, so it also brings the catalog back.
        for (auto &table : dropping["tables"])
            if (table["name"] == "[dbo].[Customers]")
                table["bulkFault"] = {{"drop", true}, {"afterRows", 1}};
        rig.server.server->setFixture(dropping);
        const QString failed = rig.run(u("fill_database"));
        QCOMPARE(rig.editor->LastFill().Outcome, FillOutcome::Kind::Failed);
        QVERIFY(rig.editor->error());
        QCOMPARE(failed, u("Not filled: ") + *rig.editor->error());
        // Still 5, so the one row sent before the drop was not kept. It also shows that setFixture
        // leaves the rows already in the tables alone, as shop() describes only two.
        QCOMPARE(rig.serverRows("[dbo].[Customers]"), 5);

        // The user closes the Fill window: the error of the run before is still on show, but it
        // is not this run's answer.
        rig.server.server->setFixture(shop());
        rig.hub.windows.fillAnswer = [](FillChoicesViewModel *choices) { choices->setAccepted(false); };
        // Copied before the run, so the last check can show that closing the window neither
        // cleared nor replaced the old error.
        const QString stale = *rig.editor->error();
        QCOMPARE(rig.run(u("fill_database")), u("The Fill window was closed without filling."));
        QCOMPARE(rig.editor->error(), std::optional<QString>(stale));
    }

    // These two actions have to wait for work in the editor, so it can be closed between their
    // start and their end.
    void anEditorClosedMeanwhile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("arguments");
        QTest::newRow("preview") << u("preview_table") << u(R"({"name":"dbo.Customers"})");
        QTest::newRow("fill") << u("fill_database") << QString();
    }

    void anEditorClosedMeanwhile()
    {
        QFETCH(QString, name);
        QFETCH(QString, arguments);
        Rig rig{options({{u("dbo.Customers"), 10}})};
        // Only the fill row needs this. It takes the action past the Fill window, so that closing
        // the editor is what ends it.
        rig.accept();
        // The editor is deleted as soon as the call first suspends. When the action resumes it
        // must notice that and answer, without touching the deleted object.
        QCOMPARE(rig.run(name, arguments, [&rig] { delete rig.editor; }),
                 u("The fill was closed before the action ended."));
        QVERIFY(!rig.editor);
    }

    // A question whose first reply ticks a table and whose second fills: the user runs the fill,
    // the server's tables hold the rows, the model gets the result and answers.
    void aConversationFillsTheDatabase()
    {
        using namespace vintrell::testing::anthropic;
        // Lets the assistant's HTTPS client accept the certificate of the fake provider below. It
        // is a process-wide default, so it has to be set before the first request.
        QSslConfiguration::setDefaultConfiguration(vintrell::testing::TestPki::Instance().Trusting());
        Rig rig{options({{u("dbo.Customers"), 10}})};
        rig.accept();
        vintrell::testing::FakeHttpsServer provider;
        // One reply for each request: tick Orders, fill, then the closing words. The model's turn
        // goes on after each tool result, so the conversation needs three requests.
        const QList<vintrell::testing::FakeResponse> replies{
            Whole(Start() + Call(0, "t1", "set_rows", R"({"table":"dbo.Orders","rows":5})") + Stop("tool_use")),
            Whole(Start() + Call(0, "t2", "fill_database", "{}") + Stop("tool_use")), Answer("Filled both tables.")};
        // The running request is already counted when the handler is called, so the first one gets
        // index 0. Further requests would get the last reply again, not run past the end of the
        // list.
        provider.handler = [&provider, replies](const vintrell::testing::FakeRequest &) {
            return replies.at(std::min<qsizetype>(provider.requests.size() - 1, replies.size() - 1));
        };
        QTemporaryDir dir;
        auto keys = std::make_shared<vintrell::testing::MemorySecretStore>();
        // The key goes in under the name AssistantSecrets uses for this provider, since the
        // service looks it up there. The saved settings point the provider's address at the fake
        // server.
        keys->secrets[assistant::AssistantSecrets::Key(assistant::AssistantProvider::Anthropic)] = u("sk-fill");
        const assistant::AssistantSettingsStore store(dir.filePath(u("assistant.json")));
        store.Save(assistant::AssistantSettings(assistant::AssistantProvider::Anthropic, provider.Base().toString(), u("m")));
        AssistantViewModel conversation(
            std::make_shared<const assistant::AssistantService>(store, assistant::AssistantSecrets(keys)),
            [] { return assistant::AssistantContext(u("Vintrell SQL Plentor")); }, {},
            PlentorActions::Create([&rig] { return rig.editor; }));

        conversation.setInput(u("Fill customers and orders"));
        conversation.sendCommand()->execute();
        // set_rows has run without asking, as the tick below shows. The fill, however, waits as a
        // pending action until the user runs it.
        QVERIFY(QTest::qWaitFor([&] { return conversation.Pending() != nullptr; }, 10000));
        QVERIFY(rig.row("dbo.Orders")->isChecked());
        conversation.Pending()->Run();
        QVERIFY(QTest::qWaitFor([&] { return !conversation.isBusy(); }, 20000));

        QCOMPARE(conversation.Error(), std::nullopt);
        // Both tables are filled in one go: 2 + 10 customers and 0 + 5 orders.
        QCOMPARE(rig.serverRows("[dbo].[Customers]"), 12);
        QCOMPARE(rig.serverRows("[dbo].[Orders]"), 5);
        const AssistantMessageList &messages = conversation.Messages();
        // The four messages are the question, the two actions and the closing answer. The results
        // hang on the action messages at 1 and 2.
        QCOMPARE(messages.count(), 4);
        QCOMPARE(messages.At(1)->Result(),
                 std::optional(u("Ticked dbo.Orders with 5 rows to add. Plan: 2 tables, 15 rows to add.")));
        QCOMPARE(messages.At(2)->Result(), std::optional(rig.editor->LastFill().Text));
        QCOMPARE(messages.At(3)->text(), u("Filled both tables."));
        QCOMPARE(provider.requests.size(), 3);
        // The third request has to carry the outcome of the fill, or the model would give its
        // closing answer without knowing what happened.
        QVERIFY(Holds(Body(provider.requests.at(2))["messages"], rig.editor->LastFill().Text.toStdString()));
    }
};

QTEST_GUILESS_MAIN(PlentorActionsTest)
#include "plentoractions_qtest.moc"
