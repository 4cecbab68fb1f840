/*
 * Checks the JSON file that holds the saved fills and the dialog defaults: what is accepted,
 * dropped or treated as damaged, and what is on disk after a save. A typical test writes bytes to
 * a path in a temporary folder, builds a FillStore there, which loads at once, and then looks at
 * the store, at the raw bytes or at a second store on the same path. The second store shows what
 * reached the disk rather than what the first one remembers. Failing writes are provoked by a
 * child process with a file size limit or by a folder standing in the file's place.
 */
#include "app/fillstore.h"
#include "app/fillstorejsoncontext.h"
#include "core/jsonreader.h"

#include "../core/support/logcapture.h"
#include "../core/support/testapp.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vintrell::app {
namespace {

using core::StoreFileError;
using engine::ColumnSettings;
using engine::FillOptions;
using engine::NameMap;
using engine::TableSettings;
using sql::SqlSignIn;
using sql::SqlTarget;

// ASSERT_TRUE needs a function returning void and leaves only this helper, not the calling test.
// The file is flushed and closed on return, so a store built afterwards sees all the bytes.
void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Returns a marker for a file that cannot be opened, so a missing file differs from an empty one
// in a comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

SavedFill fill(const QString &server, const QString &database, SqlSignIn signIn = SqlSignIn::Entra,
               std::optional<QString> user = std::nullopt)
{
    return SavedFill(SqlTarget(server, database, signIn, false, std::move(user)));
}

// Writes each fill as database@server in the store's order, so one comparison covers both the
// entries and their sorting.
QString described(const QList<SavedFill> &fills)
{
    QStringList parts;
    for (const SavedFill &saved : fills)
        parts << saved.Target().Database() + QLatin1Char('@') + saved.Target().Server();
    return parts.join(QLatin1Char(' '));
}

// The file as plain JSON, to see what was written without the store's own reader.
QJsonObject writtenJson(const QString &path)
{
    // Unreadable text gives an empty object, on which the lookups find nothing, so the caller's
    // check fails instead of crashing.
    return QJsonDocument::fromJson(readAll(path)).object();
}

// The result refers into `saved`, which must outlive it. A missing table is reported with
// EXPECT_NE, because ASSERT_ macros cannot be used in a function that returns a value; the static
// empty settings then give the reference something to point to.
const TableSettings &table(const SavedFill &saved, const QString &name)
{
    const TableSettings *found = saved.Options().Tables().find(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    static const TableSettings none;
    return found ? *found : none;
}

// One starting file and the checks to run on the store loaded from it. No value in `file` means
// that the file does not exist at all, which differs from an empty one.
struct Case
{
    const char *name;
    std::optional<QByteArray> file;
    std::function<void(FillStore &, const QString &path)> check;
};

class FillStoreCases : public ::testing::TestWithParam<Case> { };

TEST_P(FillStoreCases, LoadsAndWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plentor-desktop.json"));
    if (GetParam().file)
        writePlain(path, *GetParam().file);
    // The constructor loads the file, so the checks can read Fills() and Defaults() without
    // calling Load().
    FillStore store(path);
    GetParam().check(store, path);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, FillStoreCases,
    ::testing::Values(
        Case{"NoFile", std::nullopt,
             [](FillStore &store, const QString &path) {
                 EXPECT_TRUE(store.Fills().isEmpty());
                 // The first flag is backUp, which is off by default, and the second is on. A
                 // "fill" object that holds only backUp gives {true, false}, because a missing key
                 // in a present object reads as false and not as the default.
                 EXPECT_EQ(store.Defaults(), (FillDefaults{false, true}));
                 // Loading alone must not create the file.
                 EXPECT_FALSE(QFile::exists(path));
             }},
        Case{"NotJson", QByteArray("this is not json"),
             [](FillStore &store, const QString &path) {
                 EXPECT_TRUE(store.Fills().isEmpty());
                 // The bytes are copied aside during the load, before anything is saved.
                 EXPECT_EQ(readAll(path + QStringLiteral(".damaged")), QByteArray("this is not json"));
                 store.Save(fill(QStringLiteral("s"), QStringLiteral("d")));
                 EXPECT_EQ(described(FillStore(path).Fills()), QStringLiteral("d@s"));
                 // The save replaced the main file but left the copy with the original bytes.
                 EXPECT_EQ(readAll(path + QStringLiteral(".damaged")), QByteArray("this is not json"));
             }},
        Case{"DroppedEntries",
             QByteArray(R"({"fills": [
                 {"target": {"server": " ", "database": "blank server"}},
                 null,
                 {"options": {"seed": 4}},
                 {"target": {"server": "s", "database": "\t"}},
                 {"target": null},
                 {"target": {"Server": "s", "database": "key in capitals"}},
                 {"target": {"server": "s", "database": "kept"}}]})"),
             [](FillStore &store, const QString &path) {
                 // An entry is dropped without failing the load when it is null, has no target, or
                 // has a blank server or database. "Server" in capitals is not the key "server",
                 // so that entry counts as having no server.
                 EXPECT_EQ(described(store.Fills()), QStringLiteral("kept@s"));
                 store.Save(fill(QStringLiteral("s"), QStringLiteral("new")));
                 // The write holds the kept fill and the new one; the six dropped entries are gone
                 // from the file as well.
                 EXPECT_EQ(writtenJson(path)[QStringLiteral("fills")].toArray().size(), 2);
             }},
        Case{"SortOrder",
             QByteArray(R"({"fills": [
                 {"target": {"server": "s1", "database": "Beta"}},
                 {"target": {"server": "s2", "database": "alpha"}},
                 {"target": {"server": "s1", "database": "Alpha"}}]})"),
             [](FillStore &store, const QString &path) {
                 // Names are sorted ignoring case, so Beta comes last although it stands first in
                 // the file. Alpha and alpha are equal in that comparison, and a further criterion
                 // puts Alpha@s1 ahead of alpha@s2, the reverse of their order in the file.
                 EXPECT_EQ(described(store.Fills()), QStringLiteral("Alpha@s1 alpha@s2 Beta@s1"));
                 // Saving the defaults rewrites the whole file, so the fills are written in sorted
                 // order too.
                 store.SaveFillDefaults({true, true});
                 QStringList written;
                 for (const auto &entry : writtenJson(path)[QStringLiteral("fills")].toArray())
                     written << entry[QStringLiteral("target")][QStringLiteral("database")].toString();
                 EXPECT_EQ(written.join(QLatin1Char(' ')), QStringLiteral("Alpha alpha Beta"));
             }},
        Case{"SaveReplacesByCaseAndBlanks",
             QByteArray(R"({"fills": [
                 {"target": {"server": "S1", "database": "Db", "signIn": "SqlLogin", "userName": "u"}},
                 {"target": {"server": "s2", "database": "Db"}}]})"),
             [](FillStore &store, const QString &path) {
                 // Blanks and case are ignored when looking for the fill to replace: " s1 " and
                 // "DB " match S1 and Db. The sign-in differs and plays no part in the match.
                 const SavedFill replacement = fill(QStringLiteral(" s1 "), QStringLiteral("DB "), SqlSignIn::Windows);
                 store.Save(replacement);
                 EXPECT_EQ(store.Fills().size(), 2);
                 // The replacement is stored as given, including its blanks, and stands in the
                 // list once.
                 EXPECT_EQ(store.Fills().count(replacement), 1);
                 // "DB " sorts after "Db": the other server's fill comes first.
                 EXPECT_EQ(FillStore(path).Fills().last().Target(), replacement.Target());
             }},
        Case{"NullTableAndColumnWithoutValues",
             QByteArray(R"({"fills": [{"target": {"server": "s", "database": "d"}, "options": {
                 "tables": {"dbo.Gone": null, "dbo.B": {"rows": 5, "columns": {
                     "Name": {"generator": "list"}, "Dropped": null}}}}}]})"),
             [](FillStore &store, const QString &path) {
                 const SavedFill &saved = store.Fills().first();
                 // The null table is dropped, which leaves dbo.B as the one table.
                 EXPECT_EQ(saved.Options().Tables().size(), 1u);
                 // The lookup uses other letters than the file, because the names of tables and
                 // columns ignore case.
                 const TableSettings &b = table(saved, QStringLiteral("DBO.b"));
                 EXPECT_EQ(b.Rows(), 5);
                 // Stops here when the count is wrong, because the next line dereferences the
                 // result of a lookup. The null column must have been dropped.
                 ASSERT_EQ(b.Columns().size(), 1u);
                 // A column without a "values" key reads as having an empty list.
                 EXPECT_TRUE(b.Columns().find(u"name")->Values().empty());
                 store.SaveFillDefaults(store.Defaults());
                 const QJsonValue name = writtenJson(path)[QStringLiteral("fills")][0][QStringLiteral("options")]
                     [QStringLiteral("tables")][QStringLiteral("dbo.B")][QStringLiteral("columns")][QStringLiteral("Name")];
                 // The empty list is written out as an array, not as null and not left out,
                 // although the file read had no such key.
                 EXPECT_TRUE(name[QStringLiteral("values")].isArray());
                 EXPECT_TRUE(name[QStringLiteral("values")].toArray().isEmpty());
             }},
        Case{"LocaleOfSpaces",
             QByteArray(R"({"fills": [{"target": {"server": "s", "database": "d"}, "options": {"locale": "   "}}]})"),
             [](FillStore &store, const QString &) { EXPECT_EQ(store.Fills().first().Options().Locale(), QStringLiteral("en")); }},
        Case{"SignInAsNumberAndLowerCase",
             QByteArray(R"({"fills": [{"target": {"server": "s", "database": "a", "signIn": 1}},
                                      {"target": {"server": "s", "database": "b", "signIn": "windows"}}]})"),
             [](FillStore &store, const QString &path) {
                 // The checks below index both entries, so a wrong count has to end the case here.
                 ASSERT_EQ(store.Fills().size(), 2);
                 // A sign-in may be given as the number 1 or as a name in any case; both entries
                 // read as Windows.
                 EXPECT_EQ(store.Fills()[0].Target().SignIn(), SqlSignIn::Windows);
                 EXPECT_EQ(store.Fills()[1].Target().SignIn(), SqlSignIn::Windows);
                 store.SaveFillDefaults(store.Defaults());
                 // Whichever form was read, the name "Windows" is what gets written.
                 for (const auto &entry : writtenJson(path)[QStringLiteral("fills")].toArray())
                     EXPECT_EQ(entry[QStringLiteral("target")][QStringLiteral("signIn")].toString(), QStringLiteral("Windows"));
             }},
        Case{"FillWithOnlyBackUp", QByteArray(R"({"fill": {"backUp": true}})"),
             [](FillStore &store, const QString &) { EXPECT_EQ(store.Defaults(), (FillDefaults{true, false})); }},
        Case{"NoFillObject", QByteArray(R"({"fills": []})"),
             [](FillStore &store, const QString &) { EXPECT_EQ(store.Defaults(), (FillDefaults{false, true})); }},
        Case{"JsonNull", QByteArray("null"),
             [](FillStore &store, const QString &path) {
                 // A bare null is plain JSON and counts as nothing stored, so no copy is put
                 // aside. An empty array at the top is treated differently: it marks the file
                 // damaged.
                 EXPECT_TRUE(store.Fills().isEmpty());
                 EXPECT_EQ(store.Defaults(), (FillDefaults{false, true}));
                 EXPECT_FALSE(QFile::exists(path + QStringLiteral(".damaged")));
             }},
        // A present object without a key reads the zero value; a missing "options" the defaults.
        Case{"MissingKeysReadAsZero",
             QByteArray(R"({"fills": [{"target": {"server": "s", "database": "a"}, "options": {"tables": {"dbo.T": {}}}},
                                      {"target": {"server": "s", "database": "b"}}]})"),
             [](FillStore &store, const QString &) {
                 const FillOptions &present = store.Fills()[0].Options();
                 // This entry has an "options" object without a seed, which gives 0, while the
                 // entry without "options" gets the default seed 1. The same split applies to
                 // CheckConstraints: false here, true there.
                 EXPECT_EQ(present.Seed(), 0);
                 EXPECT_FALSE(present.CheckConstraints());
                 EXPECT_EQ(table(store.Fills()[0], QStringLiteral("dbo.T")).Rows(), 0);
                 const FillOptions &absent = store.Fills()[1].Options();
                 EXPECT_EQ(absent.Seed(), 1);
                 EXPECT_TRUE(absent.CheckConstraints());
                 EXPECT_EQ(absent.Locale(), QStringLiteral("en"));
             }},
        // Keys match exactly: a key in other letters is skipped like any unknown key.
        Case{"KeysMatchExactly",
             QByteArray(R"({"Fill": {"backUp": true}, "fills": [{"target": {"server": "s", "database": "d"},
                 "options": {"Seed": 9, "seed": 3, "tables": {"dbo.T": {"rows": 2, "columns": {
                     "C": {"Generator": "email", "pattern": "x"}}}}}}]})"),
             [](FillStore &store, const QString &) {
                 EXPECT_EQ(store.Defaults(), (FillDefaults{false, true}));
                 // Both "Seed": 9 and "seed": 3 stand in the file, and the exact key supplies the
                 // value.
                 EXPECT_EQ(store.Fills().first().Options().Seed(), 3);
                 const ColumnSettings &column = *table(store.Fills().first(), QStringLiteral("dbo.T")).Columns().find(u"C");
                 // "Generator" is skipped, so the column has none, while "pattern" in the same
                 // object is read.
                 EXPECT_FALSE(column.Generator().has_value());
                 EXPECT_EQ(column.Pattern(), QStringLiteral("x"));
             }}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Every value of the wrong JSON type, and any syntax plain JSON lacks, marks the file damaged.
