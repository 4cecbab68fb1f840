// The main window's parts that stay hidden at start (the fill editor page, the assistant dock and
// the fills list's context menu) are made only when first needed, and then behave as before: the
// context menu opens on a right click with the fill menu's entries (it and the window's menus as
// wide as their items, their separators drawn), the dock is bound to the assistant and kept once
// made.
#include "app/application.h"
#include "app/assistant/assistantviewmodel.h"
#include "app/fillitemviewmodel.h"
#include "app/mainviewmodel.h"
#include "app/mainwindow.h"
#include "desktop/Menu/menuentry.h"
#include "desktop/Menu/menumodel.h"
#include "desktop/windowregistry.h"
#include "tests/app/support/mainwindowsetup.h"
#include "tests/app/support/savedfills.h"
#include "tests/desktop/support/rendercheck.h"
#include "tests/sql/tds/server/testserver.h"

#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtGui/QIcon>
#include <QtTest/QtTest>

#include <memory>

// A statically linked QML plugin is left out unless something refers to it; this macro makes that
// reference, so QML can import the module.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;

namespace {

// Searches the whole object tree by objectName. Null means no such item exists yet, and the tests
// below take that as proof that a part has not been made.
QQuickItem *item(QQuickWindow *window, const char *name)
{
    return window->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// Menus are popups, which are plain QObjects and not QQuickItems, so item() would return null for
// a menu even after it was made.
QObject *object(QQuickWindow *window, const char *name)
{
    return window->findChild<QObject *>(QString::fromLatin1(name));
}

} // namespace

class MainWindowPartsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<tds::testserver::TestServer> m_server;
    std::unique_ptr<app::App> m_app;

    // Needs a started app: neither accessor checks m_app, so call them only after start().
    QQuickWindow *window() const { return m_app->Window()->Window(); }
    app::MainViewModel *model() const { return m_app->ViewModel(); }

