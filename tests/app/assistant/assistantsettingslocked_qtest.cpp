// The assistant settings form on a keyring that is locked after a key was saved: saving a key and
// forgetting one both say the secure store cannot be reached, and nothing saved is lost. The
// whole program runs on a bus and keyring of its own (the secret store keeps one bus connection
// per process), so the keyring can be locked without touching the test command's.

#include "app/assistant/assistantsettingsviewmodel.h"
#include "assistant/assistantservice.h"
#include "core/secretstore.h"
#include "tests/core/privatekeyring.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

using namespace vintrell;
using namespace vintrell::assistant;
using vintrell::app::AssistantSettingsViewModel;

class AssistantSettingsLockedTest : public QObject
{
    Q_OBJECT

    PrivateKeyring m_keyring;

    // "true" or "false": whether the assistant's key probe, a fresh process, finds a key.
    QString probeHas(const QString &provider)
    {
        QProcess process;
        process.setProcessEnvironment(m_keyring.environment());
        process.start(QStringLiteral(ASSISTANT_PROBE), {m_keyring.path(QStringLiteral("app")), QStringLiteral("has"), provider});
        if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            return QStringLiteral("(no answer)");
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_keyring.start(), qPrintable(m_keyring.error()));
        // Before the first use of the bus in this process, which keeps its connection.
        const QProcessEnvironment environment = m_keyring.environment();
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            qputenv(name, environment.value(QString::fromLatin1(name)).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_keyring.path(QStringLiteral("home/.config")).toUtf8());
    }

    void savingAndForgettingOnALockedKeyring()
    {
        const QString settingsPath = m_keyring.path(QStringLiteral("app/assistant.json"));
        auto store = std::make_shared<core::OsSecretStore>(m_keyring.path(QStringLiteral("app")));
        const auto service = std::make_shared<AssistantService>(AssistantSettingsStore(settingsPath), AssistantSecrets(store));
        AssistantSettingsViewModel form(service);
        form.setKey(QStringLiteral("sk-before-lock"));
        QVERIFY2(form.SaveCore(), qPrintable(form.error()));
        QVERIFY(form.hasKey());

        QVERIFY(m_keyring.lock());
        form.RefreshKey();
        QVERIFY(!form.hasKey()); // a locked keyring reads as no key

        QSignalSpy saved(&form, &AssistantSettingsViewModel::Saved);
        form.setModel(QStringLiteral("claude-sonnet-5"));
        form.setKey(QStringLiteral("sk-while-locked"));
        form.Save();
        QCOMPARE(form.error(), QStringLiteral("The key could not be kept: the system's secure store cannot be reached. "
                                              "On Linux, install and unlock a keyring such as gnome-keyring."));
        QVERIFY(saved.isEmpty());
        QCOMPARE(service->Store().Load()->Model(), QStringLiteral("claude-sonnet-5")); // written before the key

        form.ForgetKey();
        QCOMPARE(form.error(), QStringLiteral("The key could not be removed: the system's secure store cannot be "
                                              "reached. On Linux, install and unlock a keyring such as gnome-keyring."));
        QCOMPARE(form.key(), QString());

        // Unlocked again (a new keyring daemon opens the same keyring file): the key is still
        // there, as the window said.
        QVERIFY2(m_keyring.startKeyring(), qPrintable(m_keyring.error()));
        QCOMPARE(probeHas(QStringLiteral("anthropic")), QStringLiteral("true"));
        QCOMPARE(probeHas(QStringLiteral("openai")), QStringLiteral("false"));
    }
};

QTEST_GUILESS_MAIN(AssistantSettingsLockedTest)
#include "assistantsettingslocked_qtest.moc"
