/*
 * Runs SchemaReader over a FixtureConnection that serves result sets from fixture files, and
 * checks the DatabaseSchema that comes out. A fixture used here holds two batches: the server
 * facts at index 0 and the catalog at index 1. Tests that need unusual input copy a batch with
 * edit(), change its rows and then read. The on-premises tests share one schema read for the whole
 * suite, while the failure tests make a connection of their own for each read. The tests near the
 * end fill a SchemaReader::Catalog by hand and build it directly, to see which rows assembly
 * keeps, hands over or shares.
 */
#include "sql/schemareader.h"
#include "tests/sql/support/catalogfixture.h"
#include "tests/sql/support/generatedcatalog.h"
#include "tests/sql/support/schemadump.h"
#include "tests/sql/support/syncwait.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vintrell::sql;
using vintrell::core::CancellationSource;
using vintrell::core::CancellationToken;
using vintrell::core::OperationCancelled;
using vintrell::sql::testing::Fixture;
using vintrell::sql::testing::FixtureBatch;
using vintrell::sql::testing::FixtureConnection;
using vintrell::sql::testing::syncWait;

namespace {

Fixture load(const char *name)
{
    return Fixture::load(QStringLiteral(DATA_DIR "/") + QString::fromLatin1(name));
}

// Waits until the asynchronous read has ended and lets its exceptions through to the caller, which
// the failure tests rely on. Without a token the read cannot be cancelled from here.
DatabaseSchema read(FixtureConnection &connection, CancellationToken token = {})
{
    return syncWait(SchemaReader::ReadAsync(&connection, token));
}

// A writable copy of one batch of a fixture, put back in its place.
FixtureBatch &edit(Fixture &fixture, size_t batch)
{
    // Batches are held by shared pointer, so the same batch may belong to other copies of the
    // fixture. Cloning it before the write keeps the change inside this one.
    auto copy = std::make_shared<FixtureBatch>(*fixture.Batches[batch]);
    FixtureBatch &result = *copy;
    // The pointer moves into the fixture, but the object stays where it is, so the reference taken
    // above remains good as long as the fixture holds this batch. Callers finish their edits
    // before they move the fixture into a connection.
    fixture.Batches[batch] = std::move(copy);
    return result;
}

DateTime at(const char *text)
{
    return DateTime::Parse(QString::fromLatin1(text));
}

// Two SchemaLists are equal only when they are the same object, so a test that wants to compare
// contents needs this copy in a QStringList.
QStringList texts(const SchemaList<QString> &list)
{
    return QStringList(list.begin(), list.end());
}

// Finds a record by its schema and name joined with a dot; the first match wins. The result points
// into the list, so the schema has to outlive it. A missing record throws with its name, which
// ends the test there and spares the callers a null check.
template<class T>
const T &named(const SchemaList<T> &list, const QString &fullName)
{
    for (const T &item : list)
        if (item.FullName() == fullName)
            return item;
    throw std::runtime_error("missing " + fullName.toStdString());
}

// The same lookup by the bare name, for records inside a table or without a schema: columns,
// indexes, keys, schemas, principals. The name is read as UTF-8.
template<class T>
const T &byName(const SchemaList<T> &list, const char *name)
{
    for (const T &item : list)
        if (item.Name() == QString::fromUtf8(name))
            return item;
    throw std::runtime_error(std::string("missing ") + name);
}

template<class T>
QStringList names(const SchemaList<T> &list)
{
    QStringList result;
    for (const T &item : list) {
        // The choice is made at compile time for each record type: tables and routines give
        // "schema.name", while columns or indexes, which have no FullName(), need not provide one.
        // The order of the list is kept, so a comparison with names() also checks the sorting.
        if constexpr (requires { item.FullName(); })
            result << item.FullName();
        else
            result << item.Name();
    }
    return result;
}

// Writes each property as name=value in list order. An empty value stays visible as a bare
// "Sensitivity=", so a property without text is not mistaken for a missing one.
QStringList properties(const SchemaList<ExtendedProperty> &list)
{
    QStringList result;
    for (const ExtendedProperty &p : list)
        result << p.Name() + u'=' + p.Value();
    return result;
}

// Reads the on-premises fixture once and keeps the connection and the schema in static members for
// the whole suite. The tests only look at them, so they may run in any order or alone. A reference
// from table() is good until the suite is torn down.
class OnPremisesSchemaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        connection = new FixtureConnection(load("catalog-onprem.json"));
        // An exception from the read leaves schema null, and the tests would then have nothing to
        // look at; so this fixture must remain one that reads without error.
        schema = new DatabaseSchema(read(*connection));
    }
    static void TearDownTestSuite()
    {
        delete schema;
        delete connection;
    }
    static const TableInfo &table(const char *fullName)
    {
        return named(schema->Tables(), QString::fromLatin1(fullName));
    }
    static inline FixtureConnection *connection = nullptr;
    static inline DatabaseSchema *schema = nullptr;
};

// The counts hold only because the shared connection serves a single read. A test in this suite
// that read through it again would raise them; TwoReadsOfAnUnchangedDatabaseCompareUnequal
// therefore opens a connection of its own.
TEST_F(OnPremisesSchemaTest, SendsTheServerBatchThenTheCatalogBatchAndReleasesBothReaders)
{
    ASSERT_EQ(connection->commands().size(), 2);
    EXPECT_EQ(connection->commands()[0], SchemaReader::ServerBatch());
    EXPECT_EQ(connection->commands()[1], SchemaReader::CatalogBatch());
    // Both batches carry the same limit, so a change that sets it for only one of them shows here.
    EXPECT_EQ(connection->timeouts(), (std::vector<int>{300, 300}));
    EXPECT_EQ(connection->openedReaders(), 2);
    // As many readers closed as opened: the one for the server batch must be released too, and not
    // only the last one.
    EXPECT_EQ(connection->closedReaders(), 2);
}

TEST_F(OnPremisesSchemaTest, ServerAndDatabase)
{
    // This is the data source of the connection. The name the server gives itself, SQLHOST01, is
    // kept apart in ServerInfo, and the data source stands in for it when it is null, as
    // NullPropertiesFallBack shows.
    EXPECT_EQ(schema->Server(), QStringLiteral("sqlhost01.contoso.local"));
    EXPECT_EQ(schema->Database(), QStringLiteral("Shop"));

    ASSERT_TRUE(schema->ServerInfo().has_value());
    const ServerInfo &server = *schema->ServerInfo();
    EXPECT_EQ(server.Name(), QStringLiteral("SQLHOST01"));
    EXPECT_EQ(server.ProductVersion(), QStringLiteral("16.0.4135.4"));
    EXPECT_EQ(server.ProductLevel(), QStringLiteral("RTM"));
    EXPECT_EQ(server.UpdateLevel(), QStringLiteral("CU14"));
    EXPECT_EQ(server.Edition(), QStringLiteral("Developer Edition (64-bit)"));
    EXPECT_EQ(server.EngineEdition(), 3);
    EXPECT_EQ(server.Collation(), QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));
    EXPECT_EQ(server.Product(), QStringLiteral("SQL Server 2022"));
    QStringList settings;
    for (const ServerSetting &s : server.Settings())
        settings << s.Name() + u'=' + s.Value();
    // The last setting has no value and is still listed, with empty text after the equals sign.
    // The list compares in order.
    EXPECT_EQ(settings, QStringList({"Ad Hoc Distributed Queries=0", "backup compression default=0",
                                     "clr enabled=1", "max server memory (MB)=2147483647",
                                     "xp_cmdshell="}));

    const DatabaseProperties &p = schema->Properties();
    EXPECT_EQ(p.Collation(), QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));
    EXPECT_EQ(p.CompatibilityLevel(), 160);
    EXPECT_EQ(p.RecoveryModel(), QStringLiteral("FULL"));
    EXPECT_EQ(p.Created(), at("2023-11-20T08:00:00"));
    // Edition and service objective are null for this server, and the Azure fixture fills them.
    // Null, not empty text, says that there is nothing to show.
    EXPECT_EQ(p.Edition(), std::nullopt);
    EXPECT_EQ(p.ServiceObjective(), std::nullopt);
    EXPECT_EQ(p.Description(), QStringLiteral("The shop's orders and customers."));
    // The description reaches the reader as an extended property as well, under the name
    // MS_Description. It is taken out into Description(), so the list keeps only the others and
    // the text does not appear twice.
    EXPECT_EQ(properties(p.ExtendedProperties()), QStringList({"Owner=Data team"}));
}

// File sizes come as pages of 8 KB, so 128 pages make a megabyte and the rest of the division is
// dropped: 1000 / 128 = 7.8 gives 7. Growth of the data file is converted in the same way, 8192 /
// 128 = 64.
TEST_F(OnPremisesSchemaTest, FilesInMegabytes)
{
    const SchemaList<DatabaseFile> &files = schema->Properties().Files();
    ASSERT_EQ(files.size(), 2u);
    const DatabaseFile &data = files[0];
    EXPECT_EQ(data.Name(), QStringLiteral("Shop"));
    EXPECT_EQ(data.Type(), QStringLiteral("ROWS"));
    EXPECT_EQ(data.FileGroup(), QStringLiteral("PRIMARY"));
    EXPECT_EQ(data.SizeMb(), 7); // 1000 pages of 8 KB
    EXPECT_EQ(data.MaxSizeMb(), std::nullopt); // unlimited
    EXPECT_EQ(data.Growth(), 64); // 8192 pages
    EXPECT_FALSE(data.GrowthIsPercent());
    const DatabaseFile &log = files[1];
    // A log file belongs to no filegroup, so the field is null and not an empty name.
    EXPECT_EQ(log.FileGroup(), std::nullopt);
    EXPECT_EQ(log.SizeMb(), 8);
    // This is what ToMaxSize gives for 268435456 pages, so a large limit remains a number and is
    // not taken for unlimited.
    EXPECT_EQ(log.MaxSizeMb(), 2097152);
    // Growth has two units. With the percent flag set, the 10 means ten percent and must not be
    // divided like a page count; a reader of this field has to look at GrowthIsPercent() first.
    EXPECT_EQ(log.Growth(), 10);
    EXPECT_TRUE(log.GrowthIsPercent());
}

