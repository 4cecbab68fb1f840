#include "app/application.h"

#include "desktop/look.h"
#include "desktop/windowregistry.h"

#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickWindow>

namespace vintrell::app {

QUrl mainWindowUrl()
{
    return QUrl(QStringLiteral("qrc:/Views/Main.qml"));
}

bool loadMainWindow(QQmlApplicationEngine &engine)
{
    desktop::Look::PrepareEngine(engine);
    engine.load(mainWindowUrl());
    if (engine.rootObjects().isEmpty())
        return false;
    // Dialogs find their owner through the registry.
    desktop::WindowRegistry::instance()->setMainWindow(qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()));
    return true;
}

} // namespace vintrell::app
