// Checks of the embedded locale documents as the data sets will read them: every list they pick
// or expand exists (in the locale or in "en"), tokens resolve without cycles, and the structured
// lists (directions, IBAN formats, media types, currencies, card patterns) have their shape.
#include "fakedata/database.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using namespace Qt::StringLiterals;

namespace {

// Paths picked as they stand (category.key[.member]).
const QStringList PickedPaths = {
    u"name.first_name"_s, u"name.last_name"_s, u"name.male_first_name"_s,
    u"name.female_first_name"_s, u"name.prefix"_s, u"name.suffix"_s,
    u"name.title.descriptor"_s, u"name.title.level"_s, u"name.title.job"_s,
    u"phone_number.formats"_s, u"internet.free_email"_s, u"internet.example_email"_s,
    u"internet.domain_suffix"_s, u"address.city_prefix"_s, u"address.city_suffix"_s,
    u"address.street_suffix"_s, u"address.county"_s, u"address.country"_s,
    u"address.country_code"_s, u"address.country_code_alpha_3"_s, u"address.state"_s,
    u"address.state_abbr"_s, u"address.direction"_s, u"address.direction_abbr"_s,
    u"address.time_zone"_s, u"company.suffix"_s, u"company.adjective"_s,
    u"company.descriptor"_s, u"company.noun"_s, u"company.bs_adjective"_s,
    u"company.bs_verb"_s, u"company.bs_noun"_s, u"commerce.department"_s,
    u"commerce.product_name.product"_s, u"commerce.product_name.adjective"_s,
    u"commerce.product_name.material"_s, u"commerce.product_description"_s,
    u"commerce.color"_s, u"date.month.wide"_s, u"date.month.abbr"_s, u"date.weekday.wide"_s,
    u"date.weekday.abbr"_s, u"lorem.words"_s, u"hacker.abbreviation"_s, u"hacker.adjective"_s,
    u"hacker.noun"_s, u"hacker.verb"_s, u"hacker.ingverb"_s, u"hacker.phrase"_s,
    u"music.genre"_s, u"database.column"_s, u"database.type"_s, u"database.collation"_s,
    u"database.engine"_s, u"vehicle.manufacturer"_s, u"vehicle.model"_s, u"vehicle.type"_s,
    u"vehicle.fuel"_s, u"rant.review"_s, u"system.directoryPaths"_s,
    u"finance.account_type"_s, u"finance.transaction_type"_s,
};

// Paths whose elements are formats: tokens expanded, then placeholders replaced.
const QStringList FormattedPaths = {
    u"address.postcode"_s, u"address.city"_s, u"address.street_address"_s,
    u"address.secondary_address"_s, u"address.street_name"_s, u"address.building_number"_s,
};

// Member names under finance.credit_card. The card test appends each to that path, so they must
// match the documents' keys exactly.
const QStringList CardTypes = {
    u"visa"_s, u"mastercard"_s, u"discover"_s, u"american_express"_s, u"diners_club"_s,
    u"jcb"_s, u"switch"_s, u"solo"_s, u"maestro"_s, u"laser"_s, u"instapayment"_s,
};

// Splits at the first dot only, because the rest may be a path of its own:
// "finance.credit_card.visa" asks for "credit_card.visa" in the category "finance". The path must
// hold a dot.
BValuePtr get(const QString &dotted, const QString &locale)
{
    const qsizetype dot = dotted.indexOf(u'.');
    return Database::Get(dotted.left(dot), dotted.mid(dot + 1), locale);
}

// Built once and shared by the calls. The lazy group stops at the nearest closing brace, so
// "#{city_prefix} #{Name.first_name}#{city_suffix}" gives three tokens; a greedy one would swallow
// everything up to the last brace.
const QRegularExpression &tokenPattern()
{
    static const QRegularExpression pattern(uR"(#\{(.*?)\})"_s);
    return pattern;
}

// Gives the names inside the marks in text order, with repeats kept: "#{building_number}
// #{street_name}" gives building_number and street_name. Text without tokens gives an empty list.
QStringList tokensOf(const QString &text)
{
    QStringList tokens;
    for (auto it = tokenPattern().globalMatch(text); it.hasNext();)
        tokens.append(it.next().captured(1));
    return tokens;
}

// False for a null value, for anything but a list and for a list with an element that is not text,
// so callers may then read each StringValue. An empty list passes; a caller that needs entries has
// to ask HasValues as well.
bool isTextList(const BValuePtr &value)
{
    if (!value || !value->AsArray())
        return false;
    for (const BValuePtr &element : *value->AsArray())
        if (element->ValueType() != BValueType::String)
            return false;
    return true;
}

// Follows every token from the list at path, as the expansion resolves them (in this locale
// first, keys lower-cased, one part naming a key of the list's own category); records a token
// that names no list and any way back to a list on the current trail.
void followTokens(const QString &locale, const QString &path, QStringList &trail,
                  QSet<QString> &done, QStringList &problems)
{
    // A list enters done only after all its tokens were followed, so one that several formats
    // share is walked, and its problems recorded, once per locale.
    if (done.contains(path))
        return;
    // Meeting a list that is still being walked means that its expansion would never end.
    // Returning here also ends the recursion of this check.
    if (trail.contains(path)) {
        problems.append(locale + u": cycle "_s + trail.join(u" -> "_s) + u" -> "_s + path);
        return;
    }
    trail.append(path);
    const QString category = path.section(u'.', 0, 0);
    // The path must already be known to name a text list, since the result is used without a test.
    // The test below checks its starting paths, and the recursion checks each target before
    // following it.
    for (const BValuePtr &element : *get(path, locale)->AsArray()) {
        for (const QString &token : tokensOf(element->StringValue())) {
            // In address.city the token city_prefix becomes address.city_prefix, while
            // Name.first_name becomes name.first_name. Parts after the second are not looked at.
            const QStringList parts = token.toLower().split(u'.');
            const QString target = parts.size() == 1 ? category + u'.' + parts[0]
                                                     : parts[0] + u'.' + parts[1];
            if (!isTextList(get(target, locale))) {
                problems.append(locale + u": "_s + path + u" token #{"_s + token + u"}"_s);
                // An unresolved target cannot be followed, as there is no list to walk; the
                // remaining tokens are still checked.
                continue;
            }
            followTokens(locale, target, trail, done, problems);
        }
    }
    // Takes this list off the trail so that a sibling token may reach it again without being
    // reported as a cycle. The trail thus holds just the way from the starting format to the
    // current list.
    trail.removeLast();
    done.insert(path);
}

} // namespace

