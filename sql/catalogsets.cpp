// The row handlers of the catalog batch's 24 result sets. Every handler reads the reader's
// current row by ordinal, so the column order of each statement is its contract with it.

#include "sql/schemareader.h"
#include "sql/sqltypenames.h"

namespace vintrell::sql {

namespace {

using Row = const ResultReader &;
using Catalog = SchemaReader::Catalog;

// How ReadOptions turns a column into text: a Flag is read as a boolean and shown as ON or OFF, a
// Text column may have another type and is shown as its invariant text.
enum class OptionKind { Flag, Text };

// Ties one column of set 1 to the option it fills. A new option needs a column in the statement
// and an entry with the same ordinal in the table below.
struct OptionColumn
{
    int Ordinal;
    // Points to a string literal, so it needs no owner; ReadOptions makes a QString from it for
    // each option.
    const char16_t *Label;
    OptionKind Kind;
};

// Columns 7 to 33 of set 1, in the order the options are listed.
const OptionColumn OptionColumns[] = {
    {7, u"Auto close", OptionKind::Flag},
    {8, u"Auto shrink", OptionKind::Flag},
    {9, u"Auto create statistics", OptionKind::Flag},
    {10, u"Auto update statistics", OptionKind::Flag},
    {11, u"Auto update statistics asynchronously", OptionKind::Flag},
    {12, u"Read committed snapshot", OptionKind::Flag},
    {13, u"Snapshot isolation", OptionKind::Text},
    {14, u"Page verify", OptionKind::Text},
    {15, u"ANSI NULLS enabled", OptionKind::Flag},
    {16, u"ANSI padding enabled", OptionKind::Flag},
    {17, u"ANSI warnings enabled", OptionKind::Flag},
    {18, u"Arithmetic abort enabled", OptionKind::Flag},
    {19, u"Quoted identifiers enabled", OptionKind::Flag},
    {20, u"Concatenate null yields null", OptionKind::Flag},
    {21, u"Numeric round-abort", OptionKind::Flag},
    {22, u"Recursive triggers", OptionKind::Flag},
    {23, u"Forced parameterization", OptionKind::Flag},
    {24, u"Read only", OptionKind::Flag},
    {25, u"User access", OptionKind::Text},
    {26, u"Containment", OptionKind::Text},
    {27, u"Delayed durability", OptionKind::Text},
    {28, u"Query Store", OptionKind::Flag},
    {29, u"Encryption (TDE)", OptionKind::Flag},
    {30, u"Target recovery time (seconds)", OptionKind::Text},
    {31, u"Trustworthy", OptionKind::Flag},
    {32, u"Cross-database ownership chaining", OptionKind::Flag},
    {33, u"Service Broker", OptionKind::Flag},
};

// None stays none, while a text of nothing but white space becomes empty text, so the two cases
// remain distinct.
OptionalText trimmed(OptionalText text)
{
    if (text)
        *text = text->trimmed();
    return text;
}

// Type name, schema, user-defined flag, length, precision and scale from six columns in a row.
QString formatType(Row r, int first)
{
    // With first = 3 the six columns are 3 to 8, so callers go on at ordinal 9. A type that cannot
    // be formatted gives empty text.
    return SqlTypeNames::Format(r.GetString(first), r.GetString(first + 1), r.GetBoolean(first + 2),
                                r.GetInt16(first + 3), r.GetByte(first + 4), r.GetByte(first + 5))
        .value_or(QString());
}

// Set 24 sums pages with whatever integer type the server picks; NULL counts as 0.
qint64 anyInteger(Row r, int ordinal)
{
    const SqlValue value = r.GetValue(ordinal);
    // The cases are the positions of the alternatives in SqlValue. If that variant is reordered
    // they must follow, or std::get asks for a type that is not held and throws.
    switch (value.index()) {
    case 0:
        return 0;
    case 2:
        return std::get<quint8>(value);
    case 3:
        return std::get<qint16>(value);
    case 4:
        return std::get<qint32>(value);
    case 5:
        return std::get<qint64>(value);
    default:
        return r.GetInt64(ordinal); // fails, naming the column and the type it found
    }
}

// Fills Database from columns 0 to 6 and leaves 7 to 33 of the same row to ReadOptions. Database
// stays empty if the set has no row, and a second row would replace the first.
void readDatabase(Row r, Catalog &c)
{
    c.Database.emplace(SchemaReader::DatabaseRow::Fields{
        .Name = r.GetString(0),
        .Collation = r.GetString(1),
        .CompatibilityLevel = r.GetByte(2),
        .RecoveryModel = r.GetString(3),
        .Created = r.GetDateTime(4),
        .Edition = r.GetOptionalString(5),
        .ServiceObjective = r.GetOptionalString(6),
        .Options = SchemaReader::ReadOptions(r),
    });
}

// Sizes arrive in pages of 8 KB, 128 to the megabyte, and integer division drops the rest: 1000
// pages become 7 MB, and fewer than 128 become 0.
void readFile(Row r, Catalog &c)
{
    // Read first because it decides the unit of growth. Column 6 thus comes before 5 and both
    // before 0, so the reader must allow columns out of order.
    const bool isPercent = r.GetBoolean(6);
    // A percentage is kept as it is, pages are turned into megabytes: 10 with the flag set stays
    // 10, 1024 without it becomes 8.
    const qint64 growth = r.GetInt64(5);
    c.Files.emplace_back(DatabaseFile::Fields{
        .Name = r.GetString(0),
        .Type = r.GetString(1),
        .FileGroup = r.GetOptionalString(2),
        .SizeMb = r.GetInt64(3) / 128,
        .MaxSizeMb = SchemaReader::ToMaxSize(r.GetInt64(4)),
        .Growth = isPercent ? growth : growth / 128,
        .GrowthIsPercent = isPercent,
    });
}

void readSchema(Row r, Catalog &c)
{
    c.SchemaRows.emplace_back(SchemaReader::SchemaRow::Fields{
        .Id = r.GetInt32(0), .Name = r.GetString(1), .Owner = r.GetString(2)});
}

// Keeps the row under its object id and the id in a separate list, which preserves the order the
// server sent. The statement must give each id once: a repeat would replace the row but add a
// second id to the order.
void readTable(Row r, Catalog &c)
{
    const qint32 id = r.GetInt32(0);
    c.TableRows.insert_or_assign(id, SchemaReader::ReadTable(r, c.Texts));
    c.TableOrder.push_back(id);
}

// Columns 0 and 1 are the keys that AddColumn files the row under; ReadColumn takes the rest, from
// ordinal 2 on.
void readColumn(Row r, Catalog &c)
{
    c.AddColumn(r.GetInt32(0), r.GetInt32(1), SchemaReader::ReadColumn(r, c.Texts));
}

// Adds the index without its columns. Those come in set 7, whose rows start with the same pair of
// keys.
void readIndex(Row r, Catalog &c)
{
    // Only the type goes through the text pool, as a few type names repeat over many indexes while
    // index names and filters rarely do.
    c.AddIndex(r.GetInt32(0), r.GetInt32(1),
               SchemaReader::IndexRow({
                   .Name = r.GetString(2),
                   .Type = c.Texts.share(r.GetString(3)),
                   .IsUnique = r.GetBoolean(4),
                   .IsPrimaryKey = r.GetBoolean(5),
                   .IsUniqueConstraint = r.GetBoolean(6),
                   .IsDisabled = r.GetBoolean(7),
                   .Filter = r.GetOptionalString(8),
               }));
}

// Key columns and included columns arrive in one set and are told apart by column 4 alone.
void readIndexColumn(Row r, Catalog &c)
{
    c.AddIndexColumn(r.GetInt32(0), r.GetInt32(1),
                     IndexColumn({.Name = c.Texts.share(r.GetString(2)),
                                  .IsDescending = r.GetBoolean(3),
                                  .IsIncluded = r.GetBoolean(4)}));
}

void readForeignKey(Row r, Catalog &c)
{
    // Id, table and name are read before the parent names are tested, so a wrong type in them
    // fails the read even for a key that is then left out.
    const qint32 constraintId = r.GetInt32(0);
    const qint32 parentId = r.GetInt32(1);
    const QString name = r.GetString(2);
    // A user who may see a child table but not its parent gets NULL parent names. Such a key
    // is left out rather than failing the whole read; its columns then plan as ordinary ones.
    const OptionalText referencedSchema = r.GetOptionalString(3);
    const OptionalText referencedTable = r.GetOptionalString(4);
    if (!referencedSchema || !referencedTable)
        return;
    // The actions and flags in columns 5 to 8 are read only for a key that is kept.
    c.AddForeignKey(constraintId, parentId,
                    SchemaReader::ForeignKeyRow({
                        .Name = name,
                        .ReferencedSchema = c.Texts.share(*referencedSchema),
                        .ReferencedTable = c.Texts.share(*referencedTable),
                        .OnDelete = c.Texts.share(r.GetString(5)),
                        .OnUpdate = c.Texts.share(r.GetString(6)),
                        .IsDisabled = r.GetBoolean(7),
                        .IsNotTrusted = r.GetBoolean(8),
                    }));
}

// Rows carry just the constraint id and two column names. They also arrive for a key that
// readForeignKey left out, so AddForeignKeyColumn has to accept an id it has not seen.
void readForeignKeyColumn(Row r, Catalog &c)
{
    c.AddForeignKeyColumn(r.GetInt32(0), c.Texts.share(r.GetString(1)), c.Texts.share(r.GetString(2)));
}

// Rows gives the list that belongs to the id in column 0, and the check is appended to it, so
// checks of one table keep the order of the set. Column 2 may be NULL, and the check then names no
// column.
void readCheckConstraint(Row r, Catalog &c)
{
    Catalog::Rows(c.CheckConstraints, r.GetInt32(0))
        .emplace_back(CheckConstraintInfo::Fields{
            .Name = r.GetString(1),
            .Column = c.Texts.share(r.GetOptionalString(2)),
            .Definition = r.GetString(3),
            .IsDisabled = r.GetBoolean(4),
        });
}

// Each row brings one pair of FROM and TO tables together with the fields of its constraint. A
// constraint with two pairs therefore repeats its name, action and flag on two rows, and
// AddEdgeConnection receives them both times.
void readEdgeConstraint(Row r, Catalog &c)
{
    c.AddEdgeConnection(
        r.GetInt32(0), r.GetInt32(1),
        SchemaReader::EdgeConstraintRow(
            {.Name = r.GetString(2), .OnDelete = c.Texts.share(r.GetString(3)), .IsDisabled = r.GetBoolean(4)}),
        EdgeConnection({.FromSchema = c.Texts.share(r.GetString(5)),
                        .FromTable = c.Texts.share(r.GetString(6)),
                        .ToSchema = c.Texts.share(r.GetString(7)),
                        .ToTable = c.Texts.share(r.GetString(8))}));
}

// Works like readTable: the row goes under its object id, and the id goes into ModuleOrder to keep
// the server's order, so each id may come only once.
void readModule(Row r, Catalog &c)
{
    const qint32 id = r.GetInt32(0);
    // The definition is none when the server gives NULL, as it does for a module created WITH
    // ENCRYPTION. Definitions are long and differ, so they stay out of the text pool.
    c.ModuleRows.insert_or_assign(id, SchemaReader::ModuleRow({
                                          .Schema = c.Texts.share(r.GetString(1)),
                                          .Name = r.GetString(2),
                                          .Kind = c.Texts.share(r.GetString(3)),
                                          .Created = r.GetDateTime(4),
                                          .Modified = r.GetDateTime(5),
                                          .Definition = trimmed(r.GetOptionalString(6)),
                                          .IsSchemaBound = r.GetBoolean(7),
                                          .UsesAnsiNulls = r.GetBoolean(8),
                                          .UsesQuotedIdentifier = r.GetBoolean(9),
                                          .ExecuteAs = c.Texts.share(r.GetOptionalString(10)),
                                      }));
    c.ModuleOrder.push_back(id);
}

// The type takes columns 3 to 8, so nullability follows at 9. Unlike ReadColumn, this keeps the
// formatted type alone and no base type.
void readModuleColumn(Row r, Catalog &c)
{
    c.AddModuleColumn(r.GetInt32(0), r.GetInt32(1),
                      SchemaReader::ModuleColumnRow({
                          .Name = c.Texts.share(r.GetString(2)),
                          .Type = c.Texts.share(formatType(r, 3)),
                          .Nullable = r.GetBoolean(9),
                          .IsIdentity = r.GetBoolean(10),
                          .Collation = c.Texts.share(r.GetOptionalString(11)),
                      }));
}

// Shares the layout of set 13 up to column 8, so a change to the six type columns has to be made
// in both statements.
void readParameter(Row r, Catalog &c)
{
    c.AddParameter(r.GetInt32(0), r.GetInt32(1),
                   SchemaReader::ParameterRow({
                       .Name = r.GetString(2),
                       .Type = c.Texts.share(formatType(r, 3)),
                       .IsOutput = r.GetBoolean(9),
                       .IsReadOnly = r.GetBoolean(10),
                   }));
}

// Schema and parent are optional because a database-level trigger belongs to neither a schema nor
// a table. The object id is stored beside the row, not in it.
void readTrigger(Row r, Catalog &c)
{
    const qint32 id = r.GetInt32(0);
    c.TriggerRows.emplace_back(SchemaReader::TriggerRow({
                                   .Schema = c.Texts.share(r.GetOptionalString(1)),
                                   .Name = r.GetString(2),
                                   .Parent = r.GetOptionalString(3),
                                   .IsInsteadOf = r.GetBoolean(4),
                                   .IsDisabled = r.GetBoolean(5),
                                   .Created = r.GetDateTime(6),
                                   .Modified = r.GetDateTime(7),
                                   .Definition = trimmed(r.GetOptionalString(8)),
                                   .Events = r.GetOptionalString(9),
                               }),
                               id);
}

void readUserType(Row r, Catalog &c)
{
    const qint32 id = r.GetInt32(0);
    // Decides whether columns 4 to 7 are read at all. A table type has no base type, so its
    // baseType stays none and those columns may be NULL.
    const bool isTableType = r.GetBoolean(3);
    OptionalText baseType;
    if (!isTableType)
        baseType = SqlTypeNames::Format(r.GetString(4), QStringLiteral("sys"), false, r.GetInt16(5),
                                        r.GetByte(6), r.GetByte(7));
    // Column 9 is tested with IsDBNull first, so a type without a table object gets none and not
    // an id of 0.
    c.UserTypeRows.emplace_back(
        SchemaReader::UserTypeRow({
            .Schema = r.GetString(1),
            .Name = r.GetString(2),
            .IsTableType = isTableType,
            .BaseType = baseType,
            .Nullable = r.GetBoolean(8),
            .TableObjectId = r.IsDBNull(9) ? std::nullopt : std::optional<qint32>(r.GetInt32(9)),
        }),
        id);
}

void readSequence(Row r, Catalog &c)
{
    const qint32 id = r.GetInt32(0);
    // Three outcomes: column 9 false gives "NO CACHE", column 9 true with 50 in column 10 gives
    // "50", and column 9 true with NULL in column 10 leaves none, so no size is stated.
    OptionalText cache;
    if (!r.GetBoolean(9))
        cache = QStringLiteral("NO CACHE");
    else if (!r.IsDBNull(10))
        cache = QString::number(r.GetInt32(10));
    // The start, increment and bounds are read as text, which also holds the values of a decimal
    // sequence that do not fit in 64 bits.
    c.SequenceRows.emplace_back(SchemaReader::SequenceRow({
                                    .Schema = r.GetString(1),
                                    .Name = r.GetString(2),
                                    .Type = r.GetString(3),
                                    .Start = r.GetString(4),
                                    .Increment = r.GetString(5),
                                    .Minimum = r.GetString(6),
                                    .Maximum = r.GetString(7),
                                    .IsCycling = r.GetBoolean(8),
                                    .Cache = cache,
                                }),
                                id);
}

// The target is kept as the one text the server gives, not split into its name parts.
void readSynonym(Row r, Catalog &c)
{
    const qint32 id = r.GetInt32(0);
    c.SynonymRows.emplace_back(
        SchemaReader::SynonymRow(
            {.Schema = r.GetString(1), .Name = r.GetString(2), .Target = r.GetString(3)}),
        id);
}

// Default schema, authentication type and login may each be NULL, for example the login of a user
// created WITHOUT LOGIN.
void readPrincipal(Row r, Catalog &c)
{
    const qint32 id = r.GetInt32(0);
    c.PrincipalRows.emplace_back(SchemaReader::PrincipalRow({
                                     .Name = r.GetString(1),
                                     .Type = r.GetString(2),
                                     .DefaultSchema = r.GetOptionalString(3),
                                     .AuthenticationType = r.GetOptionalString(4),
                                     .Created = r.GetDateTime(5),
                                     .Login = r.GetOptionalString(6),
                                 }),
                                 id);
}

// Both values are plain texts, so the compiler cannot notice a swap: the statement has to keep
// their order.
void readRoleMember(Row r, Catalog &c)
{
    c.RoleMembers.emplace_back(r.GetString(0), r.GetString(1));
}

// Target and column are optional, since a permission on the whole database names no object and one
// on a whole object names no column.
void readPermission(Row r, Catalog &c)
{
    c.Permissions.emplace_back(PermissionInfo::Fields{
        .Grantee = r.GetString(0),
        .Permission = r.GetString(1),
        .State = r.GetString(2),
        .Class = r.GetString(3),
        .Target = r.GetOptionalString(4),
        .Column = r.GetOptionalString(5),
    });
}

// Server, database and schema are NULL when the reference was written without that part: dbo.T has
// a schema but neither of the other two.
void readDependency(Row r, Catalog &c)
{
    c.Dependencies.emplace_back(DependencyInfo::Fields{
        .Referencing = r.GetString(0),
        .ReferencedServer = r.GetOptionalString(1),
        .ReferencedDatabase = r.GetOptionalString(2),
        .ReferencedSchema = c.Texts.share(r.GetOptionalString(3)),
        .ReferencedName = r.GetString(4),
        .ReferencedType = c.Texts.share(r.GetOptionalString(5)),
    });
}

// The class byte and the two ids together say what the property belongs to. A NULL value becomes
// empty text, so the property itself is not lost.
void readExtendedProperty(Row r, Catalog &c)
{
    // C++ leaves the order in which call arguments are evaluated open, so when several columns are
    // bad, which one the failure names is not fixed.
    c.AddExtendedProperty(r.GetByte(0), r.GetInt32(1), r.GetInt32(2), c.Texts.share(r.GetString(3)),
                          r.GetOptionalString(4).value_or(QString()));
}

// Columns 2 to 4 count pages of 8 KB, so 125 pages become 1000 KB; column 1 counts rows and is not
// scaled. A later row for the same id replaces the earlier one.
void readTableSpace(Row r, Catalog &c)
{
    c.TableSpaces.insert_or_assign(r.GetInt32(0), TableSpace({
                                                      .Rows = anyInteger(r, 1),
                                                      .ReservedKb = anyInteger(r, 2) * 8,
                                                      .UsedKb = anyInteger(r, 3) * 8,
                                                      .DataKb = anyInteger(r, 4) * 8,
                                                  }));
}

} // namespace

// Walks OptionColumns against the current row of set 1, so the list comes out in table order
// whatever the order of the columns.
SchemaList<DatabaseOption> SchemaReader::ReadOptions(const ResultReader &reader)
{
    std::vector<DatabaseOption> options;
    for (const OptionColumn &column : OptionColumns) {
        // A NULL option is left out of the list rather than shown as OFF, so "not known" and
        // "switched off" stay apart.
        if (reader.IsDBNull(column.Ordinal))
            continue;
        QString value;
        // The text branch takes the value with its own type: a number such as 60 for the target
        // recovery time in column 30 is turned into text here, so the statement need not convert
        // it.
        if (column.Kind == OptionKind::Flag)
            value = reader.GetBoolean(column.Ordinal) ? QStringLiteral("ON") : QStringLiteral("OFF");
        else
            value = invariantText(reader.GetValue(column.Ordinal)).value_or(QString());
        options.emplace_back(DatabaseOption::Fields{.Name = QString::fromUtf16(column.Label),
                                                    .Value = value});
    }
    return SchemaList<DatabaseOption>(std::move(options));
}

// Reads columns 1 to 17. Column 0, the object id, is left to readTable, which needs it as the key.
SchemaReader::TableRow SchemaReader::ReadTable(const ResultReader &r, detail::TextPool &texts)
{
    // Node, edge, external, FileTable, else table; later flags are read only when needed.
    TableKind kind = TableKind::Table;
    // The first flag that is true wins: with both 9 and 11 set the table is a Node, and columns 10
    // to 12 are not read.
    if (r.GetBoolean(9))
        kind = TableKind::Node;
    else if (r.GetBoolean(10))
        kind = TableKind::Edge;
    else if (r.GetBoolean(11))
        kind = TableKind::External;
    else if (r.GetBoolean(12))
        kind = TableKind::FileTable;
    std::optional<ExternalTableInfo> external;
    // The data source alone decides whether there are external details. The kind found above is
    // not consulted, and columns 14 to 17 are read only when 13 is not NULL.
    if (!r.IsDBNull(13))
        external.emplace(ExternalTableInfo::Fields{
            .DataSource = r.GetString(13),
            .Location = r.GetOptionalString(14),
            .FileFormat = r.GetOptionalString(15),
            .RemoteSchema = r.GetOptionalString(16),
            .RemoteObject = r.GetOptionalString(17),
        });
    // Values in a braced list are evaluated from left to right, so the columns are read in the
    // order written here.
    return TableRow({
        .Schema = texts.share(r.GetString(1)),
        .Name = r.GetString(2),
        .Kind = kind,
        .Created = r.GetDateTime(3),
        .Modified = r.GetDateTime(4),
        .FileGroup = texts.share(r.GetOptionalString(5)),
        .IsMemoryOptimized = r.GetBoolean(6),
        .TemporalType = texts.share(r.GetString(7)),
        .HistoryTable = r.GetOptionalString(8),
        .External = std::move(external),
    });
}

// Reads columns 2 to 25 of set 5. The type and the alias base come first because several fields
// need them; the other columns follow in the order of the list below.
ColumnInfo::Fields SchemaReader::ReadColumn(const ResultReader &r, detail::TextPool &texts)
{
    const QString type = texts.share(formatType(r, 3));
    // An alias type shows its system base type with the column's own length, precision, scale.
    const OptionalText aliasBase = r.GetOptionalString(24);
    // For an alias over varchar, column 24 holds "varchar" and column 6 the length, say 20, so the
    // base is formatted from those two as a system type. Without an alias the base is the type
    // itself.
    const OptionalText baseType = aliasBase
        ? texts.share(SqlTypeNames::Format(*aliasBase, QStringLiteral("sys"), false, r.GetInt16(6),
                                           r.GetByte(7), r.GetByte(8)))
        : OptionalText(type);
    // Columns 21 to 23 in their order among the others, so that a failure names the first
    // column that fails.
    const auto encryption = [&]() -> std::optional<ColumnEncryption> {
        const OptionalText encryptionType = texts.share(r.GetOptionalString(21));
        const OptionalText algorithm = texts.share(r.GetOptionalString(22));
        const OptionalText key = texts.share(r.GetOptionalString(23));
        // The key name alone decides whether the column counts as encrypted. The test comes after
        // all three reads, so a wrong type in column 21 or 22 is reported even when there is no
        // key.
        if (!key)
            return std::nullopt;
        // With a key present, a missing type or algorithm becomes empty text and the encryption is
        // still reported.
        return ColumnEncryption({
            .KeyName = *key,
            .Type = encryptionType.value_or(QString()),
            .Algorithm = algorithm.value_or(QString()),
        });
    };
    // Names of constraints and computed expressions are mostly one of a kind: not worth keeping.
    return ColumnInfo::Fields{
        .Name = texts.share(r.GetString(2)),
        .Type = type,
        .Nullable = r.GetBoolean(9),
        .IsIdentity = r.GetBoolean(10),
        .IdentitySeed = texts.share(r.GetOptionalString(11)),
        .IdentityIncrement = texts.share(r.GetOptionalString(12)),
        .Computed = r.GetOptionalString(13),
        .IsPersisted = r.GetBoolean(14),
        .DefaultName = r.GetOptionalString(15),
        .Default = texts.share(r.GetOptionalString(16)),
        .Collation = texts.share(r.GetOptionalString(17)),
        .IsRowGuid = r.GetBoolean(18),
        .IsSparse = r.GetBoolean(19),
        // Set at assembly, once the properties are read.
        .Description = std::nullopt,
        .ExtendedProperties = {},
        .MaskingFunction = texts.share(r.GetOptionalString(20)),
        .Encryption = encryption(),
        .BaseType = baseType ? baseType : OptionalText(type),
        .GeneratedAlways = texts.share(r.GetOptionalString(25)),
    };
}

// Turns a size limit in pages into megabytes, with none for a negative number, which stands for no
// limit: -1 gives none, 12800 gives 100, and 0 stays 0.
std::optional<qint64> SchemaReader::ToMaxSize(qint64 pages)
{
    if (pages < 0)
        return std::nullopt;
    return pages / 128;
}

// The one way to the handlers above, which are local to this file. The list is built on the first
// call and shared by reference afterwards.
const std::vector<SchemaReader::CatalogSet> &SchemaReader::CatalogSets()
{
    // The entries must stand in the order of the statements in the batch, as each is tied to its
    // result set only by its place and label. A set added in the middle means renumbering the
    // labels after it.
    static const std::vector<CatalogSet> sets = {
        {"set 1 (database)", readDatabase},
        {"set 2 (files)", readFile},
        {"set 3 (schemas)", readSchema},
        {"set 4 (tables)", readTable},
        {"set 5 (table columns)", readColumn},
        {"set 6 (indexes)", readIndex},
        {"set 7 (index columns)", readIndexColumn},
        {"set 8 (foreign keys)", readForeignKey},
        {"set 9 (foreign-key columns)", readForeignKeyColumn},
        {"set 10 (check constraints)", readCheckConstraint},
        {"set 11 (edge constraints)", readEdgeConstraint},
        {"set 12 (modules)", readModule},
        {"set 13 (module columns)", readModuleColumn},
        {"set 14 (parameters)", readParameter},
        {"set 15 (triggers)", readTrigger},
        {"set 16 (user-defined types)", readUserType},
        {"set 17 (sequences)", readSequence},
        {"set 18 (synonyms)", readSynonym},
        {"set 19 (database principals)", readPrincipal},
        {"set 20 (role memberships)", readRoleMember},
        {"set 21 (permissions)", readPermission},
        {"set 22 (dependencies)", readDependency},
        {"set 23 (extended properties)", readExtendedProperty},
        {"set 24 (table space)", readTableSpace},
    };
    return sets;
}

} // namespace vintrell::sql
