/*
 * Generates financial test data: accounts, amounts, currencies, card numbers, crypto addresses and
 * bank identifiers. Currencies, card patterns and IBAN layouts come from the "en" data and are
 * filled with random characters, while routing numbers, BICs and crypto addresses are built from
 * rules in the code. Card numbers, routing numbers and IBANs get a check value computed from the
 * drawn digits, so it has to be worked out after the body is complete. IBANs pass through a chain
 * of helpers: a layout is chosen and parsed, its body filled, then letters become digits for the
 * modulo 97 checksum.
 */
#include "fakedata/datasets/finance.h"

#include "core/textutil.h"
#include "fakedata/extensions/checkdigitextension.h"
#include "fakedata/detail/exactdecimal.h"
#include "fakedata/randomizer.h"

#include <QtCore/QRegularExpression>

namespace vintrell::fakedata::datasets {

namespace {

// Gives one-letter strings, not characters, so that ArrayElement can return a pick ready to
// append.
QStringList lettersAtoZ()
{
    QStringList letters;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        letters << QString(QChar(c));
    return letters;
}

// The prefix "00" gives "001" to "009". Iban subtracts fixed lengths for these items, so they must
// stay two characters long for "0" and three for "00".
QStringList withPrefix(const QString &prefix)
{
    QStringList items;
    for (int i = 1; i <= 9; ++i)
        items << prefix + QString::number(i);
    return items;
}

} // namespace

// A function-local static, built on first use; Currency returns it whenever it has no usable
// entry.
const Currency &Currency::UsDollar()
{
    static const Currency usd{QStringLiteral("US Dollar"), QStringLiteral("USD"), QStringLiteral("$")};
    return usd;
}

// Value is also the last part of the data path, as in "credit_card.visa", so changing a text here
// breaks the pattern look-up in CreditCardNumber.
const CardType CardType::Visa{QStringLiteral("visa")};
const CardType CardType::Mastercard{QStringLiteral("mastercard")};
const CardType CardType::Discover{QStringLiteral("discover")};
const CardType CardType::AmericanExpress{QStringLiteral("american_express")};
const CardType CardType::DinersClub{QStringLiteral("diners_club")};
const CardType CardType::Jcb{QStringLiteral("jcb")};
const CardType CardType::Switch{QStringLiteral("switch")};
const CardType CardType::Solo{QStringLiteral("solo")};
const CardType CardType::Maestro{QStringLiteral("maestro")};
const CardType CardType::Laser{QStringLiteral("laser")};
const CardType CardType::Instapayment{QStringLiteral("instapayment")};

// A random card is drawn from this list, so a new constant needs an entry here too, and changing
// the order changes which card a given draw selects.
const std::vector<CardType> &CardType::AllCards()
{
    // Built from the texts, not from the statics above, so the list is safe to use during the
    // static initialisation of another file.
    static const std::vector<CardType> all{
        {QStringLiteral("visa")},         {QStringLiteral("mastercard")}, {QStringLiteral("discover")},
        {QStringLiteral("american_express")}, {QStringLiteral("diners_club")}, {QStringLiteral("jcb")},
        {QStringLiteral("switch")},       {QStringLiteral("solo")},       {QStringLiteral("maestro")},
        {QStringLiteral("laser")},        {QStringLiteral("instapayment")},
    };
    return all;
}

const QStringList &Finance::BicVowels()
{
    static const QStringList vowels{"A", "E", "I", "O", "U"};
    return vowels;
}

const QStringList &Finance::IbanAlpha()
{
    static const QStringList alpha = lettersAtoZ();
    return alpha;
}

const QStringList &Finance::IbanPattern10()
{
    static const QStringList pattern = withPrefix(QStringLiteral("0"));
    return pattern;
}

const QStringList &Finance::IbanPattern100()
{
    static const QStringList pattern = withPrefix(QStringLiteral("00"));
    return pattern;
}

const QStringList &Finance::IbanIso3166()
{
    // The pieces are joined and split at single spaces, so each line but the last must end in a
    // space; without it two codes would merge into one.
    static const QStringList codes = QStringLiteral(
        "AC AD AE AF AG AI AL AM AN AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BU "
        "BV BW BY BZ CA CC CD CE CF CG CH CI CK CL CM CN CO CP CR CS CS CU CV CW CX CY CZ DD DE DG DJ DK DM DO DZ EA "
        "EC EE EG EH ER ES ET EU FI FJ FK FM FO FR FX GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM "
        "HN HR HT HU IC ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR "
        "LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO "
        "NP NR NT NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK "
        "SL SM SN SO SR SS ST SU SV SX SY SZ TA TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA "
        "VC VE VG VI VN VU WF WS YE YT YU ZA ZM ZR ZW")
                                          .split(u' ');
    return codes;
}

Finance::Finance() : DataSet(QStringLiteral("en"), ResolveCategory<Finance>()) {}

QString Finance::Account(int length)
{
    // A negative length is treated as 0 and gives an empty template.
    return Random()->Replace(QString(qMax(length, 0), u'#'));
}

QString Finance::AccountName()
{
    return GetRandomArrayItem(QStringLiteral("account_type")) + QStringLiteral(" Account");
}

core::Decimal Finance::Amount(const core::Decimal &min, const core::Decimal &max, int decimals)
{
    // Drawn once, before either calculation, so both routes below use the same fraction and spend
    // the same draws.
    const core::Decimal d = core::Decimal::FromDouble(Random()->Double(0.0, 1.0));
    // In 128-bit integers where every decimal step is exact, which gives the same decimal.
    using namespace detail;
    // Holds a decimal as an integer mantissa and a scale, which lets the steps below add and
    // multiply without rounding until the end.
    const ExactDecimal low = ExactDecimal::Of(min);
    const ExactDecimal high = ExactDecimal::Of(max);
    if (decimals >= 0 && decimals <= core::Decimal::MaxScale) {
        // Negating the mantissa of low makes this max - min. A step that yields no value drops out
        // of the chain to the Decimal calculation at the end, as does a decimals value outside 0
        // to MaxScale.
        if (const auto range = ExactAdd(high, ExactDecimal{-low.mantissa, low.scale}))
            if (const auto product = ExactMultiply(ExactDecimal::Of(d), *range))
                if (const auto sum = ExactAdd(low, *product))
                    if (const auto made = RoundToEven(*sum, decimals).ToDecimal())
                        return *made;
    }
    // Halves go to the even digit: 0.125 at two decimals is 0.12, and 0.135 is 0.14.
    return core::Decimal::Round(min + d * (max - min), decimals, core::MidpointRounding::ToEven);
}

QString Finance::TransactionType()
{
    return GetRandomArrayItem(QStringLiteral("transaction_type"));
}

Currency Finance::Currency(bool includeFundCodes)
{
    const BObjectPtr obj = GetRandomBObject(QStringLiteral("currency"));
    if (!obj)
        return Currency::UsDollar();
    // A missing field becomes an empty text, not an error.
    const auto text = [&obj](const char *name) {
        const BValuePtr value = (*obj)[QString::fromLatin1(name)];
        return value ? value->StringValue() : QString();
    };
    // The namespace is needed because inside Finance the plain name Currency finds this method
    // before the type.
    datasets::Currency currency{text("name"), text("code"), text("symbol")};
    // A space marks an entry with two codes. For "AAA BBB" the method returns "BBB" with
    // includeFundCodes, and otherwise gives up the entry for the US dollar.
    if (currency.Code.contains(u' ')) {
        if (!includeFundCodes)
            return Currency::UsDollar();
        currency.Code = currency.Code.split(u' ').value(1);
    }
    return currency;
}

// Expands a small pattern language in three passes: "#{2,4}" becomes two to four "#", "#{3}"
// becomes "###", and "[4-7]" becomes one number from 4 to 7. Other characters stay as they are.
// Only the single character before a brace is repeated, so a bracketed range cannot be repeated as
// a unit.
QString Finance::RegexStyleStringParse(QString format)
{
    static const QRegularExpression range(QStringLiteral(R"((.)\{(\d+)\,(\d+)\})"));
    static const QRegularExpression repeat(QStringLiteral(R"((.)\{(\d+)\})"));
    static const QRegularExpression number(QStringLiteral(R"(\[(\d+)\-(\d+)\])"));
    // Each replacement removes a bracketed group and adds no bracket, so every pass ends.
    for (QRegularExpressionMatch m = range.match(format); m.hasMatch(); m = range.match(format)) {
        // toInt gives 0 for a number too large for int, and a count of 0 removes the character.
        const int a = m.captured(2).toInt();
        const int b = m.captured(3).toInt();
        // The bounds are sorted, so "{4,2}" works like "{2,4}".
        const int times = Random()->Number(qMin(a, b), qMax(a, b));
        format.replace(m.capturedStart(), m.capturedLength(), m.captured(1).repeated(times));
    }
    for (QRegularExpressionMatch m = repeat.match(format); m.hasMatch(); m = repeat.match(format))
        format.replace(m.capturedStart(), m.capturedLength(), m.captured(1).repeated(m.captured(2).toInt()));
    for (QRegularExpressionMatch m = number.match(format); m.hasMatch(); m = number.match(format)) {
        const int a = m.captured(1).toInt();
        const int b = m.captured(2).toInt();
        format.replace(m.capturedStart(), m.capturedLength(),
                       QString::number(Random()->Number(qMin(a, b), qMax(a, b))));
    }
    return format;
}

QString Finance::CreditCardNumber(std::optional<CardType> provider)
{
    // The provider is drawn only when none is given, so the two cases use up different numbers of
    // draws.
    const CardType card = provider ? *provider : Random()->ListItem(CardType::AllCards());
    const QString format = GetRandomArrayItem(QStringLiteral("credit_card.") + card.Value);
    // The pattern must be expanded first: a repeat count applies to the "#" itself, and each
    // resulting "#" then gets its own digit.
    QString number = Random()->ReplaceNumbers(RegexStyleStringParse(format), u'#');
    // The check digit is computed from digits alone, so separators and the L placeholder are left
    // out.
    QString digits;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    const QString check = CheckDigitExtension::CheckDigit(digits);
    // The check digit goes wherever the format has an L; a format without one is returned without
    // a check digit.
    return number.replace(u'L', check);
}

QString Finance::CreditCardCvv()
{
    return Random()->Replace(QStringLiteral("###"));
}

// Draws the characters after the address prefix. No checksum is computed, so the addresses have
// the look of real ones but are not built to pass verification.
QString Finance::cryptoBody(int length)
{
    const QString charset = QString::fromUtf16(BtcCharset.data(), static_cast<qsizetype>(BtcCharset.size()));
    return Random()->ArrayElements(charset, length);
}

QString Finance::BitcoinAddress()
{
    // The length leaves out the leading character, which is drawn last although it comes first in
    // the text.
    const int length = Random()->Number(25, 34);
    const QString body = cryptoBody(length);
    return (Random()->Number(0, 1) == 1 ? QStringLiteral("3") : QStringLiteral("1")) + body;
}

QString Finance::LitecoinAddress()
{
    // Same order as for Bitcoin: length, body, then one of three leading characters.
    const int length = Random()->Number(26, 33);
    const QString body = cryptoBody(length);
    switch (Random()->Number(0, 2)) {
    case 0:
        return QStringLiteral("L") + body;
    case 1:
        return QStringLiteral("M") + body;
    default:
        return QStringLiteral("3") + body;
    }
}

QString Finance::EthereumAddress()
{
    return Random()->Hexadecimal(40, QStringLiteral("0x"));
}

QString Finance::RoutingNumber()
{
    const std::vector<int> d = Random()->Digits(8, 0, 9);
    // The weights 3, 7, 1 repeat over the eight digits. For 12345678 the sum is 3 * 12 + 7 * 15 +
    // 9 = 150, so the check digit is 0; the outer modulo in the next line keeps it from becoming
    // 10.
    const int sum = 3 * (d[0] + d[3] + d[6]) + 7 * (d[1] + d[4] + d[7]) + (d[2] + d[5]);
    const int check = (10 - sum % 10) % 10;
    QString result;
    for (const int digit : d)
        result += QChar(u'0' + digit);
    return result + QChar(u'0' + check);
}

QString Finance::Bic()
{
    // Drawn first but used last, to choose the branch suffix. Of the 101 values, 0 to 9 give a
    // suffix around a vowel, 10 to 39 a numeric one, and the rest none.
    const int p = Random()->Number(0, 100);
    QString bic = Random()->Replace(QStringLiteral("???"));
    bic += Random()->ArrayElement(BicVowels());
    bic += Random()->ArrayElement(IbanIso3166());
    // Completes the eight-character form: four for the bank, two for the country and two for the
    // location, the last fixed to "1". A branch suffix brings the length to eleven.
    bic += Random()->Replace(QStringLiteral("?")) + QStringLiteral("1");
    if (p <= 9) {
        const QString vowel = Random()->ArrayElement(BicVowels());
        bic += Random()->Replace(QStringLiteral("?") + vowel + QStringLiteral("?"));
    } else if (p <= 39) {
        bic += Random()->Replace(QStringLiteral("###"));
    }
    return bic;
}

// Reduces after each digit, so value stays below 97 and a text of any length fits in int: "123"
// runs through 1 and 12 to 123 % 97 = 26. Expects digits only, as IbanToDigitString gives for
// upper-case letters and digits; other characters are not rejected.
int Finance::IbanMod97(const QString &digitStr)
{
    int value = 0;
    for (const QChar c : digitStr)
        value = (value * 10 + (c.unicode() - u'0')) % 97;
    return value;
}

// Maps A to 10 and so on up to Z as 35, so "GB" becomes "1611". Lower-case letters pass through
// unchanged, so the text must already be upper case.
QString Finance::IbanToDigitString(const QString &text)
{
    QString digits;
    digits.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c >= u'A' && c <= u'Z')
            digits += QString::number(c.unicode() - 55);
        else
            digits += c;
    }
    return digits;
}

