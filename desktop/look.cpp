#include "desktop/look.h"

#include "desktop/theme.h"

#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQuickControls2/QQuickStyle>

namespace vintrell::desktop {

void Look::PrepareApplication()
{
    QQuickStyle::setStyle(QStringLiteral("Universal"));
    const QString family = Theme::ResolveFamily({QStringLiteral("Inter"), QString()});
    if (!family.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setFamily(family);
        QGuiApplication::setFont(font);
    }
}

void Look::PrepareEngine(QQmlEngine &engine)
{
    // The module is linked in statically: its qmldir lies in the resources under "/".
    engine.addImportPath(QStringLiteral("qrc:/"));
}

} // namespace vintrell::desktop
