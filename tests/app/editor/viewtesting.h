#pragma once

// What the fill editor's view tests share: a walk over the text items of a loaded window, and a
// loopback HTTP listener that counts the requests a view would make for a marked-up name.

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace vintrell::testing {

/// The text items of `window` that show something other than a control's own fixed caption:
/// every `Text` and `TextEdit`, except placeholders and the captions of buttons and tick boxes.
inline QList<QQuickItem *> ShownTexts(QQuickWindow *window)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        pending << item->childItems();
        if (!item->inherits("QQuickText") && !item->inherits("QQuickTextEdit"))
            continue;
        if (item->inherits("QQuickPlaceholderText"))
            continue;
        QQuickItem *parent = item->parentItem();
        if (parent && (parent->inherits("QQuickIconLabel") || parent->inherits("QQuickAbstractButton")))
            continue;
        found << item;
    }
    return found;
}

/// The shown texts that are not plain text, each as "text in ParentClass".
inline QStringList RichTexts(QQuickWindow *window)
{
    QStringList rich;
    for (QQuickItem *item : ShownTexts(window))
        if (item->property("textFormat").toInt() != Qt::PlainText)
            rich << item->property("text").toString() + QStringLiteral(" in ")
                        + QString::fromLatin1(item->parentItem() ? item->parentItem()->metaObject()->className() : "-");
    return rich;
}

/// Listens on a loopback port and counts the connections made to it.
class RequestCounter : public QObject
{
public:
    RequestCounter()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_requests;
                socket->close();
                socket->deleteLater();
            }
        });
    }
    int requests() const { return m_requests; }
    /// A name that, shown as rich text, would fetch an image from this listener.
    QString Bait() const
    {
        return QStringLiteral("<img src=\"http://127.0.0.1:%1/x\">").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
    int m_requests = 0;
};

} // namespace vintrell::testing
