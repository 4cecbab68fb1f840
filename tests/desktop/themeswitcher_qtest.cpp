/*
 * Tests how ThemeSwitcher settles on light or dark from the user's choice, the desktop portal's
 * colour scheme and the application palette. PrivateBus gives a test its own D-Bus daemon, with or
 * without services, and changes the scheme through gsettings; the switcher is then built on that
 * bus's connection and its result read back, often also from the shared Theme. One test uses a
 * settings store in place of a bus. The palette and Theme::instance() belong to the process and
 * outlive each test; init() resets only the palette.
 */
#include "desktop/settingsstore.h"
#include "desktop/theme.h"
#include "desktop/themeswitcher.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

using namespace vintrell::desktop;

namespace {

// A D-Bus session of the test's own, on the Xvfb display with XDG_CURRENT_DESKTOP=GNOME, so the
// real desktop portal (with its GTK back end) starts on demand and answers from GSettings.
// With `withServices` false the bus knows no services at all: no portal.
class PrivateBus
{
public:
    // Starts the daemon and blocks up to ten seconds for its address line. When none comes, the
    // address stays empty and isUp() is false, so a test should ask that first.
    explicit PrivateBus(bool withServices)
    {
        // A runtime folder is expected to be open to its owner alone, hence mode 0700.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Without forking, the QProcess is the daemon itself, so kill() in the destructor reaches
        // it. The address is printed on standard output, where readLine() picks it up.
        QStringList arguments{QStringLiteral("--nofork"), QStringLiteral("--print-address=1")};
        if (withServices) {
            arguments << QStringLiteral("--session");
        } else {
            // The file is closed, and so written out, at the end of this block, before the daemon
            // starts and reads it. The configuration names no service folder, so nothing can be
            // started on demand.
            QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
            if (config.open(QIODevice::WriteOnly))
                config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
            arguments << QStringLiteral("--config-file=") + config.fileName();
        }
        m_daemon.setProcessEnvironment(environment());
        m_daemon.start(QStringLiteral("dbus-daemon"), arguments);
        if (m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // Qt keeps connections by name and hands back the existing one for a known name. The
        // counter gives each bus a new name ("theme-test-1", "theme-test-2"), so a test cannot get
        // the connection of an earlier, dead bus.
        m_name = QStringLiteral("theme-test-%1").arg(++s_count);
    }

    ~PrivateBus()
    {
        // The connection is closed while the daemon still runs, and the wait makes sure that the
        // process has ended before the folders are removed.
        QDBusConnection::disconnectFromBus(m_name);
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    QDBusConnection connection() const { return QDBusConnection::connectToBus(m_address, m_name); }

    // Sets the desktop's colour scheme as a user would ("prefer-dark", "prefer-light", "default").
    bool setScheme(const QString &scheme) const
    {
        // Succeeds only if gsettings starts, ends within twenty seconds and returns 0. The portal
        // passes the change on by itself, so callers still have to wait for the switcher to see
        // it.
        QProcess gsettings;
        QProcessEnvironment settingsEnvironment = environment();
        // Replaces the inherited address, so the command talks to this bus and not to the session
        // the test runs in.
        settingsEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        gsettings.setProcessEnvironment(settingsEnvironment);
        gsettings.start(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                                      QStringLiteral("color-scheme"), scheme});
        return gsettings.waitForFinished(20000) && gsettings.exitCode() == 0;
    }

    bool isUp() const { return !m_address.isEmpty(); }

private:
    // The services started on this bus get a runtime folder of their own: with the test
    // session's, a secret service started here would wait for the session's keyring.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        return environment;
    }

    static inline int s_count = 0;
    // Both folders are declared before the daemon, so they are destroyed after it. environment()
    // also needs m_runtime when the constructor calls it.
    QTemporaryDir m_runtime;
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QString m_name;
};

// Changes only the Window colour, to a grey of 32 or 240, and keeps the rest of the palette.
void setPaletteDark(bool dark)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
    QGuiApplication::setPalette(palette);
}

} // namespace

class ThemeSwitcherTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so each starts from a light palette whatever the
    // last one left.
    void init() { setPaletteDark(false); }

    void systemFollowsThePortalWhileRunning()
    {
        PrivateBus bus(true);
        QVERIFY(bus.isUp());
        // Set before the switcher exists, so the first value read is known: 2 for light. Later
        // steps expect 1 for dark and 0 for no preference.
        QVERIFY(bus.setScheme(QStringLiteral("prefer-light")));
        ThemeSwitcher switcher(bus.connection());
        switcher.Apply(ThemeChoice::System);
        // The first answer gets the longest time, because the portal and its back end may have to
        // start first.
        QTRY_COMPARE_WITH_TIMEOUT(switcher.systemScheme(), std::optional<uint>(2), 40000);
        QVERIFY(!switcher.dark());
        QVERIFY(bus.setScheme(QStringLiteral("prefer-dark")));
        QTRY_VERIFY_WITH_TIMEOUT(switcher.dark(), 20000);
        QVERIFY(Theme::instance()->dark());
        QCOMPARE(switcher.systemScheme(), std::optional<uint>(1));
        // No preference: the palette (light here) decides.
        QVERIFY(bus.setScheme(QStringLiteral("default")));
        QTRY_COMPARE_WITH_TIMEOUT(switcher.systemScheme(), std::optional<uint>(0), 20000);
        QVERIFY(!switcher.dark());
    }

    void choicesAgainstThePortal_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<qint32>("theme");
        QTest::addColumn<bool>("dark");
        // Theme 1 is Light, 2 is Dark, and 7 matches no choice and must act like System. The first
        // two rows pair a choice with the opposite scheme, so following the system by mistake
        // would fail them.
        QTest::newRow("Light ignores a dark system") << "prefer-dark" << 1 << false;
        QTest::newRow("Dark ignores a light system") << "prefer-light" << 2 << true;
        QTest::newRow("unknown number 7 follows a dark system") << "prefer-dark" << 7 << true;
        QTest::newRow("unknown number 7 follows a light system") << "prefer-light" << 7 << false;
    }

    void choicesAgainstThePortal()
    {
        QFETCH(QString, scheme);
        QFETCH(qint32, theme);
        QFETCH(bool, dark);
        PrivateBus bus(true);
        QVERIFY(bus.setScheme(scheme));
        ThemeSwitcher switcher(bus.connection());
        // The spy is made before Apply() so that it misses no signal.
        QSignalSpy read(&switcher, &ThemeSwitcher::systemSchemeChanged);
        switcher.Apply(static_cast<ThemeChoice>(theme));
        // Waits for the portal's answer even where the choice should ignore it. Without this, the
        // Light and Dark rows could pass before the scheme had arrived.
        QVERIFY(read.wait(40000));
        QCOMPARE(switcher.dark(), dark);
        QCOMPARE(Theme::instance()->dark(), dark);
    }

    void withoutPortalThePaletteDecides()
    {
        PrivateBus bus(false);
        QVERIFY(bus.isUp());
        setPaletteDark(true);
        ThemeSwitcher switcher(bus.connection());
        QSignalSpy read(&switcher, &ThemeSwitcher::systemSchemeChanged);
        switcher.Apply(ThemeChoice::System);
        // The signal may come during Apply() or later. wait() sees only new signals, so the count
        // is looked at first.
        QVERIFY(read.count() > 0 || read.wait(10000));
        QVERIFY(!switcher.systemScheme().has_value());
        QVERIFY(switcher.dark());
        setPaletteDark(false);
        // The palette changed after the first Apply(), so this one must read it afresh. The result
        // is checked with no wait in between.
        switcher.Apply(ThemeChoice::System);
        QVERIFY(!switcher.dark());
    }

    void followsEverySaveOfTheStore()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
        // No connection of this name was ever made, so it is an unconnected one and no portal can
        // answer.
        ThemeSwitcher switcher(QDBusConnection(QStringLiteral("no bus")));
        switcher.Follow(&store);
        QVERIFY(!switcher.dark());
        DesktopSettings settings;
        settings.Theme = ThemeChoice::Dark;
        // Checked straight after saving, without running the event loop: the switcher must react
        // within Save() itself.
        store.Save(settings);
        QVERIFY(switcher.dark());
        QVERIFY(Theme::instance()->dark());
        // Back to System: with no scheme known, the light palette from init() decides.
        settings.Theme = ThemeChoice::System;
        store.Save(settings);
        QVERIFY(!switcher.dark());
    }

    void toVariant()
    {
        QCOMPARE(ThemeSwitcher::ToVariant(ThemeChoice::Light), ThemeSwitcher::Variant::Light);
        QCOMPARE(ThemeSwitcher::ToVariant(ThemeChoice::Dark), ThemeSwitcher::Variant::Dark);
        QCOMPARE(ThemeSwitcher::ToVariant(ThemeChoice::System), ThemeSwitcher::Variant::Default);
        // A number outside the enum, such as one from a damaged settings file, maps to Default
        // just as System does.
        QCOMPARE(ThemeSwitcher::ToVariant(static_cast<ThemeChoice>(-3)), ThemeSwitcher::Variant::Default);
    }
};

QTEST_MAIN(ThemeSwitcherTest)
#include "themeswitcher_qtest.moc"
