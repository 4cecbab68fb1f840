/*
 * Makes Polish company numbers by drawing random digits, weighting them and appending the sum
 * modulo 11 as check digit. The two company numbers differ in how they treat a remainder of 10,
 * which is no single digit. The personal number is generated elsewhere and kept in the person's
 * context.
 */
#include "fakedata/extensions/extensionsforpoland.h"

#include "fakedata/datasets/finance.h"
#include "fakedata/detail/keptvalue.h"
#include "fakedata/randomizer.h"

#include <span>

namespace vintrell::fakedata::extensions::poland {

namespace {

QString digitText(const std::vector<int> &digits)
{
    QString text;
    for (const int d : digits)
        text += QChar(u'0' + d);
    return text;
}

} // namespace

QString ExtensionsForPoland::Nip(datasets::Company &company)
{
    std::vector<int> digits = company.Random()->Digits(9, 0, 9);
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        sum += digits[i] * NipWeights[i];
    // Raising the ninth digit by one adds its weight 7, so the remainder 10 becomes 17 % 11 = 6.
    // Wrapping from 9 to 0 takes off 63 and leaves 2. Neither is 10, so one change is enough.
    if (sum % 11 == 10) {
        const int changed = (digits[8] + 1) % 10;
        sum += (changed - digits[8]) * NipWeights[8];
        digits[8] = changed;
    }
    digits.push_back(sum % 11);
    return digitText(digits);
}

QString ExtensionsForPoland::Regon(datasets::Company &company, RegonType type)
{
    Randomizer &random = *company.Random();
    // The enum values 9 and 14 are the lengths themselves. Random is replaced by one of them
    // before the weights are chosen.
    int length = static_cast<int>(type);
    if (type == RegonType::Random)
        length = random.ArrayElement(std::array<int, 2>{9, 14});
    std::span<const int> weights;
    if (length == 9)
        weights = Regon9Weights;
    else if (length == 14)
        weights = Regon14Weights;
    else
        throw KeyNotFoundError(QStringLiteral("The given key '%1' was not present in the dictionary.").arg(length));
    // One digit fewer than the length, 8 or 13, matches the size of the chosen weights and keeps
    // the index below in range.
    std::vector<int> digits = random.Digits(length - 1, 0, 9);
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        sum += digits[i] * weights[i];
    const int r = sum % 11;
    digits.push_back(r == 10 ? 0 : r);
    return digitText(digits);
}

QString ExtensionsForPoland::Pesel(Person &person)
{
    return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForPolandPesel"),
                                 [&] { return GeneratePesel(*person.Random(), person.Gender, person.DateOfBirth); });
}

} // namespace vintrell::fakedata::extensions::poland