std::vector<BbanItem> Finance::GetBbanItems(const BObject &obj)
{
    std::vector<BbanItem> items;
    const BValuePtr bban = obj[QStringLiteral("bban")];
    // The type check guards the cast below; a layout without a "bban" array gives no items.
    if (!bban || bban->ValueType() != BValueType::Array)
        return items;
    const auto &list = static_cast<const BArray &>(*bban);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const BValuePtr element = list[i];
        if (!element || element->ValueType() != BValueType::Object)
            continue;
        const BValuePtr type = (*element)[QStringLiteral("type")];
        const BValuePtr count = (*element)[QStringLiteral("count")];
        // An item without a type gets an empty text, which Iban fills like a numeric one, and an
        // item without a count adds no characters.
        items.push_back({type ? type->StringValue() : QString(), count ? count->Int32Value() : 0});
    }
    return items;
}

IBanFormat Finance::GetIbanFormat(const BObject &obj)
{
    const auto text = [&obj](const char *name) {
        const BValuePtr value = obj[QString::fromLatin1(name)];
        return value ? value->StringValue() : QString();
    };
    const BValuePtr total = obj[QStringLiteral("total")];
    return IBanFormat{text("country"), total ? total->Int32Value() : 0, GetBbanItems(obj), text("format")};
}

