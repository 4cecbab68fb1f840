/*
 * Checks how busy notes and status notes report to the hub of their window, and how a status bar,
 * when the page has one, takes over showing them. The page tests load a small QML window with or
 * without a bar, show it, change the notes through their C++ setters, then read the outcome back
 * from the bar, the hub and the window's cursor. Each page has its own engine and window, so no
 * count or message carries over from one test to the next.
 */
#include "desktop/Status/busynote.h"
#include "desktop/Status/statusbar.h"
#include "desktop/Status/statushub.h"
#include "desktop/Status/statusnote.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

// A statically linked QML plugin has to be referenced like this or its types are not registered;
// the macro must stay outside any namespace to name the right symbol.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell::desktop;

namespace {

// A window with two busy notes and two status notes, with or without a status bar.
QByteArray pageQml(bool withBar)
{
    // The literal stops with Window and ColumnLayout still open, so the bar can be appended as the
    // layout's last child before the two braces close them. The first note has a text and sits
    // inside the section item, where it can be hidden through its parent; the second has neither.
    QByteArray qml = R"(
import QtQuick
import QtQuick.Layouts
import Vintrell.Desktop
Window {
    width: 400; height: 200
    property alias first: first
    property alias second: second
    property alias noteA: noteA
    property alias noteB: noteB
    property alias section: section
    ColumnLayout {
        anchors.fill: parent
        Item {
            id: section
            Layout.fillWidth: true; Layout.preferredHeight: 60
            BusyNote { id: first; text: "Reading"; visible: false }
        }
        BusyNote { id: second; visible: false }
        StatusNote { id: noteA }
        StatusNote { id: noteB }
)";
    if (withBar)
        qml += "        StatusBar { objectName: \"bar\"; Layout.fillWidth: true }\n";
    qml += "    }\n}\n";
    return qml;
}

// Owns one loaded page. The accessors look their item up afresh on each call and dereference the
// window, so they may be used only when creation succeeded.
struct Page
{
    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and QML objects must not outlive their engine.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    explicit Page(bool withBar)
    {
        vintrell::testing::PrepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData(pageQml(withBar), QUrl(QStringLiteral("qrc:/test/Page.qml")));
        // A failed load leaves the window null; the component's errors are then logged, as they
        // are lost once the constructor returns.
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window)
            qWarning() << component.errors();
    }
    // Reads an alias property of the root, so the name must match one declared in the QML; a wrong
    // name or type gives null.
    template <typename T> T *item(const char *name) const
    {
        return qobject_cast<T *>(window->property(name).value<QObject *>());
    }
    BusyNote *first() const { return item<BusyNote>("first"); }
    BusyNote *second() const { return item<BusyNote>("second"); }
    StatusNote *noteA() const { return item<StatusNote>("noteA"); }
    StatusNote *noteB() const { return item<StatusNote>("noteB"); }
    StatusBar *bar() const { return window->findChild<StatusBar *>(QStringLiteral("bar")); }
    StatusHub *hub() const { return StatusHub::Of(window.get()); }
    bool busyPointer() const { return window->cursor().shape() == Qt::BusyCursor; }
};

} // namespace

class StatusTest : public QObject
{
    Q_OBJECT

private slots:
    void statusBarShowsNewestBusyText()
    {
        Page page(true);
        QVERIFY(page.window);
        page.window->show();
        QVERIFY(!page.bar()->busy());
        QCOMPARE(page.bar()->doingText(), QString());
        page.first()->setVisible(true);
        page.second()->setVisible(true);
        QVERIFY(page.bar()->busy());
        // The second note is newer but has no text yet, so the first note's text is shown, while
        // the count still includes both.
        QCOMPARE(page.bar()->doingText(), QStringLiteral("Reading"));
        QCOMPARE(page.hub()->Showing(), 2);
        QVERIFY(page.first()->collapsed());
        QVERIFY(page.second()->collapsed());
        // A newer note with a text wins; one without text is skipped.
        page.second()->setText(QStringLiteral("Listing databases"));
        QCOMPARE(page.bar()->doingText(), QStringLiteral("Listing databases"));
        page.second()->setText(QStringLiteral("  "));
        QCOMPARE(page.bar()->doingText(), QStringLiteral("Reading"));
        page.first()->setVisible(false);
        // Only the note with a blank text is left, so the bar shows its general wording and stays
        // busy.
        QCOMPARE(page.bar()->doingText(), QStringLiteral("Working..."));
        page.second()->setVisible(false);
        QVERIFY(!page.bar()->busy());
        QCOMPARE(page.bar()->doingText(), QString());
        QCOMPARE(page.hub()->Showing(), 0);
        QVERIFY(!page.busyPointer());
    }

