/*
 * Serves a JSON picture of the visible windows over a local socket, one fresh document per
 * connection. The constructor prepares the server and its connection handler, and listening begins
 * only afterwards, at the path taken from the environment. A snapshot goes through the visible
 * top-level windows and walks the Qt Quick item tree or the widget tree of each. Both walks add a
 * parent before its children to one flat array, with rectangles in screen coordinates.
 */
#include "desktop/uiprobe.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QAccessible>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace vintrell::desktop {

namespace {

QJsonObject rectOf(const QRect &rect)
{
    return QJsonObject{{QStringLiteral("x"), rect.x()},
                       {QStringLiteral("y"), rect.y()},
                       {QStringLiteral("w"), rect.width()},
                       {QStringLiteral("h"), rect.height()}};
}

QString typeName(const QObject *object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    // QML types read "Button_QMLTYPE_12" or "QQuickButton"; the driver matches the plain name.
    const qsizetype cut = name.indexOf(QStringLiteral("_QML"));
    // "Button_QMLTYPE_12" has the marker at 6 and becomes "Button". A name without it gives -1 and
    // stays whole, as does one that starts with the marker, which would otherwise end up empty.
    if (cut > 0)
        name.truncate(cut);
    return name;
}

// `path` holds the object names of the item's named ancestors, "/"-joined.
void addItem(const QQuickItem *item, const QString &path, QJsonArray &controls)
{
    // opacity() is the item's own value and not combined with its parents', so the children of a
    // fully transparent item still report theirs. Returning here leaves out the whole subtree.
    if (!item->isVisible() || item->opacity() <= 0.0)
        return;
    const QString objectName = item->objectName();
    // property() gives an invalid variant when the item has no such property, so an item with an
    // empty text still counts as having one.
    const QVariant text = item->property("text");
    const QVariant title = item->property("title");
    // An unnamed item without text or title is left out of the list, but its children are still
    // visited below.
    if (!objectName.isEmpty() || text.isValid() || title.isValid()) {
        const QPointF topLeft = item->mapToGlobal(QPointF(0, 0));
        // The rectangle is rounded outwards to whole pixels: x 10.4 with width 20.2 ends at 30.6
        // and becomes x 10, width 21.
        QJsonObject control{{QStringLiteral("type"), typeName(item)},
                            {QStringLiteral("name"), objectName},
                            {QStringLiteral("rect"), rectOf(QRectF(topLeft, item->size()).toAlignedRect())},
                            {QStringLiteral("enabled"), item->isEnabled()},
                            {QStringLiteral("focused"), item->hasActiveFocus()},
                            {QStringLiteral("path"), path}};
        if (text.canConvert<QString>())
            control.insert(QStringLiteral("text"), text.toString());
        if (title.canConvert<QString>())
            control.insert(QStringLiteral("title"), title.toString());
        const QVariant checked = item->property("checked");
        if (checked.isValid())
            control.insert(QStringLiteral("checked"), checked.toBool());
        const QVariant shortcut = item->property("shortcutText");
        if (shortcut.canConvert<QString>())
            control.insert(QStringLiteral("shortcut"), shortcut.toString());
        const QVariant implicitWidth = item->property("implicitWidth");
        if (implicitWidth.isValid())
            control.insert(QStringLiteral("implicitWidth"), implicitWidth.toDouble());
        controls.append(control);
    }
    // Each named level adds a slash and its name, so "save" inside "toolbar" gets the path
    // "/toolbar" when no other ancestor is named. Unnamed items pass the path on unchanged.
    const QString inner = objectName.isEmpty() ? path : path + QLatin1Char('/') + objectName;
    for (const QQuickItem *child : item->childItems())
        addItem(child, inner, controls);
}

void addWidget(const QWidget *widget, QJsonArray &controls)
{
    if (!widget->isVisible())
        return;
    // Buttons are listed even without an object name; other unnamed widgets are only walked
    // through.
    if (!widget->objectName().isEmpty() || qobject_cast<const QAbstractButton *>(widget)) {
        QJsonObject control{{QStringLiteral("type"), typeName(widget)},
                            {QStringLiteral("name"), widget->objectName()},
                            {QStringLiteral("rect"), rectOf(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()))},
                            {QStringLiteral("enabled"), widget->isEnabled()}};
        const QVariant text = widget->property("text");
        if (text.canConvert<QString>())
            control.insert(QStringLiteral("text"), text.toString());
        controls.append(control);
    }
    for (const QObject *child : widget->children()) {
        // A child that is a window of its own, such as a dialog, is skipped here because
        // Snapshot() reaches it as a top-level widget. Following it would list its controls under
        // the parent's window too.
        if (const auto *childWidget = qobject_cast<const QWidget *>(child); childWidget && !childWidget->isWindow())
            addWidget(childWidget, controls);
    }
}

} // namespace

const char *UiProbe::Variable()
{
    return "VINTRELL_UI_PROBE";
}

UiProbe *UiProbe::StartFromEnvironment(QObject *parent)
{
    // A variable that is set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty(Variable()))
        return nullptr;
    auto *probe = new UiProbe(parent);
    const QString path = qEnvironmentVariable(Variable());
    // Never removes what is at the path: an existing file leaves the probe off.
    if (!probe->m_server->listen(path)) {
        delete probe;
        return nullptr;
    }
    return probe;
}

UiProbe::UiProbe(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    // The option takes effect when the server starts to listen, so it has to be set here, before
    // StartFromEnvironment() calls listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Takes all waiting connections at once; a later signal for one already taken finds null
        // and does nothing.
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // Connected before the disconnect below, which may finish at once; otherwise the
            // socket would stay until the server is deleted.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(Snapshot());
            // Closing waits for the bytes still to be written, so the peer receives the whole
            // document.
            socket->disconnectFromServer();
        }
    });
}

QByteArray UiProbe::Snapshot()
{
    QJsonArray windows;
    QWindow *focused = QGuiApplication::focusWindow();
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        QJsonArray controls;
        if (auto *quick = qobject_cast<QQuickWindow *>(window))
            addItem(quick->contentItem(), QString(), controls);
        // Widgets exist only under a QApplication; with a plain QGuiApplication this part is
        // skipped.
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                // A top-level widget that has no native window yet has a null handle and so
                // matches none of the windows.
                if (widget->windowHandle() == window)
                    addWidget(widget, controls);
            }
        }
        windows.append(QJsonObject{{QStringLiteral("title"), window->title()},
                                   {QStringLiteral("type"), typeName(window)},
                                   {QStringLiteral("active"), window == focused},
                                   {QStringLiteral("modal"), window->modality() != Qt::NonModal},
                                   {QStringLiteral("frame"), rectOf(window->frameGeometry())},
                                   {QStringLiteral("rect"), rectOf(window->geometry())},
                                   {QStringLiteral("controls"), controls}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("windows"), windows}}).toJson(QJsonDocument::Compact);
}

} // namespace vintrell::desktop
