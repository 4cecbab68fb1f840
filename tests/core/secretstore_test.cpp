// glib's headers come before Qt's ("signals").
#include <libsecret/secret.h>

#include "core/diagnosticlog.h"
#include "core/error.h"
#include "core/secretstore.h"

#include "privatekeyring.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

#include <string_view>
#include <thread>

using vintrell::core::ArgumentError;
using vintrell::core::Error;
using vintrell::core::OsSecretStore;
using vintrell::core::SecretRemoval;
using vintrell::core::SecureStoreUnavailableException;

namespace {

// Decodes the literal as UTF-8, so the escapes and the non-ASCII names below reach the store as
// the intended UTF-16 text. The length comes from the terminating zero: a text with a NUL inside
// has to be put together with QChar(0), as AnyUnicodeRoundTrips does.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Every test of this program talks to a keyring of its own, never to the one of the test run.
const auto *const g_session = ::testing::AddGlobalTestEnvironment(new PrivateSessionEnvironment);

// The stored item, read and written around the store, with the schema and attributes that
// must never change between versions.
const SecretSchema *storedSchema()
{
    // Static, because the callers get a pointer to it. The attribute list ends at the entry whose
    // name is null. Without SECRET_SCHEMA_DONT_MATCH_NAME among the flags, the schema's name takes
    // part in every match, so a changed name would no longer find items stored before.
    static const SecretSchema schema = {
        "com.vintrell.SavedSecrets",
        SECRET_SCHEMA_NONE,
        {{"Product", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"Kind", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// An absent item and a failed lookup both give nullopt, but the failed lookup also fails the test,
// so an expectation of nullopt cannot pass because of a keyring error. An item holding an empty
// text gives an empty array, not nullopt.
std::optional<QByteArray> rawItem()
{
    GError *error = nullptr;
    // The attributes follow as name and value pairs ended by a null. The same two pairs stand in
    // putRawItem and clearRawItem; all three must agree to reach the same item.
    gchar *text = secret_password_lookup_sync(storedSchema(), nullptr, &error, "Product", "Vintrell", "Kind",
                                              "Saved secrets", nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return std::nullopt;
    }
    if (!text)
        return std::nullopt;
    // QByteArray copies the bytes, so libsecret's buffer can be released straight away, with the
    // function that belongs to texts from a lookup.
    QByteArray result(text);
    secret_password_free(text);
    return result;
}

// The map's JSON as stored (the item holds its Base64 text).
std::optional<QByteArray> rawMap()
{
    const auto item = rawItem();
    if (!item)
        return std::nullopt;
    // The default decoding skips characters outside the Base64 alphabet, so this comparison
    // forgives stray ones. A test that cares about the exact stored text compares rawItem()
    // instead.
    return QByteArray::fromBase64(*item);
}

// Stores the text exactly as given: a caller wanting a well-formed item encodes it first, and one
// wanting a damaged item does not. An item with the same attributes is replaced, so two calls in a
// row leave one item. An empty array still passes a pointer to an empty string, not null.
void putRawItem(const QByteArray &text)
{
    GError *error = nullptr;
    const gboolean stored = secret_password_store_sync(storedSchema(), SECRET_COLLECTION_DEFAULT, "Vintrell saved secrets",
                                                       text.constData(), nullptr, &error, "Product", "Vintrell", "Kind",
                                                       "Saved secrets", nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    EXPECT_TRUE(stored);
}

void clearRawItem()
{
    GError *error = nullptr;
    // The result only says whether something was removed. It is ignored, since finding nothing is
    // the normal case in SetUp; only a reported error fails the test.
    secret_password_clear_sync(storedSchema(), nullptr, &error, "Product", "Vintrell", "Kind", "Saved secrets", nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
}

// Gives the permission bits, set-id and sticky bits included. A path that cannot be examined gives
// 0xFFFF, which is above the largest possible mask of 07777, so a missing file fails a comparison
// with any real mode.
unsigned modeOf(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFF;
}

// The keyring item is one for the whole program, while the marker's folder is new for each test.
// The item is therefore cleared on both sides of a test, so that nothing carries over to the next
// one.
class SecretStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs its store
        // without the private keyring or the temporary folder.
        ASSERT_NE(PrivateSessionEnvironment::Keyring(), nullptr);
        ASSERT_TRUE(m_dir.isValid());
        clearRawItem();
    }
    void TearDown() override { clearRawItem(); }

    // Names a subfolder that is not created here, so a test can tell whether the store made it.
    QString folder() const { return m_dir.filePath(u("app")); }
    QString marker() const { return m_dir.filePath(u("app/secrets.bin")); }

    QTemporaryDir m_dir;
};

TEST_F(SecretStoreTest, NewInstallationThenFirstSecret)
{
    OsSecretStore store(folder());
    // Reading and removing on an empty keyring must leave no trace: neither the item nor the
    // marker's folder may appear before the first Set.
    EXPECT_EQ(store.Get(u("anything")), std::nullopt);
    EXPECT_FALSE(store.Remove(u("anything")));
    EXPECT_EQ(rawItem(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(folder()));

    store.Set(u("sql:server1:sa"), u("p4ss"));
    EXPECT_EQ(rawMap(), QByteArray(R"({"sql:server1:sa":"p4ss"})"));
    // Compares the stored text itself, because rawMap() would also accept Base64 with stray
    // characters in it.
    EXPECT_EQ(rawItem(), QByteArray(R"({"sql:server1:sa":"p4ss"})").toBase64());
    EXPECT_EQ(store.Get(u("sql:server1:sa")), u("p4ss"));
    EXPECT_TRUE(QFileInfo(marker()).isFile());
    // The marker has no content, so no part of a secret reaches the disk through it. The modes
    // leave the group and others without access to the file and its folder.
    EXPECT_EQ(QFileInfo(marker()).size(), 0);
    EXPECT_EQ(modeOf(marker()), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);
}

TEST_F(SecretStoreTest, SetReplacesInPlaceAndKeepsTheOthers)
{
    OsSecretStore store(folder());
    store.Set(u("a"), u("1"));
    store.Set(u("b"), u("2"));
    store.Set(u("c"), u("3"));
    store.Set(u("b"), u("two"));
    // The new value takes the old one's place between "a" and "c". Removing and appending it would
    // give a, c, b and fail here.
    EXPECT_EQ(rawMap(), QByteArray(R"({"a":"1","b":"two","c":"3"})"));
    // Names compare ordinally: case makes another secret.
    store.Set(u("A"), u("upper"));
    EXPECT_EQ(store.Get(u("a")), u("1"));
    EXPECT_EQ(store.Get(u("A")), u("upper"));
}

TEST_F(SecretStoreTest, RemovingTheLastSecretDeletesTheItemAndMarker)
{
    OsSecretStore store(folder());
    store.Set(u("a"), u("1"));
    store.Set(u("b"), u("2"));
    EXPECT_TRUE(store.Remove(u("a")));
    // Removing one of several secrets rewrites the map without it. The item and the marker go only
    // with the last secret, as checked below.
    EXPECT_EQ(rawMap(), QByteArray(R"({"b":"2"})"));
    EXPECT_FALSE(store.Remove(u("a")));
    // Remove answers false for a missing name; TryRemove gives the reason too, here that the map
    // was read and does not have the name.
    EXPECT_EQ(store.TryRemove(u("a")), SecretRemoval::Absent);
    EXPECT_EQ(store.TryRemove(u("b")), SecretRemoval::Removed);
    // No item at all is expected, not an item holding an empty map, so the keyring ends up as it
    // was before the first Set.
    EXPECT_EQ(rawItem(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(marker()));
    EXPECT_EQ(store.Get(u("b")), std::nullopt);
}

// Both instances exist before the first write and each one reads after the other has written. An
// instance that kept the map in memory between calls would answer with the old value.
TEST_F(SecretStoreTest, AnotherInstanceSeesEveryChange)
{
    OsSecretStore first(folder());
    OsSecretStore second(folder());
    first.Set(u("k"), u("v1"));
    EXPECT_EQ(second.Get(u("k")), u("v1"));
    second.Set(u("k"), u("v2"));
    EXPECT_EQ(first.Get(u("k")), u("v2"));
    EXPECT_TRUE(first.Remove(u("k")));
    EXPECT_EQ(second.Get(u("k")), std::nullopt);
}

TEST_F(SecretStoreTest, AnyUnicodeRoundTrips)
{
    // The NUL is added as a QChar because u() would stop at it. The long secret is 20,000
    // characters of two UTF-8 bytes each, 40,000 bytes in all. The empty name and the empty secret
    // are ordinary entries: an empty secret reads back as an empty text, not as nullopt.
    const std::vector<std::pair<QString, QString>> cases{
        {u("emoji \U0001F511"), u("\U0001F600\U0001F9D1\u200D\U0001F4BB")},
        {u("名前"), u("パスワード")},
        {u("rtl \u05E9\u05DC\u05D5\u05DD"), u("\u0645\u0631\u062D\u0628\u0627")},
        {u("quotes \"and\\ backslash"), u("{\"json\":\"inside\"}\\n")},
        {u("controls"), QString(QChar(0)) + u("\t\r\n\x01\x1f\u007f")},
        {u(""), u("empty name")},
        {u("empty secret"), u("")},
        {u("long"), QString(20000, u'\u00e9')},
        {u("noncharacters \uFFFE\uFFFF"), u("\U0010FFFF")},
    };
    {
        // This instance ends with the block, so the values checked afterwards have to come from
        // the keyring and not from anything the writer remembered.
        OsSecretStore store(folder());
        for (const auto &[name, secret] : cases)
            store.Set(name, secret);
    }
    OsSecretStore fresh(folder());
    for (const auto &[name, secret] : cases) {
        const auto value = fresh.Get(name);
        // Stops the test on a missing value, since the next line dereferences the optional.
        ASSERT_TRUE(value.has_value()) << name.toStdString();
        EXPECT_EQ(value->toStdU16String(), secret.toStdU16String()) << name.toStdString();
    }
}

TEST_F(SecretStoreTest, UnpairedSurrogatesAreRefusedWithoutChange)
{
    OsSecretStore store(folder());
    store.Set(u("kept"), u("1"));
    // A high surrogate alone as the name, a low one at the end of a secret, and a high one at the
    // end of a name. None of them has a valid UTF-8 form.
    for (const auto &[name, secret] : std::vector<std::pair<QString, QString>>{
             {QString(QChar(0xD800)), u("v")}, {u("n"), u("x") + QChar(0xDC00)}, {u("n") + QChar(0xDBFF), u("v")}}) {
        try {
            store.Set(name, secret);
            ADD_FAILURE() << "Set took an unpaired surrogate";
        } catch (const SecureStoreUnavailableException &e) {
            // The outer type and sentence are the same for each cause, so the reason has to be
            // looked up in the inner failure.
            ASSERT_TRUE(e.inner());
            EXPECT_THROW(std::rethrow_exception(e.inner()), ArgumentError);
        }
    }
    EXPECT_EQ(rawMap(), QByteArray(R"({"kept":"1"})"));
    // Reading under a name that could not be stored answers as absent and does not throw.
    EXPECT_EQ(store.Get(QString(QChar(0xD800))), std::nullopt);
}

TEST_F(SecretStoreTest, StoredNullsReadAsEmpty)
{
    OsSecretStore store(folder());
    // An empty text and a JSON null both count as an empty map, so Set may write over them, unlike
    // the damaged texts further down. The second round's putRawItem replaces the map which the
    // first round's Set left behind.
    for (const QByteArray &stored : {QByteArray(), QByteArray("null").toBase64()}) {
        putRawItem(stored);
        EXPECT_EQ(store.Get(u("a")), std::nullopt);
        EXPECT_FALSE(store.Remove(u("a")));
        store.Set(u("a"), u("1"));
        EXPECT_EQ(rawMap(), QByteArray(R"({"a":"1"})"));
    }
    // A member holding null is a null secret; it stays in place through a write.
    putRawItem(QByteArray(R"({"n":null,"b":"x"})").toBase64());
    // Get gives nullopt here just as for a missing name. Only the later Remove, which answers
    // true, shows that the member was there.
    EXPECT_EQ(store.Get(u("n")), std::nullopt);
    EXPECT_EQ(store.Get(u("b")), u("x"));
    store.Set(u("c"), u("3"));
    EXPECT_EQ(rawMap(), QByteArray(R"({"n":null,"b":"x","c":"3"})"));
    EXPECT_TRUE(store.Remove(u("n")));
    EXPECT_EQ(rawMap(), QByteArray(R"({"b":"x","c":"3"})"));
}

struct DamagedCase
{
    // Ends the generated test's name, so it must be unique among the cases and hold nothing but
    // letters, digits and underscores.
    const char *name;
    QByteArray stored; // the item's text as it is in the keyring
};

// Takes SetUp and the clearing of the item from SecretStoreTest, so each damaged text is put into
// a keyring without an item.
class DamagedMapTest : public SecretStoreTest, public ::testing::WithParamInterface<DamagedCase>
{
};

TEST_P(DamagedMapTest, FailsEveryOperationAndIsNeverOverwritten)
{
    putRawItem(GetParam().stored);
    OsSecretStore store(folder());
    // Get and Remove do not report the failure: their answers are those for a missing secret.
    // TryRemove tells the difference by its result, and Set by throwing.
    EXPECT_EQ(store.Get(u("a")), std::nullopt);
    EXPECT_FALSE(store.Remove(u("a")));
    EXPECT_EQ(store.TryRemove(u("a")), SecretRemoval::Unreachable);
    try {
        store.Set(u("a"), u("new"));
        ADD_FAILURE() << "Set wrote over a damaged map";
    } catch (const SecureStoreUnavailableException &e) {
        EXPECT_EQ(e.message(), SecureStoreUnavailableException::FixedMessage());
        ASSERT_TRUE(e.inner());
        EXPECT_THROW(std::rethrow_exception(e.inner()), Error);
    }
    // The item is the same byte for byte and there is no marker, so the failed Set left nothing
    // behind.
    EXPECT_EQ(rawItem(), GetParam().stored);
    EXPECT_FALSE(QFileInfo::exists(marker()));
}

// The failure says what is wrong with the stored map, never what it holds: a log line or a
// crash report made from it must not carry a secret.
TEST_P(DamagedMapTest, FailureNeverQuotesTheStoredText)
{
    putRawItem(GetParam().stored);
    OsSecretStore store(folder());
    try {
        store.Set(u("a"), u("new"));
        FAIL() << "Set wrote over a damaged map";
    } catch (const SecureStoreUnavailableException &e) {
        const QString described = vintrell::core::DiagnosticLog::Describe(e);
        // The first check looks for the decoded secret, the second for the stored text as a whole.
        // The Number case holds no "s3cr3t", so there only the second can fail: it looks for
        // "NDI=", the Base64 of 42.
        EXPECT_FALSE(described.contains(u("s3cr3t"))) << described.toStdString();
        EXPECT_FALSE(described.contains(QString::fromUtf8(GetParam().stored))) << described.toStdString();
        try {
            // The inner message is checked on its own as well, since the inner failure is the one
            // that tells what was wrong with the map.
            std::rethrow_exception(e.inner());
        } catch (const std::exception &inner) {
            EXPECT_FALSE(vintrell::core::messageOf(inner).contains(u("s3cr3t")));
        }
    }
}

// The cases cover text that is no JSON, JSON of another shape than an object of strings,
// leniencies a parser might allow (a trailing comma, a comment), a cut-off object and invalid
// UTF-8. The last two are stored without toBase64(), so their percent signs, braces and quotes lie
// outside the Base64 alphabet.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedMapTest,
    ::testing::Values(DamagedCase{"NotJson", QByteArray("not json s3cr3t").toBase64()},
                      DamagedCase{"Array", QByteArray(R"(["a","s3cr3t"])").toBase64()},
                      DamagedCase{"String", QByteArray(R"("s3cr3t")").toBase64()},
                      DamagedCase{"Number", QByteArray("42").toBase64()},
                      DamagedCase{"NumberMember", QByteArray(R"({"s3cr3t":1})").toBase64()},
                      DamagedCase{"ObjectMember", QByteArray(R"({"a":{"b":"s3cr3t"}})").toBase64()},
                      DamagedCase{"TrailingComma", QByteArray(R"({"a":"s3cr3t",})").toBase64()},
                      DamagedCase{"Comment", QByteArray(R"({/* s3cr3t */"a":"1"})").toBase64()},
                      DamagedCase{"Truncated", QByteArray(R"({"a":"s3cr3t")").toBase64()},
                      DamagedCase{"InvalidUtf8", QByteArray("{\"a\":\"s3cr3t\xff\xfe\"}").toBase64()},
                      DamagedCase{"NotBase64", QByteArray("%%% s3cr3t %%%")},
                      DamagedCase{"BareJson", QByteArray(R"({"a":"s3cr3t"})")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SecretStoreTest, TwoInstancesOnTwoThreadsLoseNothing)
{
    // Each thread has an instance of its own, so a lock inside one instance would not be enough.
    // All secrets share one item, and a Set that wrote back a map read before the other thread's
    // write would drop that thread's entry.
    OsSecretStore assistantKeys(folder());
    OsSecretStore passwordCache(folder());
    constexpr int kEach = 25;
    std::thread first([&] {
        for (int i = 0; i < kEach; ++i)
            assistantKeys.Set(u("key%1").arg(i), u("k%1").arg(i));
    });
    std::thread second([&] {
        for (int i = 0; i < kEach; ++i)
            passwordCache.Set(u("pw%1").arg(i), u("p%1").arg(i));
    });
    first.join();
    second.join();
    // Read only after both joins. All 50 entries must be there, 25 from each thread, with their
    // own values.
    OsSecretStore reader(folder());
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(reader.Get(u("key%1").arg(i)), u("k%1").arg(i));
        EXPECT_EQ(reader.Get(u("pw%1").arg(i)), u("p%1").arg(i));
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u("app/secrets.lock"))));
}

// Copies share the one keyring item whether their markers share a folder or not: what one copy
// sets or removes while the other writes stays set or removed.
TEST_F(SecretStoreTest, TwoRunningCopiesLoseNothing)
{
    constexpr int kEach = 15;
    struct Copy
    {
        const char *operation; // the probe's "fill" sets the entries, its "drain" removes them
        QString prefix;
        // True puts this copy's marker into the folder "other", so the two copies have the keyring
        // item in common but no folder.
        bool ownFolder;
    };
    struct Case
    {
        const char *what;
        Copy copies[2];
    };
    // The order matters, because the item is not cleared between cases: the last case drains the
    // "third" entries that the case before it filled. The item ends with first, second, fourth and
    // fifth, 15 entries each, 60 in all.
    const Case cases[] = {
        {"one folder", {{"fill", u("first"), false}, {"fill", u("second"), false}}},
        {"a folder each", {{"fill", u("third"), false}, {"fill", u("fourth"), true}}},
        {"a folder each, one removing", {{"drain", u("third"), false}, {"fill", u("fifth"), true}}},
    };
    // The prefixes whose entries the one item holds after the cases so far.
    QStringList stored;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess probes[2];
        // Both processes are started before either is waited for, so that their writes can
        // overlap. The private keyring's environment leads both of them to the same item.
        for (int p = 0; p < 2; ++p) {
            const Copy &copy = c.copies[p];
            probes[p].setProcessEnvironment(PrivateSessionEnvironment::Keyring()->environment());
            probes[p].start(QStringLiteral(CORE_PROBE), {u("store"), copy.ownFolder ? m_dir.filePath(u("other")) : folder(),
                                                         u(copy.operation), copy.prefix, QString::number(kEach)});
        }
        for (int p = 0; p < 2; ++p) {
            ASSERT_TRUE(probes[p].waitForFinished(120000));
            EXPECT_EQ(QString::fromUtf8(probes[p].readAllStandardOutput()).trimmed(), u("ok"));
            // Compared as a string_view, because == on two char pointers would compare addresses
            // and not the words.
            if (std::string_view(c.copies[p].operation) == "fill")
                stored << c.copies[p].prefix;
            else
                stored.removeAll(c.copies[p].prefix);
        }
        OsSecretStore reader(folder());
        // Goes through all five prefixes after each case, so entries not yet filled or already
        // drained must be absent, not merely unchecked. With "first" stored, for example, "first3"
        // must read "v3".
        for (const QString &prefix : {u("first"), u("second"), u("third"), u("fourth"), u("fifth")}) {
            for (int i = 0; i < kEach; ++i) {
                const QString name = prefix + QString::number(i);
                const QString expected = stored.contains(prefix) ? u("v%1").arg(i) : u("(absent)");
                EXPECT_EQ(reader.Get(name).value_or(u("(absent)")).toStdString(), expected.toStdString()) << name.toStdString();
            }
        }
    }
}

TEST_F(SecretStoreTest, WithoutAFolderTheAppDataFolderHoldsTheMarker)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // Kept so that later tests find the variable as it was. If it was unset it becomes empty,
    // which the XDG base directory rules treat the same way.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    {
        // Constructed without a folder, and only after the variable points to the temporary one.
        // The block ends the store before the variable is put back.
        OsSecretStore store;
        store.Set(u("a"), u("1"));
    }
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(QFileInfo(data.filePath(u("Vintrell/secrets.bin"))).isFile());
    EXPECT_EQ(modeOf(data.filePath(u("Vintrell"))), 0700u);
}

TEST_F(SecretStoreTest, MarkerFolderThatIsAFileFailsTheWrite)
{
    // Puts an ordinary file where the store's folder belongs, so the folder cannot be made and the
    // marker has no place.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    OsSecretStore store(folder());
    EXPECT_THROW(store.Set(u("a"), u("1")), SecureStoreUnavailableException);
    EXPECT_EQ(rawItem(), std::nullopt);
}

// The marker is written before the item: a marker that cannot be written fails the Set with
// nothing stored, never a stored secret reported as a failure.
TEST_F(SecretStoreTest, MarkerThatCannotBeWrittenLeavesNothingStored)
{
    ASSERT_TRUE(QDir().mkpath(marker())); // a folder where the marker file belongs
    OsSecretStore store(folder());
    EXPECT_THROW(store.Set(u("a"), u("1")), SecureStoreUnavailableException);
    EXPECT_EQ(rawItem(), std::nullopt);
    // The Set that threw must not have stored the secret after all: a caller told of a failure
    // would not expect to find it.
    EXPECT_EQ(store.Get(u("a")), std::nullopt);
}

TEST(SecureStoreUnavailable, CarriesTheFixedSentenceAndItsCause)
{
    const auto cause = std::make_exception_ptr(std::runtime_error("keyring gone"));
    const SecureStoreUnavailableException e(cause);
    // The sentence is written out here, while the other tests compare with FixedMessage(). A
    // change of the wording therefore has to be made in this test too.
    EXPECT_EQ(e.message(),
              u("Vintrell keeps your sign-in in the system's secure store, and it cannot be reached. On Linux, install "
                "and unlock a keyring such as gnome-keyring (libsecret), or use your az login instead: add --cli, or turn "
                "on Vintrell: Use Azure CLI in VS Code."));
    EXPECT_EQ(e.typeName(), u("SecureStoreUnavailableException"));
    // Two exception pointers are equal only when they refer to the same exception object, so this
    // shows that the cause is passed on as it was given.
    EXPECT_EQ(e.inner(), cause);
    EXPECT_EQ(vintrell::core::typeNameOf(e), u("SecureStoreUnavailableException"));
}

// What a probe process printed for one failed Set: the type and message of the failure and
// of its inner failure.
void expectUnavailable(const ProbeResult &result, const QString &innerMessagePart)
{
    // A fatal failure returns from this helper only; the calling test goes on after it.
    ASSERT_TRUE(result.finished);
    // The count is checked before the lines are indexed, and what the probe printed is shown when
    // it differs.
    ASSERT_EQ(result.lines.size(), 5) << result.lines.join(u'|').toStdString() << result.errors.toStdString();
    EXPECT_EQ(result.lines[0], u("failed"));
    EXPECT_EQ(result.lines[1], u("SecureStoreUnavailableException"));
    EXPECT_EQ(result.lines[2], SecureStoreUnavailableException::FixedMessage());
    EXPECT_EQ(result.lines[3], u("SecretStorageError"));
    EXPECT_TRUE(result.lines[4].contains(innerMessagePart)) << result.lines[4].toStdString();
}

ProbeResult probe(const QProcessEnvironment &environment, const QString &folder, const QStringList &operation)
{
    // Puts the mode and the folder before the operation: {"get", "a"} becomes the arguments store,
    // folder, get, a.
    return runProbe(QStringList{u("store"), folder} + operation, environment);
}

// A locked keyring reads as a failure, never as "no secrets": the write that would follow
// must not replace the secrets it could not see.
TEST(SecretStoreUnreachable, LockedKeyringNeverReadsAsEmpty)
{
    // A keyring of this test's own, not the shared one of the environment, because it is locked
    // and its daemon replaced along the way.
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    const QString folder = keyring.path(u("app"));
    const QProcessEnvironment environment = keyring.environment();
    ASSERT_EQ(probe(environment, folder, {u("set"), u("a"), u("1")}).lines, QStringList{u("ok")});
    ASSERT_EQ(probe(environment, folder, {u("set"), u("b"), u("2")}).lines, QStringList{u("ok")});

    // An old modification time on the marker shows any write that reaches it.
    const QString marker = QDir(folder).filePath(u("secrets.bin"));
    // Compared with the marker's time after the refused Set. Any write in between would have moved
    // it to the present.
    const QDateTime old = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        QFile file(marker);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(keyring.lock());
    // Get and Remove have no answer for an unreachable keyring, so they give the same ones as for
    // a missing secret. TryRemove says "unreachable" even for "zz", which was never stored, since
    // a locked map cannot show that.
    EXPECT_EQ(probe(environment, folder, {u("get"), u("a")}).lines, QStringList{u("null")});
    EXPECT_EQ(probe(environment, folder, {u("remove"), u("a")}).lines, QStringList{u("false")});
    // Removing through a locked keyring is not mistaken for a secret that was never there.
    EXPECT_EQ(probe(environment, folder, {u("tryremove"), u("a")}).lines, QStringList{u("unreachable")});
    EXPECT_EQ(probe(environment, folder, {u("tryremove"), u("zz")}).lines, QStringList{u("unreachable")});
    // The failure comes from the read, which finds the item locked; the keyring's own refusal of
    // a write would say otherwise.
    const ProbeResult locked = probe(environment, folder, {u("set"), u("c"), u("3")});
    expectUnavailable(locked, u("locked"));
    // Uses value(4), not an index, because expectUnavailable may have returned early on a shorter
    // list; value() then gives an empty text and the comparison fails cleanly.
    EXPECT_EQ(locked.lines.value(4), u("The keyring item of the saved secrets is locked."));
    EXPECT_EQ(QFileInfo(marker).lastModified().toUTC(), old) << "nothing was written";

    // Unlocked again (a new keyring daemon opens the same keyring file): nothing was lost or added.
    ASSERT_TRUE(keyring.startKeyring()) << keyring.error().toStdString();
    EXPECT_EQ(probe(environment, folder, {u("get"), u("a")}).lines, QStringList{u("value 1")});
    EXPECT_EQ(probe(environment, folder, {u("get"), u("b")}).lines, QStringList{u("value 2")});
    EXPECT_EQ(probe(environment, folder, {u("get"), u("c")}).lines, QStringList{u("null")});
    EXPECT_EQ(probe(environment, folder, {u("tryremove"), u("a")}).lines, QStringList{u("removed")});
    EXPECT_EQ(probe(environment, folder, {u("tryremove"), u("a")}).lines, QStringList{u("absent")});
}

TEST(SecretStoreUnreachable, NoSecretServiceOnTheBus)
{
    PrivateKeyring bus;
    // Starts the bus without a keyring daemon; the next test adds one later with startKeyring().
    ASSERT_TRUE(bus.start(false)) << bus.error().toStdString();
    const QString folder = bus.path(u("app"));
    EXPECT_EQ(probe(bus.environment(), folder, {u("get"), u("a")}).lines, QStringList{u("null")});
    EXPECT_EQ(probe(bus.environment(), folder, {u("remove"), u("a")}).lines, QStringList{u("false")});
    EXPECT_EQ(probe(bus.environment(), folder, {u("tryremove"), u("a")}).lines, QStringList{u("unreachable")});
    expectUnavailable(probe(bus.environment(), folder, {u("set"), u("a"), u("1")}), u("Secret Service"));
    // The folder is missing even after the Set, so a write that cannot reach the keyring stops
    // without leaving a marker.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A store that could not reach the keyring on its first use keeps failing for its whole life;
// a new instance tries again.
TEST(SecretStoreUnreachable, CreationFailureStaysWithTheInstance)
{
    PrivateKeyring bus;
    ASSERT_TRUE(bus.start(false)) << bus.error().toStdString();
    QProcess copy;
    copy.setProcessEnvironment(bus.environment());
    // One process makes both attempts: it reports the first Set, waits for a line on its input and
    // then goes on. Separate probe runs could not show what stays with an instance.
    copy.start(QStringLiteral(CORE_PROBE), {u("store"), bus.path(u("app")), u("set-wait-set"), u("a"), u("1")});
    ASSERT_TRUE(copy.waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    // A wake-up may bring only part of a line, so the loop goes on until a whole one is there or
    // 30 seconds have passed.
    while (!copy.canReadLine() && timer.elapsed() < 30000)
        copy.waitForReadyRead(200);
    EXPECT_EQ(QString::fromUtf8(copy.readLine()).trimmed(), u("failed"));
    // The daemon has to be up before "go" is sent. Otherwise the second attempt would fail for
    // want of a keyring and prove nothing about the instance.
    ASSERT_TRUE(bus.startKeyring()) << bus.error().toStdString();
    copy.write("go\n");
    copy.waitForBytesWritten(5000);
    ASSERT_TRUE(copy.waitForFinished(60000));
    // The same instance fails again although the keyring can now be reached, while the new
    // instance in the same process succeeds.
    EXPECT_EQ(QString::fromUtf8(copy.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{u("failed"), u("fresh ok")}));
}

TEST(SecretStoreUnreachable, NoBusAtAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The address names a socket that does not exist, so connecting fails at once. DISPLAY is
    // removed as well, since D-Bus can use it to find or launch a session bus.
    environment.insert(u("DBUS_SESSION_BUS_ADDRESS"), u("unix:path=") + dir.filePath(u("no-bus-here")));
    environment.remove(u("DISPLAY"));
    const QString folder = dir.filePath(u("app"));
    EXPECT_EQ(probe(environment, folder, {u("get"), u("a")}).lines, QStringList{u("null")});
    EXPECT_EQ(probe(environment, folder, {u("remove"), u("a")}).lines, QStringList{u("false")});
    // Another inner message than for a bus without a Secret Service, so the two causes can be told
    // apart.
    expectUnavailable(probe(environment, folder, {u("set"), u("a"), u("1")}), u("could not be reached"));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

} // namespace
