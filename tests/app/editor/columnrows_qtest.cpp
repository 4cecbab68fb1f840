/*
 * Checks the row in which a user decides how one column is filled, without a GUI. A plan and
 * optional saved settings go in, picks and typed text change the row, and `Settings()` gives back
 * the user's part, or nothing when there is none. Two signals are watched apart: the report
 * callback, which edits raise but loading and new plans do not, and the property notifications,
 * whose order is pinned. Numbers are typed and shown in the default locale, which the whole
 * process shares, so it is set before each test and reset afterwards.
 */
#include "app/editor/fillcolumnviewmodel.h"
#include "app/editor/generatorchoiceviewmodel.h"
#include "app/editor/typedvalue.h"
#include "engine/plan/generators.h"
#include "tests/app/editor/notifyrecorder.h"

#include <QtTest/QtTest>

using namespace vintrell;
using namespace vintrell::app;
using core::Decimal;
using engine::ColumnRole;

// Lets the data table for typed numbers and dates hold optional decimals in a column and fetch
// them back.
Q_DECLARE_METATYPE(std::optional<Decimal>)

namespace {

// Makes the plan for one column. The type text is stored as written and also parsed, so both views
// of the type agree, and the fixed reason is what `applyTakesThePlan` looks for.
engine::ColumnFill planned(const QString &type, ColumnRole role, const QString &generator, bool nullable = false,
                           qint32 nullPercent = 0)
{
    engine::ColumnFill::Fields fields;
    fields.Column = sql::ColumnInfo(sql::ColumnInfo::Fields{.Name = QStringLiteral("Col"), .Type = type, .Nullable = nullable});
    fields.Type = engine::FillType::Parse(type);
    fields.Role = role;
    fields.Generator = generator;
    fields.Rule = engine::ValueRule(engine::ValueRule::Fields{.NullPercent = nullPercent});
    fields.Why = QStringLiteral("Because.");
    return engine::ColumnFill(fields);
}

// Finds an entry by its exact key, case included, and returns null when the row does not offer it.
// The entry still belongs to the row.
GeneratorChoiceViewModel *choice(FillColumnViewModel &row, const QString &key)
{
    for (GeneratorChoiceViewModel *entry : row.choices()) {
        if (entry->key() == key)
            return entry;
    }
    return nullptr;
}

// A column row that counts its reports.
struct Row
{
    // The callback captures `this`, so a `Row` must stay where it was made: a copy would go on
    // counting in the first one. The last argument, the browse callback, is left empty.
    explicit Row(const engine::ColumnFill &fill, std::optional<engine::ColumnSettings> saved = std::nullopt)
        : row(fill, std::move(saved), [this](FillColumnViewModel *) { ++reports; }, {})
    {
    }
    // Declared before `row` so that it is already zero should the row report while it is being
    // built.
    int reports = 0;
    FillColumnViewModel row;
};

} // namespace

// Qt Test runs each private slot as a test and feeds it from the slot of the same name ending in
// `_data`, if there is one. `init` and `cleanup` run around each test and each data row.
class ColumnRowsTest : public QObject
{
    Q_OBJECT

private slots:
    // Gives typed numbers a decimal point by default; tests that need a comma switch the locale
    // themselves.
    void init() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    // Runs after a failed check too, so a test that switched to de_DE cannot affect the next one.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The expected keys are worked out from the catalogue, so a new generator needs no change here
    // as long as the row offers it by the same rule.
    void choicesAreAutomaticThenWhatFitsInCatalogueOrder()
    {
        Row r(planned(QStringLiteral("int"), ColumnRole::Value, QStringLiteral("integer")));
        const QList<GeneratorChoiceViewModel *> &choices = r.row.choices();
        QVERIFY(choices.first()->isAutomatic());
        QCOMPARE(choices.first()->group(), QString(""));
        QStringList keys;
        // Starts at 1 because the first entry is the automatic one, which is checked above and is
        // not in the catalogue.
        for (qsizetype i = 1; i < choices.size(); ++i)
            keys << *choices[i]->key();
        QStringList expected;
        const engine::FillType type = engine::FillType::Parse(u"int");
        for (const engine::GeneratorInfo &info : engine::Generators::All()) {
            // "default" and "empty" are offered for any type; the others have to fit it.
            if (info.Key() == u"default" || info.Key() == u"empty" || engine::Generators::Fits(info.Key(), type))
                expected << info.Key();
        }
        QCOMPARE(keys, expected);
        QVERIFY(keys.contains(QStringLiteral("integer")));
        QVERIFY(!keys.contains(QStringLiteral("email")));
        // A rowversion fits no generator but still offers its default and empty.
        Row version(planned(QStringLiteral("rowversion"), ColumnRole::Server, QString()));
        // Automatic, default and empty make the three.
        QCOMPARE(version.row.choices().size(), 3);
        QCOMPARE(r.reports, 0);
    }

