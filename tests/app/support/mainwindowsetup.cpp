/*
 * Puts up the surroundings window tests run in: a prepared desktop application, a QML engine and
 * an exposed main window registered as the owner of dialogs.
 */
#include "tests/app/support/mainwindowsetup.h"

#include "desktop/desktopapplication.h"
#include "desktop/look.h"
#include "desktop/windowregistry.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <csignal>
#include <memory>

namespace vintrell::testing {

int ExecAsTheProgram(int argc, char **argv, const std::function<int()> &exec)
{
    // With the signal ignored, writing to a socket the peer has closed returns an error instead of
    // ending the test program.
    std::signal(SIGPIPE, SIG_IGN);
    desktop::DesktopApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("VintrellSqlPlentor"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vintrell"));
    desktop::Look::PrepareApplication();
    return exec();
}

QQmlEngine *NewWindowEngine(QObject *owner)
{
    auto *engine = new QQmlEngine(owner);
    PrepareEngine(*engine);
    return engine;
}

QQuickWindow *ShowMainWindow(QSize size)
{
    auto main = std::make_unique<QQuickWindow>();
    main->resize(size);
    main->show();
    desktop::WindowRegistry::instance()->setMainWindow(main.get());
    if (!QTest::qWaitForWindowExposed(main.get(), 5000))
        return nullptr;
    // Ownership passes to the caller only here; on the early return above the unique_ptr still
    // deletes the window.
    return main.release();
}

} // namespace vintrell::testing
