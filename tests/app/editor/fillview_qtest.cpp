// The fill editor page over real editors, shown offscreen: it loads without a QML warning, shows
// the read tables and the picked one, writes the user's edits back, shows outside names as plain
// text, renders light and dark, and leaves the card's double-click alone outside the main window.

#include "app/editor/fillcolumnviewmodel.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/editor/generatorchoiceviewmodel.h"
#include "app/editor/previewviewmodel.h"
#include "app/fillstore.h"
#include "app/plentorservices.h"
#include "app/plentorwindows.h"
#include "core/secretstore.h"
#include "desktop/asynccommand.h"
#include "desktop/windowregistry.h"
#include "sql/sqlpasswords.h"
#include "sql/sqlservice.h"
#include "tests/app/editor/viewtesting.h"
#include "tests/app/support/hubfixture.h"
#include "tests/desktop/support/rendercheck.h"
#include "tests/engine/support/schemafixture.h"
#include "tests/core/support/httpsserver.h"
#include "tests/sql/tds/server/testserver.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGlyphRun>
#include <QtGui/QGuiApplication>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>
#include <QtGui/QWheelEvent>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQml/QQmlListReference>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;
using namespace vintrell::app;
namespace vt = vintrell::testing;

namespace {

// A window's data context that is something other than the main view model, or one that carries
// a change-database command, as the main view model does.
class Context : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *changeDatabaseCommand MEMBER command CONSTANT)

public:
    QObject *command = nullptr;
};

FillTableViewModel *tableRow(FillViewModel &editor, const QString &name)
{
    for (FillTableViewModel *table : editor.tables())
        if (table->name() == name)
            return table;
    return nullptr;
}

// Items by name along the visual tree, which holds the list and repeater delegates too.
QList<QQuickItem *> items(QQuickWindow *window, const QString &name, bool visibleOnly = true)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *each = pending.takeFirst();
        if (each->objectName() == name && (!visibleOnly || each->isVisible()))
            found << each;
        pending << each->childItems();
    }
    return found;
}

QQuickItem *item(QQuickWindow *window, const QString &name)
{
    const QList<QQuickItem *> found = items(window, name, false);
    return found.isEmpty() ? nullptr : found.first();
}

// A point near the top of `item`, in the window.
QPointF nearTop(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, std::min<qreal>(item->height() / 2, 20)));
}

// Turns the mouse wheel at `at` by `notches` (negative: towards the user, which scrolls down).
void turnWheel(QQuickWindow *window, QPointF at, int notches)
{
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(window, &event);
}

qreal contentY(QQuickItem *flickable)
{
    return flickable->property("contentY").toReal();
}

