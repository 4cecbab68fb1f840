#include "app/appviews.h"

#include <QtCore/QtGlobal>

// Generated with the "Vintrell.App" module. Its file registers the module's types with the QML
// engine when the program starts, but it lies in a static library, whose files a linker takes
// only when something refers to them.
void qml_register_types_Vintrell_App();

namespace vintrell::app {

QUrl AppViews::Url(const QString &path)
{
    // A reference the compiler cannot drop; the registration itself runs at the program's start,
    // and the engine calls it when a view first imports the module.
    volatile auto registration = &qml_register_types_Vintrell_App;
    Q_UNUSED(registration);
    return QUrl(QStringLiteral("qrc:/Views/") + path);
}

} // namespace vintrell::app
