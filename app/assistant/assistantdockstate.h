#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace vintrell::app {

/// The rules of the assistant dock at the main window's right edge, for its view: the width read
/// from and saved to "assistant-dock.txt", the drag clamp, and the two states, docked (the strip
/// shows the panel) and popped out (the strip is 0 wide and the conversation shows in a window of
/// its own, owned by the dock's window). Lives on the UI thread as long as the dock's view.
class AssistantDockState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The dock's item: its window is the pop-out window's owner, hiding it or taking it out of
    /// its window closes the pop-out window.
    Q_PROPERTY(QQuickItem *host READ host WRITE setHost NOTIFY hostChanged)
    /// The conversation a new pop-out window shows.
    Q_PROPERTY(QObject *assistant READ assistant WRITE setAssistant NOTIFY assistantChanged)
    /// The view of the pop-out window; it has an `assistant` property and closes itself on Dock.
    Q_PROPERTY(QUrl windowUrl READ windowUrl WRITE setWindowUrl NOTIFY windowUrlChanged)
    /// Where the width lives; read once, when the view is complete.
    Q_PROPERTY(QString widthFile READ widthFile WRITE setWidthFile NOTIFY widthFileChanged)
    /// The strip's width: the loaded or dragged width, 0 while popped out.
    Q_PROPERTY(qreal width READ width NOTIFY widthChanged)
    Q_PROPERTY(bool poppedOut READ poppedOut NOTIFY poppedOutChanged)
    Q_PROPERTY(QQuickWindow *popOutWindow READ popOutWindow NOTIFY poppedOutChanged)

public:
    static constexpr double DefaultWidth = 400;
    static constexpr double SmallestWidth = 300;
    /// What the main window's content keeps beside the strip while dragging.
    static constexpr double ContentRoom = 360;

    explicit AssistantDockState(QObject *parent = nullptr);
    /// Closes a pop-out window that is still open.
    ~AssistantDockState() override;

    /// The app-data folder's "assistant-dock.txt", made once.
    static QString DefaultWidthFile();
    /// The stored width: a trimmed invariant number, finite and at least 300, used unrounded;
    /// nothing for anything else.
    static std::optional<double> ParseWidth(const QString &text);
    /// The width to start with: the file's width, or 400 when the file is missing, unreadable or
    /// holds no usable width. Never throws.
    static double LoadWidth(const QString &path);
    /// Writes the width rounded half to even as digits alone; a failed write is ignored (the
    /// width stays for this run, the file keeps what it had).
    static void SaveWidth(const QString &path, double width);
    /// The width after a drag step `dx` (leftwards widens) in a window `windowWidth` wide, or in
    /// no window.
    static double Dragged(double current, double dx, std::optional<double> windowWidth);

    QQuickItem *host() const { return m_host; }
    void setHost(QQuickItem *host);
    QObject *assistant() const { return m_assistant; }
    void setAssistant(QObject *assistant);
    const QUrl &windowUrl() const { return m_windowUrl; }
    void setWindowUrl(const QUrl &url);
    const QString &widthFile() const { return m_widthFile; }
    void setWidthFile(const QString &path);
    qreal width() const { return m_width; }
    bool poppedOut() const { return m_window != nullptr; }
    QQuickWindow *popOutWindow() const { return m_window; }
    /// The width the strip returns to when the pop-out window closes.
    qreal dockedWidth() const { return m_dockedWidth; }

    /// A drag step of the handle; the strip follows at once.
    Q_INVOKABLE void dragBy(qreal dx);
    /// The end of a drag, changed or not: saves the width.
    Q_INVOKABLE void dragFinished();
    /// Shows the conversation in a window of its own, or brings the open one to the front.
    Q_INVOKABLE void popOut();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void hostChanged();
    void assistantChanged();
    void windowUrlChanged();
    void widthFileChanged();
    void widthChanged();
    void poppedOutChanged();

private:
    void setWidth(double width);
    void onWindowClosed();
    void closeWhenHidden();

    QPointer<QQuickItem> m_host;
    QPointer<QObject> m_assistant;
    QUrl m_windowUrl;
    QString m_widthFile;
    double m_width = DefaultWidth;
    double m_dockedWidth = DefaultWidth;
    QPointer<QQuickWindow> m_window;
};

} // namespace vintrell::app
