#pragma once

#include "fakedata/company.h"

#include "fakedata/detail/keptvalue.h"
#include "fakedata/personalnumbers.h"
#include "fakedata/randomizer.h"

#include <QtCore/QString>

namespace vintrell::fakedata::extensions::unitedstates {

/// United States tax numbers.
class ExtensionsForUnitedStates
{
public:
    /// An employer identification number, "##-#######".
    static QString Ein(datasets::Company &company);

    /// The person's social security number, kept.
    template <PersonWithContext P>
    static QString Ssn(P &person)
    {
        return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForUnitedStatesSSN"),
                                     [&] { return GenerateSsn(*person.Random()); });
    }
};

} // namespace vintrell::fakedata::extensions::unitedstates
