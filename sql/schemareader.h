#pragma once

// Reads the whole schema of the database an open connection points at: the server-properties
// batch, then the catalog batch of 24 result sets whose rows are filed in an accumulator keyed
// by object id, then assembly into one immutable `DatabaseSchema`.

#include "sql/databaseschema.h"
#include "sql/detail/textpool.h"
#include "sql/resultreader.h"

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vintrell::sql {

/// The catalog reader. It has no state of its own: everything of one read lives in that read.
class SchemaReader
{
public:
    /// The command time-out of both batches; large catalogs need more than the client default.
    static constexpr int CommandTimeoutSeconds = 300;

    // Row records: rows that need a second pass before they become model records.

    class DatabaseRow
    {
#define VINTRELL_FIELDS(F)            \
    F(QString, Name)                  \
    F(QString, Collation)             \
    F(quint8, CompatibilityLevel)     \
    F(QString, RecoveryModel)         \
    F(DateTime, Created)              \
    F(OptionalText, Edition)          \
    F(OptionalText, ServiceObjective) \
    F(SchemaList<DatabaseOption>, Options)
        VINTRELL_RECORD(DatabaseRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class SchemaRow
    {
#define VINTRELL_FIELDS(F) \
    F(qint32, Id)          \
    F(QString, Name)       \
    F(QString, Owner)
        VINTRELL_RECORD(SchemaRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class TableRow
    {
#define VINTRELL_FIELDS(F)             \
    F(QString, Schema)                 \
    F(QString, Name)                   \
    F(TableKind, Kind)                 \
    F(DateTime, Created)               \
    F(DateTime, Modified)              \
    F(OptionalText, FileGroup)         \
    F(bool, IsMemoryOptimized)         \
    F(QString, TemporalType)           \
    F(OptionalText, HistoryTable)      \
    F(std::optional<ExternalTableInfo>, External)
        VINTRELL_RECORD(TableRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    /// A column of a view, a function's result or a table type: what their reduced columns show.
    class ModuleColumnRow
    {
#define VINTRELL_FIELDS(F)                \
    F(QString, Name)                      \
    F(QString, Type)                      \
    F(bool, Nullable)                     \
    F(bool, IsIdentity)                   \
    F(OptionalText, Collation)
        VINTRELL_RECORD(ModuleColumnRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class IndexRow
    {
#define VINTRELL_FIELDS(F)      \
    F(QString, Name)            \
    F(QString, Type)            \
    F(bool, IsUnique)           \
    F(bool, IsPrimaryKey)       \
    F(bool, IsUniqueConstraint) \
    F(bool, IsDisabled)         \
    F(OptionalText, Filter)
        VINTRELL_RECORD(IndexRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class ForeignKeyRow
    {
#define VINTRELL_FIELDS(F)        \
    F(QString, Name)              \
    F(QString, ReferencedSchema)  \
    F(QString, ReferencedTable)   \
    F(QString, OnDelete)          \
    F(QString, OnUpdate)          \
    F(bool, IsDisabled)           \
    F(bool, IsNotTrusted)
        VINTRELL_RECORD(ForeignKeyRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class EdgeConstraintRow
    {
#define VINTRELL_FIELDS(F) \
    F(QString, Name)       \
    F(QString, OnDelete)   \
    F(bool, IsDisabled)
        VINTRELL_RECORD(EdgeConstraintRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class ModuleRow
    {
#define VINTRELL_FIELDS(F)           \
    F(QString, Schema)               \
    F(QString, Name)                 \
    F(QString, Kind)                 \
    F(DateTime, Created)             \
    F(DateTime, Modified)            \
    F(OptionalText, Definition)      \
    F(bool, IsSchemaBound)           \
    F(bool, UsesAnsiNulls)           \
    F(bool, UsesQuotedIdentifier)    \
    F(OptionalText, ExecuteAs)
        VINTRELL_RECORD(ModuleRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class ParameterRow
    {
#define VINTRELL_FIELDS(F) \
    F(QString, Name)       \
    F(QString, Type)       \
    F(bool, IsOutput)      \
    F(bool, IsReadOnly)
        VINTRELL_RECORD(ParameterRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class TriggerRow
    {
#define VINTRELL_FIELDS(F)        \
    F(OptionalText, Schema)       \
    F(QString, Name)              \
    F(OptionalText, Parent)       \
    F(bool, IsInsteadOf)          \
    F(bool, IsDisabled)           \
    F(DateTime, Created)          \
    F(DateTime, Modified)         \
    F(OptionalText, Definition)   \
    F(OptionalText, Events)
        VINTRELL_RECORD(TriggerRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class UserTypeRow
    {
#define VINTRELL_FIELDS(F)      \
    F(QString, Schema)          \
    F(QString, Name)            \
    F(bool, IsTableType)        \
    F(OptionalText, BaseType)   \
    F(bool, Nullable)           \
    F(std::optional<qint32>, TableObjectId)
        VINTRELL_RECORD(UserTypeRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class SequenceRow
    {
#define VINTRELL_FIELDS(F) \
    F(QString, Schema)     \
    F(QString, Name)       \
    F(QString, Type)       \
    F(QString, Start)      \
    F(QString, Increment)  \
    F(QString, Minimum)    \
    F(QString, Maximum)    \
    F(bool, IsCycling)     \
    F(OptionalText, Cache)
        VINTRELL_RECORD(SequenceRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class SynonymRow
    {
#define VINTRELL_FIELDS(F) \
    F(QString, Schema)     \
    F(QString, Name)       \
    F(QString, Target)
        VINTRELL_RECORD(SynonymRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    class PrincipalRow
    {
#define VINTRELL_FIELDS(F)               \
    F(QString, Name)                     \
    F(QString, Type)                     \
    F(OptionalText, DefaultSchema)       \
    F(OptionalText, AuthenticationType)  \
    F(DateTime, Created)                 \
    F(OptionalText, Login)
        VINTRELL_RECORD(PrincipalRow, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
    };

    /// An (object id, index id) key.
    using IdPair = std::pair<qint32, qint32>;

    /// A (class, major id, minor id) key of an extended property or description.
    struct PropertyKey
    {
        quint8 Class = 0;
        qint32 MajorId = 0;
        qint32 MinorId = 0;
        bool operator==(const PropertyKey &) const = default;
    };

    struct KeyHash
    {
        size_t operator()(qint32 id) const { return std::hash<qint32>()(id); }
        size_t operator()(const IdPair &key) const;
        size_t operator()(const PropertyKey &key) const;
    };

    template<class K, class E>
    using KeyedLists = std::unordered_map<K, std::vector<E>, KeyHash>;

    /// The accumulator of one read, filled strictly in result-set order and assembled once.
    class Catalog
    {
    public:
        std::optional<DatabaseRow> Database;
        std::vector<DatabaseFile> Files;
        std::vector<SchemaRow> SchemaRows;
        std::unordered_map<qint32, TableRow, KeyHash> TableRows;
        std::vector<qint32> TableOrder;
        /// The columns of each table as read, all but description and extended properties.
        KeyedLists<qint32, std::pair<qint32, ColumnInfo::Fields>> ColumnRows;
        KeyedLists<qint32, std::pair<qint32, IndexRow>> IndexRows;
        KeyedLists<IdPair, IndexColumn> IndexColumns;
        KeyedLists<qint32, std::pair<qint32, ForeignKeyRow>> ForeignKeyRows;
        KeyedLists<qint32, std::pair<QString, QString>> ForeignKeyColumns;
        KeyedLists<qint32, CheckConstraintInfo> CheckConstraints;
        KeyedLists<qint32, std::pair<qint32, EdgeConstraintRow>> EdgeConstraintRows;
        KeyedLists<qint32, EdgeConnection> EdgeConnections;
        std::unordered_map<qint32, ModuleRow, KeyHash> ModuleRows;
        std::vector<qint32> ModuleOrder;
        KeyedLists<qint32, std::pair<qint32, ModuleColumnRow>> ModuleColumnRows;
        KeyedLists<qint32, std::pair<qint32, ParameterRow>> ParameterRows;
        std::vector<std::pair<TriggerRow, qint32>> TriggerRows;
        std::vector<std::pair<UserTypeRow, qint32>> UserTypeRows;
        std::vector<std::pair<SequenceRow, qint32>> SequenceRows;
        std::vector<std::pair<SynonymRow, qint32>> SynonymRows;
        std::vector<std::pair<PrincipalRow, qint32>> PrincipalRows;
        std::vector<std::pair<QString, QString>> RoleMembers;
        std::vector<PermissionInfo> Permissions;
        std::vector<DependencyInfo> Dependencies;
        std::unordered_map<PropertyKey, QString, KeyHash> Descriptions;
        KeyedLists<PropertyKey, ExtendedProperty> ExtendedProperties;
        std::unordered_map<qint32, TableSpace, KeyHash> TableSpaces;
        /// The texts that repeat from row to row (names, types, collations), shared by all the
        /// rows and records that hold them.
        detail::TextPool Texts;

        /// The list stored under `key`; an empty one, stored under the key, when there is none.
        template<class K, class E>
        static std::vector<E> &Rows(KeyedLists<K, E> &lists, const K &key)
        {
            return lists[key];
        }

        /// The list stored under `key`, or an empty one; nothing is stored. Assembly reads
        /// through this, so that keys without rows (most columns have no properties) cost a
        /// look-up and no entry.
        template<class K, class E>
        static const std::vector<E> &Find(const KeyedLists<K, E> &lists, const K &key)
        {
            static const std::vector<E> none;
            const auto found = lists.find(key);
            return found == lists.end() ? none : found->second;
        }

        /// Files a column of a table. The columns of one table arrive together: they are
        /// gathered apart and filed in `ColumnRows` in one list of their own size when the next
        /// table's begin, or on `FileColumns`.
        void AddColumn(qint32 tableId, qint32 columnId, ColumnInfo::Fields column);
        /// Files the gathered columns in `ColumnRows`; assembly does it first.
        void FileColumns();
        void AddIndex(qint32 tableId, qint32 indexId, IndexRow row);
        void AddIndexColumn(qint32 tableId, qint32 indexId, IndexColumn column);
        void AddForeignKey(qint32 constraintId, qint32 parentTableId, ForeignKeyRow row);
        void AddForeignKeyColumn(qint32 constraintId, QString parentColumn, QString referencedColumn);
        void AddEdgeConnection(qint32 tableId, qint32 constraintId, EdgeConstraintRow row,
                               EdgeConnection connection);
        void AddModuleColumn(qint32 objectId, qint32 columnId, ModuleColumnRow row);
        void AddParameter(qint32 objectId, qint32 parameterId, ParameterRow row);
        /// Files a property: "MS_Description" as the description of its key, the tools-support
        /// mark nowhere, any other as an extended property.
        void AddExtendedProperty(quint8 propertyClass, qint32 majorId, qint32 minorId,
                                 QString name, QString value);

        /// Assembles the model; `ServerInfo` stays null. Fails with "The catalog query did not
        /// return the database." when set 1 had no row. Uses up the column rows: call it once.
        DatabaseSchema Build(const QString &server);

        /// The table; with `handOverColumns` its column rows go into the model and leave
        /// `ColumnRows` (its last build), else they are copied.
        TableInfo BuildTable(qint32 tableId, const TableRow &row, bool handOverColumns = false);
        ViewInfo BuildView(qint32 objectId, const ModuleRow &row);
        RoutineInfo BuildRoutine(qint32 objectId, const ModuleRow &row);
        /// A new list of the reduced columns of a view, function or table type.
        SchemaList<ColumnInfo> ModuleColumns(qint32 objectId);
        /// The description of what the key names, or null.
        OptionalText Description(quint8 propertyClass, qint32 majorId, qint32 minorId) const;

    private:
        SchemaList<ExtendedProperty> extendedPropertiesOf(quint8 propertyClass, qint32 majorId,
                                                          qint32 minorId);

        // The columns of the table being read, not filed yet. A list grown column by column
        // would hold up to twice their room, for every table; this one keeps its room from
        // table to table.
        qint32 m_gatheredTable = 0;
        std::vector<std::pair<qint32, ColumnInfo::Fields>> m_gatheredColumns;
    };

    /// The catalog batch text of 24 statements.
    static const QString &CatalogBatch();
    /// The server-properties batch text of two statements.
    static const QString &ServerBatch();

    /// Reads the server properties, then the catalog batch, on one open connection that runs
    /// nothing else meanwhile and stays open; `connection` must outlive the call. Fails with no
    /// partial result; a failed server batch only leaves `ServerInfo` null.
    static QCoro::Task<DatabaseSchema> ReadAsync(QueryConnection *connection,
                                                 core::CancellationToken cancellation);
    /// The server's properties, or null when the server returned no row or the batch failed with
    /// a server error or an invalid operation.
    static QCoro::Task<std::optional<ServerInfo>> ReadServerAsync(QueryConnection *connection,
                                                                  core::CancellationToken cancellation);

    /// Reads the current result set to its end, calling `handler` for each row.
    static QCoro::Task<void> ReadRowsAsync(ResultReader *reader, QString label,
                                           std::function<void()> handler,
                                           core::CancellationToken cancellation);
    /// Moves to the next result set, failing with "The catalog query returned fewer result sets
    /// than expected." when there is none, then reads it as `ReadRowsAsync` does.
    static QCoro::Task<void> ReadNextAsync(ResultReader *reader, QString label,
                                           std::function<void()> handler,
                                           core::CancellationToken cancellation);

    /// The database options of the current row of set 1, those that are not NULL, in order.
    static SchemaList<DatabaseOption> ReadOptions(const ResultReader &reader);
    /// The table row of the current row of set 4; its repeating texts shared through `texts`.
    static TableRow ReadTable(const ResultReader &reader, detail::TextPool &texts);
    /// The column of the current row of set 5, without description and extended properties;
    /// its repeating texts shared through `texts`.
    static ColumnInfo::Fields ReadColumn(const ResultReader &reader, detail::TextPool &texts);
    /// Pages of 8 KB as whole megabytes; null for a negative (unlimited) count.
    static std::optional<qint64> ToMaxSize(qint64 pages);

    /// The label and row handler of each catalog result set, in batch order.
    struct CatalogSet
    {
        const char *Label;
        void (*Handle)(const ResultReader &reader, Catalog &catalog);
    };
    static const std::vector<CatalogSet> &CatalogSets();
};

} // namespace vintrell::sql
