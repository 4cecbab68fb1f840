/*
 * Builds schema records by hand from their Fields aggregates and checks what the records work out
 * themselves: full names, flags taken from type texts, space sizes, product names, equality,
 * hashes and the text form. No reader or connection takes part. The helpers fill the fields that a
 * test does not care about with fixed values, so that a test names only what it varies. Equality
 * rests on the identity of the lists inside a record: copies and records rebuilt from fields()
 * share their lists, while a second call of a helper makes new ones.
 */
#include "sql/databaseschema.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

using namespace vintrell::sql;

namespace {

// The included flag comes before the descending one: indexColumn("a", false, true) is a descending
// key column, not an included column.
IndexColumn indexColumn(const char *name, bool included, bool descending = false)
{
    return IndexColumn({.Name = QString::fromLatin1(name), .IsDescending = descending, .IsIncluded = included});
}

// One flag sets both IsPrimaryKey and IsUnique, since a primary key is unique by definition. The
// columns go into a new SchemaList, so two calls with the same columns give indexes that do not
// share a list.
IndexInfo index(const char *name, const char *type, bool primaryKey,
                std::vector<IndexColumn> columns = {})
{
    return IndexInfo({.Name = QString::fromLatin1(name),
                      .Type = QString::fromLatin1(type),
                      .IsUnique = primaryKey,
                      .IsPrimaryKey = primaryKey,
                      .IsUniqueConstraint = false,
                      .IsDisabled = false,
                      .Filter = std::nullopt,
                      .Columns = SchemaList<IndexColumn>(std::move(columns))});
}

// Returns the Fields and not a finished TableInfo, so that a test can change single fields first.
// Created and Modified hold fixed ticks; two calls with the same indexes therefore differ in
// nothing but their list objects, which RecordEqualityTest depends on.
TableInfo::Fields tableFields(std::vector<IndexInfo> indexes = {})
{
    return TableInfo::Fields{.Schema = QStringLiteral("dbo"),
                             .Name = QStringLiteral("Orders"),
                             .Kind = TableKind::Table,
                             .Description = std::nullopt,
                             .Created = DateTime(638400000000000000),
                             .Modified = DateTime(638400000000000000),
                             .FileGroup = QStringLiteral("PRIMARY"),
                             .IsMemoryOptimized = false,
                             .TemporalType = QStringLiteral("NON_TEMPORAL_TABLE"),
                             .HistoryTable = std::nullopt,
                             .External = std::nullopt,
                             .Columns = {},
                             .Indexes = SchemaList<IndexInfo>(std::move(indexes)),
                             .ForeignKeys = {},
                             .CheckConstraints = {},
                             .EdgeConstraints = {},
                             .ExtendedProperties = {},
                             .Space = std::nullopt};
}

// PrimaryKey() looks for the flag and not for a position: in the last case the key is the second
// of two indexes. Without a flagged index, or without indexes, the result is a null pointer that
// callers have to check.
TEST(TableInfoTest, PrimaryKeyIsTheFirstPrimaryKeyIndexAnywhereInTheList)
{
    EXPECT_EQ(TableInfo(tableFields()).PrimaryKey(), nullptr);
    EXPECT_EQ(TableInfo(tableFields({index("IX_A", "NONCLUSTERED", false)})).PrimaryKey(), nullptr);

    const TableInfo table(tableFields({index("IX_A", "NONCLUSTERED", false),
                                       index("PK_Orders", "CLUSTERED", true)}));
    ASSERT_NE(table.PrimaryKey(), nullptr);
    EXPECT_EQ(table.PrimaryKey()->Name(), QStringLiteral("PK_Orders"));
    // The pointer must lead to the element in the table's own list and not to a copy, so it is
    // good only as long as that list lives.
    EXPECT_EQ(table.PrimaryKey(), &table.Indexes()[1]);
}

// Schema "a.b" with name "c" and schema "a" with name "b.c" both join to "a.b.c". A full name is
// therefore text for display and no unique key; to tell two objects apart, compare Schema and
// Name.
TEST(TableInfoTest, FullNameJoinsWithoutQuoting)
{
    TableInfo::Fields fields = tableFields();
    fields.Schema = QStringLiteral("a.b");
    fields.Name = QStringLiteral("c");
    const TableInfo dotted(fields);
    fields.Schema = QStringLiteral("a");
    fields.Name = QStringLiteral("b.c");
    const TableInfo other(fields);
    // The parts stay apart in the record even when the keys collide.
    EXPECT_EQ(dotted.FullName(), QStringLiteral("a.b.c"));
    EXPECT_EQ(dotted.FullName(), other.FullName());
    EXPECT_NE(dotted.Schema(), other.Schema());
    // Both records come from one Fields object and so share their lists; only the two name parts
    // can make them unequal.
    EXPECT_NE(dotted, other);
}

// The list mixes both sorts of columns as b, x, a, y. Each filter keeps the order of the list, so
// the keys come out as "b,a"; sorting them by name would change the meaning of the index.
TEST(IndexInfoTest, KeyAndIncludedColumnsFilterInListOrder)
{
    const IndexInfo mixed = index("IX", "NONCLUSTERED", false,
                                  {indexColumn("b", false), indexColumn("x", true),
                                   indexColumn("a", false, true), indexColumn("y", true)});
    const auto names = [](const std::vector<IndexColumn> &columns) {
        QStringList list;
        for (const IndexColumn &c : columns)
            list << c.Name();
        return list.join(u',');
    };
    EXPECT_EQ(names(mixed.KeyColumns()), QStringLiteral("b,a"));
    EXPECT_EQ(names(mixed.IncludedColumns()), QStringLiteral("x,y"));
    // When the filter matches nothing, the result is an empty vector, whichever of the two sorts
    // is missing.
    EXPECT_TRUE(index("I", "NONCLUSTERED", false, {indexColumn("x", true)}).KeyColumns().empty());
    EXPECT_TRUE(index("I", "NONCLUSTERED", false, {indexColumn("x", false)}).IncludedColumns().empty());
}

// The type text must begin with CLUSTERED, in capitals. A search anywhere in the text would
// wrongly accept "NONCLUSTERED", while a comparison of the whole text would miss "CLUSTERED HASH"
// and the columnstore form.
TEST(IndexInfoTest, ClusteredByTypePrefix)
{
    const struct
    {
        const char *type;
        bool clustered;
    } cases[] = {{"CLUSTERED", true},
                 {"CLUSTERED COLUMNSTORE", true},
                 {"CLUSTERED HASH", true},
                 {"NONCLUSTERED", false},
                 {"NONCLUSTERED COLUMNSTORE", false},
                 {"XML", false},
                 {"SPATIAL", false},
                 {"clustered", false},
                 {"CLUSTERE", false},
                 {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(index("I", c.type, false).IsClustered(), c.clustered) << c.type;
}

// IndexKb is used minus data and UnusedKb is reserved minus used, each raised to 0 when the
// difference is negative. The first row gives 272 - 240 = 32 and 320 - 272 = 48.
TEST(TableSpaceTest, ComputedSizesNeverGoBelowZero)
{
    const struct
    {
        // The first three are inputs, the last two the expected results. Row two has more data
        // than used space (50 - 80 = -30, so index is 0); row three has more used than reserved
        // (40 - 64 = -24, so unused is 0).
        qint64 reserved, used, data, index, unused;
    } cases[] = {{320, 272, 240, 32, 48}, {100, 50, 80, 0, 50}, {40, 64, 8, 56, 0}, {0, 0, 0, 0, 0}};
    for (const auto &c : cases) {
        const TableSpace space({.Rows = 1, .ReservedKb = c.reserved, .UsedKb = c.used, .DataKb = c.data});
        EXPECT_EQ(space.IndexKb(), c.index);
        EXPECT_EQ(space.UnusedKb(), c.unused);
    }
}

// The engine edition decides first: 5, 6, 8, 9 and 11 have a product name whatever the version
// says. For the other editions the text before the first dot picks the release, and it must match
// exactly: "16" without a dot is enough, but "016" and "16 " are not. A major version without an
// entry, such as 12, or an empty one gives plain "SQL Server".
TEST(ServerInfoTest, ProductFromEngineEditionThenMajorVersion)
{
    const struct
    {
        qint32 edition;
        const char *version;
        const char *product;
    } cases[] = {
        {5, "16.0.4135.4", "Azure SQL Database"},
        {5, "", "Azure SQL Database"},
        {6, "12.0.1", "Azure Synapse Analytics"},
        {11, "16.0", "Azure Synapse Analytics"},
        {8, "16.0.1", "Azure SQL Managed Instance"},
        {9, "15.0.1", "Azure SQL Edge"},
        {3, "17.0.100.1", "SQL Server 2025"},
        {3, "16.0.4135.4", "SQL Server 2022"},
        {2, "15.0.2000.5", "SQL Server 2019"},
        {4, "14.0.1000.169", "SQL Server 2017"},
        {1, "13.0.5026.0", "SQL Server 2016"},
        {3, "12.0.6024.0", "SQL Server"},
        {3, "", "SQL Server"},
        {3, "16", "SQL Server 2022"},
        {3, "016.0.1", "SQL Server"},
        {3, "16 .0", "SQL Server"},
        {0, "16.0.1", "SQL Server 2022"},
        {10, "15.0.1", "SQL Server 2019"},
    };
    for (const auto &c : cases) {
        const ServerInfo info({.Name = QStringLiteral("s"),
                               .ProductVersion = QString::fromLatin1(c.version),
                               .ProductLevel = std::nullopt,
                               .UpdateLevel = std::nullopt,
                               .Edition = std::nullopt,
                               .EngineEdition = c.edition,
                               .Collation = std::nullopt,
                               .Settings = {}});
        EXPECT_EQ(info.Product().toStdString(), c.product) << c.edition << " " << c.version;
        // Edition 5 alone counts here; the other cloud editions in the table, 6, 8 and 11, must
        // give false.
        EXPECT_EQ(info.IsAzureSqlDatabase(), c.edition == 5);
    }
}

TEST(ObjectRecordsTest, ComputedNamesAndKinds)
{
    const auto routine = [](const char *kind) {
        return RoutineInfo({.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("R"),
                            .Kind = QString::fromLatin1(kind), .Description = std::nullopt,
                            .Created = {}, .Modified = {}, .Definition = std::nullopt,
                            .IsSchemaBound = false, .UsesAnsiNulls = false,
                            .UsesQuotedIdentifier = false, .ExecuteAs = std::nullopt,
                            .ReturnType = std::nullopt, .Parameters = {}, .Columns = {},
                            .ExtendedProperties = {}});
    };
    // SQL and CLR procedures both count as procedures. The lower-case spelling further down does
    // not, so the kind has to arrive exactly as the catalog writes it.
    EXPECT_TRUE(routine("SQL_STORED_PROCEDURE").IsProcedure());
    EXPECT_TRUE(routine("CLR_STORED_PROCEDURE").IsProcedure());
    EXPECT_FALSE(routine("SQL_SCALAR_FUNCTION").IsProcedure());
    EXPECT_FALSE(routine("AGGREGATE_FUNCTION").IsProcedure());
    EXPECT_FALSE(routine("sql_stored_procedure").IsProcedure());
    EXPECT_EQ(routine("VIEW").FullName(), QStringLiteral("dbo.R"));

    const auto principal = [](const char *type) {
        return PrincipalInfo({.Name = QStringLiteral("p"), .Type = QString::fromLatin1(type),
                              .DefaultSchema = std::nullopt, .AuthenticationType = std::nullopt,
                              .Created = {}, .MemberOf = {}, .Members = {},
                              .Description = std::nullopt, .Login = std::nullopt});
    };
    EXPECT_TRUE(principal("DATABASE_ROLE").IsRole());
    EXPECT_TRUE(principal("APPLICATION_ROLE").IsRole());
    EXPECT_FALSE(principal("SQL_USER").IsRole());
    // The trailing blank must make the test fail: the type is neither trimmed nor matched by its
    // beginning.
    EXPECT_FALSE(principal("DATABASE_ROLE ").IsRole());

    const auto trigger = [](OptionalText schema) {
        return TriggerInfo({.Schema = schema, .Name = QStringLiteral("t"), .Parent = std::nullopt,
                            .Events = {}, .IsInsteadOf = false, .IsDisabled = false, .Created = {},
                            .Modified = {}, .Definition = std::nullopt, .Description = std::nullopt});
    };
    // A null schema leaves the name to stand alone, without a dot. An empty schema is a part that
    // is present, so it keeps its dot and gives ".t".
    EXPECT_EQ(trigger(QStringLiteral("dbo")).FullName(), QStringLiteral("dbo.t"));
    EXPECT_EQ(trigger(std::nullopt).FullName(), QStringLiteral("t"));
    EXPECT_EQ(trigger(QStringLiteral("")).FullName(), QStringLiteral(".t"));

    const ViewInfo::Fields view{.Schema = QStringLiteral("dbo"), .Name = QStringLiteral("V"),
                                .Description = std::nullopt, .Created = {}, .Modified = {},
                                .Definition = std::nullopt, .IsSchemaBound = false,
                                .UsesAnsiNulls = false, .UsesQuotedIdentifier = false,
                                .Columns = {}, .ExtendedProperties = {}};
    // IsEncrypted() is derived from a null definition, with no flag of its own. An empty
    // definition is still a definition, so whoever fills the record must not turn null into empty
    // text.
    EXPECT_TRUE(ViewInfo(view).IsEncrypted());
    ViewInfo::Fields shown = view;
    shown.Definition = QStringLiteral("");
    EXPECT_FALSE(ViewInfo(shown).IsEncrypted());

    const EdgeConnection edge({.FromSchema = QStringLiteral("g"), .FromTable = QStringLiteral("A"),
                               .ToSchema = QStringLiteral("h"), .ToTable = QStringLiteral("B")});
    EXPECT_EQ(edge.FromFullName(), QStringLiteral("g.A"));
    EXPECT_EQ(edge.ToFullName(), QStringLiteral("h.B"));
}

// The parts that are present are joined with dots and the null ones are skipped, so "Archive.T" is
// a database and a name here although it looks like a schema and a name. The text alone does not
// tell which; the separate fields do. IsExternal() is true as soon as a server or a database is
// given, while a schema alone leaves it false.
TEST(DependencyInfoTest, ReferencedFullNameJoinsThePartsThatArePresent)
{
    const struct
    {
        OptionalText server, database, schema;
        const char *name;
        const char *full;
        bool external;
    } cases[] = {
        {std::nullopt, std::nullopt, QStringLiteral("dbo"), "T", "dbo.T", false},
        {std::nullopt, QStringLiteral("Archive"), std::nullopt, "T", "Archive.T", true},
        {std::nullopt, QStringLiteral("Archive"), QStringLiteral("dbo"), "T", "Archive.dbo.T", true},
        {QStringLiteral("L"), QStringLiteral("D"), QStringLiteral("s"), "T", "L.D.s.T", true},
        {QStringLiteral("L"), std::nullopt, std::nullopt, "T", "L.T", true},
        {std::nullopt, std::nullopt, std::nullopt, "T", "T", false},
        // An empty part still takes its place.
        {std::nullopt, QStringLiteral("D"), QStringLiteral(""), "T", "D..T", true},
    };
    for (const auto &c : cases) {
        const DependencyInfo d({.Referencing = QStringLiteral("dbo.V"),
                                .ReferencedServer = c.server,
                                .ReferencedDatabase = c.database,
                                .ReferencedSchema = c.schema,
                                .ReferencedName = QString::fromLatin1(c.name),
                                .ReferencedType = std::nullopt});
        EXPECT_EQ(d.ReferencedFullName().toStdString(), c.full);
        EXPECT_EQ(d.IsExternal(), c.external) << c.full;
    }
}

// Two records are equal when their fields are, and two lists only when they are the same object.
// From the first changed record on, each check rebuilds the table from fields(), which keeps the
// list objects, and alters one field, so that this field alone decides the result.
TEST(RecordEqualityTest, ListsCompareByIdentityAndTextsOrdinally)
{
    const TableInfo table(tableFields({index("PK", "CLUSTERED", true)}));
    const TableInfo copy = table;
    EXPECT_EQ(table, table);
    EXPECT_EQ(table, copy);
    // Equal records need equal hashes, or the QSet at the end of this test could hold the same
    // record twice.
    EXPECT_EQ(qHash(table), qHash(copy));

    // Same content, different list objects: two reads of one table never compare equal.
    const TableInfo again(tableFields({index("PK", "CLUSTERED", true)}));
    EXPECT_NE(table, again);
    // Yet nested records without lists compare by value.
    EXPECT_EQ(table.Indexes()[0].Name(), again.Indexes()[0].Name());

    TableInfo::Fields changed = table.fields();
    changed.Name = QStringLiteral("orders");
    EXPECT_NE(table, TableInfo(changed)) << "text compares case-sensitively";

    changed = table.fields();
    changed.Description = QStringLiteral("");
    EXPECT_NE(table, TableInfo(changed)) << "null and empty text differ";

    changed = table.fields();
    // The ticks stay the same and only the kind becomes Utc, so the record must stay equal. Two
    // moments that differ just in their kind count as the same here.
    changed.Created = DateTime(table.Created().Ticks(), DateTimeKind::Utc);
    EXPECT_EQ(table, TableInfo(changed)) << "date-times compare by ticks only";

    changed = table.fields();
    // The table had no space facts before. Facts that are 0 throughout are still facts, so they
    // differ from null.
    changed.Space = TableSpace({.Rows = 0, .ReservedKb = 0, .UsedKb = 0, .DataKb = 0});
    EXPECT_NE(table, TableInfo(changed)) << "a late field takes part";

    const ExtendedProperty a({.Name = QStringLiteral("n"), .Value = QStringLiteral("v")});
    const ExtendedProperty b({.Name = QStringLiteral("n"), .Value = QStringLiteral("v")});
    const ExtendedProperty c({.Name = QStringLiteral("n"), .Value = QStringLiteral("V")});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, c);
    // a and b are equal and fall together; c differs from them by a capital letter alone and
    // stays, which leaves two entries.
    QSet<ExtendedProperty> set{a, b, c};
    EXPECT_EQ(set.size(), 2);
}

// The text form puts the plain fields first, then the computed members, then the late fields such
// as Space. A new field therefore has to go to its proper place, not simply to the end.
TEST(RecordTextTest, RendersFieldsThenComputedMembersThenLateFields)
{
    const TableSpace space({.Rows = 3, .ReservedKb = 40, .UsedKb = 24, .DataKb = 16});
    // The last two numbers are not inputs: IndexKb is 24 - 16 = 8 and UnusedKb is 40 - 24 = 16.
    EXPECT_EQ(space.toString(), QStringLiteral("TableSpace { Rows = 3, ReservedKb = 40, UsedKb = 24, "
                                               "DataKb = 16, IndexKb = 8, UnusedKb = 16 }"));

    // A null text leaves nothing between "Column = " and the comma, and a flag is written as
    // "True" with a capital.
    const CheckConstraintInfo check({.Name = QStringLiteral("CK"), .Column = std::nullopt,
                                     .Definition = QStringLiteral("([a]>(0))"), .IsDisabled = true});
    EXPECT_EQ(check.toString(), QStringLiteral("CheckConstraintInfo { Name = CK, Column = , "
                                               "Definition = ([a]>(0)), IsDisabled = True }"));

    TableInfo::Fields fields = tableFields({index("PK", "CLUSTERED", true)});
    fields.Kind = TableKind::Edge;
    fields.Space = space;
    const QString text = TableInfo(fields).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("TableInfo { Schema = dbo, Name = Orders, Kind = Edge, Description = , Created = ")))
        << text.toStdString();
    // indexOf gives -1 for a part that is missing, so the two comparisons below fail for a missing
    // part as well as for a wrong order.
    const qsizetype fullName = text.indexOf(QStringLiteral("FullName = dbo.Orders, PrimaryKey = IndexInfo { Name = PK"));
    const qsizetype late = text.indexOf(QStringLiteral("Space = TableSpace { Rows = 3"));
    EXPECT_GT(fullName, 0);
    EXPECT_GT(late, fullName);
    // One brace closes the nested TableSpace and the other the table itself, which shows that
    // Space is the last field written.
    EXPECT_TRUE(text.endsWith(QStringLiteral(" } }")));
}

