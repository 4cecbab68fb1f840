#include "app/application.h"

#include <QtQml/QQmlApplicationEngine>

namespace vintrell::app {

QUrl mainWindowUrl()
{
    return QUrl(QStringLiteral("qrc:/Views/Main.qml"));
}

bool loadMainWindow(QQmlApplicationEngine &engine)
{
    engine.load(mainWindowUrl());
    return !engine.rootObjects().isEmpty();
}

} // namespace vintrell::app