// Whether `each` shows whole inside every scrolling area around it.
bool shownWhole(QQuickItem *each)
{
    const QRectF rect = each->mapRectToScene(QRectF(0, 0, each->width(), each->height()));
    for (QQuickItem *up = each->parentItem(); up; up = up->parentItem())
        if (up->inherits("QQuickFlickable")
            && !up->mapRectToScene(QRectF(0, 0, up->width(), up->height())).adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
            return false;
    return true;
}

engine::FillOptions tablesOptions(std::vector<std::pair<QString, qint32>> tables)
{
    std::vector<engine::NameMap<engine::TableSettings>::Entry> entries;
    for (auto &[name, rows] : tables)
        entries.emplace_back(name, engine::TableSettings(engine::TableSettings::Fields{.Rows = rows}));
    return engine::FillOptions({.Tables = engine::NameMap<engine::TableSettings>(std::move(entries)),
                                .Locale = QStringLiteral("en")});
}

nlohmann::ordered_json catalog(const char *name)
{
    QFile file(QStringLiteral(SQL_DATA_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("fixture missing");
    return nlohmann::ordered_json::parse(file.readAll().toStdString());
}

// Tables of dbo with an identity key and two texts, named as given; City may be NULL only when
// `nullableCity`.
nlohmann::ordered_json tables(const QStringList &names, bool nullableCity = false)
{
    std::vector<engine::testing::TableDescription> described;
    for (const QString &name : names) {
        engine::testing::TableDescription table;
        table.name = name;
        table.columns = {{QStringLiteral("Id"), QStringLiteral("int"), false, engine::testing::IdentityDescription{}, {}, {}},
                         {QStringLiteral("Name"), QStringLiteral("nvarchar(50)"), false, {}, {}, {}},
                         {QStringLiteral("City"), QStringLiteral("nvarchar(40)"), nullableCity, {}, {}, {}}};
        table.primaryKeyName = QStringLiteral("PK_") + QString::number(described.size());
        table.primaryKey = {QStringLiteral("Id")};
        described.push_back(table);
    }
    return engine::testing::MakeSchemaFixture({described});
}

// The TDS test server serving `fixture`, the real service hub and window service over a
// saved-fills store on a temporary file, and an editor of `options` that has read the database.
struct Rig
{
    Rig(QQmlEngine *engine, nlohmann::ordered_json fixture, engine::FillOptions options)
        : server(serve(std::move(fixture))), store(dir.filePath(QStringLiteral("plentor-desktop.json"))),
          passwords(std::make_shared<sql::SqlPasswords>(std::make_shared<core::OsSecretStore>())),
          windows(engine, [] { return desktop::WindowRegistry::instance()->owner(); }),
          services(
              [this](std::shared_ptr<core::TokenCredential> credential) -> std::shared_ptr<sql::ISqlService> {
                  sql::SqlServiceSettings settings;
                  settings.trustedCaPem = vt::TestPki::Instance().ca.toPem();
                  return std::make_shared<sql::SqlService>(std::move(credential), passwords, settings);
              },
              nullptr, nullptr, nullptr, &store, nullptr, &windows, passwords),
          target(QStringLiteral("127.0.0.1,%1").arg(server->port()), QStringLiteral("Sales"), sql::SqlSignIn::SqlLogin,
                 false, QStringLiteral("vintrell_test"))
    {
        passwords->Set(target.Server(), target.UserName().value_or(QString()), password(), false);
        editor = std::make_unique<FillViewModel>(&services, SavedFill(target, std::move(options)));
        QVERIFY(run(editor->readCommand()));
        QVERIFY(editor->Schema().has_value());
    }
    ~Rig()
    {
        editor.reset();
        passwords->Forget(target.Server(), target.UserName().value_or(QString()));
    }

    // One made-up password per run.
    static const QString &password()
    {
        static const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
        return made;
    }

    static std::unique_ptr<tds::testserver::TestServer> serve(nlohmann::ordered_json fixture)
    {
        tds::testserver::TestServer::Settings settings;
        settings.fixture = std::move(fixture);
        settings.certificatePem = vt::TestPki::Instance().server.toPem();
        settings.privateKeyPem = vt::TestPki::Instance().serverKey.toPem();
        settings.userName = QStringLiteral("vintrell_test");
        settings.password = password();
        auto server = std::make_unique<tds::testserver::TestServer>(settings);
        server->start();
        return server;
    }

    static bool run(desktop::AsyncCommand *command)
    {
        bool done = false;
        auto waiter = [&]() -> QCoro::Task<> {
            co_await command->executeAsync();
            done = true;
        };
        auto task = waiter();
        return QTest::qWaitFor([&] { return done; }, 20000);
    }

    std::unique_ptr<tds::testserver::TestServer> server;
    QTemporaryDir dir;
    FillStore store;
    std::shared_ptr<sql::SqlPasswords> passwords;
    PlentorWindows windows;
    PlentorServices services;
    sql::SqlTarget target;
    std::unique_ptr<FillViewModel> editor;
};

} // namespace

class FillViewTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<vt::QmlMessages> m_messages;

    // The page in a window of its own whose data context is `context`.
    std::unique_ptr<QQuickWindow> show(FillViewModel *editor, QObject *context)
    {
        QQmlComponent component(m_engine);
        component.setData(QByteArrayLiteral(R"(
import QtQuick
import Vintrell.Desktop
AppWindow {
    id: host
    property QtObject model
    property QtObject editor
    width: 1200
    height: 760
    FillView {
        objectName: "FillView"
        anchors.fill: parent
        anchors.margins: 12
        model: editor
        // As the main window hands over its command.
        changeDatabase: host.model && host.model.changeDatabaseCommand ? host.model.changeDatabaseCommand : null
    }
}
)"),
                          QUrl(QStringLiteral("qrc:/Views/editor/FillViewHost.qml")));
        QObject *made = component.createWithInitialProperties(
            {{QStringLiteral("editor"), QVariant::fromValue<QObject *>(editor)},
             {QStringLiteral("model"), QVariant::fromValue<QObject *>(context)}});
        if (!made)
            qWarning() << component.errorString();
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(made));
        if (window) {
            window->show();
            if (!QTest::qWaitForWindowExposed(window.get(), 5000))
                return nullptr;
        }
        return window;
    }

    // The page in the editor's scrolling area, in a window of `size`: the page keeps its smallest
    // size, as in the main window.
    std::unique_ptr<QQuickWindow> showScrolled(FillViewModel *editor, QSize size)
    {
        QQmlComponent component(m_engine);
        component.setData(QByteArrayLiteral(R"(
import QtQuick
import Vintrell.Desktop
import "editor"
AppWindow {
    property QtObject editor
    EditorScroll {
        id: scroll
        objectName: "Scroll"
        anchors.fill: parent
        contentWidth: Math.max(width, page.implicitWidth)
        contentHeight: Math.max(height, page.implicitHeight)
        FillView { id: page; objectName: "FillView"; width: scroll.contentWidth; height: scroll.contentHeight; model: editor }
    }
}
)"),
                          QUrl(QStringLiteral("qrc:/Views/EditorScrollHost.qml")));
        QObject *made = component.createWithInitialProperties(
            {{QStringLiteral("editor"), QVariant::fromValue<QObject *>(editor)},
             {QStringLiteral("width"), size.width()},
             {QStringLiteral("height"), size.height()}});
        if (!made)
            qWarning() << component.errorString();
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(made));
        if (window) {
            window->show();
            window->requestActivate();
            if (!QTest::qWaitForWindowActive(window.get(), 5000))
                return nullptr;
        }
        return window;
    }

    void noWarnings() { QVERIFY2(m_messages->messages().isEmpty(), qPrintable(m_messages->messages().join(u'\n'))); }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        m_engine = new QQmlEngine(this);
        vt::PrepareEngine(*m_engine);
        m_messages = std::make_unique<vt::QmlMessages>(*m_engine);
    }

    void cleanup() { noWarnings(); }

    void cleanupTestCase() { m_messages.reset(); }

    // The read catalog fixture: the card, one row per table, and the details only once picked.
    void showsTheReadTablesAndThePickedOne()
    {
        Rig read(m_engine, catalog("catalog-onprem.json"), tablesOptions({{QStringLiteral("dbo.Customers"), 10}}));
        read.editor->setSelectedTable(nullptr);
        Context context;
        auto window = show(read.editor.get(), &context);
        QVERIFY(window);
        QCOMPARE(item(window.get(), QStringLiteral("DatabaseTitle"))->property("text").toString(), read.editor->title());
        QCOMPARE(item(window.get(), QStringLiteral("DatabaseDetail"))->property("text").toString(), read.editor->detail());
        QQuickItem *list = item(window.get(), QStringLiteral("TableList"));
        QCOMPARE(list->property("count").toInt(), int(read.editor->shownTables().size()));
        QVERIFY(read.editor->shownTables().size() > 1);
        // Nothing picked: the hint, and neither header nor tabs.
        QVERIFY(item(window.get(), QStringLiteral("PickHint"))->isVisible());
        QVERIFY(!item(window.get(), QStringLiteral("TableHeader"))->isVisible());

        FillTableViewModel *customers = tableRow(*read.editor, QStringLiteral("dbo.Customers"));
        QVERIFY(customers);
        read.editor->setSelectedTable(customers);
        QTRY_VERIFY(item(window.get(), QStringLiteral("TableHeader"))->isVisible());
        QVERIFY(!item(window.get(), QStringLiteral("PickHint"))->isVisible());
        QCOMPARE(item(window.get(), QStringLiteral("TableHeading"))->property("text").toString(), QStringLiteral("dbo.Customers"));
        QVERIFY(customers->hasColumns());
        QVERIFY(item(window.get(), QStringLiteral("DetailTabs"))->isVisible());
        QCOMPARE(items(window.get(), QStringLiteral("ColumnName")).size(), int(customers->columns().size()));
        QVERIFY(!item(window.get(), QStringLiteral("TickHint"))->isVisible());
        // The one ticked table shows its row-count box, in digit groups.
        QList<QQuickItem *> boxes = items(window.get(), QStringLiteral("RowsBox"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->property("text").toString(), QStringLiteral("10"));

        // An unticked table: its header and the tick hint, but no tabs.
        FillTableViewModel *other = nullptr;
        for (FillTableViewModel *table : read.editor->tables())
            if (!table->isChecked())
                other = table;
        QVERIFY(other);
        read.editor->setSelectedTable(other);
        QTRY_VERIFY(item(window.get(), QStringLiteral("TickHint"))->isVisible());
        QVERIFY(!item(window.get(), QStringLiteral("DetailTabs"))->isVisible());
    }

    // What the user changes reaches the editor: a row's tick, the filter at each keystroke, the
    // tick-all box over the rows on show, and the seed when its box loses focus.
    void editsReachTheEditor()
    {
        Rig read(m_engine, tables({QStringLiteral("Apples"), QStringLiteral("Avocados"), QStringLiteral("Bananas")}),
                        tablesOptions({{QStringLiteral("dbo.Apples"), 10}}));
        Context context;
        auto window = show(read.editor.get(), &context);
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window.get(), 5000));

        QQuickItem *filter = item(window.get(), QStringLiteral("FilterBox"));
        filter->forceActiveFocus();
        vt::TypeText(window.get(), QStringLiteral("a"));
        QCOMPARE(read.editor->filter(), QStringLiteral("a"));
        vt::TypeText(window.get(), QStringLiteral("v"));
        QCOMPARE(read.editor->filter(), QStringLiteral("av"));
        QCOMPARE(read.editor->shownTables().size(), 1);
        QTRY_COMPARE(item(window.get(), QStringLiteral("TableList"))->property("count").toInt(), 1);

        // Only Avocados is on show: ticking all ticks it and leaves Bananas alone.
        QVERIFY(vt::Click(window.get(), QStringLiteral("TickAllBox")));
        QVERIFY(tableRow(*read.editor, QStringLiteral("dbo.Avocados"))->isChecked());
        QVERIFY(!tableRow(*read.editor, QStringLiteral("dbo.Bananas"))->isChecked());
        QCOMPARE(read.editor->allTicked(), std::optional<bool>(true));

        filter->setProperty("text", QString());
        read.editor->setFilter(QString());
        QTRY_COMPARE(item(window.get(), QStringLiteral("TableList"))->property("count").toInt(), 3);
        // A row's own tick.
        QList<QQuickItem *> ticks = items(window.get(), QStringLiteral("TableTick"));
        QCOMPARE(ticks.size(), 3);
        QQuickItem *bananasTick = nullptr;
        for (QQuickItem *tick : ticks)
            if (!tick->property("checked").toBool())
                bananasTick = tick;
        QVERIFY(bananasTick);
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          bananasTick->mapToScene(QPointF(bananasTick->width() / 2, bananasTick->height() / 2)).toPoint());
        QVERIFY(tableRow(*read.editor, QStringLiteral("dbo.Bananas"))->isChecked());

        // The seed box writes back on leaving, not at each keystroke.
        QQuickItem *seed = item(window.get(), QStringLiteral("SeedBox"));
        seed->forceActiveFocus();
        seed->setProperty("text", QString());
        vt::TypeText(window.get(), QStringLiteral("42"));
        QVERIFY(read.editor->options()->seedValue() != QVariant(42.0));
        filter->forceActiveFocus();
        QCOMPARE(read.editor->options()->seedValue().toDouble(), 42.0);
    }

    // The language and generator lists show their entries' labels and write a pick back; the
    // view can neither change a column's entries nor pick a row or an entry of another editor.
    void listsShowAndPickTheEditorsOwnEntries()
    {
        Rig read(m_engine, tables({QStringLiteral("A")}), tablesOptions({{QStringLiteral("dbo.A"), 10}}));
        Rig other(m_engine, tables({QStringLiteral("A")}), tablesOptions({{QStringLiteral("dbo.A"), 10}}));
        FillTableViewModel *table = tableRow(*read.editor, QStringLiteral("dbo.A"));
        FillTableViewModel *otherTable = tableRow(*other.editor, QStringLiteral("dbo.A"));
        QVERIFY(table && otherTable);
        read.editor->setSelectedTable(table);
        other.editor->setSelectedTable(otherTable);
        Context context;
        auto window = show(read.editor.get(), &context);
        QVERIFY(window);

        QQuickItem *languages = item(window.get(), QStringLiteral("LanguageList"));
        QCOMPARE(languages->property("count").toInt(), int(read.editor->options()->locales().size()));
        QVERIFY(read.editor->options()->selectedLocale().has_value());
        QCOMPARE(languages->property("displayText").toString(), read.editor->options()->selectedLocale()->Label());

        // The Name column's list: its entries as the row has them, read-only to the view.
        QPointer<FillColumnViewModel> name;
        for (FillColumnViewModel *column : table->columns())
            if (column->name() == u"Name")
                name = column;
        QVERIFY(name && name->canChoose());
        const QList<GeneratorChoiceViewModel *> choices = name->choices();
        QVERIFY(choices.size() > 1);
        QQmlListReference entries(name.data(), "choices");
        QVERIFY(entries.isValid());
        QCOMPARE(entries.count(), choices.size());
        QCOMPARE(entries.at(1), choices[1]);
        QVERIFY(!entries.canAppend() && !entries.canClear() && !entries.canReplace() && !entries.canRemoveLast());
        QQuickItem *generators = nullptr;
        for (QQuickItem *list : items(window.get(), QStringLiteral("GeneratorList")))
            for (QQuickItem *up = list; up && !generators; up = up->parentItem())
                if (up->property("column").value<QObject *>() == name)
                    generators = list;
        QVERIFY(generators);
        QCOMPARE(generators->property("count").toInt(), int(choices.size()));
        QVERIFY(name->selectedChoice());
        QCOMPARE(generators->property("displayText").toString(), name->selectedChoice()->label());
        const int pick = name->selectedIndex() == 1 ? 2 : 1;
        QVERIFY(pick < choices.size());
        QVERIFY(QMetaObject::invokeMethod(generators, "activated", Q_ARG(int, pick)));
        QVERIFY(name);
        QCOMPARE(name->selectedChoice(), choices[pick]);

        // Writes through the properties the views bind to take only the editor's own rows.
        FillColumnViewModel *otherName = nullptr;
        for (FillColumnViewModel *column : otherTable->columns())
            if (column->name() == u"Name")
                otherName = column;
        QVERIFY(otherName && otherName->choices().size() > 1);
        name->setProperty("selectedChoice", QVariant::fromValue(otherName->choices()[0]));
        QCOMPARE(name->selectedChoice(), choices[pick]);
        name->setProperty("selectedChoice", QVariant::fromValue(choices[0]));
        QCOMPARE(name->selectedChoice(), choices[0]);
        read.editor->setProperty("selectedTable", QVariant::fromValue(otherTable));
        QCOMPARE(read.editor->selectedTable(), table);
        read.editor->setProperty("selectedTable", QVariant::fromValue<FillTableViewModel *>(nullptr));
        QCOMPARE(read.editor->selectedTable(), nullptr);
    }

    // A typed number past a box's limits is held at the limit, a fraction or an emptied box
    // becomes the number the fill takes, and the box shows what the editor keeps and the fill
    // takes, also when what it keeps did not change.
    void numberBoxesShowWhatTheEditorKeeps_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("kept");
        QTest::addColumn<QString>("shown");
        QTest::newRow("rows") << "RowsBox" << "999999999999" << 1e8 << "100,000,000";
        QTest::newRow("rows, a fraction") << "RowsBox" << "2.5" << 2.0 << "2";
        QTest::newRow("rows, most of one") << "RowsBox" << "1,234.9" << 1234.0 << "1,234";
        QTest::newRow("rows emptied") << "RowsBox" << " " << 1000.0 << "1,000";
        QTest::newRow("empty share") << "NullPercentBox" << "150" << 100.0 << "100";
        QTest::newRow("empty share, a half down") << "NullPercentBox" << "2.5" << 2.0 << "2";
        QTest::newRow("empty share, a half up") << "NullPercentBox" << "3.5" << 4.0 << "4";
        QTest::newRow("empty share emptied") << "NullPercentBox" << " " << 10.0 << "10";
        QTest::newRow("seed") << "SeedBox" << "99999999999" << 2147483647.0 << "2147483647";
        QTest::newRow("seed, a half down") << "SeedBox" << "2.5" << 2.0 << "2";
        QTest::newRow("seed, a half up") << "SeedBox" << "3.5" << 4.0 << "4";
        QTest::newRow("seed emptied") << "SeedBox" << " " << 1.0 << "1";
    }

    void numberBoxesShowWhatTheEditorKeeps()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(double, kept);
        QFETCH(QString, shown);
        Rig read(m_engine, tables({QStringLiteral("Customers")}, true), tablesOptions({{QStringLiteral("dbo.Customers"), 10}}));
        Context context;
        auto window = show(read.editor.get(), &context);
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window.get(), 5000));
        FillTableViewModel *customers = tableRow(*read.editor, QStringLiteral("dbo.Customers"));
        const auto keptValue = [&]() -> double {
            if (box == u"RowsBox")
                return customers->property("rows").toDouble();
            if (box == u"SeedBox")
                return read.editor->options()->seedValue().toDouble();
            for (FillColumnViewModel *column : customers->columns())
                if (column->name() == u"City")
                    return column->property("nullPercent").toDouble();
            return -1;
        };
        // What the fill takes: the planned rows and share, and the saved seed.
        const auto usedValue = [&]() -> double {
            if (box == u"SeedBox")
                return read.editor->fill().Options().Seed();
            const engine::TableFill *planned = read.editor->Plan() ? read.editor->Plan()->Find(customers->name()) : nullptr;
            if (!planned)
                return -1;
            if (box == u"RowsBox")
                return planned->Rows();
            for (const engine::ColumnFill &column : planned->Columns())
                if (column.Name() == u"City")
                    return column.Rule().NullPercent();
            return -1;
        };
        // Twice: the second time the editor keeps the same value and tells nothing.
        for (int round = 0; round < 2; ++round) {
            // The column rows' share boxes of NOT NULL columns are there, but disabled.
            QQuickItem *field = nullptr;
            for (QQuickItem *each : items(window.get(), box))
                if (!field && each->isEnabled())
                    field = each;
            QVERIFY(field);
            field->forceActiveFocus();
            QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
            vt::TypeText(window.get(), typed);
            QCOMPARE(field->property("text").toString(), typed);
            QTest::keyClick(window.get(), Qt::Key_Return);
            QCOMPARE(keptValue(), kept);
            QCOMPARE(usedValue(), kept);
            QTRY_COMPARE(field->property("text").toString(), shown);
        }
        // The box still follows the editor afterwards.
        if (box == u"RowsBox") {
            customers->setProperty("rows", 250);
            QTRY_COMPARE(items(window.get(), box).value(0)->property("text").toString(), QStringLiteral("250"));
        }
    }

    // The wheel scrolls the page wherever the pointer is; over the table list it scrolls the list
    // while the list can still move that way, and the page once the list is at its end.
    void wheelScrollsThePageAndTheListFirst()
    {
        QStringList names;
        for (int i = 0; i < 40; ++i)
            names << QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'));
        Rig read(m_engine, tables(names), tablesOptions({}));
        auto window = showScrolled(read.editor.get(), QSize(1000, 330));
        QVERIFY(window);
        QQuickItem *scroll = item(window.get(), QStringLiteral("Scroll"));
        QQuickItem *list = item(window.get(), QStringLiteral("TableList"));
        const qreal spare = scroll->property("contentHeight").toReal() - scroll->height();
        QVERIFY2(spare > 60, qPrintable(QString::number(spare)));
        // The list's top shows, so the wheel can reach it.
        QVERIFY(list->mapToScene(QPointF(0, 30)).y() < scroll->height());
        QVERIFY(list->property("contentHeight").toReal() > list->height() + 200);

        // Over the database card: the page.
        const QPointF card = nearTop(item(window.get(), QStringLiteral("DatabaseCard")));
        const QPointF overList = nearTop(list);
        turnWheel(window.get(), card, -1);
        QTRY_VERIFY(contentY(scroll) > 0);
        turnWheel(window.get(), card, 1);
        QTRY_COMPARE(contentY(scroll), 0.0);

        // Over the list: the list, and the page stays.
        turnWheel(window.get(), overList, -1);
        QTRY_VERIFY(contentY(list) > 0);
        QTRY_VERIFY(!list->property("moving").toBool());
        QCOMPARE(contentY(scroll), 0.0);

        // The list at its end: the page.
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
        const qreal listEnd = contentY(list);
        turnWheel(window.get(), overList, -1);
        QTRY_VERIFY(contentY(scroll) > 0);
        QCOMPARE(contentY(list), listEnd);
        // And past the page's end nothing moves further.
        for (int notch = 0; notch < 20; ++notch)
            turnWheel(window.get(), card, -1);
        QTRY_COMPARE(contentY(scroll), spare);
    }

    // Tab walks the page's controls; each control that takes the focus is scrolled into view, in
    // the table list and in the page, so nothing is typed unseen.
    void focusedControlsScrollIntoView()
    {
        QStringList names;
        std::vector<std::pair<QString, qint32>> ticked;
        for (int i = 0; i < 30; ++i) {
            names << QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'));
            ticked.emplace_back(QStringLiteral("dbo.") + names.last(), 10 + i);
        }
        Rig read(m_engine, tables(names, true), tablesOptions(ticked));
        auto window = showScrolled(read.editor.get(), QSize(1000, 330));
        QVERIFY(window);
        QQuickItem *scroll = item(window.get(), QStringLiteral("Scroll"));
        QQuickItem *list = item(window.get(), QStringLiteral("TableList"));
        item(window.get(), QStringLiteral("SeedBox"))->forceActiveFocus();
        qreal lowest = 0;
        QSet<QString> reached;
        for (int press = 0; press < 40; ++press) {
            QTest::keyClick(window.get(), Qt::Key_Tab);
            QQuickItem *focused = window->activeFocusItem();
            QVERIFY(focused);
            const QString name = focused->objectName().isEmpty() ? QString::fromLatin1(focused->metaObject()->className())
                                                                 : focused->objectName();
            QTRY_VERIFY2(shownWhole(focused), qPrintable(name));
            reached << name;
            lowest = std::max(lowest, contentY(scroll));
        }
        // The walk went below the fold and down the list.
        QVERIFY(lowest > 0);
        QVERIFY(contentY(list) > 0);
        QVERIFY2(reached.contains(QStringLiteral("RowsBox")), qPrintable(QStringList(reached.values()).join(u' ')));
    }

    // At the page's least width the table list still tells tables apart whose names differ only
    // at their ends, and a cut name shows whole in its tool tip.
    void tableNamesStayApartAtTheLeastWidth()
    {
        const QStringList names{QStringLiteral("Customers"), QStringLiteral("CustomersArchive"), QStringLiteral("Order"),
                                QStringLiteral("OrderLine"), QStringLiteral("OrderLineNotes")};
        Rig read(m_engine, tables(names),
                 tablesOptions({{QStringLiteral("dbo.Order"), 10}, {QStringLiteral("dbo.OrderLine"), 2000000},
                                {QStringLiteral("dbo.CustomersArchive"), 15}}));
        auto window = showScrolled(read.editor.get(), QSize(400, 480));
        QVERIFY(window);
        QQuickItem *page = item(window.get(), QStringLiteral("FillView"));
        QCOMPARE(page->width(), page->property("minimumWidth").toReal());
        QTRY_COMPARE(items(window.get(), QStringLiteral("TableName")).size(), int(names.size()));
        QStringList shown;
        for (QQuickItem *name : items(window.get(), QStringLiteral("TableName"))) {
            const QFontMetricsF metrics(name->property("font").value<QFont>());
            const auto mode = Qt::TextElideMode(name->property("elide").toInt());
            shown << metrics.elidedText(name->property("text").toString(), mode, name->width());
        }
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), int(names.size()));
    }

    // Ticking or clearing a table leaves its row's height alone, so the rows below stay where the
    // pointer is; a row's name shows its tool tip only when it is cut.
    void tableRowsKeepTheirHeightAndTipOnlyWhenCut()
    {
        const QString longName = QStringLiteral("Customers") + QString(60, u'x');
        Rig read(m_engine, tables({QStringLiteral("A"), longName}), tablesOptions({{QStringLiteral("dbo.A"), 10}}));
        Context context;
        auto window = show(read.editor.get(), &context);
        QVERIFY(window);
        QList<QQuickItem *> ticks = items(window.get(), QStringLiteral("TableTick"));
        QCOMPARE(ticks.size(), 2);
        QQuickItem *row = ticks.first()->parentItem()->parentItem();
        QQuickItem *other = ticks.last()->parentItem()->parentItem();
        QVERIFY(ticks.first()->property("checked").toBool() != ticks.last()->property("checked").toBool());
        QCOMPARE(row->height(), other->height());
        const qreal height = row->height();
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(window.get(), Qt::LeftButton, {},
                              ticks.first()->mapToScene(QPointF(ticks.first()->width() / 2, ticks.first()->height() / 2)).toPoint());
            QTRY_COMPARE(row->height(), height);
        }

        const auto tipShown = [&](QQuickItem *name) {
            QTest::mouseMove(window.get(), name->mapToScene(QPointF(8, name->height() / 2)).toPoint());
            QTest::qWait(50);
            for (QObject *child : name->children())
                if (child->metaObject()->indexOfProperty("shown") >= 0)
                    return child->property("shown").toBool();
            return false;
        };
        for (QQuickItem *name : items(window.get(), QStringLiteral("TableName"))) {
            const bool cut = name->property("truncated").toBool();
            QCOMPARE(cut, name->property("text").toString().contains(longName));
            QCOMPARE(tipShown(name), cut);
        }
    }

    // Preview cells show a value's characters as they are: "4x4" keeps its letter x, where the
    // font's contextual alternates would draw a multiplication sign between digits.
    void previewCellsDrawTheirCharacters()
    {
        QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/Views/editor/PreviewCell.qml")));
        std::unique_ptr<QObject> cell(component.createWithInitialProperties({{QStringLiteral("text"), QStringLiteral("4x4")}}));
        QVERIFY2(cell, qPrintable(component.errorString()));
        auto *label = cell->findChild<QQuickItem *>(QStringLiteral("CellText"));
        QVERIFY(label);
        const QFont font = label->property("font").value<QFont>();
        QTextLayout layout(QStringLiteral("4x4"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> drawn;
        for (const QGlyphRun &run : layout.glyphRuns())
            drawn << run.glyphIndexes();
        const QList<quint32> letters = QRawFont::fromFont(font).glyphIndexesForString(QStringLiteral("4x4"));
        QCOMPARE(drawn, letters);
    }

    // The detail tabs carry the shared tab look: size 16, at least 40 high.
    void detailTabsUseTheSharedTabs()
    {
        Rig read(m_engine, tables({QStringLiteral("Customers")}), tablesOptions({{QStringLiteral("dbo.Customers"), 10}}));
        Context context;
        auto window = show(read.editor.get(), &context);
        QVERIFY(window);
        QTRY_VERIFY(item(window.get(), QStringLiteral("DetailTabs"))->isVisible());
        for (const QString &name : {QStringLiteral("ColumnsTab"), QStringLiteral("PreviewTab")}) {
            QQuickItem *tab = item(window.get(), name);
            QCOMPARE(tab->property("font").value<QFont>().pixelSize(), 16);
            QVERIFY(tab->height() >= 40);
        }
    }

    // Names from the database show literally and fetch nothing; every text item is plain text.
    void outsideTextsArePlain()
    {
        vt::RequestCounter listener;
        const QString bait = QStringLiteral("dbo.") + listener.Bait();
        Rig read(m_engine, tables({listener.Bait(), QStringLiteral("Plain")}), tablesOptions({{bait, 10}}));
        read.editor->setSelectedTable(tableRow(*read.editor, bait));
        Context context;
        auto window = show(read.editor.get(), &context);
        QVERIFY(window);
        QTRY_COMPARE(item(window.get(), QStringLiteral("TableHeading"))->property("text").toString(), bait);
        QList<QQuickItem *> names = items(window.get(), QStringLiteral("TableName"));
        QCOMPARE(names.size(), 2);
        const QStringList rich = vt::RichTexts(window.get());
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(u'\n')));
        QVERIFY(vt::ShownTexts(window.get()).size() > 10);
        QTest::qWait(300);
        QCOMPARE(listener.requests(), 0);
    }

    // The page with a table picked, then its preview over the TDS test server, light and dark.
    void rendersTheEditorAndItsPreview()
    {
        Rig rig(m_engine, tables({QStringLiteral("Customers")}), tablesOptions({{QStringLiteral("dbo.Customers"), 250}}));
        FillViewModel &editor = *rig.editor;
        QVERIFY(editor.selectedTable());
        Context context;
        auto window = show(&editor, &context);
        QVERIFY(window);
        QStringList problems = vt::RenderLightAndDark(window.get(), QStringLiteral("fill-editor"), 1200);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        QVERIFY(Rig::run(editor.previewCommand()));
        QVERIFY(editor.preview());
        QCOMPARE(editor.detailTab(), 1);
        QTRY_VERIFY(item(window.get(), QStringLiteral("PreviewPage"))->isVisible());
        QCOMPARE(item(window.get(), QStringLiteral("PreviewText"))->property("text").toString(), editor.preview()->text());
        QCOMPARE(items(window.get(), QStringLiteral("PreviewHeader")).size(), int(editor.preview()->columns().size()));
        QVERIFY(items(window.get(), QStringLiteral("PreviewCellItem"), false).size() >= editor.preview()->columns().size());
        problems = vt::RenderLightAndDark(window.get(), QStringLiteral("fill-preview"), 1200);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // The tab follows the editor both ways.
        QVERIFY(vt::Click(window.get(), QStringLiteral("ColumnsTab")));
        QCOMPARE(editor.detailTab(), 0);
        editor.setDetailTab(1);
        QTRY_COMPARE(item(window.get(), QStringLiteral("DetailTabBar"))->property("currentIndex").toInt(), 1);
    }

    // The card's double-click runs the change-database command only through a window whose data
    // context carries it, and only when it can run; otherwise the click stays unhandled.
    void doubleClickOnTheCard()
    {
        Rig read(m_engine, tables({QStringLiteral("A")}), tablesOptions({}));
        int runs = 0;
        bool canRun = true;
        desktop::AsyncCommand command([&](core::CancellationToken) -> QCoro::Task<> {
            ++runs;
            co_return;
        }, [&] { return canRun; });

        // Outside a window the page loads without the command.
        QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/Views/editor/FillView.qml")));
        std::unique_ptr<QObject> loose(component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue<QObject *>(read.editor.get())}}));
        QVERIFY2(loose, qPrintable(component.errorString()));
        QCOMPARE(loose->property("changeDatabase").value<QObject *>(), nullptr);

        QObject plain;
        Context main;
        main.command = &command;
        using Case = std::tuple<QObject *, bool, bool>;
        for (auto [context, can, handled] : {Case{&plain, true, false}, Case{&main, false, false}, Case{&main, true, true}}) {
            canRun = can;
            command.refresh();
            auto window = show(read.editor.get(), context);
            QVERIFY(window);
            QCOMPARE(item(window.get(), QStringLiteral("FillView"))->property("changeDatabase").value<QObject *>() != nullptr,
                     context == &main);
            const int before = runs;
            QQuickItem *card = item(window.get(), QStringLiteral("DatabaseCard"));
            const QPoint centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
            QTest::mouseDClick(window.get(), Qt::LeftButton, {}, centre);
            QTRY_COMPARE(runs, before + (handled ? 1 : 0));
        }
    }
};

QTEST_MAIN(FillViewTest)

#include "fillview_qtest.moc"
