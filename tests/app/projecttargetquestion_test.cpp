// The question before the first connection to a project file's target: when it is asked, and
// what it says.
#include "app/projecttargetquestion.h"

#include <gtest/gtest.h>

namespace {

using vintrell::app::ProjectTargetQuestion;
using vintrell::app::SavedFill;
using vintrell::engine::ColumnSettings;
using vintrell::engine::FillOptions;
using vintrell::engine::NameMap;
using vintrell::engine::TableSettings;
using vintrell::sql::SqlSignIn;
using vintrell::sql::SqlTarget;

// The listed connection that the cases vary. It is const, so the With... calls below give changed
// targets and leave this one as it is.
const SqlTarget kListed(QStringLiteral("db1"), QStringLiteral("Shop"), SqlSignIn::SqlLogin, false, QStringLiteral("sa"));

// `name` becomes the last part of the test's name, so it must be unique in the suite and hold only
// letters and digits.
struct KnownCase
{
    const char *name;
    SqlTarget target;
    bool known;
};

class KnownTest : public testing::TestWithParam<KnownCase>
{
};

TEST_P(KnownTest, MatchesOnlyTheSameConnection)
{
    // The fill that matches kListed stands second, so Known has to look past a fill for another
    // server. The Entra fill in front is there for the EntraIgnoresUser case.
    const QList<SavedFill> fills{SavedFill(SqlTarget(QStringLiteral("other"), QStringLiteral("Shop"), SqlSignIn::Entra)),
                                 SavedFill(kListed)};
    EXPECT_EQ(ProjectTargetQuestion::Known(fills, GetParam().target), GetParam().known);
}

// CaseAndBlanks differs from kListed only in case and outer blanks (" DB1 ", "shop ", " SA ") and
// still counts as known. The cases that expect false change the login, sign-in, trust, database or
// server, so a difference in one of these is enough to ask again.
INSTANTIATE_TEST_SUITE_P(
    Targets, KnownTest,
    testing::Values(
        KnownCase{"Same", kListed, true},
        // Server and database as the store matches them; the login as the password cache keys it.
        KnownCase{"CaseAndBlanks", SqlTarget(QStringLiteral(" DB1 "), QStringLiteral("shop "), SqlSignIn::SqlLogin, false,
                                             QStringLiteral(" SA ")), true},
        KnownCase{"OtherLogin", kListed.WithUserName(QStringLiteral("admin")), false},
        KnownCase{"OtherSignIn", kListed.WithSignIn(SqlSignIn::Windows).WithUserName(std::nullopt), false},
        KnownCase{"TrustsTheCertificate", kListed.WithTrustServerCertificate(true), false},
        KnownCase{"OtherDatabase", kListed.WithDatabase(QStringLiteral("Shop2")), false},
        KnownCase{"OtherServer", kListed.WithServer(QStringLiteral("db2")), false},
        // An Entra target has no login: a stray user name does not make it another connection.
        KnownCase{"EntraIgnoresUser", SqlTarget(QStringLiteral("other"), QStringLiteral("Shop"), SqlSignIn::Entra, false,
                                                QStringLiteral("x")), true}),
    [](const testing::TestParamInfo<KnownCase> &info) { return std::string(info.param.name); });

TEST(ProjectTargetQuestionTest, NothingListedIsNeverKnown)
{
    // With no saved fill there is nothing to compare with, so even kListed counts as a first
    // connection.
    EXPECT_FALSE(ProjectTargetQuestion::Known({}, kListed));
}

// `detail` is the whole expected text, compared character by character, so a change of wording has
// to be made here too.
struct DetailCase
{
    const char *name;
    SqlTarget target;
    const char *detail;
};

class DetailTest : public testing::TestWithParam<DetailCase>
{
};

TEST_P(DetailTest, NamesTheAccountAndTheTrust)
{
    // A fill made from a target alone names no generators, so the text must end after the account
    // sentence, without the list of queries and files.
    EXPECT_EQ(ProjectTargetQuestion::Detail(SavedFill(GetParam().target)).toStdString(), GetParam().detail);
}

// Only the SQL login case names its user, sa. Trusting the certificate adds a clause to the same
// sentence, not a sentence of its own.
INSTANTIATE_TEST_SUITE_P(
    SignIns, DetailTest,
    testing::Values(
        DetailCase{"Entra", SqlTarget(QStringLiteral("s"), QStringLiteral("d"), SqlSignIn::Entra),
                   "The project file names this server. Vintrell will connect to it with your Vintrell account."},
        DetailCase{"Windows", SqlTarget(QStringLiteral("s"), QStringLiteral("d"), SqlSignIn::Windows),
                   "The project file names this server. Vintrell will connect to it with your Windows account."},
        DetailCase{"SqlLoginTrusting", kListed.WithTrustServerCertificate(true),
                   "The project file names this server. Vintrell will connect to it with your SQL login sa, and "
                   "trust its certificate without checking it."}),
    [](const testing::TestParamInfo<DetailCase> &info) { return std::string(info.param.name); });

TEST(ProjectTargetQuestionTest, QuestionNamesDatabaseAndServer)
{
    // The question takes just the database and the server from the target. The login is left to
    // Detail.
    EXPECT_EQ(ProjectTargetQuestion::Question(kListed).toStdString(), "Open the fill for Shop on db1?");
}

// Of the four columns only Name is left out, because its generator neither runs a query nor reads
// a file. City says "SQL" and Note says "sql", and both are listed as SQL queries, so the case of
// a generator's name does not matter. Note has no query and still gets a line, ending in "(none
// given)".
TEST(ProjectTargetQuestionTest, DetailListsTheQueriesAndFilesTheProjectBrings)
{
    // Takes the fields by value, so that a call can name just Query or File in braces and the
    // generator is filled in here.
    const auto column = [](const char *generator, ColumnSettings::Fields fields) {
        fields.Generator = QString::fromUtf8(generator);
        return ColumnSettings(std::move(fields));
    };
    const FillOptions options = FillOptions().with([&](auto &fields) {
        fields.Tables = NameMap<TableSettings>(
            {{QStringLiteral("dbo.Customer"),
              TableSettings().with([&](auto &table) {
                  table.Columns = NameMap<ColumnSettings>(
                      {{QStringLiteral("Name"), column("first-name", {})},
                       {QStringLiteral("City"), column("SQL", {.Query = QStringLiteral("SELECT Name FROM dbo.City")})},
                       {QStringLiteral("Code"), column("csv", {.File = QStringLiteral("/data/codes.csv")})},
                       {QStringLiteral("Note"), column("sql", {})}});
              })}});
    });
    const QString detail = ProjectTargetQuestion::Detail(SavedFill(kListed, options));
    // A blank line parts the account sentence from the list, and no line break follows the last
    // entry. City, Code, Note is both the order in which the columns are given and the
    // alphabetical one.
    EXPECT_EQ(detail.toStdString(),
              "The project file names this server. Vintrell will connect to it with your SQL login sa.\n\n"
              "The first preview or fill also runs these SQL queries and reads these CSV files from the project:\n"
              "dbo.Customer.City, SQL query: SELECT Name FROM dbo.City\n"
              "dbo.Customer.Code, CSV file: /data/codes.csv\n"
              "dbo.Customer.Note, SQL query: (none given)");
}

} // namespace
