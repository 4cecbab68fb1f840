/*
 * Converts between the JSON text of a project file and the target and fill options the engine
 * uses. Parsing goes from text to a record of optional fields, then to checked settings with
 * defaults filled in; a problem is thrown as a PlentorProjectException carrying the project's
 * path. Writing goes the other way and leaves out several settings that equal their default, so
 * the defaults in the two directions must stay in step. Source file paths are resolved against the
 * project's folder on reading and made relative to it on writing where possible.
 */
#include "engine/project/plentorproject.h"

#include "core/jsonreader.h"
#include "core/jsonwriter.h"
#include "core/textutil.h"
#include "engine/project/plentorprojectjsoncontext.h"
#include "fakedata/database.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace vintrell::engine {

namespace {

using core::JsonReadError;
using core::JsonReader;
using core::JsonWriter;

constexpr QLatin1StringView kSuffix(".plentor.json");
constexpr QLatin1StringView kJson(".json");
/// The longest start of a file that problem 2 quotes.
constexpr qsizetype kQuotedStart = 40;

// A missing text and one of only white space count as the same.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

/// The folder that relative "file" paths belong to: the project file's, or the current one.
QDir folderOf(const QString &path)
{
    return QDir(QFileInfo(path).absolutePath());
}

// Ignores case for ASCII letters only, by lowering the text's side; the suffix itself must
// therefore be given in lower case.
bool endsWithAscii(QStringView text, QLatin1StringView suffix)
{
    if (text.size() < suffix.size())
        return false;
    const QStringView tail = text.last(suffix.size());
    for (qsizetype i = 0; i < suffix.size(); ++i) {
        char16_t c = tail[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(suffix[i].unicode()))
            return false;
    }
    return true;
}

/// The first characters of a text that is not JSON, for problem 2.
QString quotedStart(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    QString line = text.mid(start);
    const qsizetype end = line.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        line.truncate(end);
    // Also drops the carriage return that a Windows line end leaves behind.
    line = line.trimmed();
    qsizetype keep = std::min(line.size(), kQuotedStart);
    // Never half of a surrogate pair.
    if (keep < line.size() && keep > 0 && line[keep - 1].isHighSurrogate())
        --keep;
    return line.left(keep);
}

// For problems with no position in the text. Being noreturn, it lets callers go on as if the
// checked value were there, for example with a sign-in that is assigned only in the accepted
// branches.
[[noreturn]] void refuse(const QString &path, QString problem)
{
    throw PlentorProjectException(path, std::move(problem));
}

} // namespace

PlentorProject::PlentorProject(QString path, sql::SqlTarget target, FillOptions options)
    : m_path(std::move(path)), m_target(std::move(target)), m_options(std::move(options))
{
}

// Makes sure a path ends in the project suffix: "shop" and "shop.json" both become
// "shop.plentor.json", while "shop.txt" becomes "shop.txt.plentor.json".
QString PlentorProject::WithSuffix(const QString &path)
{
    // Must come before the plain ".json" test, since the full suffix ends in ".json" too and would
    // otherwise be doubled.
    if (endsWithAscii(path, kSuffix))
        return path;
    QString stem = path;
    if (endsWithAscii(stem, kJson))
        stem.chop(kJson.size());
    return stem + kSuffix;
}

// Checks the target and builds it, trimming the names. The checks run in order and the first
// problem is the one reported.
sql::SqlTarget PlentorProject::ReadTarget(const std::optional<PlentorProjectDatabase> &target, const QString &path)
{
    if (!target)
        refuse(path, QStringLiteral("give the \"target\": the database to fill, with its \"server\" and \"database\"."));
    if (isBlank(target->server) || isBlank(target->database))
        refuse(path, QStringLiteral("the target needs a \"server\" and a \"database\"."));
    // Only a missing sign-in defaults to entra; one that is present but blank matches no name and
    // is refused.
    const QString signInText = core::ToLowerInvariant(target->signIn.value_or(QStringLiteral("entra")).trimmed());
    sql::SqlSignIn signIn;
    if (signInText == u"entra")
        signIn = sql::SqlSignIn::Entra;
    else if (signInText == u"windows")
        signIn = sql::SqlSignIn::Windows;
    else if (signInText == u"sql")
        signIn = sql::SqlSignIn::SqlLogin;
    else
        refuse(path, QStringLiteral("signIn for the target must be entra, windows or sql."));
    // A user given with entra or windows is ignored rather than refused.
    std::optional<QString> user;
    if (signIn == sql::SqlSignIn::SqlLogin) {
        if (isBlank(target->user))
            refuse(path, QStringLiteral("the target signs in with sql, so it needs a \"user\". The password is never "
                                        "kept in a project file."));
        user = target->user->trimmed();
    }
    return sql::SqlTarget(target->server->trimmed(), target->database->trimmed(), signIn,
                          target->trustServerCertificate.value_or(false), user);
}

