// The SQL-login password cache over a private keyring of this program, over a store that
// cannot be reached, and over a store that changes while it is read.

#include "core/invalidoperationerror.h"
#include "sql/sqlpasswords.h"
#include "tests/core/privatekeyring.h"

#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <functional>

using namespace vintrell;
using namespace vintrell::sql;

namespace {

// Never the keyring or the home folder of the person running the tests.
const auto *const g_session = ::testing::AddGlobalTestEnvironment(new PrivateSessionEnvironment);

// Id128 prints the identifier as hex digits without braces or hyphens, and the first 12 are kept.
// The random part keeps tests from meeting entries that another test or run left in the same
// keyring.
QString fresh(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// A secret store whose keyring is gone: reads find nothing, writes fail as the OS store does.
class UnreachableStore : public core::ISecretStore
{
public:
    // Finding nothing looks the same as an empty store, so a cache over this one can answer only
    // from its own memory.
    std::optional<QString> Get(const QString &) override { return std::nullopt; }
    void Set(const QString &, const QString &) override
    {
        // Only writing throws. The inner failure is there because the exception takes its cause as
        // an argument.
        throw core::SecureStoreUnavailableException(std::make_exception_ptr(std::runtime_error("no keyring")));
    }
    // Reports that nothing was removed instead of throwing, so Forget and a Set without remember
    // meet no exception here.
    bool Remove(const QString &) override { return false; }
};

// A store in memory that runs `duringRead` while a Get is reading it, as another thread's Set
// or Forget would.
class RacingStore : public core::ISecretStore
{
public:
    // The hook runs on the caller's own thread, in the middle of its Get. A cache that held a
    // non-recursive lock across this call would hang as soon as the hook called back into it.
    std::optional<QString> Get(const QString &name) override
    {
        const auto found = secrets.constFind(name);
        // The text is copied out before the hook runs. The hook may change the hash, which would
        // make the iterator invalid, and the caller must receive the value from before the change.
        const std::optional<QString> value = found == secrets.cend() ? std::nullopt : std::optional<QString>(*found);
        if (duringRead) {
            // The hook is moved out and cleared before it runs, so it fires once and a Get made
            // inside it does not start it again. The explicit nullptr is needed because a
            // moved-from std::function is left in an unspecified state.
            auto run = std::move(duringRead);
            duringRead = nullptr;
            run();
        }
        // Returns the value read earlier, which may be out of date by now. That is the race the
        // tests need.
        return value;
    }
    void Set(const QString &name, const QString &secret) override { secrets[name] = secret; }
    bool Remove(const QString &name) override { return secrets.remove(name) > 0; }

    // Public, so that a test can plant or inspect an entry without passing through the cache.
    QHash<QString, QString> secrets;
    std::function<void()> duringRead;
};

// GoogleTest builds a new fixture for each test, so every test gets its own random server, user
// and password in the shared keyring.
class SqlPasswordsTest : public ::testing::Test
{
protected:
    // Removes one entry only. Tests here must therefore store under this server and user, or under
    // spellings with other case or outer spaces, which lead to the same key.
    void TearDown() override { store->Remove(SqlPasswords::Key(server, user)); }

    std::shared_ptr<core::OsSecretStore> store = std::make_shared<core::OsSecretStore>();
    // The mixed case gives the tests something to change when they look the entry up with toUpper
    // or toLower.
    QString server = fresh("Srv-") + QStringLiteral(".Example.COM");
    QString user = fresh("User_");
    // The space inside the password would reveal a cache that altered the text it was given.
    QString password = fresh("pw ");
};

} // namespace

TEST(SqlPasswordsKeyTest, TrimsAndLowerCasesServerAndLogin)
{
    // Outer spaces and the tab go and the letters are lower-cased, but the port stays in the key.
    // The same host with another port is thus a separate entry.
    EXPECT_EQ(SqlPasswords::Key(QStringLiteral("  MyServer,1433\t"), QStringLiteral(" SA ")),
              QStringLiteral("sql-login|myserver,1433|sa"));
    // Per UTF-16 unit with the simple mapping: "ẞ" becomes "ß", never a longer text.
    EXPECT_EQ(SqlPasswords::Key(QStringLiteral("ÄÖÜ"), QStringLiteral("Ω")), QStringLiteral("sql-login|äöü|ω"));
    EXPECT_EQ(SqlPasswords::Key(QStringLiteral("ẞ"), QStringLiteral("ΣΑ")), QStringLiteral("sql-login|ß|σα"));
}

TEST(SqlPasswordsKeyTest, BlankServerOrLoginNamesTheArgumentInEveryOperation)
{
    // The store cannot be reached, yet the expected failure is about the argument, so the names
    // must be checked before any error from the store could surface.
    SqlPasswords passwords(std::make_shared<UnreachableStore>());
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {QString(), QStringLiteral("u"), QStringLiteral("Server")},
        {QStringLiteral(" "), QStringLiteral("u"), QStringLiteral("Server")},
        {QStringLiteral("s"), QString(), QStringLiteral("UserName")},
        {QStringLiteral("s"), QStringLiteral("\t"), QStringLiteral("UserName")},
    };
    for (const auto &[server, user, argument] : cases) {
        // The lambdas hold references to this round's case and are run before the round ends, so
        // nothing they refer to has gone.
        const std::vector<std::function<void()>> operations = {
            [&] { SqlPasswords::Key(server, user); },
            [&] { passwords.Set(server, user, QStringLiteral("x"), false); },
            [&] { passwords.Get(server, user); },
            [&] { passwords.Forget(server, user); },
        };
        for (const auto &operation : operations) {
            try {
                operation();
                ADD_FAILURE() << "no failure for " << argument.toStdString();
            } catch (const core::ArgumentError &error) {
                EXPECT_EQ(error.argument(), argument);
            }
        }
    }
}

