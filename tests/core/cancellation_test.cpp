/*
 * Checks the cancellation types and the error helpers. A source hands out tokens, a token runs
 * registered callbacks when its source is cancelled, and a registration object keeps its callback
 * active only while it lives. Sources can be linked so that a cancel passes from parent to child.
 * The last test covers how errors carry an inner exception and report names and messages.
 */
#include "core/cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vintrell::core;

TEST(Cancellation, DefaultTokenNeverCancels)
{
    CancellationToken token;
    EXPECT_FALSE(token.canBeCancelled());
    EXPECT_FALSE(token.isCancellationRequested());
    EXPECT_NO_THROW(token.throwIfCancellationRequested());
    int calls = 0;
    auto registration = token.onCancelled([&] { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(Cancellation, CallbacksRunOnceAndThrowAfterCancel)
{
    CancellationSource source;
    auto token = source.token();
    int calls = 0;
    // Kept in a variable on purpose: a discarded registration would end at once and take its
    // callback with it.
    auto registration = token.onCancelled([&] { ++calls; });
    source.cancel();
    source.cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(token.isCancellationRequested());
    EXPECT_THROW(token.throwIfCancellationRequested(), OperationCancelled);

    // A callback registered after the cancel runs at once.
    int late = 0;
    auto lateRegistration = token.onCancelled([&] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(Cancellation, DroppedRegistrationIsNeverCalled)
{
    CancellationSource source;
    int calls = 0;
    {
        // The registration ends with this block, before the cancel, and that withdraws the
        // callback.
        auto registration = source.token().onCancelled([&] { ++calls; });
    }
    source.cancel();
    EXPECT_EQ(calls, 0);
}

TEST(Cancellation, LinkedSourceFollowsParentButNotTheOtherWay)
{
    CancellationSource parent;
    auto child = CancellationSource::linkedTo(parent.token());
    auto sibling = CancellationSource::linkedTo(parent.token());
    // The child goes first, while the parent is still uncancelled; in the other order nothing
    // could show that a child's cancel stays local.
    child.cancel();
    EXPECT_FALSE(parent.isCancellationRequested());
    EXPECT_FALSE(sibling.isCancellationRequested());
    parent.cancel();
    EXPECT_TRUE(sibling.isCancellationRequested());
}

// Whether a callback is registered before or after the cancel varies by round and thread timing.
// Earlier ones run from cancel, later ones at once in onCancelled, so the sum must be 64 either
// way. The counter is atomic because both threads may raise it.
TEST(Cancellation, ConcurrentCancelAndRegisterCallsEachCallbackExactlyOnce)
{
    for (int round = 0; round < 50; ++round) {
        CancellationSource source;
        std::atomic<int> calls = 0;
        std::vector<CancellationRegistration> registrations(64);
        std::thread registrar([&] {
            for (auto &r : registrations)
                r = source.token().onCancelled([&] { ++calls; });
        });
        std::thread canceller([&] { source.cancel(); });
        registrar.join();
        canceller.join();
        EXPECT_EQ(calls.load(), 64);
    }
}

TEST(Error, InnerChainAndTypeNames)
{
    std::exception_ptr inner;
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        inner = std::current_exception();
    }
    Error outer(QStringLiteral("The file could not be saved."), inner);
    EXPECT_EQ(outer.message(), QStringLiteral("The file could not be saved."));
    EXPECT_STREQ(outer.what(), "The file could not be saved.");
    ASSERT_TRUE(innerOf(outer));
    try {
        std::rethrow_exception(innerOf(outer));
    } catch (const std::exception &e) {
        EXPECT_EQ(typeNameOf(e), QStringLiteral("std::runtime_error"));
        EXPECT_EQ(messageOf(e), QStringLiteral("disk full"));
        // A plain standard exception carries no inner one, so the chain ends here with a null
        // pointer.
        EXPECT_FALSE(innerOf(e));
    }
    // The reported name is a fixed text that differs from the C++ class name.
    EXPECT_EQ(typeNameOf(OperationCancelled()), QStringLiteral("OperationCanceledException"));
    ArgumentError argument(QStringLiteral("Target.Server"), QStringLiteral("The server is blank."));
    EXPECT_EQ(argument.argument(), QStringLiteral("Target.Server"));
}
