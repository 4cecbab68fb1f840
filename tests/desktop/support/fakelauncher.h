#pragma once

// The system launcher the xcb platform calls (`xdg-open`), replaced by a script first on PATH that
// records the address it was asked to open, so a test can see what would have opened.

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace vintrell::testing {

class FakeSystemLauncher
{
public:
    /// Writes the script and points PATH at it; also selects the xcb platform (whose launcher it
    /// is) and forgets the desktop session, so make it before the application.
    FakeSystemLauncher()
    {
        QFile script(m_bin.filePath(QStringLiteral("xdg-open")));
        if (!m_bin.isValid() || !script.open(QIODevice::WriteOnly))
            return;
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$LAUNCHER_RECORD.part\" && mv \"$LAUNCHER_RECORD.part\" "
                     "\"$LAUNCHER_RECORD\"\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("LAUNCHER_RECORD", recordPath().toUtf8());
        qputenv("PATH", m_bin.path().toUtf8() + ':' + qgetenv("PATH"));
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("XDG_CURRENT_DESKTOP");
        m_ready = true;
    }

    /// Whether the script is in place.
    bool isReady() const { return m_ready; }
    /// Drops the record of an earlier launch.
    void forget() const { QFile::remove(recordPath()); }
    /// Whether a launch was recorded since `forget`.
    bool launched() const { return QFile::exists(recordPath()); }
    /// The address of the recorded launch; empty when there is none.
    QString opened() const
    {
        QFile record(recordPath());
        return record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()).trimmed() : QString();
    }

private:
    QString recordPath() const { return m_bin.filePath(QStringLiteral("opened.txt")); }

    QTemporaryDir m_bin;
    bool m_ready = false;
};

} // namespace vintrell::testing
