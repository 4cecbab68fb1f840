// The caches behind the data sets' look-ups, token expansion and template calls: they keep what
// a data set looked up and what a text was taken apart into, and must never change a drawn value
// or a failure. generatorsamples_test pins the values over every locale; these cases show the
// edges: a changed locale, a replaced document, element texts, a full cache and kept calls.

#include "fakedata/database.h"
#include "fakedata/datasets/address.h"
#include "fakedata/datasets/company.h"
#include "fakedata/datasets/name.h"
#include "fakedata/detail/listcache.h"
#include "fakedata/detail/localeshare.h"
#include "fakedata/detail/tokenexpansion.h"
#include "fakedata/errors.h"
#include "fakedata/randomizer.h"
#include "fakedata/semblaexception.h"
#include "fakedata/tokenizer.h"
#include "fakedata/transliterater.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vintrell;
using namespace vintrell::fakedata;
using vintrell::fakedata::datasets::Address;
using vintrell::fakedata::datasets::Company;
using vintrell::fakedata::datasets::Name;

namespace {

std::shared_ptr<BArray> textList(const QStringList &texts)
{
    auto list = std::make_shared<BArray>();
    for (const QString &text : texts)
        list->Add(std::make_shared<BValue>(text));
    return list;
}

/// The message of what call throws, or the empty text when it throws nothing.
template <typename F>
QString failureOf(F call)
{
    try {
        call();
    } catch (const core::Error &error) {
        return error.message();
    }
    return QString();
}

TEST(DataSetLookups, ALocaleChangeDrawsFromTheNewLocaleLikeAFreshDataSet)
{
    const QStringList paths{"city", "street_address", "postcode", "secondary_address"};
    for (const QString &path : paths) {
        // One data set that switches from en to de ...
        Address switched("en");
        switched.SetRandom(std::make_shared<Randomizer>(41));
        // ... against an en data set followed by a fresh de one on the same randomizer.
        Address before("en");
        before.SetRandom(std::make_shared<Randomizer>(41));
        Address after("de");
        after.SetRandom(before.Random());

        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(switched.GetFormattedValue(path), before.GetFormattedValue(path)) << path.toStdString();
        switched.SetLocale("de");
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(switched.GetFormattedValue(path), after.GetFormattedValue(path)) << path.toStdString();
            EXPECT_EQ(switched.ParseTokens("#{city_prefix}|#{Name.last_name}"),
                      after.ParseTokens("#{city_prefix}|#{Name.last_name}"));
            EXPECT_EQ(switched.City(), after.City());
        }
        EXPECT_EQ(switched.Get(path).get(), Database::Get("address", path, "de").get());
    }
}

TEST(DataSetLookups, AReplacedDocumentIsSeenByDataSetsThatLookedUpBefore)
{
    Address address("fr");
    address.SetRandom(std::make_shared<Randomizer>(3));
    const BValuePtr city = address.Get("city");
    const BValuePtr ownCity = address.Get("address", "city");
    ASSERT_TRUE(city);
    EXPECT_EQ(city.get(), ownCity.get());
    const QString drawn = address.GetFormattedValue("street_address") + address.City();
    const quint64 generation = Database::Generation();

    Database::ResetLocale("fr");

    EXPECT_NE(Database::Generation(), generation);
    const BValuePtr replaced = Database::Get("address", "city", "fr");
    EXPECT_NE(replaced.get(), city.get());
    EXPECT_EQ(address.Get("city").get(), replaced.get());
    // The replacement holds the same data, so a data set seeded alike still draws the same.
    Address fresh("fr");
    fresh.SetRandom(std::make_shared<Randomizer>(3));
    EXPECT_EQ(fresh.GetFormattedValue("street_address") + fresh.City(), drawn);
}

TEST(DataSetLookups, AbsentValuesStayAbsentAndMissingListsFailEveryTime)
{
    Address address("ja");
    address.SetRandom(std::make_shared<Randomizer>(9));
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(address.Get("no_such_key"));
        EXPECT_FALSE(address.Get("title..job"));
        EXPECT_TRUE(address.Get("name", "title.job"));
        EXPECT_EQ(failureOf([&] { address.GetFormattedValue("no_such_key"); }),
                  "The locale data has no list address.no_such_key in the locale 'ja' or in 'en'.");
        EXPECT_EQ(failureOf([&] { address.ParseTokens("#{no_such_key}"); }),
                  "The token #{no_such_key} names no list in the locale data.");
        EXPECT_EQ(failureOf([&] { address.ParseTokens("#{name.title}"); }),
                  "The token #{name.title} names a value that is not a list.");
    }
}