TEST_F(SqlPasswordsTest, SetRefusesAnEmptyPasswordButTakesSpaces)
{
    SqlPasswords passwords(store);
    // A null and an empty QString are both refused, even though remember is set.
    for (const QString &empty : {QString(), QStringLiteral("")}) {
        try {
            passwords.Set(server, user, empty, true);
            ADD_FAILURE() << "no failure";
        } catch (const core::ArgumentError &error) {
            EXPECT_EQ(error.argument(), QStringLiteral("Password"));
        }
    }
    // Get looks in memory and in the store, so one empty answer shows that the refused calls left
    // nothing in either.
    EXPECT_FALSE(passwords.Get(server, user).has_value());
    // Spaces alone are a valid password. Unlike the server and login, the password is not trimmed
    // before it is checked or kept.
    passwords.Set(server, user, QStringLiteral("   "), false);
    EXPECT_EQ(passwords.Get(server, user), QStringLiteral("   "));
}

// Neither Set nor Get takes a database, so one entry serves every database on the server for that
// login.
TEST_F(SqlPasswordsTest, FoundWithOtherCaseAndSpacesAndSharedByEveryDatabase)
{
    SqlPasswords passwords(store);
    // Stored with upper case and outer spaces, then read back in lower case and as typed: all
    // these spellings lead to one key.
    passwords.Set(QStringLiteral("  ") + server.toUpper() + QStringLiteral(" "), user.toUpper(), password, false);
    EXPECT_EQ(passwords.Get(server.toLower(), user.toLower()), password);
    EXPECT_EQ(passwords.Get(server, QStringLiteral(" ") + user), password);
    // Not remembered: another run (a new cache over the same store) finds nothing.
    EXPECT_FALSE(SqlPasswords(std::make_shared<core::OsSecretStore>()).Get(server, user).has_value());
}

TEST_F(SqlPasswordsTest, RememberedPasswordOutlivesTheCacheUntilSetWithoutRemember)
{
    SqlPasswords first(store);
    first.Set(server, user, password, true);
    // Reads the store directly, which shows that remember wrote the entry and did not just fill
    // the cache's memory.
    EXPECT_EQ(store->Get(SqlPasswords::Key(server, user)), password);
    // A new cache over a new store object has nothing in memory, so this answer must come from the
    // keyring.
    EXPECT_EQ(SqlPasswords(std::make_shared<core::OsSecretStore>()).Get(server.toLower(), user), password);

    const QString replaced = fresh("new ");
    // Setting without remember also deletes the stored copy. If it stayed, the next run would pick
    // up the password that was just replaced.
    first.Set(server, user, replaced, false);
    EXPECT_EQ(first.Get(server, user), replaced);
    EXPECT_FALSE(store->Get(SqlPasswords::Key(server, user)).has_value());
    EXPECT_FALSE(SqlPasswords(std::make_shared<core::OsSecretStore>()).Get(server, user).has_value());
}

