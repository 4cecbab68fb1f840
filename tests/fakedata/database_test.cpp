/*
 * Checks the locale database against the real embedded documents: which codes exist, how resources
 * are named and read, and how a category and dotted path are resolved. Get looks in the requested
 * locale first and then in a fallback, using the documents that GetLocale caches and the same walk
 * as Select. The tests share that cache within one process, so pointer comparisons show whether a
 * tree was reused or decoded again. Order matters for the test on concurrent first use, which
 * needs a locale that is not loaded yet.
 */
#include "fakedata/bson/bson.h"
#include "fakedata/database.h"
#include "fakedata/resourcehelper.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

using namespace vintrell::fakedata;
using namespace Qt::StringLiterals;

namespace {

// The listing test compares this table in order, so a new locale has to be put at the same
// position here as in the library. The expected resource count of 50 in that test changes with it.
const QStringList AllCodes = {
    u"af_ZA"_s, u"ar"_s,    u"az"_s,    u"cz"_s,    u"de"_s,    u"de_AT"_s, u"de_CH"_s,
    u"el"_s,    u"en"_s,    u"en_AU"_s, u"en_AU_ocker"_s,       u"en_BORK"_s,
    u"en_CA"_s, u"en_GB"_s, u"en_IE"_s, u"en_IND"_s, u"en_NG"_s, u"en_US"_s, u"en_ZA"_s,
    u"es"_s,    u"es_MX"_s, u"fa"_s,    u"fi"_s,    u"fr"_s,    u"fr_CA"_s, u"fr_CH"_s,
    u"ge"_s,    u"hr"_s,    u"id_ID"_s, u"it"_s,    u"ja"_s,    u"ko"_s,    u"lv"_s,
    u"nb_NO"_s, u"ne"_s,    u"nl"_s,    u"nl_BE"_s, u"pl"_s,    u"pt_BR"_s, u"pt_PT"_s,
    u"ro"_s,    u"ru"_s,    u"sk"_s,    u"sv"_s,    u"tr"_s,    u"uk"_s,    u"vi"_s,
    u"zh_CN"_s, u"zh_TW"_s, u"zu_ZA"_s,
};

} // namespace

TEST(Database, ListsTheFiftyLocalesInTableOrder)
{
    const QStringList codes = Database::GetAllLocales();
    // Compares the order as well as the content. The loop below then makes sure the codes are
    // bare, with no part of the resource name left on them.
    EXPECT_EQ(codes, AllCodes);
    for (const QString &code : codes) {
        EXPECT_FALSE(code.contains(u"Sembla"_s)) << code.toStdString();
        EXPECT_FALSE(code.contains(u".locale.bson"_s)) << code.toStdString();
    }
    // Every embedded resource of the library is one of these documents.
    EXPECT_EQ(ResourceHelper::ResourceNames().size(), 50);
}

TEST(Database, LocaleExistsOnlyForExactTableCodes)
{
    for (const QString &code : AllCodes)
        EXPECT_TRUE(Database::LocaleResourceExists(code)) << code.toStdString();
    // Near misses of real codes: other case, a hyphen for the underscore, added spaces, path
    // pieces, a full resource path, an embedded NUL and wildcards. Null and empty texts are
    // refused as well. A match must be exact, so none of these may be trimmed or normalized into a
    // known code.
    const QStringList refused = {u"EN"_s, u"en-US"_s, u""_s, QString(), u"en_us"_s,
                                 u" en"_s, u"en "_s, u"xx"_s, u"../en"_s, u"en/../de"_s,
                                 u"/fakedata/Sembla.data.en.locale.bson"_s, u"en\0"_s,
                                 QString::fromUtf8("en\0", 3), u"*"_s, u"e?"_s};
    for (const QString &code : refused)
        EXPECT_FALSE(Database::LocaleResourceExists(code)) << code.toStdString();
}

