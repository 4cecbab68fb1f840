#pragma once

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <memory>

// A D-Bus session bus of its own, optionally with an unlocked gnome-keyring on it, in a
// temporary home. The bus has no service folders, so nothing is started on demand: no keyring
// appears unless started here, and no password prompt can open (a locked keyring stays
// locked instead of waiting for a person). Nothing here touches the session of the test run.
class PrivateKeyring
{
public:
    ~PrivateKeyring() { stop(); }

    // Starts the bus, and the keyring when asked. False (with `error()`) when either fails.
    bool start(bool withKeyring = true)
    {
        if (!m_dir.isValid())
            return failed(QStringLiteral("no temporary folder"));
        for (const char *sub : {"home", "data", "runtime"})
            QDir().mkpath(m_dir.filePath(QString::fromLatin1(sub)));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return failed(QStringLiteral("cannot write the bus configuration"));
        config.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n  <type>session</type>\n"
            "  <listen>unix:dir=" + QFile::encodeName(m_dir.path()) + "</listen>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
            "  </policy>\n</busconfig>\n");
        config.close();
        m_bus = std::make_unique<QProcess>();
        m_bus->start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        if (!m_bus->waitForStarted(10000))
            return failed(QStringLiteral("dbus-daemon did not start"));
        QElapsedTimer timer;
        timer.start();
        while (!m_bus->canReadLine() && timer.elapsed() < 10000)
            m_bus->waitForReadyRead(200);
        m_address = QString::fromUtf8(m_bus->readLine()).trimmed();
        if (m_address.isEmpty())
            return failed(QStringLiteral("dbus-daemon gave no address"));
        return !withKeyring || startKeyring();
    }

    // Starts gnome-keyring (again), which unlocks the login keyring kept in the temporary
    // home; true once it answers on the bus.
    bool startKeyring()
    {
        stopKeyring();
        m_keyring = std::make_unique<QProcess>();
        QProcessEnvironment environment = this->environment();
        m_keyring->setProcessEnvironment(environment);
        m_keyring->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_keyring->start(QStringLiteral("gnome-keyring-daemon"),
                         {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                          QStringLiteral("--components=secrets")});
        if (!m_keyring->waitForStarted(10000))
            return failed(QStringLiteral("gnome-keyring-daemon did not start"));
        m_keyring->write("x");
        m_keyring->waitForBytesWritten(5000); // no event loop here: push the password out now
        m_keyring->closeWriteChannel();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15000) {
            if (gdbus({QStringLiteral("--dest"), QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                       QStringLiteral("/org/freedesktop/secrets/collection/login"), QStringLiteral("--method"),
                       QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("org.freedesktop.Secret.Collection"),
                       QStringLiteral("Locked")})
                    .contains(QStringLiteral("false")))
                return true;
            QThread::msleep(50);
        }
        return failed(QStringLiteral("the keyring did not come up unlocked: ") + m_lastGdbusError);
    }

    void stopKeyring()
    {
        if (m_keyring) {
            m_keyring->kill();
            m_keyring->waitForFinished(5000);
            m_keyring.reset();
        }
    }

    void stop()
    {
        stopKeyring();
        if (m_bus) {
            m_bus->kill();
            m_bus->waitForFinished(5000);
            m_bus.reset();
        }
    }

    // Locks the login keyring through the Secret Service.
    bool lock()
    {
        return gdbus({QStringLiteral("--dest"), QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                      QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                      QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                      QStringLiteral("['/org/freedesktop/secrets/collection/login']")})
            .contains(QStringLiteral("collection/login"));
    }

    const QString &address() const { return m_address; }
    const QString &error() const { return m_error; }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The environment of a process that should use this bus and home.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        environment.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        environment.remove(QStringLiteral("DISPLAY"));
        return environment;
    }

private:
    QString gdbus(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session")} + arguments);
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(2000);
            return QString();
        }
        m_lastGdbusError = QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // A failed start leaves no daemon running.
    bool failed(const QString &why)
    {
        m_error = why;
        stop();
        return false;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_keyring;
    QString m_address;
    QString m_error;
    mutable QString m_lastGdbusError;
};

// Gives a whole test program a keyring and a home of its own: before the first test, it starts
// a private bus with an unlocked keyring and points this process's session bus, home and data
// folders at them, so that no test touches the keyring or files of the person running it, even
// outside the test command. Register it once per program:
//   const auto *const g_session = ::testing::AddGlobalTestEnvironment(new PrivateSessionEnvironment);
class PrivateSessionEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_keyring = std::make_unique<PrivateKeyring>();
        ASSERT_TRUE(m_keyring->start()) << m_keyring->error().toStdString();
        // Before the first use of the bus in this process, which keeps its connection.
        const QProcessEnvironment environment = m_keyring->environment();
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            qputenv(name, environment.value(QString::fromLatin1(name)).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_keyring->path(QStringLiteral("home/.config")).toUtf8());
        s_keyring = m_keyring.get();
    }
    void TearDown() override
    {
        s_keyring = nullptr;
        m_keyring.reset();
    }

    // The running keyring, while the tests run.
    static PrivateKeyring *Keyring() { return s_keyring; }

private:
    std::unique_ptr<PrivateKeyring> m_keyring;
    static inline PrivateKeyring *s_keyring = nullptr;
};
