// The schema text the model reads: object texts over the landed catalog fixture and small
// hand-made records, finding objects by the names people and models write, the order around a
// focus, and the character budget with its note.

#include "assistant/schemaobjects.h"
#include "sql/schemareader.h"
#include "tests/sql/support/catalogfixture.h"
#include "tests/sql/support/syncwait.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::assistant;
using sql::SchemaList;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The on-premises catalog fixture of the SQL tests, read once for the whole program.
const sql::DatabaseSchema &fixture()
{
    // The lambda runs at the first call and its result lives until the program ends, so references
    // into the schema stay valid from test to test. The connection is gone once the lambda
    // returns, which is why syncWait has to bring back the finished schema before that. Tests that
    // need a variant change a copy of the fields and leave this shared object as it is.
    static const sql::DatabaseSchema schema = [] {
        sql::testing::FixtureConnection connection(
            sql::testing::Fixture::load(u(DATA_DIR "/../../sql/data/catalog-onprem.json")));
        return sql::testing::syncWait(sql::SchemaReader::ReadAsync(&connection, {}));
    }();
    return schema;
}

// Walks the list and compares full names exactly, case included. The result refers to an element
// of the list, so the list has to outlive it. A name that is missing throws with that name in the
// message, which fails the test at the lookup instead of comparing the text of some other object.
template<class T>
const T &named(const SchemaList<T> &list, const char *fullName)
{
    for (const T &item : list)
        if (item.FullName() == u(fullName))
            return item;
    throw std::runtime_error(std::string("missing ") + fullName);
}

// Copies the items and puts the new ones at the end; the list passed in is not changed. The
// position matters to the tests: a table added this way comes after the tables of the fixture, so
// on an equal short name the fixture's own table is found first.
template<class T>
SchemaList<T> plus(const SchemaList<T> &list, std::vector<T> more)
{
    std::vector<T> items = list.items();
    items.insert(items.end(), more.begin(), more.end());
    return SchemaList<T>(std::move(items));
}

// Hands back the open record rather than a finished column, so that a test can still set identity,
// default, computed text or description before it builds the ColumnInfo. The braces
// value-initialize the record, so what is not set here starts out empty or false.
sql::ColumnInfo::Fields columnFields(const char *name, const char *type, bool nullable)
{
    sql::ColumnInfo::Fields fields{};
    fields.Name = u(name);
    fields.Type = u(type);
    fields.Nullable = nullable;
    return fields;
}

sql::ColumnInfo column(const char *name, const char *type, bool nullable)
{
    return sql::ColumnInfo(columnFields(name, type, nullable));
}

// Builds a table with neither description nor keys, indexes or checks. A test that needs those
// takes fields() of the result, fills them in and builds a new TableInfo from them.
sql::TableInfo table(const char *schema, const char *name, std::vector<sql::ColumnInfo> columns = {},
                     sql::TableKind kind = sql::TableKind::Table)
{
    sql::TableInfo::Fields fields{};
    fields.Schema = u(schema);
    fields.Name = u(name);
    fields.Kind = kind;
    fields.Columns = SchemaList<sql::ColumnInfo>(std::move(columns));
    return sql::TableInfo(std::move(fields));
}

// The referencing side is one full name, such as dbo.Median, while the referenced side is split
// into schema and bare name. A schema of nullopt stands for a reference written without one, which
// is not the same as an empty schema name.
sql::DependencyInfo dependency(const char *referencing, std::optional<QString> schema, const char *name)
{
    sql::DependencyInfo::Fields fields{};
    fields.Referencing = u(referencing);
    fields.ReferencedSchema = std::move(schema);
    fields.ReferencedName = u(name);
    return sql::DependencyInfo(std::move(fields));
}

// An included column travels in the same list as the key columns and differs from them by this
// flag alone, so the text of a key has to filter on it.
sql::IndexColumn indexColumn(const char *name, bool descending, bool included)
{
    sql::IndexColumn::Fields fields{};
    fields.Name = u(name);
    fields.IsDescending = descending;
    fields.IsIncluded = included;
    return sql::IndexColumn(std::move(fields));
}