// Picked entries are used as they stand, so a token in one of them would show up unexpanded in the
// drawn text.
TEST(LocaleData, EveryReadListExistsAndPickedListsHoldNoTokens)
{
    for (const QString &locale : Database::GetAllLocales()) {
        for (const QString &path : PickedPaths) {
            const BValuePtr list = get(path, locale);
            // An assertion rather than an expectation, because the next loop reads through the
            // pointer and needs a list of texts.
            ASSERT_TRUE(isTextList(list)) << locale.toStdString() << " " << path.toStdString();
            for (const BValuePtr &element : *list->AsArray())
                EXPECT_TRUE(tokensOf(element->StringValue()).isEmpty())
                    << locale.toStdString() << " " << path.toStdString() << ": "
                    << element->StringValue().toStdString();
        }
    }
}

TEST(LocaleData, TokensResolveWithoutCycles)
{
    QStringList problems;
    for (const QString &locale : Database::GetAllLocales()) {
        // Starts empty for each locale, since the same path can lead to different lists and tokens
        // in another one. The problems are gathered over all locales and shown together at the
        // end.
        QSet<QString> done;
        for (const QString &path : FormattedPaths) {
            ASSERT_TRUE(isTextList(get(path, locale))) << locale.toStdString() << " "
                                                       << path.toStdString();
            // Each starting format begins with an empty trail; an entry left from another format
            // would be taken for a cycle.
            QStringList trail;
            followTokens(locale, path, trail, done, problems);
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// Each locale needs at least eight entries in both lists, and may have more. The English
// abbreviations are also compared in order: the four main directions come first, at positions 0 to
// 3, and the four between them follow.
TEST(LocaleData, DirectionListsHoldEightEntries)
{
    for (const QString &locale : Database::GetAllLocales())
        for (const QString &path : {u"address.direction"_s, u"address.direction_abbr"_s})
            EXPECT_GE(get(path, locale)->AsArray()->Count(), 8)
                << locale.toStdString() << " " << path.toStdString();
    const BArray &en = *get(u"address.direction_abbr"_s, u"en"_s)->AsArray();
    QStringList abbr;
    for (const BValuePtr &v : en)
        abbr.append(v->StringValue());
    EXPECT_EQ(abbr, QStringList({u"N"_s, u"E"_s, u"S"_s, u"W"_s, u"NE"_s, u"NW"_s, u"SE"_s,
                                 u"SW"_s}));
}

TEST(LocaleData, IbanFormatsAddUp)
{
    const BValuePtr formats = get(u"finance.iban_formats"_s, u"en"_s);
    ASSERT_TRUE(formats && formats->AsArray() && formats->AsArray()->HasValues());
    QSet<QString> countries;
    // The check on the German length sits inside the loop and would be skipped without notice if
    // the entry were missing. The flag turns that into a failure.
    bool sawGermany = false;
    for (const BValuePtr &format : *formats->AsArray()) {
        const BObject &f = *format->AsObject();
        const QString country = f[u"country"_s]->StringValue();
        EXPECT_TRUE(QRegularExpression(u"^[A-Z]{2}$"_s).match(country).hasMatch()) << country.toStdString();
        // A country may appear only once, so a lookup by country code has a single answer.
        EXPECT_FALSE(countries.contains(country)) << country.toStdString();
        countries.insert(country);
        qint32 sum = 0;
        for (const BValuePtr &item : *f[u"bban"_s]->AsArray()) {
            const QString type = (*item)[u"type"_s]->StringValue();
            EXPECT_TRUE(type == u"a"_s || type == u"c"_s || type == u"n"_s);
            // Checks the kind of the number before it is added up below.
            EXPECT_EQ((*item)[u"count"_s]->ValueType(), BValueType::Int32);
            sum += (*item)[u"count"_s]->Int32Value();
        }
        // The bban parts cover the account part alone. The 4 added are the country code and the
        // two check digits that start an IBAN: for Germany 18 + 4 = 22.
        EXPECT_EQ(f[u"total"_s]->Int32Value(), sum + 4) << country.toStdString();
        // The written format is grouped with spaces, which do not count; without them it must have
        // one character for each position of the IBAN.
        EXPECT_EQ(f[u"format"_s]->StringValue().remove(u' ').size(), sum + 4);
        if (country == u"DE"_s) {
            sawGermany = true;
            EXPECT_EQ(f[u"total"_s]->Int32Value(), 22);
        }
    }
    EXPECT_TRUE(sawGermany);
}

TEST(LocaleData, MediaTypesAreUniqueAndCurrenciesComplete)
{
    const BValuePtr mimes = get(u"system.mimeTypes"_s, u"en"_s);
    ASSERT_TRUE(mimes && mimes->AsArray());
    QSet<QString> seen;
    for (const BValuePtr &entry : *mimes->AsArray()) {
        const QString mime = (*entry)[u"mime"_s]->StringValue();
        EXPECT_TRUE(mime.contains(u'/')) << mime.toStdString();
        // A media type listed twice would make a search by type ambiguous, and would be drawn more
        // often than the others.
        EXPECT_FALSE(seen.contains(mime)) << mime.toStdString();
        seen.insert(mime);
        // The member is optional: a missing one reads as null and is passed over, but one that is
        // present must be a list of texts.
        if (const BValuePtr extensions = (*entry)[u"extensions"_s]) {
            EXPECT_TRUE(isTextList(extensions)) << mime.toStdString();
        }
    }
    // A lower bound on distinct types, so that a truncated list fails here even when its remaining
    // entries are well formed.
    EXPECT_GT(seen.size(), 1000);

    for (const QString &locale : Database::GetAllLocales()) {
        const BValuePtr currencies = get(u"finance.currency"_s, locale);
        // HasValues is asked too, because the loop below would pass on an empty list without
        // having checked anything.
        ASSERT_TRUE(currencies && currencies->AsArray() && currencies->AsArray()->HasValues());
        for (const BValuePtr &c : *currencies->AsArray())
            for (const QString &field : {u"name"_s, u"code"_s, u"symbol"_s})
                ASSERT_EQ((*c)[field]->ValueType(), BValueType::String) << field.toStdString();
    }
    // Codes without a space are required of the English list alone; the loop above asks of the
    // other locales only that the field is text.
    for (const BValuePtr &c : *get(u"finance.currency"_s, u"en"_s)->AsArray())
        EXPECT_FALSE((*c)[u"code"_s]->StringValue().contains(u' '));
}

// A pattern ends in L, the place of the check digit. In "5[1-5]##-####-####-###L" the bracket
// stands for one digit, so the pattern describes four groups of four, 16 digits, the last being L.
// A card type without patterns fails as well, since the inner loop would have nothing to test.
TEST(LocaleData, EveryCardTypeHasPatternsEndingInTheCheckDigit)
{
    for (const QString &locale : Database::GetAllLocales()) {
        for (const QString &type : CardTypes) {
            const BValuePtr patterns = get(u"finance.credit_card."_s + type, locale);
            ASSERT_TRUE(isTextList(patterns) && patterns->AsArray()->HasValues())
                << locale.toStdString() << " " << type.toStdString();
            for (const BValuePtr &p : *patterns->AsArray())
                EXPECT_TRUE(p->StringValue().endsWith(u'L')) << p->StringValue().toStdString();
        }
    }
}

namespace {

// Copies a list's texts in their order, repeats included, for comparison with Qt's own lists. The
// value must be a list; null is not handled.
QStringList texts(const BValuePtr &list)
{
    QStringList out;
    for (const BValuePtr &v : *list->AsArray())
        out.append(v->StringValue());
    return out;
}

// Only the kinds the documents are made of: text, object, list, int32 and boolean.
void expectDocumentKinds(const BValue &value, const QString &where)
{
    // Walks the document depth first and builds the place as it descends, so a wrong element of
    // the English city list is reported as "en.address.city[]". The index within a list is not
    // part of the place.
    switch (value.ValueType()) {
    case BValueType::Object:
        for (const auto &[name, member] : *value.AsObject())
            expectDocumentKinds(*member, where + u'.' + name);
        return;
    case BValueType::Array:
        for (const BValuePtr &element : *value.AsArray())
            expectDocumentKinds(*element, where + u"[]"_s);
        return;
    case BValueType::String:
    case BValueType::Int32:
    case BValueType::Boolean:
        return;
    // Reports any other kind and goes on, so one run shows all the offending places.
    default:
        ADD_FAILURE() << where.toStdString() << " is " << bValueTypeName(value.ValueType()).toStdString();
    }
}

} // namespace

// Pins row counts and a few well-known rows of the English documents, so lost, doubled or badly
// decoded entries are noticed. A deliberate change of the data has to change these numbers too.
TEST(LocaleData, EnglishHoldsTheKnownRows)
{
    const QString en = u"en"_s;
    EXPECT_EQ(get(u"name.first_name"_s, en)->AsArray()->Count(), 3007);
    EXPECT_EQ(get(u"lorem.words"_s, en)->AsArray()->Count(), 249);
    EXPECT_EQ(get(u"address.time_zone"_s, en)->AsArray()->Count(), 143);
    EXPECT_EQ(texts(get(u"address.time_zone"_s, en)).first(), u"Pacific/Midway"_s);
    EXPECT_EQ(get(u"finance.currency"_s, en)->AsArray()->Count(), 170);
    EXPECT_EQ(get(u"system.mimeTypes"_s, en)->AsArray()->Count(), 1860);
    // The documents must keep the tokens unexpanded: expansion belongs to the data sets, and get
    // returns the raw format.
    EXPECT_TRUE(texts(get(u"address.city"_s, en))
                    .contains(u"#{city_prefix} #{Name.first_name}#{city_suffix}"_s));
    // Compared as a whole, not with contains as its neighbours are: English has exactly one street
    // address format.
    EXPECT_EQ(texts(get(u"address.street_address"_s, en)),
              QStringList({u"#{building_number} #{street_name}"_s}));
    EXPECT_TRUE(texts(get(u"address.postcode"_s, en)).contains(u"#####-####"_s));
    EXPECT_TRUE(texts(get(u"address.secondary_address"_s, en)).contains(u"Apt. ###"_s));
    EXPECT_TRUE(texts(get(u"phone_number.formats"_s, en)).contains(u"(!##) !##-####"_s));
    EXPECT_TRUE(texts(get(u"finance.credit_card.mastercard"_s, en))
                    .contains(u"5[1-5]##-####-####-###L"_s));
    // Set when the row is found, as the checks inside the loop do not run for a missing row. The
    // symbol is outside ASCII, so it also shows that the text was decoded as UTF-8.
    bool afghani = false;
    for (const BValuePtr &c : *get(u"finance.currency"_s, en)->AsArray())
        if ((*c)[u"name"_s]->StringValue() == u"Afghani"_s) {
            afghani = true;
            EXPECT_EQ((*c)[u"code"_s]->StringValue(), u"AFN"_s);
            EXPECT_EQ((*c)[u"symbol"_s]->StringValue(), QString::fromUtf8("\u060b"));
        }
    EXPECT_TRUE(afghani);
    // Each review must hold the literal text $product, as one without it would have no place for a
    // product name.
    for (const QString &review : texts(get(u"rant.review"_s, en)))
        EXPECT_TRUE(review.contains(u"$product"_s)) << review.toStdString();
}

TEST(LocaleData, RootsHoldTitlesAndOnlyDocumentKinds)
{
    const std::vector<std::pair<QString, QString>> titles = {
        {u"en"_s, u"English"_s}, {u"de"_s, u"German"_s}, {u"de_AT"_s, u"German (Austria)"_s},
        {u"en_NG"_s, u"Nigeria (English)"_s}, {u"el"_s, u"Greek"_s}, {u"hr"_s, u"Hrvatski"_s}};
    // Reads the title from the locale's root object, so a document stored under the wrong code
    // shows up as a wrong title.
    for (const auto &[code, title] : titles)
        EXPECT_EQ((*Database::GetLocale(code))[u"title"_s]->StringValue(), title);
    for (const QString &code : {u"en"_s, u"el"_s, u"es_MX"_s})
        EXPECT_EQ((*Database::GetLocale(code))[u"separator"_s]->StringValue(), u" & "_s);
    for (const QString &code : Database::GetAllLocales()) {
        const BObjectPtr root = Database::GetLocale(code);
        EXPECT_EQ((*root)[u"title"_s]->ValueType(), BValueType::String) << code.toStdString();
        // Starts at the root with the locale code as the first part of the place, so a failure
        // names its locale.
        expectDocumentKinds(*root, code);
    }
    // en holds every category but credit_card, which only el has.
    EXPECT_FALSE(Database::GetLocale(u"en"_s)->ContainsKey(u"credit_card"_s));
    EXPECT_TRUE(Database::GetLocale(u"el"_s)->ContainsKey(u"credit_card"_s));
}
