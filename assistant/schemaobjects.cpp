/*
 * Turns a database schema into plain text for a model and resolves loosely written object names to
 * full ones. `Entries` renders each table, view and routine, `ranked` sorts them by how many links
 * they are from the focus, and `Describe` writes them in that order until the budget is used up,
 * while `Order` returns them all uncut. Tables and views are first built as `Parts`, so the same
 * lines serve both the whole text and one cut between columns. `Find` and `ranked` share the
 * comparison in `Matches`. Nothing is kept between calls.
 */
#include "assistant/schemaobjects.h"

#include "core/textutil.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vintrell::assistant {

namespace {

using NameSet = std::unordered_set<QString, core::OrdinalIgnoreCaseHash, core::OrdinalIgnoreCaseEqual>;

// Only copies the names into a `QStringList`; the caller does the joining and picks the separator.
template<class List>
QStringList joinedNames(const List &names)
{
    return QStringList(names.begin(), names.end());
}

// Kinds other than `Table` show their enumerator's name in lower case, so that name is part of the
// text the model reads.
QString KindWord(sql::TableKind kind)
{
    return kind == sql::TableKind::Table ? QStringLiteral("table") : core::ToLowerInvariant(sql::enumName(kind));
}

QString withoutBrackets(QString name)
{
    name.remove(u'[');
    name.remove(u']');
    return name;
}

// One object's text in three parts, so that a wide one can be cut between its columns: the
// header line, one line per column, and the lines after the columns.
struct Parts
{
    QString head;
    QStringList columns;
    QString tail;

    // Head, column lines and tail each carry their own line feeds, so the parts are put together
    // with no separator.
    QString Whole() const { return head + columns.join(QString()) + tail; }
};

Parts tableParts(const sql::TableInfo &table);
Parts viewParts(const sql::ViewInfo &view);

// A table, view or routine with its text and how close it is to the focus (0 the focus itself,
// 1 one link away, 2 the rest).
struct Entry
{
    QString name;
    QString text;
    // These point into the schema the entry was made from, so entries must not outlive it.
    // `Describe` uses them to build the parts again when a text has to be cut.
    const sql::TableInfo *table = nullptr;
    const sql::ViewInfo *view = nullptr;
    int rank = 2;
};

// Every table, view and routine, in schema order by kind.
std::vector<Entry> Entries(const sql::DatabaseSchema &schema)
{
    std::vector<Entry> entries;
    for (const sql::TableInfo &table : schema.Tables())
        entries.push_back(Entry{table.FullName(), SchemaObjects::Table(table), &table, nullptr});
    for (const sql::ViewInfo &view : schema.Views())
        entries.push_back(Entry{view.FullName(), SchemaObjects::View(view), nullptr, &view});
    // A routine leaves both pointers null, which is how `Describe` knows it has no columns to cut
    // between.
    for (const sql::RoutineInfo &routine : schema.Routines())
        entries.push_back(Entry{routine.FullName(), SchemaObjects::Routine(routine)});
    return entries;
}

// The focus object cut at a column boundary to fit `room`: its header, the columns that fit, a
// line with the number of columns left out, and the lines after the columns when they fit too.
// None when not even the header and that line fit.
std::optional<QString> cutToColumns(const Parts &parts, qsizetype room)
{
    const qsizetype total = parts.columns.size();
    // The first pass keeps the keys and checks, even if that leaves room for few columns or none;
    // the second gives them up. A view has an empty tail, and the second note is longer than the
    // first, so a view that fails the first pass fails the second too.
    for (const bool withTail : {true, false}) {
        const auto note = [&](qsizetype left) {
            return QStringLiteral("  (") + QString::number(left)
                + (withTail ? QStringLiteral(" more columns are not listed, as it is too wide to show whole)\n")
                            : QStringLiteral(" more columns and its keys and checks are not listed, as it is too wide to "
                                             "show whole)\n"));
        };
        const qsizetype tail = withTail ? parts.tail.size() : 0;
        qsizetype size = parts.head.size();
        // Tests the smallest result of this pass, with no column kept. Its note has the highest
        // count and so is the longest it can be.
        if (size + note(total).size() + tail > room)
            continue;
        qsizetype kept = 0;
        // Each step counts the note as it would read after taking the column, so the text fits
        // `room` wherever the loop stops. With room 200, a head of 30, 50 columns of 20, a tail of
        // 40 and a note of 68, three columns give 30 + 60 + 68 + 40 = 198; a fourth would make
        // 218, so the note says 47.
        while (kept < total && size + parts.columns[kept].size() + note(total - kept - 1).size() + tail <= room)
            size += parts.columns[kept++].size();
        QString text = parts.head;
        for (qsizetype i = 0; i < kept; ++i)
            text += parts.columns[i];
        text += note(total - kept);
        if (withTail)
            text += parts.tail;
        return text;
    }
    return std::nullopt;
}

// The entries ordered around the focus, each with its rank.
std::vector<Entry> ranked(const sql::DatabaseSchema &schema, const QString &focus);

} // namespace

