#pragma once

// The whole-database record a schema read returns, the server's and the database's properties,
// and the database's other objects: schemas, views, routines, triggers, user types, sequences,
// synonyms, principals, permissions and expression dependencies.

#include "sql/schematables.h"

namespace vintrell::sql {

/// One server configuration setting and its value in use ("" when the server gives none).
class ServerSetting
{
#define VINTRELL_FIELDS(F) \
    F(QString, Name)       \
    F(QString, Value)
    VINTRELL_RECORD(ServerSetting, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// The server's own properties, read just before the catalog.
class ServerInfo
{
#define VINTRELL_FIELDS(F)                  \
    F(QString, Name)                        \
    F(QString, ProductVersion)              \
    F(OptionalText, ProductLevel)           \
    F(OptionalText, UpdateLevel)            \
    F(OptionalText, Edition)                \
    F(qint32, EngineEdition)                \
    F(OptionalText, Collation)              \
    F(SchemaList<ServerSetting>, Settings)
#define VINTRELL_COMPUTED(F) \
    F(Product)               \
    F(IsAzureSqlDatabase)
    VINTRELL_RECORD(ServerInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    /// The product's display name, from the engine edition, else the major version.
    QString Product() const;
    /// The engine edition is 5 (Azure SQL Database).
    bool IsAzureSqlDatabase() const;
};

/// A database option with its display label and value ("ON", "OFF" or the catalog's text).
class DatabaseOption
{
#define VINTRELL_FIELDS(F) \
    F(QString, Name)       \
    F(QString, Value)
    VINTRELL_RECORD(DatabaseOption, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// One file of the database; sizes in megabytes, growth in percent or megabytes.
class DatabaseFile
{
#define VINTRELL_FIELDS(F)              \
    F(QString, Name)                    \
    F(QString, Type)                    \
    F(OptionalText, FileGroup)          \
    F(qint64, SizeMb)                   \
    F(std::optional<qint64>, MaxSizeMb) \
    F(qint64, Growth)                   \
    F(bool, GrowthIsPercent)
    VINTRELL_RECORD(DatabaseFile, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// Properties, files and options of the database.
class DatabaseProperties
{
#define VINTRELL_FIELDS(F)                              \
    F(QString, Collation)                               \
    F(qint32, CompatibilityLevel)                       \
    F(QString, RecoveryModel)                           \
    F(DateTime, Created)                                \
    F(OptionalText, Edition)                            \
    F(OptionalText, ServiceObjective)                   \
    F(OptionalText, Description)                        \
    F(SchemaList<DatabaseFile>, Files)                  \
    F(SchemaList<ExtendedProperty>, ExtendedProperties) \
    F(SchemaList<DatabaseOption>, Options)
    VINTRELL_RECORD(DatabaseProperties, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// A schema that can hold user objects.
class SchemaInfo
{
#define VINTRELL_FIELDS(F)         \
    F(QString, Name)               \
    F(QString, Owner)              \
    F(OptionalText, Description)   \
    F(SchemaList<ExtendedProperty>, ExtendedProperties)
    VINTRELL_RECORD(SchemaInfo, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// A view; its definition is null when the server hides it.
class ViewInfo
{
#define VINTRELL_FIELDS(F)                              \
    F(QString, Schema)                                  \
    F(QString, Name)                                    \
    F(OptionalText, Description)                        \
    F(DateTime, Created)                                \
    F(DateTime, Modified)                               \
    F(OptionalText, Definition)                         \
    F(bool, IsSchemaBound)                              \
    F(bool, UsesAnsiNulls)                              \
    F(bool, UsesQuotedIdentifier)                       \
    F(SchemaList<ColumnInfo>, Columns)                  \
    F(SchemaList<ExtendedProperty>, ExtendedProperties)
#define VINTRELL_COMPUTED(F) \
    F(FullName)              \
    F(IsEncrypted)
    VINTRELL_RECORD(ViewInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    QString FullName() const;
    /// The definition is hidden (null).
    bool IsEncrypted() const;
};

/// A parameter of a routine, named with its leading at sign.
class ParameterInfo
{
#define VINTRELL_FIELDS(F) \
    F(QString, Name)       \
    F(QString, Type)       \
    F(bool, IsOutput)      \
    F(bool, IsReadOnly)    \
    F(OptionalText, Description)
    VINTRELL_RECORD(ParameterInfo, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// A procedure or function.
class RoutineInfo
{
#define VINTRELL_FIELDS(F)                              \
    F(QString, Schema)                                  \
    F(QString, Name)                                    \
    F(QString, Kind)                                    \
    F(OptionalText, Description)                        \
    F(DateTime, Created)                                \
    F(DateTime, Modified)                               \
    F(OptionalText, Definition)                         \
    F(bool, IsSchemaBound)                              \
    F(bool, UsesAnsiNulls)                              \
    F(bool, UsesQuotedIdentifier)                       \
    F(OptionalText, ExecuteAs)                          \
    F(OptionalText, ReturnType)                         \
    F(SchemaList<ParameterInfo>, Parameters)            \
    F(SchemaList<ColumnInfo>, Columns)                  \
    F(SchemaList<ExtendedProperty>, ExtendedProperties)
#define VINTRELL_COMPUTED(F) \
    F(FullName)              \
    F(IsProcedure)
    VINTRELL_RECORD(RoutineInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    QString FullName() const;
    /// `Kind` contains "PROCEDURE" (the T-SQL and the CLR form).
    bool IsProcedure() const;
};

/// A trigger on a table or view, or a database trigger (null schema and parent).
class TriggerInfo
{
#define VINTRELL_FIELDS(F)             \
    F(OptionalText, Schema)            \
    F(QString, Name)                   \
    F(OptionalText, Parent)            \
    F(SchemaList<QString>, Events)     \
    F(bool, IsInsteadOf)               \
    F(bool, IsDisabled)                \
    F(DateTime, Created)               \
    F(DateTime, Modified)              \
    F(OptionalText, Definition)        \
    F(OptionalText, Description)
#define VINTRELL_COMPUTED(F) F(FullName)
    VINTRELL_RECORD(TriggerInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    /// The bare name for a database trigger, else "schema.name".
    QString FullName() const;
};

/// A user-defined alias, table or CLR type.
class UserTypeInfo
{
#define VINTRELL_FIELDS(F)                 \
    F(QString, Schema)                     \
    F(QString, Name)                       \
    F(bool, IsTableType)                   \
    F(OptionalText, BaseType)              \
    F(bool, Nullable)                      \
    F(SchemaList<ColumnInfo>, Columns)     \
    F(OptionalText, Description)
#define VINTRELL_COMPUTED(F) F(FullName)
    VINTRELL_RECORD(UserTypeInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    QString FullName() const;
};

/// A sequence; numbers as the server renders them in text. `Cache` is "NO CACHE", a size, or
/// null for the server's default size.
class SequenceInfo
{
#define VINTRELL_FIELDS(F)    \
    F(QString, Schema)        \
    F(QString, Name)          \
    F(QString, Type)          \
    F(QString, Start)         \
    F(QString, Increment)     \
    F(QString, Minimum)       \
    F(QString, Maximum)       \
    F(bool, IsCycling)        \
    F(OptionalText, Cache)    \
    F(OptionalText, Description)
#define VINTRELL_COMPUTED(F) F(FullName)
    VINTRELL_RECORD(SequenceInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    QString FullName() const;
};

/// A synonym and the base object name written in it.
class SynonymInfo
{
#define VINTRELL_FIELDS(F) \
    F(QString, Schema)     \
    F(QString, Name)       \
    F(QString, Target)     \
    F(OptionalText, Description)
#define VINTRELL_COMPUTED(F) F(FullName)
    VINTRELL_RECORD(SynonymInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    QString FullName() const;
};

/// A database user or role.
class PrincipalInfo
{
#define VINTRELL_FIELDS(F)                 \
    F(QString, Name)                       \
    F(QString, Type)                       \
    F(OptionalText, DefaultSchema)         \
    F(OptionalText, AuthenticationType)    \
    F(DateTime, Created)                   \
    F(SchemaList<QString>, MemberOf)       \
    F(SchemaList<QString>, Members)        \
    F(OptionalText, Description)
#define VINTRELL_COMPUTED(F) F(IsRole)
#define VINTRELL_LATE(F) F(OptionalText, Login)
    VINTRELL_RECORD(PrincipalInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_LATE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED
#undef VINTRELL_LATE

    /// `Type` ends with "_ROLE".
    bool IsRole() const;
};

/// A permission granted or denied in the database.
class PermissionInfo
{
#define VINTRELL_FIELDS(F)    \
    F(QString, Grantee)       \
    F(QString, Permission)    \
    F(QString, State)         \
    F(QString, Class)         \
    F(OptionalText, Target)   \
    F(OptionalText, Column)
    VINTRELL_RECORD(PermissionInfo, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// One expression dependency of a table, view, routine or trigger.
class DependencyInfo
{
#define VINTRELL_FIELDS(F)                \
    F(QString, Referencing)               \
    F(OptionalText, ReferencedServer)     \
    F(OptionalText, ReferencedDatabase)   \
    F(OptionalText, ReferencedSchema)     \
    F(QString, ReferencedName)            \
    F(OptionalText, ReferencedType)
#define VINTRELL_COMPUTED(F) \
    F(ReferencedFullName)    \
    F(IsExternal)
    VINTRELL_RECORD(DependencyInfo, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    /// Server, database, schema and name, those present, joined by ".".
    QString ReferencedFullName() const;
    /// The reference names another server or database.
    bool IsExternal() const;
};

/// The schema of one database as one read saw it.
class DatabaseSchema
{
#define VINTRELL_FIELDS(F)                          \
    F(QString, Server)                              \
    F(QString, Database)                            \
    F(DatabaseProperties, Properties)               \
    F(SchemaList<SchemaInfo>, Schemas)              \
    F(SchemaList<TableInfo>, Tables)                \
    F(SchemaList<ViewInfo>, Views)                  \
    F(SchemaList<RoutineInfo>, Routines)            \
    F(SchemaList<TriggerInfo>, Triggers)            \
    F(SchemaList<UserTypeInfo>, UserTypes)          \
    F(SchemaList<SequenceInfo>, Sequences)          \
    F(SchemaList<SynonymInfo>, Synonyms)            \
    F(SchemaList<PrincipalInfo>, Principals)        \
    F(SchemaList<PermissionInfo>, Permissions)      \
    F(SchemaList<DependencyInfo>, Dependencies)
// The type is spelled in full: a member may not take the unqualified name of its own type.
#define VINTRELL_LATE(F) F(std::optional<::vintrell::sql::ServerInfo>, ServerInfo)
    VINTRELL_RECORD(DatabaseSchema, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_LATE)
#undef VINTRELL_FIELDS
#undef VINTRELL_LATE

    /// A copy that shares every list of this record, with `ServerInfo` replaced.
    DatabaseSchema withServerInfo(std::optional<::vintrell::sql::ServerInfo> serverInfo) const;
};

} // namespace vintrell::sql