TEST(FillStore, WrongTypesMarkTheFileDamaged)
{
    // The fragment leaves the target object open; the text added after it in each row starts with
    // the closing brace.
    const QByteArray target = R"("target": {"server": "s", "database": "d")";
    // Several rows sit right beside a valid value: the seed 2147483648 is one more than a 32-bit
    // int holds, and the sign-in 1.0 is refused although the integer 1 is accepted. The last row
    // is an ordinary literal because raw strings do not process \xFC, a lone byte that is not
    // valid UTF-8.
    const std::vector<QByteArray> damaged{
        R"({"fills": {}})",
        R"({"fills": [{"target": {"server": "s", "database": "d", "signIn": "Kerberos"}}]})",
        R"({"fills": [{"target": {"server": "s", "database": "d", "signIn": 3}}]})",
        R"({"fills": [{"target": {"server": "s", "database": "d", "signIn": 1.0}}]})",
        R"({"fills": [{"target": {"server": 5, "database": "d"}}]})",
        R"({"fills": [{)" + target + R"(}, "options": {"seed": "x"}}]})",
        R"({"fills": [{)" + target + R"(}, "options": {"seed": 2147483648}}]})",
        R"({"fills": [{)" + target + R"(}, "options": {"tables": {"dbo.T": {"rows": 1.5}}}}]})",
        R"({"fills": [{)" + target + R"(}, "options": {"tables": {"dbo.T": {"columns": {"C": {"values": [1]}}}}}}]})",
        R"({"fills": [{)" + target + R"(}, "options": {"tables": []}}]})",
        R"({"fills": [{)" + target + R"(}, "options": {"emptyFirst": 1}}]})",
        R"({"fill": {"readAfter": "yes"}})",
        R"([])",
        R"({"fills": [], // a comment
           "fill": null})",
        R"({"fills": [],})",
        "{\"fills\": [{\"target\": {\"server\": \"Z\xFCrich\", \"database\": \"d\"}}]}",
    };
    for (const QByteArray &text : damaged) {
        SCOPED_TRACE(text.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plentor-desktop.json"));
        // A good file is loaded first so that the store holds a fill and the defaults {true,
        // false}. Without it, a load that kept the old values could not be told from one that
        // reset them.
        writePlain(path, R"({"fills": [{"target": {"server": "s", "database": "old"}}], "fill": {"backUp": true}})");
        FillStore store(path);
        ASSERT_EQ(store.Fills().size(), 1);
        writePlain(path, text);
        // The failed load empties the list of fills instead of throwing or keeping the old entry.
        EXPECT_TRUE(store.Load().isEmpty());
        // The dialog defaults stay as they were before the load.
        EXPECT_EQ(store.Defaults(), (FillDefaults{true, false}));
        EXPECT_EQ(readAll(path + QStringLiteral(".damaged")), text);
    }
}

