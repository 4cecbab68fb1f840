/*
 * Draws a company tax number from the company's randomizer: one allowed first digit, then seven
 * more, the eight that TaxNumberGenerator::Create requires before it adds the check digit.
 */
#include "fakedata/extensionsforportugal.h"

#include "fakedata/randomizer.h"
#include "fakedata/taxnumbergenerator.h"

namespace vintrell::fakedata::extensions::portugal {

QString ExtensionsForPortugal::Nipc(datasets::Company &company)
{
    Randomizer &random = *company.Random();
    std::vector<int> digits{random.ArrayElement(TaxNumberGenerator::NipcIdentify)};
    const std::vector<int> rest = random.Digits(7, 0, 9);
    digits.insert(digits.end(), rest.begin(), rest.end());
    return TaxNumberGenerator::Create(digits);
}

} // namespace vintrell::fakedata::extensions::portugal
