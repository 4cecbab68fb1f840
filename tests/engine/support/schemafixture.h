#pragma once

// A database described in a few lines of C++, made into one fixture of the TDS test server: the
// answers to the schema reader's server-properties and catalog batches, and the server's tables
// with their initial rows. The engine's tests and benchmarks describe the database they fill
// instead of writing catalog rows by hand.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <vector>

namespace vintrell::engine::testing {

struct IdentityDescription
{
    qint64 seed = 1;
    qint64 increment = 1;
    /// The last value handed out; none when the identity never handed one out.
    std::optional<qint64> last;
};

struct ColumnDescription
{
    QString name;
    QString type;      // SQL type text: "int", "nvarchar(50)", "decimal(10,2)", "varchar(max)"
    bool nullable = true;
    std::optional<IdentityDescription> identity;
    QString defaultDefinition; // "(getdate())"; empty for none
    QString computed;          // the computed column's definition; empty for a stored column
};

struct IndexDescription
{
    QString name;
    QStringList columns;
    QString filter; // empty for none
};

struct ForeignKeyDescription
{
    QString name;
    QStringList columns;
    QString referencedSchema;
    QString referencedTable;
    QStringList referencedColumns;
    QString onDelete = QStringLiteral("NO_ACTION");
};

struct CheckDescription
{
    QString name;
    QString column; // empty for a table-level check
    QString definition;
};

struct TriggerDescription
{
    QString name;
    QStringList events = {QStringLiteral("INSERT")};
    bool insteadOf = false;
    bool disabled = false;
};

struct TableDescription
{
    QString schema = QStringLiteral("dbo");
    QString name;
    std::vector<ColumnDescription> columns;
    QString primaryKeyName; // with `primaryKey`: a clustered primary key
    QStringList primaryKey;
    std::vector<IndexDescription> uniqueIndexes;
    std::vector<ForeignKeyDescription> foreignKeys;
    std::vector<CheckDescription> checks;
    std::vector<TriggerDescription> triggers;
    /// Collations of text columns by column name; the others take SQL_Latin1_General_CP1_CI_AS.
    std::map<QString, QString> collations;
    /// Initial rows, one value per column in the value forms of the test server's result sets
    /// (numbers, booleans, null, text; decimals and dates as text).
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();

    /// The quoted two-part name, as the engine and the test server write it.
    QString quotedName() const;
    /// The collation of a text column (named exactly as in `columns`).
    QString collation(const QString &column) const;
};

struct SchemaDescription
{
    std::vector<TableDescription> tables;
};

/// The test server fixture of the description: "queries" answering the schema reader's two
/// batches (the result-set layouts of the SQL module's on-premises catalog fixture, each table's
/// space row giving its initial row count) and "tables" with their columns and rows.
nlohmann::ordered_json MakeSchemaFixture(const SchemaDescription &description);

} // namespace vintrell::engine::testing
