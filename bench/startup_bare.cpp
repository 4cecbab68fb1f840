// The start-up benchmark's reference: a bare Qt Quick window with the application's style and
// font and nothing else, started and timed exactly like the application (bench/startup_bench.cpp).
#include "desktop/look.h"

#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickWindow>

#include <atomic>
#include <cstdio>
#include <ctime>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    vintrell::desktop::Look::PrepareApplication();
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
import QtQuick.Controls
ApplicationWindow { visible: true; width: 1280; height: 800; title: "Bare" })");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    // The same report as the application's VINTRELL_FIRST_FRAME: "quit" closes after it.
    const bool quit = qgetenv("VINTRELL_FIRST_FRAME") == "quit";
    std::atomic_bool reported = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (reported.exchange(true))
            return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first frame %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        if (quit)
            QMetaObject::invokeMethod(window, &QWindow::close, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    return QGuiApplication::exec();
}