// The order of the options is part of what is checked, as the values are joined into a list. An
// option whose value is null has no entry, while one that is switched off is listed as OFF: the
// two must not be mixed up.
TEST_F(OnPremisesSchemaTest, OptionsInTableOrderWithoutNullOnes)
{
    QStringList options;
    for (const DatabaseOption &o : schema->Properties().Options())
        options << o.Name() + u'=' + o.Value();
    EXPECT_EQ(options,
              QStringList({"Auto close=OFF", "Auto shrink=OFF", "Auto create statistics=ON",
                           "Auto update statistics=ON", "Auto update statistics asynchronously=OFF",
                           "Read committed snapshot=ON", "Snapshot isolation=OFF",
                           "Page verify=CHECKSUM", "ANSI NULLS enabled=OFF",
                           "ANSI padding enabled=OFF", "ANSI warnings enabled=OFF",
                           "Arithmetic abort enabled=OFF", "Quoted identifiers enabled=OFF",
                           "Concatenate null yields null=OFF", "Numeric round-abort=OFF",
                           "Recursive triggers=OFF", "Forced parameterization=OFF", "Read only=OFF",
                           "User access=MULTI_USER", "Containment=NONE",
                           "Delayed durability=DISABLED", "Encryption (TDE)=OFF",
                           "Target recovery time (seconds)=60", "Trustworthy=OFF",
                           "Cross-database ownership chaining=OFF", "Service Broker=ON"}));
}

TEST_F(OnPremisesSchemaTest, SchemasWithOwnersAndProperties)
{
    // The order ignores case. By character codes the capitals of Graph and Sales would come before
    // dbo.
    EXPECT_EQ(names(schema->Schemas()), QStringList({"dbo", "Graph", "Sales"}));
    const SchemaInfo &sales = byName(schema->Schemas(), "Sales");
    EXPECT_EQ(sales.Owner(), QStringLiteral("alice"));
    EXPECT_EQ(sales.Description(), QStringLiteral("Sales objects."));
    EXPECT_EQ(properties(sales.ExtendedProperties()), QStringList({"Steward=Sales operations"}));
    const SchemaInfo &dbo = byName(schema->Schemas(), "dbo");
    // A schema without a description has null, not empty text, while its list of properties is
    // there and empty.
    EXPECT_EQ(dbo.Description(), std::nullopt);
    EXPECT_TRUE(dbo.ExtendedProperties().empty());
}

// Tables are ordered by schema and then by name, without regard to case. The kinds and the facts
// that only some tables have, such as the history table, the filegroup or the external source, are
// checked on one table of each sort.
TEST_F(OnPremisesSchemaTest, TablesInOrderWithKindsAndTableFacts)
{
    EXPECT_EQ(names(schema->Tables()),
              QStringList({"dbo.Customers", "dbo.Employees", "dbo.EmployeesHistory", "dbo.Events",
                           "Graph.City", "Graph.Knows", "Graph.Person", "Sales.OrderLines",
                           "Sales.Orders", "Sales.RemoteOrders"}));
    const struct
    {
        const char *table;
        TableKind kind;
    } kinds[] = {{"dbo.Customers", TableKind::Table}, {"Graph.City", TableKind::Node},
                 {"Graph.Knows", TableKind::Edge},    {"Graph.Person", TableKind::Node},
                 {"Sales.RemoteOrders", TableKind::External}};
    for (const auto &k : kinds)
        EXPECT_EQ(table(k.table).Kind(), k.kind) << k.table;

    const TableInfo &employees = table("dbo.Employees");
    EXPECT_EQ(employees.TemporalType(), QStringLiteral("SYSTEM_VERSIONED_TEMPORAL_TABLE"));
    // The link goes from the current table to its history table and holds the joined name as text,
    // not a pointer to the other record. Whoever follows it has to look the name up among the
    // tables.
    EXPECT_EQ(employees.HistoryTable(), QStringLiteral("dbo.EmployeesHistory"));
    EXPECT_EQ(table("dbo.EmployeesHistory").TemporalType(), QStringLiteral("HISTORY_TABLE"));
    EXPECT_EQ(employees.Created(), at("2024-01-15T09:30:00"));
    EXPECT_EQ(employees.Modified(), at("2024-03-02T14:05:06.123"));
    EXPECT_EQ(employees.FileGroup(), QStringLiteral("PRIMARY"));
    EXPECT_FALSE(employees.External().has_value());

    const TableInfo &events = table("dbo.Events");
    EXPECT_TRUE(events.IsMemoryOptimized());
    // A memory-optimized table lies in no ordinary filegroup, so the field is null here, whereas
    // Employees has PRIMARY.
    EXPECT_EQ(events.FileGroup(), std::nullopt);

    const TableInfo &remote = table("Sales.RemoteOrders");
    // The external facts are optional as a group. The assertion has to come first, since the lines
    // below reach into the value.
    ASSERT_TRUE(remote.External().has_value());
    EXPECT_EQ(remote.External()->DataSource(), QStringLiteral("ArchiveSource"));
    EXPECT_EQ(remote.External()->Location(), QStringLiteral("/orders/"));
    EXPECT_EQ(remote.External()->FileFormat(), QStringLiteral("ParquetFormat"));
    // The remote names are those at the data source and need not match the local ones:
    // Sales.RemoteOrders stands for dbo.Orders there.
    EXPECT_EQ(remote.External()->RemoteSchema(), QStringLiteral("dbo"));
    EXPECT_EQ(remote.External()->RemoteObject(), QStringLiteral("Orders"));

    const TableInfo &customers = table("dbo.Customers");
    EXPECT_EQ(customers.Description(), QStringLiteral("People who buy."));
    EXPECT_EQ(properties(customers.ExtendedProperties()), QStringList({"Retention=7 years"}));

    // A table without rows in the later sets still has lists, never null ones.
    const TableInfo &history = table("dbo.EmployeesHistory");
    EXPECT_TRUE(history.Indexes().empty());
    EXPECT_TRUE(history.ForeignKeys().empty());
    EXPECT_TRUE(history.CheckConstraints().empty());
    EXPECT_TRUE(history.EdgeConstraints().empty());
    // With no index at all there is no primary key, and the pointer is null.
    EXPECT_EQ(history.PrimaryKey(), nullptr);
    EXPECT_EQ(history.Description(), std::nullopt);
}