// Builds the settings of one table's columns. The project's path is needed because source files
// are given relative to its folder.
NameMap<ColumnSettings> PlentorProject::ReadColumns(const PlentorProjectMap<PlentorProjectColumn> &columns,
                                                    const QString &path)
{
    const QDir folder = folderOf(path);
    std::vector<NameMap<ColumnSettings>::Entry> entries;
    for (const auto &[name, column] : columns) {
        // A blank name or a null column is skipped without an error.
        if (name.trimmed().isEmpty() || !column)
            continue;
        ColumnSettings::Fields fields;
        // A blank generator is treated as not given, whereas the pattern and the query below are
        // passed on exactly as written.
        if (!isBlank(column->generator))
            fields.Generator = column->generator->trimmed();
        fields.Min = column->min;
        fields.Max = column->max;
        fields.From = column->from;
        fields.To = column->to;
        if (column->values)
            fields.Values = TextList(std::vector<QString>(column->values->cbegin(), column->values->cend()));
        fields.Pattern = column->pattern;
        fields.Query = column->query;
        // An absolute path stays as it is; a relative one is joined to the project's folder, so
        // "data/a.csv" in a project under /work becomes /work/data/a.csv. Cleaning also resolves
        // "." and ".." parts.
        if (!isBlank(column->file))
            fields.File = QDir::cleanPath(folder.absoluteFilePath(*column->file));
        fields.FileColumn = column->fileColumn;
        fields.NullPercent = column->nullPercent;
        entries.emplace_back(name.trimmed(), ColumnSettings(std::move(fields)));
    }
    return NameMap<ColumnSettings>(std::move(entries));
}

// Reads a whole project from its text. The path is used for messages and for resolving source
// files; the project file itself is not opened here.
PlentorProject PlentorProject::Parse(const QString &text, const QString &path)
{
    QString body = text;
    // A byte order mark is dropped first, as it would otherwise count as content before the
    // opening brace.
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    if (body.trimmed().isEmpty())
        throw PlentorProjectException(path, QStringLiteral("the file is empty. A project file is JSON that starts with {."),
                                      1, 1);
    std::optional<PlentorProjectFile> file;
    try {
        file = PlentorProjectJsonContext::ReadFile(JsonReader::Read(body.toUtf8()));
    } catch (const JsonReadError &error) {
        // An error at the very start suggests that the file is not JSON at all, so its first words
        // are quoted; a later error is reported by its JSON path, line and column. Both keep the
        // reader's exception as the cause.
        if (error.atStart())
            throw PlentorProjectException(path,
                                          QStringLiteral("a project file is JSON that starts with {, but this one starts with \"")
                                              + quotedStart(body) + QStringLiteral("\"."),
                                          1, 1, std::current_exception());
        throw PlentorProjectException(path, QStringLiteral("not valid project JSON at ") + error.path() + QLatin1Char('.'),
                                      error.line(), error.column(), std::current_exception());
    }

    // When the record is empty this call gets no target and throws, so the uses of the record
    // further down are reached only when it has a value.
    const sql::SqlTarget target = ReadTarget(file ? file->target : std::nullopt, path);

    const QString locale = isBlank(file->locale) ? QStringLiteral("en") : file->locale->trimmed();
    // The name is checked after trimming, and a blank one has already become "en".
    if (!fakedata::Database::LocaleResourceExists(locale))
        refuse(path, QStringLiteral("there is no language called ") + locale
                         + QStringLiteral(". Use one such as en, en_GB, de or fr."));

    std::vector<NameMap<TableSettings>::Entry> tables;
    if (file->tables) {
        for (const auto &[name, table] : *file->tables) {
            if (name.trimmed().isEmpty() || !table)
                continue;
            // Only a negative count is refused. Zero is kept as zero, and a missing count becomes
            // 1000 below.
            if (table->rows && *table->rows < 0)
                refuse(path, QStringLiteral("the rows for ") + name + QStringLiteral(" can not be less than 0."));
            TableSettings::Fields fields;
            fields.Rows = table->rows.value_or(1000);
            if (table->columns)
                fields.Columns = ReadColumns(*table->columns, path);
            tables.emplace_back(name.trimmed(), TableSettings(std::move(fields)));
        }
    }

    // Defaults for settings the file leaves out: seed 1, no emptying first, no triggers,
    // constraints checked. ToJson relies on the last three when it omits them.
    FillOptions::Fields options;
    options.Tables = NameMap<TableSettings>(std::move(tables));
    options.Seed = file->seed.value_or(1);
    options.Locale = locale;
    options.EmptyFirst = file->emptyFirst.value_or(false);
    options.FireTriggers = file->fireTriggers.value_or(false);
    options.CheckConstraints = file->checkConstraints.value_or(true);
    return PlentorProject(path, target, FillOptions(std::move(options)));
}