TEST(ListTexts, TextsOfAListOfTextsWithoutTrailingNuls)
{
    const auto list = textList({"one", QString::fromUtf16(u"two\0\0", 5), ""});
    const auto texts = detail::ListTexts::Of(list);
    ASSERT_TRUE(texts);
    EXPECT_EQ(*texts, (QStringList{"one", "two", ""}));
    EXPECT_EQ(detail::ListTexts::Of(list).get(), texts.get()) << "made once per list";
}

TEST(ListTexts, AListWithAnElementOfAnotherKindHasNoTexts)
{
    auto list = textList({"a"});
    list->Add(std::make_shared<BObject>());
    EXPECT_FALSE(detail::ListTexts::Of(list));
    auto numbers = std::make_shared<BArray>();
    numbers->Add(std::make_shared<BValue>(qint32(5)));
    EXPECT_FALSE(detail::ListTexts::Of(numbers));
}

TEST(ListTexts, PackedTextsAreTheTextsOfTheListInOneBuffer)
{
    const auto list = textList({"one", QString::fromUtf16(u"two\0\0", 5), "", QStringLiteral("Zoë")});
    const auto texts = detail::ListTexts::Of(list);
    const auto packed = detail::ListTexts::PackedOf(list);
    ASSERT_TRUE(texts);
    ASSERT_TRUE(packed);
    ASSERT_EQ(packed->Count(), texts->size());
    for (qsizetype i = 0; i < texts->size(); ++i)
        EXPECT_EQ(packed->At(i), texts->at(i)) << i;
    EXPECT_EQ(detail::ListTexts::PackedOf(list).get(), packed.get()) << "made once per list";
    auto mixed = textList({"a"});
    mixed->Add(std::make_shared<BObject>());
    EXPECT_FALSE(detail::ListTexts::PackedOf(mixed));
}

TEST(ListCache, PickIntoAppendsWhatPickGivesWithTheSameDraws)
{
    // More paths than the cache keeps at hand, an empty list (no draw) and a missing one (the
    // data set's failure), over and over: the appended texts and the draws stay those of Pick.
    const QStringList paths{"city_prefix", "city_suffix", "street_suffix", "state", "state_abbr", "country",
                            "building_number", "secondary_address", "postcode", "no_such_list", "county",
                            "default_country", "street_name"};
    Address picked("pt_BR");
    Address appended("pt_BR");
    picked.SetRandom(std::make_shared<Randomizer>(8));
    appended.SetRandom(std::make_shared<Randomizer>(8));
    detail::ListCache pickCache;
    detail::ListCache appendCache;
    for (int round = 0; round < 30; ++round) {
        for (const QString &path : paths) {
            QString expected;
            const QString pickFailure = failureOf([&] { expected = pickCache.Pick(picked, path); });
            QString out = QStringLiteral("> ");
            const QString appendFailure = failureOf([&] { appendCache.PickInto(appended, path, out); });
            EXPECT_EQ(appendFailure, pickFailure) << path.toStdString();
            if (pickFailure.isEmpty()) {
                EXPECT_EQ(out, "> " + expected) << path.toStdString();
            }
        }
        EXPECT_EQ(picked.Random()->Number(0, 1000000), appended.Random()->Number(0, 1000000)) << "draws in step";
    }
}

