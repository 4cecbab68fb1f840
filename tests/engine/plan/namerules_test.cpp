/*
 * Checks the rules that pick a value generator for a column from its name, its table's name and
 * its type. Each case builds a table and a column by hand, calls NameRules::Choose with a parsed
 * type and a reference date, and compares the generator key, the reason and the limits. A further
 * test pins the normal form of names. The last one runs ColumnRules, which keeps choices for a
 * whole run, against fresh calls of NameRules::Choose, and the two must agree whether the tables
 * or the columns are walked first.
 */
#include "engine/plan/namerules.h"

#include "engine/plan/columnplanner.h"

#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using engine::FillType;
using engine::NameRules;

namespace {

struct RuleCase
{
    // Matters only for some columns: Title gives job-title in Employees but words in Books, and
    // Name gives city in Cities. T is used where the table's name should have no say.
    const char *table;
    const char *column;
    // The type can change the result for the same name: Country gives country-code as nvarchar(2)
    // and country as nvarchar(50) or nvarchar(max). It also picks between number generators, as
    // with UnitPrice, which is amount for decimal(10,2) and integer for int.
    const char *type;
    // Upper end of year ranges and anchor of date ranges. BuiltYear runs from 1950 to 2026 with a
    // 2026 reference; with one in 1900 the lower end comes down too, giving 1900 to 1900.
    core::DateTime reference;
    // Has to be a key of the catalogue when why is null, because the expected reason is then built
    // from that entry's label.
    const char *key;
    const char *why;          // null: the catalogue label followed by ", from the column's name"
    // Type limits cut the range where they are smaller: Ratio runs to 1000 as real but to 9.99 as
    // decimal(3,2), the largest value that type holds.
    const char *min = nullptr; // with max: the rule's number range
    const char *max = nullptr;
    // Date limits start from the reference and are then clamped. HireDate as smalldatetime with
    // reference 1903-01-01 would start five years back in 1898, so it starts at 1900-01-01, the
    // first date of that type. ValidTo from 9998-06-01 would end in the year 10000, so it ends at
    // 9999-12-31.
    std::optional<core::DateTime> from = std::nullopt;
    std::optional<core::DateTime> to = std::nullopt;
    const char *values = nullptr; // "F,M": the list's values
};

void PrintTo(const RuleCase &c, std::ostream *out)
{
    *out << c.table << "." << c.column << " " << c.type;
}

// A fixed day instead of the clock, so the expected ranges stay true: two years on is 2028-05-01
// and five years back is 2021-05-01.
const core::DateTime Ref(2026, 5, 1);

class NameRulesChoose : public testing::TestWithParam<RuleCase>
{
};

TEST_P(NameRulesChoose, GivesKeyLimitsAndReason)
{
    const RuleCase &c = GetParam();
    const sql::TableInfo table({.Schema = QStringLiteral("dbo"), .Name = QString::fromUtf8(c.table)});
    const sql::ColumnInfo column({.Name = QString::fromUtf8(c.column), .Type = QString::fromUtf8(c.type)});
    const engine::GeneratorChoice choice = NameRules::Choose(table, column, FillType::Parse(column.Type()), c.reference);
    EXPECT_EQ(choice.Generator(), QString::fromLatin1(c.key));
    const QString why = c.why ? QString::fromUtf8(c.why)
                              : engine::Generators::ByKey(QString::fromLatin1(c.key))->Label()
                                    + QStringLiteral(", from the column's name");
    EXPECT_EQ(choice.Why(), why);
    const engine::ValueRule &rule = choice.Rule();
    // A missing limit becomes an empty string on both sides, so a case without limits also proves
    // that the rule sets none.
    EXPECT_EQ(rule.Min() ? rule.Min()->ToString() : QString(), c.min ? QString::fromLatin1(c.min) : QString());
    EXPECT_EQ(rule.Max() ? rule.Max()->ToString() : QString(), c.max ? QString::fromLatin1(c.max) : QString());
    EXPECT_EQ(rule.From(), c.from);
    EXPECT_EQ(rule.To(), c.to);
    // Joined with commas into the form the cases use, F,M for a char(1) Gender; a rule without
    // values gives an empty string.
    EXPECT_EQ(QStringList(rule.Values().begin(), rule.Values().end()).join(u','),
              c.values ? QString::fromLatin1(c.values) : QString());
    // A choice made from names and types carries no NULL share and no uniqueness.
    EXPECT_EQ(rule.NullPercent(), 0);
    EXPECT_FALSE(rule.Unique());
}

using D = core::DateTime;

// The more specific name wins: CountryCode gives country-code and CurrencyCode gives
// currency-code, while ProductCode and StateCode fall to the general code. AddressLine2 gives
// street-2 and AddressLine1 street. When no name rule fits, the type decides: Status gives code as
// char(2) and text as nvarchar(20), and Flags gets 0 to 255 as tinyint, 1 to 1000 as smallint and
// 1 to 1000000 as bigint.
INSTANTIATE_TEST_SUITE_P(
    Columns, NameRulesChoose,
    testing::Values(
        // Text rules, in their order.
        RuleCase{"T", "E-Mail", "nvarchar(100)", Ref, "email", nullptr},
        RuleCase{"T", "EmailAddress", "nvarchar(100)", Ref, "email", nullptr},
        RuleCase{"T", "mail", "varchar(50)", Ref, "email", nullptr},
        RuleCase{"T", "Middle_Name", "nvarchar(50)", Ref, "first-name", nullptr},
        RuleCase{"T", "first", "nvarchar(50)", Ref, "first-name", nullptr},
        RuleCase{"T", "Surname", "nvarchar(50)", Ref, "last-name", nullptr},
        RuleCase{"T", "DisplayName", "nvarchar(50)", Ref, "full-name", nullptr},
        RuleCase{"T", "login", "nvarchar(50)", Ref, "user-name", nullptr},
        RuleCase{"T", "PasswordHash", "nvarchar(50)", Ref, "password", nullptr},
        RuleCase{"T", "Fax", "nvarchar(20)", Ref, "phone", nullptr},
        RuleCase{"T", "PostCode", "nvarchar(10)", Ref, "postcode", nullptr},
        RuleCase{"T", "CountryCode", "nvarchar(10)", Ref, "country-code", nullptr},
        RuleCase{"T", "ISO3", "char(3)", Ref, "country-code", nullptr},
        RuleCase{"T", "Country", "nvarchar(2)", Ref, "country-code", nullptr},
        RuleCase{"T", "Country", "nvarchar(50)", Ref, "country", nullptr},
        RuleCase{"T", "Country", "nvarchar(max)", Ref, "country", nullptr},
        RuleCase{"T", "CurrencyCode", "char(3)", Ref, "currency-code", nullptr},
        RuleCase{"T", "ProductCode", "nvarchar(20)", Ref, "code", nullptr},
        RuleCase{"T", "Ref", "nvarchar(20)", Ref, "code", nullptr},
        RuleCase{"T", "Position", "nvarchar(20)", Ref, "job-title", nullptr},
        RuleCase{"Employees", "Title", "nvarchar(50)", Ref, "job-title", nullptr},
        RuleCase{"Books", "Title", "nvarchar(50)", Ref, "words", nullptr},
        RuleCase{"T", "Gender", "char(1)", Ref, "list", "F or M, from the column's name", nullptr, nullptr,
                 std::nullopt, std::nullopt, "F,M"},
        RuleCase{"T", "Gender", "nvarchar(10)", Ref, "gender", nullptr},
        RuleCase{"T", "Sex", "nvarchar(10)", Ref, "gender", nullptr},
        RuleCase{"T", "Employer", "nvarchar(100)", Ref, "company", nullptr},
        RuleCase{"T", "Department", "nvarchar(100)", Ref, "department", nullptr},
        RuleCase{"T", "ItemName", "nvarchar(100)", Ref, "product", nullptr},
        RuleCase{"T", "AddressLine2", "nvarchar(100)", Ref, "street-2", nullptr},
        RuleCase{"T", "AddressLine1", "nvarchar(100)", Ref, "street", nullptr},
        RuleCase{"T", "Town", "nvarchar(100)", Ref, "city", nullptr},
        RuleCase{"T", "Nationality", "nvarchar(100)", Ref, "country", nullptr},
        RuleCase{"T", "Province", "nvarchar(100)", Ref, "state", nullptr},
        RuleCase{"T", "StateCode", "nvarchar(100)", Ref, "code", nullptr},
        RuleCase{"T", "HomePage", "nvarchar(100)", Ref, "url", nullptr},
        RuleCase{"T", "DomainName", "nvarchar(100)", Ref, "domain", nullptr},
        RuleCase{"T", "IP", "varchar(45)", Ref, "ip-address", nullptr},
        RuleCase{"T", "IBAN", "varchar(34)", Ref, "iban", nullptr},
        RuleCase{"T", "AccountNo", "varchar(34)", Ref, "account-number", nullptr},
        RuleCase{"T", "Color", "varchar(34)", Ref, "colour", nullptr},
        RuleCase{"T", "Notes", "nvarchar(100)", Ref, "sentence", nullptr},
        RuleCase{"T", "Notes", "nvarchar(max)", Ref, "paragraph", nullptr},
        RuleCase{"T", "Notes", "ntext", Ref, "paragraph", nullptr},
        RuleCase{"T", "Body", "xml", Ref, "paragraph", nullptr},
        RuleCase{"Customers", "Name", "nvarchar(100)", Ref, "full-name",
                 "A person's name, from the column's and the table's names"},
        RuleCase{"Widgets", "Name", "nvarchar(100)", Ref, "words", "A few words, from the column's name"},
        RuleCase{"Suppliers", "ShortName", "nvarchar(100)", Ref, "company",
                 "A company, from the column's and the table's names"},
        RuleCase{"StockItems", "Name", "nvarchar(100)", Ref, "product",
                 "A product, from the column's and the table's names"},
        RuleCase{"Cities", "Name", "nvarchar(100)", Ref, "city", "A city, from the column's and the table's names"},
        RuleCase{"Countries", "Name", "nvarchar(100)", Ref, "country",
                 "A country, from the column's and the table's names"},
        RuleCase{"Department", "Name", "nvarchar(100)", Ref, "department",
                 "A department, from the column's and the table's names"},
        RuleCase{"T", "JobTitle", "nvarchar(100)", Ref, "job-title", nullptr},
        RuleCase{"T", "Subtitle", "nvarchar(100)", Ref, "words", nullptr},
        RuleCase{"T", "Status", "char(2)", Ref, "code", "A code, from the column's length"},
        RuleCase{"T", "Status", "nvarchar(20)", Ref, "text", "Text, from the column's type"},
        RuleCase{"T", "Status", "sql_variant", Ref, "text", "Text, from the column's type"},
        // Number rules, in their order.
        RuleCase{"T", "Lat", "decimal(9,6)", Ref, "latitude", nullptr},
        RuleCase{"T", "Long", "float", Ref, "longitude", nullptr},
        RuleCase{"T", "Discount", "int", Ref, "integer", "A discount, from the column's name", "0", "50"},
        RuleCase{"T", "TaxPct", "decimal(5,2)", Ref, "decimal", "A percentage, from the column's name", "0", "100"},
        RuleCase{"T", "UnitPrice", "decimal(10,2)", Ref, "amount", "An amount of money, from the column's name", "1", "1000"},
        RuleCase{"T", "UnitPrice", "int", Ref, "integer", "An amount of money, from the column's name", "1", "1000"},
        RuleCase{"T", "ItemCount", "int", Ref, "integer", "A quantity, from the column's name", "1", "100"},
        RuleCase{"T", "Average", "int", Ref, "integer", "An age, from the column's name", "18", "90"},
        RuleCase{"T", "Mileage", "int", Ref, "integer", "A whole number, from the column's type", "1", "100000"},
        RuleCase{"T", "BuiltYear", "int", Ref, "integer", "A year, from the column's name", "1950", "2026"},
        RuleCase{"T", "BuiltYear", "int", D(1900, 3, 1), "integer", "A year, from the column's name", "1900", "1900"},
        RuleCase{"T", "Stars", "tinyint", Ref, "integer", "A rating, from the column's name", "1", "5"},
        RuleCase{"T", "Score", "float", Ref, "integer", "A score, from the column's name", "0", "100"},
        RuleCase{"T", "Flags", "tinyint", Ref, "integer", "A whole number, from the column's type", "0", "255"},
        RuleCase{"T", "Flags", "smallint", Ref, "integer", "A whole number, from the column's type", "1", "1000"},
        RuleCase{"T", "Flags", "bigint", Ref, "integer", "A whole number, from the column's type", "1", "1000000"},
        RuleCase{"T", "Ratio", "decimal(3,2)", Ref, "decimal", "A number, from the column's type", "0", "9.99"},
        RuleCase{"T", "Ratio", "real", Ref, "decimal", "A number, from the column's type", "0", "1000"},
        // Other families.
        RuleCase{"T", "Active", "bit", Ref, "boolean", "True or false, from the column's type"},
        RuleCase{"T", "Opens", "time(0)", Ref, "time", "A time of day, from the column's type"},
        RuleCase{"T", "Id", "uniqueidentifier", Ref, "guid", "A GUID, from the column's type"},
        RuleCase{"T", "Photo", "varbinary(max)", Ref, "bytes", "Bytes, from the column's type"},
        RuleCase{"T", "Shape", "geography", Ref, "bytes", "Bytes, from the column's type"},
        // Date rules, clamped into the type's range and held at the ends of the date range.
        RuleCase{"T", "DOB", "smalldatetime", Ref, "birth-date", nullptr},
        RuleCase{"T", "ExpiryDate", "date", Ref, "date", "A date in the next two years, from the column's name",
                 nullptr, nullptr, Ref, D(2028, 5, 1)},
        RuleCase{"T", "DueOn", "datetime2", Ref, "date-time", "A date in the next two years, from the column's name",
                 nullptr, nullptr, Ref, D(2028, 5, 1)},
        RuleCase{"T", "Created", "datetimeoffset", Ref, "date-time", "A date in the last five years, from the column's type",
                 nullptr, nullptr, D(2021, 5, 1), Ref},
        RuleCase{"T", "HireDate", "smalldatetime", D(1903, 1, 1), "date-time",
                 "A date in the last five years, from the column's type", nullptr, nullptr, D(1900, 1, 1), D(1903, 1, 1)},
        RuleCase{"T", "ValidTo", "datetime2", D(9998, 6, 1), "date-time",
                 "A date in the next two years, from the column's name", nullptr, nullptr, D(9998, 6, 1), D(9999, 12, 31)},
        RuleCase{"T", "Created", "date", D(3, 1, 1), "date", "A date in the last five years, from the column's type",
                 nullptr, nullptr, D(1, 1, 1), D(3, 1, 1)}));

TEST(NameRulesTest, NormalFormKeepsOnlyLettersAndDecimalDigits)
{
    EXPECT_EQ(NameRules::Normalize(u"First_Name"), QStringLiteral("firstname"));
    EXPECT_EQ(NameRules::Normalize(u"first name"), QStringLiteral("firstname"));
    // Digits stay, so names that differ only in a number, such as AddressLine1 and AddressLine2,
    // keep apart.
    EXPECT_EQ(NameRules::Normalize(u"E-Mail 2"), QStringLiteral("email2"));
    // Superscripts, fractions and Roman numerals are numbers but not decimal digits.
    EXPECT_EQ(NameRules::Normalize(u"Area\u00B2\u00BD\u2163"), QStringLiteral("area"));
    // Lowercasing is not full case folding: the sharp s stays one letter and does not turn into
    // ss.
    EXPECT_EQ(NameRules::Normalize(u"Stra\u00DFe"), QStringLiteral("stra\u00DFe"));
    // Arabic-Indic digits are decimal digits in Unicode, so they stay, and they are not changed
    // into ASCII ones.
    EXPECT_EQ(NameRules::Normalize(u"\u0661\u0662"), QStringLiteral("\u0661\u0662"));
}

// A planning run works each choice out once and hands it to every table alike in what the rules
// read of it: the kept choice must be the rules' own for every table, whichever table asked first.
TEST(NameRulesTest, ChoicesKeptForARunAreTheRulesOwnForEveryTable)
{
    // With 12 columns and 9 types these 10 tables give 1080 combinations, each checked in two
    // orders. Many make little sense, such as Email as a bit, but the kept and the fresh choice
    // must agree there too.
    const char *tables[] = {"Customers", "CompanyList", "Products", "Cities", "Countries", "Departments",
                            "Orders",    "PersonCompany", "Shop_Staff", "Audit"};
    const char *columns[] = {"Name", "Title", "Gender", "Country", "Code", "Description", "Amount",
                             "BirthYear", "Email", "ItemName", "ExpiryDate", "Id"};
    const char *types[] = {"nvarchar(100)", "char(1)", "varchar(3)", "int", "decimal(10,2)", "date", "xml", "sql_variant", "bit"};
    // Flattens a choice into one string so a mismatch prints in full. The bars keep empty parts in
    // place, so a missing minimum cannot pass for a missing maximum. NullPercent and Unique are
    // not part of it.
    const auto text = [](const engine::GeneratorChoice &choice) {
        const engine::ValueRule &rule = choice.Rule();
        return choice.Generator() + u'|' + choice.Why() + u'|' + (rule.Min() ? rule.Min()->ToString() : QString()) + u'|'
               + (rule.Max() ? rule.Max()->ToString() : QString()) + u'|' + (rule.From() ? rule.From()->ToString() : QString())
               + u'|' + (rule.To() ? rule.To()->ToString() : QString()) + u'|'
               + QStringList(rule.Values().begin(), rule.Values().end()).join(u',');
    };
    std::vector<sql::TableInfo> schemaTables;
    for (const char *t : tables)
        schemaTables.emplace_back(sql::TableInfo::Fields{.Schema = QStringLiteral("dbo"), .Name = QString::fromUtf8(t)});
    // Table by table, then column by column across the tables, each with one run's rules.
    for (const bool tableFirst : {true, false}) {
        // Made anew for each order; one object for both could answer the second pass from choices
        // kept in the first.
        engine::detail::ColumnRules rules(Ref);
        const auto check = [&](const sql::TableInfo &table, const char *c, const char *type) {
            const sql::ColumnInfo column({.Name = QString::fromUtf8(c), .Type = QString::fromUtf8(type)});
            // The parsed type is taken from the run's rules here and from a direct Parse below, so
            // a wrong type shows up wherever it changes the choice.
            const engine::GeneratorChoice &kept = rules.Choose(table, column, column.Type(), rules.Type(column.Type()));
            const engine::GeneratorChoice fresh = NameRules::Choose(table, column, FillType::Parse(column.Type()), Ref);
            EXPECT_EQ(text(kept), text(fresh)) << table.Name().toStdString() << "." << c << " " << type;
        };
        for (const char *type : types) {
            if (tableFirst) {
                for (const sql::TableInfo &table : schemaTables) {
                    for (const char *c : columns)
                        check(table, c, type);
                }
            } else {
                // Here the tables follow each other for one column: with nvarchar(100), Name in
                // Cities, which gives city, comes right before Name in Countries, which must give
                // country and not the kept city.
                for (const char *c : columns) {
                    for (const sql::TableInfo &table : schemaTables)
                        check(table, c, type);
                }
            }
        }
    }
}

} // namespace
