/*
 * Checks the preview grid's view model by building engine previews in memory and reading back
 * column widths, cells, the header line and the notes. The `preview` helper makes the input,
 * PreviewViewModel turns it into columns and rows, and one test reads the result through QML
 * bindings. The last test turns to the choices of the fill confirmation and the notifications they
 * raise. The default locale is the one state the tests share, and it is put back after each of
 * them.
 */
#include "app/editor/fillchoicesviewmodel.h"
#include "app/editor/previewviewmodel.h"
#include "tests/app/editor/notifyrecorder.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

using namespace vintrell;
using namespace vintrell::app;

namespace {

engine::TextList texts(std::vector<QString> items)
{
    return engine::TextList(std::move(items));
}

// Builds a preview with one fixed note, which headerLine looks for. The rows need not have as many
// values as there are columns; nothing is evened out here.
engine::FillPreview preview(std::vector<QString> columns, std::vector<engine::TextList> rows,
                            QString table = QStringLiteral("dbo.Orders"))
{
    return engine::FillPreview(engine::FillPreview::Fields{std::move(table), texts(std::move(columns)),
                                                           core::RecordList<engine::TextList>(std::move(rows)),
                                                           texts({QStringLiteral("a note")})});
}

} // namespace

class PreviewGridTest : public QObject
{
    Q_OBJECT

private slots:
    // The default locale belongs to the whole process, so a German row of headerLine would
    // otherwise change the number format in later tests.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The widths fit 7.5 for each UTF-16 unit plus 16, held between 70 and 260. Thus 30 units give
    // 225 + 16 = 241, 4 units give 46 and are raised to 70, and 40 units give 316 and are cut to
    // 260.
    void widthsCountUtf16UnitsWithinTheirLimits_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("width");
        QTest::newRow("4 characters") << QStringLiteral("abcd") << 70.0;
        QTest::newRow("30 characters") << QString(30, u'x') << 241.0;
        QTest::newRow("40 characters") << QString(40, u'x') << 260.0;
        // A null QString stands for a database NULL and is shown as the word NULL, so it is
        // measured as 4 units: 46, raised to 70.
        QTest::newRow("NULL counts 4") << QString() << 70.0;
        // One character outside the basic plane is two UTF-16 units.
        QTest::newRow("surrogate pairs") << QString::fromUtf8("\U0001F600").repeated(10) << 166.0;
    }

    void widthsCountUtf16UnitsWithinTheirLimits()
    {
        QFETCH(QString, value);
        QFETCH(double, width);
        // The one-letter column name needs less than the minimum, so the value alone decides the
        // width.
        const PreviewViewModel grid(preview({QStringLiteral("C")}, {texts({value})}));
        QCOMPARE(grid.columns().size(), 1);
        QCOMPARE(grid.columns()[0].Width, width);
        QCOMPARE(grid.rows()[0].Cells[0].Width, width);
    }

    void nullAndTheTextNull()
    {
        const PreviewViewModel grid(preview({QStringLiteral("A"), QStringLiteral("B")},
                                            {texts({QString(), QStringLiteral("NULL")})}));
        const auto &cells = grid.rows()[0].Cells;
        // Both cells have the same text and width; only the flag tells a database NULL from the
        // typed word.
        QCOMPARE(cells[0], (PreviewCellViewModel{QStringLiteral("NULL"), true, 70}));
        QCOMPARE(cells[1], (PreviewCellViewModel{QStringLiteral("NULL"), false, 70}));
    }

    void rowsShorterOrLongerThanTheColumns()
    {
        const QString longName(20, u'n');
        const PreviewViewModel grid(preview({longName, QStringLiteral("B")},
                                            {texts({QStringLiteral("x")}),
                                             texts({QStringLiteral("x"), QStringLiteral("y"), QString(39, u'z')})}));
        // The name of 20 units sets the width, 150 + 16 = 166, as the values below it are shorter.
        QCOMPARE(grid.columns()[0].Width, 166.0);
        // A short row keeps its own length and gets no filler cells, so code that walks the
        // columns must not index a row's cells unchecked.
        QCOMPARE(grid.rows()[0].Cells.size(), size_t(1));
        QCOMPARE(grid.rows()[1].Cells.size(), size_t(3));
        // The extra value neither widens a column nor gets one: it is 70 wide.
        QCOMPARE(grid.rows()[1].Cells[2].Width, 70.0);
        // The extra value of 39 units would need 308.5 and be cut to 260, so a 70 here shows that
        // it was not counted for the last column.
        QCOMPARE(grid.columns()[1].Width, 70.0);
    }

    void headerLine_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << "en_US" << 0 << "The fill adds no rows to this table.";
        QTest::newRow("one") << "en_US" << 1 << "The first 1 row the fill would add to dbo.Orders. Nothing is written.";
        QTest::newRow("fifty") << "en_US" << 50 << "The first 50 rows the fill would add to dbo.Orders. Nothing is written.";
        QTest::newRow("grouped en") << "en_US" << 1500 << "The first 1,500 rows the fill would add to dbo.Orders. Nothing is written.";
        QTest::newRow("grouped de") << "de_DE" << 1500 << "The first 1.500 rows the fill would add to dbo.Orders. Nothing is written.";
    }

    void headerLine()
    {
        QFETCH(QString, locale);
        QFETCH(int, rows);
        // Set before the grid is built, so the test holds whether the number is formatted then or
        // when text() is read.
        QLocale::setDefault(QLocale(locale));
        const PreviewViewModel grid(preview({QString(12, u'c')}, std::vector<engine::TextList>(size_t(rows), texts({QStringLiteral("v")}))));
        QTEST(grid.text(), "text");
        QCOMPARE(grid.rows().size(), rows);
        QCOMPARE(grid.notes(), QStringList{QStringLiteral("a note")});
        // With no rows a column is as wide as its name needs.
        QCOMPARE(grid.columns()[0].Width, 106.0);
    }

    void qmlReadsTheGrid()
    {
        // Markup, a line break, quotes and brackets have to reach QML unchanged. The name is 14
        // units long, which gives the width checked below: 105 + 16 = 121.
        const QString odd = QStringLiteral("<b>x</b>\n\"[y]\"");
        PreviewViewModel grid(preview({odd}, {texts({QString()})}));
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject { property var grid\n"
                          " property string name: grid.columns[0].name\n"
                          " property real width: grid.columns[0].width\n"
                          " property bool isNull: grid.rows[0].cells[0].isNull\n"
                          " property string text: grid.rows[0].cells[0].text }",
                          QUrl());
        // The grid is passed as an initial property, so it is there when the bindings are first
        // evaluated; set afterwards, they would first read from an undefined value. The probe is
        // declared last and so destroyed before the engine and the grid.
        std::unique_ptr<QObject> probe(component.createWithInitialProperties({{QStringLiteral("grid"), QVariant::fromValue(&grid)}}));
        QVERIFY2(probe, qPrintable(component.errorString()));
        QCOMPARE(probe->property("name").toString(), odd);
        QCOMPARE(probe->property("width").toDouble(), 121.0);
        QCOMPARE(probe->property("isNull").toBool(), true);
        QCOMPARE(probe->property("text").toString(), QStringLiteral("NULL"));
    }

    void fillChoices()
    {
        FillChoicesViewModel onPremises(QStringLiteral("Fill db on srv?"), QStringLiteral("This adds..."), true);
        QVERIFY(!onPremises.accepted());
        QVERIFY(onPremises.backUpNote().startsWith(QStringLiteral("A copy-only backup, in the server's default")));
        testing::NotifyRecorder recorder(&onPremises);
        onPremises.setBackUp(true);
        // Setting the same value again must stay silent: the recorder's list below holds backUp
        // once.
        onPremises.setBackUp(true);
        onPremises.setReadAfter(true);
        QCOMPARE(recorder.names, (QStringList{QStringLiteral("backUp"), QStringLiteral("readAfter")}));
        QCOMPARE(onPremises.Defaults(), (FillDefaults{true, true}));
        onPremises.setReadAfter(false);
        // With the two values now different, this also fixes their order in FillDefaults: backUp
        // first, then readAfter.
        QCOMPARE(onPremises.Defaults(), (FillDefaults{true, false}));

        // Azure SQL: the backup stays off whatever is asked.
        FillChoicesViewModel azure(QStringLiteral("Fill?"), QString(), false);
        // The setter itself refuses the value, so the rule does not depend on a disabled box in
        // the window.
        azure.setBackUp(true);
        QVERIFY(!azure.backUp());
        QCOMPARE(azure.backUpNote(),
                 QStringLiteral("Azure SQL keeps its own point-in-time backups, so Vintrell does not back it up."));
    }
};

// View models and QML objects without visuals need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(PreviewGridTest)
#include "previewgrid_qtest.moc"
