// The accumulator's Add operations and the assembly of one `DatabaseSchema` from it.

#include "sql/schemareader.h"

#include <QtCore/QSet>

#include <algorithm>
#include <iterator>

namespace vintrell::sql {

namespace {
using Catalog = SchemaReader::Catalog;

// The class numbers SQL Server gives extended properties. They are part of each property key,
// because ids are unique only within a class: schema 5 and principal 5 are different things.
constexpr quint8 DatabaseClass = 0;
// Covers an object and its columns alike: minor id 0 means the object itself, another minor id is
// the column's id.
constexpr quint8 ObjectClass = 1;
constexpr quint8 ParameterClass = 2;
constexpr quint8 SchemaClass = 3;
constexpr quint8 PrincipalClass = 4;
constexpr quint8 TypeClass = 6;
} // namespace

// Assembly builds each table's column records in the room its rows leave.
static_assert(sizeof(std::pair<qint32, ColumnInfo::Fields>) >= sizeof(ColumnInfo));

// Packs both ids into one 64-bit number, so (1, 2) becomes 0x0000000100000002 and different pairs
// give different numbers. The casts through quint32 matter for a negative second id, whose sign
// extension would otherwise overwrite the first id with ones.
size_t SchemaReader::KeyHash::operator()(const IdPair &key) const
{
    return std::hash<quint64>()((quint64(quint32(key.first)) << 32) | quint32(key.second));
}

size_t SchemaReader::KeyHash::operator()(const PropertyKey &key) const
{
    const quint64 ids = (quint64(quint32(key.MajorId)) << 32) | quint32(key.MinorId);
    // The large multiplier spreads the small class number over the high bits, so that equal ids in
    // different classes tend to get different hashes. Class 0 leaves the hash of the ids as it is.
    return std::hash<quint64>()(ids) ^ (size_t(key.Class) * 0x9e3779b97f4a7c15ull);
}

// Collects the columns of one table in a buffer for as long as rows of that table keep coming.
// With rows for tables 7, 7 and 9, the third call first files two columns under 7 and then starts
// on 9. The last table's columns stay in the buffer until `FileColumns` is called, so anything
// that reads `ColumnRows` has to call it first.
void Catalog::AddColumn(qint32 tableId, qint32 columnId, ColumnInfo::Fields column)
{
    // The empty test comes first because `m_gatheredTable` means something only while rows are
    // gathered.
    if (!m_gatheredColumns.empty() && tableId != m_gatheredTable)
        FileColumns();
    m_gatheredTable = tableId;
    m_gatheredColumns.emplace_back(columnId, std::move(column));
}

// Moves the gathered columns to their table's entry in `ColumnRows`, in the order they came.
// Calling it with nothing gathered does nothing, so it can be called before each read.
void Catalog::FileColumns()
{
    if (m_gatheredColumns.empty())
        return;
    std::vector<std::pair<qint32, ColumnInfo::Fields>> &rows = Rows(ColumnRows, m_gatheredTable);
    // A table whose columns come back after another table's keeps them after its earlier ones.
    rows.reserve(rows.size() + m_gatheredColumns.size());
    std::move(m_gatheredColumns.begin(), m_gatheredColumns.end(), std::back_inserter(rows));
    // The moved-from elements must go before the next table's columns are gathered. Clearing keeps
    // the buffer's capacity, which the next table uses again.
    m_gatheredColumns.clear();
}

void Catalog::AddIndex(qint32 tableId, qint32 indexId, IndexRow row)
{
    Rows(IndexRows, tableId).emplace_back(indexId, std::move(row));
}

// Keyed by table and index together, since index ids repeat from table to table. The order of the
// calls becomes the column order of the index.
void Catalog::AddIndexColumn(qint32 tableId, qint32 indexId, IndexColumn column)
{
    Rows(IndexColumns, IdPair(tableId, indexId)).push_back(std::move(column));
}

// The key is listed under its parent table but its column pairs under the constraint id alone.
// `BuildTable` joins the two, so the key and its columns may be added in either order.
void Catalog::AddForeignKey(qint32 constraintId, qint32 parentTableId, ForeignKeyRow row)
{
    Rows(ForeignKeyRows, parentTableId).emplace_back(constraintId, std::move(row));
}

void Catalog::AddForeignKeyColumn(qint32 constraintId, QString parentColumn,
                                  QString referencedColumn)
{
    Rows(ForeignKeyColumns, constraintId)
        .emplace_back(std::move(parentColumn), std::move(referencedColumn));
}

void Catalog::AddEdgeConnection(qint32 tableId, qint32 constraintId, EdgeConstraintRow row,
                                EdgeConnection connection)
{
    // One row per clause: the constraint is listed once, at its first clause.
    if (EdgeConnections.find(constraintId) == EdgeConnections.end())
        Rows(EdgeConstraintRows, tableId).emplace_back(constraintId, std::move(row));
    // Must follow the test above, because this push creates the entry the test looks for. For a
    // constraint with two clauses, the first call lists the constraint and one connection, and the
    // second adds only its connection.
    Rows(EdgeConnections, constraintId).push_back(std::move(connection));
}

// Serves views, routines and table types; the columns of tables go through `AddColumn`.
void Catalog::AddModuleColumn(qint32 objectId, qint32 columnId, ModuleColumnRow row)
{
    Rows(ModuleColumnRows, objectId).emplace_back(columnId, std::move(row));
}

void Catalog::AddParameter(qint32 objectId, qint32 parameterId, ParameterRow row)
{
    Rows(ParameterRows, objectId).emplace_back(parameterId, std::move(row));
}

// Sorts a property into one of three ways: a description goes to its own map, the tools' support
// marker is dropped, and the rest is kept as a named property in the order of arrival.
void Catalog::AddExtendedProperty(quint8 propertyClass, qint32 majorId, qint32 minorId,
                                  QString name, QString value)
{
    const PropertyKey key{propertyClass, majorId, minorId};
    // Returning here keeps the description out of the property list, where it would appear a
    // second time. A second description for the same key replaces the first.
    if (name == u"MS_Description") {
        Descriptions.insert_or_assign(key, std::move(value));
        return;
    }
    if (name == u"microsoft_database_tools_support")
        return;
    Rows(ExtendedProperties, key)
        .emplace_back(ExtendedProperty::Fields{.Name = std::move(name), .Value = std::move(value)});
}

// Null means that no description was added for the key; a description with an empty text is still
// found.
OptionalText Catalog::Description(quint8 propertyClass, qint32 majorId, qint32 minorId) const
{
    const auto found = Descriptions.find(PropertyKey{propertyClass, majorId, minorId});
    if (found == Descriptions.end())
        return std::nullopt;
    return found->second;
}

// Makes a new list from the rows on each call and leaves the rows in place, so the same key can be
// asked for again.
SchemaList<ExtendedProperty> Catalog::extendedPropertiesOf(quint8 propertyClass, qint32 majorId,
                                                           qint32 minorId)
{
    return SchemaList<ExtendedProperty>(
        Find(ExtendedProperties, PropertyKey{propertyClass, majorId, minorId}));
}

// Builds the shorter column records of views, routines and table types. Their descriptions and
// properties are looked up under the object class with the column id as minor id, as for table
// columns. The rows are only read, so an object can be built more than once.
SchemaList<ColumnInfo> Catalog::ModuleColumns(qint32 objectId)
{
    std::vector<ColumnInfo> columns;
    for (const auto &[columnId, row] : Find(ModuleColumnRows, objectId)) {
        columns.emplace_back(ColumnInfo::Fields{
            .Name = row.Name(),
            .Type = row.Type(),
            .Nullable = row.Nullable(),
            .IsIdentity = row.IsIdentity(),
            .IdentitySeed = std::nullopt,
            .IdentityIncrement = std::nullopt,
            .Computed = std::nullopt,
            .IsPersisted = false,
            .DefaultName = std::nullopt,
            .Default = std::nullopt,
            .Collation = row.Collation(),
            .IsRowGuid = false,
            .IsSparse = false,
            .Description = Description(ObjectClass, objectId, columnId),
            .ExtendedProperties = extendedPropertiesOf(ObjectClass, objectId, columnId),
            // Nothing is set after construction for these reduced columns.
            .MaskingFunction = std::nullopt,
            .Encryption = std::nullopt,
            .BaseType = std::nullopt,
            .GeneratedAlways = std::nullopt,
        });
    }
    return SchemaList<ColumnInfo>(std::move(columns));
}

// Joins a table's row with its columns, indexes, keys, constraints and space. With
// `handOverColumns` the column rows are used up, and a later build of the same table would find
// none; pass it only for the last build. The other rows are copied in both cases.
TableInfo Catalog::BuildTable(qint32 tableId, const TableRow &row, bool handOverColumns)
{
    // The wanted table may be the one still being gathered, and its columns would be missing
    // without this. `Build` has already filed them, so there the call returns at once.
    FileColumns();
    std::vector<ColumnInfo> columns;
    if (handOverColumns) {
        // The model takes the rows' texts and lists as they are; the rows are let go with it.
        const auto found = ColumnRows.find(tableId);
        if (found != ColumnRows.end()) {
            // The rows move to a local vector so that their map entry can be erased at once; what
            // is left of them is freed at the end of this block, before the next table is built.
            std::vector<std::pair<qint32, ColumnInfo::Fields>> rows = std::move(found->second);
            ColumnRows.erase(found);
            columns.reserve(rows.size());
            for (auto &[columnId, fields] : rows) {
                fields.Description = Description(ObjectClass, tableId, columnId);
                // A row's own empty list serves as the column's list when it has no properties.
                const auto &properties = Find(ExtendedProperties, PropertyKey{ObjectClass, tableId, columnId});
                // Replaces the list only when there is something to put in it, which spares a new
                // list for each column without properties.
                if (!properties.empty())
                    fields.ExtendedProperties = SchemaList<ExtendedProperty>(properties);
                columns.emplace_back(std::move(fields));
            }
        }
    } else {
        const std::vector<std::pair<qint32, ColumnInfo::Fields>> &rows = Find(ColumnRows, tableId);
        columns.reserve(rows.size());
        for (const auto &[columnId, c] : rows) {
            // A full copy, because the description and properties are written into it while the
            // kept row must stay as it was read.
            ColumnInfo::Fields fields = c;
            fields.Description = Description(ObjectClass, tableId, columnId);
            // A list of its own: the rows stay for a later build, which must not share it.
            fields.ExtendedProperties = extendedPropertiesOf(ObjectClass, tableId, columnId);
            columns.emplace_back(std::move(fields));
        }
    }

    std::vector<IndexInfo> indexes;
    // The index id kept beside each row is needed only here, to find the index's columns; it does
    // not go into the model.
    for (const auto &[indexId, i] : Find(IndexRows, tableId)) {
        indexes.emplace_back(IndexInfo::Fields{
            .Name = i.Name(),
            .Type = i.Type(),
            .IsUnique = i.IsUnique(),
            .IsPrimaryKey = i.IsPrimaryKey(),
            .IsUniqueConstraint = i.IsUniqueConstraint(),
            .IsDisabled = i.IsDisabled(),
            .Filter = i.Filter(),
            .Columns = SchemaList<IndexColumn>(Find(IndexColumns, IdPair(tableId, indexId))),
        });
    }

    std::vector<ForeignKeyInfo> foreignKeys;
    for (const auto &[constraintId, k] : Find(ForeignKeyRows, tableId)) {
        // The column pairs are split into two parallel lists, in which equal positions belong
        // together: (A, X) and (B, Y) become A, B and X, Y. Both lists must be filled in the same
        // pass to keep this true.
        std::vector<QString> parentColumns;
        std::vector<QString> referencedColumns;
        for (const auto &[parent, referenced] : Find(ForeignKeyColumns, constraintId)) {
            parentColumns.push_back(parent);
            referencedColumns.push_back(referenced);
        }
        foreignKeys.emplace_back(ForeignKeyInfo::Fields{
            .Name = k.Name(),
            .Columns = SchemaList<QString>(std::move(parentColumns)),
            .ReferencedSchema = k.ReferencedSchema(),
            .ReferencedTable = k.ReferencedTable(),
            .ReferencedColumns = SchemaList<QString>(std::move(referencedColumns)),
            .OnDelete = k.OnDelete(),
            .OnUpdate = k.OnUpdate(),
            .IsDisabled = k.IsDisabled(),
            .IsNotTrusted = k.IsNotTrusted(),
        });
    }

    std::vector<EdgeConstraintInfo> edgeConstraints;
    for (const auto &[constraintId, e] : Find(EdgeConstraintRows, tableId)) {
        edgeConstraints.emplace_back(EdgeConstraintInfo::Fields{
            .Name = e.Name(),
            .Connections = SchemaList<EdgeConnection>(Find(EdgeConnections, constraintId)),
            .OnDelete = e.OnDelete(),
            .IsDisabled = e.IsDisabled(),
        });
    }

    // A table without a space row gets a null space, which keeps "not known" apart from a size of
    // zero. Minor id 0 below asks for the description and properties of the table itself.
    const auto space = TableSpaces.find(tableId);
    return TableInfo({
        .Schema = row.Schema(),
        .Name = row.Name(),
        .Kind = row.Kind(),
        .Description = Description(ObjectClass, tableId, 0),
        .Created = row.Created(),
        .Modified = row.Modified(),
        .FileGroup = row.FileGroup(),
        .IsMemoryOptimized = row.IsMemoryOptimized(),
        .TemporalType = row.TemporalType(),
        .HistoryTable = row.HistoryTable(),
        .External = row.External(),
        .Columns = SchemaList<ColumnInfo>(std::move(columns)),
        .Indexes = SchemaList<IndexInfo>(std::move(indexes)),
        .ForeignKeys = SchemaList<ForeignKeyInfo>(std::move(foreignKeys)),
        .CheckConstraints = SchemaList<CheckConstraintInfo>(Find(CheckConstraints, tableId)),
        .EdgeConstraints = SchemaList<EdgeConstraintInfo>(std::move(edgeConstraints)),
        .ExtendedProperties = extendedPropertiesOf(ObjectClass, tableId, 0),
        .Space = space == TableSpaces.end() ? std::nullopt : std::optional<TableSpace>(space->second),
    });
}

ViewInfo Catalog::BuildView(qint32 objectId, const ModuleRow &row)
{
    return ViewInfo({
        .Schema = row.Schema(),
        .Name = row.Name(),
        .Description = Description(ObjectClass, objectId, 0),
        .Created = row.Created(),
        .Modified = row.Modified(),
        .Definition = row.Definition(),
        .IsSchemaBound = row.IsSchemaBound(),
        .UsesAnsiNulls = row.UsesAnsiNulls(),
        .UsesQuotedIdentifier = row.UsesQuotedIdentifier(),
        .Columns = ModuleColumns(objectId),
        .ExtendedProperties = extendedPropertiesOf(ObjectClass, objectId, 0),
    });
}

// Separates the return value from the parameters by id. For ids 0, 1 and 2, the type of 0 becomes
// the return type and the other two are listed. Without a row for id 0 the return type stays null.
RoutineInfo Catalog::BuildRoutine(qint32 objectId, const ModuleRow &row)
{
    OptionalText returnType;
    std::vector<ParameterInfo> parameters;
    for (const auto &[parameterId, p] : Find(ParameterRows, objectId)) {
        // Parameter 0 is a function's return value, not a parameter.
        if (parameterId == 0) {
            // If several rows carry id 0, the first one decides the return type.
            if (!returnType)
                returnType = p.Type();
            continue;
        }
        // Negative ids are left out, so the listed parameters have ids from 1 up.
        if (parameterId < 0)
            continue;
        parameters.emplace_back(ParameterInfo::Fields{
            .Name = p.Name(),
            .Type = p.Type(),
            .IsOutput = p.IsOutput(),
            .IsReadOnly = p.IsReadOnly(),
            .Description = Description(ParameterClass, objectId, parameterId),
        });
    }
    return RoutineInfo({
        .Schema = row.Schema(),
        .Name = row.Name(),
        .Kind = row.Kind(),
        .Description = Description(ObjectClass, objectId, 0),
        .Created = row.Created(),
        .Modified = row.Modified(),
        .Definition = row.Definition(),
        .IsSchemaBound = row.IsSchemaBound(),
        .UsesAnsiNulls = row.UsesAnsiNulls(),
        .UsesQuotedIdentifier = row.UsesQuotedIdentifier(),
        .ExecuteAs = row.ExecuteAs(),
        .ReturnType = returnType,
        .Parameters = SchemaList<ParameterInfo>(std::move(parameters)),
        .Columns = ModuleColumns(objectId),
        .ExtendedProperties = extendedPropertiesOf(ObjectClass, objectId, 0),
    });
}

// Assembles the whole model in an order that matters at two points: gathered columns are filed
// before the tables are built, and dependencies are filtered after the names of tables, modules
// and triggers are known. It uses up the column rows, so the catalog no longer holds them
// afterwards.
DatabaseSchema Catalog::Build(const QString &server)
{
    // The database row gives the model its name and properties, so a reply without it ends here,
    // before any column rows are used up.
    if (!Database)
        throw ResultReadError(ResultReadError::Kind::InvalidOperation,
                              QStringLiteral("The catalog query did not return the database."));
    const DatabaseRow &database = *Database;

    // The database has no id of its own in the property keys; both ids are 0.
    DatabaseProperties properties({
        .Collation = database.Collation(),
        .CompatibilityLevel = database.CompatibilityLevel(),
        .RecoveryModel = database.RecoveryModel(),
        .Created = database.Created(),
        .Edition = database.Edition(),
        .ServiceObjective = database.ServiceObjective(),
        .Description = Description(DatabaseClass, 0, 0),
        .Files = SchemaList<DatabaseFile>(Files),
        .ExtendedProperties = extendedPropertiesOf(DatabaseClass, 0, 0),
        .Options = database.Options(),
    });

    std::vector<SchemaInfo> schemas;
    for (const SchemaRow &s : SchemaRows)
        schemas.emplace_back(SchemaInfo::Fields{
            .Name = s.Name(),
            .Owner = s.Owner(),
            .Description = Description(SchemaClass, s.Id(), 0),
            .ExtendedProperties = extendedPropertiesOf(SchemaClass, s.Id(), 0),
        });

    // A table's column rows are handed over to its last mention's build, so the rows and the
    // model of all the columns are never held at once: each table's model takes the room its
    // rows leave (a row is no smaller than its column's record).
    FileColumns();
    // Counts how often each table id is still to come, since an id can be listed more than once.
    // For the order 5, 8, 5 the counts are 2 for table 5 and 1 for table 8.
    std::unordered_map<qint32, int, KeyHash> mentions;
    for (const qint32 id : TableOrder)
        ++mentions[id];
    // Collects the full names of tables, views, routines and triggers for the dependency filter at
    // the end. Types, sequences and synonyms are not added.
    QSet<QString> knownNames;
    std::vector<TableInfo> tables;
    tables.reserve(TableOrder.size());
    for (const qint32 id : TableOrder) {
        // True when the count reaches zero. For 5, 8, 5 the first build of 5 copies its columns,
        // while 8 and the second 5 take theirs over.
        const bool last = --mentions[id] == 0;
        tables.push_back(BuildTable(id, TableRows.at(id), last));
        // The name is taken from the finished record, so it has the same form as the model's own
        // `FullName`.
        knownNames.insert(tables.back().FullName());
    }

    std::vector<ViewInfo> views;
    std::vector<RoutineInfo> routines;
    // Views and routines share one list of modules and keep its order within their own lists. Each
    // id in it needs a row in `ModuleRows`, because `at` does not create one.
    for (const qint32 id : ModuleOrder) {
        const ModuleRow &row = ModuleRows.at(id);
        // Only the exact kind "VIEW" makes a view; a module of another kind is built as a routine.
        if (row.Kind() == u"VIEW") {
            views.push_back(BuildView(id, row));
            knownNames.insert(views.back().FullName());
        } else {
            routines.push_back(BuildRoutine(id, row));
            knownNames.insert(routines.back().FullName());
        }
    }

    std::vector<TriggerInfo> triggers;
    for (const auto &[t, id] : TriggerRows) {
        // Null events give an empty list. Otherwise the text is split at its commas and empty
        // parts are kept: "INSERT,DELETE" gives two events, and an empty text gives one empty
        // event.
        std::vector<QString> events;
        if (t.Events())
            for (const QString &event : t.Events()->split(u',', Qt::KeepEmptyParts))
                events.push_back(event);
        triggers.emplace_back(TriggerInfo::Fields{
            .Schema = t.Schema(),
            .Name = t.Name(),
            .Parent = t.Parent(),
            .Events = SchemaList<QString>(std::move(events)),
            .IsInsteadOf = t.IsInsteadOf(),
            .IsDisabled = t.IsDisabled(),
            .Created = t.Created(),
            .Modified = t.Modified(),
            .Definition = t.Definition(),
            .Description = Description(ObjectClass, id, 0),
        });
        // Triggers can be the referencing side of a dependency as well, so their names must be in
        // the set before the filter runs.
        knownNames.insert(triggers.back().FullName());
    }

    std::vector<UserTypeInfo> userTypes;
    // A table type has two ids: its columns are filed under the object id of its table, its
    // description under the type id. A type without a table object id gets an empty column list.
    for (const auto &[u, id] : UserTypeRows)
        userTypes.emplace_back(UserTypeInfo::Fields{
            .Schema = u.Schema(),
            .Name = u.Name(),
            .IsTableType = u.IsTableType(),
            .BaseType = u.BaseType(),
            .Nullable = u.Nullable(),
            .Columns = u.TableObjectId() ? ModuleColumns(*u.TableObjectId()) : SchemaList<ColumnInfo>(),
            .Description = Description(TypeClass, id, 0),
        });

    std::vector<SequenceInfo> sequences;
    // A sequence is an object of its own, so its description is found under the object class with
    // minor id 0, as for a table.
    for (const auto &[s, id] : SequenceRows)
        sequences.emplace_back(SequenceInfo::Fields{
            .Schema = s.Schema(),
            .Name = s.Name(),
            .Type = s.Type(),
            .Start = s.Start(),
            .Increment = s.Increment(),
            .Minimum = s.Minimum(),
            .Maximum = s.Maximum(),
            .IsCycling = s.IsCycling(),
            .Cache = s.Cache(),
            .Description = Description(ObjectClass, id, 0),
        });

    std::vector<SynonymInfo> synonyms;
    for (const auto &[s, id] : SynonymRows)
        synonyms.emplace_back(SynonymInfo::Fields{
            .Schema = s.Schema(),
            .Name = s.Name(),
            .Target = s.Target(),
            .Description = Description(ObjectClass, id, 0),
        });

    std::vector<PrincipalInfo> principals;
    for (const auto &[p, id] : PrincipalRows) {
        std::vector<QString> memberOf;
        std::vector<QString> members;
        // Roles and members are matched by name, and each principal goes through all the pairs. A
        // pair (readers, app) adds readers to the `MemberOf` of app and app to the `Members` of
        // readers, so one pair serves both principals.
        for (const auto &[role, member] : RoleMembers) {
            if (member == p.Name())
                memberOf.push_back(role);
            if (role == p.Name())
                members.push_back(member);
        }
        principals.emplace_back(PrincipalInfo::Fields{
            .Name = p.Name(),
            .Type = p.Type(),
            .DefaultSchema = p.DefaultSchema(),
            .AuthenticationType = p.AuthenticationType(),
            .Created = p.Created(),
            .MemberOf = SchemaList<QString>(std::move(memberOf)),
            .Members = SchemaList<QString>(std::move(members)),
            .Description = Description(PrincipalClass, id, 0),
            .Login = p.Login(),
        });
    }

    // Only the dependencies of the model's own tables, views, routines and triggers.
    std::vector<DependencyInfo> dependencies;
    // Only the referencing side is tested, so a dependency on something outside the model is kept.
    // The test compares whole texts, so `Referencing` must be written in the same form as
    // `FullName`.
    for (const DependencyInfo &d : Dependencies)
        if (knownNames.contains(d.Referencing()))
            dependencies.push_back(d);

    // The lists built above are moved in, while `Permissions` is copied from the catalog
    // unfiltered. `ServerInfo` stays null here.
    return DatabaseSchema({
        .Server = server,
        .Database = database.Name(),
        .Properties = std::move(properties),
        .Schemas = SchemaList<SchemaInfo>(std::move(schemas)),
        .Tables = SchemaList<TableInfo>(std::move(tables)),
        .Views = SchemaList<ViewInfo>(std::move(views)),
        .Routines = SchemaList<RoutineInfo>(std::move(routines)),
        .Triggers = SchemaList<TriggerInfo>(std::move(triggers)),
        .UserTypes = SchemaList<UserTypeInfo>(std::move(userTypes)),
        .Sequences = SchemaList<SequenceInfo>(std::move(sequences)),
        .Synonyms = SchemaList<SynonymInfo>(std::move(synonyms)),
        .Principals = SchemaList<PrincipalInfo>(std::move(principals)),
        .Permissions = SchemaList<PermissionInfo>(Permissions),
        .Dependencies = SchemaList<DependencyInfo>(std::move(dependencies)),
        .ServerInfo = std::nullopt,
    });
}

} // namespace vintrell::sql
