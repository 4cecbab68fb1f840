#pragma once

#include "sql/databaseschema.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace vintrell::assistant {

/// The plain text a model reads about a database's tables, views and routines, ordered around
/// the object in focus and kept to a character budget. Triggers, user types, sequences and
/// synonyms are never described, only found by name. Stateless.
class SchemaObjects
{
public:
    /// What `Describe` keeps free for its note on the objects left out.
    static constexpr qsizetype NoteRoom = 175;

    /// The full name of the object a name means (as a user or model writes it: with or without
    /// schema, brackets, spaces around it), tables first, then views, routines, triggers, user
    /// types, sequences and synonyms; none when nothing matches or the name is blank.
    static std::optional<QString> Find(const sql::DatabaseSchema &schema, const QString &name);

    /// The texts of `Order` written while they fit in `budget` minus `NoteRoom`, then, when
    /// some were left out, a note with their number; no white space at the end. A table or view
    /// in focus that does not fit is still written, cut after the columns that fit, with a line
    /// saying how many columns were left out.
    static QString Describe(const sql::DatabaseSchema &schema, const QString &focus, qsizetype budget);

    /// The texts of all tables, views and routines: those the focus matches, then those one
    /// foreign key or dependency away from them, then the rest, each group in schema order.
    static QStringList Order(const sql::DatabaseSchema &schema, const QString &focus);

    /// The full names of all tables, views, routines, triggers, user types, sequences and
    /// synonyms, by kind in that order and in schema order within a kind.
    static QStringList Names(const sql::DatabaseSchema &schema);

    /// The name (ignoring case) is the full name, its last part(s) after a ".", or the full name
    /// with each part in brackets.
    static bool Matches(const QString &fullName, const QString &name);

    /// The texts of one object, each ending with a line feed (a column's text has none).
    static QString Table(const sql::TableInfo &table);
    static QString Column(const sql::ColumnInfo &column);
    static QString View(const sql::ViewInfo &view);
    static QString Routine(const sql::RoutineInfo &routine);
    /// ": " and the description trimmed, in double quotes; empty for a blank description.
    static QString Describe(const std::optional<QString> &description);
};

} // namespace vintrell::assistant