// The fixture with a table dbo.Orders beside Sales.Orders, and a function that reads
// dbo.Employees through a reference without schema.
sql::DatabaseSchema extendedFixture()
{
    // This is a copy of the fixture's fields, so the additions below do not reach the tests that
    // use fixture() itself.
    sql::DatabaseSchema::Fields fields = fixture().fields();
    // Appended last, dbo.Orders follows Sales.Orders in table order. Both answer to the bare name
    // Orders, and the tests on finding and ordering rely on which of them comes first.
    fields.Tables = plus(fields.Tables, {table("dbo", "Orders", {column("Id", "int", false)})});
    fields.Dependencies = plus(fields.Dependencies, {dependency("dbo.Median", std::nullopt, "Employees")});
    return sql::DatabaseSchema(std::move(fields));
}

// The first line of each text: the object's name and kind.
QStringList heads(const QStringList &texts)
{
    // A text without a line feed would come through whole, since indexOf then gives -1 and left
    // takes a negative length as the entire string.
    QStringList result;
    for (const QString &text : texts)
        result << text.left(text.indexOf(u'\n'));
    return result;
}

// Builds the closing note that Describe is expected to write for a number of left-out objects. It
// has to agree with the production wording character for character, because the tests compare
// whole strings. With a two-digit count it is 103 characters long.
QString note(qsizetype count)
{
    return u("(") + QString::number(count)
        + u(" more objects are not listed, as the list was too long; ask for the ones you need rather than guess)");
}

// The expected heads when nothing is in focus: tables at 0 to 9, views at 10 and 11, routines at
// 12 to 16. The ordering tests refer to objects by these positions, so an object added to the
// fixture or moved in it shifts the indexes they use.
const QStringList SchemaOrder = {
    u("dbo.Customers (table): \"People who buy.\""), u("dbo.Employees (table)"), u("dbo.EmployeesHistory (table)"),
    u("dbo.Events (table)"), u("Graph.City (node)"), u("Graph.Knows (edge)"), u("Graph.Person (node)"),
    u("Sales.OrderLines (table)"), u("Sales.Orders (table)"), u("Sales.RemoteOrders (external)"),
    u("dbo.CustomerNames (view): \"Customer names only.\""), u("dbo.SecretView (view)"),
    u("dbo.GetCustomer (procedure): @Id int, @Name nvarchar(100) output"), u("dbo.Median (function)"),
    u("dbo.OrderTotal (function): @OrderId bigint returns decimal(18,2)"),
    u("dbo.Sync (procedure): @Lines dbo.OrderLineList"), u("Sales.OrdersOf (function): @CustomerId int"),
};

} // namespace

// Pins the layout of a table to the character: the head line, then a line for each column indented
// by two blanks, then primary key, unique keys, checks or foreign keys, and a line feed after the
// last line. Within a column the type is followed by null or not null, then the extras, then the
// quoted description.
TEST(SchemaTextTest, TablesOfTheFixture)
{
    EXPECT_EQ(SchemaObjects::Table(named(fixture().Tables(), "dbo.Customers")),
              u("dbo.Customers (table): \"People who buy.\"\n"
                "  Id int not null, identity\n"
                "  Name nvarchar(100) not null: \"Display name.\"\n"
                "  Email nvarchar(200) null\n"
                "  Phone dbo.Phone null\n"
                "  Status char(1) not null, default ('A')\n"
                "  CreatedAt datetime2(7) not null, default (sysutcdatetime())\n"
                "  Ssn nvarchar(11) null\n"
                "  Label nvarchar(201) null, computed as ([Name]+N' <'+[Email]+N'>')\n"
                "  Location geography null\n"
                "  PK PK_Customers (Id)\n"
                "  unique UQ_Customers_Email (Email)\n"
                "  check CK_Customers_Status: ([Status]='B' OR [Status]='A')\n"));
    // A key over two columns lists them in one pair of brackets, and a foreign key names its own
    // columns before the arrow and the target table with its columns after it.
    EXPECT_EQ(SchemaObjects::Table(named(fixture().Tables(), "Sales.OrderLines")),
              u("Sales.OrderLines (table)\n"
                "  OrderId bigint not null\n"
                "  LineNo smallint not null\n"
                "  Price numeric(10,2) not null\n"
                "  PK PK_OrderLines (OrderId, LineNo)\n"
                "  FK FK_OrderLines_Orders (OrderId) -> Sales.Orders (Id)\n"));
    EXPECT_EQ(SchemaObjects::Table(named(fixture().Tables(), "Graph.Knows")), u("Graph.Knows (edge)\n  Since date null\n"));
    EXPECT_EQ(SchemaObjects::Table(named(fixture().Tables(), "Sales.RemoteOrders")),
              u("Sales.RemoteOrders (external)\n  Id bigint not null\n"));
}