// The file is read once, as plain JSON: anything else fails as a whole at its start, while a value
// of the wrong type still says where it stands.
TEST(FillStore, ReadsPlainJsonOnlyAndSaysWhereAValueIsWrong)
{
    const struct
    {
        const char *what;
        QByteArray text;
        QString message;
        int line;
        int column;
        QString path;
    } cases[] = {
        {"comment", "{\"fills\": [] /* x */}", QStringLiteral("The saved fills are not plain JSON."), 1, 1, QString()},
        {"trailing comma", "{\"fills\": [],}", QStringLiteral("The saved fills are not plain JSON."), 1, 1, QString()},
        {"string not in UTF-8", "{\"fills\": [{\"target\": {\"server\": \"Z\xFCrich\", \"database\": \"d\"}}]}",
         QStringLiteral("The saved fills are not plain JSON."), 1, 1, QString()},
        {"not JSON", "fills", QStringLiteral("The saved fills are not plain JSON."), 1, 1, QString()},
        {"wrong type",
         "{\"fills\": [{\"target\": {\"server\": \"s\", \"database\": \"d\", \"trustServerCertificate\": \"yes\"}}]}",
         QStringLiteral("The value at $.fills[0].target.trustServerCertificate must be true or false."), 1, 82,
         QStringLiteral("$.fills[0].target.trustServerCertificate")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            FillStoreJsonContext::Read(c.text);
            // Reached only when Read returns normally, which would mean that the text was
            // accepted.
            ADD_FAILURE() << "read without failure";
        } catch (const core::JsonReadError &error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.line(), c.line);
            EXPECT_EQ(error.column(), c.column);
            EXPECT_EQ(error.path(), c.path);
        }
    }
    // Text in UTF-8, a byte-order mark and repeated names are plain JSON.
    const FillList list = FillStoreJsonContext::Read(
        "\xEF\xBB\xBF{\"fills\": [{\"target\": {\"server\": \"Z\xC3\xBCrich\", \"server\": \"s\", \"database\": \"d\"}}]}");
    ASSERT_EQ(list.Fills.size(), 1);
    // Of two equal names in one object the later one counts, so the server is "s" and not Zürich.
    EXPECT_EQ(list.Fills.first().Target().Server(), QStringLiteral("s"));
}

