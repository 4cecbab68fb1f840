// A schema description made into a test server fixture and read back through the SQL service's
// real schema read: the same tables, columns, keys, indexes, checks, triggers and row counts,
// names with ".", "]", spaces and non-ASCII letters included; and the server's tables answer
// the engine's reads under the same quoted names.

#include "sql/sqlpasswords.h"
#include "sql/sqlservice.h"
#include "tests/core/support/memorysecretstore.h"
#include "tests/engine/support/schemafixture.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine::testing;
using vintrell::tds::testing::ServerUnderTest;
using json = nlohmann::ordered_json;

namespace {

// Builds two linked tables. `customers` leaves its schema at the description's default, and the
// foreign key of `lines` names that schema as dbo, so the two must agree. The tests pick the
// tables by position, so `customers` must stay first and `lines` second.
SchemaDescription awkwardShop()
{
    TableDescription customers;
    customers.name = QStringLiteral("Kunden ä]1");
    // Each entry gives name, type, nullable, identity, default and computed definition, in that
    // order. The identity of `Id` is seed 1, increment 1 and last value 3, which matches the three
    // rows below.
    customers.columns = {
        {QStringLiteral("Id"), QStringLiteral("int"), false, IdentityDescription{1, 1, 3}, {}, {}},
        {QStringLiteral("Name.Full"), QStringLiteral("nvarchar(60)"), false, {}, {}, {}},
        {QStringLiteral("Email"), QStringLiteral("varchar(100)"), true, {}, {}, {}},
        {QStringLiteral("Created"), QStringLiteral("datetime2(3)"), false, {}, QStringLiteral("(sysutcdatetime())"), {}},
        {QStringLiteral("Total"), QStringLiteral("decimal(10,2)"), true, {}, {}, {}},
        {QStringLiteral("Label"), QStringLiteral("nvarchar(60)"), true, {}, {}, QStringLiteral("(upper([Name.Full]))")},
    };
    customers.primaryKeyName = QStringLiteral("PK_Kunden");
    customers.primaryKey = {QStringLiteral("Id")};
    // Email may be NULL, and the filter keeps such rows out of the index, so Bob's missing address
    // takes no place in it.
    customers.uniqueIndexes = {{QStringLiteral("UX_Kunden]Email"), {QStringLiteral("Email")}, QStringLiteral("([Email] IS NOT NULL)")}};
    customers.checks = {{QStringLiteral("CK_Total"), QStringLiteral("Total"), QStringLiteral("([Total]>=(0))")}};
    // The two flags stand for INSTEAD OF and disabled: the first test expects this trigger to read
    // back as disabled and not as INSTEAD OF.
    customers.triggers = {{QStringLiteral("trg Kunden.Insert"), {QStringLiteral("INSERT"), QStringLiteral("UPDATE")}, false, true}};
    // Every row holds one value per column in column order, so the computed `Label` still needs
    // its null at the end. Decimals are written as text to keep their scale, as in "1.50".
    customers.rows = json::array({json::array({1, "Ada", "ada@example.com", "2024-01-02T03:04:05.678", "1.50", nullptr}),
                                  json::array({2, "Bob", nullptr, "2024-02-03T00:00:00", "2.00", nullptr}),
                                  json::array({3, "Zoë", "zoe@example.com", "2024-03-04T05:06:07", "0.00", nullptr})});

    TableDescription lines;
    lines.schema = QStringLiteral("Sales.Q1 é");
    lines.name = QStringLiteral("Order Lines");
    // The identity has no last value although two rows exist. The second test relies on that
    // difference: it expects NULL for the last value and 110 for the largest key.
    lines.columns = {
        {QStringLiteral("Line Id"), QStringLiteral("bigint"), false, IdentityDescription{100, 10, std::nullopt}, {}, {}},
        {QStringLiteral("Kunde"), QStringLiteral("int"), false, {}, {}, {}},
        {QStringLiteral("Amount"), QStringLiteral("money"), true, {}, {}, {}},
    };
    lines.primaryKeyName = QStringLiteral("PK_Order Lines");
    lines.primaryKey = {QStringLiteral("Line Id")};
    lines.foreignKeys = {{QStringLiteral("FK_Lines.Kunden"), {QStringLiteral("Kunde")}, QStringLiteral("dbo"),
                          QStringLiteral("Kunden ä]1"), {QStringLiteral("Id")}, QStringLiteral("CASCADE")}};
    // The keys 100 and 110 follow seed 100 and increment 10, and the references 1 and 3 are both
    // ids of `customers`.
    lines.rows = json::array({json::array({100, 1, "9.9900"}), json::array({110, 3, nullptr})});
    return SchemaDescription{{customers, lines}};
}

// Matches schema and name exactly, case included, so the test does not depend on the order in
// which the read returns tables. Gives null when no table matches, which the caller must check
// before using the result.
const sql::TableInfo *findTable(const sql::DatabaseSchema &schema, const TableDescription &t)
{
    for (const sql::TableInfo &table : schema.Tables())
        if (table.Schema() == t.schema && table.Name() == t.name)
            return &table;
    return nullptr;
}

// Keeps the key order, so comparing the result with a description also catches columns that come
// back in the wrong order.
QStringList names(const std::vector<sql::IndexColumn> &columns)
{
    QStringList out;
    for (const sql::IndexColumn &c : columns)
        out << c.Name();
    return out;
}

// Copies any list of strings into a QStringList, so that lists of another type can be compared
// with the description's in one EXPECT_EQ.
template <class List>
QStringList texts(const List &list)
{
    QStringList out;
    for (const QString &s : list)
        out << s;
    return out;
}

} // namespace

