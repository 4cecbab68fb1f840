#pragma once

#include <QtWidgets/QApplication>

namespace vintrell::desktop {

/// The application object (a widgets application, so that the file pickers can use the desktop's
/// file dialogs): no exception may unwind through Qt or the QML engine, so whatever
/// escapes an event handler or a slot is caught here and handed to `UiFailureHook`.
class DesktopApplication : public QApplication
{
    Q_OBJECT

public:
    DesktopApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace vintrell::desktop