// A view is written like a table, with its columns below the head. A routine takes a single line:
// parameters follow a colon, and the return type comes last when there is one. dbo.Median has
// neither in its record, so its text ends after the kind, without a colon.
TEST(SchemaTextTest, ViewsAndRoutinesOfTheFixture)
{
    EXPECT_EQ(SchemaObjects::View(named(fixture().Views(), "dbo.CustomerNames")),
              u("dbo.CustomerNames (view): \"Customer names only.\"\n  Id int not null\n  Name nvarchar(100) not null\n"));
    EXPECT_EQ(SchemaObjects::Routine(named(fixture().Routines(), "dbo.GetCustomer")),
              u("dbo.GetCustomer (procedure): @Id int, @Name nvarchar(100) output\n"));
    EXPECT_EQ(SchemaObjects::Routine(named(fixture().Routines(), "dbo.Median")), u("dbo.Median (function)\n"));
    EXPECT_EQ(SchemaObjects::Routine(named(fixture().Routines(), "dbo.OrderTotal")),
              u("dbo.OrderTotal (function): @OrderId bigint returns decimal(18,2)\n"));
}

// Uses hand-made records to reach combinations that the fixture does not show: extras that meet on
// one column, blank descriptions, disabled and plain indexes, and included columns.
TEST(SchemaTextTest, ColumnAndIndexDetails)
{
    // SQL Server would not accept a column that is identity, computed and defaulted at once. The
    // record sets all three to fix their order in the text: identity, then computed, then default,
    // then the description with its outer blanks trimmed.
    sql::ColumnInfo::Fields both = columnFields("Id", "int", false);
    both.IsIdentity = true;
    both.Computed = u("([A]+(1))");
    both.Default = u("((0))");
    both.Description = u("  Key. ");
    EXPECT_EQ(SchemaObjects::Column(sql::ColumnInfo(both)),
              u("Id int not null, identity, computed as ([A]+(1)), default ((0)): \"Key.\""));
    EXPECT_EQ(SchemaObjects::Column(column("Note", "nvarchar(max)", true)), u("Note nvarchar(max) null"));
    // A description of nothing but white space counts as none, so neither the colon nor an empty
    // pair of quotes may appear. With the computed text reset, its part vanishes along with its
    // comma.
    both.Description = u(" \t ");
    both.Computed.reset();
    EXPECT_EQ(SchemaObjects::Column(sql::ColumnInfo(both)), u("Id int not null, identity, default ((0))"));

    // Each index made here has the same three columns: A as a descending key, B as an ascending
    // key and C as an included column. The expected lines read (A, B), so C is dropped and the
    // direction of A is not shown.
    const auto index = [](const char *name, bool unique, bool primary, bool constraint, bool disabled) {
        sql::IndexInfo::Fields fields{};
        fields.Name = u(name);
        fields.IsUnique = unique;
        fields.IsPrimaryKey = primary;
        fields.IsUniqueConstraint = constraint;
        fields.IsDisabled = disabled;
        fields.Columns = SchemaList<sql::IndexColumn>(
            {indexColumn("A", true, false), indexColumn("B", false, false), indexColumn("C", false, true)});
        return sql::IndexInfo(std::move(fields));
    };
    sql::TableInfo::Fields fields = table("files", "Docs", {column("A", "int", false)}, sql::TableKind::FileTable).fields();
    fields.Description = u("\n Stored files. ");
    // IX_plain must not appear, as it is neither a key nor unique. PK_Docs is also flagged unique
    // but gets the PK line alone. UQ_disabled is listed although it is disabled, and UQ_constraint
    // shows that the constraint flag is enough without IsUnique.
    fields.Indexes = SchemaList<sql::IndexInfo>({index("IX_plain", false, false, false, false),
                                                 index("PK_Docs", true, true, false, false),
                                                 index("UQ_disabled", true, false, false, true),
                                                 index("UQ_constraint", false, false, true, false)});
    // A disabled check is written just like an active one, with no mark to tell them apart.
    sql::CheckConstraintInfo::Fields check{};
    check.Name = u("CK_off");
    check.Definition = u("([A]>(0))");
    check.IsDisabled = true;
    fields.CheckConstraints = SchemaList<sql::CheckConstraintInfo>({sql::CheckConstraintInfo(std::move(check))});
    EXPECT_EQ(SchemaObjects::Table(sql::TableInfo(fields)),
              u("files.Docs (filetable): \"Stored files.\"\n"
                "  A int not null\n"
                "  PK PK_Docs (A, B)\n"
                "  unique UQ_disabled (A, B)\n"
                "  unique UQ_constraint (A, B)\n"
                "  check CK_off: ([A]>(0))\n"));
    // This overload writes only the description part of a line. An absent value adds nothing; a
    // present one is trimmed, quoted and led in by a colon. Quotes inside the text are kept as
    // they are, without escaping.
    EXPECT_EQ(SchemaObjects::Describe(std::optional<QString>()), QString());
    EXPECT_EQ(SchemaObjects::Describe(std::optional<QString>(u("  says \"hi\" "))), u(": \"says \"hi\"\""));
}

