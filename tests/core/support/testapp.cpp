#include "tests/core/support/testapp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <csignal>

namespace vintrell::testing {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "core-test";
    static char *argv[] = {name, nullptr};
    static bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
    static QCoreApplication app(argc, argv);
}

QString ReadText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace vintrell::testing