TEST(SchemaFixture, TheDescriptionReadsBackThroughTheSchemaRead)
{
    const SchemaDescription description = awkwardShop();
    ServerUnderTest server(MakeSchemaFixture(description));
    auto passwords = std::make_shared<sql::SqlPasswords>(std::make_shared<vintrell::testing::MemorySecretStore>());
    const QString address = server.options().dataSource;
    // The target below carries an address and a user but no password. The service has to find it
    // in this store, so it is saved first, under the same address and user.
    passwords->Set(address, server.user, server.password, false);
    sql::SqlServiceSettings settings;
    // The test certificates come from their own authority, which the service has to be told to
    // trust.
    settings.trustedCaPem = tds::testing::certificates().caPem;
    sql::SqlService service(nullptr, passwords, settings);
    const sql::DatabaseSchema schema = tds::testing::run(
        service.ReadSchemaAsync(sql::SqlTarget(address, QStringLiteral("Sales"), sql::SqlSignIn::SqlLogin, false, server.user), {}));

    // With the count equal and each described table found by name below, an extra table fails the
    // test as surely as a missing one.
    ASSERT_EQ(schema.Tables().size(), description.tables.size());
    for (const TableDescription &t : description.tables) {
        SCOPED_TRACE(t.quotedName().toStdString());
        const sql::TableInfo *table = findTable(schema, t);
        ASSERT_TRUE(table);
        // This has to stop the test rather than just report, because the loop reads both lists
        // with the same index.
        ASSERT_EQ(table->Columns().size(), t.columns.size());
        for (size_t i = 0; i < t.columns.size(); ++i) {
            const ColumnDescription &want = t.columns[i];
            const sql::ColumnInfo &got = table->Columns()[i];
            SCOPED_TRACE(want.name.toStdString());
            EXPECT_EQ(got.Name(), want.name);
            EXPECT_EQ(got.Type(), want.type);
            EXPECT_EQ(got.Nullable(), want.nullable);
            EXPECT_EQ(got.IsIdentity(), want.identity.has_value());
            if (want.identity) {
                // The read gives seed and increment as text, so the numbers are turned into
                // strings first: 100 and 10 for `Line Id`. The last value is not compared here.
                EXPECT_EQ(got.IdentitySeed(), QString::number(want.identity->seed));
                EXPECT_EQ(got.IdentityIncrement(), QString::number(want.identity->increment));
            }
            // A column without a default has no value on the read side and an empty string in the
            // description; `value_or` makes the two equal. The computed definition is treated the
            // same way.
            EXPECT_EQ(got.Default().value_or(QString()), want.defaultDefinition);
            EXPECT_EQ(got.Computed().value_or(QString()), want.computed);
        }
        ASSERT_TRUE(table->PrimaryKey());
        EXPECT_EQ(table->PrimaryKey()->Name(), t.primaryKeyName);
        EXPECT_EQ(names(table->PrimaryKey()->KeyColumns()), t.primaryKey);
        // Looked up by name, since the list may also hold the primary key's index. An index that
        // the description does not mention is therefore no failure here.
        for (const IndexDescription &u : t.uniqueIndexes) {
            bool found = false;
            for (const sql::IndexInfo &index : table->Indexes())
                if (index.Name() == u.name) {
                    found = true;
                    EXPECT_TRUE(index.IsUnique());
                    EXPECT_FALSE(index.IsPrimaryKey());
                    EXPECT_EQ(index.Filter().value_or(QString()), u.filter);
                    EXPECT_EQ(names(index.KeyColumns()), u.columns);
                }
            EXPECT_TRUE(found) << u.name.toStdString();
        }
        // Foreign keys, like the checks below, are compared by position. A table described with
        // several needs them in the order in which the read returns them.
        ASSERT_EQ(table->ForeignKeys().size(), t.foreignKeys.size());
        for (size_t i = 0; i < t.foreignKeys.size(); ++i) {
            const sql::ForeignKeyInfo &fk = table->ForeignKeys()[i];
            EXPECT_EQ(fk.Name(), t.foreignKeys[i].name);
            EXPECT_EQ(texts(fk.Columns()), t.foreignKeys[i].columns);
            EXPECT_EQ(fk.ReferencedSchema(), t.foreignKeys[i].referencedSchema);
            EXPECT_EQ(fk.ReferencedTable(), t.foreignKeys[i].referencedTable);
            EXPECT_EQ(texts(fk.ReferencedColumns()), t.foreignKeys[i].referencedColumns);
            EXPECT_EQ(fk.OnDelete(), t.foreignKeys[i].onDelete);
        }
        ASSERT_EQ(table->CheckConstraints().size(), t.checks.size());
        for (size_t i = 0; i < t.checks.size(); ++i) {
            EXPECT_EQ(table->CheckConstraints()[i].Name(), t.checks[i].name);
            EXPECT_EQ(table->CheckConstraints()[i].Column().value_or(QString()), t.checks[i].column);
            EXPECT_EQ(table->CheckConstraints()[i].Definition(), t.checks[i].definition);
        }
        // The row counts come from the space figures and not from a query on the table: 3 for
        // `customers` and 2 for `lines`.
        ASSERT_TRUE(table->Space());
        EXPECT_EQ(table->Space()->Rows(), qint64(t.rows.size()));
    }

    const TableDescription &customers = description.tables[0];
    // Only `customers` describes a trigger, so the whole database must show exactly one.
    ASSERT_EQ(schema.Triggers().size(), 1u);
    const sql::TriggerInfo &trigger = schema.Triggers()[0];
    EXPECT_EQ(trigger.Name(), customers.triggers[0].name);
    EXPECT_EQ(trigger.Schema(), customers.schema);
    // The parent comes back as schema and name joined by a dot, without brackets, unlike
    // `quotedName`.
    EXPECT_EQ(trigger.Parent(), customers.schema + QLatin1Char('.') + customers.name);
    EXPECT_EQ(texts(trigger.Events()), customers.triggers[0].events);
    EXPECT_TRUE(trigger.IsDisabled());
    EXPECT_FALSE(trigger.IsInsteadOf());
}

