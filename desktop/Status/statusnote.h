#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace vintrell::desktop {

class StatusHub;

/// A status message where it belongs on a page. It reports its text to its window's hub; in a
/// window with a status bar it stays hidden and the bar shows the text, elsewhere its QML
/// (`StatusNote`) shows the text in place while it is not blank.
class StatusNote : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StatusNoteBase)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit StatusNote(QQuickItem *parent = nullptr);
    ~StatusNote() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    /// The hub it reports to, or none while it is outside a window.
    StatusHub *hub() const;

signals:
    void textChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void attach(QQuickWindow *window);
    void detach();
    void place();

    QString m_text;
    QPointer<StatusHub> m_hub;
    QMetaObject::Connection m_hubConnection;
};

} // namespace vintrell::desktop