// withServerInfo() returns a new record and leaves the one it is called on as it was. Since lists
// compare by identity, the equal Tables() below prove that the lists were handed on and not
// rebuilt.
TEST(DatabaseSchemaTest, WithServerInfoSharesEveryList)
{
    const DatabaseProperties properties({.Collation = QStringLiteral("c"), .CompatibilityLevel = 160,
                                         .RecoveryModel = QStringLiteral("FULL"), .Created = {},
                                         .Edition = std::nullopt, .ServiceObjective = std::nullopt,
                                         .Description = std::nullopt, .Files = {},
                                         .ExtendedProperties = {}, .Options = {}});
    const DatabaseSchema schema({.Server = QStringLiteral("s"), .Database = QStringLiteral("d"),
                                 .Properties = properties, .Schemas = {}, .Tables = {}, .Views = {},
                                 .Routines = {}, .Triggers = {}, .UserTypes = {}, .Sequences = {},
                                 .Synonyms = {}, .Principals = {}, .Permissions = {},
                                 .Dependencies = {}, .ServerInfo = std::nullopt});
    // The server facts were null already, so nothing may differ; one list made anew would be
    // enough to break this equality.
    const DatabaseSchema same = schema.withServerInfo(std::nullopt);
    EXPECT_EQ(same, schema);
    const ServerInfo server({.Name = QStringLiteral("s"), .ProductVersion = QStringLiteral("16.0"),
                             .ProductLevel = std::nullopt, .UpdateLevel = std::nullopt,
                             .Edition = std::nullopt, .EngineEdition = 3,
                             .Collation = std::nullopt, .Settings = {}});
    const DatabaseSchema withServer = schema.withServerInfo(server);
    EXPECT_NE(withServer, schema);
    EXPECT_EQ(withServer.Tables(), schema.Tables());
    EXPECT_EQ(withServer.Properties(), schema.Properties());
    ASSERT_TRUE(withServer.ServerInfo().has_value());
    // Edition 3 has no product name of its own, so the "16" of "16.0" gives the 2022 release.
    EXPECT_EQ(withServer.ServerInfo()->Product(), QStringLiteral("SQL Server 2022"));
}

} // namespace