TEST(Database, ResourceNamesAndHelper)
{
    // The code is put between a fixed prefix and suffix, and resource names are as sensitive to
    // case as the codes are.
    EXPECT_EQ(Database::GetLocaleResourceName(u"en"_s), u"Sembla.data.en.locale.bson"_s);
    EXPECT_TRUE(ResourceHelper::ResourceExists(u"Sembla.data.en_AU_ocker.locale.bson"_s));
    EXPECT_FALSE(ResourceHelper::ResourceExists(u"sembla.data.en.locale.bson"_s));
    EXPECT_FALSE(ResourceHelper::ResourceExists(u"../fakedata/Sembla.data.en.locale.bson"_s));
    EXPECT_THROW(ResourceHelper::ReadResource(u"Sembla.data.xx.locale.bson"_s),
                 vintrell::core::Error);
    const QByteArray bytes = ResourceHelper::ReadResource(u"Sembla.data.af_ZA.locale.bson"_s);
    // Five bytes is the size of the smallest document, an empty one.
    ASSERT_GE(bytes.size(), 5);
    const BObjectPtr root = ResourceHelper::ReadBObjectResource(u"Sembla.data.af_ZA.locale.bson"_s);
    EXPECT_EQ((*root)[u"title"_s]->StringValue(), u"Afrikaans"_s);
    EXPECT_EQ(ResourceHelper::ReadBValueResource(u"Sembla.data.af_ZA.locale.bson"_s)->ValueType(),
              BValueType::Object);
}

TEST(Database, EveryDocumentDecodesAndReencodesToItsOwnBytes)
{
    // Reads and decodes each resource directly, without GetLocale, so the test leaves the shared
    // cache as it was.
    for (const QString &code : AllCodes) {
        const QByteArray bytes = ResourceHelper::ReadResource(Database::GetLocaleResourceName(code));
        const BObjectPtr root = Bson::Load(bytes);
        EXPECT_EQ(Bson::Serialize(*root), bytes) << code.toStdString();
        // Has to stop the test on failure, because the next line reads through this pointer.
        ASSERT_TRUE((*root)[u"title"_s]) << code.toStdString();
        EXPECT_FALSE((*root)[u"title"_s]->StringValue().isEmpty());
    }
}

// One query with the kind of answer expected. The document named in from may differ from the
// requested locale, which is how a fallback is told from a direct hit.
struct Lookup
{
    const char *category;
    const char *path;
    const char *locale;
    // The answer: absent, a list or an object, and from which document it must come.
    enum Kind { Null, List, Object } kind;
    // Left null for rows that expect no value, since these are finished before it is used.
    const char *from;
};

