#pragma once

#include "desktop/idialogservice.h"

#include <QtGui/QWindow>

#include <functional>

class QQmlEngine;

namespace vintrell::desktop {

/// Asks through the confirm dialog over the window `ownerGetter` names at each question (the
/// start-up passes `WindowRegistry::owner`). With no owner the answer is No and nothing shows.
class DialogService : public IDialogService
{
public:
    DialogService(QQmlEngine *engine, std::function<QWindow *()> ownerGetter);

    QCoro::Task<bool> ConfirmAsync(QString question, QString detail) override;

    /// The address of the confirm dialog in the module.
    static QUrl ConfirmWindowUrl();
    /// The address of the about dialog in the module.
    static QUrl AboutWindowUrl();

private:
    QQmlEngine *m_engine;
    std::function<QWindow *()> m_ownerGetter;
};

} // namespace vintrell::desktop
