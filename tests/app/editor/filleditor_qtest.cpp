/*
 * Drives the fill editor through its view models with no window shown and checks what the user
 * would see and what gets saved. ReadEditor builds an editor over a schema that SchemaService
 * hands out, reads it once and then starts counting planned signals. A test then edits a table
 * row, a column row or the options, and compares the plan line, the editor's settings and, in
 * places, the store file. The edit tests are table-driven: a short text names the edit, and
 * savedText turns the resulting settings into one comparable line. Number texts depend on the
 * default locale, which is therefore set before each test.
 */
#include "app/editor/fillcolumnviewmodel.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/filltexts.h"
#include "app/editor/fillviewmodel.h"
#include "app/editor/generatorchoiceviewmodel.h"
#include "tests/app/editor/editortesting.h"
#include "tests/app/editor/notifyrecorder.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using namespace vintrell;
using namespace vintrell::app;
using core::Decimal;
using testing::EditorServices;
using testing::SchemaService;

namespace {

// Keeps the order of the rows, so comparing the result checks the sorting as well as the content.
QStringList names(const QList<FillTableViewModel *> &rows)
{
    QStringList list;
    for (const FillTableViewModel *row : rows)
        list << row->name();
    return list;
}

// Finds a row by its exact, case-sensitive name, and returns null when there is none. It looks
// through all tables and not just the shown ones, so a test can reach a row that the filter hides.
FillTableViewModel *row(FillViewModel &editor, const QString &name)
{
    for (FillTableViewModel *table : editor.tables()) {
        if (table->name() == name)
            return table;
    }
    return nullptr;
}

// A one-line form of the saved settings: "table=rows[columns]" per table, then the options.
QString savedText(const engine::FillOptions &options)
{
    // With no tables the joined list is empty and the line starts with the blank before "seed=".
    // The "clear all" row of the edit test relies on this.
    QStringList tables;
    for (const auto &[name, settings] : options.Tables()) {
        QStringList columns;
        // A column that has settings but no generator of its own shows as "-", so it still differs
        // from a column without settings.
        for (const auto &[column, choice] : settings.Columns())
            columns << column + u':' + choice.Generator().value_or(QStringLiteral("-"));
        // The brackets appear only when a column has settings: "dbo.Customers=10" without,
        // "dbo.Customers=10[Name:email]" with one.
        tables << name + u'=' + QString::number(settings.Rows())
                      + (columns.isEmpty() ? QString() : u'[' + columns.join(u',') + u']');
    }
    // The switches print as 0 or 1.
    return tables.join(u' ') + QStringLiteral(" seed=") + QString::number(options.Seed()) + QStringLiteral(" locale=")
           + options.Locale() + QStringLiteral(" empty=") + QString::number(options.EmptyFirst())
           + QStringLiteral(" triggers=") + QString::number(options.FireTriggers()) + QStringLiteral(" checks=")
           + QString::number(options.CheckConstraints());
}

// Sets only the row count of each table and the language. The seed and the switches keep the
// defaults of the options, which the edit test expects to be seed 1, checks on, and the other two
// off.
engine::FillOptions withTables(std::vector<std::pair<QString, qint32>> tables, QString locale = QStringLiteral("en"))
{
    engine::FillOptions::Fields fields;
    std::vector<engine::NameMap<engine::TableSettings>::Entry> entries;
    for (auto &[name, rows] : tables)
        entries.emplace_back(name, engine::TableSettings(engine::TableSettings::Fields{.Rows = rows}));
    fields.Tables = engine::NameMap<engine::TableSettings>(std::move(entries));
    fields.Locale = std::move(locale);
    return engine::FillOptions(fields);
}

// An editor over the on-premises catalog fixture, read once.
struct ReadEditor
{
    // The saved fill has one ticked table with 10 rows unless a test passes its own. The read has
    // to end before the body of a test starts, because the table rows depend on the schema.
    explicit ReadEditor(engine::FillOptions options = withTables({{QStringLiteral("dbo.Customers"), 10}}),
                        sql::DatabaseSchema schema = testing::fixtureSchema("catalog-onprem.json"))
        : schemas(std::make_shared<SchemaService>(std::make_shared<const sql::DatabaseSchema>(std::move(schema)))),
          hub(schemas), editor(&hub.services, SavedFill(testing::windowsTarget(), std::move(options)))
    {
        QVERIFY(testing::readNow(editor));
        QVERIFY(editor.Schema().has_value());
        // Attached after the read, so a planned signal sent while reading is not counted as a save
        // of the test's edit.
        planned = std::make_unique<QSignalSpy>(&editor, &FillViewModel::planned);
    }
    // Counts planned signals, not writes to the file. Tests that care about the file read it back
    // through the hub's SavedFills.
    int saves() const { return int(planned->count()); }

