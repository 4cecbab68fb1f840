#pragma once

#include "desktop/taskstarter.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

// Runs a task of a view model to its end on the test's own event loop, within `milliseconds`;
// false when it has not ended by then. (The shared `Await` makes an application of its own,
// which a Qt Test program already has.)
inline bool RunToEnd(QCoro::Task<> task, int milliseconds = 10000)
{
    auto done = std::make_shared<bool>(false);
    vintrell::desktop::TaskStarter::StartUi([](QCoro::Task<> run, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(run);
        *flag = true;
    }(std::move(task), done));
    return QTest::qWaitFor([&] { return *done; }, milliseconds);
}