QString Finance::Iban(bool formatted, std::optional<QString> countryCode)
{
    const BArrayPtr formats = GetArray(QStringLiteral("iban_formats"));
    if (!formats || formats->Count() == 0)
        throw KeyNotFoundError(QStringLiteral("The locale data has no IBAN formats."));
    BValuePtr chosen;
    if (!countryCode) {
        // Only this case spends a draw on the layout; a given country code selects it by search.
        chosen = Random()->ArrayElement(*formats);
    } else {
        if (countryCode->size() != 2)
            throw ArgumentOutOfRangeError(QStringLiteral("countryCode"),
                                          QStringLiteral("The country code must be an ISO3166 two-letter country code."),
                                          *countryCode);
        // The first matching layout wins, as the loop stops once chosen is set. Elements that are
        // not objects or have no country are passed over.
        for (qsizetype i = 0; i < formats->Count() && !chosen; ++i) {
            const BValuePtr element = (*formats)[i];
            if (!element || element->ValueType() != BValueType::Object)
                continue;
            const BValuePtr country = (*element)[QStringLiteral("country")];
            if (country && core::CompareOrdinalIgnoreCase(country->StringValue(), *countryCode) == 0)
                chosen = element;
        }
        if (!chosen)
            throw KeyNotFoundError(
                QStringLiteral("The ISO3166 IBAN country code '%1' was not found.").arg(*countryCode));
    }
    // The random pick does not filter elements as the search does, so the type is checked here
    // before the cast.
    if (chosen->ValueType() != BValueType::Object)
        throw KeyNotFoundError(QStringLiteral("The locale's IBAN formats hold an element that is not a format."));
    const IBanFormat format = GetIbanFormat(static_cast<const BObject &>(*chosen));

    QString bban;
    qsizetype total = 0;
    for (const BbanItem &item : format.Bban) {
        // Counts the characters still to be added for this item.
        int n = item.Count;
        while (n > 0) {
            if (item.Type == u"a") {
                bban += Random()->ArrayElement(IbanAlpha());
            } else if (item.Type == u"c") {
                // 80 of the 101 possible values lead to a digit, the others to a letter.
                if (Random()->Number(0, 100) < 80)
                    bban += QString::number(Random()->Number(0, 9));
                else
                    bban += Random()->ArrayElement(IbanAlpha());
            } else if (n < 3) {
                // With fewer than three places left only single digits are used, so that the
                // longest pattern, "00" and a digit, cannot overrun the item.
                bban += QString::number(Random()->Number(0, 9));
            } else if (Random()->Number(0, 100) < 30) {
                // About three times in ten a zero-padded pattern is added in place of a digit,
                // which makes runs of zeros more common.
                if (Random()->Number(0, 1) == 1) {
                    bban += Random()->ArrayElement(IbanPattern10());
                    n -= 1;
                } else {
                    bban += Random()->ArrayElement(IbanPattern100());
                    // Together with the common decrement below this counts three characters: with
                    // 5 left, adding "007" leaves 2.
                    n -= 2;
                }
            } else {
                bban += QString::number(Random()->Number(0, 9));
            }
            n -= 1;
        }
        // Running length of the body so far; a negative count adds nothing, just as the loop above
        // draws nothing for it.
        total += qMax(item.Count, 0);
        bban.truncate(total);
    }

    // Taken from the layout, not from the argument, so a code given in lower case still yields the
    // spelling of the data, which the digit conversion depends on.
    const QString country = format.Country;
    // Country and "00" go behind the body, and 98 minus the remainder makes the finished number
    // leave 1 modulo 97. For body "1" and country "GB" the digits are 1161100, the remainder is 10
    // and the checksum 88. The result lies between 2 and 98, hence the zero padding to two digits.
    const int checksum = 98 - IbanMod97(IbanToDigitString(bban + country + QStringLiteral("00")));
    const QString iban = country + QStringLiteral("%1").arg(checksum, 2, 10, QChar(u'0')) + bban;
    if (!formatted)
        return iban;
    QStringList groups;
    // mid stops at the end of the text, so the last group may be shorter: 22 characters give five
    // groups of four and one of two.
    for (qsizetype i = 0; i < iban.size(); i += 4)
        groups << iban.mid(i, 4);
    return groups.join(u' ');
}

} // namespace vintrell::fakedata::datasets
