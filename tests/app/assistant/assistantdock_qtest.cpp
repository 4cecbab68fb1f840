// The assistant dock: the width file's rules (read, parse, round, write, failures ignored), the
// drag clamp, and the docked and popped-out states of a dock hosted in a test window of its own,
// offscreen.

#include "app/assistant/assistantdockstate.h"
#include "app/assistant/assistantviews.h"
#include "app/assistant/assistantviewmodel.h"
#include "assistant/assistantsecrets.h"
#include "assistant/assistantservice.h"
#include "assistant/assistantsettingsstore.h"
#include "tests/core/support/memorysecretstore.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>
#include <optional>

// Pulls the statically linked QML plugin into this program, so that `import Vintrell.Desktop` in
// the host component resolves.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;
using vintrell::app::AssistantDockState;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// A failing QVERIFY returns from this helper alone: the test is marked as failed, but its caller
// goes on. The bytes reach the disk when `file` is closed on leaving.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// The table-driven tests call the static width functions directly, without a window. The others
// build a host window, then act through the mouse or the dock's state object and compare the
// dock's width with the bytes of the width file. The engine is shared by all tests, while the
// folder, service and model are made anew before each test and each data row, so no stored width
// passes from one to the next.
class AssistantDockTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<assistant::AssistantService> m_service;
    std::unique_ptr<app::AssistantViewModel> m_model;

    // The folder "data" is made in init but the file is not, so a test that writes nothing starts
    // with the default width of 400.
    QString widthFile() const { return m_dir->filePath(QStringLiteral("data/assistant-dock.txt")); }

    // A window `windowWidth` wide holding the dock at its right edge, the way the main window
    // holds it, with the width file of this test.
    std::unique_ptr<QQuickWindow> host(int windowWidth)
    {
        QQmlComponent component(m_engine);
        // The content item is anchored to the dock's left edge, so it gets whatever width the dock
        // leaves. The URL is the base for relative names in this inline text and the name under
        // which its errors are reported.
        component.setData(QByteArrayLiteral(R"(
import QtQuick
import Vintrell.Desktop
AppWindow {
    property alias dock: dock
    height: 700
    Item { objectName: "Content"; anchors.left: parent.left; anchors.right: dock.left; height: parent.height }
    AssistantDock { id: dock; objectName: "Dock"; anchors.right: parent.right; height: parent.height }
}
)"),
                          QUrl(QStringLiteral("qrc:/Views/assistant/DockHost.qml")));
        // The width is passed as an initial property so that the window already has it when its
        // children complete.
        std::unique_ptr<QObject> made(component.createWithInitialProperties({{QStringLiteral("width"), windowWidth}}));
        if (!made) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        auto *window = qobject_cast<QQuickWindow *>(made.release());
        QQuickItem *dockItem = dock(window);
        dockItem->setProperty("widthFile", widthFile());
        dockItem->setProperty("assistant", QVariant::fromValue<QObject *>(m_model.get()));
        // The width is read when the dock's view is complete; read again for this test's file.
        rules(window)->setWidthFile(widthFile());
        rules(window)->componentComplete();
        window->show();
        // Tests send mouse events and read geometry right after this returns, so the window has to
        // be on screen first. Callers check for null.
        if (!QTest::qWaitForWindowExposed(window, 5000))
            return nullptr;
        return std::unique_ptr<QQuickWindow>(window);
    }

    static QQuickItem *dock(QQuickWindow *window) { return window->findChild<QQuickItem *>(QStringLiteral("Dock")); }
    // The state object is looked up by type among the dock's descendants, so it needs no object
    // name.
    static AssistantDockState *rules(QQuickWindow *window) { return dock(window)->findChild<AssistantDockState *>(); }

    // Drags the handle by `dx` in steps of 10, as the pointer does.
    static void drag(QQuickWindow *window, int dx)
    {
        QQuickItem *handle = window->findChild<QQuickItem *>(QStringLiteral("Handle"));
        // The press lands 3 pixels inside the handle. Mouse events take window coordinates, hence
        // the mapping to the scene.
        QPoint at = handle->mapToScene(QPointF(3, 100)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        const int step = dx < 0 ? -10 : 10;
        // The loop ends when `moved` equals `dx` exactly, so `dx` has to be a multiple of 10: -60
        // makes six moves, while 15 would be stepped over. Zero gives a press and release without
        // a move.
        for (int moved = 0; moved != dx; moved += step) {
            at.rx() += step;
            QTest::mouseMove(window, at);
            QTest::qWait(5);
            // The handle travels with the strip's edge, so its position is measured again after
            // each move. Once the clamp holds the strip, the next step starts from the resting
            // handle and not from a pointer that has run ahead.
            at = handle->mapToScene(QPointF(3, 100)).toPoint() + QPoint(0, 0);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    }

private slots:
    void initTestCase()
    {
        // The view types are registered before the engine exists, so that they are known by the
        // time a host component is compiled.
        app::AssistantViews::Register();
        m_engine = new QQmlEngine(this);
        vintrell::testing::PrepareEngine(*m_engine);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Opening a QFile for writing does not create missing folders, so "data" has to be there
        // before a test or the dock writes the width.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("data")));
        auto secrets = std::make_shared<vintrell::testing::MemorySecretStore>();
        m_service = std::make_shared<assistant::AssistantService>(
            assistant::AssistantSettingsStore(m_dir->filePath(QStringLiteral("assistant.json"))),
            assistant::AssistantSecrets(secrets));
        // The copier ignores the text it is given, so copying through this model leaves the
        // clipboard alone.
        m_model = std::make_unique<app::AssistantViewModel>(
            m_service, [] { return assistant::AssistantContext(QStringLiteral("Vintrell SQL Plentor"), {}, {}, {}, {}, {}, {}, {}); },
            app::AssistantViewModel::Copier([](const QString &) {}), std::nullopt);
    }

    void cleanup()
    {
        // The model ends while its folder still exists; resetting the folder then deletes it
        // together with the width file.
        m_model.reset();
        m_dir.reset();
    }

    // An empty optional stands for no file at all, unlike the row with an empty file. Text that is
    // missing, not a plain number, below 300 or not finite gives 400; an accepted number comes
    // back unrounded.
    void theWidthFileIsReadStrictly_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("content");
        QTest::addColumn<double>("width");
        QTest::newRow("no file") << std::optional<QByteArray>() << 400.0;
        QTest::newRow("below the smallest") << std::optional(QByteArray("250")) << 400.0;
        QTest::newRow("the smallest") << std::optional(QByteArray("300")) << 300.0;
        QTest::newRow("spaces and a line end, unrounded") << std::optional(QByteArray(" 512.75\n")) << 512.75;
        // The whole text has to be a number: reading up to the comma would give 1, and skipping
        // the comma would give 1200.
        QTest::newRow("group separator") << std::optional(QByteArray("1,200")) << 400.0;
        QTest::newRow("letters") << std::optional(QByteArray("wide")) << 400.0;
        QTest::newRow("negative") << std::optional(QByteArray("-500")) << 400.0;
        QTest::newRow("exponent") << std::optional(QByteArray("4.5e2")) << 450.0;
        // 1e999 is beyond the range of a double, so it must not come through as an infinite width.
        QTest::newRow("infinite") << std::optional(QByteArray("1e999")) << 400.0;
        QTest::newRow("empty") << std::optional(QByteArray("")) << 400.0;
        // The literal is split after the mark because a hex escape takes every hex digit that
        // follows; "\xBF500" would be read as one escape.
        QTest::newRow("a byte-order mark") << std::optional(QByteArray("\xEF\xBB\xBF" "500")) << 500.0;
    }

    void theWidthFileIsReadStrictly()
    {
        QFETCH(std::optional<QByteArray>, content);
        QFETCH(double, width);
        if (content)
            writeBytes(widthFile(), *content);
        QCOMPARE(AssistantDockState::LoadWidth(widthFile()), width);
    }

    void aFolderInPlaceOfTheFileGivesTheDefaultAndIsNotWritten()
    {
        // A folder with the file's name makes opening it fail for reading and for writing alike.
        // Loading must then give the default, and saving must return quietly and leave the folder
        // in place.
        QVERIFY(QDir().mkpath(widthFile()));
        QCOMPARE(AssistantDockState::LoadWidth(widthFile()), 400.0);
        AssistantDockState::SaveWidth(widthFile(), 500);
        QVERIFY(QFileInfo(widthFile()).isDir());
    }

    // A tie goes to the even neighbour: 412.5 becomes 412 and 413.5 becomes 414. 412.51 is no tie
    // and goes up to 413.
    void theWidthIsWrittenRoundedHalfToEven_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("412.5") << 412.5 << QByteArray("412");
        QTest::newRow("413.5") << 413.5 << QByteArray("414");
        // The default number format with six significant digits would write this one as
        // 1.23457e+06.
        QTest::newRow("a large one, digits alone") << 1234567.0 << QByteArray("1234567");
        QTest::newRow("412.51") << 412.51 << QByteArray("413");
    }

    void theWidthIsWrittenRoundedHalfToEven()
    {
        QFETCH(double, width);
        QFETCH(QByteArray, written);
        AssistantDockState::SaveWidth(widthFile(), width);
        QCOMPARE(fileBytes(widthFile()), written);
        // Reading the file back shows that both functions agree on the format; the result is the
        // rounded width, 412 where 412.5 was saved.
        QCOMPARE(AssistantDockState::LoadWidth(widthFile()), written.toDouble());
    }

    // The dock lies at the right edge, so a move to the left has a negative `dx` and widens it:
    // 400 - (-20) = 420.
    void dragsAreClamped_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("dx");
        QTest::addColumn<std::optional<double>>("window");
        QTest::addColumn<double>("width");
        QTest::newRow("left widens") << 400.0 << -20.0 << std::optional(1200.0) << 420.0;
        QTest::newRow("right narrows") << 400.0 << 20.0 << std::optional(1200.0) << 380.0;
        QTest::newRow("never below 300") << 310.0 << 50.0 << std::optional(1200.0) << 300.0;
        // The move asks for 901, but the strip gets 640 of the 1000, which leaves 360 for the
        // content.
        QTest::newRow("room for the content") << 900.0 << -1.0 << std::optional(1000.0) << 640.0;
        // Leaving 360 for the content would allow the strip just 240 here; the smallest width of
        // 300 wins over that limit.
        QTest::newRow("a narrow window keeps 300") << 300.0 << -100.0 << std::optional(600.0) << 300.0;
        // Without a window there is no upper limit, so 2000 + 500 stands as 2500.
        QTest::newRow("no window, no largest") << 2000.0 << -500.0 << std::optional<double>() << 2500.0;
    }

    void dragsAreClamped()
    {
        QFETCH(double, current);
        QFETCH(double, dx);
        QFETCH(std::optional<double>, window);
        QFETCH(double, width);
        QCOMPARE(AssistantDockState::Dragged(current, dx, window), width);
    }

    // A stored 900 in a window 1000 wide stands at start; the first drag step clamps it, and the
    // end of the drag writes the width.
    void aStoredWidthStandsUntilTheFirstDrag()
    {
        writeBytes(widthFile(), "900");
        std::unique_ptr<QQuickWindow> window = host(1000);
        QVERIFY(window);
        QCOMPARE(dock(window.get())->width(), 900.0);
        // A drag of 10 is a single move. It asks for 890, which is over the 640 that a window of
        // 1000 allows, so one step is enough to bring the stored width down.
        drag(window.get(), 10);
        QVERIFY2(dock(window.get())->width() <= 640.0, qPrintable(QString::number(dock(window.get())->width())));
        // The file is compared with the width the dock really ended at, written as whole digits.
        QCOMPARE(fileBytes(widthFile()), QByteArray::number(qint64(dock(window.get())->width())));
    }

    void theStripFollowsTheHandle()
    {
        std::unique_ptr<QQuickWindow> window = host(1200);
        QVERIFY(window);
        QCOMPARE(dock(window.get())->width(), 400.0);
        // Six moves to the left take the default 400 to 460, and the release writes it.
        drag(window.get(), -60);
        QCOMPARE(dock(window.get())->width(), 460.0);
        QCOMPARE(fileBytes(widthFile()), QByteArray("460"));
        // Sixteen moves to the right bring 460 down to 300; the remaining fourteen push against
        // the limit and must change nothing.
        drag(window.get(), 300);
        QCOMPARE(dock(window.get())->width(), 300.0);
        QCOMPARE(fileBytes(widthFile()), QByteArray("300"));
    }

    void inANarrowWindowTheStripStaysAt300()
    {
        std::unique_ptr<QQuickWindow> window = host(600);
        QVERIFY(window);
        // The strip starts at the default 400. The first move asks for 410, but in a window of 600
        // the clamp gives 300, and the nine further moves to the left must not widen it again.
        drag(window.get(), -100);
        QCOMPARE(dock(window.get())->width(), 300.0);
    }

    // Pop out, a second request, resizes meanwhile, then the title bar's close: the strip comes
    // back at the width it had, and the file is not written.
    void popOutAndCloseByTheTitleBar()
    {
        // A width other than the default 400 shows that the strip later returns to its own width
        // and not to the default.
        writeBytes(widthFile(), "455");
        std::unique_ptr<QQuickWindow> window = host(1200);
        QVERIFY(window);
        AssistantDockState *state = rules(window.get());
        QCOMPARE(dock(window.get())->width(), 455.0);

        state->popOut();
        // The window is there as soon as popOut returns; just its exposure has to be waited for.
        QQuickWindow *popped = state->popOutWindow();
        QVERIFY(popped);
        QVERIFY(QTest::qWaitForWindowExposed(popped, 5000));
        QCOMPARE(popped->title(), QStringLiteral("Vintrell AI Assistant"));
        QCOMPARE(popped->transientParent(), window.get());
        QCOMPARE(popped->width(), 520);
        QCOMPARE(popped->minimumSize(), QSize(320, 400));
        QCOMPARE(popped->property("assistant").value<QObject *>(), m_model.get());
        // While the assistant is popped out, the strip gives up its whole width to the content and
        // its frame is hidden.
        QCOMPARE(dock(window.get())->width(), 0.0);
        QVERIFY(!window->findChild<QQuickItem *>(QStringLiteral("Frame"))->isVisible());
        QQuickItem *panel = popped->findChild<QQuickItem *>(QStringLiteral("Panel"));
        // The panel in the window offers the way back to the dock and no second pop-out; the
        // docked panel does the opposite, as checked at the end.
        QVERIFY(panel->property("canDock").toBool());
        QVERIFY(!panel->property("canPopOut").toBool());

        state->popOut();
        QCOMPARE(state->popOutWindow(), popped);
        // Counting the visible top-level windows by title would also catch a second window that
        // the state object does not report.
        int windows = 0;
        for (QWindow *each : QGuiApplication::topLevelWindows())
            windows += each->title() == QStringLiteral("Vintrell AI Assistant") && each->isVisible();
        QCOMPARE(windows, 1);

        // Neither the size of the popped-out window nor that of the main window may find its way
        // into the strip's width.
        popped->resize(700, 800);
        window->resize(1300, 700);
        QVERIFY(popped->close());
        QTRY_VERIFY(!state->poppedOut());
        QCOMPARE(dock(window.get())->width(), 455.0);
        QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("Frame"))->isVisible());
        QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("Panel"))->property("canPopOut").toBool());
        QCOMPARE(fileBytes(widthFile()), QByteArray("455"));
    }

    void theDockButtonBringsTheAssistantBack()
    {
        std::unique_ptr<QQuickWindow> window = host(1200);
        QVERIFY(window);
        AssistantDockState *state = rules(window.get());
        QQuickItem *popOut = window->findChild<QQuickItem *>(QStringLiteral("PopOutButton"));
        QVERIFY(popOut->isVisible());
        QVERIFY(!window->findChild<QQuickItem *>(QStringLiteral("DockButton"))->isVisible());
        // The click goes to a point 5 pixels inside the button, mapped to the window's
        // coordinates. The state is then polled, because the click takes effect through the event
        // loop.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, popOut->mapToScene(QPointF(5, 5)).toPoint());
        QTRY_VERIFY(state->poppedOut());
        QQuickWindow *popped = state->popOutWindow();
        QVERIFY(QTest::qWaitForWindowExposed(popped, 5000));
        QQuickItem *dockButton = popped->findChild<QQuickItem *>(QStringLiteral("DockButton"));
        QVERIFY(dockButton->isVisible());
        QVERIFY(!popped->findChild<QQuickItem *>(QStringLiteral("PopOutButton"))->isVisible());
        QTest::mouseClick(popped, Qt::LeftButton, {}, dockButton->mapToScene(QPointF(5, 5)).toPoint());
        QTRY_VERIFY(!state->poppedOut());
        QCOMPARE(dock(window.get())->width(), 400.0);
    }

    // Switching the assistant off closes the window; switching it on shows the strip at its width.
    void hidingTheDockClosesThePopOut()
    {
        std::unique_ptr<QQuickWindow> window = host(1200);
        QVERIFY(window);
        AssistantDockState *state = rules(window.get());
        // Three moves to the left give 430, so the width checked at the end cannot be the default.
        drag(window.get(), -30);
        state->popOut();
        // A QPointer turns null when its object is destroyed, so the later check proves that the
        // window is deleted and not merely closed.
        QPointer<QQuickWindow> popped = state->popOutWindow();
        QVERIFY(popped && popped->isVisible());
        dock(window.get())->setVisible(false);
        // The state must change at once, while the window itself may be deleted later from the
        // event loop, hence the polling below.
        QVERIFY(!state->poppedOut());
        QTRY_VERIFY(!popped);
        dock(window.get())->setVisible(true);
        QCOMPARE(dock(window.get())->width(), 430.0);
        QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("Frame"))->isVisible());
    }

    void removingTheDockClosesThePopOut()
    {
        std::unique_ptr<QQuickWindow> window = host(1200);
        QVERIFY(window);
        AssistantDockState *state = rules(window.get());
        state->popOut();
        QPointer<QQuickWindow> popped = state->popOutWindow();
        QVERIFY(popped && popped->isVisible());
        // Taking the dock out of its parent item removes it from the scene but does not destroy
        // it, so `state` is still valid for the next check.
        dock(window.get())->setParentItem(nullptr);
        QVERIFY(!state->poppedOut());
        QTRY_VERIFY(!popped);
    }

    void theDockAndItsWindowRender()
    {
        // The collector is made before the host window and asked after both windows have gone, so
        // warnings from loading, rendering and teardown all count.
        vintrell::testing::QmlMessages messages(*m_engine);
        std::unique_ptr<QQuickWindow> window = host(1000);
        QVERIFY(window);
        const QStringList problems = vintrell::testing::RenderLightAndDark(window.get(), QStringLiteral("assistant-dock-host"), 1000);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        rules(window.get())->popOut();
        QQuickWindow *popped = rules(window.get())->popOutWindow();
        // 520 is the width the popped-out window opens with.
        const QStringList windowProblems = vintrell::testing::RenderLightAndDark(popped, QStringLiteral("assistant-window-empty"), 520);
        QVERIFY2(windowProblems.isEmpty(), qPrintable(windowProblems.join(QLatin1Char('\n'))));
        popped->close();
        window.reset();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(AssistantDockTest)
#include "assistantdock_qtest.moc"
