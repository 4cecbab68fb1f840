#include "assistant/schemaobjects.h"

#include "core/textutil.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vintrell::assistant {

namespace {

using NameSet = std::unordered_set<QString, core::OrdinalIgnoreCaseHash, core::OrdinalIgnoreCaseEqual>;

template<class List>
QStringList joinedNames(const List &names)
{
    return QStringList(names.begin(), names.end());
}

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

// The (full name, text) entries of every table, view and routine, in schema order by kind.
std::vector<std::pair<QString, QString>> Entries(const sql::DatabaseSchema &schema)
{
    std::vector<std::pair<QString, QString>> entries;
    for (const sql::TableInfo &table : schema.Tables())
        entries.emplace_back(table.FullName(), SchemaObjects::Table(table));
    for (const sql::ViewInfo &view : schema.Views())
        entries.emplace_back(view.FullName(), SchemaObjects::View(view));
    for (const sql::RoutineInfo &routine : schema.Routines())
        entries.emplace_back(routine.FullName(), SchemaObjects::Routine(routine));
    return entries;
}

} // namespace

std::optional<QString> SchemaObjects::Find(const sql::DatabaseSchema &schema, const QString &name)
{
    QStringView trimmed = QStringView(name).trimmed();
    while (!trimmed.isEmpty() && (trimmed.front() == u'[' || trimmed.front() == u']'))
        trimmed = trimmed.sliced(1);
    while (!trimmed.isEmpty() && (trimmed.back() == u'[' || trimmed.back() == u']'))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString wanted = trimmed.toString();
    for (const QString &fullName : Names(schema))
        if (Matches(fullName, wanted))
            return fullName;
    return std::nullopt;
}

QString SchemaObjects::Describe(const sql::DatabaseSchema &schema, const QString &focus, qsizetype budget)
{
    const QStringList texts = Order(schema, focus);
    QString result;
    qsizetype written = 0;
    for (; written < texts.size(); ++written) {
        if (result.size() + texts[written].size() > budget - NoteRoom)
            break;
        result += texts[written];
    }
    if (written < texts.size())
        result += u'(' + QString::number(texts.size() - written)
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
    const QString wanted = focus.trimmed();
    std::vector<std::pair<QString, QString>> entries = Entries(schema);
    QStringList texts;
    if (wanted.isEmpty()) {
        for (auto &entry : entries)
            texts << std::move(entry.second);
        return texts;
    }

    NameSet selected;
    for (const auto &entry : entries)
        if (Matches(entry.first, wanted))
            selected.insert(entry.first);

    // One step of links only: what a selected object references or is referenced by.
    NameSet linked;
    for (const sql::TableInfo &table : schema.Tables()) {
        const QString tableName = table.FullName();
        for (const sql::ForeignKeyInfo &key : table.ForeignKeys()) {
            const QString referenced = key.ReferencedFullName();
            if (selected.contains(tableName))
                linked.insert(referenced);
            if (selected.contains(referenced))
                linked.insert(tableName);
        }
    }
    for (const sql::DependencyInfo &dependency : schema.Dependencies()) {
        // An unqualified reference resolves through the default schema.
        const QString name = dependency.ReferencedSchema().value_or(QStringLiteral("dbo")) + u'.'
            + dependency.ReferencedName();
        if (selected.contains(dependency.Referencing()))
            linked.insert(name);
        if (selected.contains(name))
            linked.insert(dependency.Referencing());
    }

    const auto rank = [&](const QString &name) { return selected.contains(name) ? 0 : linked.contains(name) ? 1 : 2; };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto &a, const auto &b) { return rank(a.first) < rank(b.first); });
    for (auto &entry : entries)
        texts << std::move(entry.second);
    return texts;
}

QStringList SchemaObjects::Names(const sql::DatabaseSchema &schema)
{
    QStringList names;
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
    if (fullName.size() > tail && fullName.at(fullName.size() - tail - 1) == u'.'
        && core::EqualsOrdinalIgnoreCase(QStringView(fullName).right(tail), name))
        return true;
    return core::EqualsOrdinalIgnoreCase(fullName, withoutBrackets(name));
}

QString SchemaObjects::Table(const sql::TableInfo &table)
{
    QString text = table.FullName() + QStringLiteral(" (") + KindWord(table.Kind()) + u')'
        + Describe(table.Description()) + u'\n';
    for (const sql::ColumnInfo &column : table.Columns())
        text += QStringLiteral("  ") + Column(column) + u'\n';
    for (const sql::IndexInfo &index : table.Indexes()) {
        if (!index.IsPrimaryKey() && !index.IsUnique() && !index.IsUniqueConstraint())
            continue;
        QStringList columns;
        for (const sql::IndexColumn &column : index.KeyColumns())
            columns << column.Name();
        text += QStringLiteral("  ") + (index.IsPrimaryKey() ? QStringLiteral("PK") : QStringLiteral("unique")) + u' '
            + index.Name() + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(")\n");
    }
    for (const sql::ForeignKeyInfo &key : table.ForeignKeys())
        text += QStringLiteral("  FK ") + key.Name() + QStringLiteral(" (") + joinedNames(key.Columns()).join(QStringLiteral(", "))
            + QStringLiteral(") -> ") + key.ReferencedFullName() + QStringLiteral(" (")
            + joinedNames(key.ReferencedColumns()).join(QStringLiteral(", ")) + QStringLiteral(")\n");
    for (const sql::CheckConstraintInfo &check : table.CheckConstraints())
        text += QStringLiteral("  check ") + check.Name() + QStringLiteral(": ") + check.Definition() + u'\n';
    return text;
}

QString SchemaObjects::Column(const sql::ColumnInfo &column)
{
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
    QString text = view.FullName() + QStringLiteral(" (view)") + Describe(view.Description()) + u'\n';
    for (const sql::ColumnInfo &column : view.Columns())
        text += QStringLiteral("  ") + Column(column) + u'\n';
    return text;
}

QString SchemaObjects::Routine(const sql::RoutineInfo &routine)
{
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
    if (!description || description->trimmed().isEmpty())
        return QString();
    return QStringLiteral(": \"") + description->trimmed() + u'"';
}

} // namespace vintrell::assistant
