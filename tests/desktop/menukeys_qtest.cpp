/*
 * Checks that the gestures in a menu tree work as shortcuts of the window the menu belongs to.
 * Menus builds one tree whose commands raise counters, so a key press is judged by which counter
 * moved. The order is the same throughout: MenuModel::SetFor gives the window its menu,
 * MenuKeys::Attach follows, and only then is the window shown. The last test covers the two cases
 * in which no shortcut may exist.
 */
#include "desktop/Menu/menuentry.h"
#include "desktop/Menu/menukeys.h"
#include "desktop/Menu/menumodel.h"
#include "desktop/command.h"

#include <QtGui/QShortcut>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

using namespace vintrell::desktop;

namespace {

// File > New (Ctrl+N), File > Recent > Open last (Ctrl+Shift+O), File > Delete (Ctrl+D, disabled),
// File > Export (Ctrl+E, its command cannot run), a separator, and Help > About without a gesture.
struct Menus
{
    // The commands' lambdas hold a pointer to this object to reach the counters, so it must not
    // move and must live as long as its commands can run.
    int news = 0, opens = 0, deletes = 0, exports = 0;
    bool exportAllowed = false;
    MenuModel menu;
    MenuEntry *deleteItem = nullptr;

    Menus()
    {
        // The commands are children of the top menu, which deletes them. Their creation order
        // matters too, as gesturesRunTheirItems picks one by its position.
        auto *newCommand = new Command([this] { ++news; }, {}, &menu);
        auto *openCommand = new Command([this] { ++opens; }, {}, &menu);
        auto *deleteCommand = new Command([this] { ++deletes; }, {}, &menu);
        // The one command with a condition. The entry itself stays enabled, so Export tests the
        // command's refusal and Delete the entry's.
        auto *exportCommand = new Command([this] { ++exports; }, [this] { return exportAllowed; }, &menu);
        auto *recent = new MenuModel;
        recent->Add(new MenuEntry(QStringLiteral("Open last"), openCommand, QKeySequence(QStringLiteral("Ctrl+Shift+O"))));
        auto *file = new MenuModel;
        file->Add(new MenuEntry(QStringLiteral("New"), newCommand, QKeySequence(QStringLiteral("Ctrl+N"))));
        file->Add(new MenuEntry(QStringLiteral("Recent"), nullptr, {}, recent));
        deleteItem = file->Add(new MenuEntry(QStringLiteral("Delete"), deleteCommand, QKeySequence(QStringLiteral("Ctrl+D"))));
        deleteItem->setEnabled(false);
        file->Add(MenuEntry::Separator());
        file->Add(new MenuEntry(QStringLiteral("Export"), exportCommand, QKeySequence(QStringLiteral("Ctrl+E"))));
        auto *help = new MenuModel;
        // Shares the command of New but has no gesture, so it adds an item to the list and no
        // shortcut.
        help->Add(new MenuEntry(QStringLiteral("About"), newCommand));
        menu.Add(new MenuEntry(QStringLiteral("File"), nullptr, {}, file));
        menu.Add(new MenuEntry(QStringLiteral("Help"), nullptr, {}, help));
    }
};

// Creates and sizes the window but leaves it hidden, so that a test can attach the menu before
// showAndWait shows it.
std::unique_ptr<QQuickWindow> shownWindow()
{
    auto window = std::make_unique<QQuickWindow>();
    window->resize(300, 200);
    return window;
}

bool showAndWait(QQuickWindow *window)
{
    window->show();
    // Shortcuts answer in the active window, so being visible is not enough.
    window->requestActivate();
    return QTest::qWaitForWindowExposed(window);
}

} // namespace

class MenuKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void itemsAreDepthFirst()
    {
        Menus menus;
        QStringList texts;
        for (MenuEntry *item : MenuKeys::Items(&menus.menu))
            texts << item->text();
        // A parent comes right before its own items: Recent, then Open last, then Delete from the
        // level above. The separator is left out, while the disabled Delete is listed.
        QCOMPARE(texts, (QStringList{"File", "New", "Recent", "Open last", "Delete", "Export", "Help", "About"}));
        QVERIFY(MenuKeys::Items(nullptr).isEmpty());
    }

    void gesturesRunTheirItems()
    {
        Menus menus;
        auto window = shownWindow();
        MenuModel::SetFor(window.get(), &menus.menu);
        MenuKeys::Attach(window.get());
        QVERIFY(showAndWait(window.get()));
        // One for each gesture: Ctrl+N, Ctrl+Shift+O, Ctrl+D and Ctrl+E. The two that cannot run
        // yet are included, which lets them work later without attaching again.
        QCOMPARE(window->findChildren<QShortcut *>().size(), 4);

        QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(menus.news, 1);
        // An item two levels down works from the window.
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(menus.opens, 1);
        // Disabled, or its command cannot run: nothing happens. Both are asked at each press.
        QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(menus.deletes, 0);
        QCOMPARE(menus.exports, 0);
        menus.deleteItem->setEnabled(true);
        menus.exportAllowed = true;
        // Position 3 is the export command, the fourth one created in Menus. It has to be told
        // that its condition changed; the Delete entry needs no such step, since setEnabled is
        // called on the entry itself.
        menus.menu.findChildren<Command *>().at(3)->refresh();
        QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(menus.deletes, 1);
        QCOMPARE(menus.exports, 1);

        // Shown again, the window keeps one set of shortcuts.
        window->hide();
        QVERIFY(showAndWait(window.get()));
        QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
        // The count goes from 1 to 2. A second shortcut for the same keys would make the press
        // ambiguous, and Qt would then not run the item normally.
        QCOMPARE(menus.news, 2);
    }

    void noBindings_data()
    {
        QTest::addColumn<bool>("withMenu");
        QTest::addColumn<bool>("exported");
        QTest::newRow("no menu") << false << false;
        QTest::newRow("exported to the system") << true << true;
    }

    void noBindings()
    {
        QFETCH(bool, withMenu);
        QFETCH(bool, exported);
        Menus menus;
        // Set before Attach so that the menu is already marked as exported when the window is
        // given its keys. In the row without a menu the tree exists but is never handed to the
        // window.
        menus.menu.setExportedToSystem(exported);
        auto window = shownWindow();
        if (withMenu)
            MenuModel::SetFor(window.get(), &menus.menu);
        MenuKeys::Attach(window.get());
        QVERIFY(showAndWait(window.get()));
        // Counted after the window is shown, so shortcuts made on showing would be noticed as well
        // as those made by Attach.
        QVERIFY(window->findChildren<QShortcut *>().isEmpty());
        QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(menus.news, 0);
    }
};

QTEST_MAIN(MenuKeysTest)
#include "menukeys_qtest.moc"