TEST_F(SqlPasswordsTest, ForgetClearsMemoryAndTheStoreEvenWhenAnotherRunRemembered)
{
    // Remembered by an earlier run, read into this run's memory, then forgotten.
    SqlPasswords(std::make_shared<core::OsSecretStore>()).Set(server, user, password, true);
    // This cache starts empty, so the Get below has to load the password from the store. After
    // that there are two copies, and Forget must clear both: a copy left in the store would be
    // loaded again by the next Get.
    SqlPasswords passwords(store);
    EXPECT_EQ(passwords.Get(server, user), password);
    passwords.Forget(QStringLiteral(" ") + server.toUpper(), user);
    EXPECT_FALSE(passwords.Get(server, user).has_value());
    EXPECT_FALSE(store->Get(SqlPasswords::Key(server, user)).has_value());
    // Forgetting what is not there is harmless.
    passwords.Forget(server, user);
}

TEST(SqlPasswordsUnreachableTest, RememberFailsWithTheSentenceButThePasswordStaysUsable)
{
    SqlPasswords passwords(std::make_shared<UnreachableStore>());
    const QString password = fresh("pw-");
    try {
        // The password has to enter memory before the store's failure is passed on, or the Get
        // further down would find nothing.
        passwords.Set(QStringLiteral("srv"), QStringLiteral("u"), password, true);
        // FAIL leaves the test at once, unlike ADD_FAILURE, so the later checks run only after the
        // expected exception.
        FAIL() << "no failure";
    } catch (const core::InvalidOperationError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Vintrell keeps the password until it closes, but cannot remember it: the system's "
                                 "secure store cannot be reached. On Linux, install and unlock a keyring such as "
                                 "gnome-keyring."));
        // The message may be shown or logged, so the password must not appear in it.
        EXPECT_FALSE(error.message().contains(password));
        try {
            // Rethrowing is how the type of the inner failure is found out. Any other type would
            // leave this handler and fail the test.
            std::rethrow_exception(error.inner());
        } catch (const core::SecureStoreUnavailableException &) {
            SUCCEED();
        }
    }
    // The store finds nothing, so this answer comes from memory, and under another case.
    EXPECT_EQ(passwords.Get(QStringLiteral("SRV"), QStringLiteral("U")), password);
    // Without remember the failing removal stays quiet.
    passwords.Set(QStringLiteral("srv"), QStringLiteral("u"), QStringLiteral("other"), false);
    EXPECT_EQ(passwords.Get(QStringLiteral("srv"), QStringLiteral("u")), QStringLiteral("other"));
    // Forget must also work when the store has nothing to remove, and must still clear the copy in
    // memory.
    passwords.Forget(QStringLiteral("srv"), QStringLiteral("u"));
    EXPECT_FALSE(passwords.Get(QStringLiteral("srv"), QStringLiteral("u")).has_value());
}

// A Get that read the store before a Set or Forget changed the entry must not put the old
// stored password back over the change.
TEST(SqlPasswordsRaceTest, GetNeverOverwritesAChangeMadeWhileItRead)
{
    const QString server = QStringLiteral("srv"), user = QStringLiteral("sa");
    // The same key is used to plant entries in the store directly. The cache's memory stays empty,
    // and its first Get is forced to read the store.
    const QString key = SqlPasswords::Key(server, user);
    {
        auto store = std::make_shared<RacingStore>();
        store->secrets[key] = QStringLiteral("old");
        SqlPasswords passwords(store);
        // The hook is set after the cache is built because it calls back into it. It fires while
        // the Get on the next line is reading "old".
        store->duringRead = [&] { passwords.Set(server, user, QStringLiteral("new"), false); };
        const auto read = passwords.Get(server, user);
        // The first read overlaps the change, so either value is acceptable. What counts is the
        // state it leaves behind.
        EXPECT_TRUE(read == QStringLiteral("new") || read == QStringLiteral("old"));
        // Set without remember took "old" out of the store, so "new" can come only from memory. A
        // late write by the first Get would have put "old" there.
        EXPECT_EQ(passwords.Get(server, user), QStringLiteral("new"));
    }
    {
        auto store = std::make_shared<RacingStore>();
        store->secrets[key] = QStringLiteral("old");
        SqlPasswords passwords(store);
        // Forget empties both places while "old" is already on its way back to the first Get. If
        // that Get kept it, the second one would find it in memory.
        store->duringRead = [&] { passwords.Forget(server, user); };
        passwords.Get(server, user);
        EXPECT_FALSE(passwords.Get(server, user).has_value()) << "a forgotten password came back";
    }
    {
        // A change to another login does not stop this one from being kept.
        auto store = std::make_shared<RacingStore>();
        store->secrets[key] = QStringLiteral("old");
        SqlPasswords passwords(store);
        store->duringRead = [&] { passwords.Set(server, QStringLiteral("other"), QStringLiteral("x"), false); };
        EXPECT_EQ(passwords.Get(server, user), QStringLiteral("old"));
        // With the store emptied, only the copy that the first Get kept in memory can answer. A
        // guard that reacted to a change of any login would have dropped it.
        store->secrets.clear();
        EXPECT_EQ(passwords.Get(server, user), QStringLiteral("old")) << "kept in memory";
    }
}