TEST(ListCache, PickManyIntoAppendsWhatRepeatedPicksAppendWithTheSameDraws)
{
    // The lists of the test above (an empty one and a missing one among them), from none to
    // several picks at a time: the text, the failure and the draws stay those of one pick after
    // another with the separator between them.
    const QStringList paths{"city_prefix", "city_suffix", "street_suffix", "state", "state_abbr", "country",
                            "building_number", "secondary_address", "postcode", "no_such_list", "county",
                            "default_country", "street_name"};
    Address one("pt_BR");
    Address many("pt_BR");
    one.SetRandom(std::make_shared<Randomizer>(19));
    many.SetRandom(std::make_shared<Randomizer>(19));
    detail::ListCache oneCache;
    detail::ListCache manyCache;
    for (int round = 0; round < 20; ++round) {
        for (const QString &path : paths) {
            const int count = (round + int(path.size())) % 6;
            QString expected = QStringLiteral("> ");
            const QString oneFailure = failureOf([&] {
                for (int i = 0; i < count; ++i) {
                    if (i > 0)
                        expected += u'|';
                    oneCache.PickInto(one, path, expected);
                }
            });
            QString out = QStringLiteral("> ");
            const QString manyFailure = failureOf([&] { manyCache.PickManyInto(many, path, count, u'|', out); });
            EXPECT_EQ(manyFailure, oneFailure) << path.toStdString() << " x" << count;
            if (oneFailure.isEmpty()) {
                EXPECT_EQ(out, expected) << path.toStdString() << " x" << count;
            }
        }
        EXPECT_EQ(one.Random()->Number(0, 1000000), many.Random()->Number(0, 1000000)) << "draws in step";
    }
}

TEST(ListCache, PickExpandedIsParseTokensOfAPickWithTheSameDraws)
{
    // Formats taken apart once per locale against the plain road (a pick, then its tokens), in
    // locales with nested tokens, an empty list that formats name (pt_BR city_prefix), lists
    // without tokens and a missing list.
    const QStringList paths{"street_address", "city", "street_name", "postcode", "secondary_address",
                            "building_number", "city_prefix", "state", "no_such_list"};
    for (const char *locale : {"en", "pt_BR", "de", "fr", "ja", "ru", "nl_BE"}) {
        Address plain(QString::fromLatin1(locale));
        Address expanded(QString::fromLatin1(locale));
        plain.SetRandom(std::make_shared<Randomizer>(17));
        expanded.SetRandom(std::make_shared<Randomizer>(17));
        detail::ListCache plainCache;
        detail::ListCache expandedCache;
        for (int round = 0; round < 40; ++round) {
            for (const QString &path : paths) {
                QString expected;
                const QString plainFailure =
                    failureOf([&] { expected = plain.ParseTokens(plainCache.Pick(plain, path)); });
                QString got;
                const QString failure = failureOf([&] { got = expandedCache.PickExpanded(expanded, path); });
                EXPECT_EQ(failure, plainFailure) << locale << " " << path.toStdString();
                EXPECT_EQ(got, expected) << locale << " " << path.toStdString();
            }
            EXPECT_EQ(plain.Random()->Number(0, 1000000), expanded.Random()->Number(0, 1000000)) << "draws in step";
        }
    }
}

TEST(LocaleShare, DataSetsOfALocaleShareOneStoreUntilItsDocumentIsReplaced)
{
    Name name("de");
    Address address("de");
    Name other("fr");
    const auto store = name.SharedData();
    EXPECT_EQ(address.SharedData(), store);
    EXPECT_NE(other.SharedData(), store);
    EXPECT_EQ(&store->Find("name", "first_name"), &address.SharedData()->Find("name", "first_name"))
        << "a value is found once for the locale";

    Database::ResetLocale("de");
    const auto renewed = name.SharedData();
    EXPECT_NE(renewed, store);
    EXPECT_EQ(address.SharedData(), renewed);
    EXPECT_EQ(name.Get("first_name").get(), Database::Get("name", "first_name", "de").get());
    // The old store stays whole for whoever still holds it.
    EXPECT_TRUE(store->Find("name", "first_name").value);

    // A locale without a document gets a store of its own, whose look-ups fail as the
    // database's do.
    Name moved("de");
    moved.SetLocale("xx_YY");
    EXPECT_FALSE(moved.SharedData()->HasDocument());
    EXPECT_EQ(failureOf([&] { moved.Get("first_name"); }),
              failureOf([] { Database::Get("name", "first_name", "xx_YY"); }));
    EXPECT_FALSE(failureOf([] { Database::Get("name", "first_name", "xx_YY"); }).isEmpty());
}

