#pragma once

#include <QtCore/QEventLoop>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace vintrell::testing {

/// The process's Qt application (created on first use; SIGPIPE ignored as at start-up).
void EnsureApp();

namespace detail {

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &failure, bool &done,
                      QEventLoop &loop)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr &failure, bool &done, QEventLoop &loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

/// Runs a task to its end on a nested event loop and returns its result or rethrows its
/// failure (tests only).
template<typename T>
T Await(QCoro::Task<T> task)
{
    EnsureApp();
    QEventLoop loop;
    std::exception_ptr failure;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        detail::captureVoid(std::move(task), failure, done, loop);
        if (!done)
            loop.exec();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        detail::capture(std::move(task), result, failure, done, loop);
        if (!done)
            loop.exec();
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

/// The whole text of a file, or a null string when it cannot be read.
QString ReadText(const QString &path);

} // namespace vintrell::testing