// Names covers more than Order does: 27 names against 17 texts. The first 17 places belong to the
// tables, views and routines; the other 10 names can be found but have no text of their own. A
// trigger without a schema, such as ddl_audit, is listed by its bare name.
TEST(SchemaTextTest, NamesListEveryKindInOrder)
{
    const QStringList names = SchemaObjects::Names(fixture());
    ASSERT_EQ(names.size(), 27);
    EXPECT_EQ(heads(SchemaObjects::Order(fixture(), QString())).size(), 17);
    EXPECT_EQ(names.mid(17), (QStringList{u("ddl_audit"), u("dbo.trg_CustomerNames_Insert"), u("dbo.trg_Customers_Audit"),
                                          u("dbo.trg_Orphan"), u("dbo.OrderLineList"), u("dbo.Phone"),
                                          u("dbo.OrderNumbers"), u("Sales.InvoiceNumbers"), u("Sales.TicketNumbers"),
                                          u("dbo.Clients")}));
}

// Case is ignored, and a name may leave out leading parts as long as it starts right after a dot:
// schema.Orders fits my.schema.Orders, but bo.Orders does not fit dbo.Orders. Matches does not
// trim blanks, and it refuses a bare [Orders]; cleaning up such input is left to Find. Underscores
// count, so a_b and AB differ.
TEST(SchemaTextTest, MatchesByFullNameLastPartsOrBrackets)
{
    const std::vector<std::tuple<const char *, const char *, bool>> cases = {
        {"dbo.Orders", "dbo.Orders", true},     {"dbo.Orders", "DBO.ORDERS", true},
        {"dbo.Orders", "orders", true},         {"dbo.Orders", "[dbo].[Orders]", true},
        {"dbo.Orders", "[dbo].Orders", true},   {"dbo.Orders", "bo.Orders", false},
        {"dbo.Orders", "Order", false},         {"dbo.Orders", "dbo.Orders ", false},
        {"dbo.Orders", "[Orders]", false},      {"my.schema.Orders", "schema.Orders", true},
        {"my.schema.Orders", "[my.schema].[Orders]", true}, {"my.schema.Orders", "Orders", true},
        {"dbo.a_b", "dbo.AB", false},
    };
    for (const auto &[fullName, name, expected] : cases)
        EXPECT_EQ(SchemaObjects::Matches(u(fullName), u(name)), expected) << fullName << " / " << name;
}