TEST(SchemaFixture, TheServersTablesAnswerUnderTheQuotedNames)
{
    const SchemaDescription description = awkwardShop();
    ServerUnderTest server(MakeSchemaFixture(description));
    auto c = server.open();
    const TableDescription &lines = description.tables[1];
    EXPECT_EQ(lines.quotedName(), QStringLiteral("[Sales.Q1 é].[Order Lines]"));
    using tds::testing::readAll;
    // The rows come back ordered by `Kunde`, and a NULL amount appears as the text NULL.
    EXPECT_EQ(readAll(*c, tds::SqlCommand(QStringLiteral("SELECT TOP (1000000) [Kunde], [Amount] FROM ") + lines.quotedName()
                                          + QStringLiteral(" WHERE [Kunde] IS NOT NULL ORDER BY [Kunde]"))),
              (QList<QStringList>{{"1", "9.9900"}, {"3", "NULL"}}));
    // The quoted name is used in two ways: pasted into the subquery as SQL, and passed as the
    // value of @table, where OBJECT_ID has to resolve the brackets itself.
    const QString facts = QStringLiteral("SELECT CAST(last_value AS bigint), CAST(seed_value AS bigint), CAST(increment_value AS "
                                         "bigint), (SELECT CAST(MAX([Line Id]) AS bigint) FROM %1) FROM sys.identity_columns "
                                         "WHERE object_id = OBJECT_ID(@table)")
                              .arg(lines.quotedName());
    EXPECT_EQ(readAll(*c, tds::SqlCommand(facts, {tds::SqlParameter{QStringLiteral("@table"), tds::SqlType::NVarChar,
                                                                     lines.quotedName(), 4000}})),
              (QList<QStringList>{{"NULL", "100", "10", "110"}}));
    const TableDescription &customers = description.tables[0];
    // TOP applies after the ordering, so of Ada, Bob and Zoë the first two remain.
    EXPECT_EQ(readAll(*c, tds::SqlCommand(QStringLiteral("SELECT TOP (2) [Name.Full] FROM ") + customers.quotedName()
                                          + QStringLiteral(" WHERE [Name.Full] IS NOT NULL ORDER BY [Name.Full]"))),
              (QList<QStringList>{{"Ada"}, {"Bob"}}));
    EXPECT_EQ(server.server->tableRows(customers.quotedName()).size(), 3u);
}
