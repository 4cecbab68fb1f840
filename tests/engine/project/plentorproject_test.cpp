/*
 * Runs a table of project file texts through PlentorProject::Parse and checks either the settings
 * that come out or the exact refusal. A row with problem 0 must read, and its check function then
 * looks into the project. Any other number selects the expected wording through problemText, and
 * the test works out the expected line and column from the row's own text. Small helpers build the
 * JSON and look up tables and columns, so that a row holds little more than the part it is about.
 */
#include "engine/project/plentorproject.h"

#include "core/textutil.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <functional>
#include <string>

using namespace vintrell;
using namespace vintrell::engine;

namespace {

// The folder matters as well as the name: relative data files are resolved against /home/u/p, and
// the whole path opens each error message.
const QString kPath = QStringLiteral("/home/u/p/fill.plentor.json");
// A bare member without outer braces or a comma, so that withTarget can put others after it.
const std::string kTarget = R"("target": {"server": "srv", "database": "db"})";

// Gives the full expected wording for a problem number, so a changed message in the parser must be
// changed here too. The argument is used by 2, 3, 8 and 9 and ignored by the rest. A table key is
// expected as the file spells it, with its leading space in " dbo.Customer", while a locale is
// expected trimmed: " en-GB " is reported as en-GB.
QString problemText(int number, const QString &argument)
{
    switch (number) {
    case 1: return QStringLiteral("the file is empty. A project file is JSON that starts with {.");
    case 2: return QStringLiteral("a project file is JSON that starts with {, but this one starts with \"") + argument + QStringLiteral("\".");
    case 3: return QStringLiteral("not valid project JSON at ") + argument + QStringLiteral(".");
    case 4: return QStringLiteral("give the \"target\": the database to fill, with its \"server\" and \"database\".");
    case 5: return QStringLiteral("the target needs a \"server\" and a \"database\".");
    case 6: return QStringLiteral("signIn for the target must be entra, windows or sql.");
    case 7: return QStringLiteral("the target signs in with sql, so it needs a \"user\". The password is never kept in a project file.");
    case 8: return QStringLiteral("there is no language called ") + argument + QStringLiteral(". Use one such as en, en_GB, de or fr.");
    case 9: return QStringLiteral("the rows for ") + argument + QStringLiteral(" can not be less than 0.");
    }
    return {};
}

// One row of the table. A row that must read needs a name and a text, with an optional check; a
// refused row needs the problem number and whatever argument that problem quotes. Problem 3 also
// needs the text that marks the position.
struct ParseCase
{
    // The defaults let a row stop after the last part it needs. Both const char pointers are kept
    // as they are, so they must point to text that outlives the row, as string literals do.
    ParseCase(const char *name, std::string text, int problem = 0, QString argument = {}, const char *at = nullptr,
              std::function<void(const PlentorProject &)> check = {})
        : name(name), text(std::move(text)), problem(problem), argument(std::move(argument)), at(at), check(std::move(check))
    {
    }

    // Also becomes the last part of the test's name, so it must be unique in the table and use
    // just letters, digits and underscores.
    const char *name;
    std::string text;
    /// 0 when the text must read.
    int problem = 0;
    /// The quoted start (2), the path (3), the locale (8) or the table key (9).
    QString argument;
    /// For problem 3: the expected position is that of the first occurrence of this text.
    const char *at = nullptr;
    // Runs only for rows that must read, and may throw: the test body turns a std::exception into
    // a failure.
    std::function<void(const PlentorProject &)> check;
};

// GoogleTest finds this by its name and parameter type when it prints a row. Without it a failure
// would show the raw bytes of the struct.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name;
}

// Wraps the valid target and further members into one root object. The comma is added only when
// there is something to follow: an empty rest gives just the target, and "seed": 5 gives the
// target, a comma and the seed.
std::string withTarget(const std::string &rest)
{
    return "{" + kTarget + (rest.empty() ? "" : ", " + rest) + "}";
}

