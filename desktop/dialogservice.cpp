/*
 * Asks a yes-or-no question by awaiting a confirm dialog over the current owner window.
 */
#include "desktop/dialogservice.h"

#include "desktop/ViewModels/confirmviewmodel.h"
#include "desktop/dialoghost.h"

namespace vintrell::desktop {

DialogService::DialogService(QQmlEngine *engine, std::function<QWindow *()> ownerGetter)
    : m_engine(engine), m_ownerGetter(std::move(ownerGetter))
{
}

QUrl DialogService::ConfirmWindowUrl()
{
    return QUrl(QStringLiteral("qrc:/Vintrell/Desktop/Views/ConfirmWindow.qml"));
}

QUrl DialogService::AboutWindowUrl()
{
    return QUrl(QStringLiteral("qrc:/Vintrell/Desktop/Views/AboutWindow.qml"));
}

QCoro::Task<bool> DialogService::ConfirmAsync(QString question, QString detail)
{
    QWindow *owner = m_ownerGetter ? m_ownerGetter() : nullptr;
    if (!owner)
        co_return false;
    // Lives in this coroutine's frame; `ShowAsync` deletes the dialog before it completes, so the
    // bindings go first.
    ConfirmViewModel model(std::move(question), std::move(detail));
    // The `false` is the cancel result: closing by the title bar counts as No.
    const QVariant answer = co_await DialogHost::ShowAsync(m_engine, ConfirmWindowUrl(), &model, owner, false);
    co_return answer.toBool();
}

} // namespace vintrell::desktop
