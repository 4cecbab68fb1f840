#pragma once

#include <QtCore/QEventLoop>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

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

namespace detail {

template<typename T>
struct Outcome
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template<typename T>
QCoro::Task<> captureShared(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->result.emplace(co_await std::move(task));
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace detail

/// Like `Await`, but fails with `std::runtime_error` when the task has not ended within
/// `milliseconds`; the task is then left suspended (tests only: a hang becomes a failure).
template<typename T>
T AwaitFor(QCoro::Task<T> task, int milliseconds)
{
    EnsureApp();
    QEventLoop loop;
    auto outcome = std::make_shared<detail::Outcome<T>>();
    outcome->loop = &loop;
    detail::captureShared(std::move(task), outcome);
    if (!outcome->done) {
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    outcome->loop = nullptr;
    if (!outcome->done)
        throw std::runtime_error("the task did not end in time");
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    return std::move(*outcome->result);
}

/// Runs the event loop until `condition` holds or `milliseconds` pass; returns the condition.
bool WaitUntil(const std::function<bool()> &condition, int milliseconds);

/// The whole text of a file, or a null string when it cannot be read.
QString ReadText(const QString &path);

} // namespace vintrell::testing