TEST_F(OnPremisesSchemaTest, TableColumnsFieldByField)
{
    const TableInfo &customers = table("dbo.Customers");
    EXPECT_EQ(names(customers.Columns()),
              QStringList({"Id", "Name", "Email", "Phone", "Status", "CreatedAt", "Ssn", "Label",
                           "Location"}));
    // Type is what the column was declared with, BaseType the system type behind it. They differ
    // for an alias type: Phone is declared as dbo.Phone, which rests on nvarchar(20). For the
    // other columns of this table both texts are the same.
    const struct
    {
        const char *column;
        const char *type;
        const char *baseType;
    } types[] = {{"Id", "int", "int"},
                 {"Name", "nvarchar(100)", "nvarchar(100)"},
                 {"Email", "nvarchar(200)", "nvarchar(200)"},
                 {"Phone", "dbo.Phone", "nvarchar(20)"},
                 {"Status", "char(1)", "char(1)"},
                 {"CreatedAt", "datetime2(7)", "datetime2(7)"},
                 {"Ssn", "nvarchar(11)", "nvarchar(11)"},
                 {"Location", "geography", "geography"}};
    for (const auto &t : types) {
        const ColumnInfo &c = byName(customers.Columns(), t.column);
        EXPECT_EQ(c.Type().toStdString(), t.type);
        EXPECT_EQ(c.BaseType(), QString::fromLatin1(t.baseType)) << t.column;
    }

    const ColumnInfo &id = byName(customers.Columns(), "Id");
    EXPECT_TRUE(id.IsIdentity());
    // Seed and increment are held as text, not as numbers. Both are 1 here, so this column cannot
    // show whether the two were swapped; the Id of Sales.Orders does that below.
    EXPECT_EQ(id.IdentitySeed(), QStringLiteral("1"));
    EXPECT_EQ(id.IdentityIncrement(), QStringLiteral("1"));
    EXPECT_FALSE(id.Nullable());
    // The facts that do not apply to an int column, such as collation, computed text and
    // encryption, are null. Empty text would look like a value.
    EXPECT_EQ(id.Collation(), std::nullopt);
    EXPECT_EQ(id.Computed(), std::nullopt);
    EXPECT_EQ(id.Encryption(), std::nullopt);

    const ColumnInfo &name = byName(customers.Columns(), "Name");
    EXPECT_FALSE(name.IsIdentity());
    EXPECT_EQ(name.IdentitySeed(), std::nullopt);
    EXPECT_EQ(name.Collation(), QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));
    EXPECT_EQ(name.Description(), QStringLiteral("Display name."));
    // The property has an empty value and must still be listed. The description of the same
    // column, "Display name.", is not in this list because it has its own field.
    EXPECT_EQ(properties(name.ExtendedProperties()), QStringList({"Sensitivity="}));

    const ColumnInfo &email = byName(customers.Columns(), "Email");
    EXPECT_TRUE(email.Nullable());
    EXPECT_EQ(email.MaskingFunction(), QStringLiteral("email()"));
    EXPECT_EQ(email.Description(), std::nullopt);
    EXPECT_TRUE(email.ExtendedProperties().empty());

    const ColumnInfo &status = byName(customers.Columns(), "Status");
    EXPECT_EQ(status.DefaultName(), QStringLiteral("DF_Customers_Status"));
    // The default keeps the parentheses and quotes of the catalog; it is the text of an SQL
    // expression and not the bare value A.
    EXPECT_EQ(status.Default(), QStringLiteral("('A')"));

    const ColumnInfo &ssn = byName(customers.Columns(), "Ssn");
    // Key name, type and algorithm form one optional group: it is there for Ssn and null for Id
    // above.
    ASSERT_TRUE(ssn.Encryption().has_value());
    EXPECT_EQ(ssn.Encryption()->KeyName(), QStringLiteral("CEK_Auto1"));
    EXPECT_EQ(ssn.Encryption()->Type(), QStringLiteral("DETERMINISTIC"));
    EXPECT_EQ(ssn.Encryption()->Algorithm(), QStringLiteral("AEAD_AES_256_CBC_HMAC_SHA_256"));

    const ColumnInfo &label = byName(customers.Columns(), "Label");
    // Computed() holds the expression, so a null there marks an ordinary column. Whether the
    // result is stored is a separate flag.
    EXPECT_EQ(label.Computed(), QStringLiteral("([Name]+N' <'+[Email]+N'>')"));
    EXPECT_TRUE(label.IsPersisted());

    const TableInfo &employees = table("dbo.Employees");
    const ColumnInfo &rowId = byName(employees.Columns(), "RowId");
    EXPECT_TRUE(rowId.IsRowGuid());
    EXPECT_EQ(rowId.Type(), QStringLiteral("uniqueidentifier"));
    // The type text carries precision and scale for decimal, a length or "max" for texts, and a
    // fraction such as (3) for date types. One column of each form is checked from here on.
    EXPECT_EQ(byName(employees.Columns(), "Salary").Type(), QStringLiteral("decimal(18,2)"));
    EXPECT_EQ(byName(employees.Columns(), "Salary").MaskingFunction(), QStringLiteral("default()"));
    EXPECT_TRUE(byName(employees.Columns(), "Notes").IsSparse());
    EXPECT_EQ(byName(employees.Columns(), "Notes").Type(), QStringLiteral("nvarchar(max)"));
    // The two ends of the period are told apart by these texts. A column outside the period, like
    // Id below, has null.
    EXPECT_EQ(byName(employees.Columns(), "ValidFrom").GeneratedAlways(), QStringLiteral("AS_ROW_START"));
    EXPECT_EQ(byName(employees.Columns(), "ValidTo").GeneratedAlways(), QStringLiteral("AS_ROW_END"));
    EXPECT_EQ(byName(employees.Columns(), "Id").GeneratedAlways(), std::nullopt);

    const TableInfo &orders = table("Sales.Orders");
    // Seed 1000 and increment 10 differ, so an exchange of the two fields would show here.
    EXPECT_EQ(byName(orders.Columns(), "Id").IdentitySeed(), QStringLiteral("1000"));
    EXPECT_EQ(byName(orders.Columns(), "Id").IdentityIncrement(), QStringLiteral("10"));
    EXPECT_EQ(byName(orders.Columns(), "Status").Type(), QStringLiteral("varchar(20)"));
    // The server treats decimal and numeric as synonyms, but the text keeps the name the column
    // was declared with: Price is numeric while Salary is decimal.
    EXPECT_EQ(byName(table("Sales.OrderLines").Columns(), "Price").Type(), QStringLiteral("numeric(10,2)"));
    EXPECT_EQ(byName(table("Graph.Person").Columns(), "Born").Type(), QStringLiteral("datetimeoffset(3)"));
    EXPECT_EQ(byName(table("dbo.Events").Columns(), "Payload").Type(), QStringLiteral("varbinary(max)"));
}

// The primary key stands first although the name PK_Orders sorts after the IX names. Within an
// index the key columns come first and the included ones after them.
TEST_F(OnPremisesSchemaTest, IndexesPrimaryKeyFirstWithKeyThenIncludedColumns)
{
    const TableInfo &orders = table("Sales.Orders");
    EXPECT_EQ(names(orders.Indexes()), QStringList({"PK_Orders", "IX_Orders_Customer", "IX_Orders_Open"}));
    ASSERT_NE(orders.PrimaryKey(), nullptr);
    EXPECT_EQ(orders.PrimaryKey()->Name(), QStringLiteral("PK_Orders"));
    EXPECT_TRUE(orders.PrimaryKey()->IsClustered());

    const IndexInfo &customer = byName(orders.Indexes(), "IX_Orders_Customer");
    EXPECT_FALSE(customer.IsClustered());
    EXPECT_FALSE(customer.IsUnique());
    ASSERT_EQ(customer.Columns().size(), 3u);
    // The direction belongs to the column and not to the index: CustomerId, the first key column,
    // is descending.
    EXPECT_TRUE(customer.Columns()[0].IsDescending());
    std::vector<QString> keys, included;
    for (const IndexColumn &c : customer.KeyColumns())
        keys.push_back(c.Name());
    for (const IndexColumn &c : customer.IncludedColumns())
        included.push_back(c.Name());
    // KeyColumns() and IncludedColumns() divide the same three entries, so together they must
    // account for the size checked above: 2 + 1 = 3.
    EXPECT_EQ(keys, (std::vector<QString>{"CustomerId", "OrderDate"}));
    EXPECT_EQ(included, (std::vector<QString>{"Total"}));

    const IndexInfo &open = byName(orders.Indexes(), "IX_Orders_Open");
    // The filter is kept as the catalog writes it, with brackets and parentheses. A disabled index
    // stays in the list and is only marked.
    EXPECT_EQ(open.Filter(), QStringLiteral("([Status]='Open')"));
    EXPECT_TRUE(open.IsDisabled());

    const IndexInfo &unique = byName(table("dbo.Customers").Indexes(), "UQ_Customers_Email");
    // A unique constraint is read as an index with both flags set. IsUnique() alone does not tell
    // a constraint from a plain unique index, and it does not mean a primary key either.
    EXPECT_TRUE(unique.IsUniqueConstraint());
    EXPECT_TRUE(unique.IsUnique());
    EXPECT_FALSE(unique.IsPrimaryKey());

    const TableInfo &lines = table("Sales.OrderLines");
    // A primary key need not be clustered. A table can have just one clustered index, and here the
    // columnstore index CCI_OrderLines takes that place.
    EXPECT_FALSE(lines.PrimaryKey()->IsClustered());
    EXPECT_TRUE(byName(lines.Indexes(), "CCI_OrderLines").IsClustered());
    EXPECT_EQ(lines.PrimaryKey()->KeyColumns().size(), 2u);

    // A graph column in an index carries its pseudo-column name.
    const IndexInfo &node = byName(table("Graph.Person").Indexes(), "IX_Person_Node");
    ASSERT_EQ(node.Columns().size(), 1u);
    EXPECT_EQ(node.Columns()[0].Name(), QStringLiteral("$node_id"));
}

// Columns() and ReferencedColumns() are parallel lists: an entry in one belongs to the entry at
// the same position in the other. FK_Employees_Manager points back at its own table, so ManagerId
// pairs with Id of the same table.
TEST_F(OnPremisesSchemaTest, ForeignKeysWithLinedUpColumns)
{
    const ForeignKeyInfo &manager = byName(table("dbo.Employees").ForeignKeys(), "FK_Employees_Manager");
    EXPECT_EQ(manager.ReferencedFullName(), table("dbo.Employees").FullName());
    EXPECT_EQ(texts(manager.Columns()), QStringList({"ManagerId"}));
    EXPECT_EQ(texts(manager.ReferencedColumns()), QStringList({"Id"}));
    EXPECT_EQ(manager.OnDelete(), QStringLiteral("NO_ACTION"));

    const ForeignKeyInfo &customers = byName(table("Sales.Orders").ForeignKeys(), "FK_Orders_Customers");
    EXPECT_EQ(customers.ReferencedSchema(), QStringLiteral("dbo"));
    EXPECT_EQ(customers.ReferencedTable(), QStringLiteral("Customers"));
    // The delete and update actions differ for this key, so a mix-up of the two fields would be
    // noticed.
    EXPECT_EQ(customers.OnDelete(), QStringLiteral("CASCADE"));
    EXPECT_EQ(customers.OnUpdate(), QStringLiteral("NO_ACTION"));
    // Not trusted and disabled are separate states: this key is in force but marked as not
    // trusted, while FK_OrderLines_Orders below is switched off.
    EXPECT_TRUE(customers.IsNotTrusted());
    EXPECT_FALSE(customers.IsDisabled());
    EXPECT_EQ(texts(customers.Columns()), QStringList({"CustomerId"}));

    const ForeignKeyInfo &lines = byName(table("Sales.OrderLines").ForeignKeys(), "FK_OrderLines_Orders");
    EXPECT_TRUE(lines.IsDisabled());
    EXPECT_EQ(lines.ReferencedFullName(), QStringLiteral("Sales.Orders"));
    EXPECT_EQ(lines.OnUpdate(), QStringLiteral("CASCADE"));
}

