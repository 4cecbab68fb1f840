/*
 * Moves Flickables by reading and writing their properties by name. An item to reveal is first
 * traced up to the area, then each list on the way is scrolled and the area last; a wheel turn
 * shifts the area directly. Both ways pass the new position through Held before writing it, which
 * keeps the view within its content.
 */
#include "app/editor/scrollfollower.h"

#include <QtCore/QList>
#include <QtCore/QRectF>

#include <algorithm>

namespace vintrell::app {

namespace {

qreal real(const QObject *object, const char *name)
{
    return object->property(name).toReal();
}

bool isFlickable(const QQuickItem *item)
{
    return item->inherits("QQuickFlickable");
}

} // namespace

void ScrollFollower::setArea(QQuickItem *area)
{
    if (m_area == area)
        return;
    m_area = area;
    emit areaChanged();
}

void ScrollFollower::setMargin(qreal margin)
{
    if (m_margin == margin)
        return;
    m_margin = margin;
    emit marginChanged();
}

qreal ScrollFollower::Held(qreal position, qreal size, qreal room)
{
    // With size 1000 and room 300, position 900 is held to 700. Content smaller than the room
    // makes size - room negative, so the outer max must come last to bring the result back to 0.
    return std::max<qreal>(0, std::min(position, size - room));
}

void ScrollFollower::reveal(QQuickItem *item) const
{
    if (!item || !m_area)
        return;
    QList<QQuickItem *> lists;
    bool inside = false;
    // Nothing scrolls during this walk: whether the item lies in the area is known only at its
    // end.
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up == m_area) {
            inside = true;
            break;
        }
        if (isFlickable(up))
            lists.append(up);
    }
    if (!inside)
        return;
    // Scrolling an inner list moves the item within the outer ones, so each outer step has to
    // measure it after the inner steps are done.
    for (QQuickItem *list : std::as_const(lists))
        show(list, item);
    show(m_area, item);
}

void ScrollFollower::wheel(QPointF angleDelta, QPointF pixelDelta, int modifiers) const
{
    if (!m_area)
        return;
    // Pixels win when both deltas are given. One notch of 120 gives a step of 60, and since the
    // step is subtracted, contentY goes from 200 to 140.
    const qreal step = pixelDelta.y() != 0 ? pixelDelta.y() : angleDelta.y() / 120 * Notch;
    // Shift changes only the axis that moves; the step still comes from the vertical delta.
    if (modifiers & Qt::ShiftModifier)
        m_area->setProperty("contentX", Held(real(m_area, "contentX") - step, real(m_area, "contentWidth"),
                                             m_area->width()));
    else
        m_area->setProperty("contentY", Held(real(m_area, "contentY") - step, real(m_area, "contentHeight"),
                                             m_area->height()));
}

// Moves `flick` by the least that shows `item` whole (its start when it is larger).
void ScrollFollower::show(QQuickItem *flick, const QQuickItem *item) const
{
    const auto *content = flick->property("contentItem").value<QQuickItem *>();
    if (!content)
        return;
    const QRectF box = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    qreal y = real(flick, "contentY");
    if (box.bottom() + m_margin > y + flick->height())
        y = box.bottom() + m_margin - flick->height();
    // Tested after the far edge so that the start wins for a large item: with a view 300 high,
    // margin 12 and a box from 400 to 800, y first becomes 512 and then 388.
    if (box.top() - m_margin < y)
        y = box.top() - m_margin;
    qreal x = real(flick, "contentX");
    if (box.right() + m_margin > x + flick->width())
        x = box.right() + m_margin - flick->width();
    if (box.left() - m_margin < x)
        x = box.left() - m_margin;
    const qreal originX = real(flick, "originX");
    const qreal originY = real(flick, "originY");
    // The content of a Flickable may start at an origin other than 0, while Held counts from 0, so
    // the origin is taken off first and put back after. With originY -50, a y of -80 becomes -30,
    // is held to 0 and is written as -50.
    flick->setProperty("contentY", originY + Held(y - originY, real(flick, "contentHeight"), flick->height()));
    flick->setProperty("contentX", originX + Held(x - originX, real(flick, "contentWidth"), flick->width()));
}

} // namespace vintrell::app
