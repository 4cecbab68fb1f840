#include "core/azuresettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>

namespace vintrell::core {
namespace {

// Each test makes and ends its own application, since what is checked is what happens when the
// application goes.
class AzureSettingsClient : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(QCoreApplication::instance(), nullptr); }
    int argc = 1;
    char name[16] = "azuresettings";
    char *argv[2] = {name, nullptr};
};

TEST_F(AzureSettingsClient, TheApplicationsThreadSharesOneClientThatGoesWithTheApplication)
{
    QPointer<QNetworkAccessManager> first;
    {
        auto application = std::make_unique<QCoreApplication>(argc, argv);
        first = AzureSettings().Network();
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first->parent(), application.get());
        EXPECT_EQ(AzureSettings().Network(), first.data());
    }
    // The client closed with the application, not at the end of the process.
    EXPECT_TRUE(first.isNull());

    // A later application on the same thread gets a client of its own.
    QCoreApplication again(argc, argv);
    QNetworkAccessManager *second = AzureSettings().Network();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->parent(), &again);
}

TEST_F(AzureSettingsClient, AGivenClientIsUsedAsIs)
{
    QCoreApplication application(argc, argv);
    QNetworkAccessManager own;
    AzureSettings settings;
    settings.network = &own;
    EXPECT_EQ(settings.Network(), &own);
    EXPECT_EQ(own.parent(), nullptr);
}

TEST_F(AzureSettingsClient, AnotherThreadHasItsOwnClientThatGoesWithTheThread)
{
    QCoreApplication application(argc, argv);
    QNetworkAccessManager *mainClient = AzureSettings().Network();

    QPointer<QNetworkAccessManager> threadClient;
    QObject *threadClientParent = &application;
    bool sameOnSecondCall = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QNetworkAccessManager *client = AzureSettings().Network();
        threadClient = client;
        threadClientParent = client->parent();
        sameOnSecondCall = AzureSettings().Network() == client;
    }));
    thread->start();
    ASSERT_TRUE(thread->wait(10'000));

    EXPECT_TRUE(sameOnSecondCall);
    EXPECT_NE(threadClientParent, &application) << "a client must not be owned across threads";
    EXPECT_EQ(threadClientParent, nullptr);
    EXPECT_TRUE(threadClient.isNull()) << "the thread's client outlived its thread";
    EXPECT_EQ(AzureSettings().Network(), mainClient);
}

} // namespace
} // namespace vintrell::core
