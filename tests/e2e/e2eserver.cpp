// The TDS test server for the desktop end-to-end suite, as a program of its own: a shop of four
// related tables (customers, products, orders and their lines), the database list, the SQL
// service's connection test, one SQL login whose password comes from the environment variable
// the suite names, and a certificate made at start by the openssl command.
//   desktop_e2e_server --user NAME --password-env VAR
// Prints "port N" once it listens. Then, for each line "rows <quoted table>" on stdin, prints
// "rows <quoted table> <committed row count>"; it ends when stdin closes.
#include "tests/engine/support/schemafixture.h"
#include "tests/sql/tds/server/serverprogram.h"

#include <cstdio>
#include <iostream>
#include <string>

using namespace vintrell;
using engine::testing::ColumnDescription;
using engine::testing::ForeignKeyDescription;
using engine::testing::IdentityDescription;
using engine::testing::TableDescription;
using json = nlohmann::ordered_json;

namespace {

// Describes four tables through small helpers, turns them into one JSON fixture, appends two
// canned query answers and serves the result from a test server. main reads the login options
// before anything else, then certifies the settings, builds and starts the server, and stays in a
// loop that answers row counts until stdin ends. The tables made here share one shape: a primary
// key on the column Id, which is also the column that reference() points at.
ColumnDescription column(const char *name, const char *type, bool nullable = true)
{
    return ColumnDescription{QString::fromLatin1(name), QString::fromLatin1(type), nullable, {}, {}, {}};
}

// Seed and increment are both 1 and the third member stays unset, so no number counts as handed
// out yet.
ColumnDescription identity(const char *name)
{
    return ColumnDescription{QString::fromLatin1(name), QStringLiteral("int"), false, IdentityDescription{1, 1, {}}, {},
                             {}};
}

// The caller's columns must include one named Id, since the key is set to it without a look at the
// list. "Customer" gets the key name PK_Customer.
TableDescription table(const char *name, std::vector<ColumnDescription> columns)
{
    TableDescription t;
    t.name = QString::fromLatin1(name);
    t.columns = std::move(columns);
    t.primaryKeyName = QStringLiteral("PK_") + t.name;
    t.primaryKey = {QStringLiteral("Id")};
    return t;
}

// The parent is taken to be in dbo and keyed by Id, which holds for what table() makes.
ForeignKeyDescription reference(const char *name, const char *column, const char *parent)
{
    return ForeignKeyDescription{QString::fromLatin1(name), {QString::fromLatin1(column)}, QStringLiteral("dbo"),
                                 QString::fromLatin1(parent), {QStringLiteral("Id")}, QStringLiteral("NO_ACTION")};
}

json shop()
{
    TableDescription customer = table("Customer", {identity("Id"), column("FirstName", "nvarchar(50)", false),
                                                    column("LastName", "nvarchar(50)", false),
                                                    column("Email", "nvarchar(120)"), column("City", "nvarchar(60)")});
    TableDescription product = table("Product", {identity("Id"), column("Name", "nvarchar(80)", false),
                                                  column("Price", "decimal(10,2)", false)});
    TableDescription order = table("Order", {identity("Id"), column("CustomerId", "int", false),
                                              column("OrderedAt", "datetime2(0)", false)});
    order.foreignKeys = {reference("FK_Order_Customer", "CustomerId", "Customer")};
    TableDescription line = table("OrderLine", {identity("Id"), column("OrderId", "int", false),
                                                 column("ProductId", "int", false), column("Quantity", "int", false)});
    line.foreignKeys = {reference("FK_OrderLine_Order", "OrderId", "Order"),
                        reference("FK_OrderLine_Product", "ProductId", "Product")};
    return engine::testing::MakeSchemaFixture({{customer, product, order, line}});
}

// The first row sets the number of columns, so the rows must be equally wide. Four values give
// four columns, the first called "name" and the other three unnamed.
json nvarcharRows(const char *text, const std::vector<std::vector<std::string>> &rows)
{
    json columns = json::array();
    // With no rows there is no front() to ask, so the answer still gets one column.
    for (std::size_t i = 0; i < (rows.empty() ? 1 : rows.front().size()); ++i)
        columns.push_back({{"name", i == 0 ? "name" : ""}, {"type", "nvarchar(128)"}});
    json values = json::array();
    for (const auto &row : rows)
        values.push_back(row);
    // The outer array is the list of result sets, here with a single one in it.
    return json{{"text", text}, {"results", json::array({{{"columns", columns}, {"rows", values}}})}};
}

} // namespace

int main(int argc, char **argv)
{
    tds::testserver::ServerProgram program(argc, argv);
    const QString user = program.Option(QStringLiteral("--user"));
    const QString passwordVariable = program.Option(QStringLiteral("--password-env"));
    // An unset variable reads as an empty string, so the test below catches it together with an
    // empty password.
    const QString password = qEnvironmentVariable(passwordVariable.toLocal8Bit().constData());
    if (user.isEmpty() || password.isEmpty()) {
        std::fprintf(stderr, "usage: desktop_e2e_server --user NAME --password-env VAR (the variable set)\n");
        return 2;
    }

    json fixture = shop();
    fixture["queries"].push_back(nvarcharRows(
        "SELECT name FROM sys.databases WHERE database_id > 4 AND state = 0 AND name NOT IN (N'master', N'tempdb', "
        "N'model', N'msdb') ORDER BY name",
        {{"Sales"}, {"Shop"}}));
    // The third value is the login given on the command line, so SUSER_SNAME() agrees with the
    // user who connects.
    fixture["queries"].push_back(nvarcharRows(
        "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)), CAST(SERVERPROPERTY('Edition') AS "
        "nvarchar(128)), SUSER_SNAME(), DB_NAME()",
        {{"16.0.1000.6", "Developer Edition", user.toStdString(), "Shop"}}));

    tds::testserver::TestServer::Settings settings;
    // Exit code 1 stands for a failed certificate, 2 for bad usage.
    if (!program.Certify(settings))
        return 1;
    settings.fixture = fixture;
    settings.userName = user;
    settings.password = password;
    tds::testserver::TestServer server(settings);
    program.Start(server);

    std::string line;
    while (std::getline(std::cin, line)) {
        // rfind from position 0 can match only at the start, which makes it a prefix test; other
        // lines get no answer.
        if (line.rfind("rows ", 0) != 0)
            continue;
        // Skips the five characters of "rows ", so "rows [dbo].[Order]" leaves "[dbo].[Order]".
        const std::string name = line.substr(5);
        std::printf("rows %s %zu\n", name.c_str(), server.tableRows(QString::fromStdString(name)).size());
        // Output to a pipe is buffered in blocks; without the flush the reader would wait for its
        // answer.
        std::fflush(stdout);
    }
    server.stop();
    return 0;
}
