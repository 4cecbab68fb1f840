/*
 * Turns a schema description into the JSON fixture that the TDS test server loads. A catalog
 * layout read from disk supplies the shape of the answers, and MakeSchemaFixture clears the rows
 * of its catalog result sets and refills them from the description. Each table is written twice in
 * one pass: as catalog rows, where shapeOf works out the column sizes, and as a server table with
 * columns and initial rows. Numeric ids made up along the way tie the catalog rows of one table
 * together. A missing layout file or an unknown column type ends the build with an exception.
 */
#include "tests/engine/support/schemafixture.h"

#include "sql/tablescript.h"
#include "tests/sql/tds/server/serverwire.h"

#include <QtCore/QFile>

#include <map>
#include <stdexcept>

namespace vintrell::engine::testing {

using json = nlohmann::ordered_json;

namespace {

// The catalog batch's result sets that the description fills.
enum CatalogSet : size_t {
    // The values are positions in the layout's result list, so they must change together with that
    // file. Positions not named here stay in the fixture with no rows.
    Schemas = 2, Tables = 3, Columns = 4, Indexes = 5, IndexColumns = 6, ForeignKeys = 7, ForeignKeyColumns = 8,
    Checks = 9, Triggers = 14, Space = 23,
};

// One fixed time for tables and triggers, so the same description gives the same fixture on every
// run.
const char *const Created = "2024-01-15T09:30:00";
const char *const Collation = "SQL_Latin1_General_CP1_CI_AS";

struct Shape
{
    // Left empty by the tables and branches of shapeOf, which sets it last from the parsed base
    // type.
    QString name;
    int maxLength = 0; // bytes; -1 for max
    int precision = 0;
    int scale = 0;
};

// sys.columns' view of a type: its name, byte length, precision and scale.
Shape shapeOf(const QString &typeText)
{
    // Splits the text into base, length, precision and scale, so "decimal(10,2)" is looked up by
    // its base alone.
    const auto t = tds::testserver::ColumnType::Parse(typeText);
    const QString &b = t.base;
    // Display width of a time type: a scale above zero adds its digits and the decimal point.
    // datetime2(7) gives 19 + 8 = 27, datetime2(0) stays at 19.
    const auto fraction = [&](int base) { return base + (t.scale > 0 ? t.scale + 1 : 0); };
    // The time part takes 3, 4 or 5 bytes by scale. The date adds 3 and the date with offset 5, so
    // datetime2(7) takes 8 bytes and datetimeoffset(7) takes 10.
    const auto timeBytes = [&](int extra) { return (t.scale <= 2 ? 3 : t.scale <= 4 ? 4 : 5) + extra; };
    // Types whose sizes don't depend on arguments, as byte length, precision and scale. Precision
    // follows sys.columns: decimal digits for int, but bits for float and real.
    static const std::map<QString, Shape> fixed = {
        {QStringLiteral("int"), {{}, 4, 10, 0}},         {QStringLiteral("bigint"), {{}, 8, 19, 0}},
        {QStringLiteral("smallint"), {{}, 2, 5, 0}},     {QStringLiteral("tinyint"), {{}, 1, 3, 0}},
        {QStringLiteral("bit"), {{}, 1, 1, 0}},          {QStringLiteral("float"), {{}, 8, 53, 0}},
        {QStringLiteral("real"), {{}, 4, 24, 0}},        {QStringLiteral("money"), {{}, 8, 19, 4}},
        {QStringLiteral("smallmoney"), {{}, 4, 10, 4}},  {QStringLiteral("date"), {{}, 3, 10, 0}},
        {QStringLiteral("datetime"), {{}, 8, 23, 3}},    {QStringLiteral("smalldatetime"), {{}, 4, 16, 0}},
        {QStringLiteral("uniqueidentifier"), {{}, 16, 0, 0}}, {QStringLiteral("xml"), {{}, -1, 0, 0}},
        {QStringLiteral("text"), {{}, 16, 0, 0}},        {QStringLiteral("ntext"), {{}, 16, 0, 0}},
        {QStringLiteral("image"), {{}, 16, 0, 0}},
    };
    Shape s;
    // Types with arguments are computed: decimal(10,2) takes 9 bytes, and nvarchar(50) takes 100
    // because lengths count bytes. A negative length stays -1 instead of being doubled. An unknown
    // type throws, so a typo in a description fails at once.
    if (auto it = fixed.find(b); it != fixed.end())
        s = it->second;
    else if (b == QLatin1String("decimal") || b == QLatin1String("numeric"))
        s = {{}, t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17, t.precision, t.scale};
    else if (b == QLatin1String("time"))
        s = {{}, timeBytes(0), fraction(8), t.scale};
    else if (b == QLatin1String("datetime2"))
        s = {{}, timeBytes(3), fraction(19), t.scale};
    else if (b == QLatin1String("datetimeoffset"))
        s = {{}, timeBytes(5), fraction(26), t.scale};
    else if (b == QLatin1String("nvarchar") || b == QLatin1String("nchar"))
        s = {{}, t.length < 0 ? -1 : t.length * 2, 0, 0};
    else if (b == QLatin1String("varchar") || b == QLatin1String("char") || b == QLatin1String("varbinary") || b == QLatin1String("binary"))
        s = {{}, t.length, 0, 0};
    else
        throw std::invalid_argument("The schema description has a type the fixture cannot describe: " + typeText.toStdString());
    s.name = b;
    return s;
}

bool isText(const QString &base)
{
    // The suffix covers char, varchar, nchar and nvarchar. Only these and the two old text types
    // get a collation in the catalog; xml gets null.
    return base.endsWith(QLatin1String("char")) || base == QLatin1String("text") || base == QLatin1String("ntext");
}

json textOrNull(const QString &text)
{
    // Descriptions use an empty string for "none", which the catalog must report as NULL and not
    // as empty text.
    return text.isEmpty() ? json(nullptr) : json(text.toStdString());
}

json catalogLayout()
{
    // CATALOG_LAYOUT must be a string literal macro, since it is also joined into the error
    // message below.
    QFile file(QStringLiteral(CATALOG_LAYOUT));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The catalog layout " CATALOG_LAYOUT " cannot be read.");
    const QByteArray bytes = file.readAll();
    return json::parse(bytes.constData(), bytes.constData() + bytes.size());
}

} // namespace

QString TableDescription::quotedName() const
{
    return sql::TableScript::QuoteName(schema, name);
}

QString TableDescription::collation(const QString &column) const
{
    // The lookup is exact, letter case included; a name that isn't found falls back to the default
    // collation.
    const auto found = collations.find(column);
    return found == collations.end() ? QString::fromLatin1(Collation) : found->second;
}

json MakeSchemaFixture(const SchemaDescription &description)
{
    json layout = catalogLayout();
    // These references point into layout. An ordered_json object stores its members in a vector,
    // so adding a key to layout while they are in use could leave them dangling.
    json &queries = layout["queries"];
    json &sets = queries[1]["results"];
    // The result sets before Schemas keep the rows of the layout file; all later ones start empty.
    for (size_t i = Schemas; i < sets.size(); ++i)
        sets[i]["rows"] = json::array();
    // Rows are positional: the values must follow the column order of the layout's result set.
    // Callers use json::array so that a brace list can't be taken for an object.
    auto add = [&](CatalogSet set, json row) { sets[set]["rows"].push_back(std::move(row)); };

    // dbo is always present with id 1. New schemas get 5, 6 and so on; emplace ignores a repeated
    // name and the size doesn't grow, so no number is skipped.
    std::map<QString, int> schemaIds{{QStringLiteral("dbo"), 1}};
    for (const TableDescription &t : description.tables)
        schemaIds.emplace(t.schema, int(schemaIds.size()) + 4);
    for (const auto &[name, id] : schemaIds)
        add(Schemas, json::array({id, name.toStdString(), "dbo"}));

    json serverTables = json::array();
    // Foreign keys and triggers share this counter. Table ids start at 1000, so the two ranges
    // stay apart for up to 4000 tables.
    int nextObject = 5000;
    for (size_t ti = 0; ti < description.tables.size(); ++ti) {
        const TableDescription &t = description.tables[ti];
        const int id = 1000 + int(ti);
        const std::string schema = t.schema.toStdString(), name = t.name.toStdString();
        add(Tables, json::array({id, schema, name, Created, Created, "PRIMARY", false, "NON_TEMPORAL_TABLE", nullptr, false,
                                 false, false, false, nullptr, nullptr, nullptr, nullptr, nullptr}));
        json columns = json::array();
        for (size_t ci = 0; ci < t.columns.size(); ++ci) {
            const ColumnDescription &c = t.columns[ci];
            const Shape s = shapeOf(c.type);
            const bool hasDefault = !c.defaultDefinition.isEmpty();
            const std::string defaultName = ("DF_" + t.name + "_" + c.name).toStdString();
            // The catalog row carries seed and increment as text, while the server column below
            // takes them as numbers.
            add(Columns, json::array({id, int(ci) + 1, c.name.toStdString(), s.name.toStdString(), "sys", false, s.maxLength,
                                      s.precision, s.scale, c.nullable, c.identity.has_value(),
                                      c.identity ? json(std::to_string(c.identity->seed)) : json(nullptr),
                                      c.identity ? json(std::to_string(c.identity->increment)) : json(nullptr),
                                      textOrNull(c.computed), false, hasDefault ? json(defaultName) : json(nullptr),
                                      textOrNull(c.defaultDefinition), isText(s.name) ? json(t.collation(c.name).toStdString()) : json(nullptr), false,
                                      false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}));
            json column = {{"name", c.name.toStdString()}, {"type", c.type.toStdString()}, {"nullable", c.nullable}};
            if (!c.computed.isEmpty())
                column["computed"] = true;
            // Written only for a collation the description names; the catalog row above has the
            // default filled in.
            if (t.collations.count(c.name))
                column["collation"] = t.collations.at(c.name).toStdString();
            if (c.identity) {
                json identity = {{"seed", c.identity->seed}, {"increment", c.identity->increment}};
                // Left out when no value was handed out yet, which differs from a last value of 0.
                if (c.identity->last)
                    identity["last"] = *c.identity->last;
                column["identity"] = identity;
            }
            columns.push_back(std::move(column));
        }
        int indexId = 1;
        // Every index added here is unique. Ids count up per table in the order of the calls, and
        // the key rows refer to their index by table id and index id, so the increment must come
        // after them.
        auto addIndex = [&](const QString &indexName, const QStringList &keys, bool primary, const QString &filter) {
            add(Indexes, json::array({id, indexId, indexName.toStdString(), primary ? "CLUSTERED" : "NONCLUSTERED", true, primary,
                                      false, false, textOrNull(filter)}));
            for (const QString &k : keys)
                add(IndexColumns, json::array({id, indexId, k.toStdString(), false, false}));
            ++indexId;
        };
        // Added first so that the primary key gets index id 1.
        if (!t.primaryKey.isEmpty())
            addIndex(t.primaryKeyName, t.primaryKey, true, QString());
        for (const IndexDescription &u : t.uniqueIndexes)
            addIndex(u.name, u.columns, false, u.filter);
        for (const ForeignKeyDescription &f : t.foreignKeys) {
            const int fk = nextObject++;
            add(ForeignKeys, json::array({fk, id, f.name.toStdString(), f.referencedSchema.toStdString(),
                                          f.referencedTable.toStdString(), f.onDelete.toStdString(), "NO_ACTION", false, false}));
            // Columns pair up by position. value(i) gives an empty name when the referenced list
            // is shorter, where indexing would be out of bounds.
            for (qsizetype i = 0; i < f.columns.size(); ++i)
                add(ForeignKeyColumns, json::array({fk, f.columns[i].toStdString(), f.referencedColumns.value(i).toStdString()}));
        }
        for (const CheckDescription &k : t.checks)
            add(Checks, json::array({id, k.name.toStdString(), textOrNull(k.column), k.definition.toStdString(), false}));
        for (const TriggerDescription &g : t.triggers) {
            // The multi-argument arg fills all places in one pass, so a percent sign in a name
            // isn't taken for a placeholder. The body only returns, as the catalog needs just a
            // definition text.
            const QString definition = QStringLiteral("CREATE TRIGGER %1 ON %2 %3 %4 AS RETURN;")
                                           .arg(sql::TableScript::QuoteName(t.schema, g.name), t.quotedName(),
                                                g.insteadOf ? QStringLiteral("INSTEAD OF") : QStringLiteral("AFTER"),
                                                g.events.join(QStringLiteral(", ")));
            add(Triggers, json::array({nextObject++, schema, g.name.toStdString(), (t.schema + QLatin1Char('.') + t.name).toStdString(),
                                       g.insteadOf, g.disabled, Created, Created, definition.toStdString(),
                                       g.events.join(QLatin1Char(',')).toStdString()}));
        }
        // The row count comes from the initial rows, so catalog and server table agree; the other
        // figures are the same for every table.
        add(Space, json::array({id, qint64(t.rows.size()), 9, 9, 8}));
        // columns is moved from here and must not be used afterwards; the rows are copied because
        // the description is const.
        serverTables.push_back({{"name", t.quotedName().toStdString()}, {"columns", std::move(columns)}, {"rows", t.rows}});
    }
    return json{{"queries", queries}, {"tables", std::move(serverTables)}};
}

} // namespace vintrell::engine::testing
