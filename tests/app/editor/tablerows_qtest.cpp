/*
 * Drives one table row of the fill editor as a user, the editor's own code and QML would, and
 * checks its tick, its number of rows, its tag and its columns. ReportingRow gives the row a
 * callback that logs each reported number, while NotifyRecorder logs the property notifications in
 * order. Edits by the user must report, quiet settings must not, and a plan applied to the row
 * replaces its notes and the reason for leaving it out. Tests that set the default locale rely on
 * cleanup to put it back.
 */
#include "app/editor/fillcolumnviewmodel.h"
#include "app/editor/filltableviewmodel.h"
#include "tests/app/editor/notifyrecorder.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using namespace vintrell;
using namespace vintrell::app;
using core::Decimal;

// Makes the type known to Qt's meta-type system, which the data tables store their values through.
// The macro must stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(std::optional<qint32>)

namespace {

engine::TextList texts(std::vector<QString> items)
{
    return engine::TextList(std::move(items));
}

// A table row and the rows values it reported, in order.
struct ReportingRow
{
    // Declared before the row because members are built in order: the list must exist before the
    // row can call back.
    QList<std::optional<Decimal>> reports;
    // The callback keeps the address of this struct, so a ReportingRow must not be copied or
    // moved. It reads rows() at the moment of the report, which shows that the new value is
    // already in place by then. The last argument is the table's present row count, unknown here.
    FillTableViewModel row{[this](FillTableViewModel *changed) { reports << changed->rows(); },
                           QStringLiteral("dbo.Orders"), std::nullopt};
};

} // namespace

class TableRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // A fraction is cut off, not rounded, so 7.9 gives 7. The result is then held between 0 and
    // 2147483647, the largest 32-bit signed number: -12 gives 0 and 99999999999 gives the maximum.
    void rowsKeepWhatTheFillTakes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<qint64>("kept");
        QTest::newRow("a fraction drops") << "2.5" << true << qint64(2);
        QTest::newRow("most of one drops") << "7.9" << true << qint64(7);
        QTest::newRow("negative") << "-12" << true << qint64(0);
        QTest::newRow("beyond 32 bits") << "99999999999" << true << qint64(2147483647);
        QTest::newRow("unticked too") << "40.6" << false << qint64(40);
    }

    // The row keeps the rows the fill takes, never the typed fraction, so that the box shows
    // what the plan adds; a ticked row reports that number.
    void rowsKeepWhatTheFillTakes()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ticked);
        QFETCH(qint64, kept);
        ReportingRow r;
        r.row.setIsChecked(ticked);
        // Ticking the empty row has already reported its default of 1000; that is dropped so that
        // only the typed number is counted.
        r.reports.clear();
        r.row.setRows(Decimal::Parse(typed));
        QCOMPARE(r.row.rows(), std::optional<Decimal>(kept));
        QCOMPARE(r.row.property("rows").toDouble(), double(kept));
        // Compares the whole list, so a ticked row must report exactly once, and with the number
        // it kept, not the one typed. An unticked row reports nothing.
        QCOMPARE(r.reports, ticked ? QList<std::optional<Decimal>>{Decimal(kept)} : QList<std::optional<Decimal>>{});
    }

    void tickingAndRowsReportAsTheUserEdits()
    {
        ReportingRow r;
        // Ticking with an empty box: 1000 rows, one report.
        r.row.setIsChecked(true);
        // The tick and the 1000 it fills in are two changes but make one report.
        QCOMPARE(r.reports, (QList<std::optional<Decimal>>{Decimal(1000)}));
        QCOMPARE(r.row.rows(), std::optional<Decimal>(1000));
        // A new number on a ticked row becomes the rows the fill takes, which it reports.
        r.row.setRows(Decimal::Parse(u"2.5"));
        QCOMPARE(r.reports.last(), std::optional<Decimal>(2));
        // Emptying the box puts 1000 back and reports 1000.
        r.reports.clear();
        // No value on a ticked row means the default again, so a ticked row is never left without
        // a number.
        r.row.setRows(std::nullopt);
        QCOMPARE(r.reports, (QList<std::optional<Decimal>>{Decimal(1000)}));
        QCOMPARE(r.row.rows(), std::optional<Decimal>(1000));
        // Clearing the tick empties the box and reports once.
        r.reports.clear();
        r.row.setIsChecked(false);
        // The report carries no number, which tells the listener that the table is no longer
        // filled.
        QCOMPARE(r.reports, (QList<std::optional<Decimal>>{std::nullopt}));
        QVERIFY(!r.row.rows());
        // Rows typed into an unticked row are kept, not reported; ticking then takes them.
        r.reports.clear();
        r.row.setRows(Decimal(40));
        QVERIFY(r.reports.isEmpty());
        r.row.setIsChecked(true);
        QCOMPARE(r.reports, (QList<std::optional<Decimal>>{Decimal(40)}));
        // The same value again does nothing.
        r.reports.clear();
        // 40.0 equals the 40 already there, since numbers are compared by value and not by how
        // they were typed.
        r.row.setRows(Decimal::Parse(u"40.0"));
        r.row.setIsChecked(true);
        QVERIFY(r.reports.isEmpty());
    }

    void quietSettingReportsNothing_data()
    {
        QTest::addColumn<std::optional<qint32>>("rows");
        QTest::newRow("250") << std::optional<qint32>(250);
        QTest::newRow("none") << std::optional<qint32>();
        // Zero is still a number and keeps the row ticked; only a missing value clears the tick.
        QTest::newRow("0") << std::optional<qint32>(0);
    }

    void quietSettingReportsNothing()
    {
        QFETCH(std::optional<qint32>, rows);
        ReportingRow r;
        // Puts the row into a ticked state first, so that the "none" case has a tick and a number
        // to clear.
        r.row.SetQuietly(500);
        r.row.SetQuietly(rows);
        QCOMPARE(r.row.isChecked(), rows.has_value());
        QCOMPARE(r.row.rows(), rows ? std::optional<Decimal>(*rows) : std::nullopt);
        QVERIFY(r.reports.isEmpty());
        // The row reacts again afterwards.
        r.row.setIsChecked(!r.row.isChecked());
        // One report in each case: a ticked row is cleared and reports no number, an unticked one
        // is ticked and reports 1000.
        QCOMPARE(r.reports.size(), 1);
    }

    // The row starts at 300. Null and blank text count as an emptied box and give 1000, while text
    // that is no number and NaN are ignored and leave 300. Expected values are doubles, as that is
    // what QML gets back, even for a whole number.
    void rowsFromQmlValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("number") << QVariant(250.0) << QVariant(250.0);
        QTest::newRow("whole") << QVariant(7) << QVariant(7.0);
        QTest::newRow("null") << QVariant() << QVariant(1000.0);
        QTest::newRow("blank text") << QVariant(QStringLiteral(" ")) << QVariant(1000.0);
        QTest::newRow("number text") << QVariant(QStringLiteral("12")) << QVariant(12.0);
        QTest::newRow("letters kept out") << QVariant(QStringLiteral("many")) << QVariant(300.0);
        QTest::newRow("nan kept out") << QVariant(qQNaN()) << QVariant(300.0);
    }

    void rowsFromQmlValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        ReportingRow r;
        r.row.SetQuietly(300);
        r.row.setRowsValue(value);
        QCOMPARE(r.row.rowsValue(), expected);
    }

    void rowsNowText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<std::optional<qint64>>("rowsNow");
        QTest::addColumn<QString>("text");
        QTest::newRow("no figures") << QStringLiteral("en_US") << std::optional<qint64>() << QString();
        QTest::newRow("en_US") << QStringLiteral("en_US") << std::optional<qint64>(12345) << QStringLiteral("12,345 now");
        QTest::newRow("de_DE") << QStringLiteral("de_DE") << std::optional<qint64>(12345) << QStringLiteral("12.345 now");
        QTest::newRow("zero") << QStringLiteral("en_US") << std::optional<qint64>(0) << QStringLiteral("0 now");
        // Five billion does not fit in 32 bits, so this fails if the count is narrowed on its way
        // to the text.
        QTest::newRow("beyond 32 bits") << QStringLiteral("en_US") << std::optional<qint64>(5000000000LL)
                                        << QStringLiteral("5,000,000,000 now");
    }

    void rowsNowText()
    {
        QFETCH(QString, locale);
        QFETCH(std::optional<qint64>, rowsNow);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        // An empty callback is allowed; rows that nobody listens to are built like this.
        FillTableViewModel row({}, QStringLiteral("dbo.T"), rowsNow);
        QCOMPARE(row.rowsNowText(), text);
        // An unknown count must be null for QML and not 0, because an empty table is a known
        // count.
        QCOMPARE(row.rowsNowValue().isNull(), !rowsNow.has_value());
    }

    void tagsFollowThePlan()
    {
        FillTableViewModel row({}, QStringLiteral("dbo.T"), 1);
        QVERIFY(!row.hasTag());
        QVERIFY(!row.tagTip());

        engine::TableFill::Fields fill;
        fill.Notes = texts({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        const engine::TableFill three(fill);
        // The first argument is the table's part of the plan and the second the reason it was left
        // out; either may be null.
        row.ApplyPlan(&three, nullptr);
        QCOMPARE(row.tagText(), QStringLiteral("3 notes"));
        // The tag gives only the number of notes; the tip holds them all, one to a line.
        QCOMPARE(row.tagTip(), std::optional<QString>(QStringLiteral("a\nb\nc")));
        QVERIFY(row.hasNotes());
        QVERIFY(row.hasTag());

        fill.Notes = texts({QStringLiteral("only")});
        const engine::TableFill one(fill);
        row.ApplyPlan(&one, nullptr);
        QCOMPARE(row.tagText(), QStringLiteral("1 note"));

        // Left out, whatever its notes: the reason is the tip.
        const engine::LeftOutTable why(engine::LeftOutTable::Fields{QStringLiteral("dbo.T"), QStringLiteral("It is gone.")});
        // Both are given here to show which one wins: the reason sets the tag and the tip, and
        // hasNotes turns false although the plan has three notes.
        row.ApplyPlan(&three, &why);
        QCOMPARE(row.tagText(), QStringLiteral("left out"));
        QCOMPARE(row.tagTip(), std::optional<QString>(QStringLiteral("It is gone.")));
        QVERIFY(!row.hasNotes());
        QVERIFY(row.hasTag());
        QVERIFY(row.isLeftOut());

        // No plan: no notes, no reason.
        row.ApplyPlan(nullptr, nullptr);
        QVERIFY(!row.hasTag());
        // Applying no plan clears what the last one set, so nothing old stays on the row.
        QVERIFY(row.notes().empty());
        QCOMPARE(row.leftOutWhyText(), QString());
    }

    void notificationOrders()
    {
        FillTableViewModel row({}, QStringLiteral("dbo.T"), 1);
        testing::NotifyRecorder recorder(&row);

        row.setLeftOutWhy(QStringLiteral("Why."));
        // The changed value is announced first and the ones worked out from it after. The order is
        // part of what is tested, so moving a signal in the setter fails here.
        QCOMPARE(recorder.names, (QStringList{QStringLiteral("leftOutWhy"), QStringLiteral("isLeftOut"),
                                              QStringLiteral("tagText"), QStringLiteral("tagTip"),
                                              QStringLiteral("hasTag"), QStringLiteral("hasNotes")}));
        recorder.names.clear();
        row.setLeftOutWhy(QStringLiteral("Why."));
        QVERIFY(recorder.names.isEmpty());

        row.setNotes(texts({QStringLiteral("n")}));
        // The reason set above is still there, yet the tag's signals are raised: they follow a
        // change of the notes even when the row stays left out.
        QCOMPARE(recorder.names, (QStringList{QStringLiteral("notes"), QStringLiteral("tagText"),
                                              QStringLiteral("tagTip"), QStringLiteral("hasTag"),
                                              QStringLiteral("hasNotes")}));
        // Notes compare by list object: an equal list that is another object is a change.
        recorder.names.clear();
        // The copy counts as the same list, so setting it again is silent, while the equal list
        // built below raises all five signals.
        const engine::TextList same = row.notes();
        row.setNotes(same);
        QVERIFY(recorder.names.isEmpty());
        row.setNotes(texts({QStringLiteral("n")}));
        QCOMPARE(recorder.names.size(), 5);

        recorder.names.clear();
        row.setIsChecked(true);
        // Ticking an empty row fills in its number first, so anything that reacts to isChecked
        // already finds the rows set.
        QCOMPARE(recorder.names, (QStringList{QStringLiteral("rows"), QStringLiteral("isChecked")}));
        recorder.names.clear();
        row.setIsShown(false);
        QCOMPARE(recorder.names, QStringList{QStringLiteral("isShown")});
    }

    void replacedColumnRowsAreDropped()
    {
        FillTableViewModel row({}, QStringLiteral("dbo.T"), 1);
        engine::ColumnFill::Fields fields;
        fields.Column = sql::ColumnInfo(sql::ColumnInfo::Fields{.Name = QStringLiteral("Id"), .Type = QStringLiteral("int")});
        fields.Type = engine::FillType::Parse(u"int");
        const engine::ColumnFill column(fields);
        // Made without a parent on purpose: setColumns has to take ownership, which the parent
        // check below confirms.
        auto *kept = new FillColumnViewModel(column, std::nullopt, {}, {});
        auto *dropped = new FillColumnViewModel(column, std::nullopt, {}, {});
        testing::NotifyRecorder recorder(&row);
        row.setColumns({kept, dropped});
        QCOMPARE(recorder.names, (QStringList{QStringLiteral("columns"), QStringLiteral("hasColumns")}));
        QVERIFY(row.hasColumns());
        QCOMPARE(kept->parent(), &row);
        // A QPointer turns null when its object is destroyed, so both columns can be checked later
        // without touching freed memory.
        QPointer<FillColumnViewModel> keptPointer(kept), droppedPointer(dropped);
        // `kept` is in the old list and the new one and must survive; only the column missing from
        // the new list is deleted.
        row.setColumns({kept});
        // Columns are deleted later and not at once, and no event loop runs between these lines,
        // so the pending deletions are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(keptPointer);
        QVERIFY(!droppedPointer);
        row.setColumns({});
        QVERIFY(!row.hasColumns());
    }
};

// Nothing here draws, so the tests run with a core application and need no display.
QTEST_GUILESS_MAIN(TableRowsTest)
#include "tablerows_qtest.moc"