// The record form of a target. The user is written only for a SQL login, the one sign-in for which
// ReadTarget reads it.
PlentorProjectDatabase PlentorProject::ToFile(const sql::SqlTarget &target)
{
    PlentorProjectDatabase database;
    database.server = target.Server();
    database.database = target.Database();
    switch (target.SignIn()) {
    case sql::SqlSignIn::Windows:
        database.signIn = QStringLiteral("windows");
        break;
    case sql::SqlSignIn::SqlLogin:
        database.signIn = QStringLiteral("sql");
        database.user = target.UserName();
        break;
    default:
        database.signIn = QStringLiteral("entra");
        break;
    }
    // Written only when true, because a missing value is read back as false.
    if (target.TrustServerCertificate())
        database.trustServerCertificate = true;
    return database;
}

// The reverse of ReadColumns for one column; the path gives the folder that the source file is
// made relative to.
PlentorProjectColumn PlentorProject::ToFile(const ColumnSettings &column, const QString &path)
{
    PlentorProjectColumn record;
    record.generator = column.Generator();
    record.min = column.Min();
    record.max = column.Max();
    record.from = column.From();
    record.to = column.To();
    // An empty list is left out, so it reads back as no values given.
    if (!column.Values().empty())
        record.values = QStringList(column.Values().begin(), column.Values().end());
    record.pattern = column.Pattern();
    record.query = column.Query();
    if (column.File()) {
        // Inside the project's folder the path is kept relative, so the folder can move as a
        // whole; a file elsewhere keeps its absolute path.
        const QString relative = folderOf(path).relativeFilePath(*column.File());
        if (relative.startsWith(QLatin1String("..")) || relative.startsWith(QLatin1Char('/')))
            record.file = column.File();
        else
            record.file = QDir::fromNativeSeparators(relative);
    }
    record.fileColumn = column.FileColumn();
    record.nullPercent = column.NullPercent();
    return record;
}

// Produces the text that Parse reads. The seed and each table's row count are written even when
// they equal the default; the language and the switches only when they differ from it.
QString PlentorProject::ToJson(const QString &path, const sql::SqlTarget &target, const FillOptions &options)
{
    PlentorProjectFile file;
    file.target = ToFile(target);
    file.seed = options.Seed();
    if (options.Locale() != u"en")
        file.locale = options.Locale();
    if (options.EmptyFirst())
        file.emptyFirst = true;
    if (options.FireTriggers())
        file.fireTriggers = true;
    if (!options.CheckConstraints())
        file.checkConstraints = false;

    // Pointers are sorted instead of entries, so the table settings are not copied.
    std::vector<const NameMap<TableSettings>::Entry *> sorted;
    for (const auto &entry : options.Tables())
        sorted.push_back(&entry);
    // Tables are ordered by name ignoring case, so the output does not depend on the order they
    // had in the options. Columns keep the order their map gives them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto *a, const auto *b) { return core::LessOrdinalIgnoreCase(a->first, b->first); });
    PlentorProjectMap<PlentorProjectTable> tables;
    for (const auto *entry : sorted) {
        PlentorProjectTable table;
        table.rows = entry->second.Rows();
        // A table without column settings gets no "columns" member, which Parse accepts.
        if (!entry->second.Columns().empty()) {
            PlentorProjectMap<PlentorProjectColumn> columns;
            for (const auto &[name, column] : entry->second.Columns())
                columns.emplace_back(name, ToFile(column, path));
            table.columns = std::move(columns);
        }
        tables.emplace_back(entry->first, std::move(table));
    }
    file.tables = std::move(tables);
    return QString::fromUtf8(JsonWriter::Write(PlentorProjectJsonContext::ToJson(file)));
}

} // namespace vintrell::engine