std::optional<QString> SchemaObjects::Find(const sql::DatabaseSchema &schema, const QString &name)
{
    QStringView trimmed = QStringView(name).trimmed();
    // Brackets come off the ends only: "[Orders]" becomes "Orders", which `Matches` can compare
    // with the end of a full name. "[dbo].[Orders]" becomes "dbo].[Orders", and `Matches` removes
    // the inner ones.
    while (!trimmed.isEmpty() && (trimmed.front() == u'[' || trimmed.front() == u']'))
        trimmed = trimmed.sliced(1);
    while (!trimmed.isEmpty() && (trimmed.back() == u'[' || trimmed.back() == u']'))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString wanted = trimmed.toString();
    // The first match in the order of `Names` wins, so "Orders" finds a table before a view, and
    // of two tables the one the schema lists first.
    for (const QString &fullName : Names(schema))
        if (Matches(fullName, wanted))
            return fullName;
    return std::nullopt;
}

QString SchemaObjects::Describe(const sql::DatabaseSchema &schema, const QString &focus, qsizetype budget)
{
    const std::vector<Entry> entries = ranked(schema, focus);
    // The note's space is set aside before anything is written: a budget of 1000 leaves 825 for
    // the objects.
    const qsizetype room = budget - NoteRoom;
    QString result;
    qsizetype written = 0;
    for (; written < qsizetype(entries.size()); ++written) {
        const Entry &entry = entries[std::size_t(written)];
        if (result.size() + entry.text.size() <= room) {
            result += entry.text;
            continue;
        }
        // The object in focus is what the model asked about: a table or view too wide for the
        // room shows the columns that fit rather than nothing.
        if (entry.rank == 0 && (entry.table || entry.view)) {
            const Parts parts = entry.table ? tableParts(*entry.table) : viewParts(*entry.view);
            if (const std::optional<QString> cut = cutToColumns(parts, room - result.size())) {
                result += *cut;
                // A cut object counts as written, so the closing note does not report it as left
                // out.
                ++written;
            }
        }
        // Stops at the first object that does not fit, even if a later one is shorter. The list
        // thus stays an unbroken run from the closest objects on, and the note's number is simply
        // what remains.
        break;
    }
    if (written < qsizetype(entries.size()))
        result += u'(' + QString::number(qsizetype(entries.size()) - written)
            + QStringLiteral(" more objects are not listed, as the list was too long; ask for the ones you need "
                             "rather than guess)\n");
    qsizetype end = result.size();
    while (end > 0 && result.at(end - 1).isSpace())
        --end;
    result.truncate(end);
    return result;
}

QStringList SchemaObjects::Order(const sql::DatabaseSchema &schema, const QString &focus)
{
    QStringList texts;
    // `ranked` returns a list of its own, so the texts can be moved out of it.
    for (Entry &entry : ranked(schema, focus))
        texts << std::move(entry.text);
    return texts;
}