// Gives depth arrays inside one another, so 2 gives [[]]. Under a member of the root object, which
// is level 1 itself, 63 arrays reach the accepted depth of 64. With 64 arrays the innermost one is
// level 65, and its path is $.x followed by [0] 63 times.
std::string nestedArrays(int depth)
{
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

// The reference points into the project, so it must not be used after the project is gone. A
// missing table throws because GoogleTest's fatal assertions can not be used in a function that
// returns a value; the test body reports the message.
const TableSettings &table(const PlentorProject &project, const QString &name)
{
    const TableSettings *found = project.Options().Tables().find(name);
    if (!found)
        throw std::runtime_error("no table " + name.toStdString());
    return *found;
}

// Goes through table first, so a failure tells a missing table from a missing column.
const ColumnSettings &column(const PlentorProject &project, const QString &tableName, const QString &name)
{
    const ColumnSettings *found = table(project, tableName).Columns().find(name);
    if (!found)
        throw std::runtime_error("no column " + name.toStdString());
    return *found;
}

class ParseCases : public testing::TestWithParam<ParseCase>
{
};

// Takes one of two routes by the problem number. Rows that must read are parsed and handed to
// their check; for the others the parse has to throw PlentorProjectException, whose problem,
// position and message are compared one by one. An exception of another type is not caught on the
// second route, and GoogleTest then fails the row itself.
TEST_P(ParseCases, ReadsTheSettingsOrRefusesWithTheProblem)
{
    const ParseCase &c = GetParam();
    const QString text = QString::fromStdString(c.text);
    if (c.problem == 0) {
        try {
            const PlentorProject project = PlentorProject::Parse(text, kPath);
            EXPECT_EQ(project.Path(), kPath);
            // Some rows only show that the text is accepted and have no check. Calling an empty
            // std::function would throw.
            if (c.check)
                c.check(project);
        } catch (const std::exception &error) {
            FAIL() << error.what();
        }
        return;
    }
    try {
        PlentorProject::Parse(text, kPath);
        FAIL() << "read without a problem";
    } catch (const PlentorProjectException &error) {
        EXPECT_EQ(error.Problem(), problemText(c.problem, c.argument));
        std::optional<int> line;
        std::optional<int> column;
        // An empty file or one that is not JSON is reported at the very start, even when blank
        // lines come before the quoted words.
        if (c.problem <= 2) {
            line = column = 1;
        } else if (c.problem == 3) {
            // The first occurrence counts, so the marker must not appear earlier in the text. In
            // the row that is too deep, [] first occurs at the innermost array, which is where the
            // reader must stop.
            const size_t offset = c.text.find(c.at);
            ASSERT_NE(offset, std::string::npos);
            const size_t lineStart = c.text.rfind('\n', offset == 0 ? 0 : offset - 1);
            line = 1 + static_cast<int>(std::count(c.text.begin(), c.text.begin() + static_cast<long>(offset), '\n'));
            // Offsets are bytes of UTF-8, so the expected column counts bytes as well. The table
            // name with four Japanese characters takes three bytes for each, which puts the column
            // 8 further along than a count of characters would.
            column = static_cast<int>(offset - (lineStart == std::string::npos || offset == 0 ? 0 : lineStart + 1)) + 1;
            EXPECT_TRUE(error.inner()) << "the reader's failure is kept";
        }
        // Problems 4 to 9 leave both values empty, so the exception must then carry no position,
        // and its message goes straight from the path to the problem.
        EXPECT_EQ(error.Line(), line);
        EXPECT_EQ(error.Column(), column);
        if (line) {
            EXPECT_EQ(error.message(), kPath + QStringLiteral(" line %1, column %2: ").arg(*line).arg(*column) + error.Problem());
        } else {
            EXPECT_EQ(error.message(), kPath + QStringLiteral(": ") + error.Problem());
        }
    }
}

// Longer than the 40 characters that a refusal quotes from the first line, so the quote must end
// at N. The row after it has 39 letters and then an emoji of two UTF-16 units; cutting at 40 would
// split the pair, so the quote stops at 39.
const std::string kSixtyLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567";

INSTANTIATE_TEST_SUITE_P(
    Files, ParseCases,
    testing::Values(
        // Start of the file.
        ParseCase{"empty", "", 1},
        ParseCase{"only_white_space", "  \n\t\r\n ", 1},
        ParseCase{"null", "null", 4},
        ParseCase{"words", "hello world\n{}", 2, QStringLiteral("hello world")},
        ParseCase{"words_after_blank_lines", "\n\n   hello world  \nmore", 2, QStringLiteral("hello world")},
        ParseCase{"long_first_line", kSixtyLetters, 2, QString::fromStdString(kSixtyLetters.substr(0, 40))},
        ParseCase{"quote_keeps_surrogate_pairs_whole", std::string(39, 'a') + "\U0001F600 and more", 2,
                  QString(39, QLatin1Char('a'))},
        ParseCase{"array_root", "[1, 2]", 3, QStringLiteral("$"), "["},
        ParseCase{"string_root", "  \"x\"", 3, QStringLiteral("$"), "\""},
        ParseCase{"number_root", "12", 3, QStringLiteral("$"), "12"},
        ParseCase{"comment_then_not_json", "// nothing\n]", 3, QStringLiteral("$"), "]"},
        ParseCase{"byte_order_mark", "\xEF\xBB\xBF" + withTarget(""), 0},
        // Lenient syntax, strict meaning.
        ParseCase{"comments_trailing_commas_and_letter_case",
                  "// a fill\n{\n  \"Target\": {\"SERVER\": \"srv\", \"database\": \"db\", /* inline */},\n  \"SEED\": 7,\n}\n", 0, {},
                  nullptr,
                  [](const PlentorProject &p) {
                      // The file spells these names Target and SERVER, so member names must match
                      // without regard to case.
                      EXPECT_EQ(p.Target().Server(), QStringLiteral("srv"));
                      EXPECT_EQ(p.Options().Seed(), 7);
                  }},
        ParseCase{"unknown_keys_ignored",
                  withTarget(R"("extra": {"deep": [1, {"x": null}]}, "tables": {"dbo.A": {"rows": 3, "note": "x"}})"), 0, {},
                  nullptr, [](const PlentorProject &p) { EXPECT_EQ(table(p, QStringLiteral("dbo.A")).Rows(), 3); }},
        ParseCase{"last_equal_name_wins", withTarget(R"("seed": 5, "SEED": 9)"), 0, {}, nullptr,
                  [](const PlentorProject &p) { EXPECT_EQ(p.Options().Seed(), 9); }},
        ParseCase{"defaults", withTarget(""), 0, {}, nullptr,
                  [](const PlentorProject &p) {
                      // What a file with nothing but a target means. Changing a default changes
                      // what such files do.
                      EXPECT_EQ(p.Options().Seed(), 1);
                      EXPECT_EQ(p.Options().Locale(), QStringLiteral("en"));
                      EXPECT_FALSE(p.Options().EmptyFirst());
                      EXPECT_FALSE(p.Options().FireTriggers());
                      EXPECT_TRUE(p.Options().CheckConstraints());
                      EXPECT_TRUE(p.Options().Tables().empty());
                      // Only an absent signIn falls back to Entra; an empty string is refused with
                      // problem 6 in a later row.
                      EXPECT_EQ(p.Target().SignIn(), sql::SqlSignIn::Entra);
                      EXPECT_FALSE(p.Target().TrustServerCertificate());
                  }},
        // Numbers.
        ParseCase{"rows_in_quotes", withTarget(R"("tables": {"dbo.Customer": {"rows": "5"}})"), 3,
                  QStringLiteral("$.tables['dbo.Customer'].rows"), "\"5\""},
        ParseCase{"rows_with_exponent", withTarget(R"("tables": {"dbo.Customer": {"rows": 1e3}})"), 3,
                  QStringLiteral("$.tables['dbo.Customer'].rows"), "1e3"},
        ParseCase{"rows_with_fraction", withTarget(R"("tables": {"dbo.Customer": {"rows": 5.0}})"), 3,
                  QStringLiteral("$.tables['dbo.Customer'].rows"), "5.0"},
        ParseCase{"rows_below_zero", withTarget(R"("tables": {" dbo.Customer": {"rows": -1}})"), 9,
                  QStringLiteral(" dbo.Customer")},
        ParseCase{"rows_zero_and_absent", withTarget(R"("tables": {"dbo.A": {"rows": 0}, "dbo.B": {}})"), 0, {}, nullptr,
                  [](const PlentorProject &p) {
                      // An explicit 0 must stay apart from an absent count, which gives 1000, so 0
                      // can not stand for "not set".
                      EXPECT_EQ(table(p, QStringLiteral("dbo.A")).Rows(), 0);
                      EXPECT_EQ(table(p, QStringLiteral("dbo.B")).Rows(), 1000);
                  }},
        ParseCase{"seed_beyond_32_bits", withTarget(R"("seed": 2147483648)"), 3, QStringLiteral("$.seed"), "2147483648"},
        ParseCase{"seed_lowest", withTarget(R"("seed": -2147483648)"), 0, {}, nullptr,
                  [](const PlentorProject &p) { EXPECT_EQ(p.Options().Seed(), -2147483647 - 1); }},
        ParseCase{"seed_leading_zero", withTarget(R"("seed": 07)"), 3, QStringLiteral("$.seed"), "07"},
        ParseCase{"decimals_keep_digits",
                  withTarget(R"("tables": {"dbo.A": {"columns": {"Price": {"min": 0.1, "max": 1.50}, "Big": {"max": 1E+2}}}})"), 0,
                  {}, nullptr,
                  [](const PlentorProject &p) {
                      // Decimals keep the digits of the file: 0.1 stays exact and 1.50 keeps its
                      // zero. An exponent is worked out, so 1E+2 becomes 100.
                      EXPECT_EQ(column(p, QStringLiteral("dbo.A"), QStringLiteral("Price")).Min()->ToString(), QStringLiteral("0.1"));
                      EXPECT_EQ(column(p, QStringLiteral("dbo.A"), QStringLiteral("Price")).Max()->ToString(), QStringLiteral("1.50"));
                      EXPECT_EQ(column(p, QStringLiteral("dbo.A"), QStringLiteral("Big")).Max()->ToString(), QStringLiteral("100"));
                  }},
        ParseCase{"decimal_out_of_range", withTarget(R"("tables": {"dbo.A": {"columns": {"Price": {"max": 1e29}}}})"), 3,
                  QStringLiteral("$.tables['dbo.A'].columns.Price.max"), "1e29"},
        ParseCase{"depth_65", withTarget("\"x\": " + nestedArrays(64)), 3, QStringLiteral("$.x") + QString(QStringLiteral("[0]")).repeated(63),
                  "[]"},
        ParseCase{"depth_64", withTarget("\"x\": " + nestedArrays(63)), 0},
        ParseCase{"bytes_after_multibyte_name",
                  withTarget(R"("tables": {"販売.注文": {"rows": x}})"), 3, QStringLiteral("$.tables['販売.注文'].rows"), "x}"},
        // Target.
        ParseCase{"no_target", R"({"seed": 1})", 4},
        ParseCase{"null_target", R"({"target": null})", 4},
        ParseCase{"target_not_object", R"({"target": "srv"})", 3, QStringLiteral("$.target"), "\"srv\""},
        ParseCase{"blank_server", R"({"target": {"server": "  ", "database": "db"}})", 5},
        ParseCase{"no_database", R"({"target": {"server": "srv"}})", 5},
        ParseCase{"sign_in_sql_any_case",
                  R"({"target": {"server": " srv ", "database": " db ", "signIn": " SQL ", "user": " sa_user "}})", 0, {}, nullptr,
                  [](const PlentorProject &p) {
                      // All four texts have spaces around them in the file, and SQL is in
                      // capitals. They are trimmed, and the sign-in name is matched in any case.
                      EXPECT_EQ(p.Target(), sql::SqlTarget(QStringLiteral("srv"), QStringLiteral("db"), sql::SqlSignIn::SqlLogin,
                                                           false, QStringLiteral("sa_user")));
                  }},
        ParseCase{"sign_in_windows", R"({"target": {"server": "s", "database": "d", "signIn": "Windows", "user": "x"}})", 0, {},
                  nullptr,
                  [](const PlentorProject &p) {
                      EXPECT_EQ(p.Target().SignIn(), sql::SqlSignIn::Windows);
                      // The file names a user, but only a sql sign-in keeps one.
                      EXPECT_FALSE(p.Target().UserName().has_value());
                  }},
        ParseCase{"user_dropped_for_entra",
                  R"({"target": {"server": "s", "database": "d", "user": "x", "trustServerCertificate": true}})", 0, {}, nullptr,
                  [](const PlentorProject &p) {
                      EXPECT_FALSE(p.Target().UserName().has_value());
                      EXPECT_TRUE(p.Target().TrustServerCertificate());
                      // The dropped user must not come back when the settings are written.
                      EXPECT_FALSE(PlentorProject::ToJson(kPath, p.Target(), p.Options()).contains(QStringLiteral("user")));
                  }},
        ParseCase{"sign_in_unknown", R"({"target": {"server": "s", "database": "d", "signIn": "ldap"}})", 6},
        ParseCase{"sign_in_blank", R"({"target": {"server": "s", "database": "d", "signIn": ""}})", 6},
        ParseCase{"sql_without_user", R"({"target": {"server": "s", "database": "d", "signIn": "sql", "user": " "}})", 7},
        // Locale.
        ParseCase{"locale_capitals", withTarget(R"("locale": "EN")"), 8, QStringLiteral("EN")},
        ParseCase{"locale_hyphen", withTarget(R"("locale": " en-GB ")"), 8, QStringLiteral("en-GB")},
        ParseCase{"locale_blank", withTarget(R"("locale": "   ")"), 0, {}, nullptr,
                  [](const PlentorProject &p) { EXPECT_EQ(p.Options().Locale(), QStringLiteral("en")); }},
        ParseCase{"locale_trimmed", withTarget(R"("locale": " en_GB ")"), 0, {}, nullptr,
                  [](const PlentorProject &p) { EXPECT_EQ(p.Options().Locale(), QStringLiteral("en_GB")); }},
        // Tables and columns.
        ParseCase{"tables_equal_ignoring_case",
                  withTarget(R"("tables": {"dbo.A": {"rows": 1}, "  ": {"rows": -5}, "dbo.N": null, "DBO.a  ": {"rows": 2}})"), 0, {},
                  nullptr,
                  [](const PlentorProject &p) {
                      // Four entries leave one table. The blank key is skipped before its rows are
                      // looked at, so -5 raises no problem, and the null entry is dropped. The
                      // other two keys are equal once trimmed and compared without case.
                      EXPECT_EQ(p.Options().Tables().size(), 1u);
                      // Of two equal keys the later one wins, so the count is 2 and not 1.
                      EXPECT_EQ(table(p, QStringLiteral("dbo.a")).Rows(), 2);
                  }},
        ParseCase{"columns_read",
                  withTarget(R"("tables": {"dbo.A": {"columns": {
                      " Name ": {"generator": "  name.firstName ", "values": ["a", "b"], "pattern": " ## ",
                                 "query": "SELECT 1", "file": "data/names.csv", "fileColumn": " 2", "nullPercent": 10},
                      "Blank": {"generator": "   ", "file": "  "},
                      "": {"generator": "x"},
                      "Gone": null,
                      "When": {"from": "2024-05-31", "to": "2024-06-01T10:00:00Z"},
                      "Other": {"file": "../other/x.csv"},
                      "Rooted": {"file": "/srv/data/./x.csv"}}}})"),
                  0, {}, nullptr,
                  [](const PlentorProject &p) {
                      const auto &columns = table(p, QStringLiteral("dbo.A")).Columns();
                      // Seven entries are in the file; the one with an empty name and the null one
                      // are left out.
                      EXPECT_EQ(columns.size(), 5u);
                      // The name is stored trimmed but in its own spelling, and entries keep the
                      // order of the file. The next lookup uses "name" to show that case is
                      // ignored.
                      EXPECT_EQ(columns.entries().front().first, QStringLiteral("Name"));
                      const ColumnSettings &name = column(p, QStringLiteral("dbo.A"), QStringLiteral("name"));
                      EXPECT_EQ(name.Generator(), QStringLiteral("name.firstName"));
                      EXPECT_EQ(name.Values().items(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
                      // Unlike the generator above, a pattern keeps its outer spaces, and so does
                      // the file column below.
                      EXPECT_EQ(name.Pattern(), QStringLiteral(" ## "));
                      EXPECT_EQ(name.Query(), QStringLiteral("SELECT 1"));
                      // data/names.csv is joined to the folder of the project file, so the result
                      // does not depend on the working directory.
                      EXPECT_EQ(name.File(), QStringLiteral("/home/u/p/data/names.csv"));
                      EXPECT_EQ(name.FileColumn(), QStringLiteral(" 2"));
                      EXPECT_EQ(name.NullPercent(), 10);
                      const ColumnSettings &blank = column(p, QStringLiteral("dbo.A"), QStringLiteral("Blank"));
                      // A generator or file of spaces alone counts as not set, not as an empty
                      // text.
                      EXPECT_FALSE(blank.Generator().has_value());
                      EXPECT_FALSE(blank.File().has_value());
                      EXPECT_TRUE(blank.Values().empty());
                      const ColumnSettings &when = column(p, QStringLiteral("dbo.A"), QStringLiteral("When"));
                      // A date without a time means midnight with no zone, while the Z on the
                      // other bound makes that one UTC.
                      EXPECT_EQ(when.From()->Ticks(), core::DateTime(2024, 5, 31).Ticks());
                      EXPECT_EQ(when.From()->Kind(), core::DateTimeKind::Unspecified);
                      EXPECT_EQ(when.To()->Kind(), core::DateTimeKind::Utc);
                      // The .. is resolved against /home/u/p, which leaves /home/u/other. A rooted
                      // path ignores the project folder but still loses its ./ step.
                      EXPECT_EQ(column(p, QStringLiteral("dbo.A"), QStringLiteral("Other")).File(), QStringLiteral("/home/u/other/x.csv"));
                      EXPECT_EQ(column(p, QStringLiteral("dbo.A"), QStringLiteral("Rooted")).File(), QStringLiteral("/srv/data/x.csv"));
                  }},
        ParseCase{"null_inside_values",
                  withTarget(R"("tables": {"dbo.A": {"columns": {"Name": {"values": ["a", null]}}}})"), 3,
                  QStringLiteral("$.tables['dbo.A'].columns.Name.values[1]"), "null"},
        ParseCase{"date_not_iso", withTarget(R"("tables": {"dbo.A": {"columns": {"When": {"from": "05/31/2024"}}}})"), 3,
                  QStringLiteral("$.tables['dbo.A'].columns.When.from"), "\"05/31/2024\""},
        ParseCase{"null_percent_as_text", withTarget(R"("tables": {"dbo.A": {"columns": {"N": {"nullPercent": "10"}}}})"), 3,
                  QStringLiteral("$.tables['dbo.A'].columns.N.nullPercent"), "\"10\""},
        ParseCase{"bool_as_number", withTarget(R"("emptyFirst": 1)"), 3, QStringLiteral("$.emptyFirst"), "1}"},
        ParseCase{"switches", withTarget(R"("emptyFirst": true, "fireTriggers": true, "checkConstraints": false)"), 0, {},
                  nullptr,
                  [](const PlentorProject &p) {
                      // Each switch is set to the opposite of its default, so one that was not
                      // read would show up here.
                      EXPECT_TRUE(p.Options().EmptyFirst());
                      EXPECT_TRUE(p.Options().FireTriggers());
                      EXPECT_FALSE(p.Options().CheckConstraints());
                  }},
        ParseCase{"syntax_error_on_later_line",
                  "{\n  \"target\": {\"server\": \"s\", \"database\": \"d\"},\n  \"seed\": 1\n  \"locale\": \"de\"\n}", 3,
                  QStringLiteral("$.seed"), "\"locale\""}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

} // namespace
