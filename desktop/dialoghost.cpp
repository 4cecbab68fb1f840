/*
 * Builds a QML dialog together with its host, shows it and lets a coroutine wait for the answer.
 * `Create` ties the two together and `ShowAsync` awaits `finished`. `finish`, `cancel` and the
 * window's close event all meet in `end`, which lets the first of them through and ignores the
 * rest.
 */
#include "desktop/dialoghost.h"

#include "core/error.h"
#include "desktop/dialogfit.h"
#include "desktop/windowregistry.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <qcoro/qcorosignal.h>

namespace vintrell::desktop {

DialogHost::DialogHost(QVariant cancelResult, QObject *parent) : QObject(parent), m_result(std::move(cancelResult)) {}

QQuickWindow *DialogHost::Create(QQmlEngine *engine, const QUrl &url, QObject *model, QVariant cancelResult)
{
    // Made before the window, because the QML gets it as an initial property; until `setParent`
    // below nothing owns it, so the failure path deletes it by hand.
    auto *host = new DialogHost(std::move(cancelResult));
    QQmlComponent component(engine, url);
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("host"), QVariant::fromValue<QObject *>(host)},
         {QStringLiteral("model"), QVariant::fromValue<QObject *>(model)}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        delete object;
        delete host;
        throw core::Error(QStringLiteral("The dialog %1 could not be created: %2")
                              .arg(url.toString(), component.errorString().trimmed()));
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    // From here the window owns the host, and `ShowAsync` finds it again as a direct child.
    host->setParent(window);
    host->m_window = window;
    window->installEventFilter(host);
    DialogFit::Attach(window);
    return window;
}

QCoro::Task<QVariant> DialogHost::ShowAsync(QQmlEngine *engine, QUrl url, QObject *model, QWindow *owner,
                                            QVariant cancelResult, std::function<void(DialogHost *)> prepare)
{
    QQuickWindow *window = Create(engine, url, model, std::move(cancelResult));
    DialogHost *host = window->findChild<DialogHost *>(QString(), Qt::FindDirectChildrenOnly);
    QPointer<DialogHost> guard(host);
    QPointer<QQuickWindow> alive(window);
    if (prepare)
        prepare(host);
    window->setTransientParent(owner);
    window->setModality(Qt::WindowModal);
    window->setFlags(window->flags() | Qt::Dialog);
    // Centred on the owner: an owner at x 100, 800 wide, puts a dialog 300 wide at 100 + 500 / 2 =
    // 350.
    if (owner)
        window->setPosition(owner->x() + (owner->width() - window->width()) / 2,
                            owner->y() + (owner->height() - window->height()) / 2);
    WindowRegistry::instance()->add(window);
    window->show();
    window->requestActivate();
    co_await qCoro(host, &DialogHost::finished);
    // The result is copied out before the window, and the host with it, is deleted.
    QVariant result = guard ? guard->result() : QVariant();
    // At once, not later: the caller's view model may end with this call, and the dialog's
    // bindings must never see it gone. Qt stops the emission that resumed us when the host, a
    // child of the window, is deleted inside it.
    delete alive.data();
    co_return result;
}

void DialogHost::finish(const QVariant &result)
{
    if (m_finished)
        return;
    // Stored before the close, whose event already runs `end` through the filter.
    m_result = result;
    if (auto *window = qobject_cast<QWindow *>(m_window.data()))
        window->close();
    // Does nothing if the close event has ended the dialog; needed when no such event came.
    end();
}

void DialogHost::cancel()
{
    // No result is set: `m_result` has held the cancel result since construction.
    if (auto *window = qobject_cast<QWindow *>(m_window.data()))
        window->close();
    end();
}

bool DialogHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.data() && event->type() == QEvent::Close)
        end();
    return QObject::eventFilter(watched, event);
}

void DialogHost::end()
{
    if (m_finished)
        return;
    m_finished = true;
    // Queued, so the awaiting caller resumes outside the close event and the button's handler.
    QTimer::singleShot(0, this, &DialogHost::finished);
}

} // namespace vintrell::desktop