// Find cleans the name before it compares, so outer blanks and a bracketed single part work here
// although Matches refuses them. It also reaches triggers, sequences and synonyms, and returns the
// full name as the schema spells it. When only blanks and brackets were given, nothing is left to
// look for and the result is nullopt.
TEST(SchemaTextTest, FindTakesTheNamesPeopleWrite)
{
    const std::vector<std::pair<const char *, std::optional<QString>>> cases = {
        {"  [Sales].[Orders]  ", u("Sales.Orders")},
        {"orders", u("Sales.Orders")},
        {"[OrderLines]", u("Sales.OrderLines")},
        {"CustomerNames", u("dbo.CustomerNames")},
        {"dbo.OrderTotal", u("dbo.OrderTotal")},
        {"trg_Orphan", u("dbo.trg_Orphan")},
        {"DDL_AUDIT", u("ddl_audit")},
        {"Clients", u("dbo.Clients")},
        {"TicketNumbers", u("Sales.TicketNumbers")},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"[]", std::nullopt},
        {" [[ ]] ", std::nullopt},
        {"Nowhere", std::nullopt},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(SchemaObjects::Find(fixture(), u(name)), expected) << name;

    // Tables come first: with dbo.Orders added, "Orders" still means the first table, and a
    // view of the same name loses to a table.
    sql::DatabaseSchema::Fields fields = extendedFixture().fields();
    sql::ViewInfo::Fields view{};
    view.Schema = u("Graph");
    view.Name = u("City");
    fields.Views = plus(fields.Views, {sql::ViewInfo(std::move(view))});
    const sql::DatabaseSchema schema(std::move(fields));
    EXPECT_EQ(SchemaObjects::Find(schema, u("Orders")), u("Sales.Orders"));
    EXPECT_EQ(SchemaObjects::Find(schema, u("dbo.Orders")), u("dbo.Orders"));
    EXPECT_EQ(SchemaObjects::Find(schema, u("City")), u("Graph.City"));
}

// Links count in both directions, and the linked objects keep schema order among themselves
// whatever the kind of link: 0, 7 and 14 follow the focus at 8. dbo.CustomerNames at 10 is two
// steps away, so it stays in its usual place among the rest. No object is repeated or lost.
TEST(SchemaTextTest, OrderPutsTheFocusThenOneStepOfLinksThenTheRest)
{
    // Sales.Orders references dbo.Customers, Sales.OrderLines references it, dbo.OrderTotal
    // reads it; dbo.CustomerNames reads dbo.Customers, two steps away.
    EXPECT_EQ(heads(SchemaObjects::Order(fixture(), u(" Sales.Orders "))),
              (QStringList{SchemaOrder[8], SchemaOrder[0], SchemaOrder[7], SchemaOrder[14], SchemaOrder[1],
                           SchemaOrder[2], SchemaOrder[3], SchemaOrder[4], SchemaOrder[5], SchemaOrder[6],
                           SchemaOrder[9], SchemaOrder[10], SchemaOrder[11], SchemaOrder[12], SchemaOrder[13],
                           SchemaOrder[15], SchemaOrder[16]}));
    // From the view: the table it reads, through a dependency.
    EXPECT_EQ(heads(SchemaObjects::Order(fixture(), u("[dbo].[CustomerNames]"))).mid(0, 3),
              (QStringList{SchemaOrder[10], SchemaOrder[0], SchemaOrder[1]}));
    // No focus, a blank one, or one that names no table, view or routine: schema order.
    EXPECT_EQ(heads(SchemaObjects::Order(fixture(), QString())), SchemaOrder);
    EXPECT_EQ(heads(SchemaObjects::Order(fixture(), u("  "))), SchemaOrder);
    // Find knows the trigger, so the unchanged order below comes from its having no text in the
    // list and not from a misspelt name.
    EXPECT_EQ(SchemaObjects::Find(fixture(), u("trg_Customers_Audit")), u("dbo.trg_Customers_Audit"));
    EXPECT_EQ(heads(SchemaObjects::Order(fixture(), u("dbo.trg_Customers_Audit"))), SchemaOrder);
}

// A focus without a schema can name several objects. Orders fits two tables here, and both lead
// the list in table order, ahead of anything linked to them.
TEST(SchemaTextTest, OrderRanksTablesOfTwoSchemasAndLinksThroughDbo)
{
    const sql::DatabaseSchema schema = extendedFixture();
    const QStringList both = heads(SchemaObjects::Order(schema, u("Orders")));
    ASSERT_EQ(both.size(), 18);
    EXPECT_EQ(both.mid(0, 2), (QStringList{SchemaOrder[8], u("dbo.Orders (table)")}));

    // dbo.Median names "Employees" without a schema, which resolves to dbo.Employees.
    EXPECT_EQ(heads(SchemaObjects::Order(schema, u("dbo.Employees"))).mid(0, 3),
              (QStringList{SchemaOrder[1], SchemaOrder[13], SchemaOrder[0]}));
    // The same link seen from the other end: with the function in focus, the table it reads comes
    // second. The third place is already the start of the rest in schema order.
    EXPECT_EQ(heads(SchemaObjects::Order(schema, u("Median"))).mid(0, 3),
              (QStringList{SchemaOrder[13], SchemaOrder[1], SchemaOrder[0]}));
}

