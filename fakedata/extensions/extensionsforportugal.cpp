/*
 * Makes Portuguese tax numbers. The company number is new on each call, while the personal one is
 * stored in the person's context under a fixed key.
 */
#include "fakedata/extensions/extensionsforportugal.h"

#include "fakedata/detail/keptvalue.h"
#include "fakedata/extensions/taxnumbergenerator.h"
#include "fakedata/randomizer.h"

namespace vintrell::fakedata::extensions::portugal {

QString ExtensionsForPortugal::Nipc(datasets::Company &company)
{
    Randomizer &random = *company.Random();
    // The leading digit is drawn before the other seven, and this order decides what a seeded
    // randomizer yields. Create receives the eight digits in plate order, leading digit first.
    std::vector<int> digits{random.ArrayElement(TaxNumberGenerator::NipcIdentify)};
    const std::vector<int> rest = random.Digits(7, 0, 9);
    digits.insert(digits.end(), rest.begin(), rest.end());
    return TaxNumberGenerator::Create(digits);
}

QString ExtensionsForPortugal::Nif(Person &person)
{
    return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForPortugalNIF"),
                                 [&] { return GenerateNif(*person.Random()); });
}

} // namespace vintrell::fakedata::extensions::portugal
