/*
 * Turns the JSON text of the saved fills into a FillList and back. Reading goes down through
 * nested helpers: Read parses the whole text, then readKeys hands the known keys of each object to
 * lambdas that fill local variables, from the list to a fill, its target and options, their tables
 * and their columns. The JSON path travels along with the value, so that an error can name its
 * place. Writing walks the same tree from the top through one shared JsonWriter, so objects must
 * be opened and closed in matching pairs.
 */
#include "app/fillstorejsoncontext.h"

#include "core/diagnosticlog.h"
#include "core/jsonfields.h"
#include "core/jsonreader.h"
#include "core/jsonwriter.h"
#include "core/textutil.h"
#include "engine/project/plentorproject.h"
#include "engine/project/plentorprojectjsoncontext.h"

#include <array>

namespace vintrell::app {

namespace {

using core::JsonFields;
using core::JsonMember;
using core::JsonReadError;
using core::JsonReader;
using core::JsonValue;
using core::JsonWriter;

qint32 readInt32(const JsonValue &value, const QString &path)
{
    return JsonFields::ReadInt32(value, path).value_or(0);
}

bool readFlag(const JsonValue &value, const QString &path)
{
    return JsonFields::ReadBoolean(value, path).value_or(false);
}

// Folds "no value" into an empty result, which is why readTarget reads "userName" without it:
// there, having none must stay distinct.
QString readText(const JsonValue &value, const QString &path)
{
    return JsonFields::ReadText(value, path).value_or(QString());
}

sql::SqlSignIn readSignIn(const JsonValue &value, const QString &path)
{
    // The position in this array is the number a file may hold, so 1 reads as Windows. Reordering
    // it would change the meaning of numbers in existing files.
    constexpr std::array kinds{sql::SqlSignIn::Entra, sql::SqlSignIn::Windows, sql::SqlSignIn::SqlLogin};
    if (value.kind() == JsonValue::Kind::String) {
        for (const sql::SqlSignIn kind : kinds) {
            if (core::EqualsOrdinalIgnoreCase(value.text(), sql::signInName(kind)))
                return kind;
        }
    } else if (JsonFields::IsWholeNumber(value)) {
        // A number that toInt cannot take, or one outside 0 to 2, falls through to the error: 2 is
        // SqlLogin, 3 is refused.
        bool ok = false;
        const int number = value.text().toInt(&ok);
        if (ok && number >= 0 && number < int(kinds.size()))
            return kinds[std::size_t(number)];
    }
    JsonFields::WrongType(value, path, QStringLiteral("Entra, Windows or SqlLogin, or 0, 1 or 2"));
}

/// Reads the members of an object whose names are exactly one of the format's keys; the last of
/// two equal names wins and other members are skipped.
void readKeys(const JsonValue &object, const QString &path, std::initializer_list<JsonFields::Member> keys)
{
    JsonFields::ReadMembers(object, path, Qt::CaseSensitive, keys);
}

/// A map object of table or column names: null values are left out, and of two names that
/// differ only in case the later one stays, in its own place and spelling.
template<class V, class ReadOne>
engine::NameMap<V> readMap(const JsonValue &object, const QString &path, const QString &what, ReadOne readOne)
{
    JsonFields::RequireObject(object, path);
    std::vector<typename engine::NameMap<V>::Entry> entries;
    for (const JsonMember &member : object.members()) {
        // Skipped before the search for an equal name, so a null never displaces an entry:
        // "Orders" with settings followed by "orders" with null keeps "Orders".
        if (member.value.isNull())
            continue;
        // Read before the search, so a malformed value fails the load even if a later twin would
        // have replaced it.
        V value = readOne(member.value, JsonReader::AppendName(path, member.name));
        for (auto earlier = entries.begin(); earlier != entries.end(); ++earlier) {
            if (core::EqualsOrdinalIgnoreCase(earlier->first, member.name)) {
                core::DiagnosticLog::Write(QStringLiteral("Fills"),
                                           QStringLiteral("%1 at %2 names %3 twice; the later %4 is kept.")
                                               .arg(what, path, member.name, earlier->first));
                // One match is all there can be, because each pass removes the twin before it adds
                // its own entry. The loop must end here, as the erase invalidates the iterator.
                entries.erase(earlier);
                break;
            }
        }
        // Appended, not written over the twin: "Orders", "Items", "orders" ends as "Items",
        // "orders".
        entries.emplace_back(member.name, std::move(value));
    }
    return engine::NameMap<V>(std::move(entries));
}

// The column object is the project file's; only its names must match exactly here.
engine::ColumnSettings readColumn(const JsonValue &value, const QString &path)
{
    // A key that is not listed here is dropped before ReadColumn sees it. A new column setting has
    // to be added here and in the copying below, or it is lost on the next load.
    static const std::array<QStringView, 11> keys{u"generator", u"min",     u"max",   u"from",
                                                  u"to",        u"values",  u"pattern", u"query",
                                                  u"file",      u"fileColumn", u"nullPercent"};
    JsonFields::RequireObject(value, path);
    JsonValue exact = JsonValue::Object();
    // The filtered copy takes over the position of the original, so that an error about the object
    // points into the real text.
    exact.setPosition(value.line(), value.column());
    for (const JsonMember &member : value.members()) {
        if (std::find(keys.begin(), keys.end(), member.name) != keys.end())
            exact.append(member.name, member.value);
    }
    const std::optional<engine::PlentorProjectColumn> column = engine::PlentorProjectJsonContext::ReadColumn(exact, path);
    engine::ColumnSettings::Fields fields;
    if (column) {
        fields.Generator = column->generator;
        fields.Min = column->min;
        fields.Max = column->max;
        fields.From = column->from;
        fields.To = column->to;
        if (column->values)
            fields.Values = engine::TextList(std::vector<QString>(column->values->cbegin(), column->values->cend()));
        fields.Pattern = column->pattern;
        fields.Query = column->query;
        fields.File = column->file;
        fields.FileColumn = column->fileColumn;
        fields.NullPercent = column->nullPercent;
    }
    return engine::ColumnSettings(std::move(fields));
}

engine::TableSettings readTable(const JsonValue &value, const QString &path)
{
    engine::TableSettings::Fields fields;
    // Set explicitly, because a table without "rows" must read as 0 whatever the Fields type
    // starts with.
    fields.Rows = 0;
    readKeys(value, path,
             {{u"rows", [&](const JsonValue &v, const QString &p) { fields.Rows = readInt32(v, p); }},
              {u"columns", [&](const JsonValue &v, const QString &p) {
                   fields.Columns = v.isNull() ? engine::NameMap<engine::ColumnSettings>()
                                               : readMap<engine::ColumnSettings>(v, p, QStringLiteral("The columns"),
                                                                                 readColumn);
               }}});
    return engine::TableSettings(std::move(fields));
}

engine::FillOptions readOptions(const JsonValue &value, const QString &path)
{
    // Null and an empty object differ: null gives the default settings, while {} gives seed 0 and
    // constraint checks off.
    if (value.isNull())
        return engine::FillOptions();
    engine::FillOptions::Fields fields;
    // Present but without a key: the zero value, not the record's default.
    fields.Seed = 0;
    fields.Locale = QString();
    fields.CheckConstraints = false;
    // The reader it returns writes through a reference to the field, so the field must outlive the
    // readKeys call below, as the local fields does.
    const auto flag = [](bool &field) {
        return [&field](const JsonValue &v, const QString &p) { field = readFlag(v, p); };
    };
    readKeys(value, path,
             {{u"tables", [&](const JsonValue &v, const QString &p) {
                   fields.Tables = v.isNull() ? engine::NameMap<engine::TableSettings>()
                                              : readMap<engine::TableSettings>(v, p, QStringLiteral("The tables"),
                                                                               readTable);
               }},
              {u"seed", [&](const JsonValue &v, const QString &p) { fields.Seed = readInt32(v, p); }},
              {u"locale", [&](const JsonValue &v, const QString &p) { fields.Locale = readText(v, p); }},
              {u"emptyFirst", flag(fields.EmptyFirst)},
              {u"fireTriggers", flag(fields.FireTriggers)},
              {u"checkConstraints", flag(fields.CheckConstraints)}});
    return engine::FillOptions(std::move(fields));
}

// An empty object still gives a target, with Entra sign-in, no trust in the server certificate and
// no user name. Null gives none, which makes readFill drop the entry.
std::optional<sql::SqlTarget> readTarget(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::nullopt;
    QString server;
    QString database;
    sql::SqlSignIn signIn = sql::SqlSignIn::Entra;
    bool trust = false;
    std::optional<QString> userName;
    readKeys(value, path,
             {{u"server", [&](const JsonValue &v, const QString &p) { server = readText(v, p); }},
              {u"database", [&](const JsonValue &v, const QString &p) { database = readText(v, p); }},
              {u"signIn", [&](const JsonValue &v, const QString &p) {
                   // Null is settled here because readSignIn takes a string or a whole number and
                   // throws for the rest.
                   signIn = v.isNull() ? sql::SqlSignIn::Entra : readSignIn(v, p);
               }},
              {u"trustServerCertificate", [&](const JsonValue &v, const QString &p) { trust = readFlag(v, p); }},
              {u"userName", [&](const JsonValue &v, const QString &p) { userName = JsonFields::ReadText(v, p); }}});
    return sql::SqlTarget(server, database, signIn, trust, userName);
}

std::optional<SavedFill> readFill(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::nullopt;
    std::optional<sql::SqlTarget> target;
    engine::FillOptions options;
    readKeys(value, path,
             {{u"target", [&](const JsonValue &v, const QString &p) { target = readTarget(v, p); }},
              {u"options", [&](const JsonValue &v, const QString &p) { options = readOptions(v, p); }}});
    // Tested after all keys are read, since "options" may come before "target". Malformed options
    // therefore fail the load even in an entry that would be dropped for lack of a target.
    if (!target)
        return std::nullopt;
    return SavedFill(*target, options);
}

FillDefaults readDefaults(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return FillDefaults();
    // Both choices start as false, so an object with just "backUp" set to true gives true and
    // false, not the defaults of FillDefaults.
    FillDefaults defaults{false, false};
    readKeys(value, path,
             {{u"backUp", [&](const JsonValue &v, const QString &p) { defaults.BackUp = readFlag(v, p); }},
              {u"readAfter", [&](const JsonValue &v, const QString &p) {
                   defaults.ReadAfter = readFlag(v, p);
               }}});
    return defaults;
}

void writeColumn(JsonWriter &out, const engine::ColumnSettings &column)
{
    // The two assignments below must follow this call, because they replace what it put into the
    // record.
    engine::PlentorProjectColumn record = engine::PlentorProject::ToFile(column, QString());
    // Unlike a project file: the path as the settings hold it, and the list even when empty.
    record.file = column.File();
    record.values = QStringList(column.Values().begin(), column.Values().end());
    out.Value(engine::PlentorProjectJsonContext::ToJson(record));
}

// Each key is written even when its value is the default, because a key left out would read back
// as a zero value.
void writeOptions(JsonWriter &out, const engine::FillOptions &options)
{
    out.BeginObject();
    out.Key(u"tables");
    out.BeginObject();
    for (const auto &[name, table] : options.Tables()) {
        out.Key(name);
        out.BeginObject();
        out.Key(u"rows");
        out.NumberText(QString::number(table.Rows()));
        out.Key(u"columns");
        out.BeginObject();
        for (const auto &[columnName, column] : table.Columns()) {
            out.Key(columnName);
            writeColumn(out, column);
        }
        out.EndObject();
        out.EndObject();
    }
    out.EndObject();
    out.Key(u"seed");
    out.NumberText(QString::number(options.Seed()));
    out.Key(u"locale");
    out.String(options.Locale());
    out.Key(u"emptyFirst");
    out.Boolean(options.EmptyFirst());
    out.Key(u"fireTriggers");
    out.Boolean(options.FireTriggers());
    out.Key(u"checkConstraints");
    out.Boolean(options.CheckConstraints());
    out.EndObject();
}

void writeTarget(JsonWriter &out, const sql::SqlTarget &target)
{
    out.BeginObject();
    out.Key(u"server");
    out.String(target.Server());
    out.Key(u"database");
    out.String(target.Database());
    out.Key(u"signIn");
    out.String(sql::signInName(target.SignIn()));
    out.Key(u"trustServerCertificate");
    out.Boolean(target.TrustServerCertificate());
    // Leaving the key out is what preserves "no user name": readTarget then leaves its optional
    // empty.
    if (target.UserName()) {
        out.Key(u"userName");
        out.String(*target.UserName());
    }
    out.EndObject();
}

} // namespace

FillList FillStoreJsonContext::Read(const QByteArray &text)
{
    // Plain JSON only: comments and trailing commas, which project files may hold, mean that
    // something other than this program wrote the file.
    JsonValue root;
    try {
        // Just the parse is inside the try. A parse error gets the fixed message below, while an
        // error about a wrong type, thrown later under readKeys, reaches the caller with its own
        // text and place.
        root = JsonReader::ReadPlain(text);
    } catch (const JsonReadError &) {
        throw JsonReadError(QStringLiteral("The saved fills are not plain JSON."), 1, 1, QString());
    }
    FillList list;
    if (root.isNull())
        return list;
    const QString path = QStringLiteral("$");
    readKeys(root, path,
             {{u"fills", [&](const JsonValue &v, const QString &p) {
                   list.Fills.clear();
                   if (v.isNull())
                       return;
                   if (v.kind() != JsonValue::Kind::Array)
                       JsonFields::WrongType(v, p, QStringLiteral("an array"));
                   qsizetype index = 0;
                   for (const JsonValue &element : v.elements()) {
                       // The index advances for dropped entries too, so paths count positions in
                       // the file: after a null first element the second is still index 1.
                       if (std::optional<SavedFill> fill = readFill(element, JsonReader::AppendIndex(p, index++)))
                           list.Fills.append(std::move(*fill));
                   }
               }},
              {u"fill", [&](const JsonValue &v, const QString &p) { list.Fill = readDefaults(v, p); }}});
    return list;
}

// The size given to the writer is 16 KiB for each fill plus one share for the rest: 16,384 bytes
// for an empty list, 65,536 for three fills.
QByteArray FillStoreJsonContext::Write(const FillList &list)
{
    // Written straight into one buffer: a list of a few hundred fills is several megabytes, and
    // the editor saves after every edit.
    JsonWriter out(JsonWriter::Escaping::Ascii, qsizetype(16 * 1024) * (list.Fills.size() + 1));
    out.BeginObject();
    out.Key(u"fills");
    out.BeginArray();
    for (const SavedFill &fill : list.Fills) {
        out.BeginObject();
        out.Key(u"target");
        writeTarget(out, fill.Target());
        out.Key(u"options");
        writeOptions(out, fill.Options());
        out.EndObject();
    }
    out.EndArray();
    out.Key(u"fill");
    out.BeginObject();
    out.Key(u"backUp");
    out.Boolean(list.Fill.BackUp);
    out.Key(u"readAfter");
    out.Boolean(list.Fill.ReadAfter);
    out.EndObject();
    out.EndObject();
    return out.Take();
}

} // namespace vintrell::app
