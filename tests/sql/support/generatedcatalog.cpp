/*
 * Builds a large synthetic catalog reply from a small recorded one and can write a fixture out as
 * JSON. The generator keeps the recorded batch texts and column layouts and replaces the rows, so
 * the same commands match but return many more objects. Values are derived from loop counters,
 * which makes the output repeatable and lets rows in different result sets refer to each other by
 * computed ids. Result sets are addressed by position, so the layout has to keep its order of sets
 * and columns.
 */
#include "tests/sql/support/generatedcatalog.h"

namespace vintrell::sql::testing {

namespace {

constexpr int Tables = GeneratedCatalog::Tables;
constexpr int ColumnsPerTable = GeneratedCatalog::ColumnsPerTable;
constexpr int Schemas = GeneratedCatalog::Schemas;
constexpr int Views = GeneratedCatalog::Views;

// Gives both arms of a conditional the type SqlValue, since a bare QString and the SqlValue null
// below would not be the same type.
SqlValue text(const QString &value) { return value; }

struct ColumnShape
{
    const char16_t *name;
    const char16_t *type;
    qint16 length;
    quint8 precision;
    quint8 scale;
    bool nullable;
};

// The position gives the column id, counted from 1, and generate() refers to entries by index and
// by name: 0 is the key and 4 carries the default. Reordering or renaming entries means changing
// those places too. If ColumnsPerTable were larger than this list, the remaining entries would be
// zeroed and have null names.
const ColumnShape Shapes[ColumnsPerTable] = {
    {u"Id", u"int", 4, 10, 0, false},
    {u"Name", u"nvarchar", 200, 0, 0, false},
    {u"Email", u"nvarchar", 400, 0, 0, true},
    {u"Amount", u"decimal", 9, 18, 2, false},
    {u"CreatedAt", u"datetime2", 8, 27, 7, false},
    {u"IsActive", u"bit", 1, 1, 0, false},
    {u"Counter", u"bigint", 8, 19, 0, true},
    {u"RowKey", u"uniqueidentifier", 16, 0, 0, false},
    {u"Code", u"char", 10, 0, 0, true},
    {u"Notes", u"nvarchar", -1, 0, 0, true},
    {u"ParentId", u"int", 4, 10, 0, true},
    {u"Score", u"float", 8, 53, 0, true},
};

} // namespace

// The layout needs at least two batches, and the second at least 24 result sets, because set 23 is
// filled below. These are indexed without a check.
Fixture GeneratedCatalog::generate(const Fixture &layout)
{
    Fixture fixture;
    fixture.DataSource = layout.DataSource;
    fixture.Batches.push_back(layout.Batches[0]);
    // Batches are shared and constant, so the second is copied before its rows change and the
    // caller's layout stays as it was. The first is reused by pointer.
    auto catalog = std::make_shared<FixtureBatch>(*layout.Batches[1]);
    std::vector<FixtureResult> &sets = catalog->Results;
    // Rows go but columns stay, since readers take names and types from them. Sets 0 and 1 keep
    // the layout's rows, and sets not refilled below, such as 10 and 13 to 21, are left empty.
    for (size_t i = 2; i < sets.size(); ++i)
        sets[i].Rows.clear();

    const SqlValue created = DateTime(2024, 1, 15, 9, 30, 0);
    const SqlValue yes = true, no = false, null = std::monostate{};
    const QString collation = QStringLiteral("SQL_Latin1_General_CP1_CI_AS");

    for (int s = 0; s < Schemas; ++s)
        sets[2].Rows.push_back({qint32(5 + s), text(QStringLiteral("S%1").arg(s)), text(QStringLiteral("dbo"))});

    // Tables in schema, then name order; object ids follow that order.
    for (int t = 0; t < Tables; ++t) {
        // Tables count from 100000, foreign keys from 200000 and views from 300000, so the id
        // ranges stay apart as long as there are no more than 100000 tables.
        const qint32 id = 100000 + t;
        // Integer division puts equal runs of tables in each schema: at 10 tables per schema,
        // table 25 lands in S2. Tables has to be a multiple of Schemas, or the last tables would
        // name a schema that set 2 does not list.
        const QString schema = QStringLiteral("S%1").arg(t / (Tables / Schemas));
        const QString name = QStringLiteral("Table%1").arg(t, 5, 10, QLatin1Char('0'));
        sets[3].Rows.push_back({id, schema, name, created, created, text(QStringLiteral("PRIMARY")), no,
                                text(QStringLiteral("NON_TEMPORAL_TABLE")), null, no, no, no, no, null,
                                null, null, null, null});
        for (int c = 0; c < ColumnsPerTable; ++c) {
            const ColumnShape &shape = Shapes[c];
            // Matches nvarchar as well as char, so Name, Email, Code and Notes get a collation and
            // the other columns get null.
            const bool isText = QStringView(shape.type).contains(u"char");
            // Values are matched to the set's columns by position. The casts matter as well,
            // because they fix which SqlValue alternative a reader of the row will see.
            sets[4].Rows.push_back({id, qint32(c + 1), QString::fromUtf16(shape.name),
                                    QString::fromUtf16(shape.type), text(QStringLiteral("sys")), no,
                                    shape.length, shape.precision, shape.scale, SqlValue(shape.nullable),
                                    SqlValue(c == 0), c == 0 ? text(QStringLiteral("1")) : null,
                                    c == 0 ? text(QStringLiteral("1")) : null, null, no,
                                    c == 4 ? text(QStringLiteral("DF_%1_CreatedAt").arg(name)) : null,
                                    c == 4 ? text(QStringLiteral("(sysutcdatetime())")) : null,
                                    isText ? SqlValue(collation) : null, no, no, null, null, null,
                                    null, null, null});
        }
        sets[5].Rows.push_back({id, qint32(1), QStringLiteral("PK_%1").arg(name), text(QStringLiteral("CLUSTERED")),
                                yes, yes, no, no, null});
        // The index ids 1 and 2 given here are what the set 6 rows below use to attach their
        // columns to the right index.
        sets[5].Rows.push_back({id, qint32(2), QStringLiteral("IX_%1_Name").arg(name),
                                text(QStringLiteral("NONCLUSTERED")), no, no, no, no, null});
        sets[6].Rows.push_back({id, qint32(1), text(QStringLiteral("Id")), no, no});
        sets[6].Rows.push_back({id, qint32(2), text(QStringLiteral("Name")), no, no});
        sets[6].Rows.push_back({id, qint32(2), text(QStringLiteral("Email")), no, yes});
        // Each table refers to the one before it, which makes a single chain: Table00002 points to
        // Table00001, and Table00000 has no parent. The parent's schema is computed separately
        // because the first table of a schema points back into the previous one.
        if (t > 0) {
            const QString parent = QStringLiteral("Table%1").arg(t - 1, 5, 10, QLatin1Char('0'));
            const QString parentSchema = QStringLiteral("S%1").arg((t - 1) / (Tables / Schemas));
            sets[7].Rows.push_back({qint32(200000 + t), id, QStringLiteral("FK_%1_%2").arg(name, parent),
                                    parentSchema, parent, text(QStringLiteral("NO_ACTION")),
                                    text(QStringLiteral("NO_ACTION")), no, no});
        }
        // Tables 0, 5, 10 and so on get a check constraint, so the data has tables with and
        // without one.
        if (t % 5 == 0)
            sets[9].Rows.push_back({id, QStringLiteral("CK_%1_Amount").arg(name), text(QStringLiteral("Amount")),
                                    text(QStringLiteral("([Amount]>=(0))")), no});
        sets[23].Rows.push_back({id, qint64(t * 10), qint64(16), qint64(12), qint64(8)});
    }
    // Starts at 1 and repeats the 200000 + t ids, so each foreign key in set 7 gets exactly one
    // column pair here.
    for (int t = 1; t < Tables; ++t)
        sets[8].Rows.push_back({qint32(200000 + t), text(QStringLiteral("ParentId")), text(QStringLiteral("Id"))});

    for (int v = 0; v < Views; ++v) {
        // The same rule as for tables applies to the schema below: Views has to be a multiple of
        // Schemas for the names to stay within S0 to the last schema.
        const qint32 id = 300000 + v;
        sets[11].Rows.push_back({id, text(QStringLiteral("S%1").arg(v / (Views / Schemas))),
                                 QStringLiteral("View%1").arg(v, 4, 10, QLatin1Char('0')),
                                 text(QStringLiteral("VIEW")), created, created,
                                 QStringLiteral("CREATE VIEW v%1 AS SELECT 1 AS Id").arg(v), no, yes, yes, null});
        for (int c = 0; c < 3; ++c)
            sets[12].Rows.push_back({id, qint32(c + 1), QStringLiteral("C%1").arg(c), text(QStringLiteral("int")),
                                     text(QStringLiteral("sys")), no, qint16(4), quint8(10), quint8(0), yes, no, null});
    }

    // Descriptions: every table and every other column; sorted by class, major, minor, name.
    for (int t = 0; t < Tables; ++t) {
        const qint32 id = 100000 + t;
        // Here 0 stands for the table itself and other values are column ids, which count from 1;
        // hence the <=. With twelve columns this gives 0, 2, 4 and on to 12, seven rows per table.
        for (int c = 0; c <= ColumnsPerTable; c += 2)
            sets[22].Rows.push_back({quint8(1), id, qint32(c), text(QStringLiteral("MS_Description")),
                                     QStringLiteral("Description of %1.%2").arg(t).arg(c)});
    }
    // Sets 16-21 keep no rows; set 1 and 2 keep the template's.
    fixture.Batches.push_back(std::move(catalog));
    return fixture;
}

// Writes the text, match mode and results of each batch in the form Fixture::parse() reads. The
// data source is left out, so parsing the output gives "localhost", and batch names and errors are
// not written either.
nlohmann::ordered_json GeneratedCatalog::serverFixture(const Fixture &fixture)
{
    using Json = nlohmann::ordered_json;
    Json queries = Json::array();
    for (const auto &batch : fixture.Batches) {
        Json results = Json::array();
        for (const FixtureResult &set : batch->Results) {
            Json columns = Json::array();
            // Json turns a list of pairs that each begin with a string into an object, so this
            // appends one object with two keys.
            for (const FixtureColumn &c : set.Columns)
                columns.push_back({{"name", c.Name.toStdString()}, {"type", c.Type.toStdString()}});
            Json rows = Json::array();
            for (const auto &row : set.Rows) {
                Json values = Json::array();
                for (const SqlValue &value : row)
                    values.push_back(std::visit(
                        [](const auto &v) -> Json {
                            using T = std::decay_t<decltype(v)>;
                            // These branches mirror cell(): null, date-time text and 0x-prefixed
                            // hex are the forms it reads back. Date-times keep three fractional
                            // digits. Numbers and booleans fall through to the last branch and
                            // become plain JSON values.
                            if constexpr (std::is_same_v<T, std::monostate>)
                                return nullptr;
                            else if constexpr (std::is_same_v<T, QString>)
                                return v.toStdString();
                            else if constexpr (std::is_same_v<T, DateTime>)
                                return v.ToString(u"yyyy-MM-ddTHH:mm:ss.fff").toStdString();
                            else if constexpr (std::is_same_v<T, QByteArray>)
                                return "0x" + v.toHex().toStdString();
                            else
                                return v;
                        },
                        value));
                rows.push_back(std::move(values));
            }
            results.push_back({{"columns", std::move(columns)}, {"rows", std::move(rows)}});
        }
        queries.push_back({{"text", batch->Text.toStdString()},
                           {"match", batch->Prefix ? "prefix" : "exact"},
                           {"results", std::move(results)}});
    }
    // The double braces make a list holding one pair, which becomes an object; with single braces
    // the result would be a two-element array.
    return Json{{"queries", std::move(queries)}};
}

} // namespace vintrell::sql::testing
