/*
 * Turns a parsed JSON tree into the project file's transfer records and such records back into a
 * JSON tree. Reading goes down from the root through tables and columns to single values, and each
 * step extends the JSON path that a type error is reported with. Only the JSON type and
 * representable range of a value are judged here; whether the settings make sense together is left
 * to the caller. Writing takes the same steps in the other direction, so a field added on one side
 * needs its counterpart on the other. No state is kept between calls.
 */
#include "engine/project/plentorprojectjsoncontext.h"

#include "core/jsonfields.h"
#include "core/jsonreader.h"
#include "engine/project/detail/isodatetime.h"

namespace vintrell::engine {

namespace {

using core::JsonFields;
using core::JsonMember;
using core::JsonReader;
using core::JsonValue;

// The readers below call this as a plain statement and then go on to use the value, so they rely
// on it to throw and never return.
constexpr auto wrongType = &JsonFields::WrongType;
constexpr auto readText = &JsonFields::ReadText;
constexpr auto readBoolean = &JsonFields::ReadBoolean;
constexpr auto readInt32 = &JsonFields::ReadInt32;

// The format's property names match ignoring case.
void readProperties(const JsonValue &object, const QString &path, std::initializer_list<JsonFields::Member> properties)
{
    // Table and column names must not come through here: they are map keys that keep their
    // spelling, which is what readMap is for.
    JsonFields::ReadMembers(object, path, Qt::CaseInsensitive, properties);
}

// A JSON null gives an absent field, while a quoted number such as "5" is refused, as its kind is
// String and not Number.
std::optional<core::Decimal> readDecimal(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::nullopt;
    if (value.kind() != JsonValue::Kind::Number)
        wrongType(value, path, QStringLiteral("a number"));
    // The number's own digits, so 0.1 stays 0.1 and 1.50 keeps its scale.
    const std::optional<core::Decimal> number = core::Decimal::TryParse(value.text());
    // A valid JSON number can still be too large for a decimal, so a failed parse is reported as a
    // range problem and not as a wrong type.
    if (!number)
        wrongType(value, path, QStringLiteral("a number within the range of a decimal"));
    return number;
}

std::optional<core::DateTime> readDateTime(const JsonValue &value, const QString &path)
{
    // No text means that no date was given, which is passed on as absent; only text that is there
    // but does not parse is an error.
    const std::optional<QString> text = readText(value, path);
    if (!text)
        return std::nullopt;
    const std::optional<core::DateTime> time = detail::ReadIsoDateTime(*text);
    if (!time)
        wrongType(value, path, QStringLiteral("an ISO 8601 date such as 2024-05-31 or 2024-05-31T08:30:00"));
    return time;
}

// Null and an empty array stay apart: null gives an absent field, [] gives a list that is present
// and empty, and ToJson writes that list as [] again.
std::optional<QStringList> readTextList(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::nullopt;
    if (value.kind() != JsonValue::Kind::Array)
        wrongType(value, path, QStringLiteral("an array of strings"));
    QStringList list;
    list.reserve(static_cast<qsizetype>(value.elements().size()));
    qsizetype index = 0;
    // The index moves on before the element is checked, yet the path holds the element's own
    // position from 0: in ["a", null] the null is refused at index 1.
    for (const JsonValue &element : value.elements()) {
        // The list holds strings: a null has no value to pick and is refused where it stands.
        const QString elementPath = JsonReader::AppendIndex(path, index++);
        if (element.kind() != JsonValue::Kind::String)
            wrongType(element, elementPath, QStringLiteral("a string"));
        list.append(element.text());
    }
    return list;
}

// Makes one pair for each member, in file order and without merging: two members named "Id" give
// two pairs, and the caller decides which one counts. `readOne` gets the value and its full path
// and returns an optional, so a null member keeps its name and place.
template<class V, class ReadOne>
PlentorProjectMap<V> readMap(const JsonValue &object, const QString &path, ReadOne readOne)
{
    // Must come first, as members() is only meaningful for an object.
    JsonFields::RequireObject(object, path);
    PlentorProjectMap<V> map;
    map.reserve(object.members().size());
    for (const JsonMember &member : object.members())
        map.emplace_back(member.name, readOne(member.value, JsonReader::AppendName(path, member.name)));
    return map;
}

// Null gives no record, but {} gives a record whose fields are all absent, so the caller can tell
// a missing target from an incomplete one.
std::optional<PlentorProjectDatabase> readDatabase(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::nullopt;
    PlentorProjectDatabase database;
    // The lambdas write into the local record by reference, so they may only run during this call
    // and must not be stored.
    readProperties(value, path,
                   {{u"server", [&](const JsonValue &v, const QString &p) { database.server = readText(v, p); }},
                    {u"database", [&](const JsonValue &v, const QString &p) { database.database = readText(v, p); }},
                    {u"signIn", [&](const JsonValue &v, const QString &p) { database.signIn = readText(v, p); }},
                    {u"user", [&](const JsonValue &v, const QString &p) { database.user = readText(v, p); }},
                    {u"trustServerCertificate",
                     [&](const JsonValue &v, const QString &p) { database.trustServerCertificate = readBoolean(v, p); }}});
    return database;
}

// Like readDatabase, this keeps null apart from {}. It is also the `readOne` of the "tables" map,
// so its parameters and optional result must keep the shape that readMap calls.
std::optional<PlentorProjectTable> readTable(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::nullopt;
    PlentorProjectTable table;
    readProperties(value, path,
                   {{u"rows", [&](const JsonValue &v, const QString &p) { table.rows = readInt32(v, p); }},
                    {u"columns", [&](const JsonValue &v, const QString &p) {
                         // Null is caught here because ReadColumns returns a plain map and has no
                         // way to say "absent". The reset matters when the name comes twice:
                         // {"columns": {...}, "columns": null} must end up absent, as the last one
                         // wins.
                         if (v.isNull())
                             table.columns.reset();
                         else
                             table.columns = PlentorProjectJsonContext::ReadColumns(v, p);
                     }}});
    return table;
}

JsonValue text(const QString &value)
{
    return JsonValue::String(value);
}

// QString::number writes plain digits whatever the locale, with no group separators that would
// make the JSON invalid.
JsonValue number(qint32 value)
{
    return JsonValue::Number(QString::number(value));
}

} // namespace

// A null root gives nothing instead of an empty record, which leaves it to the caller to refuse
// such a file.
std::optional<PlentorProjectFile> PlentorProjectJsonContext::ReadFile(const JsonValue &root)
{
    if (root.isNull())
        return std::nullopt;
    // The root of every path in messages; readers below append to it, giving for example "$.seed".
    const QString path = QStringLiteral("$");
    PlentorProjectFile file;
    readProperties(root, path,
                   {{u"target", [&](const JsonValue &v, const QString &p) { file.target = readDatabase(v, p); }},
                    {u"seed", [&](const JsonValue &v, const QString &p) { file.seed = readInt32(v, p); }},
                    {u"locale", [&](const JsonValue &v, const QString &p) { file.locale = readText(v, p); }},
                    {u"emptyFirst", [&](const JsonValue &v, const QString &p) { file.emptyFirst = readBoolean(v, p); }},
                    {u"fireTriggers", [&](const JsonValue &v, const QString &p) { file.fireTriggers = readBoolean(v, p); }},
                    {u"checkConstraints",
                     [&](const JsonValue &v, const QString &p) { file.checkConstraints = readBoolean(v, p); }},
                    {u"tables", [&](const JsonValue &v, const QString &p) {
                         // The same handling as for "columns": null must clear a value left by an
                         // earlier member of that name, and readMap itself accepts only an object.
                         if (v.isNull())
                             file.tables.reset();
                         else
                             file.tables = readMap<PlentorProjectTable>(v, p, readTable);
                     }}});
    return file;
}

// Fields are read independently of each other: a "min" without a "generator" is accepted, and
// "nullPercent" is read as a plain 32-bit integer with no check for 0 to 100. Such rules belong to
// the code that interprets the record.
std::optional<PlentorProjectColumn> PlentorProjectJsonContext::ReadColumn(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::nullopt;
    PlentorProjectColumn column;
    readProperties(value, path,
                   {{u"generator", [&](const JsonValue &v, const QString &p) { column.generator = readText(v, p); }},
                    {u"min", [&](const JsonValue &v, const QString &p) { column.min = readDecimal(v, p); }},
                    {u"max", [&](const JsonValue &v, const QString &p) { column.max = readDecimal(v, p); }},
                    {u"from", [&](const JsonValue &v, const QString &p) { column.from = readDateTime(v, p); }},
                    {u"to", [&](const JsonValue &v, const QString &p) { column.to = readDateTime(v, p); }},
                    {u"values", [&](const JsonValue &v, const QString &p) { column.values = readTextList(v, p); }},
                    {u"pattern", [&](const JsonValue &v, const QString &p) { column.pattern = readText(v, p); }},
                    {u"query", [&](const JsonValue &v, const QString &p) { column.query = readText(v, p); }},
                    {u"file", [&](const JsonValue &v, const QString &p) { column.file = readText(v, p); }},
                    {u"fileColumn", [&](const JsonValue &v, const QString &p) { column.fileColumn = readText(v, p); }},
                    {u"nullPercent", [&](const JsonValue &v, const QString &p) { column.nullPercent = readInt32(v, p); }}});
    return column;
}

// Null is no valid input here, so callers deal with it first, as readTable does. A null column
// inside the object is fine and stays in the map as an absent one.
PlentorProjectMap<PlentorProjectColumn> PlentorProjectJsonContext::ReadColumns(const JsonValue &value, const QString &path)
{
    return readMap<PlentorProjectColumn>(value, path, &PlentorProjectJsonContext::ReadColumn);
}

// The order of the append calls is the order of the keys in the saved file, so moving one changes
// every file written afterwards. A field is left out only when it is absent: false, 0 and an empty
// string are written.
JsonValue PlentorProjectJsonContext::ToJson(const PlentorProjectFile &file)
{
    JsonValue root = JsonValue::Object();
    // A target that is present but has no fields is still written, as {}, which readDatabase turns
    // back into the same record.
    if (file.target) {
        const PlentorProjectDatabase &database = *file.target;
        JsonValue target = JsonValue::Object();
        if (database.server)
            target.append(QStringLiteral("server"), text(*database.server));
        if (database.database)
            target.append(QStringLiteral("database"), text(*database.database));
        if (database.signIn)
            target.append(QStringLiteral("signIn"), text(*database.signIn));
        if (database.user)
            target.append(QStringLiteral("user"), text(*database.user));
        if (database.trustServerCertificate)
            target.append(QStringLiteral("trustServerCertificate"), JsonValue::Boolean(*database.trustServerCertificate));
        root.append(QStringLiteral("target"), std::move(target));
    }
    if (file.seed)
        root.append(QStringLiteral("seed"), number(*file.seed));
    if (file.locale)
        root.append(QStringLiteral("locale"), text(*file.locale));
    if (file.emptyFirst)
        root.append(QStringLiteral("emptyFirst"), JsonValue::Boolean(*file.emptyFirst));
    if (file.fireTriggers)
        root.append(QStringLiteral("fireTriggers"), JsonValue::Boolean(*file.fireTriggers));
    if (file.checkConstraints)
        root.append(QStringLiteral("checkConstraints"), JsonValue::Boolean(*file.checkConstraints));
    if (file.tables) {
        JsonValue tables = JsonValue::Object();
        for (const auto &[name, table] : *file.tables) {
            // A table without a value is written as null and not dropped, so its name and position
            // survive reading and writing.
            if (!table) {
                tables.append(name, JsonValue());
                continue;
            }
            JsonValue object = JsonValue::Object();
            if (table->rows)
                object.append(QStringLiteral("rows"), number(*table->rows));
            // An empty map is written as {} and an absent one not at all, which keeps the two
            // apart when the text is read again.
            if (table->columns) {
                JsonValue columns = JsonValue::Object();
                for (const auto &[columnName, column] : *table->columns)
                    columns.append(columnName, column ? ToJson(*column) : JsonValue());
                object.append(QStringLiteral("columns"), std::move(columns));
            }
            tables.append(name, std::move(object));
        }
        root.append(QStringLiteral("tables"), std::move(tables));
    }
    return root;
}

// Used for the columns of a whole file and for single columns kept elsewhere, so the shape written
// here has to stay one that ReadColumn accepts.
JsonValue PlentorProjectJsonContext::ToJson(const PlentorProjectColumn &column)
{
    JsonValue object = JsonValue::Object();
    if (column.generator)
        object.append(QStringLiteral("generator"), text(*column.generator));
    // The decimal goes in as its own digits and never passes through a double, which could turn
    // 0.1 into a nearby binary fraction; readDecimal takes the digits back the same way.
    if (column.min)
        object.append(QStringLiteral("min"), JsonValue::Number(column.min->ToString()));
    if (column.max)
        object.append(QStringLiteral("max"), JsonValue::Number(column.max->ToString()));
    // JSON has no date type, so dates travel as ISO strings, written by the counterpart of the
    // function that readDateTime parses with.
    if (column.from)
        object.append(QStringLiteral("from"), text(detail::WriteIsoDateTime(*column.from)));
    if (column.to)
        object.append(QStringLiteral("to"), text(detail::WriteIsoDateTime(*column.to)));
    if (column.values) {
        JsonValue values = JsonValue::Array();
        for (const QString &value : *column.values)
            values.append(text(value));
        object.append(QStringLiteral("values"), std::move(values));
    }
    if (column.pattern)
        object.append(QStringLiteral("pattern"), text(*column.pattern));
    if (column.query)
        object.append(QStringLiteral("query"), text(*column.query));
    if (column.file)
        object.append(QStringLiteral("file"), text(*column.file));
    if (column.fileColumn)
        object.append(QStringLiteral("fileColumn"), text(*column.fileColumn));
    if (column.nullPercent)
        object.append(QStringLiteral("nullPercent"), number(*column.nullPercent));
    return object;
}

} // namespace vintrell::engine
