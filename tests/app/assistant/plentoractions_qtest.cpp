// The fill actions over a real fill editor: the real service hub, SQL service and engine front,
// our TDS client and the TDS test server holding a described database, with the Fill window
// answered by the scripted window service.

#include "app/assistant/plentoractions.h"

#include "app/editor/fillchoicesviewmodel.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/editor/previewviewmodel.h"
#include "sql/sqlservice.h"
#include "tests/app/editor/editortesting.h"
#include "tests/engine/support/schemafixture.h"
#include "tests/tds/tdstestsupport.h"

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
    orders.foreignKeys = {{u("FK_Orders_Customers"), {u("CustomerId")}, u("dbo"), u("Customers"), {u("Id")}}};
    TableDescription codes;
    codes.schema = u("sales");
    codes.name = u("Customers");
    codes.columns = {{u("Code"), u("int"), false, {}, {}, {}}};
    return engine::testing::MakeSchemaFixture({{customers, orders, codes}});
}

engine::FillOptions options(std::vector<std::pair<QString, qint32>> tables)
{
    std::vector<engine::NameMap<engine::TableSettings>::Entry> entries;
    for (auto &[name, rows] : tables)
        entries.emplace_back(name, engine::TableSettings({.Rows = rows}));
    return engine::FillOptions({.Tables = engine::NameMap<engine::TableSettings>(std::move(entries))});
}

// The server, the hub over a real SQL service that knows the login, and an editor that has read.
struct Rig
{
    explicit Rig(engine::FillOptions fill = options({{u("dbo.Customers"), 10}}), nlohmann::ordered_json fixture = shop())
        : server(std::move(fixture)),
          hub([this](std::shared_ptr<core::TokenCredential> credential) -> std::shared_ptr<sql::ISqlService> {
              sql::SqlServiceSettings settings;
              settings.trustedCaPem = tds::testing::certificates().caPem;
              return std::make_shared<sql::SqlService>(std::move(credential), hub.passwords, settings);
          }),
          target(QStringLiteral("localhost,%1").arg(server.server->port()), u("Sales"), sql::SqlSignIn::SqlLogin, false,
                 server.user),
          editor(new FillViewModel(&hub.services, SavedFill(target, std::move(fill))))
    {
        hub.passwords->Set(target.Server(), server.user, server.password, false);
        QVERIFY(vintrell::testing::readNow(*editor));
        QVERIFY(editor->Schema().has_value());
    }
    ~Rig()
    {
        delete editor;
        hub.passwords->Forget(target.Server(), server.user);
    }

    // Runs one call to its end (bounded) and returns its answer, or the failure's message.
    QString run(const QString &name, const QString &arguments = QString())
    {
        std::optional<QString> answer;
        auto waiter = [&]() -> QCoro::Task<> {
            try {
                answer = co_await PlentorActions::RunAsync([this] { return QPointer<FillViewModel>(editor); },
                                                           assistant::AssistantCall(u("c1"), name, arguments), {});
            } catch (const std::exception &failure) {
                answer = u("failed: ") + QString::fromUtf8(failure.what());
            }
        };
        auto task = waiter();
        QElapsedTimer clock;
        clock.start();
        while (!answer && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return answer.value_or(u("(no answer)"));
    }

    FillTableViewModel *row(const QString &name) const
    {
        for (FillTableViewModel *table : editor->tables())
            if (table->name() == name)
                return table;
        return nullptr;
    }

    void accept()
    {
        hub.windows.fillAnswer = [](FillChoicesViewModel *choices) {
            choices->setBackUp(false);
            choices->setReadAfter(false);
            choices->setAccepted(true);
        };
    }

    tds::testing::ServerUnderTest server;
    vintrell::testing::EditorServices hub;
    sql::SqlTarget target;
    QPointer<FillViewModel> editor;
};

} // namespace

// The schema texts of the three tables, as the schema text describes them.
#define CUSTOMERS "dbo.Customers (table)\n  Id int not null, identity\n  Name nvarchar(50) not null\n  City nvarchar(40) null\n" "  PK PK_Customers (Id)\n"
#define ORDERS "dbo.Orders (table)\n  Id int not null, identity\n  CustomerId int not null\n  Quantity int not null\n" "  PK PK_Orders (Id)\n  FK FK_Orders_Customers (CustomerId) -> dbo.Customers (Id)\n"
#define CODES "sales.Customers (table)\n  Code int not null\n"

class PlentorActionsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(u("en_US"))); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void answers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::newRow("list all") << u("list_tables") << QString() << u("Plan: 1 table, 10 rows to add.\ndbo.Customers: 2 rows now, ticked, adds 10 rows\n"
                                                                 "dbo.Orders: 0 rows now, not ticked\nsales.Customers: 0 rows now, not ticked");
        QTest::newRow("list filtered") << u("list_tables") << u(R"({"filter":" ORD "})") << u("Plan: 1 table, 10 rows to add.\ndbo.Orders: 0 rows now, not ticked");
        QTest::newRow("list filter matching nothing") << u("list_tables") << u(R"({"filter":"zzz"})")
                                                      << u("No table's name holds zzz.");
        QTest::newRow("unknown action") << u("drop_table") << u("{}") << u("There is no action called drop_table.");
        QTest::newRow("blank arguments") << u("show_table") << u("  ")
                                         << u("There is no table called  in Sales. Use list_tables to see its tables.");
        QTest::newRow("array arguments") << u("show_table") << u("[\"dbo.Customers\"]")
                                         << u("There is no table called  in Sales. Use list_tables to see its tables.");
        QTest::newRow("not found") << u("select_table") << u(R"({"name":" dbo.Nope "})")
                                   << u("There is no table called dbo.Nope in Sales. Use list_tables to see its tables.");
        QTest::newRow("bad json") << u("list_tables") << u(R"({"filter":"a",})") << u("failed: ");
        QTest::newRow("rows missing") << u("set_rows") << u(R"({"table":"dbo.Orders"})")
                                      << u("Not changed: give the rows to add, or 0 to clear the table.");
        QTest::newRow("rows 2.5") << u("set_rows") << u(R"({"table":"dbo.Orders","rows":2.5})")
                                  << u("Not changed: give the rows to add, or 0 to clear the table.");
        QTest::newRow("rows -1") << u("set_rows") << u(R"({"table":"dbo.Orders","rows":-1})")
                                 << u("Not changed: give the rows to add, or 0 to clear the table.");
        QTest::newRow("rows as a string") << u("set_rows") << u(R"({"table":"[dbo].[Orders]","rows":"500"})")
                                          << u("Ticked dbo.Orders with 500 rows to add. Plan: 2 tables, 510 rows to add.");
        QTest::newRow("one row") << u("set_rows") << u(R"({"table":"Orders","rows":1})") << u("Ticked dbo.Orders with 1 row to add. Plan: 2 tables, 11 rows to add.");
        QTest::newRow("clear an unticked table") << u("set_rows") << u(R"({"table":"dbo.Orders","rows":0})")
                                                 << u("Cleared dbo.Orders, so the fill adds nothing to it. Plan: 1 table, 10 rows to add.");
        QTest::newRow("first Customers wins") << u("select_table") << u(R"({"name":"customers"})")
                                              << u("Picked dbo.Customers in the list.");
        QTest::newRow("schema qualified") << u("select_table") << u(R"({"name":"SALES.customers"})")
                                          << u("Picked sales.Customers in the list.");
        QTest::newRow("show a ticked table") << u("show_table") << u(R"({"name":"dbo.Customers"})") << u("dbo.Customers: 2 rows now, ticked, adds 10 rows\n" CUSTOMERS ORDERS CODES
                                                  "How the fill writes dbo.Customers:\n"
                                                  "Id int: Identity; Identity, numbered on from the table's last value\n"
                                                  "Name nvarchar(50): full-name; A person's name, from the column's and the table's names\n"
                                                  "City nvarchar(40) null NULL: city; City, from the column's name");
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
        Rig rig;
        const QString got = rig.run(name, arguments);
        if (answer.endsWith(u": "))
            QVERIFY2(got.startsWith(answer), qPrintable(got));
        else
            QCOMPARE(got, answer);
    }
};

QTEST_GUILESS_MAIN(PlentorActionsTest)
#include "plentoractions_qtest.moc"
