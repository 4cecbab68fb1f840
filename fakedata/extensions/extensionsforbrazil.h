#pragma once

#include "fakedata/datasets/company.h"

#include "fakedata/extensions/personalnumbers.h"
#include "fakedata/person.h"

#include <QtCore/QString>

#include <array>

namespace vintrell::fakedata::extensions::brazil {

/// Brazilian registration numbers.
class ExtensionsForBrazil
{
public:
    /// Weights of the company number's check digits, applied from the rightmost digit leftwards.
    static constexpr std::array<int, 13> CnpjWeights{2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5, 6};

    /// A company registration number (CNPJ) of the head office: eight digits, the branch 0001
    /// and two check digits, as "12.345.678/0001-95" or as the 14 digits alone.
    static QString Cnpj(datasets::Company &company, bool includeFormatSymbols = true);

    /// The CPF; its digits are kept and written with or without symbols on each call.
    static QString Cpf(Person &person, bool includeFormatSymbols = true);
    /// The 11 digits as "000.000.000-00", or alone.
    static QString FormatCpf(const std::vector<int> &digits, bool includeFormatSymbols)
    {
        return brazil::FormatCpf(digits, includeFormatSymbols);
    }
};

} // namespace vintrell::fakedata::extensions::brazil