TEST(LocaleShare, AbsentValuesKeptAreBoundedWhileEachStillReadsAbsent)
{
    // Tokens of outside texts can name any key; the store of a locale lives as long as the
    // process, so absent values must not pile up in it without bound.
    Address address("fi");
    address.SetRandom(std::make_shared<Randomizer>(2));
    const auto share = address.SharedData();
    const std::size_t before = share->AbsentKept();
    for (std::size_t i = 0; i < detail::LocaleShare::MaxAbsentKept + 500; ++i) {
        const QString key = QStringLiteral("no_list_%1").arg(i);
        EXPECT_EQ(failureOf([&] { address.ParseTokens("#{" + key + "}"); }),
                  "The token #{" + key + "} names no list in the locale data.");
        ASSERT_FALSE(share->Find("address", key).value);
        ASSERT_FALSE(share->Find("address", key).inLocale);
    }
    EXPECT_LE(share->AbsentKept(), detail::LocaleShare::MaxAbsentKept);
    EXPECT_GT(share->AbsentKept(), before);
    // Present values are still found and kept past the limit.
    EXPECT_EQ(&share->Find("address", "city"), &share->Find("address", "city"));
    EXPECT_TRUE(share->Find("address", "city").value);
    EXPECT_FALSE(address.City().isEmpty());
}

TEST(LocaleShare, AOnePartKeyIsLookedUpInTheCategoryOfTheDataSetThatExpands)
{
    // A one-part key names a list of the expanding data set's category, whatever category the
    // format came from; a value kept for one category must not answer for another.
    const auto share = detail::LocaleShare::For("en");
    const auto format = detail::LocaleValue::Of("name", "fixture", textList({"#{first_name}!"}));
    Randomizer random(4);
    for (int round = 0; round < 3; ++round) {
        QString inName;
        share->ExpandElement(inName, *format, 0, "name", random);
        EXPECT_TRUE(inName.endsWith(u'!'));
        EXPECT_GT(inName.size(), 1);
        EXPECT_EQ(failureOf([&] {
                      QString inAddress;
                      share->ExpandElement(inAddress, *format, 0, "address", random);
                  }),
                  "The token #{first_name} names no list in the locale data.");
    }
}

TEST(LocaleShare, ElementsMarkedPlainTransliterateToThemselvesInEveryLanguage)
{
    // The e-mail and user-name builders skip transliteration for names their lists mark plain.
    const QStringList languages{"en", "de", "ru", "uk", "el", "fr", "ja", "zh_CN", "ar", "tr"};
    const auto fixture = detail::LocaleValue::Of(
        "name", "fixture",
        textList({"Ann", "José", "Zoë", QString::fromUtf8("Юлия"), "O'Brien", "Smith-Jones", "Mary Ann", "a&b", "",
                  "Lee2", QString::fromUtf8("Straße")}));
    int plain = 0;
    for (int i = 0; i < fixture->texts->size(); ++i) {
        const QString &text = fixture->texts->at(i);
        bool same = true;
        for (const QString &language : languages)
            same = same && Transliterater::Translate(text, language) == text;
        for (const QChar c : text)
            same = same && c.unicode() < 128;
        if (fixture->PlainAt(i)) {
            ++plain;
            EXPECT_TRUE(same) << text.toStdString();
        }
    }
    EXPECT_TRUE(fixture->PlainAt(0)) << "Ann";
    EXPECT_FALSE(fixture->PlainAt(1)) << "José";
    EXPECT_FALSE(fixture->PlainAt(3)) << "Cyrillic";
    for (const char *locale : {"en", "de", "ru", "fr"}) {
        const auto share = detail::LocaleShare::For(locale);
        for (const char *path : {"first_name", "last_name", "male_first_name", "female_last_name"}) {
            const detail::LocaleValue &list = share->Find("name", path);
            if (!list.texts)
                continue;
            for (int i = 0; i < list.texts->size(); ++i) {
                if (!list.PlainAt(i))
                    continue;
                ++plain;
                for (const QString &language : languages)
                    ASSERT_EQ(Transliterater::Translate(list.texts->at(i), language), list.texts->at(i)) << locale;
            }
        }
    }
    EXPECT_GT(plain, 1000);
}

