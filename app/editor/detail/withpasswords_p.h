#pragma once

// The password step that every run of the fill editor goes through; shared by the editor's
// source files, which alone instantiate it.

#include "app/editor/fillviewmodel.h"
#include "app/plentorservices.h"
#include "sql/sqlpasswords.h"

namespace vintrell::app {

template<class T>
QCoro::Task<std::optional<T>> FillViewModel::WithPasswordsAsync(PlentorServices *services, sql::SqlTarget target,
                                                                std::function<QCoro::Task<T>()> work)
{
    // Every task is made in a statement of its own and awaited by name: g++ 12 destroys the
    // temporaries of a call (its by-value arguments, the task itself) twice when the call sits
    // inside a co_await expression.
    const QList<sql::SqlTarget> targets{target};
    QCoro::Task<bool> asking = services->EnsurePasswordsAsync(targets, QString());
    const bool known = co_await asking;
    if (!known)
        co_return std::nullopt;
    QString refusal;
    try {
        QCoro::Task<T> working = work();
        T result = co_await working;
        co_return result;
    } catch (const sql::SqlPasswordRequiredException &failure) {
        refusal = failure.message();
    }
    // Asked once more, with SQL Server's refusal as the reason; a second refusal is the caller's.
    QCoro::Task<bool> askingAgain = services->EnsurePasswordsAsync(targets, refusal);
    const bool given = co_await askingAgain;
    if (!given)
        co_return std::nullopt;
    QCoro::Task<T> workingAgain = work();
    T result = co_await workingAgain;
    co_return result;
}

} // namespace vintrell::app
