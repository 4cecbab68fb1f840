#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

namespace vintrell::desktop {

/// Yes-or-no questions for view models that must not know windows.
class IDialogService
{
public:
    virtual ~IDialogService() = default;
    /// True only when the user answers Yes. Parameters by value: the caller's frame moves on.
    virtual QCoro::Task<bool> ConfirmAsync(QString question, QString detail) = 0;
};

} // namespace vintrell::desktop