TEST(FillStore, CaseDuplicateNamesKeepTheLaterOne)
{
    testing::EnsureApp();
    // The capture has to be in place before the store is built, since the load in the constructor
    // writes the log entries counted below.
    testing::LogCapture log;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plentor-desktop.json"));
    writePlain(path, R"({"fills": [{"target": {"server": "s", "database": "d"}, "options": {"tables": {
        "dbo.A": {"rows": 1}, "dbo.Other": {"rows": 7}, "DBO.a": {"rows": 2, "columns": {
            "Name": {"pattern": "first"}, "NAME": {"pattern": "second"}}}}}}]})");
    FillStore store(path);
    const SavedFill &saved = store.Fills().first();
    // Three table keys leave two tables, because dbo.A and DBO.a are the same name when case is
    // ignored.
    ASSERT_EQ(saved.Options().Tables().size(), 2u);
    // The later key stays, in its own spelling and place.
    EXPECT_EQ(saved.Options().Tables().entries()[1].first, QStringLiteral("DBO.a"));
    // Index 1 follows from the file order: the first key is dropped, dbo.Other moves to index 0
    // and DBO.a comes after it.
    const TableSettings &a = saved.Options().Tables().entries()[1].second;
    EXPECT_EQ(a.Rows(), 2);
    ASSERT_EQ(a.Columns().size(), 1u);
    EXPECT_EQ(a.Columns().entries()[0].first, QStringLiteral("NAME"));
    EXPECT_EQ(a.Columns().entries()[0].second.Pattern(), QStringLiteral("second"));
    // One entry for the table that was dropped and one for the column.
    EXPECT_EQ(log.Entries(QStringLiteral("Fills")).size(), 2);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".damaged")));
}

