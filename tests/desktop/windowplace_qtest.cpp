// A main window opens centred on its screen's working area, frame included, and no larger than
// that area unless its minimum size is; a frame that does not fit starts at the area's top-left.

#include "desktop/windowplace.h"

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QtTest>

using vintrell::desktop::WindowPlace;

namespace {

// What a main window asks for and needs.
const QSize kWanted(1280, 800);
const QSize kMinimum(1040, 480);
// A window manager's frame: a side of 1 and a title bar of 24.
const QMargins kFrame(1, 24, 1, 1);

QRect framed(const QRect &client, const QMargins &frame)
{
    return client.marginsAdded(frame);
}

} // namespace

class WindowPlaceTest : public QObject
{
    Q_OBJECT

private slots:
    void opening_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("big screen") << QRect(0, 0, 1920, 1080) << kFrame << QRect(320, 151, 1280, 800);
        QTest::newRow("1366x768: as high as the area") << QRect(0, 0, 1366, 768) << kFrame
                                                      << QRect(43, 24, 1280, 743);
        QTest::newRow("1280x800: the area's size, frame included") << QRect(0, 0, 1280, 800) << kFrame
                                                                  << QRect(1, 24, 1278, 775);
        QTest::newRow("1040x480: the minimum, its frame at the top-left") << QRect(0, 0, 1040, 480) << kFrame
                                                                         << QRect(1, 24, 1040, 480);
        QTest::newRow("a panel reserving a strip at the top") << QRect(0, 30, 1366, 738) << kFrame
                                                              << QRect(43, 54, 1280, 713);
        QTest::newRow("a panel reserving a strip at the left") << QRect(48, 0, 1232, 800) << kFrame
                                                               << QRect(49, 24, 1230, 775);
        QTest::newRow("work area offset on a second screen") << QRect(1920, 100, 1600, 900) << kFrame
                                                             << QRect(2080, 161, 1280, 800);
        QTest::newRow("offset and smaller than the minimum") << QRect(100, 50, 1000, 400) << kFrame
                                                             << QRect(101, 74, 1040, 480);
        QTest::newRow("no frame known yet") << QRect(0, 0, 1366, 768) << QMargins() << QRect(43, 0, 1280, 768);
    }

    void opening()
    {
        QFETCH(QRect, area);
        QFETCH(QMargins, frame);
        QFETCH(QRect, expected);
        const QRect client = WindowPlace::Opening(kWanted, kMinimum, area, frame);
        QCOMPARE(client, expected);

        // What each row shows, said once for all of them: never below the minimum nor above the
        // wanted size; a frame that fits lies on the area with equal room on either side (a
        // pixel apart at most), and one that does not starts at the area's top-left.
        QVERIFY(client.width() >= kMinimum.width() && client.height() >= kMinimum.height());
        QVERIFY(client.width() <= kWanted.width() && client.height() <= kWanted.height());
        const QRect outer = framed(client, frame);
        if (outer.width() <= area.width()) {
            QVERIFY(outer.left() >= area.left() && outer.right() <= area.right());
            QVERIFY(qAbs((outer.left() - area.left()) - (area.right() - outer.right())) <= 1);
        } else {
            QCOMPARE(outer.left(), area.left());
        }
        if (outer.height() <= area.height()) {
            QVERIFY(outer.top() >= area.top() && outer.bottom() <= area.bottom());
            QVERIFY(qAbs((outer.top() - area.top()) - (area.bottom() - outer.bottom())) <= 1);
        } else {
            QCOMPARE(outer.top(), area.top());
        }
    }

    // A window it is attached to opens where the geometry says for its screen, whether it fits
    // (centred) or not (the area's size, down to the minimum).
    void placesTheWindowItIsAttachedTo_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("fits") << QSize(400, 300) << QSize(200, 100);
        QTest::newRow("larger than the screen") << QSize(4000, 3000) << QSize(200, 100);
        QTest::newRow("minimum larger than the screen") << QSize(4000, 3000) << QSize(3000, 2000);
    }

    void placesTheWindowItIsAttachedTo()
    {
        QFETCH(QSize, wanted);
        QFETCH(QSize, minimum);
        QWindow window;
        window.resize(wanted);
        window.setMinimumSize(minimum);
        WindowPlace::Attach(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 5000));
        const QRect area = window.screen()->availableGeometry();
        const QRect expected = WindowPlace::Opening(wanted, minimum, area, window.frameMargins());
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), expected, 5000);
        QVERIFY(expected.size() != wanted || area.contains(framed(expected, window.frameMargins())));
    }
};

QTEST_MAIN(WindowPlaceTest)
#include "windowplace_qtest.moc"
