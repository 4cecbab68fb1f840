#include "core/azuresettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>

using vintrell::core::AzureSettings;

namespace {

// The application thread's shared client ends while the application still exists; ending it
// later, among the process's statics, left its HTTP worker thread without the application its
// clean-up goes through, and the test programs leaked it at exit now and then.
TEST(SharedNetwork, ApplicationThreadClientEndsWhileTheApplicationExists)
{
    static int argc = 1;
    static char name[] = "core_sharednetwork_test";
    static char *argv[] = {name, nullptr};
    auto application = std::make_unique<QCoreApplication>(argc, argv);

    QNetworkAccessManager *client = AzureSettings().Network();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(AzureSettings().Network(), client) << "one client per thread";
    QPointer<QNetworkAccessManager> watched(client);
    bool applicationAtEnd = false;
    QObject::connect(client, &QObject::destroyed, [&] { applicationAtEnd = QCoreApplication::instance() != nullptr; });

    application.reset();
    EXPECT_TRUE(watched.isNull()) << "the client outlived the application";
    EXPECT_TRUE(applicationAtEnd) << "the client ended after the application was gone";
}

} // namespace
