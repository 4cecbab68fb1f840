// The fill confirmation window through the window service, shown for real offscreen: what it
// says, the back-up box on a server that cannot back up, and which ways of closing it confirm.

#include "app/editor/fillchoicesviewmodel.h"
#include "app/plentorwindows.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "tests/app/editor/viewtesting.h"
#include "tests/app/support/hubfixture.h"
#include "tests/app/support/mainwindowsetup.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <optional>

// Refers to the plugin by name, so that a statically linked QML module is kept by the linker and
// its types can be found. The macro has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell::app;
using vintrell::desktop::TaskStarter;
using vintrell::desktop::WindowRegistry;

namespace {

// Finds an item by its objectName, searching the window's QObject children at any depth. The tests
// use the result at once, so the name has to match one in the window's QML.
QQuickItem *item(QQuickWindow *window, const char *name)
{
    return window->findChild<QQuickItem *>(QLatin1String(name));
}

} // namespace

class FillWindowTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // Owned by the test and deleted by hand in cleanupTestCase, after the window service is gone.
    QQuickWindow *m_main = nullptr;
    std::unique_ptr<PlentorWindows> m_windows;
    // Collects the QML engine's messages over the whole run; cleanup fails a test as soon as the
    // list is not empty.
    std::unique_ptr<vintrell::testing::QmlMessages> m_messages;

    // Shows the window through the service and waits until it is open and active; `closed`
    // turns true once the service's wait has ended.
    QQuickWindow *show(FillChoicesViewModel *choices, bool &closed)
    {
        // Read before the service starts, because the new dialog is recognised by being different
        // from the one that was last open.
        QWindow *before = WindowRegistry::instance()->lastOpen();
        // The lambda captures nothing and takes all it needs as parameters. A coroutine's frame
        // keeps its parameters, but captures would live in the temporary lambda object, which is
        // gone while the coroutine still waits for the window to close.
        TaskStarter::StartUi([](PlentorWindows *w, FillChoicesViewModel *c, bool &done) -> QCoro::Task<> {
            co_await w->ShowFillAsync(c);
            // This writes to the calling test's local variable, which must still exist when the
            // window closes. That is why the tests wait for `closed` before they end.
            done = true;
        }(m_windows.get(), choices, closed));
        return vintrell::testing::WaitForNewDialog(before);
    }

