#include "app/application.h"

#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>

#include <csignal>

int main(int argc, char *argv[])
{
    // A clipboard tool or a peer that closes its end must not end the application.
    std::signal(SIGPIPE, SIG_IGN);

    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vintrell SQL Plentor"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vintrell"));

    QQmlApplicationEngine engine;
    if (!vintrell::app::loadMainWindow(engine))
        return 1;
    return QGuiApplication::exec();
}
