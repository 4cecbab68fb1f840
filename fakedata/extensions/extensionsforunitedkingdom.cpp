/*
 * Produces British bank, insurance and VAT numbers and country names. The numbers come from the
 * data set's randomizer, mostly by filling "#" patterns, and the VAT number adds a computed check.
 * Country names are read from the locale database instead. The order of the draws within a method
 * decides what a seeded randomizer returns.
 */
#include "fakedata/extensions/extensionsforunitedkingdom.h"

#include "fakedata/bson/barray.h"
#include "fakedata/database.h"
#include "fakedata/notimplementederror.h"
#include "fakedata/randomizer.h"

namespace vintrell::fakedata::extensions::unitedkingdom {

namespace {

QString padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

QString ExtensionsForUnitedKingdom::SortCode(datasets::Finance &finance, bool includeSeparator)
{
    return finance.Random()->ReplaceNumbers(includeSeparator ? QStringLiteral("##-##-##")
                                                             : QStringLiteral("######"));
}

QString ExtensionsForUnitedKingdom::Nino(datasets::Finance &finance, bool includeSeparator)
{
    Randomizer &random = *finance.Random();
    // O is in the alphabet because it may come first. When the second letter is O, the replacement
    // changes every O, so "AO" becomes "AX" and "OO" becomes "XX".
    QString prefix = random.String2(2, QStringLiteral("ABCEGHJKLMNOPRSTWXYZ"));
    // O is never the second letter.
    if (prefix.endsWith(u'O'))
        prefix.replace(u'O', u'X');
    static const QStringList notAllocated{QStringLiteral("BG"), QStringLiteral("GB"), QStringLiteral("KN"),
                                          QStringLiteral("NK"), QStringLiteral("NT"), QStringLiteral("TN"),
                                          QStringLiteral("ZZ")};
    // Tested after the O step, so it sees the final prefix. The substitute "CE" is not in the list
    // itself, so no second test is needed.
    if (notAllocated.contains(prefix))
        prefix = QStringLiteral("CE");
    const QString suffix = random.String2(1, QStringLiteral("ABCD"));
    // The suffix letter is already drawn at this point, ahead of the six digits, although it
    // stands last in the text.
    return random.ReplaceNumbers(prefix + (includeSeparator ? QStringLiteral(" ## ## ## ") : QStringLiteral("######"))
                                 + suffix);
}

QString ExtensionsForUnitedKingdom::CountryOfUnitedKingdom(datasets::Address &address)
{
    const BValuePtr value = Database::Get(QStringLiteral("address"), QStringLiteral("uk_country"),
                                          QStringLiteral("en_GB"), QStringLiteral("en"));
    // The list pointer is borrowed from value, which must stay in scope until the element is read.
    // A missing entry and one that is not a list end in the same error.
    const BArray *list = value ? value->AsArray() : nullptr;
    if (!list)
        throw core::ArgumentError(QStringLiteral("address"),
                                  QStringLiteral("The locale data has no list address.uk_country."));
    return address.Random()->ArrayElement(*list)->StringValue();
}

QString ExtensionsForUnitedKingdom::VatNumber(datasets::Finance &finance, VatRegistrationNumberType registrationNumberType,
                                              bool includeSeparator)
{
    Randomizer &random = *finance.Random();
    int number = 0;
    // The first switch only draws the number, and the second one formats it. Departments take 0 to
    // 499 and health authorities 500 to 999, so their three digits never overlap.
    switch (registrationNumberType) {
    case VatRegistrationNumberType::GovernmentDepartment:
        number = random.Number(0, 499);
        break;
    case VatRegistrationNumberType::HealthAuthority:
        number = random.Number(500, 999);
        break;
    default:
        number = random.Number(0, 9999999);
        break;
    }

    // Shared by the standard and branch forms. It captures number by reference and so must be
    // called after the draw. 1234567 has the check 82 and reads "GB 123 4567 82", or "GB123456782"
    // without separators.
    const auto standard = [&] {
        const QString check = padded(CalculateChecksum(number), 2);
        const QString digits = padded(number, 7);
        if (includeSeparator)
            return QStringLiteral("GB ") + digits.left(3) + u' ' + digits.mid(3) + u' ' + check;
        return QStringLiteral("GB") + digits + check;
    };

    switch (registrationNumberType) {
    case VatRegistrationNumberType::Standard:
        return standard();
    case VatRegistrationNumberType::BranchTrader: {
        const QString head = standard();
        // The three branch digits are drawn after the main number and are not part of the
        // checksum.
        const QString branch = random.ReplaceNumbers(QStringLiteral("###"));
        return head + (includeSeparator ? QStringLiteral(" ") : QString()) + branch;
    }
    case VatRegistrationNumberType::GovernmentDepartment:
        return (includeSeparator ? QStringLiteral("GB GD ") : QStringLiteral("GBGD")) + padded(number, 3);
    case VatRegistrationNumberType::HealthAuthority:
        return (includeSeparator ? QStringLiteral("GB HA ") : QStringLiteral("GBHA")) + padded(number, 3);
    }
    // The second switch has no default, so a value outside the enum falls through to this error.
    throw NotImplementedError(QStringLiteral("[%1] is not a supported [%2].")
                                  .arg(static_cast<std::int32_t>(registrationNumberType))
                                  .arg(QStringLiteral("VatRegistrationNumberType")));
}

// For 1234567 the weighted sum is 8 + 14 + 18 + 20 + 20 + 18 + 14 = 112, the remainder 15 and the
// check 97 - 15 = 82. The outer modulo matters when the sum divides evenly: 0 would give 97 and
// becomes 0.
int ExtensionsForUnitedKingdom::CalculateChecksum(int number)
{
    const QString digits = padded(number, 7);
    int sum = 0;
    for (int i = 0; i < 7 && i < digits.size(); ++i)
        sum += digits[i].digitValue() * (8 - i);
    return (97 - sum % 97) % 97;
}

} // namespace vintrell::fakedata::extensions::unitedkingdom