namespace {

std::vector<Entry> ranked(const sql::DatabaseSchema &schema, const QString &focus)
{
    const QString wanted = focus.trimmed();
    std::vector<Entry> entries = Entries(schema);
    if (wanted.isEmpty())
        return entries;

    // One focus can select several objects, as "Orders" does in two schemas. Both sets ignore
    // case, so a reference spelled in another case still meets its object.
    NameSet selected;
    for (const Entry &entry : entries)
        if (SchemaObjects::Matches(entry.name, wanted))
            selected.insert(entry.name);

    // One step of links only: what a selected object references or is referenced by.
    NameSet linked;
    for (const sql::TableInfo &table : schema.Tables()) {
        const QString tableName = table.FullName();
        for (const sql::ForeignKeyInfo &key : table.ForeignKeys()) {
            const QString referenced = key.ReferencedFullName();
            if (selected.contains(tableName))
                linked.insert(referenced);
            // The other direction: a table whose foreign key points at a selected one is linked as
            // well.
            if (selected.contains(referenced))
                linked.insert(tableName);
        }
    }
    for (const sql::DependencyInfo &dependency : schema.Dependencies()) {
        // An unqualified reference resolves through the default schema.
        const QString name = dependency.ReferencedSchema().value_or(QStringLiteral("dbo")) + u'.'
            + dependency.ReferencedName();
        // Links are tested against `selected` and never against `linked`, which keeps them to one
        // step. A name that belongs to no entry, such as a synonym's, does no harm, as only
        // entries are looked up later.
        if (selected.contains(dependency.Referencing()))
            linked.insert(name);
        if (selected.contains(name))
            linked.insert(dependency.Referencing());
    }

    // `selected` is asked first, so a table whose foreign key points at itself keeps rank 0.
    for (Entry &entry : entries)
        entry.rank = selected.contains(entry.name) ? 0 : linked.contains(entry.name) ? 1 : 2;
    // The sort must be stable: it alone keeps the schema order within each rank.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.rank < b.rank; });
    return entries;
}

Parts tableParts(const sql::TableInfo &table)
{
    Parts parts;
    parts.head = table.FullName() + QStringLiteral(" (") + KindWord(table.Kind()) + u')'
        + SchemaObjects::Describe(table.Description()) + u'\n';
    for (const sql::ColumnInfo &column : table.Columns())
        parts.columns << QStringLiteral("  ") + SchemaObjects::Column(column) + u'\n';
    for (const sql::IndexInfo &index : table.Indexes()) {
        // Only indexes that say something about uniqueness are listed; the others are left out of
        // the text.
        if (!index.IsPrimaryKey() && !index.IsUnique() && !index.IsUniqueConstraint())
            continue;
        QStringList columns;
        for (const sql::IndexColumn &column : index.KeyColumns())
            columns << column.Name();
        // A primary key is tested first, so it reads "PK" even when the index is also marked
        // unique, as in "  PK PK_Orders (Id)".
        parts.tail += QStringLiteral("  ") + (index.IsPrimaryKey() ? QStringLiteral("PK") : QStringLiteral("unique")) + u' '
            + index.Name() + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(")\n");
    }
    // Reads like "  FK FK_Lines_Orders (OrderId) -> dbo.Orders (Id)", with both column lists in
    // their stored order.
    for (const sql::ForeignKeyInfo &key : table.ForeignKeys())
        parts.tail += QStringLiteral("  FK ") + key.Name() + QStringLiteral(" (") + joinedNames(key.Columns()).join(QStringLiteral(", "))
            + QStringLiteral(") -> ") + key.ReferencedFullName() + QStringLiteral(" (")
            + joinedNames(key.ReferencedColumns()).join(QStringLiteral(", ")) + QStringLiteral(")\n");
    for (const sql::CheckConstraintInfo &check : table.CheckConstraints())
        parts.tail += QStringLiteral("  check ") + check.Name() + QStringLiteral(": ") + check.Definition() + u'\n';
    return parts;
}

Parts viewParts(const sql::ViewInfo &view)
{
    Parts parts;
    parts.head = view.FullName() + QStringLiteral(" (view)") + SchemaObjects::Describe(view.Description()) + u'\n';
    for (const sql::ColumnInfo &column : view.Columns())
        parts.columns << QStringLiteral("  ") + SchemaObjects::Column(column) + u'\n';
    return parts;
}

} // namespace