TEST(FillStore, ReadOptionsAreFreshCaseInsensitiveMaps)
{
    // The positional fields start with the tables, the seed 5 and a null locale, followed by three
    // flags.
    const FillOptions options(FillOptions::Fields{
        NameMap<TableSettings>({{QStringLiteral("dbo.T"), TableSettings()}}), 5, QString(), true, false, true});
    const FillOptions kept = SavedFill::IgnoringCase(options);
    // The rebuilt map holds the same name and settings and still compares unequal to the original,
    // so callers must not expect equality after the conversion.
    EXPECT_FALSE(kept.Tables() == options.Tables());
    EXPECT_NE(kept.Tables().find(u"DBO.t"), nullptr);
    // A null locale is replaced by "en", whereas " de" in the last check keeps its blank: the
    // locale is not trimmed.
    EXPECT_EQ(kept.Locale(), QStringLiteral("en"));
    EXPECT_EQ(kept.Seed(), 5);
    EXPECT_TRUE(kept.EmptyFirst());
    EXPECT_EQ(SavedFill::IgnoringCase(options.with([](auto &f) { f.Locale = QStringLiteral(" de"); })).Locale(),
              QStringLiteral(" de"));
}

TEST(FillStore, SameAndWhole)
{
    // Same trims and ignores case for both server and database, so " Srv " equals srv and "DB"
    // equals " db". Sign-in, flag and user name are not compared. "srv2" and "db_" show that a
    // shared beginning is not enough.
    const SqlTarget a(QStringLiteral(" Srv "), QStringLiteral("DB"), SqlSignIn::Entra);
    EXPECT_TRUE(FillStore::Same(a, SqlTarget(QStringLiteral("srv"), QStringLiteral(" db"), SqlSignIn::SqlLogin, true,
                                             QStringLiteral("u"))));
    EXPECT_FALSE(FillStore::Same(a, SqlTarget(QStringLiteral("srv2"), QStringLiteral("db"), SqlSignIn::Entra)));
    EXPECT_FALSE(FillStore::Same(a, SqlTarget(QStringLiteral("srv"), QStringLiteral("db_"), SqlSignIn::Entra)));
    EXPECT_TRUE(FillStore::Whole(a));
    // Whole takes an optional target: no target is not whole, and neither is one whose database is
    // blank.
    EXPECT_FALSE(FillStore::Whole(std::nullopt));
    EXPECT_FALSE(FillStore::Whole(SqlTarget(QStringLiteral("s"), QStringLiteral(" "), SqlSignIn::Entra)));
}

