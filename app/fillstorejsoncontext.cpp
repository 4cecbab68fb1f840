#include "app/fillstorejsoncontext.h"

#include "core/diagnosticlog.h"
#include "core/textutil.h"
#include "desktop/storejson.h"
#include "engine/project/jsonreader.h"
#include "engine/project/plentorproject.h"
#include "engine/project/plentorprojectjsoncontext.h"

#include <nlohmann/json.hpp>

#include <array>
#include <functional>

namespace vintrell::app {

namespace {

using engine::JsonMember;
using engine::JsonReadError;
using engine::JsonReader;
using engine::JsonValue;
using Json = nlohmann::ordered_json;

[[noreturn]] void wrongType(const JsonValue &value, const QString &path, const QString &expected)
{
    throw JsonReadError(QStringLiteral("The value at %1 must be %2.").arg(path, expected), value.line(),
                        value.column(), path);
}

void requireObject(const JsonValue &value, const QString &path)
{
    if (value.kind() != JsonValue::Kind::Object)
        wrongType(value, path, QStringLiteral("an object"));
}

std::optional<QString> readText(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::nullopt;
    if (value.kind() != JsonValue::Kind::String)
        wrongType(value, path, QStringLiteral("a string"));
    return value.text();
}

bool readBoolean(const JsonValue &value, const QString &path)
{
    if (value.kind() != JsonValue::Kind::Boolean)
        wrongType(value, path, QStringLiteral("true or false"));
    return value.boolean();
}

bool isWholeNumber(const JsonValue &value)
{
    return value.kind() == JsonValue::Kind::Number && !value.text().contains(QLatin1Char('.'))
        && !value.text().contains(QLatin1Char('e'), Qt::CaseInsensitive);
}

qint32 readInt32(const JsonValue &value, const QString &path)
{
    bool ok = isWholeNumber(value);
    qint32 number = 0;
    if (ok)
        number = value.text().toInt(&ok);
    if (!ok)
        wrongType(value, path, QStringLiteral("a whole number from -2147483648 to 2147483647"));
    return number;
}

sql::SqlSignIn readSignIn(const JsonValue &value, const QString &path)
{
    constexpr std::array kinds{sql::SqlSignIn::Entra, sql::SqlSignIn::Windows, sql::SqlSignIn::SqlLogin};
    if (value.kind() == JsonValue::Kind::String) {
        for (const sql::SqlSignIn kind : kinds) {
            if (core::EqualsOrdinalIgnoreCase(value.text(), sql::signInName(kind)))
                return kind;
        }
    } else if (isWholeNumber(value)) {
        bool ok = false;
        const int number = value.text().toInt(&ok);
        if (ok && number >= 0 && number < int(kinds.size()))
            return kinds[std::size_t(number)];
    }
    wrongType(value, path, QStringLiteral("Entra, Windows or SqlLogin, or 0, 1 or 2"));
}

/// Reads the members of an object whose names are exactly one of the format's keys; the last of
/// two equal names wins and other members are skipped.
void readKeys(const JsonValue &object, const QString &path,
              std::initializer_list<std::pair<QStringView, std::function<void(const JsonValue &, const QString &)>>> keys)
{
    requireObject(object, path);
    for (const JsonMember &member : object.members()) {
        for (const auto &[name, read] : keys) {
            if (member.name == name) {
                read(member.value, JsonReader::AppendName(path, member.name));
                break;
            }
        }
    }
}

/// A map object of table or column names: null values are left out, and of two names that
/// differ only in case the later one stays, in its own place and spelling.
template<class V, class ReadOne>
engine::NameMap<V> readMap(const JsonValue &object, const QString &path, const QString &what, ReadOne readOne)
{
    requireObject(object, path);
    std::vector<typename engine::NameMap<V>::Entry> entries;
    for (const JsonMember &member : object.members()) {
        if (member.value.isNull())
            continue;
        V value = readOne(member.value, JsonReader::AppendName(path, member.name));
        for (auto earlier = entries.begin(); earlier != entries.end(); ++earlier) {
            if (core::EqualsOrdinalIgnoreCase(earlier->first, member.name)) {
                core::DiagnosticLog::Write(QStringLiteral("Fills"),
                                           QStringLiteral("%1 at %2 names %3 twice; the later %4 is kept.")
                                               .arg(what, path, member.name, earlier->first));
                entries.erase(earlier);
                break;
            }
        }
        entries.emplace_back(member.name, std::move(value));
    }
    return engine::NameMap<V>(std::move(entries));
}

// The column object is the project file's; only its names must match exactly here.
engine::ColumnSettings readColumn(const JsonValue &value, const QString &path)
{
    static const std::array<QStringView, 11> keys{u"generator", u"min",     u"max",   u"from",
                                                  u"to",        u"values",  u"pattern", u"query",
                                                  u"file",      u"fileColumn", u"nullPercent"};
    requireObject(value, path);
    JsonValue exact = JsonValue::Object();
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
    fields.Rows = 0;
    readKeys(value, path,
             {{u"rows", [&](const JsonValue &v, const QString &p) { fields.Rows = v.isNull() ? 0 : readInt32(v, p); }},
              {u"columns", [&](const JsonValue &v, const QString &p) {
                   fields.Columns = v.isNull() ? engine::NameMap<engine::ColumnSettings>()
                                               : readMap<engine::ColumnSettings>(v, p, QStringLiteral("The columns"),
                                                                                 readColumn);
               }}});
    return engine::TableSettings(std::move(fields));
}

engine::FillOptions readOptions(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return engine::FillOptions();
    engine::FillOptions::Fields fields;
    // Present but without a key: the zero value, not the record's default.
    fields.Seed = 0;
    fields.Locale = QString();
    fields.CheckConstraints = false;
    const auto flag = [](bool &field) {
        return [&field](const JsonValue &v, const QString &p) { field = !v.isNull() && readBoolean(v, p); };
    };
    readKeys(value, path,
             {{u"tables", [&](const JsonValue &v, const QString &p) {
                   fields.Tables = v.isNull() ? engine::NameMap<engine::TableSettings>()
                                              : readMap<engine::TableSettings>(v, p, QStringLiteral("The tables"),
                                                                               readTable);
               }},
              {u"seed", [&](const JsonValue &v, const QString &p) { fields.Seed = v.isNull() ? 0 : readInt32(v, p); }},
              {u"locale", [&](const JsonValue &v, const QString &p) { fields.Locale = readText(v, p).value_or(QString()); }},
              {u"emptyFirst", flag(fields.EmptyFirst)},
              {u"fireTriggers", flag(fields.FireTriggers)},
              {u"checkConstraints", flag(fields.CheckConstraints)}});
    return engine::FillOptions(std::move(fields));
}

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
             {{u"server", [&](const JsonValue &v, const QString &p) { server = readText(v, p).value_or(QString()); }},
              {u"database", [&](const JsonValue &v, const QString &p) { database = readText(v, p).value_or(QString()); }},
              {u"signIn", [&](const JsonValue &v, const QString &p) {
                   signIn = v.isNull() ? sql::SqlSignIn::Entra : readSignIn(v, p);
               }},
              {u"trustServerCertificate", [&](const JsonValue &v, const QString &p) { trust = !v.isNull() && readBoolean(v, p); }},
              {u"userName", [&](const JsonValue &v, const QString &p) { userName = readText(v, p); }}});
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
    if (!target)
        return std::nullopt;
    return SavedFill(*target, options);
}

