#include "app/editor/fillcolumnviewmodel.h"
#include "app/editor/filllistmodels.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "tests/app/editor/editortesting.h"

#include <QtCore/QPointer>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using namespace vintrell;
using namespace vintrell::app;
using core::Decimal;
using testing::EditorServices;
using testing::SchemaService;

namespace {

// The names a list model shows, in its order.
QStringList modelNames(const QAbstractItemModel *model)
{
    QStringList names;
    for (int i = 0; i < model->rowCount(); ++i)
        names << model->index(i, 0).data(FillRowListModel::NameRole).toString();
    return names;
}

// The row objects a list model holds under its item role, in its order.
QList<QObject *> modelItems(const QAbstractItemModel *model)
{
    QList<QObject *> items;
    for (int i = 0; i < model->rowCount(); ++i)
        items << model->index(i, 0).data(FillRowListModel::ItemRole).value<QObject *>();
    return items;
}

// Every signal by which a model tells a view that rows came, went or were all replaced.
struct ModelSignals
{
    explicit ModelSignals(const QAbstractItemModel *model)
        : aboutToReset(model, &QAbstractItemModel::modelAboutToBeReset),
          removed(model, &QAbstractItemModel::rowsRemoved), inserted(model, &QAbstractItemModel::rowsInserted),
          layout(model, &QAbstractItemModel::layoutChanged)
    {
    }
    void clear()
    {
        aboutToReset.clear();
        removed.clear();
        inserted.clear();
        layout.clear();
    }
    QSignalSpy aboutToReset;
    QSignalSpy removed;
    QSignalSpy inserted;
    QSignalSpy layout;
};

// An editor over a schema of named tables, read once, with "dbo.Customers" ticked.
struct ListEditor
{
    explicit ListEditor(const QStringList &tables)
        : schemas(std::make_shared<SchemaService>(
              std::make_shared<const sql::DatabaseSchema>(testing::tablesSchema(tables)))),
          hub(schemas), editor(&hub.services, SavedFill(testing::windowsTarget(), ticked()))
    {
    }
    static engine::FillOptions ticked()
    {
        engine::FillOptions::Fields fields;
        fields.Tables = engine::NameMap<engine::TableSettings>(
            {{QStringLiteral("dbo.Customers"), engine::TableSettings(engine::TableSettings::Fields{.Rows = 10})}});
        return engine::FillOptions(fields);
    }

    std::shared_ptr<SchemaService> schemas;
    EditorServices hub;
    FillViewModel editor;
};

const QStringList shopTables{QStringLiteral("dbo.Customers"), QStringLiteral("Sales.OrderLines"),
                             QStringLiteral("Sales.Orders"),   QStringLiteral("Sales.RemoteOrders"),
                             QStringLiteral("dbo.Products"),   QStringLiteral("dbo.a_b")};

} // namespace

class FillListsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void rowListServesItsRowsByRole()
    {
        FillRowListModel model(QByteArrayLiteral("table"));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counted(&model, &FillRowListModel::countChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QObject a, b, c;
        a.setProperty("name", QStringLiteral("dbo.A"));
        b.setProperty("name", QStringLiteral("dbo.B"));
        c.setProperty("name", QStringLiteral("dbo.C"));

        QCOMPARE(model.roleNames().value(FillRowListModel::ItemRole), QByteArrayLiteral("table"));
        QCOMPARE(model.roleNames().value(FillRowListModel::NameRole), QByteArrayLiteral("name"));
        model.setItems({&a, &b});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.count(), 2);
        QCOMPARE(modelItems(&model), (QList<QObject *>{&a, &b}));
        QCOMPARE(modelNames(&model), (QStringList{"dbo.A", "dbo.B"}));
        QCOMPARE(model.index(1, 0).data(Qt::DisplayRole).toString(), QStringLiteral("dbo.B"));
        QCOMPARE(model.at(0), &a);
        QCOMPARE(model.at(2), nullptr);
        QCOMPARE(model.at(-1), nullptr);
        // A flat list: no row has children, and no role but its own answers.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());
        QCOMPARE(counted.count(), 1);
        QCOMPARE(reset.count(), 1);

        // The same list again says nothing, so views keep their delegates.
        model.setItems({&a, &b});
        QCOMPARE(reset.count(), 1);
        QCOMPARE(counted.count(), 1);
        // Another list of the same length resets without a count change.
        model.setItems({&c, &a});
        QCOMPARE(reset.count(), 2);
        QCOMPARE(counted.count(), 1);
        QCOMPARE(modelItems(&model), (QList<QObject *>{&c, &a}));
        model.setItems({});
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(counted.count(), 2);
    }

    void nameFilterMatchesIgnoringCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty") << "dbo.Orders" << "" << true;
        QTest::newRow("blank") << "dbo.Orders" << "   " << true;
        QTest::newRow("other case") << "dbo.Orders" << "ORD" << true;
        QTest::newRow("trimmed") << "dbo.Orders" << "  rders " << true;
        QTest::newRow("inner blank kept") << "dbo.Orders" << "dbo. Orders" << false;
        QTest::newRow("schema part") << "Sales.Orders" << "sales." << true;
        QTest::newRow("not held") << "dbo.Orders" << "lines" << false;
        QTest::newRow("underscore") << "dbo.a_b" << "A_B" << true;
    }

    void nameFilterMatchesIgnoringCase()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(bool, matches);
        FillTableFilterModel shown;
        shown.setFilter(filter);
        QCOMPARE(shown.Shows(name), matches);
    }

    void shownTablesFollowTheFilterUnderTheModelTester()
    {
        ListEditor r(shopTables);
        QAbstractItemModelTester sourceTester(r.editor.tableModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester shownTester(r.editor.shownTableModel(),
                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(testing::readNow(r.editor));
        const QStringList all{"dbo.a_b", "dbo.Customers", "dbo.Products", "Sales.OrderLines", "Sales.Orders",
                              "Sales.RemoteOrders"};
        QCOMPARE(modelNames(r.editor.tableModel()), all);
        QCOMPARE(modelNames(r.editor.shownTableModel()), all);
        QSignalSpy counted(r.editor.shownTableModel(), SIGNAL(countChanged()));

        // Keystroke by keystroke, then back, then to nothing and to blanks.
        const QList<std::pair<QString, QStringList>> steps{
            {QStringLiteral("o"), all},
            {QStringLiteral("or"), {"Sales.OrderLines", "Sales.Orders", "Sales.RemoteOrders"}},
            {QStringLiteral("ord"), {"Sales.OrderLines", "Sales.Orders", "Sales.RemoteOrders"}},
            {QStringLiteral("orde"), {"Sales.OrderLines", "Sales.Orders", "Sales.RemoteOrders"}},
            {QStringLiteral("orders"), {"Sales.Orders", "Sales.RemoteOrders"}},
            {QStringLiteral("ord"), {"Sales.OrderLines", "Sales.Orders", "Sales.RemoteOrders"}},
            {QStringLiteral("DBO."), {"dbo.a_b", "dbo.Customers", "dbo.Products"}},
            {QStringLiteral("no such table"), {}},
            {QStringLiteral("  "), all},
        };
        for (const auto &[filter, shown] : steps) {
            r.editor.setFilter(filter);
            QCOMPARE(modelNames(r.editor.shownTableModel()), shown);
            QCOMPARE(r.editor.shownTableModel()->property("count").toInt(), int(shown.size()));
            QStringList listed;
            for (const FillTableViewModel *row : r.editor.shownTables())
                listed << row->name();
            QCOMPARE(listed, shown);
            // Each row knows whether it is on show.
            for (const FillTableViewModel *row : r.editor.tables())
                QCOMPARE(row->isShown(), shown.contains(row->name()));
        }
        QVERIFY(counted.count() > 0);
    }

    void typingAFilterKeepsTheRowsAndOnlyTheFilterMoves()
    {
        ListEditor r(shopTables);
        QVERIFY(testing::readNow(r.editor));
        const QList<FillTableViewModel *> rows = r.editor.tables();
        QList<QPointer<FillTableViewModel>> alive;
        for (FillTableViewModel *row : rows)
            alive << QPointer<FillTableViewModel>(row);
        ModelSignals source(r.editor.tableModel());
        ModelSignals shown(r.editor.shownTableModel());
        // Looked at as a view looks at it: the proxy reports only the rows it was asked for.
        QCOMPARE(r.editor.shownTableModel()->rowCount(), int(rows.size()));
        // The count is said once per filter that changes it, when the rows are already in.
        auto *filtered = qobject_cast<FillTableFilterModel *>(r.editor.shownTableModel());
        QVERIFY(filtered);
        QList<int> counts;
        connect(filtered, &FillTableFilterModel::countChanged, this, [&] { counts << filtered->rowCount(); });

        const QList<std::pair<QString, int>> steps{{QStringLiteral("s"), 5},   {QStringLiteral("sa"), 3},
                                                         {QStringLiteral("sal"), 3}, {QStringLiteral("sa"), 3},
                                                         {QStringLiteral(""), 6},    {QStringLiteral("zzz"), 0}};
        for (const auto &[filter, count] : steps) {
            r.editor.setFilter(filter);
            QCOMPARE(r.editor.shownTableModel()->rowCount(), count);
        }
        // Rows a view let go of would be deleted now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The list below the filter never moved: no reset, no row in or out.
        QCOMPARE(source.aboutToReset.count(), 0);
        QCOMPARE(source.removed.count(), 0);
        QCOMPARE(source.inserted.count(), 0);
        QCOMPARE(source.layout.count(), 0);
        // The filter took rows out and put them back, row by row, without a reset.
        QCOMPARE(shown.aboutToReset.count(), 0);
        QCOMPARE(counts, (QList<int>{5, 3, 6, 0}));
        QVERIFY(shown.removed.count() > 0);
        QVERIFY(shown.inserted.count() > 0);
        // The very same row objects, all still there.
        QCOMPARE(r.editor.tables(), rows);
        QCOMPARE(modelItems(r.editor.tableModel()), QList<QObject *>(rows.begin(), rows.end()));
        for (const QPointer<FillTableViewModel> &row : alive)
            QVERIFY(row);

        // A filter that means the same after trimming and case does not filter again.
        r.editor.setFilter(QStringLiteral("ZZZ "));
        shown.clear();
        r.editor.setFilter(QStringLiteral(" zzz"));
        QCOMPARE(shown.removed.count() + shown.inserted.count() + shown.aboutToReset.count(), 0);

        // A read is what replaces the rows: the list is reset and holds new objects.
        r.editor.setFilter(QStringLiteral("sales"));
        source.clear();
        QVERIFY(testing::readNow(r.editor));
        QCOMPARE(source.aboutToReset.count(), 1);
        QCOMPARE(r.editor.tables().size(), rows.size());
        for (FillTableViewModel *row : r.editor.tables())
            QVERIFY(!rows.contains(row));
        // The filter holds over the new rows.
        QCOMPARE(modelNames(r.editor.shownTableModel()),
                 (QStringList{"Sales.OrderLines", "Sales.Orders", "Sales.RemoteOrders"}));
        QCOMPARE(r.editor.shownTables().first(), r.editor.tables()[3]);
    }

    void columnsAreAListModelOfTheColumnRows()
    {
        auto schemas = std::make_shared<SchemaService>(
            std::make_shared<const sql::DatabaseSchema>(testing::fixtureSchema("catalog-onprem.json")));
        EditorServices hub(schemas);
        FillViewModel editor(&hub.services, SavedFill(testing::windowsTarget(), ListEditor::ticked()));
        QVERIFY(testing::readNow(editor));
        FillTableViewModel *customers = editor.selectedTable();
        QVERIFY(customers);
        QCOMPARE(customers->name(), QStringLiteral("dbo.Customers"));
        QAbstractItemModel *columns = customers->columnModel();
        QAbstractItemModelTester tester(columns, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(customers->columns().size() > 1);
        QCOMPARE(customers->property("columns").value<QAbstractItemModel *>(), columns);
        QCOMPARE(columns->roleNames().value(FillRowListModel::ItemRole), QByteArrayLiteral("column"));
        QCOMPARE(modelItems(columns), QList<QObject *>(customers->columns().begin(), customers->columns().end()));
        QStringList names;
        for (const FillColumnViewModel *column : customers->columns())
            names << column->name();
        QCOMPARE(modelNames(columns), names);

        // An edit that plans again over the same columns keeps the model as it is.
        ModelSignals signalsOf(columns);
        customers->setRows(Decimal(25));
        QCOMPARE(signalsOf.aboutToReset.count(), 0);
        QCOMPARE(modelItems(columns), QList<QObject *>(customers->columns().begin(), customers->columns().end()));

        // Picking another table empties the list of the one left.
        FillTableViewModel *other = nullptr;
        for (FillTableViewModel *row : editor.tables()) {
            if (row != customers)
                other = row;
        }
        QVERIFY(other);
        editor.setSelectedTable(other);
        QCOMPARE(signalsOf.aboutToReset.count(), 1);
        QCOMPARE(columns->rowCount(), 0);
        QVERIFY(customers->columns().isEmpty());
    }
};

QTEST_MAIN(FillListsTest)
#include "filllists_qtest.moc"