TEST(FillStore, RemoveDropsEveryCopyOfTheTarget)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plentor-desktop.json"));
    writePlain(path, R"({"fills": [{"target": {"server": "s", "database": "d"}},
        {"target": {"server": "S", "database": "D "}}, {"target": {"server": "s", "database": "other"}}]})");
    FillStore store(path);
    // Loading does not merge fills with the same target, so the file's duplicates are both in the
    // list.
    ASSERT_EQ(store.Fills().size(), 3);
    // The match ignores case and blanks, so the one call removes both d@s and "D "@S.
    store.Remove(fill(QStringLiteral("s"), QStringLiteral("d")));
    EXPECT_EQ(described(store.Fills()), QStringLiteral("other@s"));
    EXPECT_EQ(described(FillStore(path).Fills()), QStringLiteral("other@s"));
}

TEST(FillStore, SaveReplacingPutsTheNewFillInPlaceOfTheOld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plentor-desktop.json"));
    FillStore store(path);
    store.Save(fill(QStringLiteral("s"), QStringLiteral("old")));
    store.Save(fill(QStringLiteral("s"), QStringLiteral("keep")));
    // The old fill is found although its letters differ. The new one takes its sorted position,
    // after "keep", and not the index of the old one.
    store.SaveReplacing(fill(QStringLiteral("s"), QStringLiteral("new")), fill(QStringLiteral("S"), QStringLiteral("OLD")));
    EXPECT_EQ(described(store.Fills()), QStringLiteral("keep@s new@s"));
    EXPECT_EQ(described(FillStore(path).Fills()), QStringLiteral("keep@s new@s"));
}