TEST_F(OnPremisesSchemaTest, ForeignKeyToAHiddenParentIsLeftOutAndTheReadGoesOn)
{
    // The catalog gave NULL names for the parent of FK_Orders_Secret.
    const TableInfo &orders = table("Sales.Orders");
    // The whole key is left out; one with empty names would point nowhere. Its column SecretRef
    // comes from another result set and stays in the table, so a column of a hidden key looks like
    // a plain one.
    EXPECT_EQ(names(orders.ForeignKeys()), QStringList({"FK_Orders_Customers"}));
    EXPECT_TRUE(byName(orders.Columns(), "SecretRef").Nullable());
}

TEST_F(OnPremisesSchemaTest, ChecksEdgeConstraintsAndSpace)
{
    const CheckConstraintInfo &status = table("dbo.Customers").CheckConstraints()[0];
    EXPECT_EQ(status.Name(), QStringLiteral("CK_Customers_Status"));
    EXPECT_EQ(status.Column(), QStringLiteral("Status"));
    EXPECT_EQ(status.Definition(), QStringLiteral("([Status]='B' OR [Status]='A')"));
    EXPECT_FALSE(status.IsDisabled());
    const CheckConstraintInfo &salary = table("dbo.Employees").CheckConstraints()[0];
    // A check that belongs to the table as a whole names no column, so the field is null.
    // CK_Customers_Status above is bound to one column and names it.
    EXPECT_EQ(salary.Column(), std::nullopt);
    EXPECT_TRUE(salary.IsDisabled());

    const TableInfo &knows = table("Graph.Knows");
    ASSERT_EQ(knows.EdgeConstraints().size(), 1u);
    const EdgeConstraintInfo &edge = knows.EdgeConstraints()[0];
    EXPECT_EQ(edge.Name(), QStringLiteral("EC_Knows"));
    EXPECT_EQ(edge.OnDelete(), QStringLiteral("NO_ACTION"));
    // One constraint holds a list of allowed pairs, each with a from side and a to side. Both
    // pairs start at Graph.Person, and their order is checked too.
    ASSERT_EQ(edge.Connections().size(), 2u);
    EXPECT_EQ(edge.Connections()[0].FromFullName(), QStringLiteral("Graph.Person"));
    EXPECT_EQ(edge.Connections()[0].ToFullName(), QStringLiteral("Graph.Person"));
    EXPECT_EQ(edge.Connections()[1].ToFullName(), QStringLiteral("Graph.City"));
    EXPECT_TRUE(table("Graph.Person").EdgeConstraints().empty());

    const auto &space = table("dbo.Customers").Space();
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->Rows(), 1200);
    EXPECT_EQ(space->ReservedKb(), 320);
    EXPECT_EQ(space->UsedKb(), 272);
    EXPECT_EQ(space->DataKb(), 240);
    // The two computed sizes: 272 - 240 = 32 for indexes and 320 - 272 = 48 unused.
    EXPECT_EQ(space->IndexKb(), 32);
    EXPECT_EQ(space->UnusedKb(), 48);
    ASSERT_TRUE(table("Sales.OrderLines").Space().has_value());
    EXPECT_EQ(table("Sales.OrderLines").Space()->Rows(), 0); // NULL rows count as 0
    // No space facts at all is null, which differs from the 0 rows of OrderLines just above.
    // Callers have to check before they reach into the value.
    EXPECT_FALSE(table("Graph.Knows").Space().has_value());
}

// Views and routines end up in separate lists, each in order without regard to case. The checks
// that follow take one object for each special case: hidden text, output and table parameters, a
// return type, result columns.
TEST_F(OnPremisesSchemaTest, ViewsAndRoutinesSplitByKind)
{
    EXPECT_EQ(names(schema->Views()), QStringList({"dbo.CustomerNames", "dbo.SecretView"}));
    EXPECT_EQ(names(schema->Routines()),
              QStringList({"dbo.GetCustomer", "dbo.Median", "dbo.OrderTotal", "dbo.Sync", "Sales.OrdersOf"}));

    const ViewInfo &view = named(schema->Views(), QStringLiteral("dbo.CustomerNames"));
    EXPECT_EQ(view.Definition(), QStringLiteral("CREATE VIEW dbo.CustomerNames AS SELECT Id, Name FROM dbo.Customers;"));
    EXPECT_FALSE(view.IsEncrypted());
    EXPECT_TRUE(view.IsSchemaBound());
    EXPECT_EQ(view.Description(), QStringLiteral("Customer names only."));
    ASSERT_EQ(view.Columns().size(), 2u);
    const ColumnInfo &viewId = view.Columns()[0];
    EXPECT_EQ(viewId.Type(), QStringLiteral("int"));
    // A view column has no base type at all, whereas a table column repeats its type there even
    // when it is a system type. Code that handles both has to allow for null.
    EXPECT_EQ(viewId.BaseType(), std::nullopt);
    EXPECT_EQ(properties(viewId.ExtendedProperties()), QStringList({"Caption=Number"}));
    EXPECT_EQ(view.Columns()[1].Type(), QStringLiteral("nvarchar(100)"));
    EXPECT_EQ(view.Columns()[1].Collation(), QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));

    const ViewInfo &secret = named(schema->Views(), QStringLiteral("dbo.SecretView"));
    // The definition of this view is not readable, which is what IsEncrypted() reports. Its
    // columns are read all the same.
    EXPECT_TRUE(secret.IsEncrypted());
    EXPECT_EQ(names(secret.Columns()), QStringList({"Secret"}));

    const RoutineInfo &get = named(schema->Routines(), QStringLiteral("dbo.GetCustomer"));
    EXPECT_TRUE(get.IsProcedure());
    EXPECT_EQ(get.ExecuteAs(), QStringLiteral("OWNER"));
    // A procedure has no return type, and one that lists no result columns gives an empty list
    // further down.
    EXPECT_EQ(get.ReturnType(), std::nullopt);
    ASSERT_EQ(get.Parameters().size(), 2u);
    EXPECT_EQ(get.Parameters()[0].Name(), QStringLiteral("@Id"));
    EXPECT_EQ(get.Parameters()[0].Description(), QStringLiteral("Customer id."));
    EXPECT_EQ(get.Parameters()[1].Type(), QStringLiteral("nvarchar(100)"));
    EXPECT_TRUE(get.Parameters()[1].IsOutput());
    EXPECT_TRUE(get.Columns().empty());

    const RoutineInfo &total = named(schema->Routines(), QStringLiteral("dbo.OrderTotal"));
    EXPECT_FALSE(total.IsProcedure());
    EXPECT_EQ(total.ReturnType(), QStringLiteral("decimal(18,2)"));
    // The catalog lists the result of a scalar function among its parameters, with id 0. It
    // belongs in ReturnType() and must not turn up here as a parameter without a name.
    EXPECT_EQ(names(total.Parameters()), QStringList({"@OrderId"}));
    // Null means that no EXECUTE AS is recorded. Otherwise the text is a word such as OWNER or, as
    // for Sales.OrdersOf, the name of a user.
    EXPECT_EQ(total.ExecuteAs(), std::nullopt);
    EXPECT_TRUE(total.Definition()->startsWith(QStringLiteral("CREATE FUNCTION")));
    EXPECT_TRUE(total.Definition()->endsWith(QStringLiteral("END")));

    const RoutineInfo &median = named(schema->Routines(), QStringLiteral("dbo.Median"));
    EXPECT_FALSE(median.IsProcedure());
    // A routine whose SQL text is not available is still listed, with a null definition. Code that
    // shows the text must check for that.
    EXPECT_EQ(median.Definition(), std::nullopt);
    EXPECT_FALSE(median.UsesAnsiNulls());

    const RoutineInfo &sync = named(schema->Routines(), QStringLiteral("dbo.Sync"));
    EXPECT_TRUE(sync.IsProcedure());
    // A parameter of a table type carries the qualified name of the type, and the server requires
    // such a parameter to be read-only.
    EXPECT_EQ(sync.Parameters()[0].Type(), QStringLiteral("dbo.OrderLineList"));
    EXPECT_TRUE(sync.Parameters()[0].IsReadOnly());

    const RoutineInfo &ordersOf = named(schema->Routines(), QStringLiteral("Sales.OrdersOf"));
    EXPECT_EQ(ordersOf.ExecuteAs(), QStringLiteral("reporting"));
    EXPECT_EQ(names(ordersOf.Columns()), QStringList({"Id", "Total"}));
    EXPECT_TRUE(ordersOf.Columns()[0].IsIdentity());
    EXPECT_EQ(ordersOf.Columns()[1].Type(), QStringLiteral("money"));
}

// The trigger of the database itself comes first. By name alone ddl_audit would sort after the dbo
// ones, so the missing schema decides its place.
TEST_F(OnPremisesSchemaTest, TriggersDatabaseFirstWithEvents)
{
    EXPECT_EQ(names(schema->Triggers()),
              QStringList({"ddl_audit", "dbo.trg_CustomerNames_Insert", "dbo.trg_Customers_Audit",
                           "dbo.trg_Orphan"}));
    const TriggerInfo &ddl = schema->Triggers()[0];
    // Schema and parent are both null for a trigger on the database, and its events are DDL
    // events. Triggers on tables and views have both parts and fire on INSERT, UPDATE or DELETE.
    EXPECT_EQ(ddl.Schema(), std::nullopt);
    EXPECT_EQ(ddl.Parent(), std::nullopt);
    EXPECT_EQ(texts(ddl.Events()), QStringList({"CREATE_TABLE", "DROP_TABLE"}));

    const TriggerInfo &insteadOf = schema->Triggers()[1];
    EXPECT_TRUE(insteadOf.IsInsteadOf());
    EXPECT_EQ(insteadOf.Parent(), QStringLiteral("dbo.CustomerNames"));

    const TriggerInfo &audit = schema->Triggers()[2];
    EXPECT_EQ(texts(audit.Events()), QStringList({"INSERT", "UPDATE"}));
    EXPECT_TRUE(audit.IsDisabled());
    EXPECT_EQ(audit.Description(), QStringLiteral("Audits changes."));
    EXPECT_EQ(audit.Definition(),
              QStringLiteral("CREATE TRIGGER dbo.trg_Customers_Audit ON dbo.Customers AFTER INSERT, UPDATE AS RETURN;"));

    const TriggerInfo &orphan = schema->Triggers()[3];
    // A trigger without events or text is kept, with an empty list and a null definition, so the
    // list of triggers stays complete.
    EXPECT_TRUE(orphan.Events().empty());
    EXPECT_EQ(orphan.Definition(), std::nullopt);
}