TEST(Database, GetWalksObjectsAndFallsBackToEnglish)
{
    // The ja rows show both outcomes: building_number comes from en, while city_prefix is found in
    // ja itself. The pt_BR list is empty but present, and being present is enough to stop the
    // fallback. The walk goes through objects alone, so "title.job.x" finds nothing once title.job
    // has turned out to be a list. Empty segments are not skipped, which makes "title..job" and
    // ".title" fail.
    const std::vector<Lookup> cases = {
        {"address", "building_number", "ja", Lookup::List, "en"},
        {"address", "city_prefix", "ja", Lookup::List, "ja"},
        {"address", "city_prefix", "pt_BR", Lookup::List, "pt_BR"}, // empty, still wins
        {"name", "title.job", "en", Lookup::List, "en"},
        {"name", "title", "en", Lookup::Object, "en"},
        {"name", "title.job.x", "en", Lookup::Null, nullptr},
        {"finance", "currency.code", "en", Lookup::Null, nullptr},
        {"finance", "currency.0", "en", Lookup::Null, nullptr},
        {"name", "", "en", Lookup::Null, nullptr},
        {"name", "title..job", "en", Lookup::Null, nullptr},
        {"name", ".title", "en", Lookup::Null, nullptr},
        {"Name", "first_name", "en", Lookup::Null, nullptr},
        {"nothing", "first_name", "de", Lookup::Null, nullptr},
        {"name", "first_name", "de", Lookup::List, "de"},
        {"name", "male_prefix", "de", Lookup::Null, nullptr},
        {"name", "male_prefix", "pt_PT", Lookup::List, "pt_PT"},
        {"title", "x", "en", Lookup::Null, nullptr}, // a text is not walked into
    };
    for (const Lookup &c : cases) {
        const QString where = QStringLiteral("%1 %2 %3").arg(c.category, c.path, c.locale);
        const QString category = QString::fromLatin1(c.category);
        const QString path = QString::fromLatin1(c.path);
        const BValuePtr value = Database::Get(category, path, QString::fromLatin1(c.locale));
        switch (c.kind) {
        // The continue belongs to the for loop and skips the identity check below, which needs a
        // value and a source document. The break in the other cases leaves just the switch.
        case Lookup::Null: EXPECT_EQ(value, nullptr) << where.toStdString(); continue;
        case Lookup::List: ASSERT_TRUE(value && value->AsArray()) << where.toStdString(); break;
        case Lookup::Object: ASSERT_TRUE(value && value->AsObject()) << where.toStdString(); break;
        }
        // The very object of the named document is handed out, never a copy.
        const BValuePtr direct =
            Database::Select(category, path, Database::GetLocale(QString::fromLatin1(c.from)));
        // Compares pointers, so an equal copy or the same list from another locale's document
        // would fail.
        EXPECT_EQ(value, direct) << where.toStdString();
    }
    // The shared pointer returned by Get is gone after this line. The list stays alive because the
    // cached pt_BR document still owns it.
    const BArray *empty = Database::Get(u"address"_s, u"city_prefix"_s, u"pt_BR"_s)->AsArray();
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_GT(Database::Get(u"address"_s, u"city_prefix"_s, u"en"_s)->AsArray()->Count(), 0);
}

TEST(Database, SelectNeedsAnObjectRoot)
{
    // A null root and a root that is a text both give null instead of an error.
    EXPECT_EQ(Database::Select(u"a"_s, u"b"_s, nullptr), nullptr);
    EXPECT_EQ(Database::Select(u"a"_s, u"b"_s, std::make_shared<BValue>(u"x"_s)), nullptr);
    auto root = std::make_shared<BObject>();
    auto category = std::make_shared<BObject>();
    category->Add(u""_s, std::make_shared<BValue>(qint32(7)));
    root->Add(u"c"_s, category);
    // An empty segment matches a member with the empty name.
    EXPECT_EQ(Database::Select(u"c"_s, u""_s, root)->Int32Value(), 7);
    // The path "." splits into two empty segments. The first finds the 7, which is not an object,
    // so the second has nowhere to look.
    EXPECT_EQ(Database::Select(u"c"_s, u"."_s, root), nullptr);
}

TEST(Database, HasKeyWithAndWithoutFallback)
{
    // Passing a null QString turns the fallback off, while leaving the argument out falls back to
    // English. building_number for ja shows the difference: found with the fallback, missing
    // without it.
    EXPECT_TRUE(Database::HasKey(u"name"_s, u"male_prefix"_s, u"pt_PT"_s, QString()));
    EXPECT_FALSE(Database::HasKey(u"name"_s, u"male_prefix"_s, u"de"_s, QString()));
    EXPECT_FALSE(Database::HasKey(u"name"_s, u"male_prefix"_s, u"de"_s));
    EXPECT_TRUE(Database::HasKey(u"address"_s, u"building_number"_s, u"ja"_s));
    EXPECT_FALSE(Database::HasKey(u"address"_s, u"building_number"_s, u"ja"_s, QString()));
    EXPECT_TRUE(Database::HasKey(u"name"_s, u"title.job"_s, u"af_ZA"_s));
}

