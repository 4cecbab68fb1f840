#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace vintrell::desktop {

class StatusHub;

/// Marks work in progress where it happens. While it is in a window and visible (its parents
/// too), it counts against that window: the window shows the busy pointer and its hub lists the
/// note. In a window with a status bar it collapses for good and the bar shows its text; in
/// other windows its QML (`BusyNote`) shows a running bar and the text.
class BusyNote : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(BusyNoteBase)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY textChanged)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY collapsedChanged)

public:
    explicit BusyNote(QQuickItem *parent = nullptr);
    ~BusyNote() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    /// The text is not blank: the note's text is shown.
    bool hasText() const;
    /// It gave its look to a status bar; it still counts.
    bool collapsed() const { return m_collapsed; }
    /// The window it counts against now, or none.
    QQuickWindow *countedWindow() const;

signals:
    void textChanged();
    void collapsedChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void recount();
    void release();
    void onHubChanged();

    QString m_text;
    bool m_collapsed = false;
    QPointer<QQuickWindow> m_counted;
    QPointer<StatusHub> m_hub;
    QMetaObject::Connection m_hubConnection;
};

} // namespace vintrell::desktop