    void savedSettingsLoad()
    {
        // Has to come before the row is made, since the saved numbers become text in the
        // constructor: 1.5 turns into "1,5".
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        engine::ColumnSettings::Fields saved;
        saved.Generator = QStringLiteral("Decimal");
        saved.Min = Decimal::Parse(u"1.5");
        saved.Max = Decimal::Parse(u"-20");
        saved.From = core::DateTime(2024, 2, 3);
        saved.Values = engine::TextList({QStringLiteral("a"), QStringLiteral("b")});
        saved.Pattern = QStringLiteral("##");
        saved.NullPercent = 10;
        // The plan disagrees with the saved settings on purpose, with "amount" against "Decimal"
        // and 30 percent against 10, so each check shows which side won.
        Row r(planned(QStringLiteral("decimal(9,2)"), ColumnRole::Value, QStringLiteral("amount"), true, 30),
              engine::ColumnSettings(saved));
        // The saved key matches its entry ignoring case.
        QCOMPARE(r.row.selectedChoice(), choice(r.row, QStringLiteral("decimal")));
        QCOMPARE(r.row.min(), QStringLiteral("1,5"));
        QCOMPARE(r.row.max(), QStringLiteral("-20"));
        // Dates keep the yyyy-mm-dd form under de_DE as well; only numbers follow the locale.
        QCOMPARE(r.row.from(), QStringLiteral("2024-02-03"));
        QCOMPARE(r.row.to(), QString(""));
        QCOMPARE(r.row.values(), QStringLiteral("a\nb"));
        QCOMPARE(r.row.pattern(), QStringLiteral("##"));
        // The user's percentage wins over the plan's.
        QCOMPARE(r.row.nullPercent(), std::optional<Decimal>(10));
        QVERIFY(r.row.isChosen());
        // With an entry of the user's own picked, the automatic one does not name the plan's
        // generator. The next test has automatic picked, and there it does.
        QCOMPARE(r.row.choices().first()->label(), QStringLiteral("Automatic"));
        QCOMPARE(r.reports, 0);
        // Read back, the settings are those saved (the typed "1,5" reads under de_DE).
        const std::optional<engine::ColumnSettings> back = r.row.Settings();
        QVERIFY(back);
        // Saved as "Decimal", read back as "decimal": the settings take the spelling of the picked
        // entry.
        QCOMPARE(back->Generator(), std::optional<QString>(QStringLiteral("decimal")));
        QCOMPARE(back->Min(), saved.Min);
        QCOMPARE(back->Max(), saved.Max);
        QCOMPARE(back->From(), saved.From);
        QCOMPARE(back->NullPercent(), std::optional<qint32>(10));
        QVERIFY(!r.row.problem());
    }

