/*
 * Builds a linked set of tables from a seed, together with the options for filling them, so that a
 * test can be repeated from its seed alone at the same row scale. `GenerateSchema` takes names,
 * limits and row counts from one `Draw`, whose results depend on the order of the calls, and
 * decides which tables start with rows, and most NULL shares, from remainders of the seed. The
 * tables are described parents first, because a foreign key copies its parent's names when it is
 * made. `ChosenSeeds` reads the seeds and the row scale from the environment, and
 * `WriteReplayFixture` saves a schema's tables as a server fixture in JSON.
 */
#include "tests/engine/support/schemagenerator.h"

#include "core/textutil.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <array>
#include <optional>

namespace vintrell::engine::testing {

using json = nlohmann::ordered_json;

namespace {

// The test's own seeded source (SplitMix64): the schemas must not change with the engine's
// randomizer.
class Draw
{
public:
    // Unsigned arithmetic wraps, so any seed is allowed. The added constant gives even seed 0 a
    // state other than zero.
    explicit Draw(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) { }
    // The state moves on by a fixed odd step, and the shifts and multiplications only mix the copy
    // that is returned. Neighbouring seeds and steps thus give unrelated numbers, while the state
    // runs through all 64-bit values before it repeats.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    /// A whole number from `low` to `high`, both included.
    int between(int low, int high) { return low + int(next() % quint64(high - low + 1)); }
    // Uses up one draw even if all the items are equal. The reference points into the caller's
    // array, so with a temporary array the item has to be copied within the same statement, as the
    // callers here do.
    template <class T, size_t N>
    const T &pick(const std::array<T, N> &items) { return items[next() % N]; }

private:
    // Advanced by each draw, so an added or removed draw changes everything chosen after it for
    // the same seed.
    quint64 m_state;
};

ColumnDescription col(QString name, QString type, bool nullable)
{
    ColumnDescription c;
    c.name = std::move(name);
    c.type = std::move(type);
    c.nullable = nullable;
    return c;
}

// An identity column is never nullable. `last` is the last value already handed out, or nothing
// for a table that has had no rows yet.
ColumnDescription identity(QString name, QString type, qint64 seed, qint64 increment, std::optional<qint64> last)
{
    ColumnDescription c = col(std::move(name), std::move(type), false);
    c.identity = IdentityDescription{seed, increment, last};
    return c;
}

// Copies the parent's schema and name at once and keeps no link to it. Both must be set before the
// call, and a later rename of the parent would not reach the key.
ForeignKeyDescription key(QString name, QStringList columns, const TableDescription &parent, QStringList parentColumns)
{
    return ForeignKeyDescription{std::move(name), std::move(columns), parent.schema, parent.name, std::move(parentColumns),
                                 QStringLiteral("NO_ACTION")};
}

// The name is not quoted and cannot be split again, since the parts may hold dots themselves, as
// in dbo.Region.List. It serves only as a whole, for lookups and as the key of the fill settings.
QString full(const TableDescription &t)
{
    return t.schema + QLatin1Char('.') + t.name;
}

// A share the user chose for a column, or none for the planner's own.
using Share = std::optional<qint32>;
// An empty share differs from 0: the first leaves the choice to the planner, the second asks for
// no NULLs at all, and 100 asks for nothing but NULLs.
const std::array<Share, 4> Shares = {Share(), Share(0), Share(30), Share(100)};

} // namespace

// Expects the unquoted form that `full` makes and ignores case. The pointer leads into
// `description.tables`, so it holds only while this object lives and that list is unchanged; null
// means there is no such table.
const TableDescription *GeneratedSchema::table(const QString &fullName) const
{
    for (const TableDescription &t : description.tables)
        if (core::EqualsOrdinalIgnoreCase(full(t), fullName))
            return &t;
    return nullptr;
}

// `rowScale` multiplies the requested row counts only. The rows that the tables start with, and
// all names and limits, stay the same for a seed at any scale.
GeneratedSchema GenerateSchema(quint64 seed, int rowScale)
{
    Draw draw(seed);
    // Draws first and multiplies afterwards, so the scale does not disturb later draws: 40 to 70
    // at scale 10 gives 400 to 700 in steps of 10.
    const auto rows = [&](int low, int high) { return draw.between(low, high) * rowScale; };

    // Both lists contain dbo, so all the tables can land in one schema. The name choices of
    // different tables must therefore never overlap.
    const QString sales = draw.pick(std::array{QStringLiteral("dbo"), QStringLiteral("Sales.Q1 é"), QStringLiteral("Verkauf")});
    const QString people = draw.pick(std::array{QStringLiteral("dbo"), QStringLiteral("HR ü")});
    // A choice listed twice is twice as likely: a list of Note, Notiz ß and Note gives the plain
    // name in about two of three draws.
    const auto name = [&](std::array<QString, 3> choices) { return draw.pick(choices); };

    TableDescription region;
    region.name = name({QStringLiteral("Region"), QStringLiteral("Région"), QStringLiteral("Region.List")});
    region.columns = {col(QStringLiteral("RegionId"), QStringLiteral("int"), false),
                      col(QStringLiteral("Name"), QStringLiteral("nvarchar(40)"), false)};
    region.primaryKeyName = QStringLiteral("PK_Region");
    region.primaryKey = {QStringLiteral("RegionId")};
    // These five rows are all that the region gets from here, since it has no entry in the fill
    // settings. Customers can refer to them from the start.
    region.rows = json::array({json::array({1, "North"}), json::array({2, "South"}), json::array({3, "East"}),
                               json::array({4, "West"}), json::array({5, "Centre"})});

    // Customers count up from 1 or down from 1000 by 5.
    const bool customersDown = draw.next() % 2 == 0;
    const qint64 customerSeed = customersDown ? 1000 : 1, customerStep = customersDown ? -5 : 1;
    // Seeds 1, 4 and 7 start without customers, seeds 2, 3, 5 and 6 with three.
    const bool customersStartFull = seed % 3 != 1;
    TableDescription customer;
    customer.schema = sales;
    customer.name = name({QStringLiteral("Customer"), QStringLiteral("Kunden ä]1"), QStringLiteral("Customer List")});
    const QString customerName = name({QStringLiteral("Name"), QStringLiteral("Name.Full"), QStringLiteral("Nom]")});
    const QString customerNote = name({QStringLiteral("Note"), QStringLiteral("Notiz ß"), QStringLiteral("Note")});
    // The last value must be the key of the third starting row: 1 + 2 * 1 = 3 counting up, or 1000
    // - 2 * 5 = 990 counting down. Without starting rows there is none.
    customer.columns = {identity(QStringLiteral("Id"), QStringLiteral("int"), customerSeed, customerStep,
                                 customersStartFull ? std::optional<qint64>(customerSeed + 2 * customerStep) : std::nullopt),
                        col(customerName, QStringLiteral("nvarchar(60)"), false),
                        col(QStringLiteral("Email"), QStringLiteral("varchar(100)"), true),
                        col(QStringLiteral("RegionId"), QStringLiteral("int"), true),
                        col(customerNote, QStringLiteral("nvarchar(200)"), true),
                        col(QStringLiteral("Born"), QStringLiteral("date"), true)};
    customer.primaryKeyName = QStringLiteral("PK_Customer");
    customer.primaryKey = {QStringLiteral("Id")};
    // The filter leaves rows without an address out of the index, so many customers may have NULL
    // here while the addresses that exist stay unique.
    customer.uniqueIndexes = {{QStringLiteral("UX_Customer_Email"), {QStringLiteral("Email")}, QStringLiteral("([Email] IS NOT NULL)")}};
    customer.foreignKeys = {key(QStringLiteral("FK_Customer_Region"), {QStringLiteral("RegionId")}, region, {QStringLiteral("RegionId")})};
    // The upper bound is exclusive, so the last day allowed is 2009-12-31. A NULL passes, because
    // a check refuses a row only when its condition is false.
    customer.checks = {{QStringLiteral("CK_Customer_Born"), QStringLiteral("Born"),
                        QStringLiteral("([Born]>='1950-01-01' AND [Born]<'2010-01-01')")}};
    if (customersStartFull)
        customer.rows = json::array({json::array({customerSeed, "Ada", "ada@example.com", 1, "first", "1980-04-02"}),
                                     json::array({customerSeed + customerStep, "Bob", nullptr, nullptr, nullptr, nullptr}),
                                     json::array({customerSeed + 2 * customerStep, "Zoë", "ZOE@example.com", 3, "x", "1999-12-31"})});

    TableDescription profile;
    profile.schema = sales;
    profile.name = name({QStringLiteral("Profile"), QStringLiteral("Profil.Daten"), QStringLiteral("Profile")});
    const QString bio = name({QStringLiteral("Bio"), QStringLiteral("Bio graphy"), QStringLiteral("Bio")});
    profile.columns = {col(QStringLiteral("CustomerId"), QStringLiteral("int"), false), col(bio, QStringLiteral("nvarchar(200)"), true)};
    profile.primaryKeyName = QStringLiteral("PK_Profile");
    // The primary key is also the foreign key to the customer, so a customer can have one profile
    // at most and the table can never outgrow its parent.
    profile.primaryKey = {QStringLiteral("CustomerId")};
    profile.foreignKeys = {key(QStringLiteral("FK_Profile_Customer"), {QStringLiteral("CustomerId")}, customer, {QStringLiteral("Id")})};

    // The limits are drawn once and written into the check texts below. The starting products must
    // satisfy every combination, so a new limit has to be compared with those rows too.
    const int priceFloor = draw.pick(std::array{0, 5});
    const int weightBelow = draw.pick(std::array{100, 250, 500});
    const int gradeAtMost = draw.pick(std::array{3, 5, 9});
    // The check on `Level` demands equality, which leaves one permitted value for the column. The
    // starting rows use the same variable for that reason.
    const int level = draw.between(1, 5);
    const bool productsStartFull = seed % 2 == 0;
    TableDescription product;
    product.schema = sales;
    product.name = name({QStringLiteral("Product"), QStringLiteral("Produkt ö"), QStringLiteral("Product")});
    product.columns = {col(QStringLiteral("ProductId"), QStringLiteral("int"), false),
                       col(QStringLiteral("Code"), QStringLiteral("varchar(12)"), false),
                       col(QStringLiteral("Kind"), QStringLiteral("varchar(10)"), false),
                       col(QStringLiteral("Price"), QStringLiteral("decimal(10,2)"), false),
                       col(QStringLiteral("Status"), QStringLiteral("char(1)"), false),
                       col(QStringLiteral("Stock"), QStringLiteral("int"), true),
                       col(QStringLiteral("Weight"), QStringLiteral("int"), false),
                       col(QStringLiteral("Grade"), QStringLiteral("int"), true),
                       col(QStringLiteral("Level"), QStringLiteral("int"), false),
                       col(QStringLiteral("Fragile"), QStringLiteral("bit"), false)};
    product.primaryKeyName = QStringLiteral("PK_Product");
    product.primaryKey = {QStringLiteral("ProductId")};
    // The order lines refer to this pair of columns, and a foreign key needs a unique key over
    // exactly the columns it points at.
    product.uniqueIndexes = {{QStringLiteral("UX_Product_Code_Kind"), {QStringLiteral("Code"), QStringLiteral("Kind")}, {}}};
    product.checks = {
        {QStringLiteral("CK_Product_Price"), QStringLiteral("Price"), QStringLiteral("([Price]>(%1))").arg(priceFloor)},
        {QStringLiteral("CK_Product_Stock"), QStringLiteral("Stock"), QStringLiteral("([Stock]>=(0))")},
        {QStringLiteral("CK_Product_Weight"), QStringLiteral("Weight"), QStringLiteral("([Weight]<(%1))").arg(weightBelow)},
        {QStringLiteral("CK_Product_Grade"), QStringLiteral("Grade"), QStringLiteral("([Grade]<=(%1))").arg(gradeAtMost)},
        {QStringLiteral("CK_Product_Level"), QStringLiteral("Level"), QStringLiteral("([Level]=(%1))").arg(level)},
        {QStringLiteral("CK_Product_Status"), QStringLiteral("Status"),
         QStringLiteral("([Status]='A' OR [Status]='B' OR [Status]='C')")},
    };
    // The rows hold for the strictest limits that can be drawn: prices 9.99 and 19.50 exceed 5,
    // weights 10 and 20 are below 100, and grade 1 is at most 3. The NULL stock and grade pass
    // their checks.
    if (productsStartFull)
        product.rows = json::array({json::array({1, "P-001", "Tool", "9.99", "A", 5, 10, 1, level, false}),
                                    json::array({2, "P-002", "tool", "19.50", "B", nullptr, 20, nullptr, level, true})});

    TableDescription order;
    order.schema = sales;
    // Order is a reserved word and Order]s contains a closing bracket, so neither works in SQL
    // without proper quoting.
    order.name = name({QStringLiteral("Order"), QStringLiteral("Order]s"), QStringLiteral("Bestellung")});
    order.columns = {identity(QStringLiteral("OrderId"), QStringLiteral("bigint"), 1, 1, std::nullopt),
                     col(QStringLiteral("CustomerId"), QStringLiteral("int"), false),
                     col(QStringLiteral("Ordered"), QStringLiteral("date"), false),
                     col(QStringLiteral("Shipped"), QStringLiteral("date"), true),
                     col(QStringLiteral("Placed"), QStringLiteral("datetime"), false)};
    order.primaryKeyName = QStringLiteral("PK_Order");
    order.primaryKey = {QStringLiteral("OrderId")};
    order.foreignKeys = {key(QStringLiteral("FK_Order_Customer"), {QStringLiteral("CustomerId")}, customer, {QStringLiteral("Id")})};
    // The column is left empty because the check compares two of them and belongs to the table.
    // With the strict form an order ships at least a day after it was placed in `Ordered`; an
    // order with NULL in `Shipped` passes both forms.
    order.checks = {{QStringLiteral("CK_Order_Dates"), {},
                     draw.next() % 2 ? QStringLiteral("([Ordered]<=[Shipped])") : QStringLiteral("([Ordered]<[Shipped])")}};

    TableDescription line;
    line.schema = sales;
    line.name = name({QStringLiteral("OrderLine"), QStringLiteral("Order Lines"), QStringLiteral("Zeile.Pos")});
    // Counts down from -1, so the keys are -1, -2, -3 and the shipments refer to negative numbers.
    line.columns = {identity(QStringLiteral("LineId"), QStringLiteral("int"), -1, -1, std::nullopt),
                    col(QStringLiteral("OrderId"), QStringLiteral("bigint"), false),
                    col(QStringLiteral("LineNo"), QStringLiteral("smallint"), false),
                    col(QStringLiteral("ProductCode"), QStringLiteral("varchar(12)"), false),
                    col(QStringLiteral("ProductKind"), QStringLiteral("varchar(10)"), false),
                    col(QStringLiteral("Qty"), QStringLiteral("int"), false),
                    col(QStringLiteral("Discount"), QStringLiteral("float"), true)};
    line.primaryKeyName = QStringLiteral("PK_OrderLine");
    line.primaryKey = {QStringLiteral("LineId")};
    // Line numbers may repeat across orders but not within one, so a value for `LineNo` can be
    // judged only together with its `OrderId`.
    line.uniqueIndexes = {{QStringLiteral("UX_OrderLine_Order_No"), {QStringLiteral("OrderId"), QStringLiteral("LineNo")}, {}}};
    // The second key spans two columns. Code and kind must come from the same product row, since a
    // mix of two products need not exist.
    line.foreignKeys = {
        key(QStringLiteral("FK_OrderLine_Order"), {QStringLiteral("OrderId")}, order, {QStringLiteral("OrderId")}),
        key(QStringLiteral("FK_OrderLine_Product"), {QStringLiteral("ProductCode"), QStringLiteral("ProductKind")}, product,
            {QStringLiteral("Code"), QStringLiteral("Kind")}),
    };
    line.checks = {{QStringLiteral("CK_OrderLine_Qty"), QStringLiteral("Qty"), QStringLiteral("([Qty]>(0))")}};

    TableDescription shipment;
    shipment.schema = sales;
    shipment.name = name({QStringLiteral("Shipment"), QStringLiteral("Versand"), QStringLiteral("Ship ment")});
    shipment.columns = {col(QStringLiteral("ShipmentId"), QStringLiteral("int"), false),
                        col(QStringLiteral("LineId"), QStringLiteral("int"), false),
                        col(QStringLiteral("Tracking"), QStringLiteral("uniqueidentifier"), false),
                        col(QStringLiteral("Cost"), QStringLiteral("money"), true)};
    shipment.primaryKeyName = QStringLiteral("PK_Shipment");
    shipment.primaryKey = {QStringLiteral("ShipmentId")};
    shipment.foreignKeys = {key(QStringLiteral("FK_Shipment_Line"), {QStringLiteral("LineId")}, line, {QStringLiteral("LineId")})};

    // The reverse of the products: odd seeds start with employees, even seeds with products.
    const bool employeesStartFull = seed % 2 == 1;
    TableDescription employee;
    employee.schema = people;
    employee.name = name({QStringLiteral("Employee"), QStringLiteral("Mitarbeiter.ü"), QStringLiteral("Employee")});
    // `MentorId` may not be NULL although it points into the same table. In an empty table the
    // first employee can therefore name only itself or a row of the same insert.
    employee.columns = {identity(QStringLiteral("EmpId"), QStringLiteral("int"), 1, 1,
                                 employeesStartFull ? std::optional<qint64>(2) : std::nullopt),
                        col(QStringLiteral("Name"), QStringLiteral("nvarchar(50)"), false),
                        col(QStringLiteral("ManagerId"), QStringLiteral("int"), true),
                        col(QStringLiteral("MentorId"), QStringLiteral("int"), false),
                        col(QStringLiteral("Badge"), QStringLiteral("varchar(12)"), false)};
    employee.primaryKeyName = QStringLiteral("PK_Employee");
    employee.primaryKey = {QStringLiteral("EmpId")};
    employee.uniqueIndexes = {{QStringLiteral("UX_Employee_Badge"), {QStringLiteral("Badge")}, {}}};
    // The table is its own parent here. That works because its schema and name are already set and
    // `key` reads nothing else.
    employee.foreignKeys = {
        key(QStringLiteral("FK_Employee_Manager"), {QStringLiteral("ManagerId")}, employee, {QStringLiteral("EmpId")}),
        key(QStringLiteral("FK_Employee_Mentor"), {QStringLiteral("MentorId")}, employee, {QStringLiteral("EmpId")}),
    };
    // Ann has no manager and is her own mentor, which gives the required reference a valid start.
    // Ben points at her for both, and his key 2 is the identity's last value.
    if (employeesStartFull)
        employee.rows = json::array({json::array({1, "Ann", nullptr, 1, "B-1"}), json::array({2, "Ben", 1, 1, "b-2"})});

    // Teams and members point at each other; only the team's lead may be empty.
    TableDescription team, member;
    // Schema and name of both tables are set before either foreign key is made, because each key
    // copies the names of the other table.
    team.schema = people;
    team.name = QStringLiteral("Team");
    member.schema = people;
    member.name = name({QStringLiteral("Member"), QStringLiteral("Mitglied"), QStringLiteral("Member")});
    team.columns = {col(QStringLiteral("TeamId"), QStringLiteral("int"), false), col(QStringLiteral("Title"), QStringLiteral("nvarchar(40)"), false),
                    col(QStringLiteral("LeadId"), QStringLiteral("int"), true)};
    team.primaryKeyName = QStringLiteral("PK_Team");
    team.primaryKey = {QStringLiteral("TeamId")};
    member.columns = {col(QStringLiteral("MemberId"), QStringLiteral("int"), false),
                      col(QStringLiteral("TeamId"), QStringLiteral("int"), false),
                      col(QStringLiteral("Nick"), QStringLiteral("nvarchar(30)"), false)};
    member.primaryKeyName = QStringLiteral("PK_Member");
    member.primaryKey = {QStringLiteral("MemberId")};
    member.uniqueIndexes = {{QStringLiteral("UX_Member_Nick"), {QStringLiteral("Nick")}, {}}};
    // The nullable lead is where the circle can be opened: a team can be stored without one, its
    // members can then refer to it, and the lead can be set last.
    team.foreignKeys = {key(QStringLiteral("FK_Team_Lead"), {QStringLiteral("LeadId")}, member, {QStringLiteral("MemberId")})};
    member.foreignKeys = {key(QStringLiteral("FK_Member_Team"), {QStringLiteral("TeamId")}, team, {QStringLiteral("TeamId")})};

    GeneratedSchema out;
    out.seed = seed;
    // The list takes copies, so a change made to one of these variables further down would not
    // reach the result.
    out.description.tables = {region, customer, profile, product, order, line, shipment, employee, team, member};

    // Kept in a variable because the profile count may build on it. With seed 3, three starting
    // customers and 50 new ones make 53 parents, and 50 + 3 + 10 = 63 profiles are asked for, ten
    // too many at any scale.
    const int customers = rows(40, 70);
    // Every third seed asks more profiles than there are customers, so the one-per-parent key
    // runs out and the table ends short with its note.
    const int profiles = seed % 3 == 0 ? customers + int(customer.rows.size()) + 10 : rows(10, 30);
    const auto settings = [](qint32 count, NameMap<ColumnSettings> columns = {}) {
        return TableSettings({.Rows = count, .Columns = std::move(columns)});
    };
    // The shares the user chose, by column; a column without one keeps the planner's.
    const auto shares = [](std::initializer_list<std::pair<QString, Share>> chosen) {
        // `with` returns the extended map, so the result has to be assigned back. The test in the
        // loop asks whether a share is present, not whether it is zero, so a chosen 0 is kept.
        NameMap<ColumnSettings> map;
        for (const auto &[column, percent] : chosen)
            if (percent)
                map = map.with(column, ColumnSettings({.NullPercent = percent}));
        return map;
    };
    // The offsets give the four columns that use `Shares` a different entry each within one seed,
    // and four consecutive seeds take each column through all of them. Seed 1 gives the note 0,
    // the bio no choice, the stock 30 and the shipping date 100.
    NameMap<TableSettings> tables{
        // The filtered unique e-mail keeps its share of NULLs, which a wide share shows.
        {full(customer), settings(customers, shares({{customerNote, Shares[seed % 4]},
                                                     {QStringLiteral("RegionId"), seed % 2 ? Share(30) : Share()},
                                                     {QStringLiteral("Email"), seed % 4 < 2 ? Share(30) : Share()}}))},
        {full(profile), settings(profiles, shares({{bio, Shares[(seed + 3) % 4]}}))},
        {full(product), settings(rows(25, 45), shares({{QStringLiteral("Stock"), Shares[(seed + 1) % 4]}}))},
        {full(order), settings(rows(80, 120), shares({{QStringLiteral("Shipped"), Shares[(seed + 2) % 4]}}))},
        {full(line), settings(rows(150, 200))},
        {full(shipment), settings(rows(60, 100))},
        {full(employee), settings(rows(30, 50))},
        {full(team), settings(rows(6, 10))},
        {full(member), settings(rows(25, 40))},
    };

    // Accounts are deleted softly: an e-mail is unique among the live ones only, so a NULL there
    // is inside the index whenever the row is live. The slug is short varchar text of code page
    // 1252 and the city varchar of 1251, which hold the letters of some languages and not of
    // others.
    TableDescription account;
    account.schema = people;
    account.name = name({QStringLiteral("Account"), QStringLiteral("Konto ä"), QStringLiteral("Account")});
    // This table starts with two rows for every seed, so its last identity value is fixed at 2.
    account.columns = {identity(QStringLiteral("AccountId"), QStringLiteral("int"), 1, 1, std::optional<qint64>(2)),
                       col(QStringLiteral("Email"), QStringLiteral("varchar(100)"), true),
                       col(QStringLiteral("IsDeleted"), QStringLiteral("bit"), false),
                       col(QStringLiteral("Slug"), QStringLiteral("varchar(10)"), false),
                       col(QStringLiteral("City"), QStringLiteral("varchar(40)"), true)};
    account.collations = {{QStringLiteral("City"), QStringLiteral("Cyrillic_General_CI_AS")}};
    account.primaryKeyName = QStringLiteral("PK_Account");
    account.primaryKey = {QStringLiteral("AccountId")};
    // A unique index counts NULLs as equal, so among the live accounts only one may lack an
    // address. Deleted accounts are outside the filter and may repeat any address.
    account.uniqueIndexes = {{QStringLiteral("UX_Account_Email"), {QStringLiteral("Email")}, QStringLiteral("([IsDeleted]=(0))")},
                             {QStringLiteral("UX_Account_Slug"), {QStringLiteral("Slug")}, {}}};
    // The first row is live without an address and so already takes the single NULL place in the
    // index. The second is deleted, so its address is still free for a live account.
    account.rows = json::array({json::array({1, nullptr, false, "first", nullptr}),
                                json::array({2, "gone@example.com", true, "second", "Москва"})});
    out.description.tables.push_back(account);
    tables = tables.with(full(account), settings(rows(30, 50)));

    // The remainder keeps the engine's seed within 7 to 100006, which fits 32 bits: seed 1 becomes
    // 8. Seeds 100000 apart share this number but still draw their schemas from the full seed.
    out.options = FillOptions({.Tables = std::move(tables), .Seed = qint32(seed % 100000) + 7});
    return out;
}

// Reads single seeds and inclusive ranges separated by commas: "5,8-10" gives 5, 8, 9 and 10.
// Parts that are not numbers, and ranges that run backwards, add nothing.
SeedChoice ChosenSeeds()
{
    SeedChoice choice;
    const QString wanted = qEnvironmentVariable("VINTRELL_FILL_SEEDS");
    for (const QString &part : wanted.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = part.trimmed().split(QLatin1Char('-'));
        bool ok1 = false, ok2 = true;
        // A failed conversion returns 0, so the loop also tests both flags; otherwise a mistyped
        // part would quietly add seed 0.
        const quint64 from = range.value(0).toULongLong(&ok1);
        // A part without a range ends where it starts, and its second flag stays true from the
        // beginning.
        const quint64 to = range.size() > 1 ? range.value(1).toULongLong(&ok2) : from;
        for (quint64 s = from; ok1 && ok2 && s <= to; ++s)
            choice.seeds.push_back(s);
    }
    // Has to be set before the default seeds go in, or these would count as chosen by hand. A
    // value with no usable seed counts as not chosen.
    choice.byHand = !choice.seeds.empty();
    if (choice.seeds.empty())
        choice.seeds = {1, 2, 3, 4};
    // A variable that is missing or not a number reads as 0, and this or a negative value becomes
    // 1, so the row counts are never scaled to nothing.
    choice.rowScale = std::max(1, qEnvironmentVariableIntValue("VINTRELL_FILL_ROWS"));
    return choice;
}

// Writes to the current directory, with seed 3 as fill-seed-3.json, and replaces a file left by an
// earlier run. Only the tables and their starting rows are saved; the fill options have to be made
// again from the seed and row scale. The path comes back even when the file could not be opened.
QString WriteReplayFixture(const GeneratedSchema &schema)
{
    const QString path = QFileInfo(QStringLiteral("fill-seed-%1.json").arg(schema.seed)).absoluteFilePath();
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::fromStdString(MakeSchemaFixture(schema.description).dump(2)));
    return path;
}

} // namespace vintrell::engine::testing
