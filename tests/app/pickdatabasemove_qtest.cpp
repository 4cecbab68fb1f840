// The picker's move rule: a table over the pure function, then a real window at a scaling of
// 1.5 (QT_SCALE_FACTOR), where Qt places windows in device-independent units.

#include "app/pickdatabasemove.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtTest/QtTest>

using vintrell::app::PickDatabaseMove;

// Checks the picker's move rule in two ways: on plain numbers through NewTop and Shift, and on a
// live QWindow that Attach has been called on. Qt Test runs newTop once for each row that
// newTop_data adds, pairing them by name. The window test relies on the scale factor that main
// puts in the environment before the application object exists.
class PickDatabaseMoveTest : public QObject
{
    Q_OBJECT

private slots:
    void newTop_data()
    {
        QTest::addColumn<double>("oldHeight");
        QTest::addColumn<double>("newHeight");
        QTest::addColumn<double>("scaling");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("expected"); // -1: the window stays
        // Values must be streamed in column order and with the exact column types, hence 400.0
        // rather than 400. Here half the growth of 100 lifts the top from 300 to 250.
        QTest::newRow("400 to 500 at 1") << 400.0 << 500.0 << 1.0 << 300 << 0 << 250;
        QTest::newRow("growth of 120 at 1.5") << 400.0 << 520.0 << 1.5 << 300 << 0 << 210;
        QTest::newRow("growth of 1: half rounds to 0") << 400.0 << 401.0 << 1.0 << 300 << 0 << -1;
        QTest::newRow("growth of 3: 1.5 rounds to 2") << 400.0 << 403.0 << 1.0 << 300 << 0 << 298;
        // Halves round to the even neighbour, so growths of 3 and 5 both give a shift of 2.
        QTest::newRow("growth of 5: 2.5 rounds to 2") << 400.0 << 405.0 << 1.0 << 300 << 0 << 298;
        QTest::newRow("shrinking moves down") << 500.0 << 400.0 << 1.0 << 300 << 0 << 350;
        // An unclamped move would reach 60; the working area's top edge holds it at 100.
        QTest::newRow("stops at the working area") << 400.0 << 500.0 << 1.0 << 110 << 100 << 100;
        QTest::newRow("no working area known") << 400.0 << 500.0 << 1.0 << 10 << INT_MIN << -40;
    }

    void newTop()
    {
        QFETCH(double, oldHeight);
        QFETCH(double, newHeight);
        QFETCH(double, scaling);
        QFETCH(int, top);
        QFETCH(int, area);
        QFETCH(int, expected);
        // INT_MIN in the table stands for an absent working area, because 0 is a real edge.
        const std::optional<int> working = area == INT_MIN ? std::nullopt : std::optional<int>(area);
        const std::optional<int> moved = PickDatabaseMove::NewTop(oldHeight, newHeight, scaling, top, working);
        QCOMPARE(moved.value_or(-1), expected);
    }

    void shift()
    {
        QCOMPARE(PickDatabaseMove::Shift(400, 500, 1), 50);
        QCOMPARE(PickDatabaseMove::Shift(400, 520, 1.5), 90);
        QCOMPARE(PickDatabaseMove::Shift(400, 401, 1), 0);
        QCOMPARE(PickDatabaseMove::Shift(400, 403, 1), 2);
        QCOMPARE(PickDatabaseMove::Shift(403, 400, 1), -2);
    }

    void realWindowAtScale15()
    {
        QWindow window;
        QCOMPARE(window.devicePixelRatio(), 1.5);
        window.setGeometry(100, 400, 640, 400);
        PickDatabaseMove::Attach(&window);
        // Before it has opened: the first layout moves nothing.
        window.resize(640, 420);
        QCOMPARE(window.y(), 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 5000));
        // Later positions are measured from here, as the window system may adjust the position on
        // showing.
        const int top = window.y();
        // 120 units of growth are 180 device pixels; half of it, 90 pixels, is 60 units.
        window.resize(640, 540);
        QTRY_COMPARE_WITH_TIMEOUT(window.y(), top - 60, 5000);
        QCOMPARE(window.x(), 100);
        window.resize(640, 541);
        QTest::qWait(50);
        // One unit is 1.5 pixels; half, 0.75, rounds to 1 pixel, which shows as one unit after
        // rounding.
        QCOMPARE(window.y(), top - 60 - 1);
        window.resize(640, 441);
        QTRY_COMPARE_WITH_TIMEOUT(window.y(), top - 61 + 50, 5000);
    }
};

int main(int argc, char **argv)
{
    // Qt reads this variable while the application object is constructed, so setting it later
    // would leave the ratio unchanged.
    qputenv("QT_SCALE_FACTOR", "1.5");
    QGuiApplication app(argc, argv);
    PickDatabaseMoveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "pickdatabasemove_qtest.moc"
