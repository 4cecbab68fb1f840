/*
 * Keeps the width of the assistant strip and moves the conversation between the strip and a
 * separate window. The width is loaded once the QML properties are set, changed by dragBy and
 * saved by dragFinished. m_window decides the state: while it is set the strip is 0 wide and drags
 * are ignored. However the window gets hidden, visibleChanged leads to onWindowClosed, which
 * restores the docked width.
 */
#include "app/assistant/assistantdockstate.h"

#include "core/storefile.h"
#include "core/vintrellpaths.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cmath>

namespace vintrell::app {

AssistantDockState::AssistantDockState(QObject *parent)
    : QObject(parent)
    , m_widthFile(DefaultWidthFile())
{
}

AssistantDockState::~AssistantDockState()
{
    if (m_window) {
        // m_window is cleared before close(), so the visibleChanged handler finds no match and
        // onWindowClosed does not run, nor emit signals, during destruction.
        QQuickWindow *window = m_window;
        m_window = nullptr;
        window->close();
        window->deleteLater();
    }
}

QString AssistantDockState::DefaultWidthFile()
{
    static const QString path = QDir(core::VintrellPaths::AppDataFolder()).filePath(QStringLiteral("assistant-dock.txt"));
    return path;
}

std::optional<double> AssistantDockState::ParseWidth(const QString &text)
{
    // The invariant number form: a sign, digits with an optional fraction, an optional exponent;
    // no group separators and nothing else.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // A width below the minimum is rejected, not raised to it: "299.9" gives nothing, while "1e3"
    // gives 1000.
    if (!ok || !std::isfinite(value) || value < SmallestWidth)
        return std::nullopt;
    return value;
}

double AssistantDockState::LoadWidth(const QString &path)
{
    try {
        const std::optional<QByteArray> bytes = core::StoreFile::Read(path);
        if (!bytes)
            return DefaultWidth;
        return ParseWidth(QString::fromUtf8(*bytes)).value_or(DefaultWidth);
    } catch (const core::StoreFileError &) {
        return DefaultWidth;
    }
}

void AssistantDockState::SaveWidth(const QString &path, double width)
{
    // In the default rounding mode a tie goes to the even number, so 412.5 is stored as 412.
    const double whole = std::nearbyint(width);
    try {
        core::StoreFile::Write(path, QString::number(qint64(whole)));
    } catch (const core::StoreFileError &) {
        // The width stays in effect for this run; the next finished drag tries again.
    }
}

double AssistantDockState::Dragged(double current, double dx, std::optional<double> windowWidth)
{
    const double wanted = std::max(SmallestWidth, current - dx);
    if (!windowWidth)
        return wanted;
    // The minimum width wins over the content's room. From 400, dx -50 asks for 450: an 800 wide
    // window allows 440, and a 600 wide one allows 300, not 240.
    return std::min(wanted, std::max(SmallestWidth, *windowWidth - ContentRoom));
}

void AssistantDockState::setHost(QQuickItem *host)
{
    if (m_host == host)
        return;
    // Without this the former host could still close a window that now belongs to the new one.
    if (m_host)
        disconnect(m_host, nullptr, this, nullptr);
    m_host = host;
    if (m_host) {
        connect(m_host, &QQuickItem::visibleChanged, this, &AssistantDockState::closeWhenHidden);
        connect(m_host, &QQuickItem::windowChanged, this, &AssistantDockState::closeWhenHidden);
        // Qt clears QPointers before it emits destroyed, so closeWhenHidden then sees a null host
        // and closes the window.
        connect(m_host, &QObject::destroyed, this, &AssistantDockState::closeWhenHidden);
    }
    emit hostChanged();
}

void AssistantDockState::setAssistant(QObject *assistant)
{
    if (m_assistant == assistant)
        return;
    // An open pop-out window keeps the conversation it was opened with.
    m_assistant = assistant;
    emit assistantChanged();
}

void AssistantDockState::setWindowUrl(const QUrl &url)
{
    if (m_windowUrl == url)
        return;
    m_windowUrl = url;
    emit windowUrlChanged();
}

void AssistantDockState::setWidthFile(const QString &path)
{
    if (m_widthFile == path)
        return;
    m_widthFile = path;
    emit widthFileChanged();
}

void AssistantDockState::componentComplete()
{
    // The QML engine calls this after the initial property values are assigned, so a widthFile set
    // in the view is the one read.
    setWidth(LoadWidth(m_widthFile));
}

void AssistantDockState::setWidth(double width)
{
    if (m_width == width)
        return;
    m_width = width;
    emit widthChanged();
}

void AssistantDockState::dragBy(qreal dx)
{
    if (m_window)
        return;
    std::optional<double> windowWidth;
    if (m_host && m_host->window())
        windowWidth = m_host->window()->width();
    setWidth(Dragged(m_width, dx, windowWidth));
}

void AssistantDockState::dragFinished()
{
    // The strip is 0 wide while popped out; saving that would replace the stored width, and the
    // next load would fall back to 400.
    if (m_window)
        return;
    SaveWidth(m_widthFile, m_width);
}

void AssistantDockState::popOut()
{
    if (m_window) {
        m_window->raise();
        m_window->requestActivate();
        return;
    }
    QQmlEngine *engine = m_host ? qmlEngine(m_host) : qmlEngine(this);
    if (!engine)
        return;
    QQmlComponent component(engine, m_windowUrl);
    QQmlContext *context = m_host ? qmlContext(m_host) : engine->rootContext();
    QObject *made = component.createWithInitialProperties({{QStringLiteral("assistant"), QVariant::fromValue(m_assistant.data())}},
                                                          context);
    auto *window = qobject_cast<QQuickWindow *>(made);
    if (!window) {
        // Covers both a failed creation, where made is null, and a root object that is not a
        // QQuickWindow.
        delete made;
        qWarning("The assistant window could not be made: %s", qPrintable(component.errorString()));
        return;
    }
    m_window = window;
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        // The comparison ignores a window that is no longer the current one.
        if (!visible && window == m_window)
            onWindowClosed();
    });
    // The width must be remembered before the strip collapses, or closing the window would restore
    // 0.
    m_dockedWidth = m_width;
    setWidth(0);
    emit poppedOutChanged();

    QQuickWindow *owner = m_host ? m_host->window() : nullptr;
    if (owner) {
        window->setTransientParent(owner);
        const QRect frame = owner->geometry();
        // The centre of the owner less half the window's own size puts the two centres together.
        window->setPosition(frame.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    window->requestActivate();
}

void AssistantDockState::onWindowClosed()
{
    QQuickWindow *window = m_window;
    // Cleared before the signals below, so that listeners already read poppedOut as false.
    m_window = nullptr;
    if (window) {
        disconnect(window, nullptr, this, nullptr);
        // This runs inside the window's own visibleChanged signal, so deleting it at once would
        // destroy the sender during its emission.
        window->deleteLater();
    }
    setWidth(m_dockedWidth);
    emit poppedOutChanged();
}

void AssistantDockState::closeWhenHidden()
{
    if (!m_window)
        return;
    // close() hides the window, and the visibleChanged handler then does the docking, so no state
    // is changed here.
    if (!m_host || !m_host->isVisible() || !m_host->window())
        m_window->close();
}

} // namespace vintrell::app
