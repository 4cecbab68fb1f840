/*
 * Fills the employer number pattern from the company's randomizer; unlike Ssn, nothing is kept
 * between calls.
 */
#include "fakedata/extensionsforunitedstates.h"

#include "fakedata/randomizer.h"

namespace vintrell::fakedata::extensions::unitedstates {

QString ExtensionsForUnitedStates::Ein(datasets::Company &company)
{
    return company.Random()->ReplaceNumbers(QStringLiteral("##-#######"));
}

} // namespace vintrell::fakedata::extensions::unitedstates