    void countFollowsEffectiveVisibility_data()
    {
        QTest::addColumn<bool>("withBar");
        QTest::newRow("dialog") << false;
        QTest::newRow("window with a bar") << true;
    }

    void countFollowsEffectiveVisibility()
    {
        QFETCH(bool, withBar);
        Page page(withBar);
        page.window->show();
        BusyNote *note = page.first();
        // The second round catches a count that drifts: a leftover of 1 from the first would give
        // 2 where 1 is expected.
        for (int round = 0; round < 2; ++round) {
            note->setVisible(true);
            QCOMPARE(page.hub()->Showing(), 1);
            QVERIFY(page.busyPointer());
            // Hiding a parent hides the note too.
            page.window->property("section").value<QQuickItem *>()->setVisible(false);
            QCOMPARE(page.hub()->Showing(), 0);
            QVERIFY(!page.busyPointer());
            // The note's own visible flag stayed set while its parent was hidden, so showing the
            // parent alone brings the count back to 1.
            page.window->property("section").value<QQuickItem *>()->setVisible(true);
            QCOMPARE(page.hub()->Showing(), 1);
            note->setVisible(false);
            QCOMPARE(page.hub()->Showing(), 0);
            QVERIFY(!page.busyPointer());
        }
        // Without a bar the note keeps its own look.
        QCOMPARE(note->collapsed(), withBar);
        // A destroyed note gives its count back.
        note->setVisible(true);
        QCOMPARE(page.hub()->Showing(), 1);
        // Deleting the item also detaches it from its QML parent, so the page does not delete it a
        // second time.
        delete note;
        QCOMPARE(page.hub()->Showing(), 0);
        QVERIFY(!page.hub()->IsBusy());
        QVERIFY(!page.busyPointer());
    }

    void statusNoteUnderBarStaysHidden()
    {
        Page page(true);
        page.window->show();
        page.noteA()->setText(QStringLiteral("Saved."));
        QVERIFY(!page.noteA()->isVisible());
        QCOMPARE(page.bar()->messageText(), QStringLiteral("Saved."));
        auto *message = page.bar()->findChild<QQuickItem *>(QStringLiteral("MessageText"));
        QVERIFY(message);
        QCOMPARE(message->property("text").toString(), QStringLiteral("Saved."));
        // The note that took the message over owns it; the first cannot clear it any more.
        page.noteB()->setText(QStringLiteral("Cannot reach the server."));
        page.noteA()->setText(QString());
        QCOMPARE(page.bar()->messageText(), QStringLiteral("Cannot reach the server."));
        page.noteB()->setText(QString());
        QCOMPARE(page.bar()->messageText(), QString());
        QVERIFY(!page.noteB()->isVisible());
    }

    void statusNoteInDialogShowsInPlace()
    {
        Page page(false);
        page.window->show();
        QVERIFY(!page.noteA()->isVisible());
        page.noteA()->setText(QStringLiteral("No databases found."));
        QVERIFY(page.noteA()->isVisible());
        QCOMPARE(page.hub()->Message(), QStringLiteral("No databases found."));
        page.noteA()->setText(QStringLiteral(" "));
        QVERIFY(!page.noteA()->isVisible());
        QCOMPARE(page.hub()->Message(), QString());
    }

    void detachedNoteGivesUpOnlyItsOwnMessage()
    {
        Page page(true);
        page.window->show();
        page.noteA()->setText(QStringLiteral("First"));
        page.noteB()->setText(QStringLiteral("Second"));
        // The older note goes first: its message was already replaced, so the hub must keep the
        // newer one.
        delete page.noteA();
        QCOMPARE(page.hub()->Message(), QStringLiteral("Second"));
        delete page.noteB();
        QCOMPARE(page.hub()->Message(), QString());
    }

    void hubDiesWithItsWindow()
    {
        auto window = std::make_unique<QQuickWindow>();
        // QPointer turns null when the hub is destroyed, so its end can be seen without touching
        // freed memory.
        QPointer<StatusHub> hub = StatusHub::Of(window.get());
        QCOMPARE(StatusHub::Of(window.get()), hub.data());
        window.reset();
        QVERIFY(hub.isNull());
        QCOMPARE(StatusHub::Of(nullptr), nullptr);
    }
};

QTEST_MAIN(StatusTest)
#include "status_qtest.moc"
