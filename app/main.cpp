#include "app/application.h"
#include "desktop/look.h"

#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include <csignal>

// The shared desktop QML module is linked in statically.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

int main(int argc, char *argv[])
{
    // A clipboard tool or a peer that closes its end must not end the application.
    std::signal(SIGPIPE, SIG_IGN);

    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vintrell SQL Plentor"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vintrell"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VINTRELL_VERSION));
    vintrell::desktop::Look::PrepareApplication();

    QQmlApplicationEngine engine;
    if (!vintrell::app::loadMainWindow(engine))
        return 1;
    return QGuiApplication::exec();
}
