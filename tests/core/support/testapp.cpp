#include "tests/core/support/testapp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <csignal>

namespace vintrell::testing {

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
    static QCoreApplication app(argc, argv);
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
