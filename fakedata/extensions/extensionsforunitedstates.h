#pragma once

#include "fakedata/datasets/company.h"

#include "fakedata/extensions/personalnumbers.h"
#include "fakedata/person.h"

#include <QtCore/QString>

namespace vintrell::fakedata::extensions::unitedstates {

/// United States tax numbers.
class ExtensionsForUnitedStates
{
public:
    /// An employer identification number, "##-#######".
    static QString Ein(datasets::Company &company);

    /// The person's social security number, kept.
    static QString Ssn(Person &person);
};

} // namespace vintrell::fakedata::extensions::unitedstates