// A file the store wrote reads back to the same fills and writes the same bytes again; the
// golden file fixes the escaping, the key order and the numbers' own digits.
TEST(FillStore, RoundTripKeepsTheGoldenBytes)
{
    // DATA_DIR is a macro that must expand to a string literal, since it is joined with the file
    // name at compile time.
    const QString golden = QStringLiteral(DATA_DIR "/fillstore-golden.json");
    const QByteArray bytes = readAll(golden);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plentor-desktop.json"));
    writePlain(path, bytes);
    FillStore store(path);
    // If the golden file cannot be read, the marker from readAll is loaded instead, and the test
    // ends here before it uses the first entry.
    ASSERT_EQ(store.Fills().size(), 2);
    const SavedFill &saved = store.Fills().first();
    EXPECT_EQ(saved.Name(), QStringLiteral("Bücher <&>"));
    const ColumnSettings &column = *table(saved, QStringLiteral("dbo.Kunde")).Columns().find(u"Straße");
    EXPECT_EQ(column.Query(), QStringLiteral("SELECT N'a+b' AS \"x\" WHERE 1 < 2 AND 3 > 2 & 1 = 1"));
    // The trailing zero has to survive; "1.5" would be the same number but would change the bytes
    // on writing.
    EXPECT_EQ(column.Min()->ToString(), QStringLiteral("1.50"));
    EXPECT_EQ(column.File(), QStringLiteral("/data/names.csv"));
    EXPECT_FALSE(saved.Target().UserName().has_value());
    EXPECT_EQ(store.Fills()[1].Target().UserName(), QStringLiteral("sa"));

    // Saving the defaults unchanged forces a write without altering any content, so a difference
    // in the bytes can come only from reading or writing.
    store.SaveFillDefaults(store.Defaults());
    EXPECT_EQ(readAll(path), bytes);
    FillStore again(path);
    EXPECT_EQ(again.Fills().size(), 2);
    again.Write(again.Fills());
    EXPECT_EQ(readAll(path), bytes);
    // The serializer is called on its own here, which shows that the bytes do not depend on the
    // file handling around it.
    EXPECT_EQ(FillStoreJsonContext::Write(FillList{again.Fills(), again.Defaults()}), bytes);
}

// A name holding U+FEFF as a raw character, where a string or a stretch after an escape begins,
// reads back exactly, and again after the store wrote it.
TEST(FillStore, NamesKeepAByteOrderMarkWhereverItStands)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plentor-desktop.json"));
    writePlain(path, "{\"fills\": [{\"target\": {\"server\": \"s\", \"database\": \"\xEF\xBB\xBF" "A\"},\n"
                     "  \"options\": {\"tables\": {\"dbo.T\": {\"columns\": {\"A\\u007F\xEF\xBB\xBF\": {\"file\": \"/x.csv\"},\n"
                     "    \"A\\\"\xEF\xBB\xBF" "B\": {\"file\": \"/y.csv\"}}}}}}]}");
    // Run on the store as first loaded and again on one read from the rewritten file. As the
    // lambda returns void, a failed ASSERT leaves only the lambda.
    const auto check = [](const FillStore &store) {
        ASSERT_EQ(store.Fills().size(), 1);
        EXPECT_EQ(store.Fills()[0].Target().Database(), QStringLiteral("\uFEFFA"));
        const TableSettings &settings = table(store.Fills()[0], QStringLiteral("dbo.T"));
        ASSERT_EQ(settings.Columns().size(), 2u);
        EXPECT_EQ(settings.Columns().entries()[0].first, QStringLiteral("A\u007F\uFEFF"));
        EXPECT_EQ(settings.Columns().entries()[1].first, QStringLiteral("A\"\uFEFFB"));
    };
    FillStore store(path);
    check(store);
    // Writes the fills as they were read, so the second check covers the writer's handling of the
    // same names.
    store.Write(store.Fills());
    check(FillStore(path));
}

