/*
 * Checks generated IBANs, card numbers, BICs, currencies and other money values in two ways.
 * Seeded runs draw many values, for IBANs and card numbers in every locale, and test their shape,
 * length and check digits. Scripted runs feed chosen offsets through a ScriptedSource and compare
 * the text and often the recorded list of draws too, so a change in the number, bounds or order of
 * draws fails even when the result still looks valid. The last test repeats one seeded run on
 * several threads and expects equal output.
 */
#include "fakedata/datasets/finance.h"

#include "fakedata/database.h"
#include "fakedata/extensions/checkdigitextension.h"
#include "fakedata/randomizer.h"

#include "tests/fakedata/onthreads.h"
#include "tests/fakedata/scriptedsource.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;
using vintrell::core::Decimal;
using vintrell::fakedata::testing::ScriptedSource;
using vintrell::fakedata::testing::runOnThreads;

namespace {

// Whether an IBAN passes the ISO 13616 check: the first four characters moved to the end, letters
// as 10 to 35, the number leaves remainder 1 modulo 97. Written apart from the data set's helpers.
bool passesMod97(const QString &iban)
{
    // The remainder is folded in after each character because the whole number is far too long for
    // a built-in integer. The largest intermediate value is 96 * 100 + 35 = 9635.
    const QString moved = iban.mid(4) + iban.left(4);
    int remainder = 0;
    for (const QChar c : moved) {
        if (c.isDigit()) {
            remainder = (remainder * 10 + (c.unicode() - '0')) % 97;
        } else if (c >= u'A' && c <= u'Z') {
            const int value = c.unicode() - 'A' + 10;
            // A letter stands for two decimal digits, so the number so far shifts by 100 and not
            // by 10: after remainder 5, "B" gives (500 + 11) % 97 = 26.
            remainder = (remainder * 100 + value) % 97;
        } else {
            // Spaces and lower-case letters end here too, so a formatted IBAN must lose its spaces
            // before the call.
            return false;
        }
    }
    return remainder == 1;
}

// Each call builds a separate data set with its own Randomizer, so the draws of one test or thread
// cannot shift those of another.
std::unique_ptr<Finance> seeded(const QString &locale, int seed)
{
    auto finance = std::make_unique<Finance>();
    finance->SetLocale(locale);
    finance->SetRandom(std::make_shared<Randomizer>(seed));
    return finance;
}

TEST(IbanCheck, KnownVectorsOfTheHelpers)
{
    // D is 13 and E is 14, which gives "13", "14", "00". The next line shows that digits and a
    // hyphen pass through unchanged.
    EXPECT_EQ(Finance::IbanToDigitString("DE00"), "131400");
    EXPECT_EQ(Finance::IbanToDigitString("AZ-9"), "1035-9");
    EXPECT_EQ(Finance::IbanMod97("0"), 0);
    EXPECT_EQ(Finance::IbanMod97("97"), 0);
    EXPECT_EQ(Finance::IbanMod97("98"), 1);
    // The well-known German example: BBAN 370400440532013000 gives check digits 89.
    const QString digits = Finance::IbanToDigitString("370400440532013000DE00");
    // The country code and a "00" placeholder already stand at the end. The remainder is 9, and 98
    // - 9 = 89 is the value that, put in place of "00", brings the whole number to remainder 1.
    EXPECT_EQ(98 - Finance::IbanMod97(digits), 89);
    EXPECT_TRUE(passesMod97("DE89370400440532013000"));
    // With 88 in place of 89 the rearranged number is one smaller and leaves remainder 0, which
    // shows that the checker can also refuse.
    EXPECT_FALSE(passesMod97("DE88370400440532013000"));
}

TEST(Iban, GermanFormatFormattedAndPlain)
{
    auto finance = seeded("en", 11);
    const QRegularExpression formattedShape("^DE\\d\\d \\d{4} \\d{4} \\d{4} \\d{4} \\d{2}$");
    for (int i = 0; i < 100; ++i) {
        const QString plain = finance->Iban(false, QStringLiteral("de"));
        // Two country letters, two check digits and 18 BBAN digits; the formatted form adds five
        // spaces to the same 22 characters.
        EXPECT_EQ(plain.size(), 22);
        EXPECT_TRUE(plain.startsWith("DE"));
        EXPECT_TRUE(passesMod97(plain)) << plain.toStdString();
        const QString formatted = finance->Iban(true, QStringLiteral("DE"));
        EXPECT_TRUE(formattedShape.match(formatted).hasMatch()) << formatted.toStdString();
        EXPECT_TRUE(passesMod97(QString(formatted).remove(u' '))) << formatted.toStdString();
    }
}

TEST(Iban, EveryLocaleAndManySeedsPassTheCheck)
{
    for (const QString &locale : Database::GetAllLocales()) {
        // The modulo brings the unsigned hash down to 0 to 99999, which fits the int seed.
        auto finance = seeded(locale, qHash(locale) % 100000);
        for (int i = 0; i < 60; ++i) {
            const QString iban = finance->Iban(false, std::nullopt);
            ASSERT_TRUE(passesMod97(iban)) << locale.toStdString() << " " << iban.toStdString();
        }
    }
}

TEST(Iban, EveryFormatGivesItsTotalLength)
{
    Finance finance;
    finance.SetRandom(std::make_shared<Randomizer>(8));
    const BArrayPtr formats = finance.GetArray("iban_formats");
    ASSERT_TRUE(formats);
    for (qsizetype i = 0; i < formats->Count(); ++i) {
        // The cast is unchecked and relies on each entry of "iban_formats" being an object.
        const IBanFormat format = Finance::GetIbanFormat(static_cast<const BObject &>(*(*formats)[i]));
        // Iban() throws for a code that is not two characters long, so a bad table entry stops the
        // test here with a plain failure and not with an exception further down.
        ASSERT_EQ(format.Country.size(), 2);
        for (int round = 0; round < 5; ++round) {
            const QString iban = finance.Iban(false, format.Country);
            EXPECT_EQ(iban.size(), format.Total) << iban.toStdString();
            EXPECT_TRUE(passesMod97(iban)) << iban.toStdString();
        }
    }
}

TEST(Iban, CountryCodeErrors)
{
    Finance finance;
    // Too short, too long and empty. An empty string is an error, unlike std::nullopt, which the
    // tests above pass to leave the country open.
    for (const char *code : {"D", "DEU", ""}) {
        try {
            finance.Iban(false, QString::fromLatin1(code));
            ADD_FAILURE() << code;
        } catch (const ArgumentOutOfRangeError &e) {
            EXPECT_EQ(e.argument(), "countryCode");
            EXPECT_EQ(e.message(), "The country code must be an ISO3166 two-letter country code.");
        }
    }
    try {
        // "QQ" has the right length, so it gets past the length check and fails in the format
        // lookup, with a different error type.
        finance.Iban(false, QStringLiteral("QQ"));
        ADD_FAILURE();
    } catch (const KeyNotFoundError &e) {
        EXPECT_EQ(e.message(), "The ISO3166 IBAN country code 'QQ' was not found.");
    }
}

TEST(Iban, DrawsOfEachBbanItemKind)
{
    // A fixture format of one item of each kind: "a" 1, "c" 2, "n" 3.
    class FixtureFinance : public Finance
    {
    public:
        using DataSet::Get;
        // Only the "iban_formats" path is replaced; other lookups still reach Finance. The array
        // is built anew on each call.
        BValuePtr Get(const QString &category, const QString &path) const override
        {
            if (path != QStringLiteral("iban_formats"))
                return Finance::Get(category, path);
            auto item = [](const char *type, int count) {
                auto obj = std::make_shared<BObject>();
                obj->Add("type", std::make_shared<BValue>(QString::fromLatin1(type)));
                obj->Add("count", std::make_shared<BValue>(count));
                return obj;
            };
            auto bban = std::make_shared<BArray>();
            bban->Add(item("a", 1));
            bban->Add(item("c", 2));
            bban->Add(item("n", 3));
            auto format = std::make_shared<BObject>();
            format->Add("country", std::make_shared<BValue>(QStringLiteral("XK")));
            // The total has to agree with the items below it: 2 country letters, 2 check digits
            // and 1 + 2 + 3 BBAN characters make 10.
            format->Add("total", std::make_shared<BValue>(10));
            format->Add("bban", bban);
            auto formats = std::make_shared<BArray>();
            formats->Add(format);
            return formats;
        }
    };
    FixtureFinance finance;
    auto source = std::make_shared<ScriptedSource>();
    finance.SetRandom(std::make_shared<Randomizer>(source));
    // a: letter 2 (C); c: 79 then digit 4, 80 then letter 25 (Z); n with 3 left: 29, 0, pattern100
    // index 6 ("007"), which uses all three.
    source->rangeOffsets = {2, 79, 4, 80, 25, 29, 0, 6};
    const QString iban = finance.Iban(false, QStringLiteral("xk"));
    // The check digits at positions 2 and 3 are computed and not drawn, so they are left out here
    // and covered by passesMod97 below.
    EXPECT_EQ(iban.mid(4), "C4Z007");
    EXPECT_EQ(iban.left(2), "XK");
    EXPECT_TRUE(passesMod97(iban));
    // Upper bounds are exclusive. A "c" item costs two calls per character: the first chooses
    // between digit and letter, the second picks the character itself.
    EXPECT_EQ(source->calls, (QStringList{"range(0,26)", "range(0,101)", "range(0,10)", "range(0,101)",
                                          "range(0,26)", "range(0,101)", "range(0,2)", "range(0,9)"}));
}

TEST(CreditCard, EveryProviderAndLocalePassesLuhn)
{
    const QRegularExpression allowed("^[0-9-]+$");
    for (const QString &locale : Database::GetAllLocales()) {
        auto finance = seeded(locale, 1000 + qHash(locale) % 1000);
        for (const CardType &card : CardType::AllCards()) {
            for (int i = 0; i < 5; ++i) {
                const QString number = finance->CreditCardNumber(card);
                EXPECT_TRUE(allowed.match(number).hasMatch()) << number.toStdString();
                // Hyphens only group the digits and take no part in the Luhn sum.
                const QString digits = QString(number).remove(u'-');
                EXPECT_TRUE(CheckDigitExtension::HasValidCheckDigit(digits)) << card.Value.toStdString() << " "
                                                                              << number.toStdString();
            }
        }
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(CheckDigitExtension::HasValidCheckDigit(finance->CreditCardNumber().remove(u'-')));
    }
}

TEST(CreditCard, MastercardRangeExpansion)
{
    auto finance = seeded("en", 4);
    // Both alternatives hold 16 digits. Each needs its own anchors, since "|" binds more loosely
    // than "^" and "$".
    const QRegularExpression shape("^5[1-5]\\d\\d-\\d{4}-\\d{4}-\\d{4}$|^6771-89\\d\\d-\\d{4}-\\d{4}$");
    for (int i = 0; i < 200; ++i) {
        const QString number = finance->CreditCardNumber(CardType::Mastercard);
        EXPECT_TRUE(shape.match(number).hasMatch()) << number.toStdString();
    }
}

TEST(CreditCard, FormatExpansionDraws)
{
    Finance finance;
    auto source = std::make_shared<ScriptedSource>();
    finance.SetRandom(std::make_shared<Randomizer>(source));
    source->rangeOffsets = {1, 2};
    // Reversed bounds are put in order before drawing: {3,1} draws from 1 to 3 and offset 1 gives
    // two "x", {2} is fixed and takes no draw, and [7-5] draws from 5 to 7, where offset 2 gives
    // "7".
    EXPECT_EQ(finance.RegexStyleStringParse("x{3,1}y{2}[7-5]"), "xxyy7");
    EXPECT_EQ(source->calls, (QStringList{"range(1,4)", "range(5,8)"}));
}

TEST(FinanceValues, ShapesAndDrawOrder)
{
    auto finance = seeded("en", 21);
    const QSet<QString> codes(Finance::IbanIso3166().begin(), Finance::IbanIso3166().end());
    // The list is one longer than its set because one code occurs twice. The length matters: the
    // country draw of a BIC runs over all 267 entries, so dropping the duplicate would change
    // seeded results.
    EXPECT_EQ(Finance::IbanIso3166().size(), 267);
    EXPECT_EQ(codes.size(), 266);
    // No English currency code holds a space, so the US-dollar stand-in is never needed there:
    // every drawn currency is a listed one.
    QStringList listed;
    const BArrayPtr currencies = finance->GetArray("currency");
    ASSERT_TRUE(currencies);
    for (qsizetype i = 0; i < currencies->Count(); ++i) {
        const BValuePtr c = (*currencies)[i];
        const QString code = (*c)["code"]->StringValue();
        EXPECT_FALSE(code.contains(u' ')) << code.toStdString();
        // Code and name are kept as one string, so a drawn currency that mixed the code of one
        // entry with the name of another would fail below.
        listed << code + " " + (*c)["name"]->StringValue();
    }
    for (int i = 0; i < 300; ++i) {
        EXPECT_TRUE(QRegularExpression("^\\d{8}$").match(finance->Account(8)).hasMatch());
        EXPECT_TRUE(finance->AccountName().endsWith(" Account"));
        const Decimal amount = finance->Amount(Decimal(5), Decimal(10), 2);
        EXPECT_GE(amount, Decimal(5));
        EXPECT_LE(amount, Decimal(10));
        // Rounding to two places again must change nothing, which proves that there are no further
        // decimals.
        EXPECT_EQ(Decimal::Round(amount, 2), amount);

        const QString bic = finance->Bic();
        EXPECT_TRUE(bic.size() == 8 || bic.size() == 11) << bic.toStdString();
        EXPECT_TRUE(codes.contains(bic.mid(4, 2))) << bic.toStdString();
        EXPECT_EQ(bic[7], u'1');

        const QString btc = finance->BitcoinAddress();
        EXPECT_GE(btc.size(), 26);
        EXPECT_LE(btc.size(), 35);
        EXPECT_TRUE(btc[0] == u'1' || btc[0] == u'3');
        const QString body = btc.mid(1);
        // A set drops duplicates, so the sizes agree only when no character occurs twice after the
        // prefix.
        EXPECT_EQ(QSet<QChar>(body.begin(), body.end()).size(), body.size()) << btc.toStdString();

        const QString ltc = finance->LitecoinAddress();
        EXPECT_TRUE(QString("LM3").contains(ltc[0]));
        EXPECT_TRUE(QRegularExpression("^0x[0-9a-f]{40}$").match(finance->EthereumAddress()).hasMatch());

        const QString routing = finance->RoutingNumber();
        // The loop below reads nine characters, so a wrong length has to stop the test first.
        ASSERT_EQ(routing.size(), 9);
        int weighted = 0;
        const int weights[] = {3, 7, 1, 3, 7, 1, 3, 7, 1};
        for (int k = 0; k < 9; ++k)
            weighted += weights[k] * (routing[k].unicode() - '0');
        EXPECT_EQ(weighted % 10, 0) << routing.toStdString();

        const Currency currency = finance->Currency(false);
        EXPECT_TRUE(QRegularExpression("^[A-Z]{3}$").match(currency.Code).hasMatch());
        EXPECT_TRUE(listed.contains(currency.Code + " " + currency.Description)) << currency.Code.toStdString();
    }
}

TEST(FinanceValues, AmountAndBicDrawsInOrder)
{
    Finance finance;
    auto source = std::make_shared<ScriptedSource>();
    finance.SetRandom(std::make_shared<Randomizer>(source));
    source->doubles = {0.125};
    // One draw is scaled onto the range: 0 + 0.125 * 100 = 12.5, which one decimal place holds
    // exactly.
    EXPECT_EQ(finance.Amount(Decimal(0), Decimal(100), 1), Decimal::Parse(u"12.5"));
    source->doubles = {0.00125};
    EXPECT_EQ(finance.Amount(Decimal(0), Decimal(100), 1), Decimal::Parse(u"0.1")); // 0.125 -> 0.1
    EXPECT_EQ(source->calls, (QStringList{"double", "double"}));

    source->calls.clear();
    // p = 5 (vowel branch), three letters, vowel, country index 0 (AC), a letter, then vowel and
    // two letters around it.
    source->rangeOffsets = {5, 1, 2, 3, 4, 0, 25, 1, 7, 8};
    // The "1" at index 7 is fixed and costs no draw. In the ending "HEI" the vowel E (offset 1) is
    // drawn before H (7) and I (8), although it stands between them.
    EXPECT_EQ(finance.Bic(), "BCDUACZ1HEI");
    EXPECT_EQ(source->calls,
              (QStringList{"range(0,101)", "range(0,26)", "range(0,26)", "range(0,26)", "range(0,5)", "range(0,267)",
                           "range(0,26)", "range(0,5)", "range(0,26)", "range(0,26)"}));
}

TEST(FinanceRepeatability, SameSeedSameValuesOnEveryThread)
{
    // The data set is created inside the lambda, so the threads share no Randomizer. Operands of
    // << are evaluated from left to right since C++17, which fixes the order of the draws.
    const auto run = [] {
        auto finance = seeded("fr", 777);
        QStringList out;
        for (int i = 0; i < 100; ++i) {
            out << finance->Iban(false, std::nullopt) << finance->CreditCardNumber() << finance->Bic()
                << finance->Amount(Decimal(0), Decimal(1000), 2).ToString() << finance->Account(8)
                << finance->Currency(false).Code << finance->BitcoinAddress();
        }
        return out;
    };
    const QStringList expected = run();
    for (const QStringList &r : runOnThreads(4, run))
        EXPECT_EQ(r, expected);
}

} // namespace