// Describe sets 175 characters of the budget aside for the closing note, so texts may use the
// budget less 175. The budgets below sit right on that border, where one character more or less
// changes how many objects are shown.
TEST(SchemaTextTest, DescribeKeepsToTheBudgetAndCountsWhatIsLeftOut)
{
    const QStringList texts = SchemaObjects::Order(fixture(), u("Sales.Orders"));
    const QString all = texts.join(QString());

    // With everything shown there is no note, and the line feed of the last text is trimmed off.
    // One that ends with a note keeps the line feeds between the texts.
    EXPECT_EQ(SchemaObjects::Describe(fixture(), u("Sales.Orders"), all.size() + 175), all.trimmed());
    EXPECT_EQ(SchemaObjects::Describe(fixture(), u("Sales.Orders"), 100000), all.trimmed());

    // The first two fit exactly; the third does not, and nothing after it is tried even when
    // a later text would fit.
    const qsizetype two = texts[0].size() + texts[1].size();
    // Makes sure that the budget below tells the two behaviors apart. It has room for the fourth
    // text after the first two but not for the third; skipping ahead would show the fourth, while
    // stopping leaves 17 - 2 = 15 objects to count.
    ASSERT_GT(texts[2].size(), texts[3].size());
    EXPECT_EQ(SchemaObjects::Describe(fixture(), u("Sales.Orders"), two + 175 + texts[3].size()),
              texts[0] + texts[1] + note(15));
    EXPECT_EQ(SchemaObjects::Describe(fixture(), u("Sales.Orders"), two + 175 - 1), texts[0] + note(16));

    // None of these budgets leaves room for even a head line, so the focus is left out too and all
    // 17 objects are counted. The note is written regardless, even at 0 and 100, where it is
    // longer than the budget itself.
    for (const qsizetype budget : {qsizetype(0), qsizetype(100), qsizetype(174), qsizetype(175)})
        EXPECT_EQ(SchemaObjects::Describe(fixture(), u("Sales.Orders"), budget), note(17)) << budget;

    // The fill actions ask for 6000 characters, which the whole fixture fits in.
    EXPECT_LT(all.size(), 6000 - 175);
    EXPECT_EQ(SchemaObjects::Describe(fixture(), u("Sales.Orders"), 6000), all.trimmed());
    const QString shown = SchemaObjects::Describe(fixture(), u("Sales.Orders"), 1000);
    EXPECT_LE(shown.size(), 1000);
    EXPECT_TRUE(shown.startsWith(texts[0] + texts[1]));
    // Dropping three characters cuts the bracket and the two-digit count off the note, so this
    // checks its wording without fixing how many objects fit into 1000 characters.
    EXPECT_TRUE(shown.endsWith(note(17).mid(3))) << shown.toStdString();
}

// The extended fixture with dbo.Wide, a table of 150 columns too wide for 6000 characters, and
// a check constraint whose definition has `checkLength` characters.
sql::DatabaseSchema withWideTable(qsizetype checkLength)
{
    std::vector<sql::ColumnInfo> columns;
    // The number is padded to three digits so that the column lines are equally long: 51
    // characters with the line feed, or 7650 for 150 columns, which is past 6000 before anything
    // else is added. The test also relies on this when it takes the first line as the measure for
    // the next one.
    for (int i = 1; i <= 150; ++i)
        columns.push_back(sql::ColumnInfo(columnFields(QStringLiteral("A_rather_long_column_name_%1").arg(i, 3, 10, QLatin1Char('0')).toUtf8().constData(),
                                                       "nvarchar(200)", true)));
    sql::TableInfo::Fields wide = table("dbo", "Wide", std::move(columns)).fields();
    sql::CheckConstraintInfo::Fields check{};
    check.Name = u("CK_Wide");
    // The two brackets are part of the length, so checkLength must be at least 2.
    check.Definition = u("(") + QString(checkLength - 2, u'1') + u(")");
    wide.CheckConstraints = SchemaList<sql::CheckConstraintInfo>({sql::CheckConstraintInfo(std::move(check))});
    sql::DatabaseSchema::Fields fields = extendedFixture().fields();
    fields.Tables = plus(fields.Tables, {sql::TableInfo(std::move(wide))});
    return sql::DatabaseSchema(std::move(fields));
}

