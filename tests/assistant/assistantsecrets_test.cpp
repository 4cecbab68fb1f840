// The providers' keys in the OS secret store: against the test session's real keyring, against
// a locked keyring of a process of its own, and the store's answers passed on as the assistant
// reads them.

#include "assistant/assistantexception.h"
#include "assistant/assistantsecrets.h"
#include "assistant/assistantsettingsstore.h"
#include "core/error.h"
#include "tests/core/privatekeyring.h"
#include "tests/core/support/memorysecretstore.h"

#include <QtCore/QDirIterator>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::assistant;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A key no other run has used.
QString freshKey()
{
    return u("sk-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

class RealKeyringTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        store->Remove(AssistantSecrets::Key(AssistantProvider::Anthropic));
        store->Remove(AssistantSecrets::Key(AssistantProvider::OpenAI));
    }

    std::shared_ptr<core::OsSecretStore> store = std::make_shared<core::OsSecretStore>();
    AssistantSecrets secrets{store};
};

struct ProbeOutput
{
    bool finished = false;
    QStringList lines;
};

ProbeOutput probe(const PrivateKeyring &keyring, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(keyring.environment());
    process.start(QStringLiteral(ASSISTANT_PROBE), QStringList{keyring.path(u("app"))} + arguments);
    ProbeOutput output;
    output.finished = process.waitForStarted(10000) && process.waitForFinished(60000);
    if (!output.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    output.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return output;
}

} // namespace

TEST(AssistantSecretsTest, KeyNamesFollowTheLowerCaseProviderName)
{
    EXPECT_EQ(AssistantSecrets::Key(AssistantProvider::Anthropic), u("assistant-key:anthropic"));
    EXPECT_EQ(AssistantSecrets::Key(AssistantProvider::OpenAI), u("assistant-key:openai"));
    EXPECT_EQ(AssistantSecrets::Key(static_cast<AssistantProvider>(9)), u("assistant-key:anthropic"));
}

TEST(AssistantSecretsTest, AnEmptyStoredValueOrAnUnreachableStoreIsNoKey)
{
    auto store = std::make_shared<vintrell::testing::MemorySecretStore>();
    const AssistantSecrets secrets(store);
    EXPECT_FALSE(secrets.Has(AssistantProvider::OpenAI));
    store->secrets[u("assistant-key:openai")] = u("");
    EXPECT_FALSE(secrets.Has(AssistantProvider::OpenAI));
    store->secrets[u("assistant-key:openai")] = u("k");
    EXPECT_TRUE(secrets.Has(AssistantProvider::OpenAI));
    EXPECT_FALSE(secrets.Has(AssistantProvider::Anthropic));
    store->unreachable = true;
    EXPECT_FALSE(secrets.Has(AssistantProvider::OpenAI));
}

TEST(AssistantSecretsTest, SetRefusesABlankKeyAndWrapsOnlyTheUnreachableStore)
{
    auto store = std::make_shared<vintrell::testing::MemorySecretStore>();
    const AssistantSecrets secrets(store);
    for (const QString &blank : {u(""), u("   "), u("\t\n"), QString()}) {
        try {
            secrets.Set(AssistantProvider::OpenAI, blank);
            ADD_FAILURE() << "a blank key was taken";
        } catch (const AssistantException &error) {
            EXPECT_EQ(error.message(), u("The key is empty."));
        }
    }
    EXPECT_TRUE(store->secrets.empty());

    store->unreachable = true;
    try {
        secrets.Set(AssistantProvider::Anthropic, u("sk-ant"));
        ADD_FAILURE() << "an unreachable store was not reported";
    } catch (const AssistantException &error) {
        EXPECT_EQ(error.message(), u("The key could not be kept: the system's secure store cannot be reached. On Linux, "
                                     "install and unlock a keyring such as gnome-keyring."));
        ASSERT_NE(error.inner(), nullptr);
        EXPECT_THROW(std::rethrow_exception(error.inner()), core::SecureStoreUnavailableException);
    }

    // Any other failure of the store is not the assistant's sentence and passes on as it is.
    store->unreachable = false;
    store->refuseWrites = true;
    EXPECT_THROW(secrets.Set(AssistantProvider::Anthropic, u("sk-ant")), core::ArgumentError);
}

TEST_F(RealKeyringTest, KeysOfBothProvidersAreKeptTrimmedAndApart)
{
    const QString anthropicKey = freshKey();
    const QString openAiKey = freshKey();
    EXPECT_FALSE(secrets.Has(AssistantProvider::OpenAI));

    secrets.Set(AssistantProvider::OpenAI, u("  ") + openAiKey + u("\n"));
    EXPECT_TRUE(secrets.Has(AssistantProvider::OpenAI));
    EXPECT_FALSE(secrets.Has(AssistantProvider::Anthropic));
    secrets.Set(AssistantProvider::Anthropic, anthropicKey);

    // A new store instance reads what the keyring holds, not what one instance remembers.
    core::OsSecretStore other;
    EXPECT_EQ(other.Get(u("assistant-key:openai")), openAiKey);
    EXPECT_EQ(other.Get(u("assistant-key:anthropic")), anthropicKey);

    // Forgetting is the store's Remove under the same name.
    EXPECT_TRUE(secrets.Store().Remove(AssistantSecrets::Key(AssistantProvider::OpenAI)));
    EXPECT_FALSE(secrets.Has(AssistantProvider::OpenAI));
    EXPECT_TRUE(secrets.Has(AssistantProvider::Anthropic));
}

TEST_F(RealKeyringTest, TheKeyNeverReachesTheSettingsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString key = freshKey();
    secrets.Set(AssistantProvider::OpenAI, key);
    AssistantSettingsStore(dir.filePath(u("assistant.json")))
        .Save(AssistantSettings(AssistantProvider::OpenAI, u("https://proxy.example.com"), u("gpt-5.1")));

    QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int seen = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(key.toUtf8())) << file.fileName().toStdString();
        ++seen;
    }
    EXPECT_EQ(seen, 1);
}

TEST(LockedKeyringTest, SetReportsTheUnreachableStoreAndHasSaysNoKey)
{
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    EXPECT_EQ(probe(keyring, {u("set"), u("openai"), u(" sk-before-lock ")}).lines, QStringList{u("ok")});
    EXPECT_EQ(probe(keyring, {u("has"), u("openai")}).lines, QStringList{u("true")});

    ASSERT_TRUE(keyring.lock());
    EXPECT_EQ(probe(keyring, {u("has"), u("openai")}).lines, QStringList{u("false")});
    const ProbeOutput locked = probe(keyring, {u("set"), u("anthropic"), u("sk-while-locked")});
    ASSERT_TRUE(locked.finished);
    EXPECT_EQ(locked.lines,
              (QStringList{u("failed"), u("AssistantException"),
                           u("The key could not be kept: the system's secure store cannot be reached. On Linux, install "
                             "and unlock a keyring such as gnome-keyring."),
                           u("SecureStoreUnavailableException")}));
}