private slots:
    void initTestCase()
    {
        m_engine = vintrell::testing::NewWindowEngine(this);
        // Set up before the first window is made, so that messages from loading the QML are caught
        // as well.
        m_messages = std::make_unique<vintrell::testing::QmlMessages>(*m_engine);
        m_main = vintrell::testing::ShowMainWindow(QSize(900, 600));
        QVERIFY(m_main);
        // The owner is given as a function and not as a fixed window, so it is looked up in the
        // registry when the function is called. The first test expects it to be m_main, as the
        // dialog's transient parent.
        m_windows = std::make_unique<PlentorWindows>(m_engine, [] { return WindowRegistry::instance()->owner(); });
    }

    // QtTest runs this after every test function and every data row, so one QML warning fails a
    // test whose own checks all passed.
    void cleanup() { QVERIFY2(m_messages->messages().isEmpty(), qPrintable(m_messages->messages().join(u'\n'))); }

    void cleanupTestCase()
    {
        // The service goes first, while the engine and the main window it works with still exist;
        // the main window goes last.
        m_windows.reset();
        m_messages.reset();
        delete m_main;
    }

    void showsTheQuestionAndChoices()
    {
        FillChoicesViewModel choices(QStringLiteral("Fill Shop?"), QStringLiteral("Adds 1,000 rows to 3 tables."), true);
        // Set before the window is shown, so that the box has to take its first state from the
        // choices. The back-up choice is left at its default, which gives one box of each state to
        // check.
        choices.setReadAfter(true);
        bool closed = false;
        QQuickWindow *dialog = show(&choices, closed);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Fill Shop?"));
        QCOMPARE(dialog->width(), 600);
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(dialog->transientParent(), m_main);
        QCOMPARE(item(dialog, "Heading")->property("text").toString(), QStringLiteral("Fill Shop?"));
        QCOMPARE(item(dialog, "Detail")->property("text").toString(), QStringLiteral("Adds 1,000 rows to 3 tables."));
        QCOMPARE(item(dialog, "BackUpNote")->property("text").toString(), choices.backUpNote());
        // The height follows the content: the buttons sit inside the window.
        QQuickItem *fill = item(dialog, "FillButton");
        // Maps the button's lower edge to window coordinates and compares it with the window's
        // height. A height that did not grow with the text would leave the button cut off.
        QVERIFY(fill->mapToScene(QPointF(0, fill->height())).y() <= dialog->height());
        QQuickItem *backUp = item(dialog, "BackUpBox");
        QQuickItem *readAfter = item(dialog, "ReadAfterBox");
        QVERIFY(backUp->isEnabled());
        QCOMPARE(backUp->property("checked").toBool(), false);
        QCOMPARE(readAfter->property("checked").toBool(), true);
        // Ticking writes back to the choices.
        QVERIFY(vintrell::testing::Click(dialog, QStringLiteral("BackUpBox")));
        QVERIFY(choices.backUp());
        // This box started ticked, so the click clears it. Together with the click before, both
        // directions of the write-back are covered.
        QVERIFY(vintrell::testing::Click(dialog, QStringLiteral("ReadAfterBox")));
        QVERIFY(!choices.readAfter());
        dialog->close();
        // The service's wait ends through the event loop, not inside close(), so the flag is
        // polled while events are handled, for 5 seconds at most.
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        QVERIFY(!choices.accepted());
        // The choices keep what was ticked, so the editor can save them as the next defaults.
        QVERIFY(choices.backUp());
    }

    // A server that takes no backup: the box is disabled and stays clear, even when clicked.
    void backUpDisabledWithoutBackups()
    {
        // The last argument, false, says that the server cannot back up; the other tests here pass
        // true.
        FillChoicesViewModel choices(QStringLiteral("Fill Shop?"), QStringLiteral("Adds rows."), false);
        bool closed = false;
        QQuickWindow *dialog = show(&choices, closed);
        QVERIFY(dialog);
        QQuickItem *backUp = item(dialog, "BackUpBox");
        QVERIFY(!backUp->isEnabled());
        QCOMPARE(backUp->property("checked").toBool(), false);
        // The click's result is not checked on purpose: what counts is that neither the box nor
        // the choices have changed afterwards.
        vintrell::testing::Click(dialog, QStringLiteral("BackUpBox"));
        QCOMPARE(backUp->property("checked").toBool(), false);
        QVERIFY(!choices.backUp());
        QCOMPARE(item(dialog, "BackUpNote")->property("text").toString(), choices.backUpNote());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
    }

    // An action is either the objectName of a button to click or a lower-case word that
    // onlyFillConfirms handles itself. A new word needs a branch there, or it is taken for an
    // item's name.
    void onlyFillConfirms_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Fill") << QStringLiteral("FillButton") << true;
        QTest::newRow("Cancel") << QStringLiteral("CancelButton") << false;
        // Enter has to close the window without confirming, so a key pressed by habit never starts
        // a fill.
        QTest::newRow("Enter") << QStringLiteral("enter") << false;
        QTest::newRow("Enter on a tick box") << QStringLiteral("enter on box") << false;
        QTest::newRow("Escape") << QStringLiteral("escape") << false;
        QTest::newRow("title bar") << QStringLiteral("close") << false;
    }

    void onlyFillConfirms()
    {
        QFETCH(QString, action);
        QFETCH(bool, accepted);
        FillChoicesViewModel choices(QStringLiteral("Fill Shop?"), QStringLiteral("Adds rows."), true);
        bool closed = false;
        QQuickWindow *dialog = show(&choices, closed);
        QVERIFY(dialog);
        if (action == u"close") {
            dialog->close();
        } else if (action == u"escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (action.startsWith(u"enter")) {
            // The prefix test lets both Enter rows in; only the second moves the focus to a box
            // first. Return must then close the window from there too, or the wait for `closed`
            // runs out.
            if (action == u"enter on box")
                item(dialog, "ReadAfterBox")->forceActiveFocus();
            QTest::keyClick(dialog, Qt::Key_Return);
        } else {
            QVERIFY(vintrell::testing::Click(dialog, action));
        }
        // Checked before the answer, because accepted() is already false at the start: a window
        // that stayed open would otherwise pass as cancelled.
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        QCOMPARE(choices.accepted(), accepted);
    }

    // The window light and dark, with the back-up choice open.
    void renders()
    {
        FillChoicesViewModel choices(QStringLiteral("Fill Sales on sqlhost?"),
                                     QStringLiteral("Adds 1,250 rows to 3 tables of Sales, in one transaction. "
                                                    "Empties dbo.Orders first."),
                                     true);
        choices.setReadAfter(true);
        bool closed = false;
        QQuickWindow *dialog = show(&choices, closed);
        QVERIFY(dialog);
        // The helper returns its findings as texts, so a failure prints every problem and not just
        // the first.
        const QStringList problems = vintrell::testing::RenderLightAndDark(dialog, QStringLiteral("fill-window"), 600);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        dialog->close();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
    }

    // Names reach the window from the database: a marked-up one shows literally and fetches
    // nothing, and every text item of the window is plain text.
    void textsArePlain()
    {
        vintrell::testing::RequestCounter listener;
        const QString bait = listener.Bait();
        // The bait goes into both the heading and the detail, so each of them is tried with
        // markup.
        FillChoicesViewModel choices(bait, QStringLiteral("Adds rows to ") + bait, true);
        bool closed = false;
        QQuickWindow *dialog = show(&choices, closed);
        QVERIFY(dialog);
        QCOMPARE(item(dialog, "Heading")->property("text").toString(), bait);
        const QStringList rich = vintrell::testing::RichTexts(dialog);
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(u'\n')));
        // Guards the check above: an empty list of rich texts would also come from a search that
        // found no texts at all.
        QVERIFY(vintrell::testing::ShownTexts(dialog).size() >= 3);
        // A fetch would reach the listener only after some time, so a count of 0 read at once
        // would prove nothing.
        QTest::qWait(300);
        QCOMPARE(listener.requests(), 0);
        dialog->close();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
    }
};

// Windows need a GUI application object, which this macro creates before it runs the tests.
QTEST_MAIN(FillWindowTest)
#include "fillwindow_qtest.moc"
