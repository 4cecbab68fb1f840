#pragma once

// The model of a database's tables: each table with its columns, indexes, keys, checks, graph
// edge constraints, external-table facts, extended properties and space figures. The catalog
// reader builds every record once; nothing changes one afterwards.

#include "core/record.h"
#include "sql/schemalist.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace vintrell::sql {

using OptionalText = std::optional<QString>;

/// The kind of a table; the reader picks node, edge, external, FileTable, else table, in that
/// order of precedence.
enum class TableKind : qint32 { Table = 0, Node = 1, Edge = 2, External = 3, FileTable = 4 };

QString enumName(TableKind kind);

/// A named extended property; a NULL value is held as the empty text.
class ExtendedProperty
{
#define VINTRELL_FIELDS(F) \
    F(QString, Name)       \
    F(QString, Value)
    VINTRELL_RECORD(ExtendedProperty, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// Always Encrypted facts of a column.
class ColumnEncryption
{
#define VINTRELL_FIELDS(F) \
    F(QString, KeyName)    \
    F(QString, Type)       \
    F(QString, Algorithm)
    VINTRELL_RECORD(ColumnEncryption, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// One column of a table, view, table-valued function or table type. The columns of views,
/// functions and table types carry only name, type, nullability, identity flag, collation,
/// description and extended properties.
class ColumnInfo
{
#define VINTRELL_FIELDS(F)                                \
    F(QString, Name)                                      \
    F(QString, Type)                                      \
    F(bool, Nullable)                                     \
    F(bool, IsIdentity)                                   \
    F(OptionalText, IdentitySeed)                         \
    F(OptionalText, IdentityIncrement)                    \
    F(OptionalText, Computed)                             \
    F(bool, IsPersisted)                                  \
    F(OptionalText, DefaultName)                          \
    F(OptionalText, Default)                              \
    F(OptionalText, Collation)                            \
    F(bool, IsRowGuid)                                    \
    F(bool, IsSparse)                                     \
    F(OptionalText, Description)                          \
    F(SchemaList<ExtendedProperty>, ExtendedProperties)   \
    F(OptionalText, MaskingFunction)                      \
    F(std::optional<ColumnEncryption>, Encryption)        \
    F(OptionalText, BaseType)                             \
    F(OptionalText, GeneratedAlways)
    VINTRELL_RECORD(ColumnInfo, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// One column of an index; graph columns carry their pseudo-column names ("$node_id").
class IndexColumn
{
#define VINTRELL_FIELDS(F) \
    F(QString, Name)       \
    F(bool, IsDescending)  \
    F(bool, IsIncluded)
    VINTRELL_RECORD(IndexColumn, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// One index: key columns in key order, then included columns.
class IndexInfo
{
#define VINTRELL_FIELDS(F)          \
    F(QString, Name)                \
    F(QString, Type)                \
    F(bool, IsUnique)               \
    F(bool, IsPrimaryKey)           \
    F(bool, IsUniqueConstraint)     \
    F(bool, IsDisabled)             \
    F(OptionalText, Filter)         \
    F(SchemaList<IndexColumn>, Columns)
#define VINTRELL_COMPUTED(F) \
    F(KeyColumns)            \
    F(IncludedColumns)       \
    F(IsClustered)
    VINTRELL_RECORD(IndexInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    /// The key (not included) columns, in list order; evaluated on every call.
    std::vector<IndexColumn> KeyColumns() const;
    /// The included columns, in list order; evaluated on every call.
    std::vector<IndexColumn> IncludedColumns() const;
    /// The type begins with "CLUSTERED" (rowstore or columnstore).
    bool IsClustered() const;
};

/// One foreign key of the referencing table; `Columns` and `ReferencedColumns` line up by
/// position.
class ForeignKeyInfo
{
#define VINTRELL_FIELDS(F)                   \
    F(QString, Name)                         \
    F(SchemaList<QString>, Columns)          \
    F(QString, ReferencedSchema)             \
    F(QString, ReferencedTable)              \
    F(SchemaList<QString>, ReferencedColumns) \
    F(QString, OnDelete)                     \
    F(QString, OnUpdate)                     \
    F(bool, IsDisabled)                      \
    F(bool, IsNotTrusted)
#define VINTRELL_COMPUTED(F) F(ReferencedFullName)
    VINTRELL_RECORD(ForeignKeyInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    /// `ReferencedSchema`, ".", `ReferencedTable`: the key of the parent table.
    QString ReferencedFullName() const;
};

/// A check constraint; `Column` is null for a table-level one.
class CheckConstraintInfo
{
#define VINTRELL_FIELDS(F)      \
    F(QString, Name)            \
    F(OptionalText, Column)     \
    F(QString, Definition)      \
    F(bool, IsDisabled)
    VINTRELL_RECORD(CheckConstraintInfo, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// Rows and space of a table, in kilobytes.
class TableSpace
{
#define VINTRELL_FIELDS(F) \
    F(qint64, Rows)        \
    F(qint64, ReservedKb)  \
    F(qint64, UsedKb)      \
    F(qint64, DataKb)
#define VINTRELL_COMPUTED(F) \
    F(IndexKb)               \
    F(UnusedKb)
    VINTRELL_RECORD(TableSpace, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    /// `UsedKb` minus `DataKb`, never below 0.
    qint64 IndexKb() const;
    /// `ReservedKb` minus `UsedKb`, never below 0.
    qint64 UnusedKb() const;
};

/// Where an external table's rows live.
class ExternalTableInfo
{
#define VINTRELL_FIELDS(F)        \
    F(QString, DataSource)        \
    F(OptionalText, Location)     \
    F(OptionalText, FileFormat)   \
    F(OptionalText, RemoteSchema) \
    F(OptionalText, RemoteObject)
    VINTRELL_RECORD(ExternalTableInfo, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// One clause of a graph edge constraint.
class EdgeConnection
{
#define VINTRELL_FIELDS(F) \
    F(QString, FromSchema) \
    F(QString, FromTable)  \
    F(QString, ToSchema)   \
    F(QString, ToTable)
#define VINTRELL_COMPUTED(F) \
    F(FromFullName)          \
    F(ToFullName)
    VINTRELL_RECORD(EdgeConnection, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    QString FromFullName() const;
    QString ToFullName() const;
};

/// A graph edge constraint with its clauses in clause order.
class EdgeConstraintInfo
{
#define VINTRELL_FIELDS(F)                     \
    F(QString, Name)                           \
    F(SchemaList<EdgeConnection>, Connections) \
    F(QString, OnDelete)                       \
    F(bool, IsDisabled)
    VINTRELL_RECORD(EdgeConstraintInfo, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// One table. `FullName` ("schema.name", unquoted) is its key throughout the system; the
/// separate `Schema` and `Name` are what statements quote, never a split of `FullName`.
class TableInfo
{
#define VINTRELL_FIELDS(F)                               \
    F(QString, Schema)                                   \
    F(QString, Name)                                     \
    F(TableKind, Kind)                                   \
    F(OptionalText, Description)                         \
    F(DateTime, Created)                                 \
    F(DateTime, Modified)                                \
    F(OptionalText, FileGroup)                           \
    F(bool, IsMemoryOptimized)                           \
    F(QString, TemporalType)                             \
    F(OptionalText, HistoryTable)                        \
    F(std::optional<ExternalTableInfo>, External)        \
    F(SchemaList<ColumnInfo>, Columns)                   \
    F(SchemaList<IndexInfo>, Indexes)                    \
    F(SchemaList<ForeignKeyInfo>, ForeignKeys)           \
    F(SchemaList<CheckConstraintInfo>, CheckConstraints) \
    F(SchemaList<EdgeConstraintInfo>, EdgeConstraints)   \
    F(SchemaList<ExtendedProperty>, ExtendedProperties)
#define VINTRELL_COMPUTED(F) \
    F(FullName)              \
    F(PrimaryKey)
#define VINTRELL_LATE(F) F(std::optional<TableSpace>, Space)
    VINTRELL_RECORD(TableInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_LATE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED
#undef VINTRELL_LATE

    /// `Schema`, ".", `Name`.
    QString FullName() const;
    /// The first index that backs the primary key, or null; points into `Indexes`.
    const IndexInfo *PrimaryKey() const;
};

/// `schema`, ".", `name`, without quoting: the key form of every `FullName`.
QString joinFullName(const QString &schema, const QString &name);

} // namespace vintrell::sql