TEST(TokenExpander, KeepsGivingWhatAFreshExpansionGivesPastItsLimitOfKeptTexts)
{
    const QHash<QString, BValuePtr> lists{{"c.a", textList({"x", "#{b}", "y"})}, {"c.b", textList({"1", "2"})}};
    const detail::TokenListLookup lookup = [&](const QString &category, const QString &key) {
        return lists.value(category + u'.' + key);
    };
    detail::TokenExpander expander;
    Randomizer kept(12);
    Randomizer fresh(12);
    for (int i = 0; i < detail::TokenExpander::MaxKeptTexts + 100; ++i) {
        const QString text = QStringLiteral("#{a}-%1-#{A}").arg(i);
        EXPECT_EQ(expander.Expand(text, "c", lookup, kept), detail::ExpandTokens(text, "c", lookup, fresh));
    }
    EXPECT_EQ(kept.Number(0, 1000000), fresh.Number(0, 1000000));
}

TEST(TemplateCalls, AKeptCallStillNeedsItsDataSet)
{
    Name name("en");
    name.SetRandom(std::make_shared<Randomizer>(5));
    Company company("en");
    const QString expected = QStringLiteral("Can't parse NAME.LASTNAME because the dataset was not provided in the "
                                            "dataSets parameter.");
    EXPECT_EQ(failureOf([&] { Tokenizer::Parse("{{name.lastName}}", {TemplateTarget::Of(company)}); }), expected);
    EXPECT_FALSE(Tokenizer::Parse("{{name.lastName}}", {TemplateTarget::Of(name)}).isEmpty());
    EXPECT_EQ(failureOf([&] { Tokenizer::Parse("{{name.lastName}}", {TemplateTarget::Of(company)}); }), expected);
}

TEST(TemplateCalls, KeptCallsWithArgumentsDrawWhatTheirFirstCallDrew)
{
    Randomizer first(77);
    Randomizer again(77);
    Randomizer direct(77);
    for (int i = 0; i < 20; ++i) {
        const QString a = Tokenizer::Parse("{{randomizer.number(1,10)}}:{{randomizer.number( 5 )}}",
                                           {TemplateTarget::Of(first)});
        const QString b = Tokenizer::Parse("{{randomizer.number(1,10)}}:{{randomizer.number( 5 )}}",
                                           {TemplateTarget::Of(again)});
        EXPECT_EQ(a, b);
        const int low = direct.Number(1, 10);
        EXPECT_EQ(a, QStringLiteral("%1:%2").arg(low).arg(direct.Number(0, 5)));
    }
}

// A result that ends next to the text before its call, or makes a new call, is read as if the
// whole text were searched again.
TEST(TemplateCalls, ResultsNextToTheirSurroundingsAreSearchedAsAWhole)
{
    struct Echo
    {
        QString text;
    };
    TemplateRegistry registry;
    registry.Source<Echo>("echo")
        .Method("Text", {}, [](Echo &e, const TemplateArgs &) { return e.text; })
        .Method("Plain", {}, [](Echo &, const TemplateArgs &) { return QStringLiteral("p"); });
    struct Case
    {
        const char *name;
        QString templateText;
        QString result;
        QString expected; // empty: fails
    };
    const Case cases[] = {
        {"two calls", "{{echo.text}}{{echo.text}}", "x", "xx"},
        {"a closing brace before the call and one as the result", "a}{{echo.text}}", "}", ""},
        {"an opening brace as the result before a closing one", "{{echo.text}}}", "{", "{}"},
        {"a result that is a further call", "<{{echo.text}}>", "{{echo.plain}}", "<p>"},
        {"a result that closes a brace of the text after it", "{{echo.text}}}x", "}", ""},
        {"a result that opens a call with the text after it", "{{echo.text}}{echo.plain}}", "{", "p"},
        {"the same after other text", "z{{echo.text}}{echo.plain}}", "{", "zp"},
    };
    for (const Case &c : cases) {
        Echo echo{c.result};
        const QList<TemplateTarget> targets{TemplateTarget::Of(echo)};
        if (c.expected.isEmpty()) {
            EXPECT_THROW(Tokenizer::Parse(c.templateText, targets, registry), ArgumentOutOfRangeError) << c.name;
        } else {
            EXPECT_EQ(Tokenizer::Parse(c.templateText, targets, registry), c.expected) << c.name;
        }
    }
}

} // namespace
