#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QWindow>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>

class QQmlEngine;
class QQuickWindow;

namespace vintrell::desktop {

/// Shows one QML dialog (a `DialogWindow` of `Vintrell.Desktop`) modal over an owner and gives
/// its result when it closes. The dialog sees this object as `host` and its view model as
/// `model`; its buttons call `host.finish(result)`, and the title bar's close gives the cancel
/// result. No nested event loop: the caller awaits.
class DialogHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")

public:
    /// Creates the dialog from `url` with `model`, shows it over `owner` (transient parent,
    /// window modal, centred on the owner, added to the window registry) and completes with the
    /// result once it has closed. `cancelResult` is the result of a close without `finish`.
    /// Throws `core::Error` when the QML cannot be created (the message lists its errors).
    /// `prepare`, when given, runs once the dialog exists and before it shows (for example to end
    /// it on a view-model signal).
    static QCoro::Task<QVariant> ShowAsync(QQmlEngine *engine, QUrl url, QObject *model, QWindow *owner,
                                           QVariant cancelResult, std::function<void(DialogHost *)> prepare = {});

    /// Creates the dialog without showing it (for render checks and tests); the caller owns it.
    static QQuickWindow *Create(QQmlEngine *engine, const QUrl &url, QObject *model, QVariant cancelResult);

    /// Ends the dialog with `result` and closes it.
    Q_INVOKABLE void finish(const QVariant &result);
    /// Ends the dialog with the cancel result and closes it.
    Q_INVOKABLE void cancel();

    QVariant result() const { return m_result; }
    bool isFinished() const { return m_finished; }

signals:
    /// The dialog has closed; `result()` holds its answer.
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit DialogHost(QVariant cancelResult, QObject *parent = nullptr);
    void end();

    QVariant m_result;
    bool m_finished = false;
    // A plain QObject pointer: the host also sees events while the window is being destroyed.
    QPointer<QObject> m_window;
};

} // namespace vintrell::desktop
