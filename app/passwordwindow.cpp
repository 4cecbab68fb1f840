/*
 * Shows the password dialog and links the model's signals to the QML password box and to the
 * dialog host. The result travels through the model, not through the host.
 */
#include "app/passwordwindow.h"

#include "app/appviews.h"
#include "app/passwordviewmodel.h"
#include "desktop/dialoghost.h"

#include <QtQuick/QQuickItem>

namespace vintrell::app {

QUrl PasswordWindow::Url()
{
    return AppViews::Url(QStringLiteral("PasswordWindow.qml"));
}

QCoro::Task<std::optional<SqlPasswordAnswer>> PasswordWindow::ShowAsync(QQmlEngine *engine, PasswordViewModel *model,
                                                                        QWindow *owner)
{
    co_await desktop::DialogHost::ShowAsync(engine, Url(), model, owner, QVariant(), [model](desktop::DialogHost *host) {
        // The box is a QML item; the model only says what should happen to it.
        auto *box = host->parent()->findChild<QQuickItem *>(QStringLiteral("PasswordBox"));
        if (box) {
            // The box is the context object, so both links end when it is destroyed.
            QObject::connect(model, &PasswordViewModel::focusPasswordBox, box, [box] { box->forceActiveFocus(); });
            QObject::connect(model, &PasswordViewModel::clearPasswordBox, box,
                             [box] { box->setProperty("text", QString()); });
        }
        // The empty value is enough, as the answer is already in the model.
        QObject::connect(model, &PasswordViewModel::done, host, [host] { host->finish(QVariant()); });
    });
    // Read after the dialog has closed, so `model` must outlive the whole wait.
    co_return model->answer();
}

} // namespace vintrell::app