FillDefaults readDefaults(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return FillDefaults();
    FillDefaults defaults{false, false};
    readKeys(value, path,
             {{u"backUp", [&](const JsonValue &v, const QString &p) { defaults.BackUp = !v.isNull() && readBoolean(v, p); }},
              {u"readAfter", [&](const JsonValue &v, const QString &p) {
                   defaults.ReadAfter = !v.isNull() && readBoolean(v, p);
               }}});
    return defaults;
}

// The project file's JSON value, numbers kept as their own text.
void writeValue(desktop::StoreJsonWriter &out, const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::Null: out.Null(); return;
    case JsonValue::Kind::Boolean: out.Boolean(value.boolean()); return;
    case JsonValue::Kind::Number: out.NumberText(value.text()); return;
    case JsonValue::Kind::String: out.String(value.text()); return;
    case JsonValue::Kind::Array:
        out.BeginArray();
        for (const JsonValue &element : value.elements())
            writeValue(out, element);
        out.EndArray();
        return;
    case JsonValue::Kind::Object:
        out.BeginObject();
        for (const JsonMember &member : value.members()) {
            out.Key(member.name);
            writeValue(out, member.value);
        }
        out.EndObject();
        return;
    }
    out.Null();
}

void writeColumn(desktop::StoreJsonWriter &out, const engine::ColumnSettings &column)
{
    engine::PlentorProjectColumn record = engine::PlentorProject::ToFile(column, QString());
    // Unlike a project file: the path as the settings hold it, and the list even when empty.
    record.file = column.File();
    record.values = QStringList(column.Values().begin(), column.Values().end());
    writeValue(out, engine::PlentorProjectJsonContext::ToJson(record));
}

void writeOptions(desktop::StoreJsonWriter &out, const engine::FillOptions &options)
{
    out.BeginObject();
    out.Key(u"tables");
    out.BeginObject();
    for (const auto &[name, table] : options.Tables()) {
        out.Key(name);
        out.BeginObject();
        out.Key(u"rows");
        out.Value(Json(table.Rows()));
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
    out.Value(Json(options.Seed()));
    out.Key(u"locale");
    out.String(options.Locale());
    out.Key(u"emptyFirst");
    out.Value(Json(options.EmptyFirst()));
    out.Key(u"fireTriggers");
    out.Value(Json(options.FireTriggers()));
    out.Key(u"checkConstraints");
    out.Value(Json(options.CheckConstraints()));
    out.EndObject();
}

void writeTarget(desktop::StoreJsonWriter &out, const sql::SqlTarget &target)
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
    if (target.UserName()) {
        out.Key(u"userName");
        out.String(*target.UserName());
    }
    out.EndObject();
}

} // namespace

FillList FillStoreJsonContext::Read(const QByteArray &text)
{
    // Plain JSON only: the reader shared with project files also takes comments and trailing
    // commas, which this file never holds.
    if (!nlohmann::json::accept(text.constBegin(), text.constEnd()))
        throw JsonReadError(QStringLiteral("The saved fills are not plain JSON."), 1, 1, QString());
    const JsonValue root = JsonReader::Read(text);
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
                       wrongType(v, p, QStringLiteral("an array"));
                   qsizetype index = 0;
                   for (const JsonValue &element : v.elements()) {
                       if (std::optional<SavedFill> fill = readFill(element, JsonReader::AppendIndex(p, index++)))
                           list.Fills.append(std::move(*fill));
                   }
               }},
              {u"fill", [&](const JsonValue &v, const QString &p) { list.Fill = readDefaults(v, p); }}});
    return list;
}

QByteArray FillStoreJsonContext::Write(const FillList &list)
{
    // Written straight into one buffer: a list of a few hundred fills is several megabytes, and
    // the editor saves after every edit.
    desktop::StoreJsonWriter out(qsizetype(16 * 1024) * (list.Fills.size() + 1));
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
