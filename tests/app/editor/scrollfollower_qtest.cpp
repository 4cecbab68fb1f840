// The editor area's scrolling on its own: a revealed control ends up whole inside every list
// around it and inside the area, a control outside the area moves nothing, and the wheel moves
// the area by notches or pixels and stops at its ends.

#include "app/editor/scrollfollower.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtTest/QtTest>

#include <memory>

using vintrell::app::ScrollFollower;

namespace {

// An area of 200×100 over content of 400×1000, holding a list of 100×80 whose content is 100×600,
// with a box at the list's bottom, and a box of the area's content below the fold.
const char *const Layout = R"(
import QtQuick
Item {
    width: 200; height: 100
    Flickable {
        objectName: "area"; width: 200; height: 100; contentWidth: 400; contentHeight: 1000
        Flickable {
            objectName: "list"; y: 300; x: 250; width: 100; height: 80; contentWidth: 100; contentHeight: 600
            Item { objectName: "inList"; y: 500; width: 50; height: 30 }
        }
        Item { objectName: "below"; y: 700; x: 20; width: 50; height: 20 }
    }
    Item { objectName: "outside"; y: 50; width: 10; height: 10 }
}
)";

struct Scene
{
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickItem *item(const char *name) const { return root->findChild<QQuickItem *>(QLatin1String(name)); }
};

std::unique_ptr<Scene> makeScene()
{
    auto scene = std::make_unique<Scene>();
    QQmlComponent component(&scene->engine);
    component.setData(Layout, QUrl());
    scene->root.reset(component.create());
    if (!scene->root)
        qWarning() << component.errors();
    return scene;
}

// Whether `item` lies whole inside the visible part of `flick`.
bool shownIn(const QQuickItem *flick, const QQuickItem *item)
{
    const QRectF box = item->mapRectToItem(flick, QRectF(0, 0, item->width(), item->height()));
    return QRectF(0, 0, flick->width(), flick->height()).contains(box);
}

} // namespace

class ScrollFollowerTest : public QObject
{
    Q_OBJECT

private slots:
    void revealShowsTheControlInEveryListAroundIt()
    {
        const auto scene = makeScene();
        QVERIFY(scene->root);
        QQuickItem *area = scene->item("area");
        QQuickItem *list = scene->item("list");
        ScrollFollower follower;
        follower.setArea(area);

        follower.reveal(scene->item("inList"));
        QVERIFY(shownIn(list, scene->item("inList")));
        QVERIFY(shownIn(area, scene->item("inList")));
        // The list moved by the least that shows the box with the margin below it.
        QCOMPARE(list->property("contentY").toReal(), 500 + 30 + follower.margin() - 80);

        follower.reveal(scene->item("below"));
        QVERIFY(shownIn(area, scene->item("below")));
        QCOMPARE(area->property("contentX").toReal(), 20 - follower.margin());

        // Back up: the box above the view comes in at its top, with the margin.
        scene->item("inList")->setY(10);
        follower.reveal(scene->item("inList"));
        QCOMPARE(list->property("contentY").toReal(), 0.0);
        QVERIFY(shownIn(list, scene->item("inList")));
    }

    void revealLeavesAControlOutsideTheAreaAlone()
    {
        const auto scene = makeScene();
        QVERIFY(scene->root);
        QQuickItem *area = scene->item("area");
        area->setProperty("contentY", 40);
        ScrollFollower follower;
        follower.setArea(area);
        follower.reveal(scene->item("outside"));
        follower.reveal(nullptr);
        QCOMPARE(area->property("contentY").toReal(), 40.0);
    }

    void wheelMovesTheAreaAndStopsAtItsEnds_data()
    {
        QTest::addColumn<QPointF>("angle");
        QTest::addColumn<QPointF>("pixels");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("turns");
        QTest::addColumn<qreal>("x");
        QTest::addColumn<qreal>("y");
        QTest::newRow("one notch down") << QPointF(0, -120) << QPointF() << 0 << 1 << 0.0 << ScrollFollower::Notch;
        QTest::newRow("touchpad pixels") << QPointF(0, -120) << QPointF(0, -7) << 0 << 1 << 0.0 << 7.0;
        QTest::newRow("held at the bottom") << QPointF(0, -120) << QPointF() << 0 << 40 << 0.0 << 900.0;
        QTest::newRow("up from the top stays") << QPointF(0, 120) << QPointF() << 0 << 3 << 0.0 << 0.0;
        QTest::newRow("shift goes sideways") << QPointF(0, -120) << QPointF() << int(Qt::ShiftModifier) << 1
                                             << ScrollFollower::Notch << 0.0;
        QTest::newRow("held at the right") << QPointF(0, -120) << QPointF() << int(Qt::ShiftModifier) << 10 << 200.0
                                           << 0.0;
    }

    void wheelMovesTheAreaAndStopsAtItsEnds()
    {
        QFETCH(QPointF, angle);
        QFETCH(QPointF, pixels);
        QFETCH(int, modifiers);
        QFETCH(int, turns);
        QFETCH(qreal, x);
        QFETCH(qreal, y);
        const auto scene = makeScene();
        QVERIFY(scene->root);
        QQuickItem *area = scene->item("area");
        ScrollFollower follower;
        follower.setArea(area);
        for (int i = 0; i < turns; ++i)
            follower.wheel(angle, pixels, modifiers);
        QCOMPARE(area->property("contentX").toReal(), x);
        QCOMPARE(area->property("contentY").toReal(), y);
    }
};

QTEST_MAIN(ScrollFollowerTest)
#include "scrollfollower_qtest.moc"