QStringList SchemaObjects::Names(const sql::DatabaseSchema &schema)
{
    QStringList names;
    // Generic because each kind of object has its own type; `FullName` is all they need to share.
    // The order of the calls below decides which kind `Find` prefers.
    const auto add = [&names](const auto &list) {
        for (const auto &item : list)
            names << item.FullName();
    };
    add(schema.Tables());
    add(schema.Views());
    add(schema.Routines());
    add(schema.Triggers());
    add(schema.UserTypes());
    add(schema.Sequences());
    add(schema.Synonyms());
    return names;
}

bool SchemaObjects::Matches(const QString &fullName, const QString &name)
{
    if (core::EqualsOrdinalIgnoreCase(fullName, name))
        return true;
    // "Orders" means dbo.Orders and sales.Orders.
    const qsizetype tail = name.size();
    // The character before the matching end must be a dot. For "Orders", "dbo.Orders" has one at
    // index 3 and matches, while "dbo.BackOrders" has a "k" at index 7 and does not.
    if (fullName.size() > tail && fullName.at(fullName.size() - tail - 1) == u'.'
        && core::EqualsOrdinalIgnoreCase(QStringView(fullName).right(tail), name))
        return true;
    return core::EqualsOrdinalIgnoreCase(fullName, withoutBrackets(name));
}

QString SchemaObjects::Table(const sql::TableInfo &table)
{
    return tableParts(table).Whole();
}

QString SchemaObjects::Column(const sql::ColumnInfo &column)
{
    // Gives, for example, "Id int not null, identity". The line feed is left to `tableParts` and
    // `viewParts`, which also indent the line.
    QString text = column.Name() + u' ' + column.Type() + u' '
        + (column.Nullable() ? QStringLiteral("null") : QStringLiteral("not null"));
    if (column.IsIdentity())
        text += QStringLiteral(", identity");
    if (column.Computed())
        text += QStringLiteral(", computed as ") + *column.Computed();
    if (column.Default())
        text += QStringLiteral(", default ") + *column.Default();
    return text + Describe(column.Description());
}

QString SchemaObjects::View(const sql::ViewInfo &view)
{
    return viewParts(view).Whole();
}

QString SchemaObjects::Routine(const sql::RoutineInfo &routine)
{
    // Gives, for example, "dbo.GetTotal (function): @id int returns money"; without parameters the
    // colon and the list are left out.
    QString text = routine.FullName() + QStringLiteral(" (")
        + (routine.IsProcedure() ? QStringLiteral("procedure") : QStringLiteral("function")) + u')';
    if (!routine.Parameters().empty()) {
        QStringList parameters;
        for (const sql::ParameterInfo &parameter : routine.Parameters())
            parameters << parameter.Name() + u' ' + parameter.Type()
                    + (parameter.IsOutput() ? QStringLiteral(" output") : QString());
        text += QStringLiteral(": ") + parameters.join(QStringLiteral(", "));
    }
    if (routine.ReturnType())
        text += QStringLiteral(" returns ") + *routine.ReturnType();
    return text + Describe(routine.Description()) + u'\n';
}

QString SchemaObjects::Describe(const std::optional<QString> &description)
{
    // A missing and a blank description both add nothing, so callers append the result without
    // testing it.
    if (!description || description->trimmed().isEmpty())
        return QString();
    return QStringLiteral(": \"") + description->trimmed() + u'"';
}

} // namespace vintrell::assistant