TEST(Database, GetWithoutFallbackFailsOnlyWhenTheLocaleLacksTheValue)
{
    EXPECT_TRUE(Database::Get(u"name"_s, u"male_prefix"_s, u"pt_PT"_s, QString()));
    // With no fallback a missing value is an ArgumentError. With the English one, the same lookup
    // in the table test above gives null.
    EXPECT_THROW(Database::Get(u"name"_s, u"male_prefix"_s, u"de"_s, QString()),
                 vintrell::core::ArgumentError);
}

TEST(Database, UnknownLocaleFailsAndIsNeverCached)
{
    // The second round would show whether the failed first attempt had left an entry behind in the
    // cache.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(Database::GetLocale(u"xx"_s), vintrell::core::Error);
        EXPECT_THROW(Database::Get(u"name"_s, u"first_name"_s, u"EN"_s), vintrell::core::Error);
        EXPECT_THROW(Database::HasKey(u"name"_s, u"first_name"_s, u"../en"_s),
                     vintrell::core::Error);
        EXPECT_THROW(Database::DeserializeLocale(u"en-US"_s), vintrell::core::Error);
    }
    // A known locale with an unknown fallback fails only when the fallback is consulted.
    EXPECT_TRUE(Database::Get(u"name"_s, u"first_name"_s, u"en"_s, u"xx"_s));
    EXPECT_THROW(Database::Get(u"name"_s, u"no_such_key"_s, u"en"_s, u"xx"_s),
                 vintrell::core::Error);
}

TEST(Database, ConcurrentFirstUseStoresOneObject)
{
    // "vi" is used by no other test of this program, so it is not cached yet.
    constexpr int Threads = 8;
    // Holds the threads until all eight have arrived, so that their first calls overlap as closely
    // as possible.
    std::latch start(Threads);
    // Sized before the threads start. Each one writes to its own slot and the vector does not
    // grow, so no lock is needed.
    std::vector<BObjectPtr> seen(Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&, i] {
            // The index i is captured by value, because the loop changes it while the threads are
            // already running.
            start.arrive_and_wait();
            seen[i] = Database::GetLocale(u"vi"_s);
        });
    // Joining first makes the writes to seen visible here; reading the slots earlier would be a
    // data race.
    for (std::thread &t : threads)
        t.join();
    for (const BObjectPtr &root : seen)
        EXPECT_EQ(root, seen.front());
    // A later call must get the object the threads agreed on, which shows that it was stored and
    // not just handed out.
    EXPECT_EQ(Database::GetLocale(u"vi"_s), seen.front());
}

TEST(Database, GetLocaleCachesAndResetReplaces)
{
    const BObjectPtr first = Database::GetLocale(u"de"_s);
    EXPECT_EQ(Database::GetLocale(u"de"_s), first);
    EXPECT_NE(Database::DeserializeLocale(u"de"_s), first); // a fresh decode is a new tree
    Database::ResetLocale(u"de"_s);
    const BObjectPtr second = Database::GetLocale(u"de"_s);
    // The pointer in first keeps the old tree alive after the reset, so the new one cannot be
    // placed at the same address and the comparison is reliable.
    EXPECT_NE(second, first);
    EXPECT_EQ(Database::GetLocale(u"de"_s), second);
    // Different trees but the same content, since both were decoded from the same resource.
    EXPECT_EQ(Bson::Serialize(*second), Bson::Serialize(*first));
    EXPECT_THROW(Database::ResetLocale(u"DE"_s), vintrell::core::Error);
}

TEST(Database, FreeEmailIsAListInEveryLocale)
{
    // Going through Get loads the locales into the cache, vi included. This test therefore has to
    // stay after the concurrent one, which expects vi to be unloaded.
    for (const QString &code : AllCodes) {
        const BValuePtr list = Database::Get(u"internet"_s, u"free_email"_s, code, u"en"_s);
        // Stops at the first locale without a list, because the count below is read through this
        // pointer.
        ASSERT_TRUE(list && list->AsArray()) << code.toStdString();
        EXPECT_GT(list->AsArray()->Count(), 0) << code.toStdString();
    }
}