    // "email" is not offered for an int column, so the selection falls back to the automatic entry
    // instead of being left without one.
    void savedKeyThatDoesNotFitPicksAutomatic()
    {
        engine::ColumnSettings::Fields saved;
        saved.Generator = QStringLiteral("email");
        Row r(planned(QStringLiteral("int"), ColumnRole::Value, QStringLiteral("integer")), engine::ColumnSettings(saved));
        QVERIFY(r.row.selectedChoice()->isAutomatic());
        QCOMPARE(r.row.choices().first()->label(), QStringLiteral("Automatic: Whole number"));
        // Loaded settings count as the user's own until they change the column.
        QVERIFY(r.row.isChosen());
        QCOMPARE(r.reports, 0);
    }

    // Role and kind travel as plain ints, which Qt Test can store without registering the enums;
    // the test casts the role back.
    void applyTakesThePlan_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("generator");
        QTest::addColumn<bool>("nullable");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("canChoose");
        QTest::addColumn<QString>("fixedText");
        QTest::addColumn<bool>("canBeEmpty");
        QTest::addColumn<int>("kind");
        QTest::newRow("generated integer") << "int" << int(ColumnRole::Value) << "integer" << true
                                           << "Automatic: Whole number" << true << "" << true << int(EditorKind::Numbers);
        // A date generator does not by itself bring up the date boxes: "birth-date" has no editor,
        // while "date-time" below has one.
        QTest::newRow("generated date") << "date" << int(ColumnRole::Value) << "birth-date" << false
                                        << "Automatic: Date of birth" << true << "" << false << int(EditorKind::None);
        QTest::newRow("generated date-time") << "datetime2" << int(ColumnRole::Value) << "date-time" << false
                                             << "Automatic: Date and time" << true << "" << false << int(EditorKind::Dates);
        // For identity, foreign key and server columns there is nothing to choose, and a fixed
        // text says where the value comes from.
        QTest::newRow("identity") << "int" << int(ColumnRole::Identity) << "" << false << "Automatic" << false
                                  << "Identity" << false << int(EditorKind::None);
        QTest::newRow("foreign key") << "int" << int(ColumnRole::ForeignKey) << "" << true << "Automatic" << false
                                     << "Foreign key" << true << int(EditorKind::None);
        QTest::newRow("server") << "rowversion" << int(ColumnRole::Server) << "" << false << "Automatic" << false
                                << "Set by SQL Server" << false << int(EditorKind::None);
        // Nullable, and yet it cannot be empty, so `canBeEmpty` does not simply repeat the
        // column's nullability.
        QTest::newRow("default") << "int" << int(ColumnRole::Default) << "default" << true
                                 << "Automatic: The column's default" << true << "" << false << int(EditorKind::None);
        // A key the catalogue does not know leaves the label without a generator name, but the
        // user can still choose.
        QTest::newRow("unknown key keeps the label") << "int" << int(ColumnRole::Value) << "no-such" << false
                                                     << "Automatic" << true << "" << false << int(EditorKind::None);
    }

    void applyTakesThePlan()
    {
        QFETCH(QString, type);
        QFETCH(int, role);
        QFETCH(QString, generator);
        QFETCH(bool, nullable);
        Row r(planned(type, ColumnRole(role), generator, nullable));
        // QTEST compares with the named column of the current data row, and the types must match,
        // which is why the kind is read as an int further down.
        QTEST(r.row.choices().first()->label(), "label");
        QTEST(r.row.canChoose(), "canChoose");
        QTEST(r.row.fixedText(), "fixedText");
        QTEST(r.row.canBeEmpty(), "canBeEmpty");
        QTEST(r.row.kindValue(), "kind");
        QCOMPARE(r.row.why(), QStringLiteral("Because."));
        QCOMPARE(r.row.generator(), generator);
        QCOMPARE(r.row.typeText(), type + (nullable ? QStringLiteral(" null") : QString()));
        QCOMPARE(r.reports, 0);
    }

    void planPercentageUnlessTheUserSetsOne()
    {
        Row r(planned(QStringLiteral("int"), ColumnRole::Value, QStringLiteral("integer"), true, 30));
        QCOMPARE(r.row.nullPercent(), std::optional<Decimal>(30));
        // The share shown comes from the plan, so it is not the user's and there is nothing to
        // save.
        QVERIFY(!r.row.Settings());
        r.row.Apply(planned(QStringLiteral("int"), ColumnRole::Value, QStringLiteral("integer"), true, 40));
        QCOMPARE(r.row.nullPercent(), std::optional<Decimal>(40));
        QCOMPARE(r.reports, 0);

        // 2.5 rounds half to even, so the row keeps 2. From here on the share is the user's, and
        // the plan's 50 below does not replace it.
        r.row.setNullPercent(Decimal::Parse(u"2.5"));
        QCOMPARE(r.reports, 1);
        QVERIFY(r.row.isChosen());
        QCOMPARE(r.row.Settings()->NullPercent(), std::optional<qint32>(2));
        r.row.Apply(planned(QStringLiteral("int"), ColumnRole::Value, QStringLiteral("integer"), true, 50));
        QCOMPARE(r.row.nullPercent(), std::optional<Decimal>(2));

        // Emptied, the box goes back to the plan at the next plan.
        r.row.setNullPercent(std::nullopt);
        QCOMPARE(r.reports, 2);
        QVERIFY(!r.row.isChosen());
        r.row.Apply(planned(QStringLiteral("int"), ColumnRole::Value, QStringLiteral("integer"), true, 50));
        QCOMPARE(r.row.nullPercent(), std::optional<Decimal>(50));
    }

    // Halves go to the even neighbour: 2.5 gives 2, where rounding half up would give 3, and 3.5
    // gives 4. Values outside 0 to 100 move to the nearer end.
    void percentagesRoundHalfToEvenWithin0And100_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("saved");
        QTest::newRow("2.5") << "2.5" << 2;
        QTest::newRow("3.5") << "3.5" << 4;
        QTest::newRow("negative") << "-3" << 0;
        QTest::newRow("above") << "150.5" << 100;
        // Far too large for 32 bits, so the limit has to be applied before the value is narrowed
        // to the saved integer.
        QTest::newRow("huge") << "79228162514264337593543950335" << 100;
    }

    // The box shows the share the settings get: the row keeps that, not what was typed.
    void percentagesRoundHalfToEvenWithin0And100()
    {
        QFETCH(QString, typed);
        QFETCH(int, saved);
        // The plan's own share differs from every one saved here, so each edit is the user's.
        Row r(planned(QStringLiteral("int"), ColumnRole::Value, QStringLiteral("integer"), true, 30));
        r.row.setNullPercent(Decimal::Parse(typed));
        // Both the settings and the share inside them are optional, so both are checked before the
        // next line dereferences them.
        QVERIFY(r.row.Settings() && r.row.Settings()->NullPercent());
        QCOMPARE(*r.row.Settings()->NullPercent(), saved);
        QCOMPARE(r.row.nullPercent(), std::optional<Decimal>(saved));
        // Reads the share through the Qt property as well, the way a view bound to it would.
        QCOMPARE(r.row.property("nullPercent").toDouble(), double(saved));
    }

    void pickingAChoiceEmptiesTheFieldsAndReportsOnce()
    {
        Row r(planned(QStringLiteral("nvarchar(50)"), ColumnRole::Value, QStringLiteral("first-name")));
        // Picked before the fields are filled, because a pick empties them.
        r.row.setSelectedChoice(choice(r.row, QStringLiteral("list")));
        r.row.setValues(QStringLiteral("x\ny"));
        r.row.setMin(QStringLiteral("1"));
        r.row.setFrom(QStringLiteral("2020-01-01"));
        r.row.setPattern(QStringLiteral("p"));
        r.row.setQuery(QStringLiteral("select 1"));
        r.row.setFile(QStringLiteral("/f.csv"));
        r.row.setFileColumn(QStringLiteral("c"));
        r.row.setMax(QStringLiteral("2"));
        r.row.setTo(QStringLiteral("2021-01-01"));
        // Each edit above may have reported; only the pick below should be counted.
        r.reports = 0;

        testing::NotifyRecorder recorder(&r.row);
        // Nine fields are emptied, but the owner hears of it once. The recorder sees much more:
        // "kind" and the flags after it come twice, once for the changed generator and once for
        // the changed selection.
        r.row.setSelectedChoice(choice(r.row, QStringLiteral("pattern")));
        QCOMPARE(r.reports, 1);
        for (const QString &text : {r.row.min(), r.row.max(), r.row.from(), r.row.to(), r.row.values(), r.row.pattern(),
                                    r.row.query(), r.row.file(), r.row.fileColumn()})
            QCOMPARE(text, QString(""));
        // The picked entry's key is in force at once, without waiting for a new plan.
        QCOMPARE(r.row.generator(), QStringLiteral("pattern"));
        QVERIFY(r.row.showsPattern());
        // The emptied fields, in their order, then the generator, then the pick.
        QCOMPARE(recorder.names,
                 (QStringList{"fileColumn", "file", "query", "pattern", "values", "to", "from", "max", "min",
                              "generator", "kind", "showsNumbers", "showsDates", "showsList", "showsPattern",
                              "showsQuery", "showsCsv", "selectedChoice", "kind", "showsNumbers",
                              "showsDates", "showsList", "showsPattern", "showsQuery", "showsCsv"}));

        // The automatic entry empties the fields and keeps the generator until the next plan.
        r.row.setPattern(QStringLiteral("##"));
        r.reports = 0;
        r.row.setSelectedChoice(r.row.choices().first());
        QCOMPARE(r.reports, 1);
        QCOMPARE(r.row.pattern(), QString(""));
        QCOMPARE(r.row.generator(), QStringLiteral("pattern"));
        // Automatic with all fields empty is the same as no choice by the user, so nothing is left
        // to save.
        QVERIFY(!r.row.isChosen());
        QVERIFY(!r.row.Settings());
    }

    void roleNotificationOrder()
    {
        Row r(planned(QStringLiteral("int"), ColumnRole::Value, QStringLiteral("integer")));
        testing::NotifyRecorder recorder(&r.row);
        // The generator stays "integer", so "generator" is not announced, but "kind" and its flags
        // are, since they depend on the role too.
        r.row.Apply(planned(QStringLiteral("int"), ColumnRole::Identity, QStringLiteral("integer")));
        QCOMPARE(recorder.names, (QStringList{"role", "canChoose", "fixedText", "canBeEmpty", "kind", "showsNumbers",
                                              "showsDates", "showsList", "showsPattern", "showsQuery", "showsCsv"}));
        recorder.names.clear();
        // Now the role stays and only the generator changes, so the role's own dependants are
        // silent.
        r.row.Apply(planned(QStringLiteral("int"), ColumnRole::Identity, QStringLiteral("sequence")));
        QCOMPARE(recorder.names, (QStringList{"generator", "kind", "showsNumbers", "showsDates", "showsList",
                                              "showsPattern", "showsQuery", "showsCsv"}));
        QCOMPARE(r.reports, 0);
    }

    void typedNumbersAndDatesBecomeSettingsOrProblems_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<std::optional<Decimal>>("minValue");
        // Each message belongs to one box. When several are wrong they are joined by a space in
        // the order smallest, largest, earliest, latest, whatever order the boxes were filled in.
        const QString numberMin = QStringLiteral("The smallest number is not a number.");
        const QString numberMax = QStringLiteral("The largest number is not a number.");
        const QString dateFrom = QStringLiteral("The earliest date is not a date written as yyyy-mm-dd.");
        const QString dateTo = QStringLiteral("The latest date is not a date written as yyyy-mm-dd.");
        QTest::newRow("de comma") << "de_DE" << "1,5" << "" << "" << "" << "" << std::optional<Decimal>(Decimal::Parse(u"1.5"));
        // Text that is no number raises the message and also leaves the setting empty; the other
        // settings can still be read.
        QTest::newRow("letters") << "en_US" << "abc" << "" << "" << "" << numberMin << std::optional<Decimal>();
        // "2024-2-3" fails for its missing zeros and "2024-02-30" because there is no such day.
        QTest::newRow("all four, in order") << "en_US" << "x" << "y" << "2024-2-3" << "2024-02-30"
                                            << numberMin + u' ' + numberMax + u' ' + dateFrom + u' ' + dateTo
                                            << std::optional<Decimal>();
        QTest::newRow("blanks are empty") << "en_US" << "  " << "\t" << " " << "" << "" << std::optional<Decimal>();
        // Blanks around a date are dropped. The earliest date here lies after the latest, and that
        // raises no message: each box is judged alone.
        QTest::newRow("good dates") << "en_US" << "" << "" << " 2024-02-29 " << "2023-12-31" << ""
                                    << std::optional<Decimal>();
        QTest::newRow("year zero") << "en_US" << "" << "" << "0000-01-01" << "" << dateFrom << std::optional<Decimal>();
        // These are Arabic-Indic digits; a date has to be written with ASCII ones.
        QTest::newRow("other digits") << "en_US" << "" << "" << "\u0662\u0660\u0662\u0664-01-01" << "" << dateFrom
                                      << std::optional<Decimal>();
    }

    void typedNumbersAndDatesBecomeSettingsOrProblems()
    {
        QFETCH(QString, locale);
        QFETCH(QString, problem);
        QFETCH(std::optional<Decimal>, minValue);
        // Set before the row is made and typed into, because "1,5" means 1.5 only under a locale
        // with a decimal comma.
        QLocale::setDefault(QLocale(locale));
        Row r(planned(QStringLiteral("int"), ColumnRole::Value, QStringLiteral("integer")));
        // An explicit pick makes `Settings()` return something even when all four boxes are blank,
        // which the check below needs. It comes first because picking would empty the boxes.
        r.row.setSelectedChoice(choice(r.row, QStringLiteral("integer")));
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, from);
        QFETCH(QString, to);
        r.row.setMin(min);
        r.row.setMax(max);
        r.row.setFrom(from);
        r.row.setTo(to);
        QCOMPARE(r.row.problemText(), problem);
        const std::optional<engine::ColumnSettings> settings = r.row.Settings();
        QVERIFY(settings);
        QCOMPARE(settings->Min(), minValue);
        // A mended field drops its message.
        r.row.setMin(QString());
        r.row.setMax(QString());
        r.row.setFrom(QString());
        r.row.setTo(QString());
        QVERIFY(!r.row.problem());
    }

    void valuesPatternsAndFiles()
    {
        Row r(planned(QStringLiteral("nvarchar(20)"), ColumnRole::Value, QStringLiteral("word")));
        // One value per line: " a " is trimmed to "a", the empty and blank lines go, and the
        // carriage return after "b" goes with the trim, leaving a and b.
        r.row.setValues(QStringLiteral(" a \n\nb\r\n  \n"));
        std::optional<engine::ColumnSettings> settings = r.row.Settings();
        QCOMPARE(QStringList(settings->Values().begin(), settings->Values().end()),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // The plan's "word" is not copied into the settings; only a generator the user picked is.
        QVERIFY(!settings->Generator());
        r.row.setValues(QString());
        r.row.setPattern(QStringLiteral(" ## "));
        r.row.setQuery(QStringLiteral("  "));
        r.row.setFile(QStringLiteral(" /tmp/a.csv "));
        r.row.setFileColumn(QStringLiteral("\t"));
        settings = r.row.Settings();
        QVERIFY(settings->Values().empty());
        // The pattern keeps its outer spaces, since they are part of what it produces, while the
        // file path is trimmed and a blank query or file column counts as none.
        QCOMPARE(settings->Pattern(), std::optional<QString>(QStringLiteral(" ## ")));
        QVERIFY(!settings->Query());
        QCOMPARE(settings->File(), std::optional<QString>(QStringLiteral("/tmp/a.csv")));
        QVERIFY(!settings->FileColumn());
        // Everything emptied: no settings, no longer chosen.
        r.row.setPattern(QString());
        r.row.setFile(QString());
        QVERIFY(!r.row.Settings());
        QVERIFY(!r.row.isChosen());
    }

    // Unlike a pick in the list, which empties the fields, `UseFile` changes the generator and the
    // path but keeps what was typed elsewhere.
    void useFileSwitchesToCsvAndKeepsTheOtherTexts()
    {
        Row r(planned(QStringLiteral("nvarchar(20)"), ColumnRole::Value, QStringLiteral("word")));
        r.row.setSelectedChoice(choice(r.row, QStringLiteral("list")));
        r.row.setValues(QStringLiteral("a"));
        r.row.setFileColumn(QStringLiteral("Name"));
        r.reports = 0;
        r.row.UseFile(QStringLiteral("/data/names.csv"));
        // The switch to csv and the new path arrive as one report, not two.
        QCOMPARE(r.reports, 1);
        QCOMPARE(r.row.selectedChoice(), choice(r.row, QStringLiteral("csv")));
        QCOMPARE(r.row.generator(), QStringLiteral("csv"));
        QCOMPARE(r.row.file(), QStringLiteral("/data/names.csv"));
        QCOMPARE(r.row.values(), QStringLiteral("a"));
        QCOMPARE(r.row.fileColumn(), QStringLiteral("Name"));
        QVERIFY(r.row.showsCsv());
        // Already on csv: only the file changes.
        r.row.UseFile(QStringLiteral("/data/other.csv"));
        QCOMPARE(r.reports, 2);
        QCOMPARE(r.row.Settings()->File(), std::optional<QString>(QStringLiteral("/data/other.csv")));
    }

    void browseRunsTheCallbackWithTheRow()
    {
        // Declared before the row because the browse callback writes to it by reference. The row
        // is built directly, since `Row` passes no browse callback.
        FillColumnViewModel *asked = nullptr;
        FillColumnViewModel row(planned(QStringLiteral("nvarchar(20)"), ColumnRole::Value, QStringLiteral("word")),
                                std::nullopt, {}, [&](FillColumnViewModel *column) -> QCoro::Task<> {
                                    asked = column;
                                    column->UseFile(QStringLiteral("/x.csv"));
                                    co_return;
                                });
        row.browseCommand()->execute();
        // The command starts a task that may finish after `execute()` has returned, so this runs
        // the event loop until the callback was seen. The callback sets the file without
        // suspending in between, so the path can be checked straight afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(asked, &row, 5000);
        QCOMPARE(row.file(), QStringLiteral("/x.csv"));
    }

    void kindOf_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        for (const char *key : {"amount", "decimal", "integer"})
            QTest::newRow(key) << key << int(EditorKind::Numbers);
        for (const char *key : {"date", "date-time"})
            QTest::newRow(key) << key << int(EditorKind::Dates);
        QTest::newRow("list") << "list" << int(EditorKind::List);
        QTest::newRow("pattern") << "pattern" << int(EditorKind::Pattern);
        QTest::newRow("sql") << "sql" << int(EditorKind::Query);
        QTest::newRow("csv") << "csv" << int(EditorKind::Csv);
        // The lookup goes by exact spelling, so a saved key in another case has to be matched to
        // its entry first, as `savedSettingsLoad` shows.
        QTest::newRow("case counts") << "Integer" << int(EditorKind::None);
        QTest::newRow("other") << "email" << int(EditorKind::None);
    }

    void kindOf()
    {
        QFETCH(QString, key);
        QTEST(int(FillColumnViewModel::KindOf(key)), "kind");
        // No generator at all means no editor; this does not depend on the data row.
        QCOMPARE(FillColumnViewModel::KindOf(std::nullopt), EditorKind::None);
    }
};

// Runs on a core application, so the tests need no display but still have the event loop the
// browse test waits on. The moc include that follows is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(ColumnRowsTest)
#include "columnrows_qtest.moc"
