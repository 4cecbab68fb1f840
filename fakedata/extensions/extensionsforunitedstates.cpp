/*
 * Makes United States tax numbers: the employer number is filled in anew on each call, while the
 * personal one is kept in the person's context under its own key.
 */
#include "fakedata/extensions/extensionsforunitedstates.h"

#include "fakedata/detail/keptvalue.h"
#include "fakedata/randomizer.h"

namespace vintrell::fakedata::extensions::unitedstates {

QString ExtensionsForUnitedStates::Ein(datasets::Company &company)
{
    return company.Random()->ReplaceNumbers(QStringLiteral("##-#######"));
}

QString ExtensionsForUnitedStates::Ssn(Person &person)
{
    return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForUnitedStatesSSN"),
                                 [&] { return GenerateSsn(*person.Random()); });
}

} // namespace vintrell::fakedata::extensions::unitedstates
