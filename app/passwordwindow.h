#pragma once

#include "app/sqlpasswordanswer.h"

#include <QtCore/QUrl>
#include <QtGui/QWindow>

#include <qcoro/qcorotask.h>

#include <optional>

class QQmlEngine;

namespace vintrell::app {

class PasswordViewModel;

/// The SQL-login password window (`Views/PasswordWindow.qml`) over a `PasswordViewModel`: it
/// keeps the box in step with the view model's requests and closes when the model is done.
class PasswordWindow
{
public:
    static QUrl Url();
    /// Shows the window modal over `owner` and completes with the model's answer once it has
    /// closed (none after Cancel, Escape or the title bar's close).
    static QCoro::Task<std::optional<SqlPasswordAnswer>> ShowAsync(QQmlEngine *engine, PasswordViewModel *model,
                                                                   QWindow *owner);
};

} // namespace vintrell::app
