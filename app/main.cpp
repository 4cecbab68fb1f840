#include "app/application.h"
#include "core/diagnosticlog.h"
#include "desktop/desktopapplication.h"
#include "desktop/look.h"

#include <QtCore/QLoggingCategory>
#include <QtQml/QQmlExtensionPlugin>

#include <csignal>

// The shared desktop QML module is linked in statically.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

int main(int argc, char *argv[])
{
    // A clipboard tool or a peer that closes its end must not end the application.
    std::signal(SIGPIPE, SIG_IGN);
    // Qt's own messages: warnings and above, for every area (QT_LOGGING_RULES still overrides).
    QLoggingCategory::setFilterRules(QStringLiteral("qt.*.debug=false\nqt.*.info=false"));

    vintrell::desktop::DesktopApplication application(argc, argv);
    // The name and version the log header, the log and crash file names and the last-crash
    // marker carry; the window title is the product's spoken name and stays in the view.
    QGuiApplication::setApplicationName(QStringLiteral("VintrellSqlPlentor"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VINTRELL_VERSION));
    // The log's first use reads VINTRELL_DIAGNOSTICS; it comes after the name and version, so a
    // log that the variable turns on is named and headed with them.
    vintrell::core::DiagnosticLog::IsOn();
    QGuiApplication::setOrganizationName(QStringLiteral("Vintrell"));
    // The Universal style and the Inter font, before the first engine.
    vintrell::desktop::Look::PrepareApplication();

    vintrell::app::App app;
    if (!app.Start())
        return 1;
    return QGuiApplication::exec();
}
