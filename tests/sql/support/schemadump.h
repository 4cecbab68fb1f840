/*
 * Walks a DatabaseSchema from the top and appends one indented line per record to a single shared
 * list, which is joined with newlines at the end. The static entry point builds a local dump and
 * passes each kind of record to the private helpers, so no state outlives a call. Each nested
 * record must follow its owner's line, because indentation and position are all that tie the two
 * together. Records keep the order the schema's lists give them, so the same content in another
 * order yields a different text.
 */
#pragma once

// A deep text of a schema: every record's text form with the elements of its lists below it,
// so two schemas read at different times (never equal as records) can be compared by content.

#include "sql/databaseschema.h"

#include <QtCore/QStringList>

namespace vintrell::sql::testing {

class SchemaDump
{
public:
    static QString of(const DatabaseSchema &schema)
    {
        SchemaDump d;
        d.line(0, schema.toString());
        if (schema.ServerInfo()) {
            d.line(1, schema.ServerInfo()->toString());
            d.list(2, schema.ServerInfo()->Settings());
        }
        const DatabaseProperties &p = schema.Properties();
        d.line(1, p.toString());
        d.list(2, p.Files());
        d.list(2, p.ExtendedProperties());
        d.list(2, p.Options());
        for (const SchemaInfo &s : schema.Schemas()) {
            d.line(1, s.toString());
            d.list(2, s.ExtendedProperties());
        }
        for (const TableInfo &t : schema.Tables()) {
            d.line(1, t.toString());
            d.columns(t.Columns());
            for (const IndexInfo &i : t.Indexes()) {
                d.line(2, i.toString());
                d.list(3, i.Columns());
            }
            for (const ForeignKeyInfo &k : t.ForeignKeys()) {
                d.line(2, k.toString());
                // The referencing columns and the referenced columns take one line each at the
                // same depth, in this order, so swapping the two calls would change what the text
                // says.
                d.texts(3, k.Columns());
                d.texts(3, k.ReferencedColumns());
            }
            d.list(2, t.CheckConstraints());
            for (const EdgeConstraintInfo &e : t.EdgeConstraints()) {
                d.line(2, e.toString());
                d.list(3, e.Connections());
            }
            d.list(2, t.ExtendedProperties());
        }
        for (const ViewInfo &v : schema.Views()) {
            d.line(1, v.toString());
            d.columns(v.Columns());
            d.list(2, v.ExtendedProperties());
        }
        for (const RoutineInfo &r : schema.Routines()) {
            d.line(1, r.toString());
            d.list(2, r.Parameters());
            d.columns(r.Columns());
            d.list(2, r.ExtendedProperties());
        }
        for (const TriggerInfo &t : schema.Triggers()) {
            d.line(1, t.toString());
            d.texts(2, t.Events());
        }
        for (const UserTypeInfo &u : schema.UserTypes()) {
            d.line(1, u.toString());
            d.columns(u.Columns());
        }
        d.list(1, schema.Sequences());
        d.list(1, schema.Synonyms());
        for (const PrincipalInfo &p : schema.Principals()) {
            d.line(1, p.toString());
            d.texts(2, p.MemberOf());
            d.texts(2, p.Members());
        }
        d.list(1, schema.Permissions());
        d.list(1, schema.Dependencies());
        return d.m_lines.join(u'\n');
    }

private:
    void line(int depth, const QString &text) { m_lines << QString(depth * 2, u' ') + text; }
    template<class T>
    void list(int depth, const SchemaList<T> &items)
    {
        for (const T &item : items)
            line(depth, item.toString());
    }
    // Joins the names into one line, so depth 2 with a and b gives four spaces and "a,b". An empty
    // list still writes its indentation, unlike list(), which writes nothing. That keeps two
    // neighbouring lists, such as MemberOf and Members, from being mistaken for each other.
    void texts(int depth, const SchemaList<QString> &items) { line(depth, QStringList(items.begin(), items.end()).join(u',')); }
    // The depths are fixed at 2 and 3, so this fits only owners that were written at depth 1.
    void columns(const SchemaList<ColumnInfo> &columns)
    {
        for (const ColumnInfo &c : columns) {
            line(2, c.toString());
            list(3, c.ExtendedProperties());
        }
    }
    QStringList m_lines;
};

} // namespace vintrell::sql::testing
