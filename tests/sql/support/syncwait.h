#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

#include <exception>
#include <optional>

namespace vintrell::sql::testing {

/// Runs a task to its end on this thread and returns its result or throws its failure. Tasks
/// over fixtures finish without waiting; others spin the Qt event loop until they are done.
template<class T>
T syncWait(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

} // namespace vintrell::sql::testing
