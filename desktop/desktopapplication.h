#pragma once

#include <QtGui/QGuiApplication>

namespace vintrell::desktop {

/// The application object: no exception may unwind through Qt or the QML engine, so whatever
/// escapes an event handler or a slot is caught here and handed to `UiFailureHook`.
class DesktopApplication : public QGuiApplication
{
    Q_OBJECT

public:
    DesktopApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace vintrell::desktop
