#include "tests/core/support/testapp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace vintrell::testing {

namespace {

// Ends the tests' application when the tests are over, before the process's statics go. What
// was kept per thread on its thread (the shared HTTP client, with a worker thread of its own) is
// deleted as the application ends; an application ending among the statics would outlive that
// storage, leave the client's thread running while Qt's globals go, and now and then crash the
// exit of a program whose tests had all passed.
class ApplicationEnd : public ::testing::Environment
{
public:
    explicit ApplicationEnd(QCoreApplication *application) : m_application(application) {}
    void TearDown() override
    {
        delete m_application;
        m_application = nullptr;
    }

private:
    QCoreApplication *m_application;
};

} // namespace

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "core-test";
    static char *argv[] = {name, nullptr};
    static bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
    // A program that made its own application (a Qt Test program's QGuiApplication) keeps it: a
    // second one would take its place as the instance, without the GUI.
    if (QCoreApplication::instance())
        return;
    static QCoreApplication *app = [] {
        auto *made = new QCoreApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(new ApplicationEnd(made));
        return made;
    }();
    (void)app;
}

bool WaitUntil(const std::function<bool()> &condition, int milliseconds)
{
    EnsureApp();
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= milliseconds)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QString ReadText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace vintrell::testing