    // The order of these members matters. The hub is built from the schemas, the editor holds a
    // pointer into the hub and the spy watches the editor; destruction runs the other way, so
    // nothing outlives what it points to. Tests also use schemas to serve a different database
    // before reading again.
    std::shared_ptr<SchemaService> schemas;
    EditorServices hub;
    FillViewModel editor;
    std::unique_ptr<QSignalSpy> planned;
};

} // namespace

class FillEditorTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. The expected texts use English digit
    // grouping, such as "2,520 rows", and would fail under a machine's own locale.
    void init() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    // Also undoes the locale that planLines sets for itself.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // "rows" is the length of the language list and "picked" the selected index. "de" is entry 7
    // of the 18 known ones. A saved key that is not in the list is appended as a 19th entry at
    // index 18, so it is still shown; keys match by case, so "EN" counts as unknown next to "en".
    void constructionShowsTheSavedFillAndSavesNothing_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("picked");
        QTest::newRow("known") << "de" << 18 << 7;
        QTest::newRow("outside the list") << "xx" << 19 << 18;
        QTest::newRow("differs only in case") << "EN" << 19 << 18;
    }

    void constructionShowsTheSavedFillAndSavesNothing()
    {
        QFETCH(QString, locale);
        QFETCH(int, rows);
        QFETCH(int, picked);
        // A null schema will do because nothing may be read here: ReadSchemaAsync would
        // dereference it, and the last check of the test wants zero reads.
        auto schemas = std::make_shared<SchemaService>(nullptr);
        EditorServices hub(schemas);
        engine::FillOptions options = withTables({}, locale).with([](engine::FillOptions::Fields &f) {
            f.Seed = 77;
            f.EmptyFirst = true;
            f.CheckConstraints = false;
        });
        const sql::SqlTarget target(QStringLiteral("db1"), QStringLiteral("Shop"), sql::SqlSignIn::SqlLogin, true,
                                    QStringLiteral("sa"));
        FillViewModel editor(&hub.services, SavedFill(target, options));
        QCOMPARE(editor.options()->locales().size(), rows);
        QCOMPARE(editor.options()->selectedLocaleIndex(), picked);
        QCOMPARE(editor.options()->selectedLocale()->Key(), locale);
        // An appended language has no display name, so its key serves as its label. Otherwise the
        // list ends with its own last entry.
        QCOMPARE(editor.options()->locales().last().Label(), rows == 19 ? locale : QStringLiteral("Chinese (Simplified)"));
        QCOMPARE(editor.options()->seed(), std::optional<Decimal>(77));
        QVERIFY(editor.options()->emptyFirst());
        QVERIFY(!editor.options()->fireTriggers());
        QVERIFY(!editor.options()->checkConstraints());
        QCOMPARE(editor.title(), QStringLiteral("Shop"));
        QCOMPARE(editor.detail(), QStringLiteral("db1, SQL login sa, trusts its certificate"));
        // Before the first read there are no table rows, and so neither a plan line nor a hint to
        // pick a table.
        QVERIFY(editor.tables().isEmpty());
        QVERIFY(!editor.summary());
        QVERIFY(!editor.showsPickHint());
        // The store file appears with the first save, so its absence shows that filling the
        // options from the saved fill did not count as an edit.
        QVERIFY(!QFile::exists(hub.store.Path()));
        QCOMPARE(schemas->reads, 0);
    }

    void aLanguageWithoutDataIsTheOnlyProblem()
    {
        ReadEditor r(withTables({{QStringLiteral("dbo.Customers"), 10}}, QStringLiteral("xx")));
        QCOMPARE(r.editor.problems(), QStringList{QStringLiteral("Plentor can not make names and addresses in xx. Use a "
                                                                 "language such as en, en_GB, de or fr.")});
        // One unusable language stops the whole plan: no summary, nothing to write, and no column
        // rows even though dbo.Customers is ticked, since those rows come from the plan.
        QVERIFY(!r.editor.summary());
        QVERIFY(!r.editor.Plan());
        QVERIFY(!r.editor.CanWrite());
        QVERIFY(!row(r.editor, QStringLiteral("dbo.Customers"))->hasColumns());
        // Picking a language with data plans again.
        r.editor.options()->setSelectedLocaleIndex(0);
        QVERIFY(r.editor.problems().isEmpty());
        QCOMPARE(r.editor.summaryText(), QStringLiteral("1 table, 10 rows to add."));
    }

    // Each edit, made on a freshly read editor whose saved fill ticks dbo.Customers (10 rows) and
    // Sales.Orders (20 rows): the saved settings, the plan line and the number of saves.
    void editsBecomeSavedSettings_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("saves");
        const QString both = QStringLiteral("dbo.Customers=10 Sales.Orders=20");
        // Starts with a blank so that it can follow a table list directly, or stand alone when no
        // table is left.
        const QString defaults = QStringLiteral(" seed=1 locale=en empty=0 triggers=0 checks=1");
        // The seed is rounded, 41.5 to 42, whereas a row count further down loses its fraction,
        // 2500.9 to 2500.
        QTest::newRow("seed") << "seed 41.5" << both + " seed=42 locale=en empty=0 triggers=0 checks=1"
                              << "2 tables, 30 rows to add." << 1;
        // Two edits, two saves: 7 first, then the emptied box, which falls back to seed 1.
        QTest::newRow("seed emptied") << "seed 7 none" << both + defaults << "2 tables, 30 rows to add." << 2;
        // Seeds are held within 0 and 2147483647, the largest signed 32-bit number; the next row
        // checks the lower end.
        QTest::newRow("seed above") << "seed 3000000000" << both + " seed=2147483647 locale=en empty=0 triggers=0 checks=1"
                                    << "2 tables, 30 rows to add." << 1;
        QTest::newRow("seed negative") << "seed -5" << both + " seed=0 locale=en empty=0 triggers=0 checks=1"
                                       << "2 tables, 30 rows to add." << 1;
        QTest::newRow("language") << "locale 7" << both + " seed=1 locale=de empty=0 triggers=0 checks=1"
                                  << "2 tables, 30 rows to add." << 1;
        QTest::newRow("three switches") << "switches" << both + " seed=1 locale=en empty=1 triggers=1 checks=0"
                                        << "2 tables, 30 rows to add." << 3;
        // A newly ticked table starts with 1000 rows: 10 + 20 + 1000 = 1,030.
        QTest::newRow("tick") << "tick dbo.Events" << both + " dbo.Events=1000" + defaults
                              << "3 tables, 1,030 rows to add." << 1;
        QTest::newRow("untick") << "untick Sales.Orders" << "dbo.Customers=10" + defaults
                                << "1 table, 10 rows to add." << 1;
        QTest::newRow("rows") << "rows dbo.Customers 2500.9" << "dbo.Customers=2500 Sales.Orders=20" + defaults
                              << "2 tables, 2,520 rows to add." << 1;
        // The count of one table is capped at 2147483647, but the total is not: with the 20 rows
        // of Sales.Orders it comes to 2,147,483,667, so the sum needs more than 32 bits.
        QTest::newRow("rows beyond 32 bits") << "rows dbo.Customers 9999999999"
                                             << "dbo.Customers=2147483647 Sales.Orders=20" + defaults
                                             << "2 tables, 2,147,483,667 rows to add." << 1;
        QTest::newRow("column") << "column Name email" << "dbo.Customers=10[Name:email] Sales.Orders=20" + defaults
                                << "2 tables, 30 rows to add." << 1;
        // Eight tables join the two ticked ones and all ten are saved, but the plan leaves three
        // out. The seven others give 10 + 20 + 5 * 1000 = 5,030 rows. The whole sweep is a single
        // save.
        QTest::newRow("tick all from mixed") << "tick all" << both
                                                 + " dbo.Employees=1000 dbo.EmployeesHistory=1000 dbo.Events=1000 "
                                                   "Graph.City=1000 Graph.Knows=1000 Graph.Person=1000 "
                                                   "Sales.OrderLines=1000 Sales.RemoteOrders=1000"
                                                 + defaults
                                             << "7 tables, 5,030 rows to add, 3 left out." << 1;
        QTest::newRow("clear all") << "clear all" << defaults << "Tick the tables to fill." << 1;
        // The filter shows three tables, of which Sales.Orders is ticked already and keeps its 20
        // rows. Both new ones are saved, one is left out of the plan, and the total is 10 + 20 +
        // 1000 = 1,030.
        QTest::newRow("tick all filtered") << "tick all ord"
                                           << both + " Sales.OrderLines=1000 Sales.RemoteOrders=1000" + defaults
                                           << "3 tables, 1,030 rows to add, 1 left out." << 1;
    }

    // The first word of "edit" names the action and the others are its arguments, so "rows
    // dbo.Customers 2500.9" types 2500.9 into that table's box. A new kind of edit needs a branch
    // here as well as a data row.
    void editsBecomeSavedSettings()
    {
        QFETCH(QString, edit);
        ReadEditor r(withTables({{QStringLiteral("dbo.Customers"), 10}, {QStringLiteral("Sales.Orders"), 20}}));
        FillViewModel &editor = r.editor;
        const QStringList words = edit.split(u' ');
        if (words[0] == u"seed") {
            // Types each remaining word in turn; "none" empties the box.
            for (const QString &typed : words.mid(1))
                editor.options()->setSeed(typed == u"none" ? std::nullopt : std::optional<Decimal>(Decimal::Parse(typed)));
            // The seed box shows the seed the fill takes.
            QCOMPARE(editor.options()->seed(), std::optional<Decimal>(editor.fill().Options().Seed()));
        } else if (words[0] == u"locale") {
            editor.options()->setSelectedLocaleIndex(words[1].toInt());
        } else if (words[0] == u"switches") {
            editor.options()->setEmptyFirst(true);
            editor.options()->setFireTriggers(true);
            editor.options()->setCheckConstraints(false);
        } else if (words[0] == u"tick") {
            if (words[1] == u"all") {
                if (words.size() > 2)
                    editor.setFilter(words[2]);
                // No value means mixed: some of the shown rows are ticked and some are not.
                QCOMPARE(editor.allTicked(), std::optional<bool>());
                // Passing false still ticks every shown row, because from the mixed state the box
                // goes to all ticked whatever value comes in.
                editor.setAllTicked(false);
            } else {
                row(editor, words[1])->setIsChecked(true);
            }
        } else if (words[0] == u"untick") {
            row(editor, words[1])->setIsChecked(false);
        } else if (words[0] == u"clear") {
            // From mixed, the box ticks all; then it clears all.
            editor.setAllTicked(false);
            // Forgets the save made by ticking all, so that only the clearing is counted.
            r.planned->clear();
            editor.setAllTicked(false);
        } else if (words[0] == u"rows") {
            row(editor, words[1])->setRows(Decimal::Parse(words[2]));
        } else if (words[0] == u"column") {
            // Only the selected table has column rows, so the table must be picked before its
            // columns can be searched.
            editor.setSelectedTable(row(editor, QStringLiteral("dbo.Customers")));
            FillColumnViewModel *column = nullptr;
            for (FillColumnViewModel *c : editor.selectedTable()->columns()) {
                if (c->name() == words[1])
                    column = c;
            }
            QVERIFY(column);
            for (GeneratorChoiceViewModel *choice : column->choices()) {
                if (choice->key() == words[2])
                    column->setSelectedChoice(choice);
            }
        }
        QTEST(savedText(editor.fill().Options()), "saved");
        QTEST(editor.summaryText(), "summary");
        QTEST(r.saves(), "saves");
        // The store file holds what the editor holds.
        const QList<SavedFill> saved = r.hub.SavedFills();
        // Repeated saves replace the one entry for this target; "three switches" saves three times
        // and still leaves one fill.
        QCOMPARE(saved.size(), 1);
        QCOMPARE(savedText(saved[0].Options()), savedText(editor.fill().Options()));
    }

    void tickAllTouchesOnlyShownRowsAndKeepsTheirRows()
    {
        ReadEditor r(withTables({}));
        FillViewModel &editor = r.editor;
        QCOMPARE(editor.allTicked(), std::optional<bool>(false));
        FillTableViewModel *orders = row(editor, QStringLiteral("Sales.Orders"));
        orders->setRows(Decimal(70)); // typed while unticked: kept, not saved
        // Ticked before the filter hides it, to prove below that ticking and clearing all pass
        // over hidden rows.
        row(editor, QStringLiteral("dbo.Customers"))->setIsChecked(true);
        editor.setFilter(QStringLiteral("ord"));
        QCOMPARE(names(editor.shownTables()),
                 (QStringList{"Sales.OrderLines", "Sales.Orders", "Sales.RemoteOrders"}));
        r.planned->clear();
        editor.setAllTicked(true);
        // Three rows change in one call, yet the fill is saved once.
        QCOMPARE(r.saves(), 1);
        // Only shown rows count towards this state: unticked tables hidden by the filter do not
        // make it mixed.
        QCOMPARE(editor.allTicked(), std::optional<bool>(true));
        // The 70 typed earlier wins over the 1000 that a newly ticked table with an empty box
        // would get.
        QCOMPARE(orders->rows(), std::optional<Decimal>(70));
        QCOMPARE(editor.fill().Options().Tables().find(u"Sales.Orders")->Rows(), 70);
        // The hidden, ticked table keeps its tick through a clear of the shown ones.
        editor.setAllTicked(false);
        QVERIFY(row(editor, QStringLiteral("dbo.Customers"))->isChecked());
        QVERIFY(!orders->isChecked());
        // No shown row: false.
        editor.setFilter(QStringLiteral("no such table"));
        QCOMPARE(editor.allTicked(), std::optional<bool>(false));
        // A filter of blanks alone counts as no filter.
        editor.setFilter(QStringLiteral("   "));
        QCOMPARE(editor.shownTables().size(), editor.tables().size());
    }

    void tablesInOrdinalOrderThenSavedOnly()
    {
        const sql::DatabaseSchema schema = testing::tablesSchema(
            {QStringLiteral("dbo.ab"), QStringLiteral("dbo.a_b"), QStringLiteral("dbo.B"), QStringLiteral("dbo.Zed")});
        // Two of the saved tables are not in the schema. They are listed after the database's own
        // tables rather than dropped, so that the user can see and untick them.
        ReadEditor r(withTables({{QStringLiteral("dbo.zED"), 5}, {QStringLiteral("dbo.Gone"), 7}, {QStringLiteral("x.Old"), 3}}),
                     schema);
        // "a_b" after "ab": "_" is above every letter once both are upper-cased.
        QCOMPARE(names(r.editor.tables()),
                 (QStringList{"dbo.ab", "dbo.a_b", "dbo.B", "dbo.Zed", "dbo.Gone", "x.Old"}));
        // The case-differing saved name matches the database's table.
        FillTableViewModel *zed = row(r.editor, QStringLiteral("dbo.Zed"));
        QCOMPARE(zed->rows(), std::optional<Decimal>(5));
        // The schema built by tablesSchema carries no row counts, so there is no current number to
        // show.
        QVERIFY(!zed->rowsNow().has_value());
        FillTableViewModel *gone = row(r.editor, QStringLiteral("dbo.Gone"));
        // A saved table missing from the database keeps its tick, but the plan leaves it out and
        // the row says why.
        QVERIFY(gone->isChecked());
        QVERIFY(gone->isLeftOut());
        QVERIFY(!gone->leftOutWhyText().isEmpty());
        // The first ticked row is picked.
        QCOMPARE(r.editor.selectedTable(), zed);
        QVERIFY(zed->hasColumns());
        QVERIFY(!r.editor.showsPickHint());
    }

    void readingAgainKeepsThePickByName()
    {
        ReadEditor r;
        // Sales.Orders is not ticked here, so staying on it after the next read can only come from
        // matching the name, not from the rule that picks the first ticked table.
        r.editor.setSelectedTable(row(r.editor, QStringLiteral("Sales.Orders")));
        // The database now spells it in another case.
        r.schemas->Serve(testing::tablesSchema({QStringLiteral("dbo.Customers"), QStringLiteral("SALES.ORDERS")}));
        QVERIFY(testing::readNow(r.editor));
        QCOMPARE(r.editor.selectedTable()->name(), QStringLiteral("SALES.ORDERS"));
        // Gone: the first ticked table.
        r.schemas->Serve(testing::tablesSchema({QStringLiteral("dbo.A"), QStringLiteral("dbo.Customers")}));
        // dbo.A comes first in the list, but dbo.Customers is ticked and a ticked table is
        // preferred.
        QVERIFY(testing::readNow(r.editor));
        QCOMPARE(r.editor.selectedTable()->name(), QStringLiteral("dbo.Customers"));
        // Nothing ticked: the first table.
        r.editor.selectedTable()->setIsChecked(false);
        // Served as B, A; the rows are sorted, so dbo.A is the first table picked below.
        r.schemas->Serve(testing::tablesSchema({QStringLiteral("dbo.B"), QStringLiteral("dbo.A")}));
        r.editor.setSelectedTable(nullptr);
        QVERIFY(r.editor.showsPickHint());
        QVERIFY(testing::readNow(r.editor));
        QCOMPARE(r.editor.selectedTable()->name(), QStringLiteral("dbo.A"));
        // An empty database: no rows, no pick, no hint.
        r.schemas->Serve(testing::tablesSchema({}));
        QVERIFY(testing::readNow(r.editor));
        // The only saved table was unticked above, so no saved-only row is left to list either.
        QVERIFY(r.editor.tables().isEmpty());
        QVERIFY(!r.editor.selectedTable());
        QVERIFY(!r.editor.showsPickHint());
        QCOMPARE(r.editor.summaryText(), QStringLiteral("Tick the tables to fill."));
    }

    void columnRowsStayWhileThePlanMatchesThem()
    {
        ReadEditor r;
        FillTableViewModel *customers = row(r.editor, QStringLiteral("dbo.Customers"));
        QCOMPARE(r.editor.selectedTable(), customers);
        // Holds the pointers of the rows, so the comparisons below ask whether the objects are the
        // same, not whether they look alike.
        const QList<FillColumnViewModel *> before = customers->columns();
        QVERIFY(before.size() > 3);
        // A plan with the same columns updates the rows in place.
        customers->setRows(Decimal(99));
        QCOMPARE(customers->columns(), before);
        // Editing a column makes a new plan too. Were the rows rebuilt, the box being typed in
        // would lose its object in the middle of the edit.
        before[1]->setMin(QStringLiteral("1"));
        QCOMPARE(customers->columns(), before);
        // Another table gets new rows, and the old table's are emptied.
        r.editor.setSelectedTable(row(r.editor, QStringLiteral("Sales.Orders")));
        QVERIFY(!customers->hasColumns());
        QVERIFY(!r.editor.selectedTable()->hasColumns()); // not ticked: no planned columns
        row(r.editor, QStringLiteral("Sales.Orders"))->setIsChecked(true);
        QVERIFY(r.editor.selectedTable()->hasColumns());
        // Back again: new objects, built from the saved settings.
        r.editor.setSelectedTable(customers);
        QVERIFY(customers->columns() != before);
        QCOMPARE(customers->columns()[1]->min(), QStringLiteral("1"));
    }

    void clearingATickDropsItsColumnSettings()
    {
        ReadEditor r;
        FillTableViewModel *customers = row(r.editor, QStringLiteral("dbo.Customers"));
        // Any setting of its own on a column makes the reset command available.
        customers->columns()[1]->setQuery(QStringLiteral("select 1"));
        QVERIFY(r.editor.CanResetColumns());
        // Unticking removes the table from the saved settings together with its column settings.
        // Its row count goes too, which is why ticking it again gives 1000 and not the 10 it had.
        customers->setIsChecked(false);
        QVERIFY(!customers->hasColumns());
        // Cleared, the box emptied: ticked again, the table comes back with 1000 rows.
        customers->setIsChecked(true);
        QCOMPARE(customers->rows(), std::optional<Decimal>(1000));
        QVERIFY(customers->columns()[1]->query().isEmpty());
        QVERIFY(r.editor.fill().Options().Tables().find(u"dbo.Customers")->Columns().empty());
        QVERIFY(!r.editor.resetColumnsCommand()->canRun());
    }

    void resetColumnsShowsThePlansOwnChoices()
    {
        ReadEditor r;
        FillTableViewModel *customers = row(r.editor, QStringLiteral("dbo.Customers"));
        QVERIFY(!r.editor.resetColumnsCommand()->canRun());
        FillColumnViewModel *name = customers->columns()[1];
        // Picks a choice other than the automatic one, which gives the column a setting to reset.
        name->setSelectedIndex(2);
        QVERIFY(r.editor.resetColumnsCommand()->canRun());
        r.planned->clear();
        r.editor.resetColumnsCommand()->execute();
        QCOMPARE(r.saves(), 1);
        QVERIFY(r.editor.fill().Options().Tables().find(u"dbo.Customers")->Columns().empty());
        // Fetched again from the table instead of through "name", as the reset may have replaced
        // the column rows.
        QVERIFY(customers->columns()[1]->selectedChoice()->isAutomatic());
        QVERIFY(!r.editor.resetColumnsCommand()->canRun());
    }

    void aFailedSaveShowsUntilASaveWorks()
    {
        ReadEditor r;
        // A folder where the store file should be: every write fails.
        QFile::remove(r.hub.store.Path());
        QVERIFY(QDir().mkpath(r.hub.store.Path()));
        // The edit triggers the save, which fails against the folder. The tick is kept, so the
        // plan line below counts 10 + 1000 = 1,010 rows.
        row(r.editor, QStringLiteral("dbo.Events"))->setIsChecked(true);
        QVERIFY(r.editor.runs()->errorText().startsWith(QStringLiteral("Could not save the fill: ")));
        // The plan follows the edit all the same.
        QCOMPARE(r.editor.summaryText(), QStringLiteral("2 tables, 1,010 rows to add."));
        // The next save works: the failure line goes.
        QVERIFY(QDir(r.hub.store.Path()).removeRecursively());
        row(r.editor, QStringLiteral("dbo.Events"))->setRows(Decimal(5));
        QVERIFY(!r.editor.error());
        QCOMPARE(r.hub.SavedFills()[0].Options().Tables().find(u"dbo.Events")->Rows(), 5);
    }

    void notificationsThatGoTogether()
    {
        ReadEditor r;
        testing::NotifyRecorder recorder(&r.editor);
        // Both objects report into one list, so the order between the editor's and the options'
        // notifications can be checked.
        recorder.Watch(r.editor.options());
        r.editor.setSelectedTable(nullptr);
        QVERIFY(recorder.names.contains(QStringLiteral("selectedTable")));
        QVERIFY(recorder.names.contains(QStringLiteral("showsPickHint")));
        recorder.names.clear();
        r.editor.options()->setEmptyFirst(true);
        // The title and the detail must be announced back to back. The option's own notification
        // comes last, so whoever reacts to it finds the editor already up to date.
        const qsizetype title = recorder.names.indexOf(QStringLiteral("title"));
        QVERIFY(title >= 0);
        QCOMPARE(recorder.names[title + 1], QStringLiteral("detail"));
        QCOMPARE(recorder.names.last(), QStringLiteral("emptyFirst"));
        recorder.names.clear();
        // Two language edits in a row, the second to one without data; "problems" has to be
        // followed at once by "hasProblems", so that no listener sees one without the other for
        // long.
        r.editor.options()->setSelectedLocaleIndex(r.editor.options()->locales().size() - 1);
        r.editor.options()->setSelectedLocale(LocaleChoice(QStringLiteral("xx"), QStringLiteral("xx")));
        const qsizetype problems = recorder.names.indexOf(QStringLiteral("problems"));
        QVERIFY(problems >= 0);
        QCOMPARE(recorder.names[problems + 1], QStringLiteral("hasProblems"));
        QVERIFY(r.editor.hasProblems());
    }

    // "tables" holds the row count of each planned table as text. With no planned table the line
    // asks for ticks, even if two are left out; one table with one row takes the singular; and the
    // German rows group both the total and the left-out number with dots.
    void planLines_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<int>("leftOut");
        QTest::addColumn<QString>("line");
        QTest::newRow("nothing") << "en_US" << QStringList() << 2 << "Tick the tables to fill.";
        QTest::newRow("one of one") << "en_US" << QStringList{"1"} << 0 << "1 table, 1 row to add.";
        QTest::newRow("two and one out") << "en_US" << QStringList{"1000", "500"} << 1
                                         << "2 tables, 1,500 rows to add, 1 left out.";
        QTest::newRow("de groups") << "de_DE" << QStringList{"1000", "500"} << 1200
                                   << "2 tables, 1.500 rows to add, 1.200 left out.";
    }

    void planLines()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, tables);
        QFETCH(int, leftOut);
        // Replaces the locale from init for this row alone.
        QLocale::setDefault(QLocale(locale));
        std::vector<engine::TableFill> fills;
        for (const QString &rows : tables)
            fills.emplace_back(engine::TableFill::Fields{.Rows = rows.toInt()});
        // Only the number of left-out tables enters the line, so empty entries are enough.
        std::vector<engine::LeftOutTable> out(size_t(leftOut), engine::LeftOutTable{});
        const engine::FillPlan plan(engine::FillPlan::Fields{core::RecordList<engine::TableFill>(std::move(fills)),
                                                             core::RecordList<engine::LeftOutTable>(std::move(out)), {}});
        QTEST(FillTexts::PlanText(plan), "line");
    }

    void browsingForACsvFile()
    {
        ReadEditor r;
        FillColumnViewModel *name = row(r.editor, QStringLiteral("dbo.Customers"))->columns()[1];
        r.hub.windows.csvPath = QStringLiteral("/data/names.csv");
        name->browseCommand()->execute();
        // The picker answers through a coroutine, so the file may arrive after the command
        // returns; this keeps the event loop running for up to five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(name->file(), QStringLiteral("/data/names.csv"), 5000);
        QCOMPARE(r.hub.windows.csvTitles,
                 QStringList{QStringLiteral("The CSV file dbo.Customers.Name picks its values from")});
        QCOMPARE(r.editor.fill().Options().Tables().find(u"dbo.Customers")->Columns().find(u"Name")->File(),
                 std::optional<QString>(QStringLiteral("/data/names.csv")));
        // A dismissed picker changes nothing.
        r.hub.windows.csvPath.reset();
        r.planned->clear();
        name->browseCommand()->execute();
        // Waiting for the second title shows that the picker was asked again, so the zero saves
        // below are due to the dismissal and not to a command that did not run.
        QTRY_COMPARE_WITH_TIMEOUT(r.hub.windows.csvTitles.size(), 2, 5000);
        QCOMPARE(r.saves(), 0);
    }
};

// The test class is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included at the end, after the class.
QTEST_MAIN(FillEditorTest)
#include "filleditor_qtest.moc"
