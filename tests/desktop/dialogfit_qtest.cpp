// Dialogs follow their content's height through the dialog host: the size limits a window
// manager goes by change before the size does, the window stays on its screen, and content
// taller than the screen scrolls.

#include "desktop/dialogfit.h"
#include "desktop/dialoghost.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtGui/QScreen>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using vintrell::desktop::DialogFit;
using vintrell::desktop::DialogHost;

namespace {

// The growing dialog's model: how many lines it shows.
class Lines : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int lines MEMBER lines NOTIFY linesChanged)

public:
    int lines = 0;
    void set(int count)
    {
        lines = count;
        emit linesChanged();
    }

signals:
    void linesChanged();
};

const QUrl kGrowing = QUrl::fromLocalFile(QStringLiteral(DATA_DIR "/GrowingDialog.qml"));

} // namespace

class DialogFitTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;

    std::unique_ptr<QQuickWindow> show(Lines &model)
    {
        std::unique_ptr<QQuickWindow> window(DialogHost::Create(m_engine.get(), kGrowing, &model, QVariant()));
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get(), 5000))
            return nullptr;
        return window;
    }

    // The dialog's scroll bar and its handle are drawn (the style fades a bar in only while it
    // moves unless it is always on).
    static bool scrollBarShown(QQuickWindow *window)
    {
        auto *bar = window->findChild<QQuickItem *>(QStringLiteral("DialogScrollBar"));
        if (!bar || !bar->isVisible() || bar->width() <= 0)
            return false;
        auto *handle = bar->property("contentItem").value<QQuickItem *>();
        return handle && QTest::qWaitFor([handle] { return handle->opacity() >= 1.0; }, 2000);
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<QQmlEngine>();
        vintrell::testing::PrepareEngine(*m_engine);
    }

    void cleanupTestCase() { m_engine.reset(); }

    void fittedHeight_data()
    {
        QTest::addColumn<double>("wanted");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<int>("expected");
        const QRect screen(0, 0, 1280, 800);
        QTest::newRow("fits") << 412.0 << screen << QMargins(1, 24, 1, 1) << 412;
        QTest::newRow("a fraction rounds up") << 412.2 << screen << QMargins() << 413;
        QTest::newRow("taller than the area, without a frame yet") << 900.0 << screen << QMargins() << 800;
        QTest::newRow("taller than the area less its frame") << 790.0 << screen << QMargins(1, 24, 1, 1) << 775;
        QTest::newRow("a panel at the top") << 790.0 << QRect(0, 30, 1280, 770) << QMargins(0, 20, 0, 0) << 750;
        QTest::newRow("no screen known") << 900.0 << QRect() << QMargins(0, 20, 0, 0) << 900;
        QTest::newRow("nothing asked") << 0.0 << screen << QMargins() << 1;
    }

    void fittedHeight()
    {
        QFETCH(double, wanted);
        QFETCH(QRect, area);
        QFETCH(QMargins, frame);
        QFETCH(int, expected);
        QCOMPARE(DialogFit::FittedHeight(wanted, area, frame), expected);
    }

    void onArea_data()
    {
        QTest::addColumn<QRect>("client");
        QTest::addColumn<QPoint>("expected");
        // A working area below a 30-high panel, and a frame with a 24-high title bar.
        QTest::newRow("inside stays") << QRect(100, 100, 400, 300) << QPoint(100, 100);
        QTest::newRow("title bar above the area") << QRect(100, 40, 400, 300) << QPoint(100, 54);
        QTest::newRow("below the bottom") << QRect(100, 600, 400, 300) << QPoint(100, 499);
        QTest::newRow("past the right edge") << QRect(1000, 100, 400, 300) << QPoint(879, 100);
        QTest::newRow("left of the left edge") << QRect(-50, 100, 400, 300) << QPoint(1, 100);
        QTest::newRow("taller than the area keeps its top on it") << QRect(100, 100, 400, 900) << QPoint(100, 54);
    }

    void onArea()
    {
        QFETCH(QRect, client);
        QFETCH(QPoint, expected);
        QCOMPARE(DialogFit::OnArea(client, QRect(0, 30, 1280, 770), QMargins(1, 24, 1, 1)), expected);
    }

    // Growing and shrinking: the limits allow each new size before the window asks for it, and
    // every control stays inside the window.
    void followsItsContent_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("grows") << 0 << 6;
        QTest::newRow("shrinks") << 6 << 1;
    }

    void followsItsContent()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        Lines model;
        model.set(from);
        auto window = show(model);
        QVERIFY(window);
        QCOMPARE(window->height(), qCeil(window->property("fitHeight").toDouble()));
        QCOMPARE(window->minimumSize(), window->size());
        QCOMPARE(window->maximumSize(), window->size());
        const int before = window->height();

        vintrell::testing::SizeLimitWatch watch(window.get());
        model.set(to);
        QTRY_VERIFY(to > from ? window->height() > before : window->height() < before);
        QTRY_COMPARE(window->height(), qCeil(window->property("fitHeight").toDouble()));
        QCOMPARE(window->width(), 400);
        QCOMPARE(window->minimumSize(), window->size());
        QCOMPARE(window->maximumSize(), window->size());
        const QStringList problems = watch.problems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QTest::qWait(50);
        const QStringList outside = vintrell::testing::ItemsOutside(window.get());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u'\n')));
        QVERIFY(!window->findChild<QQuickItem *>(QStringLiteral("DialogScroller"))->property("interactive").toBool());
        QVERIFY(!scrollBarShown(window.get()));
    }

    // Content taller than the screen: the window stops at the working area and stays on it, and
    // the content scrolls down to the last control.
    void tallerThanTheScreenScrolls()
    {
        Lines model;
        model.set(2);
        auto window = show(model);
        QVERIFY(window);
        model.set(80);
        const QRect area = window->screen()->availableGeometry();
        QTRY_COMPARE(window->height(), area.height() - window->frameMargins().top() - window->frameMargins().bottom());
        QVERIFY(window->property("fitHeight").toDouble() > window->height());
        QTRY_VERIFY(area.contains(window->frameGeometry()));
        auto *scroller = window->findChild<QQuickItem *>(QStringLiteral("DialogScroller"));
        QVERIFY(scroller->property("interactive").toBool());
        QCOMPARE(scroller->property("contentHeight").toDouble(), window->property("fitHeight").toDouble());
        // The scroll bar is drawn before anything moves: its handle shows that there is more.
        QVERIFY(scrollBarShown(window.get()));
        scroller->setProperty("contentY", scroller->property("contentHeight").toDouble() - scroller->height());
        QTest::qWait(50);
        auto *close = window->findChild<QQuickItem *>(QStringLiteral("CloseButton"));
        const QRectF shown = close->mapRectToScene(QRectF(0, 0, close->width(), close->height()));
        QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(shown), qPrintable(QDebug::toString(shown)));
    }
};

QTEST_MAIN(DialogFitTest)
#include "dialogfit_qtest.moc"