TEST_F(OnPremisesSchemaTest, TypesSequencesAndSynonyms)
{
    EXPECT_EQ(names(schema->UserTypes()), QStringList({"dbo.OrderLineList", "dbo.Phone"}));
    const UserTypeInfo &list = schema->UserTypes()[0];
    EXPECT_TRUE(list.IsTableType());
    // A table type has columns and no base type; an alias type such as dbo.Phone below is the
    // reverse. IsTableType() tells which of the two parts to look at.
    EXPECT_EQ(list.BaseType(), std::nullopt);
    EXPECT_FALSE(list.Nullable());
    ASSERT_EQ(names(list.Columns()), QStringList({"LineNo", "Phone"}));
    EXPECT_EQ(list.Columns()[0].Description(), QStringLiteral("Line number."));
    // Columns of a table type may have an alias type themselves, and it is written with its
    // schema.
    EXPECT_EQ(list.Columns()[1].Type(), QStringLiteral("dbo.Phone"));
    const UserTypeInfo &phone = schema->UserTypes()[1];
    EXPECT_EQ(phone.BaseType(), QStringLiteral("nvarchar(20)"));
    EXPECT_TRUE(phone.Columns().empty());
    EXPECT_EQ(phone.Description(), QStringLiteral("A phone number."));

    const struct
    {
        const char *name;
        // The cache field has three forms: null, the words NO CACHE, or a size written as text.
        // Null and NO CACHE are different answers and must be shown differently.
        OptionalText cache;
        bool cycling;
    } sequences[] = {{"dbo.OrderNumbers", std::nullopt, false},
                     {"Sales.InvoiceNumbers", QStringLiteral("NO CACHE"), true},
                     {"Sales.TicketNumbers", QStringLiteral("50"), false}};
    ASSERT_EQ(schema->Sequences().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const SequenceInfo &s = schema->Sequences()[i];
        EXPECT_EQ(s.FullName(), QString::fromLatin1(sequences[i].name));
        EXPECT_EQ(s.Cache(), sequences[i].cache) << sequences[i].name;
        EXPECT_EQ(s.IsCycling(), sequences[i].cycling);
    }
    const SequenceInfo &orderNumbers = schema->Sequences()[0];
    EXPECT_EQ(orderNumbers.Type(), QStringLiteral("bigint"));
    EXPECT_EQ(orderNumbers.Start(), QStringLiteral("1000"));
    // The limits are text too. This one is the smallest 64-bit number, and a sequence over a wide
    // decimal type can go beyond what a 64-bit integer holds.
    EXPECT_EQ(orderNumbers.Minimum(), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(schema->Sequences()[1].Description(), QStringLiteral("Invoice numbers."));

    ASSERT_EQ(schema->Synonyms().size(), 1u);
    EXPECT_EQ(schema->Synonyms()[0].FullName(), QStringLiteral("dbo.Clients"));
    // The target is kept exactly as the synonym was defined, brackets included. FullName() joins
    // its parts without quoting, so the two texts cannot be compared directly.
    EXPECT_EQ(schema->Synonyms()[0].Target(), QStringLiteral("[dbo].[Customers]"));
    EXPECT_EQ(schema->Synonyms()[0].Description(), QStringLiteral("Old name of Customers."));
}

TEST_F(OnPremisesSchemaTest, PrincipalsWithRoleMembershipsAndPermissions)
{
    EXPECT_EQ(names(schema->Principals()),
              QStringList({"alice", "app_reader", "CONTOSO\\bob", "dbo", "reporting"}));
    // Membership is recorded from both sides and has to agree: alice names app_reader in memberOf,
    // and app_reader names alice in members. A role in memberOf need not be among the principals
    // read: db_datareader and db_owner appear only as names, so a lookup by such a name may find
    // nothing.
    const struct
    {
        const char *name;
        QStringList memberOf;
        QStringList members;
        // The login is a name of its own and can differ from the user's, as with dbo and sa. For
        // the two roles it is null.
        OptionalText login;
        bool role;
    } cases[] = {
        {"alice", {"app_reader", "db_datareader", "reporting"}, {}, QStringLiteral("alice"), false},
        {"app_reader", {}, {"alice", "CONTOSO\\bob"}, std::nullopt, true},
        {"CONTOSO\\bob", {"app_reader"}, {}, QStringLiteral("CONTOSO\\bob"), false},
        {"dbo", {"db_owner"}, {}, QStringLiteral("sa"), false},
        {"reporting", {}, {"alice"}, std::nullopt, true},
    };
    for (const auto &c : cases) {
        const PrincipalInfo &p = byName(schema->Principals(), c.name);
        EXPECT_EQ(texts(p.MemberOf()), c.memberOf) << c.name;
        EXPECT_EQ(texts(p.Members()), c.members) << c.name;
        EXPECT_EQ(p.Login(), c.login) << c.name;
        EXPECT_EQ(p.IsRole(), c.role) << c.name;
    }
    EXPECT_EQ(byName(schema->Principals(), "alice").Description(), QStringLiteral("Alice the analyst."));
    EXPECT_EQ(byName(schema->Principals(), "alice").DefaultSchema(), QStringLiteral("Sales"));

    ASSERT_EQ(schema->Permissions().size(), 4u);
    // A permission on a single column names the table as its target and the column beside it. The
    // permission on the whole database, the last of the four, has null for both.
    const PermissionInfo &column = schema->Permissions()[0];
    EXPECT_EQ(column.Grantee(), QStringLiteral("alice"));
    EXPECT_EQ(column.Class(), QStringLiteral("OBJECT_OR_COLUMN"));
    EXPECT_EQ(column.Target(), QStringLiteral("dbo.Customers"));
    EXPECT_EQ(column.Column(), QStringLiteral("Email"));
    const PermissionInfo &database = schema->Permissions()[3];
    EXPECT_EQ(database.State(), QStringLiteral("GRANT_WITH_GRANT_OPTION"));
    EXPECT_EQ(database.Target(), std::nullopt);
    EXPECT_EQ(database.Column(), std::nullopt);
}

TEST_F(OnPremisesSchemaTest, DependenciesOfModelObjectsOnly)
{
    // The kept rows are compared as text in list order. In the last one the schema between
    // database and name is empty but still takes its place, which gives the two dots in
    // "Audit..Log".
    QStringList kept;
    for (const DependencyInfo &d : schema->Dependencies())
        kept << d.Referencing() + QStringLiteral(" -> ") + d.ReferencedFullName();
    // A check constraint and a default are not objects of the model: their rows are dropped.
    EXPECT_EQ(kept, QStringList({"dbo.CustomerNames -> dbo.Customers", "dbo.Customers -> dbo.Phone",
                                 "dbo.GetCustomer -> Archive.dbo.OldCustomers",
                                 "dbo.OrderTotal -> Sales.Orders",
                                 "dbo.trg_Customers_Audit -> LINKED1.Audit..Log"}));
    const DependencyInfo &crossDatabase = schema->Dependencies()[2];
    EXPECT_TRUE(crossDatabase.IsExternal());
    // The referenced object lies in another database, so its type is null. An external reference
    // can be shown by name but not looked up in this schema.
    EXPECT_EQ(crossDatabase.ReferencedType(), std::nullopt);
    EXPECT_EQ(schema->Dependencies()[1].ReferencedType(), QStringLiteral("TYPE"));
    EXPECT_FALSE(schema->Dependencies()[0].IsExternal());
}

// Records are equal only if their lists are the same objects, so a list shared between two records
// could make different reads or objects look equal. Empty lists count as well: handing out one
// common empty list would fail here.
TEST_F(OnPremisesSchemaTest, NoTwoRecordsShareAList)
{
    // Addresses can stand for the lists because the schema keeps them alive during the whole test;
    // the address of a freed list could be used again.
    QSet<const void *> seen;
    int lists = 0;
    // Counts the list and records its address. A repeated address fails at once, and it also
    // leaves the set smaller than the counter, which the last line checks.
    const auto own = [&](const auto &list) {
        ++lists;
        EXPECT_FALSE(seen.contains(list.identity()));
        seen.insert(list.identity());
    };
    own(schema->Properties().Files());
    own(schema->Properties().ExtendedProperties());
    own(schema->Properties().Options());
    for (const SchemaInfo &s : schema->Schemas())
        own(s.ExtendedProperties());
    for (const TableInfo &t : schema->Tables()) {
        own(t.Columns()), own(t.Indexes()), own(t.ForeignKeys()), own(t.CheckConstraints());
        own(t.EdgeConstraints()), own(t.ExtendedProperties());
        for (const ColumnInfo &c : t.Columns())
            own(c.ExtendedProperties());
        for (const IndexInfo &i : t.Indexes())
            own(i.Columns());
        for (const ForeignKeyInfo &k : t.ForeignKeys())
            own(k.Columns()), own(k.ReferencedColumns());
        for (const EdgeConstraintInfo &e : t.EdgeConstraints())
            own(e.Connections());
    }
    for (const ViewInfo &v : schema->Views()) {
        own(v.Columns()), own(v.ExtendedProperties());
        for (const ColumnInfo &c : v.Columns())
            own(c.ExtendedProperties());
    }
    for (const RoutineInfo &r : schema->Routines())
        own(r.Parameters()), own(r.Columns()), own(r.ExtendedProperties());
    for (const TriggerInfo &t : schema->Triggers())
        own(t.Events());
    for (const UserTypeInfo &u : schema->UserTypes())
        own(u.Columns());
    for (const PrincipalInfo &p : schema->Principals())
        own(p.MemberOf()), own(p.Members());
    EXPECT_EQ(seen.size(), lists);
}

// The second read uses the same fixture file through a new connection, so the contents agree and
// only the list objects are new. To find out whether a database has changed, compare dumps and not
// records.
TEST_F(OnPremisesSchemaTest, TwoReadsOfAnUnchangedDatabaseCompareUnequal)
{
    FixtureConnection again(load("catalog-onprem.json"));
    const DatabaseSchema second = read(again);
    // Compared with itself, the schema has the same list objects and must be equal. This shows
    // that the inequality below comes from the second read.
    EXPECT_EQ(*schema, *schema);
    EXPECT_NE(second, *schema);
    EXPECT_NE(second.Tables()[0], schema->Tables()[0]);
    // Yet they hold the same content, record by record.
    const QString dump = vintrell::sql::testing::SchemaDump::of(*schema);
    // Two empty dumps would be equal too, so the text must first prove to have substance: more
    // than 150 lines and a known column in it.
    EXPECT_GT(dump.count(u'\n'), 150);
    EXPECT_TRUE(dump.contains(QStringLiteral("ColumnInfo { Name = Ssn, Type = nvarchar(11)")));
    EXPECT_EQ(vintrell::sql::testing::SchemaDump::of(second), dump);
}

TEST(AzureSchemaTest, EngineEditionFiveWithoutSettingsOrLogins)
{
    FixtureConnection connection(load("catalog-azure.json"));
    const DatabaseSchema schema = read(connection);
    ASSERT_TRUE(schema.ServerInfo().has_value());
    EXPECT_TRUE(schema.ServerInfo()->IsAzureSqlDatabase());
    EXPECT_EQ(schema.ServerInfo()->Product(), QStringLiteral("Azure SQL Database"));
    EXPECT_EQ(schema.ServerInfo()->UpdateLevel(), std::nullopt);
    // An empty set of settings still gives server facts, with an empty list. A set that is missing
    // altogether makes ServerInfo null, as ServerBatchTest shows.
    EXPECT_TRUE(schema.ServerInfo()->Settings().empty());
    EXPECT_EQ(schema.Properties().Edition(), QStringLiteral("GeneralPurpose"));
    EXPECT_EQ(schema.Properties().ServiceObjective(), QStringLiteral("GP_S_Gen5_1"));
    EXPECT_EQ(schema.Properties().Description(), std::nullopt);
    EXPECT_EQ(names(schema.Tables()), QStringList({"dbo.Notes"}));
    const TableInfo &notes = schema.Tables()[0];
    EXPECT_TRUE(notes.EdgeConstraints().empty());
    EXPECT_EQ(notes.Space()->UsedKb(), 16);
    ASSERT_EQ(schema.Principals().size(), 2u);
    for (const PrincipalInfo &p : schema.Principals())
        EXPECT_EQ(p.Login(), std::nullopt);
    // The role db_datawriter is not among the two principals that were read or need not be;
    // membership is held by name.
    EXPECT_EQ(texts(schema.Principals()[1].MemberOf()), QStringList({"db_datawriter"}));
    EXPECT_TRUE(schema.Views().empty());
    EXPECT_TRUE(schema.Dependencies().empty());
}

// Names a fixture with one flaw, the kind of error it must raise and pieces that the message must
// contain. Pieces are used so that the wording around them can change, while the set, the column
// and the cause must still be named.
struct FailureCase
{
    const char *fixture;
    ResultReadError::Kind kind;
    std::vector<const char *> inMessage;
};

class CatalogFailureTest : public ::testing::TestWithParam<FailureCase> { };

// The server batch succeeds in these cases and the catalog batch fails, so two readers are opened;
// both must be closed although the exception passes through the read. An exception of another type
// is not caught here and fails the test by itself.
TEST_P(CatalogFailureTest, FailsWithNoPartialResultAndReleasesTheReaders)
{
    const FailureCase &c = GetParam();
    FixtureConnection connection(load(c.fixture));
    try {
        read(connection);
        FAIL() << "the read succeeded";
    } catch (const ResultReadError &error) {
        EXPECT_EQ(error.kind(), c.kind);
        // Checks each piece separately, so that a failure prints the whole message and shows which
        // part is missing. Set labels in the messages count from 1, column numbers from 0.
        for (const char *part : c.inMessage)
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(part))) << error.message().toStdString();
    }
    EXPECT_EQ(connection.openedReaders(), 2);
    EXPECT_EQ(connection.closedReaders(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CatalogFailureTest,
    ::testing::Values(
        FailureCase{"catalog-fewer-sets.json", ResultReadError::Kind::InvalidOperation,
                    {"The catalog query returned fewer result sets than expected."}},
        FailureCase{"catalog-no-database.json", ResultReadError::Kind::InvalidOperation,
                    {"The catalog query did not return the database."}},
        FailureCase{"catalog-null-column-name.json", ResultReadError::Kind::NullValue,
                    {"set 5 (table columns)", "column 2 (name)", "NULL"}},
        FailureCase{"catalog-wrong-type.json", ResultReadError::Kind::WrongType,
                    {"set 4 (tables)", "column 0 (object_id)", "bigint"}}));

// An error from the server in the middle of the batch comes out as SqlServerError with its own
// number, not wrapped in a ResultReadError. Callers that catch only one of the two types miss the
// other.
TEST(CatalogFailureTest, ServerErrorInTheMiddleEndsTheRead)
{
    FixtureConnection connection(load("catalog-server-error.json"));
    try {
        read(connection);
        FAIL() << "the read succeeded";
    } catch (const SqlServerError &error) {
        EXPECT_EQ(error.number(), 229);
        EXPECT_TRUE(error.message().contains(QStringLiteral("check_constraints")));
    }
    EXPECT_EQ(connection.closedReaders(), 2);
}

TEST(CatalogFailureTest, CancellationEndsTheReadAndReleasesTheReader)
{
    Fixture fixture = load("catalog-onprem.json");
    CancellationSource source;
    FixtureConnection connection(std::move(fixture));
    // The token is cancelled before the read begins, so the outcome does not depend on timing.
    source.cancel();
    EXPECT_THROW(read(connection, source.token()), OperationCancelled);
    // How many readers were opened depends on where the read notices the cancellation. Only the
    // balance is checked: whatever was opened has been closed.
    EXPECT_EQ(connection.closedReaders(), connection.openedReaders());
}

// Server facts are optional, the catalog is not: an error in the first batch is swallowed, while
// the same kind of error in the second ends the read. ServerInfo is then null as a whole, with no
// half-filled record.
TEST(ServerBatchTest, FailureLeavesServerInfoNullWhileTheCatalogIsRead)
{
    for (const char *name : {"catalog-server-batch-fails.json", "catalog-server-settings-fail.json"}) {
        FixtureConnection connection(load(name));
        const DatabaseSchema schema = read(connection);
        EXPECT_FALSE(schema.ServerInfo().has_value()) << name;
        EXPECT_EQ(schema.Tables().size(), 10u);
        // Both commands were sent, so the catalog batch still runs after the first one failed.
        EXPECT_EQ(connection.commands().size(), 2);
        EXPECT_EQ(connection.closedReaders(), connection.openedReaders());
    }
}

TEST(ServerBatchTest, MissingSecondSetOrRowLeavesServerInfoNull)
{
    Fixture noRow = load("catalog-onprem.json");
    // The set is there but has no row: the facts cannot be built, and that must not raise an
    // error.
    edit(noRow, 0).Results[0].Rows.clear();
    FixtureConnection first(std::move(noRow));
    EXPECT_FALSE(read(first).ServerInfo().has_value());

    Fixture oneSet = load("catalog-onprem.json");
    // Here the row of facts is complete and only the set of settings is gone. The facts are given
    // up as well.
    edit(oneSet, 0).Results.pop_back();
    FixtureConnection second(std::move(oneSet));
    EXPECT_FALSE(read(second).ServerInfo().has_value());
}

TEST(ServerBatchTest, NullPropertiesFallBack)
{
    Fixture fixture = load("catalog-onprem.json");
    std::vector<SqlValue> &row = edit(fixture, 0).Results[0].Rows[0];
    // std::monostate is how an SqlValue holds NULL. The row itself stays, which separates this
    // case from the missing row in the test above.
    for (SqlValue &value : row)
        value = std::monostate{};
    FixtureConnection connection(std::move(fixture));
    const DatabaseSchema schema = read(connection);
    ASSERT_TRUE(schema.ServerInfo().has_value());
    // The name falls back to the data source of the connection. Version and edition fall back to
    // empty text and 0, and with those Product() can give only the general name.
    EXPECT_EQ(schema.ServerInfo()->Name(), QStringLiteral("sqlhost01.contoso.local"));
    EXPECT_EQ(schema.ServerInfo()->ProductVersion(), QString());
    EXPECT_EQ(schema.ServerInfo()->ProductLevel(), std::nullopt);
    EXPECT_EQ(schema.ServerInfo()->EngineEdition(), 0);
    EXPECT_EQ(schema.ServerInfo()->Product(), QStringLiteral("SQL Server"));
    // The settings come from the second set, which was not touched, so they are still there.
    EXPECT_EQ(schema.ServerInfo()->Settings().size(), 5u);
}

// The space set may arrive with different integer types, so its columns are read by a getter that
// takes several of them. Text made of digits is still refused.
TEST(TableSpaceSetTest, AcceptsAnyIntegerTypeButNothingElse)
{
    const auto withType = [](const char *type, auto convert) {
        Fixture fixture = load("catalog-onprem.json");
        // The space set is the last of the 24, at index 23. Its columns 1 to 4 are the numbers;
        // column 0 keeps its type.
        auto &space = edit(fixture, 1).Results[23];
        for (int c = 1; c <= 4; ++c)
            space.Columns[size_t(c)].Type = QString::fromLatin1(type);
        // The values change along with the declared type, so that the two agree as in a real
        // reply. NULL entries are left alone, since std::get<qint64> would throw on them.
        for (auto &row : space.Rows)
            for (int c = 1; c <= 4; ++c)
                if (!std::holds_alternative<std::monostate>(row[size_t(c)]))
                    row[size_t(c)] = convert(std::get<qint64>(row[size_t(c)]));
        return fixture;
    };
    const auto rowsOf = [](Fixture fixture) {
        FixtureConnection connection(std::move(fixture));
        const DatabaseSchema schema = read(connection);
        // The lambda returns the number by value, which matters because the schema it comes from
        // ends with this call.
        return named(schema.Tables(), QStringLiteral("dbo.Customers")).Space()->ReservedKb();
    };
    EXPECT_EQ(rowsOf(withType("int", [](qint64 v) { return SqlValue(qint32(v)); })), 320);
    EXPECT_EQ(rowsOf(withType("smallint", [](qint64 v) { return SqlValue(qint16(v)); })), 320);
    EXPECT_EQ(rowsOf(withType("tinyint", [](qint64 v) { return SqlValue(quint8(v)); })), 320);
    EXPECT_THROW(rowsOf(withType("nvarchar(20)", [](qint64 v) { return SqlValue(QString::number(v)); })),
                 ResultReadError);
}

TEST(TableRowTest, ExternalFactsNeedADataSourceNameAndKindFollowsTheFlags)
{
    Fixture fixture = load("catalog-onprem.json");
    // The tables are at index 3, which the error messages call set 4 because they count from 1.
    // The positions used below are 2 for the name, 9 for the node flag, 11 for the external flag,
    // 12 for FileTable and 13 for the data source name. A column added to the statement before one
    // of them shifts these numbers.
    auto &tables = edit(fixture, 1).Results[3].Rows;
    for (auto &row : tables) {
        const QString name = std::get<QString>(row[2]);
        if (name == u"RemoteOrders")
            row[13] = std::monostate{}; // an external table whose data source is hidden
        if (name == u"Customers") {
            row[11] = true; // external flag, yet the node flag comes first
            row[9] = true;
        }
        if (name == u"Events")
            row[12] = true; // FileTable
    }
    FixtureConnection connection(std::move(fixture));
    const DatabaseSchema schema = read(connection);
    const TableInfo &remote = named(schema.Tables(), QStringLiteral("Sales.RemoteOrders"));
    EXPECT_EQ(remote.Kind(), TableKind::External);
    // The kind follows the flag and stays External, but without a data source name the group of
    // external facts is left out. Code must not conclude from the kind that the facts are there.
    EXPECT_FALSE(remote.External().has_value());
    EXPECT_EQ(named(schema.Tables(), QStringLiteral("dbo.Customers")).Kind(), TableKind::Node);
    EXPECT_EQ(named(schema.Tables(), QStringLiteral("dbo.Events")).Kind(), TableKind::FileTable);
}

// A negative page count means no limit and gives null, whatever the number: a plain division would
// turn -128 into -1. Zero stays 0 and is not unlimited. The rest is dropped, so 127 pages give 0,
// 128 give 1 and 1000 give 7.
TEST(SchemaReaderTest, ToMaxSize)
{
    const struct
    {
        qint64 pages;
        std::optional<qint64> megabytes;
    } cases[] = {{-1, std::nullopt}, {-128, std::nullopt}, {0, 0}, {127, 0}, {128, 1}, {1000, 7},
                 {268435456, 2097152}};
    for (const auto &c : cases)
        EXPECT_EQ(SchemaReader::ToMaxSize(c.pages), c.megabytes) << c.pages;
}

// The three numbers form the key under which a property is filed. The name MS_Description, in
// exactly this spelling, goes to the descriptions, where a later value replaces an earlier one.
// The lower-case spelling is an ordinary property, and the mark of the database tools is dropped.
TEST(SchemaReaderTest, DuplicateDescriptionKeepsTheLastAndToolsMarkIsFiledNowhere)
{
    SchemaReader::Catalog catalog;
    catalog.AddExtendedProperty(1, 7, 0, QStringLiteral("MS_Description"), QStringLiteral("first"));
    catalog.AddExtendedProperty(1, 7, 0, QStringLiteral("MS_Description"), QStringLiteral("second"));
    catalog.AddExtendedProperty(1, 7, 0, QStringLiteral("ms_description"), QStringLiteral("other"));
    catalog.AddExtendedProperty(1, 7, 0, QStringLiteral("microsoft_database_tools_support"), QStringLiteral("1"));
    EXPECT_EQ(catalog.Description(1, 7, 0), QStringLiteral("second"));
    // The third number is part of the key: nothing was added for 1, so the lookup gives null and
    // does not fall back to the entry for 0.
    EXPECT_EQ(catalog.Description(1, 7, 1), std::nullopt);
    const auto &list = SchemaReader::Catalog::Rows(catalog.ExtendedProperties, SchemaReader::PropertyKey{1, 7, 0});
    // Four properties were added and one is left in the list: two became the description and one
    // was dropped.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name(), QStringLiteral("ms_description"));
}

// A catalog of one database and the given tables (ids, in read order), each with two columns;
// the first column of table 10 has one extended property.
SchemaReader::Catalog smallCatalog(const std::vector<qint32> &tableOrder)
{
    SchemaReader::Catalog catalog;
    // A read fails when the catalog returned no database, so a catalog made by hand needs one
    // before it is built.
    catalog.Database.emplace(SchemaReader::DatabaseRow::Fields{
        .Name = QStringLiteral("Shop"),
        .Collation = QStringLiteral("Latin1_General_CI_AS"),
        .CompatibilityLevel = 160,
        .RecoveryModel = QStringLiteral("FULL"),
        .Created = DateTime(2024, 1, 2),
        .Edition = std::nullopt,
        .ServiceObjective = std::nullopt,
        .Options = {},
    });
    for (const qint32 id : tableOrder) {
        // A repeated id replaces the row but is added to the order once more. The list 10, 11, 10
        // therefore gives two rows and three built tables.
        catalog.TableRows.insert_or_assign(id, SchemaReader::TableRow({
                                                   .Schema = QStringLiteral("dbo"),
                                                   .Name = QStringLiteral("T%1").arg(id),
                                                   .Kind = TableKind::Table,
                                                   .Created = DateTime(2024, 1, 2),
                                                   .Modified = DateTime(2024, 1, 3),
                                                   .FileGroup = std::nullopt,
                                                   .IsMemoryOptimized = false,
                                                   .TemporalType = QStringLiteral("NON_TEMPORAL_TABLE"),
                                                   .HistoryTable = std::nullopt,
                                                   .External = std::nullopt,
                                               }));
        catalog.TableOrder.push_back(id);
        // A repeated table gets its columns only once; without this check table 10 would have four
        // of them. The lists used here put another table between the two mentions, so that the
        // columns of the first have been filed by then.
        if (catalog.ColumnRows.count(id) != 0)
            continue;
        for (qint32 column = 1; column <= 2; ++column) {
            ColumnInfo::Fields row;
            row.Name = QStringLiteral("C%1").arg(column);
            row.Type = QStringLiteral("int");
            row.BaseType = QStringLiteral("int");
            catalog.AddColumn(id, column, std::move(row));
        }
    }
    // The key ends in 10 and 1, the id of the table and the number of its first column. The lists
    // passed in by the tests contain table 10, so the property finds its column.
    catalog.AddExtendedProperty(1, 10, 1, QStringLiteral("Owner"), QStringLiteral("sales"));
    return catalog;
}

TEST(SchemaReaderTest, AssemblyLetsColumnRowsGoAndStoresNothingForKeysWithoutRows)
{
    SchemaReader::Catalog catalog = smallCatalog({10, 11, 12});
    // Build() is not a pure read: it hands the column rows over to the schema and empties that
    // part of the catalog, which is why the catalog is not const.
    const DatabaseSchema schema = catalog.Build(QStringLiteral("server"));
    ASSERT_EQ(schema.Tables().size(), 3u);
    for (const TableInfo &table : schema.Tables())
        EXPECT_EQ(table.Columns().size(), 2u) << table.FullName().toStdString();
    EXPECT_EQ(schema.Tables()[0].Columns()[0].ExtendedProperties().size(), 1u);
    EXPECT_TRUE(schema.Tables()[0].Columns()[1].ExtendedProperties().empty());
    // Built columns no longer need their rows; columns, tables and indexes without properties,
    // keys or constraints leave no empty entries behind.
    EXPECT_TRUE(catalog.ColumnRows.empty());
    // The one property of table 10 is the only entry, although six columns and three tables were
    // looked up. A lookup that inserts, like operator[] of a map, would leave an empty entry for
    // each key that was not found.
    EXPECT_EQ(catalog.ExtendedProperties.size(), 1u);
    EXPECT_TRUE(catalog.IndexRows.empty());
    EXPECT_TRUE(catalog.ForeignKeyRows.empty());
    EXPECT_TRUE(catalog.CheckConstraints.empty());
    EXPECT_TRUE(catalog.EdgeConstraintRows.empty());
}

// Table 10 stands first and last in the read order, with another table between. If the first build
// moved the rows out, one of the two tables would lose its columns.
TEST(SchemaReaderTest, ATableReadTwiceIsBuiltWithItsColumnsBothTimes)
{
    SchemaReader::Catalog catalog = smallCatalog({10, 11, 10});
    const DatabaseSchema schema = catalog.Build(QStringLiteral("server"));
    ASSERT_EQ(schema.Tables().size(), 3u);
    EXPECT_EQ(schema.Tables()[2].FullName(), QStringLiteral("dbo.T10"));
    // Both builds have the whole columns: the rows are handed over only to the last one.
    for (const size_t t : {size_t(0), size_t(2)}) {
        const SchemaList<ColumnInfo> &columns = schema.Tables()[t].Columns();
        ASSERT_EQ(columns.size(), 2u) << t;
        for (size_t c = 0; c < 2; ++c) {
            // The size alone would not be enough: a row whose texts were moved away still counts
            // as a column, but with empty fields. So name and types are checked too.
            EXPECT_EQ(columns[c].Name(), QStringLiteral("C%1").arg(c + 1)) << t;
            EXPECT_EQ(columns[c].Type(), QStringLiteral("int")) << t;
            EXPECT_EQ(columns[c].BaseType(), QStringLiteral("int")) << t;
        }
    }
}

TEST(SchemaReaderTest, EveryBuiltColumnHasAListOfPropertiesOfItsOwn)
{
    // Lists compare by identity: no two columns, and no two builds of one table, may share one.
    SchemaReader::Catalog catalog = smallCatalog({10, 11, 10});
    const DatabaseSchema schema = catalog.Build(QStringLiteral("server"));
    std::vector<const void *> lists;
    for (const TableInfo &table : schema.Tables())
        for (const ColumnInfo &column : table.Columns())
            lists.push_back(column.ExtendedProperties().identity());
    // Three built tables with two columns each give six lists, although only four column rows were
    // added.
    ASSERT_EQ(lists.size(), 6u);
    // Sorting brings equal addresses next to each other, so adjacent_find reaches the end only
    // when no two are the same.
    std::sort(lists.begin(), lists.end());
    EXPECT_EQ(std::adjacent_find(lists.begin(), lists.end()), lists.end());
    // The property of the first column of table 10 is in both builds of it.
    for (const size_t t : {size_t(0), size_t(2)}) {
        const SchemaList<ExtendedProperty> &properties = schema.Tables()[t].Columns()[0].ExtendedProperties();
        ASSERT_EQ(properties.size(), 1u) << t;
        EXPECT_EQ(properties[0].Value(), QStringLiteral("sales")) << t;
    }
    // The two columns have the same content, built from one row. They are unequal because each has
    // a property list of its own.
    EXPECT_NE(schema.Tables()[0].Columns()[0], schema.Tables()[2].Columns()[0]);
}

TEST(SchemaReaderTest, ColumnsOfATableThatComeBackAfterAnothersFollowItsEarlierOnes)
{
    // Columns are gathered per table and filed when another table's begin; a table whose
    // columns come in two runs, and a build before assembly, see all of them in read order.
    SchemaReader::Catalog catalog = smallCatalog({10, 11});
    ColumnInfo::Fields late;
    late.Name = QStringLiteral("C3");
    late.Type = QStringLiteral("bigint");
    late.BaseType = QStringLiteral("int");
    // The fields are passed without a move, because the same object is changed below and added
    // again as C4. Its type and base type carry over to that column.
    catalog.AddColumn(10, 3, late);
    late.Name = QStringLiteral("C4");
    // The encryption type is empty on purpose: the group must come through as present with an
    // empty text in it, while C3, which has no encryption, must come through as null.
    late.Encryption = ColumnEncryption({.KeyName = QStringLiteral("CEK1"),
                                        .Type = QString(),
                                        .Algorithm = QStringLiteral("AEAD_AES_256_CBC_HMAC_SHA_256")});
    catalog.AddColumn(10, 4, late);

    // This build happens before assembly and must leave the rows in place, as Build() on the next
    // line needs them again. It also has to see C3 and C4, the run that was added last and that no
    // other table's columns have followed.
    const TableInfo early = catalog.BuildTable(10, catalog.TableRows.at(10));
    const DatabaseSchema schema = catalog.Build(QStringLiteral("server"));
    for (const TableInfo &table : {early, schema.Tables()[0]}) {
        const SchemaList<ColumnInfo> &columns = table.Columns();
        ASSERT_EQ(columns.size(), 4u);
        EXPECT_EQ(columns[0].Name(), QStringLiteral("C1"));
        EXPECT_EQ(columns[1].Name(), QStringLiteral("C2"));
        EXPECT_EQ(columns[2].Name(), QStringLiteral("C3"));
        EXPECT_EQ(columns[3].Name(), QStringLiteral("C4"));
        // Every field of a column comes through a build before assembly and the last one.
        EXPECT_EQ(columns[0].BaseType(), QStringLiteral("int"));
        EXPECT_EQ(columns[2].Type(), QStringLiteral("bigint"));
        EXPECT_EQ(columns[2].BaseType(), QStringLiteral("int"));
        EXPECT_EQ(columns[2].Encryption(), std::nullopt);
        ASSERT_TRUE(columns[3].Encryption().has_value());
        EXPECT_EQ(columns[3].Encryption()->KeyName(), QStringLiteral("CEK1"));
        EXPECT_EQ(columns[3].Encryption()->Type(), QString());
        EXPECT_EQ(columns[3].Encryption()->Algorithm(), QStringLiteral("AEAD_AES_256_CBC_HMAC_SHA_256"));
    }
    // Table 11 keeps its own two columns, so the late ones were filed under table 10 and not under
    // the table read just before them.
    EXPECT_EQ(schema.Tables()[1].Columns().size(), 2u);
    EXPECT_TRUE(catalog.ColumnRows.empty());
}

TEST(SchemaReaderTest, GeneratedCatalogAssemblesToTheSameSchema)
{
    // The whole text of a large schema (5,000 tables, 60,000 columns, keys, checks, views,
    // descriptions), as a digest: assembly that hands rows over rather than sharing them must
    // give every record the same fields.
    using vintrell::sql::testing::GeneratedCatalog;
    FixtureConnection connection(GeneratedCatalog::generate(load("catalog-onprem.json")));
    const QByteArray text = vintrell::sql::testing::SchemaDump::of(read(connection)).toUtf8();
    // The line count is the coarse check: a different number points to missing or extra records,
    // while an equal number with another digest points to a changed field. A change to the
    // generator or to the form of the dump alters the expected values too.
    EXPECT_EQ(text.count('\n'), 108042);
    EXPECT_EQ(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().toStdString(),
              "bb1b83887c32be572d793111514ca951836b58de74c68be7adddd93008c3de24");
}

// The getters do not convert: a column is read with the getter for its exact type or the call
// fails. This reads the database row of the catalog batch directly, without SchemaReader.
TEST(StrictGetterTest, WrongTypeNullAndRangeAreClearFailures)
{
    Fixture fixture = load("catalog-onprem.json");
    vintrell::sql::testing::FixtureReader reader(fixture.Batches[1]);
    // The label goes into the messages, and kindOf checks that they begin with it.
    reader.SetResultSetLabel(QStringLiteral("set 1 (database)"));
    // The reader has to stand on a row before a getter may be called.
    ASSERT_TRUE(syncWait(reader.ReadAsync({})));
    // Turns a call into the kind of error it raised, or nullopt when it succeeded. Expecting
    // nullopt below therefore means that the value could be read. Exceptions of another type pass
    // through and fail the test.
    const auto kindOf = [&](auto call) -> std::optional<ResultReadError::Kind> {
        try {
            call();
        } catch (const ResultReadError &error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Reading set 1 (database), column ")));
            return error.kind();
        }
        return std::nullopt;
    };
    using K = ResultReadError::Kind;
    EXPECT_EQ(kindOf([&] { reader.GetByte(2); }), std::nullopt); // tinyint
    // A tinyint would fit into an int, yet it is refused: a changed column type is to be noticed
    // and not quietly widened. The space set is read more loosely, as TableSpaceSetTest shows.
    EXPECT_EQ(kindOf([&] { reader.GetInt32(2); }), K::WrongType);
    EXPECT_EQ(kindOf([&] { reader.GetInt16(2); }), K::WrongType);
    EXPECT_EQ(kindOf([&] { reader.GetString(4); }), K::WrongType); // datetime
    EXPECT_EQ(kindOf([&] { reader.GetBoolean(13); }), K::WrongType); // text
    EXPECT_EQ(kindOf([&] { reader.GetString(5); }), K::NullValue);
    // The optional getter accepts NULL, but a value of the wrong type is still an error, as the
    // next line checks.
    EXPECT_EQ(kindOf([&] { reader.GetOptionalString(5); }), std::nullopt);
    EXPECT_EQ(kindOf([&] { reader.GetOptionalString(2); }), K::WrongType);
    EXPECT_EQ(kindOf([&] { reader.GetBoolean(28); }), K::NullValue); // query store NULL
    // A column number outside the row is reported as an invalid operation and not as a wrong type.
    // The negative number below gets the same answer, even for the simple question whether a value
    // is NULL.
    EXPECT_EQ(kindOf([&] { reader.GetInt32(34); }), K::InvalidOperation);
    EXPECT_EQ(kindOf([&] { reader.IsDBNull(-1); }), K::InvalidOperation);
    EXPECT_EQ(reader.GetDateTime(4), at("2023-11-20T08:00:00"));
}

} // namespace