TEST(SqlPasswordRequiredTest, MessagesNameTheLoginThenTheServer)
{
    // The constructor takes the server first and then the login, while the message names them the
    // other way round. The flag picks between the refused wording and the plain request.
    const SqlPasswordRequiredException refused(QStringLiteral("db1"), QStringLiteral("sa"), true,
                                               std::make_exception_ptr(std::runtime_error("18456")));
    EXPECT_EQ(refused.message(), QStringLiteral("SQL Server refused the password for sa on db1. Enter it again."));
    EXPECT_TRUE(refused.Refused());
    EXPECT_TRUE(refused.inner());
    EXPECT_EQ(refused.typeName(), QStringLiteral("SqlPasswordRequiredException"));
    const SqlPasswordRequiredException missing(QStringLiteral("db1"), QStringLiteral("sa"), false);
    EXPECT_EQ(missing.message(), QStringLiteral("Enter the password for sa on db1."));
    EXPECT_FALSE(missing.Refused());
    // Without a fourth argument there is no cause, so the inner pointer is null.
    EXPECT_FALSE(missing.inner());
    EXPECT_EQ(missing.Server(), QStringLiteral("db1"));
    EXPECT_EQ(missing.UserName(), QStringLiteral("sa"));
}

TEST(SqlPasswordsSharedTest, OneInstanceForTheProcess)
{
    // Both calls must give the same object, since a password typed in one place has to be found
    // from another.
    EXPECT_EQ(SqlPasswords::Shared().get(), SqlPasswords::Shared().get());
    EXPECT_NE(SqlPasswords::Shared(), nullptr);
}

// A typed password kept for the run only: the store is not touched, and forgetting it (the server
// refused it) brings back the copy remembered earlier instead of deleting it.
TEST(SqlPasswordsKeepTest, KeptPasswordLeavesTheStoredCopyAlone)
{
    // No hook is set, so this serves as a plain store in memory whose contents can be inspected.
    auto store = std::make_shared<RacingStore>();
    SqlPasswords passwords(store);
    const QString server = QStringLiteral("db.example");
    const QString user = QStringLiteral("sa");
    passwords.Set(server, user, QStringLiteral("remembered"), true);
    // Keep builds its key like the other operations, so the spaces and upper case reach the entry
    // made above.
    passwords.Keep(QStringLiteral(" DB.example "), QStringLiteral("SA"), QStringLiteral("typed"));
    // Memory is consulted before the store, so the typed password wins over the remembered one.
    EXPECT_EQ(passwords.Get(server, user), std::optional<QString>(QStringLiteral("typed")));
    EXPECT_EQ(store->secrets.value(SqlPasswords::Key(server, user)), QStringLiteral("remembered"));
    // As the entry was made by Keep, Forget drops only the copy in memory. The next Get then falls
    // back to the store and finds "remembered".
    passwords.Forget(server, user);
    EXPECT_EQ(store->secrets.value(SqlPasswords::Key(server, user)), QStringLiteral("remembered"));
    EXPECT_EQ(passwords.Get(server, user), std::optional<QString>(QStringLiteral("remembered")));
    // Set makes it an ordinary password again: forgetting it empties the store as well.
    passwords.Keep(server, user, QStringLiteral("typed"));
    // The text is the same as the kept one, but Set must still end the kept state. Otherwise the
    // Forget below would spare the stored copy.
    passwords.Set(server, user, QStringLiteral("typed"), true);
    passwords.Forget(server, user);
    EXPECT_FALSE(store->secrets.contains(SqlPasswords::Key(server, user)));
    EXPECT_FALSE(passwords.Get(server, user));
    // Keep refuses an empty password just as Set does.
    EXPECT_THROW(passwords.Keep(server, user, QString()), core::ArgumentError);
}
