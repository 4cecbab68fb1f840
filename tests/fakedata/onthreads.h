#pragma once

#include <QtCore/QStringList>

#include <functional>
#include <thread>
#include <vector>

namespace vintrell::fakedata::testing {

/// Runs draws on `count` threads at once and returns what each run made, in thread order. The
/// repeatability tests compare every result with one run on the test's own thread.
inline std::vector<QStringList> runOnThreads(int count, const std::function<QStringList()> &draws)
{
    std::vector<QStringList> results(static_cast<size_t>(count));
    std::vector<std::thread> threads;
    for (QStringList &result : results)
        threads.emplace_back([&result, &draws] { result = draws(); });
    for (std::thread &thread : threads)
        thread.join();
    return results;
}

} // namespace vintrell::fakedata::testing
