#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace vintrell::app {

/// Scrolls one Flickable for the editor's area: by the mouse wheel, and so that a control that
/// takes the keyboard focus inside it is seen whole, in every inner list it sits in and then in
/// the area. Works on any Flickable through its properties (contentX, contentY, originX, originY,
/// contentWidth, contentHeight, contentItem), so it needs nothing private of Qt Quick.
class ScrollFollower : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *area READ area WRITE setArea NOTIFY areaChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)

public:
    /// The pixels one notch of a mouse wheel moves: three lines of text, as other programs do.
    static constexpr qreal Notch = 60;

    explicit ScrollFollower(QObject *parent = nullptr) : QObject(parent) { }

    QQuickItem *area() const { return m_area; }
    void setArea(QQuickItem *area);
    /// Room kept between a shown control and the edge of the list that shows it.
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);

    /// Shows `item` in every Flickable between it and the area, the innermost first, then in the
    /// area; nothing for an item outside the area.
    Q_INVOKABLE void reveal(QQuickItem *item) const;
    /// Scrolls the area by one wheel turn: a touchpad gives pixels, a wheel eighths of a degree,
    /// 120 to a notch; Shift turns the wheel sideways.
    Q_INVOKABLE void wheel(QPointF angleDelta, QPointF pixelDelta, int modifiers) const;

    /// `position` held between the start and the last position that still shows content.
    static qreal Held(qreal position, qreal size, qreal room);

signals:
    void areaChanged();
    void marginChanged();

private:
    void show(QQuickItem *flick, const QQuickItem *item) const;

    QPointer<QQuickItem> m_area;
    qreal m_margin = 12;
};

} // namespace vintrell::app