// Runs `body` in a child process that may write at most 4 KiB to any one file; the body's exit
// code says whether its checks held.
int inChildWithSmallFiles(const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // By default SIGXFSZ ends a process that exceeds its file size limit. When it is ignored,
        // the write fails with an error instead, which the store can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 99;
        // No exception may leave the child's branch, or the copied test runner would go on in the
        // second process. Code 98 marks a body that threw, and _exit skips the exit handlers and
        // buffers inherited from the parent.
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which lies outside the exit codes 0 to 255 and so cannot
    // pass for a result of the body.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds a fill whose query alone has 8192 characters, twice the 4096 bytes the child may write,
// so saving it is bound to exceed the limit. The nested with() calls set the table and its column
// on the default settings.
SavedFill large(const QString &database)
{
    const ColumnSettings column(ColumnSettings::Fields{.Query = QString(8192, QLatin1Char('q'))});
    return SavedFill(SqlTarget(QStringLiteral("s"), database, SqlSignIn::Entra),
                     FillOptions().with([&](auto &fields) {
                         fields.Tables = NameMap<TableSettings>({{QStringLiteral("dbo.T"), TableSettings().with([&](auto &t) {
                                                                      t.Columns = NameMap<ColumnSettings>({{QStringLiteral("C"), column}});
                                                                  })}});
                     }));
}

TEST(FillStore, FailedWritesChangeNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plentor-desktop.json"));
    {
        // This store goes out of scope once it has written the starting file; the later ones load
        // that file from disk.
        FillStore store(path);
        store.Save(fill(QStringLiteral("s"), QStringLiteral("old")));
    }
    const QByteArray before = readAll(path);

    // A save too large for the child's file limit fails, and so does the single replace-and-save.
    const int code = inChildWithSmallFiles([&] {
        FillStore store(path);
        const QList<SavedFill> fills = store.Fills();
        try {
            store.Save(large(QStringLiteral("new")));
            return 1;
        } catch (const StoreFileError &) {
        }
        if (store.Fills() != fills)
            return 2;
        try {
            store.SaveReplacing(large(QStringLiteral("new")), fills.first());
            return 3;
        } catch (const StoreFileError &) {
        }
        return store.Fills() == fills ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
    // The file on disk is the same as before both attempts, and the next check makes sure that no
    // temporary file is left beside it.
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 0);

    // A non-empty folder in the file's place makes the move fail.
    FillStore store(path);
    // The list is taken while the file still exists. From here on the store has only its memory,
    // because the file is replaced by a folder.
    const QList<SavedFill> fills = store.Fills();
    QFile::remove(path);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("plentor-desktop.json/inner")));
    EXPECT_THROW(store.Save(fill(QStringLiteral("s"), QStringLiteral("new"))), StoreFileError);
    EXPECT_THROW(store.SaveReplacing(fill(QStringLiteral("s"), QStringLiteral("new")), fills.first()), StoreFileError);
    // Neither failed call may leave the new fill in memory or lose the old one.
    EXPECT_EQ(store.Fills(), fills);
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/inner")));
    // The dialog choices are kept in memory even when their write fails.
    EXPECT_THROW(store.SaveFillDefaults({true, true}), StoreFileError);
    EXPECT_EQ(store.Defaults(), (FillDefaults{true, true}));
}

TEST(FillStore, UnreadableFileReachesTheCaller)
{
    QTemporaryDir dir;
    // The path is an existing folder, which cannot be read as a file. The constructor passes the
    // error on instead of starting with an empty list, as it does when there is no file.
    EXPECT_THROW(FillStore store(dir.path()), StoreFileError);
}

TEST(FillStore, DamagedFilesAreKeptApart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plentor-desktop.json"));
    // A lone brace is cut-off JSON, so building the store already makes the first copy.
    writePlain(path, "{");
    FillStore store(path);
    writePlain(path, R"({"fills": 1})");
    store.Load();
    // The second damaged file gets a number in its name, so the earlier copy is not overwritten.
    EXPECT_EQ(readAll(path + QStringLiteral(".damaged")), QByteArray("{"));
    EXPECT_EQ(readAll(path + QStringLiteral(".damaged.2")), QByteArray(R"({"fills": 1})"));
}

// The copy aside fails at load and again at the first save: the damaged file stays. Once the
// copy can be made, the save makes it before it replaces the file.
TEST(FillStore, DamagedFileIsReplacedOnlyAfterItsCopy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plentor-desktop.json"));
    // The text ends after the server name with its objects still open, so it cannot be read. Its
    // more than 8192 bytes also make the copy exceed the child's limit of 4096.
    const QByteArray damaged = R"({"fills": [{"target": {"server": ")" + QByteArray(8192, 'a') + "\"";
    writePlain(path, damaged);
    const int code = inChildWithSmallFiles([&] {
        // The copy fails during this load, but the constructor does not throw; otherwise the child
        // would end with 98.
        FillStore store(path);
        try {
            store.Save(fill(QStringLiteral("s"), QStringLiteral("d")));
            return 1;
        } catch (const StoreFileError &error) {
            // The error has to name the copy's path, which shows that the save stopped at the copy
            // and not at writing the fills.
            return error.message().contains(path + QStringLiteral(".damaged")) ? 0 : 2;
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readAll(path), damaged);
    // The failed copy leaves nothing behind under its final name, so no cut-off file can be taken
    // for the full one.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".damaged")));

    // The limit applied to the child alone, so in this process the copy can be made in full.
    FillStore store(path);
    store.Save(fill(QStringLiteral("s"), QStringLiteral("d")));
    // The copy holds the damaged bytes in full, and the main file now holds just the new fill.
    EXPECT_EQ(readAll(path + QStringLiteral(".damaged")), damaged);
    EXPECT_EQ(described(FillStore(path).Fills()), QStringLiteral("d@s"));
}

} // namespace
} // namespace vintrell::app