// The table in focus is always described: when it does not fit, its columns that fit are
// written, then a line with the number left out, then its keys and checks when they fit too.
TEST(SchemaTextTest, AWideTableInFocusIsCutBetweenItsColumns)
{
    // The two cases differ in whether the check still fits after the cut. If it does not, the line
    // that counts the missing columns must say that keys and checks are missing as well.
    const struct
    {
        const char *name;
        qsizetype checkLength;
        bool keepsCheck;
    } cases[] = {
        {"its check fits", 20, true},
        {"its check is longer than the budget", 6000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const sql::DatabaseSchema schema = withWideTable(c.checkLength);
        const QString whole = SchemaObjects::Table(named(schema.Tables(), "dbo.Wide"));
        ASSERT_GT(whole.size(), 6000);
        // The extended fixture has 18 objects and dbo.Wide makes 19. The note is expected to count
        // all but the focus, so nothing else may follow a table that was cut.
        const qsizetype objects = SchemaObjects::Order(schema, QString()).size();

        const QString shown = SchemaObjects::Describe(schema, u("dbo.Wide"), 6000);
        EXPECT_LE(shown.size(), 6000);
        // The lines are taken off from both ends until only columns remain: the head first, then
        // from the back the note, the check if it was kept, and the count of missing columns. The
        // order of these steps has to mirror the order of the text.
        QStringList lines = shown.split(u'\n');
        EXPECT_EQ(lines.takeFirst(), u("dbo.Wide (table)"));
        EXPECT_EQ(lines.takeLast(), note(objects - 1));
        const QString check = u("  check CK_Wide: (") + QString(c.checkLength - 2, u'1') + u(")");
        if (c.keepsCheck) {
            EXPECT_EQ(lines.takeLast(), check);
        }
        EXPECT_FALSE(shown.contains(u("check CK_Wide")) && !c.keepsCheck);
        const QString left = lines.takeLast();
        // The columns that fit come whole and in order, and one more would not have fitted.
        const qsizetype kept = lines.size();
        EXPECT_GT(kept, 50);
        for (qsizetype i = 0; i < kept; ++i)
            EXPECT_EQ(lines[i], u("  A_rather_long_column_name_%1 nvarchar(200) null").arg(i + 1, 3, 10, QLatin1Char('0')));
        EXPECT_EQ(left, u("  (%1 more columns%2 are not listed, as it is too wide to show whole)")
                            .arg(150 - kept)
                            .arg(c.keepsCheck ? QString() : u(" and its keys and checks")));
        // One more column line (its count line one digit shorter at most) would not have fitted.
        const qsizetype cut = shown.size() - note(objects - 1).size();
        // Here cut is the length without the note. Adding one column line and its line feed, less
        // one digit that the count could lose in going from 100 to 99, must pass the budget less
        // the room for the note; otherwise the table was cut too early.
        EXPECT_GT(cut + lines[0].size() + 1 - 1, 6000 - SchemaObjects::NoteRoom);
    }

    // Another object in focus leaves a table that does not fit out, as before.
    const QString other = SchemaObjects::Describe(withWideTable(20), u("dbo.Customers"), 6000);
    EXPECT_FALSE(other.contains(u("dbo.Wide")));
    EXPECT_FALSE(other.contains(u("more columns")));
}

// With no objects there is nothing to leave out, so even a budget of 0 gives an empty text, where
// the full fixture gives a note.
TEST(SchemaTextTest, AnEmptySchemaDescribesToNothing)
{
    sql::DatabaseSchema::Fields fields = fixture().fields();
    fields.Tables = {};
    fields.Views = {};
    fields.Routines = {};
    fields.Triggers = {};
    fields.UserTypes = {};
    fields.Sequences = {};
    fields.Synonyms = {};
    fields.Dependencies = {};
    const sql::DatabaseSchema empty(std::move(fields));
    EXPECT_EQ(SchemaObjects::Describe(empty, u("dbo.Orders"), 6000), QString());
    EXPECT_EQ(SchemaObjects::Describe(empty, QString(), 0), QString());
    EXPECT_TRUE(SchemaObjects::Order(empty, u("x")).isEmpty());
    EXPECT_TRUE(SchemaObjects::Names(empty).isEmpty());
    EXPECT_EQ(SchemaObjects::Find(empty, u("dbo.Orders")), std::nullopt);
}