    // Kept apart from init() so that each test decides when the app comes up; by then the data
    // folder, the server and the saved fills are in place.
    void start()
    {
        m_app = std::make_unique<app::App>();
        QVERIFY(m_app->Start());
        QVERIFY(QTest::qWaitForWindowExposed(window(), 10000));
    }

private slots:
    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        // Has to be set before start() makes the app, which finds its saved fills through this
        // folder.
        qputenv("XDG_DATA_HOME", m_data->path().toUtf8());
        m_server = std::make_unique<tds::testserver::TestServer>(tds::testserver::TestServer::Settings{
            nlohmann::ordered_json::object(), {}, {}, {}, {}, {}});
        m_server->start();
        // One fill for each database name, hence the count of 2 that the tests wait for.
        testing::WriteWindowsFills(m_data->filePath(QStringLiteral("Vintrell")),
                                   QStringLiteral("127.0.0.1,%1").arg(m_server->port()),
                                   {QStringLiteral("Sales"), QStringLiteral("Stock")});
    }

    // Runs after a failed test too, so the app may be missing or may have no window.
    void cleanup()
    {
        if (m_app && m_app->Window()) {
            for (QWindow *open : desktop::WindowRegistry::instance()->windows()) {
                if (open != window())
                    open->close();
            }
        }
        // Taken down in the reverse order of making: the app ends while its server still answers
        // and its data folder still exists. Destroying the QTemporaryDir deletes the folder.
        m_app.reset();
        m_server.reset();
        m_data.reset();
    }

    void hiddenPartsAreNotMadeAtStart()
    {
        start();
        // Once both rows are there the start has done its loading, so the parts found missing
        // below are not merely late.
        QTRY_COMPARE_WITH_TIMEOUT(item(window(), "fillsList")->property("count").toInt(), 2, 5000);
        QVERIFY(!item(window(), "fillView"));
        QVERIFY(!object(window(), "fillMenu"));
        QQuickItem *dock = item(window(), "assistantDock");
        QVERIFY(dock && !dock->isVisible());
        // The dock exists from the start as an empty holder; its item property stays null until
        // the content is made.
        QVERIFY(!dock->property("item").value<QObject *>());
    }

    // The main window carries the application icon in every drawn size, from the resources.
    void windowCarriesTheIcon()
    {
        start();
        const QIcon icon = window()->icon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        // QIcon scales a larger picture down on request, so a pixmap of the right size does not
        // prove that the size was drawn. The list of available sizes does.
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
            QCOMPARE(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
        }
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("vintrell-sql-plentor"));
    }

    void rightClickOpensTheContextMenuOnTheRow()
    {
        start();
        QQuickItem *list = item(window(), "fillsList");
        QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 2, 5000);
        // Nothing is selected beforehand, so the selection checked below can only come from the
        // right click.
        QVERIFY(!model()->selected());
        testing::QmlMessages messages(*m_app->Engine());

        // A right click on the second row selects it and opens the menu.
        const auto rowAt = [list](qreal y) {
            // The list's itemAt takes content coordinates and gives null where there is no row;
            // found also stays null if the call itself fails.
            QQuickItem *found = nullptr;
            QMetaObject::invokeMethod(list, "itemAt", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(qreal, list->width() / 2),
                                      Q_ARG(qreal, y));
            return found;
        };
        // Starts from contentY and not from 0, since the visible top of a list need not be at
        // content position 0.
        QQuickItem *first = rowAt(list->property("contentY").toReal() + 1);
        QVERIFY(first);
        // One pixel past the first row's lower edge: a row at 0 with height 40 gives 41, which
        // lies in the second row.
        QQuickItem *second = rowAt(first->y() + first->height() + 1);
        QVERIFY(second && second != first);
        const QPoint at = second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint();
        QTest::mouseClick(window(), Qt::RightButton, {}, at);
        QCOMPARE(model()->selected(), second->property("fill").value<app::FillItemViewModel *>());
        QObject *menu = object(window(), "fillMenu");
        QVERIFY(menu);
        // The menu object exists at once, but opened turns true only when its opening has
        // finished.
        QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), 5000);
        // Every entry of the frame's fill menu is an item of the menu, in order.
        const QList<desktop::MenuEntry *> &entries = m_app->Window()->fillMenu()->entries();
        QCOMPARE(menu->property("count").toInt(), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            QQuickItem *menuItem = nullptr;
            QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, menuItem), Q_ARG(int, i)));
            QVERIFY(menuItem);
            // Compared by pointer, so an equal-looking entry in the wrong place would fail.
            QCOMPARE(menuItem->property("entry").value<QObject *>(), static_cast<QObject *>(entries[i]));
        }
        QStringList faults = testing::MenuFaults(menu, 1);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!menu->property("visible").toBool(), 5000);

        // The window's own menus: as wide as their items, with their separators drawn.
        for (const auto &[name, separators] : {std::pair{"menu-File", 3}, std::pair{"menu-Fill", 2}}) {
            QObject *windowMenu = object(window(), name);
            QVERIFY(windowMenu);
            QMetaObject::invokeMethod(windowMenu, "open");
            QTRY_VERIFY_WITH_TIMEOUT(windowMenu->property("opened").toBool(), 5000);
            faults = testing::MenuFaults(windowMenu, separators);
            QVERIFY2(faults.isEmpty(), qPrintable(QString::fromLatin1(name) + QStringLiteral(": ") + faults.join(u'\n')));
            QMetaObject::invokeMethod(windowMenu, "close");
            QTRY_VERIFY_WITH_TIMEOUT(!windowMenu->property("visible").toBool(), 5000);
        }

        // Closed and opened again, it is the same menu.
        QTest::mouseClick(window(), Qt::RightButton, {}, at);
        // The pointer comparison shows that the menu is kept after closing and not made anew.
        QCOMPARE(object(window(), "fillMenu"), menu);
        QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), 5000);
        // Checked last, so it covers QML messages from the first opening, the window's menus and
        // the reopening.
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }

    void dockIsMadeWhenShownAndKept()
    {
        start();
        QQuickItem *dock = item(window(), "assistantDock");
        QVERIFY(dock);
        testing::QmlMessages messages(*m_app->Engine());

        model()->setShowAssistant(true);
        // Checked without waiting: showing the dock must make its content within the setter call.
        QVERIFY(dock->isVisible());
        auto *made = dock->property("item").value<QQuickItem *>();
        QVERIFY(made);
        QCOMPARE(made->property("assistant").value<QObject *>(), static_cast<QObject *>(model()->assistant()));
        QVERIFY(made->findChild<QQuickItem *>(QStringLiteral("Panel")));
        // The width comes from a later layout pass, so this one is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(dock->width() > 0, 5000);

        model()->setShowAssistant(false);
        QVERIFY(!dock->isVisible());
        // Hiding keeps the content: the same pointer must come back while hidden and after showing
        // again.
        QCOMPARE(dock->property("item").value<QQuickItem *>(), made);
        model()->setShowAssistant(true);
        QCOMPARE(dock->property("item").value<QQuickItem *>(), made);
        QVERIFY(made->isVisible());
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }
};

// Written by hand because the tests run inside ExecAsTheProgram. QTEST_MAIN would have set the
// source path itself; here it has to be done explicitly.
int main(int argc, char *argv[])
{
    return vintrell::testing::ExecAsTheProgram(argc, argv, [&] {
        MainWindowPartsTest test;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&test, argc, argv);
    });
}

#include "mainwindowparts_qtest.moc"
